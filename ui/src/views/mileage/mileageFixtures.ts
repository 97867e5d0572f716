import type { MileageEntry } from './types'

/** A stored trip with no links; its date and places follow its id, so rows tell apart. */
export const trip = (id: number, status: MileageEntry['status'], total_amount = 7): MileageEntry => ({
  id,
  entry_date: `2026-03-${String(id).padStart(2, '0')}`,
  starting_location: 'Office',
  ending_location: `Client ${id}`,
  distance: 10,
  is_billable: false,
  rate_per_mile: 0.7,
  total_amount,
  status,
  purpose: null,
  vehicle_id: null,
  customer_id: null,
  project_id: null,
  expense_account_id: null,
  notes: null,
  created_at: null,
  updated_at: null,
  customer_name: null,
  project_name: null,
  expense_account_name: null,
  vehicle_name: null,
})
