import { invokeCommand, type Owned } from '@/lib/invoke'
import type {
  SavedReport as SavedReportRecord,
  ReportResult as ReportResultRecord,
  ReportColumn as ReportColumnRecord,
  SchemaSource as SchemaSourceRecord,
} from '@/generated/commands'
import type { ReportAggregateInput, ReportFilterInput, ReportSortInput } from '@/generated/commands'

/** A report source and its fields, as the core's catalogue describes them (no SQL travels). */
export type ReportSource = Owned<SchemaSourceRecord>

export type FilterOp = ReportFilterInput['op']
export type AggregateFunc = ReportAggregateInput['func']

export type ReportFilter = ReportFilterInput
export type ReportAggregate = ReportAggregateInput
export type ReportSort = ReportSortInput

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

export type ReportColumn = Owned<ReportColumnRecord>
/**
 * One value per column, by position. The cells stay `unknown` here: the page only prints them, and
 * the catalogue's recursive JSON value is deeper than the templates' checker follows.
 */
export type ReportResult = Omit<Owned<ReportResultRecord>, 'rows'> & { rows: unknown[][] }

export type SavedReport = Owned<SavedReportRecord>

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
