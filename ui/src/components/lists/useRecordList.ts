import { computed, ref, toValue, type ComputedRef, type MaybeRefOrGetter, type Ref } from 'vue'
import type { RecordColumn } from '@/components/recordColumn'
import { useListRead } from '@/lib/listReads'
import { useListSort, type SortDir } from '@/composables/useListSort'

/** What a list screen's RecordTable is bound to (`v-bind="table"`); the screen adds only its own words and ids. */
export interface RecordTableBinding<Row> {
  readonly columns: RecordColumn[]
  readonly rows: readonly Row[]
  readonly loading: boolean
  readonly error: string
  readonly sortBy?: string | null
  readonly sortDir?: SortDir
  readonly onSort?: (field: string) => void
}

type Sorting = Pick<ReturnType<typeof useListSort>, 'sortBy' | 'sortDir' | 'toggle'>

export interface RecordTableSource<Row> {
  columns: MaybeRefOrGetter<RecordColumn[]>
  rows: MaybeRefOrGetter<readonly Row[]>
  loading: MaybeRefOrGetter<boolean>
  /** Why the list could not be read; empty (or none) when it was. */
  error: MaybeRefOrGetter<string | null | undefined>
  /** What the list holds ("invoices"), for a table that says "Error loading invoices: why" rather than the bare why. */
  failureOf?: string
  /** A list sorted from its headings: its sort, and the read that brings the rows in the new order. */
  sort?: Sorting & { reload: () => unknown }
}

/**
 * The binding of a RecordTable to rows, their reading state and their sort, kept where they live
 * (a store, the screen, a parent's props); the table follows them as they change.
 */
export function useRecordTable<Row>(source: RecordTableSource<Row>): ComputedRef<RecordTableBinding<Row>> {
  const sort = source.sort
  const onSort = (field: string) => {
    sort?.toggle(field)
    void sort?.reload()
  }
  return computed(() => {
    const why = toValue(source.error) || ''
    const binding = {
      columns: toValue(source.columns),
      rows: toValue(source.rows),
      loading: toValue(source.loading),
      error: why && source.failureOf ? `Error loading ${source.failureOf}: ${why}` : why,
    }
    // Without a sort the table offers none: its headings stay plain.
    return sort ? { ...binding, sortBy: sort.sortBy.value, sortDir: sort.sortDir.value, onSort } : binding
  })
}

export interface RecordListOptions<Row> {
  columns: RecordColumn[]
  /** Reads the rows, in the order the list is sorted by (no order when it is not sortable or not yet sorted). */
  read: (sort: { sort_by?: string; sort_dir?: SortDir }) => Promise<Row[] | null | undefined>
  /** Sorted from the headings, the sort remembered under this name across visits. */
  sortedAs?: string
  failureOf?: string
  /** The rows the table shows of those read (a filter typed on the screen); all of them by default. */
  shown?: (rows: Row[]) => readonly Row[]
}

/**
 * A list screen that reads its own rows: it opens loading, takes only the latest answer, holds no
 * rows after a failed read, and reads again in the new order when a heading is clicked.
 */
export function useRecordList<Row>(options: RecordListOptions<Row>) {
  const rows = ref([]) as Ref<Row[]>
  const sorting = options.sortedAs ? useListSort(options.sortedAs) : undefined
  const read = useListRead(
    () => options.read(sorting?.sortParams.value ?? {}),
    (found) => (rows.value = found ?? []),
    () => (rows.value = []),
    true,
  )
  const table = useRecordTable<Row>({
    columns: options.columns,
    rows: options.shown ? () => options.shown!(rows.value) : rows,
    loading: read.loading,
    error: read.error,
    failureOf: options.failureOf,
    sort: sorting && { ...sorting, reload: read.load },
  })
  return { rows, ...read, table }
}
