import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, reactive, ref } from 'vue'
import RecordTable from '../RecordTable.vue'
import { useRecordList, useRecordTable, type RecordListOptions, type RecordTableSource } from './useRecordList'
import { listSortKey } from '@/composables/useListSort'

interface Thing {
  id: number
  name: string
  number?: string
}

const columns = [
  { key: 'name', label: 'Name', sortable: true },
  { key: 'number', label: 'Number', sortable: true },
]

const TEMPLATE = `<RecordTable v-bind="table" stem="thing"><template #row="{ row }"><td>{{ row.name }}</td><td>{{ row.number }}</td></template></RecordTable>`

function mountList(options: Omit<RecordListOptions<Thing>, 'columns'>) {
  let list!: ReturnType<typeof useRecordList<Thing>>
  const w = mount(
    defineComponent({
      components: { RecordTable },
      setup() {
        list = useRecordList<Thing>({ columns, ...options })
        void list.load()
        return { table: list.table }
      },
      template: TEMPLATE,
    }),
  )
  return { w, list }
}

function mountTable(source: RecordTableSource<Thing>) {
  return mount(
    defineComponent({
      components: { RecordTable },
      setup: () => ({ table: useRecordTable<Thing>(source) }),
      template: TEMPLATE,
    }),
  )
}

const names = (w: ReturnType<typeof mount>) => w.findAll('[data-testid="thing-row"]').map((r) => r.find('td').text())
const failure = (w: ReturnType<typeof mount>) => {
  const cell = w.find('[data-testid="thing-error"]')
  return cell.exists() ? cell.text() : null
}

function answers() {
  const pending: { resolve: (rows: Thing[]) => void; reject: (why: unknown) => void }[] = []
  const read = vi.fn(
    () =>
      new Promise<Thing[]>((resolve, reject) => {
        pending.push({ resolve, reject })
      }),
  )
  return { read, pending }
}

beforeEach(() => localStorage.clear())

describe('a list screen that reads its own rows', () => {
  it('shows it is loading before the first answer, then the rows; after a failure, why and no rows from before', async () => {
    const { read, pending } = answers()
    const { w, list } = mountList({ read, failureOf: 'things' })
    await flushPromises()
    expect(w.find('[data-testid="thing-loading"]').exists()).toBe(true)
    expect(w.find('[data-testid="thing-empty"]').exists()).toBe(false)

    pending[0].resolve([{ id: 1, name: 'Rent' }])
    await flushPromises()
    expect(names(w)).toEqual(['Rent'])

    // A later answer stands in place of the rows before it.
    void list.load()
    pending[1].resolve([{ id: 2, name: 'Power' }])
    await flushPromises()
    expect(names(w)).toEqual(['Power'])

    void list.load()
    pending[2].reject('Database error: gone')
    await flushPromises()
    expect(failure(w)).toBe('Error loading things: Database error: gone')
    expect(list.rows.value).toEqual([])

    void list.load()
    pending[3].resolve([{ id: 3, name: 'Water' }])
    await flushPromises()
    expect(failure(w)).toBeNull()
    expect(names(w)).toEqual(['Water'])
  })

  it('says the bare reason of a failure when it names no list', async () => {
    const { w } = mountList({ read: () => Promise.reject('Database error: gone') })
    await flushPromises()
    expect(failure(w)).toBe('Database error: gone')
  })

  it('shows only the rows its filter keeps, of all it read', async () => {
    const typed = ref('')
    const { w, list } = mountList({
      read: async () => [
        { id: 1, name: 'Rent' },
        { id: 2, name: 'Power' },
      ],
      shown: (rows) => rows.filter((r) => r.name.toLowerCase().includes(typed.value)),
    })
    await flushPromises()
    expect(names(w)).toEqual(['Rent', 'Power'])
    typed.value = 'pow'
    await flushPromises()
    expect(names(w)).toEqual(['Power'])
    expect(list.rows.value).toHaveLength(2)
  })

  it('reads again in the order a heading asks for, flips it on a second click and remembers it', async () => {
    const read = vi.fn(async (_sort: { sort_by?: string; sort_dir?: string }) => [{ id: 1, name: 'Rent' }])
    const { w } = mountList({ read, sortedAs: 'things' })
    await flushPromises()
    expect(read).toHaveBeenLastCalledWith({})

    const heading = (n: number) => w.findAll('th[aria-sort]')[n]
    await heading(1).get('button').trigger('click')
    await flushPromises()
    expect(read).toHaveBeenLastCalledWith({ sort_by: 'number', sort_dir: 'asc' })
    expect(heading(1).attributes('aria-sort')).toBe('ascending')

    await heading(1).get('button').trigger('click')
    await flushPromises()
    expect(read).toHaveBeenLastCalledWith({ sort_by: 'number', sort_dir: 'desc' })
    expect(heading(1).attributes('aria-sort')).toBe('descending')

    await heading(0).get('button').trigger('click')
    await flushPromises()
    expect(read).toHaveBeenLastCalledWith({ sort_by: 'name', sort_dir: 'desc' })
    expect(heading(1).attributes('aria-sort')).toBe('none')
    expect(JSON.parse(localStorage.getItem(listSortKey('things')) ?? 'null')).toEqual({ by: 'name', dir: 'desc' })

    // The next visit opens in the order left.
    mountList({ read, sortedAs: 'things' })
    expect(read).toHaveBeenLastCalledWith({ sort_by: 'name', sort_dir: 'desc' })
  })

  it('offers no sort from headings marked sortable when it is not sorted', async () => {
    const { w } = mountList({ read: async () => [{ id: 1, name: 'Rent' }] })
    await flushPromises()
    expect(w.find('th[aria-sort]').exists()).toBe(false)
    expect(w.find('th button').exists()).toBe(false)
  })
})

describe('a list table bound to rows kept elsewhere', () => {
  it('follows the rows, loading and failure of a store as they change', async () => {
    const store = reactive({ things: [] as Thing[], loading: true, error: null as string | null })
    const w = mountTable({ columns, rows: () => store.things, loading: () => store.loading, error: () => store.error, failureOf: 'things' })
    expect(w.find('[data-testid="thing-loading"]').exists()).toBe(true)

    store.things = [{ id: 1, name: 'Rent' }]
    store.loading = false
    await flushPromises()
    expect(names(w)).toEqual(['Rent'])

    store.error = 'Database error: gone'
    await flushPromises()
    expect(names(w)).toEqual([])
    expect(failure(w)).toBe('Error loading things: Database error: gone')
  })
})
