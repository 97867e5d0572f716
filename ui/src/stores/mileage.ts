import { invokeCommand } from '@/lib/invoke'
import type {
  AccountChoice,
  BankChoice,
  Choice,
  Grouping,
  MileageEntry,
  MileageEntryFilter,
  MileageGroupSummary,
  MileageRate,
  MileageSummary,
  ReimburseRequest,
  Vehicle,
  VehicleFilter,
} from '@/views/mileage/types'

const groupedSummary = {
  vehicle: 'get_mileage_summary_by_vehicle',
  project: 'get_mileage_summary_by_project',
  customer: 'get_mileage_summary_by_customer',
} as const

/**
 * The driving log's way to the core: trips, their totals, paying them back, rates per mile and
 * vehicles, and the lists the trip form and the pay-back dialog choose from. Each function is one
 * command; the screens keep their own state.
 */
export const mileageCommands = {
  entries: (filter: MileageEntryFilter) => invokeCommand<MileageEntry[]>('get_mileage_entries', { filter }),
  entry: (id: number) => invokeCommand<MileageEntry>('get_mileage_entry', { id }),
  createEntry: (entry: MileageEntry) => invokeCommand<MileageEntry>('create_mileage_entry', { entry }),
  updateEntry: (entry: MileageEntry) => invokeCommand<MileageEntry>('update_mileage_entry', { entry }),
  deleteEntry: (id: number) => invokeCommand<null>('delete_mileage_entry', { id }),
  approve: (id: number) => invokeCommand<MileageEntry>('approve_mileage_entry', { id }),
  summary: (filter: MileageEntryFilter) => invokeCommand<MileageSummary>('get_mileage_summary', { filter }),
  grouped: (grouping: Grouping, filter: MileageEntryFilter) =>
    invokeCommand<MileageGroupSummary[]>(groupedSummary[grouping], { filter }),
  reimburse: (request: ReimburseRequest) => invokeCommand<unknown>('reimburse_mileage_entries', { request }),
  undo: (id: number) => invokeCommand<number>('undo_mileage_reimbursement', { id }),

  rates: () => invokeCommand<MileageRate[]>('get_mileage_rates', { filter: {} }),
  currentRate: (date: string) => invokeCommand<MileageRate>('get_current_mileage_rate', { date }),
  createRate: (rate: MileageRate) => invokeCommand<MileageRate>('create_mileage_rate', { rate }),
  updateRate: (rate: MileageRate) => invokeCommand<MileageRate>('update_mileage_rate', { rate }),
  deleteRate: (id: number) => invokeCommand<null>('delete_mileage_rate', { id }),

  vehicles: (filter: VehicleFilter) => invokeCommand<Vehicle[]>('get_vehicles', { filter }),
  createVehicle: (vehicle: Vehicle) => invokeCommand<Vehicle>('create_vehicle', { vehicle }),
  updateVehicle: (vehicle: Vehicle) => invokeCommand<Vehicle>('update_vehicle', { vehicle }),
  deleteVehicle: (id: number) => invokeCommand<null>('delete_vehicle', { id }),

  bankAccounts: () => invokeCommand<BankChoice[]>('get_bank_accounts'),
  customers: () =>
    invokeCommand<{ id: number; display_name: string }[]>('get_customers', { filter: { is_active: true } }),
  projects: () => invokeCommand<Choice[]>('get_projects', { filter: { status: 'active' } }),
  accounts: () => invokeCommand<AccountChoice[]>('get_accounts', { filter: {} }),
}
