import { invokeCommand } from '@/lib/invoke'
import { storedRows } from '@/lib/rows'
import type { Grouping, MileageEntryFilter, ReimburseRequest, VehicleFilter } from '@/types/mileage'
import { bankAccountRows } from '@/lib/bankAccounts'

import type { MileageEntryInput, MileageGroupSummary, MileageRateInput, VehicleInput } from '@/generated/commands'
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
  entries: (filter: MileageEntryFilter) => invokeCommand('get_mileage_entries', { filter }),
  entry: (id: number) => invokeCommand('get_mileage_entry', { id }),
  createEntry: (entry: MileageEntryInput) => invokeCommand('create_mileage_entry', { entry }),
  updateEntry: (entry: MileageEntryInput) => invokeCommand('update_mileage_entry', { entry }),
  deleteEntry: (id: number) => invokeCommand('delete_mileage_entry', { id }),
  approve: (id: number) => invokeCommand('approve_mileage_entry', { id }),
  summary: (filter: MileageEntryFilter) => invokeCommand('get_mileage_summary', { filter }),
  grouped: (grouping: Grouping, filter: MileageEntryFilter): Promise<MileageGroupSummary[]> =>
    invokeCommand(groupedSummary[grouping], { filter }),
  reimburse: (request: ReimburseRequest) => invokeCommand('reimburse_mileage_entries', { request }),
  undo: (id: number) => invokeCommand('undo_mileage_reimbursement', { id }),

  rates: () => invokeCommand('get_mileage_rates', { filter: {} }),
  currentRate: (date: string) => invokeCommand('get_current_mileage_rate', { date }),
  createRate: (rate: MileageRateInput) => invokeCommand('create_mileage_rate', { rate }),
  updateRate: (rate: MileageRateInput) => invokeCommand('update_mileage_rate', { rate }),
  deleteRate: (id: number) => invokeCommand('delete_mileage_rate', { id }),

  vehicles: (filter: VehicleFilter) => invokeCommand('get_vehicles', { filter }),
  createVehicle: (vehicle: VehicleInput) => invokeCommand('create_vehicle', { vehicle }),
  updateVehicle: (vehicle: VehicleInput) => invokeCommand('update_vehicle', { vehicle }),
  deleteVehicle: (id: number) => invokeCommand('delete_vehicle', { id }),

  bankAccounts: bankAccountRows,
  customers: () =>
    invokeCommand('get_customers', { filter: { is_active: true } }),
  projects: async () => storedRows(await invokeCommand('get_projects', { filter: { status: 'active' } })),
  accounts: () => invokeCommand('get_accounts'),
}

