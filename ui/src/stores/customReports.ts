import { invokeCommand } from '@/lib/invoke'

/** A field of a report source, as the core's catalogue describes it (no SQL travels). */
export interface ReportField {
  key: string
  label: string
  kind: 'text' | 'integer' | 'number' | 'currency' | 'date'
  filterable: boolean
  groupable: boolean
  aggregatable: boolean
  /** Which list of names the page offers for the field's filter values. */
  lookup?: 'customers' | 'vendors'
}

export interface ReportSource {
  key: string
  label: string
  description: string
  date_field: string
  fields: ReportField[]
}

export type FilterOp = 'eq' | 'ne' | 'gt' | 'lt' | 'gte' | 'lte' | 'contains' | 'starts_with'
export type AggregateFunc = 'sum' | 'avg' | 'min' | 'max' | 'count'

export interface ReportFilter { field: string; op: FilterOp; value: string }
export interface ReportAggregate { field: string; func: AggregateFunc }
export interface ReportSort { column: string; dir: 'asc' | 'desc' }

/** A report's definition: what the core runs and what a saved report holds as JSON text. */
export interface ReportQuery {
  data_source: string
  columns: string[]
  filters: ReportFilter[]
  group_by: string[]
  aggregates: ReportAggregate[]
  sorts: ReportSort[]
  start_date: string | null
  end_date: string | null
  limit: number | null
}

export interface ReportColumn { key: string; label: string; kind: ReportField['kind'] }
export interface ReportResult {
  columns: ReportColumn[]
  /** One value per column, by position. */
  rows: unknown[][]
  row_count: number
  truncated: boolean
}

export interface SavedReport {
  id: number
  name: string
  description: string | null
  /** The definition's JSON text as stored. */
  definition: string
  on_dashboard: boolean
  created_at: string | null
  updated_at: string | null
}

/**
 * The custom reports' way to the core: the catalogue, runs, and the saved reports (which the
 * dashboard reads for its pinned ones). Nothing is kept here; each screen holds what it shows.
 */
export const customReportCommands = {
  schema: () => invokeCommand('get_report_builder_schema'),
  run: (query: ReportQuery) => invokeCommand('run_custom_report', { query }),
  list: async () => (await invokeCommand('list_custom_reports')) ?? [],
  save: (name: string, definition: string) =>
    invokeCommand('save_custom_report', { name, description: null, definition }),
  update: (id: number, name: string, definition: string) =>
    invokeCommand('update_custom_report', { id, name, description: null, definition }),
  remove: (id: number) => invokeCommand('delete_custom_report', { id }),
  pin: (id: number, onDashboard: boolean) => invokeCommand('set_report_dashboard', { id, onDashboard }),
  customerNames: async () =>
    ((await invokeCommand('get_customers', { filter: {} })) ?? [])
      .map((c) => c.display_name ?? '')
      .filter((n) => n.trim() !== ''),
  vendorNames: async () =>
    ((await invokeCommand('get_vendors', { filter: {} })) ?? [])
      .map((v) => v.company_name ?? '')
      .filter((n) => n.trim() !== ''),
}
