/** One company of this installation, as `list_companies` answers it. */
export interface CompanySummary {
  id: string
  name: string
  created_at: string
  is_active: boolean
  is_accountant_copy: boolean
}
