import { formatCurrency } from '@/lib/format'
import type { AggregateFunc, FilterOp, ReportColumn, ReportQuery, ReportSource } from '@/stores/customReports'

/** The draft's lists, which a new report, a deletion and a change of source empty. */
export interface Draft {
  data_source: string
  columns: string[]
  filters: ReportQuery['filters']
  group_by: string[]
  aggregates: ReportQuery['aggregates']
  sorts: ReportQuery['sorts']
}

export const emptyLists = (): Omit<Draft, 'data_source'> => ({
  columns: [], filters: [], group_by: [], aggregates: [], sorts: [],
})

export const FUNCTIONS: { value: AggregateFunc; label: string; word: string }[] = [
  { value: 'sum', label: 'Sum', word: 'sum' },
  { value: 'avg', label: 'Average', word: 'average' },
  { value: 'min', label: 'Min', word: 'min' },
  { value: 'max', label: 'Max', word: 'max' },
  { value: 'count', label: 'Count', word: 'count' },
]

export const OPERATORS: { value: FilterOp; label: string }[] = [
  { value: 'eq', label: '=' },
  { value: 'ne', label: '≠' },
  { value: 'gt', label: '>' },
  { value: 'lt', label: '<' },
  { value: 'gte', label: '≥' },
  { value: 'lte', label: '≤' },
  { value: 'contains', label: 'contains' },
  { value: 'starts_with', label: 'starts with' },
]

/** The operators a filter on that field offers: the two text matches only for text fields. */
export function operatorsFor(source: ReportSource | undefined, fieldKey: string) {
  const field = source?.fields.find((f) => f.key === fieldKey)
  if (!field || field.kind === 'text') return OPERATORS
  return OPERATORS.filter((o) => o.value !== 'contains' && o.value !== 'starts_with')
}

export const isSummary = (d: Draft) => d.aggregates.length > 0 || d.group_by.length > 0

/** The columns a run will answer, in the runner's keys and labels: the choices of a sort. */
export function outputColumns(source: ReportSource | undefined, d: Draft): { key: string; label: string }[] {
  if (!source) return []
  const field = (key: string) => source.fields.find((f) => f.key === key)
  if (isSummary(d)) {
    const out: { key: string; label: string }[] = []
    for (const key of d.group_by) {
      const f = field(key)
      if (f) out.push({ key, label: f.label })
    }
    for (const a of d.aggregates) {
      const f = field(a.field)
      const fn = FUNCTIONS.find((x) => x.value === a.func)
      if (f && fn) out.push({ key: `${f.key}__${fn.word}`, label: `${fn.label} of ${f.label}` })
    }
    return out
  }
  return d.columns.map((key) => ({ key, label: field(key)?.label ?? key }))
}

/** The definition as it is sent to run or to save: keys in the core's order, dates and limit
 * null when empty (a limit of 0 too; the core clamps anything else). */
export function definitionToSend(d: Draft, startDate: string, endDate: string, rowLimit: number | string | null): ReportQuery {
  const limit = rowLimit === null || rowLimit === '' || Number(rowLimit) === 0 ? null : Number(rowLimit)
  return {
    data_source: d.data_source,
    columns: [...d.columns],
    filters: d.filters.map((f) => ({ field: f.field, op: f.op, value: f.value })),
    group_by: [...d.group_by],
    aggregates: d.aggregates.map((a) => ({ field: a.field, func: a.func })),
    sorts: d.sorts.map((s) => ({ column: s.column, dir: s.dir })),
    start_date: startDate || null,
    end_date: endDate || null,
    limit: Number.isFinite(limit as number) ? limit : null,
  }
}

const numberFormat = new Intl.NumberFormat('en-US', { maximumFractionDigits: 2 })

/** A result cell as the table shows it. */
export function cellText(value: unknown, column: ReportColumn): string {
  if (value === null || value === undefined || value === '') return '—'
  if (typeof value === 'number' && column.kind === 'currency') return formatCurrency(value)
  if (typeof value === 'number' && column.kind === 'number') return numberFormat.format(value)
  return String(value)
}

export const isRightAligned = (column: ReportColumn) =>
  column.kind === 'number' || column.kind === 'currency' || column.kind === 'integer'

export const rowCountText = (n: number) => `${n} row${n === 1 ? '' : 's'}`
