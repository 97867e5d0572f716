/** The pay-run screens' records, as the core's payroll commands read and answer them. */
import type { WithholdingReclassNotice, PaycheckReissue, PayrollLocalTax, PrintedPaycheck, ReclassPeriod, UnresolvedPaycheck, VoidedPaycheck, DirectDepositRequestInput } from '@/generated/commands'
import type { Owned } from '@/lib/invoke'
import type { Stored } from '@/lib/rows'
import type { PayRun, PayRunWindow, DirectDepositFile, DirectDepositLine, DirectDepositPreview, PayrollItem, PayrollItemSplit, TrackedHours, WageAllocationInput } from '@/generated/commands'
import type { PayRunTotals as PayRunTotalsRecord } from '@/generated/commands'
import type {
  PayRunFilterInput,
  ReissuePaycheckInput,
  PrintPaychecksRequestInput,
} from '@/generated/commands'

export type PayRunStatus = 'draft' | 'approved' | 'processed' | 'void'

/** What a run's list row and the run itself both carry. */
interface PayRunHead {
  id: number
  pay_run_number: string
  pay_period_start: string
  pay_period_end: string
  pay_date: string
  status: PayRunStatus
  total_gross_pay: number
  total_net_pay: number
}

/** One row of `get_pay_runs`. */
export interface PayRunSummary extends PayRunHead {
  employee_count: number
}

export type PayRunFilter = PayRunFilterInput

/** A run as the screens hold it: a stored row, with its id. */
export type StoredPayRun = Stored<Owned<PayRun>>

/** The figures of every paycheck of a run as the core sums them, in whole cents. */
export type PayRunCoreTotals = Owned<PayRunTotalsRecord>

/** A stretch of a run's paychecks with the run (its items left empty) and the totals of them all. */
export type StoredPayRunWindow = Owned<PayRunWindow> & { run: StoredPayRun }

/** What the editor sends as `input` of `update_payroll_item`. */
export interface PayrollInput {
  regular_hours: number
  overtime_hours: number
  double_time_hours: number
  bonus: number
  commission: number
  tips: number
  cash_tips: number
  reimbursements: number
  advance_amount: number
  advance_repayment: number
  ytd_gross_wages: number
  vacation_hours: number
  sick_hours: number
  wage_allocations: WageAllocationInput[]
  work_state: string | null
  supplemental_flat: boolean
}

export type { PayrollLocalTax }

export interface EmployeeChoice {
  id: number
  /** As the employee list gives it: first and last name together. */
  full_name: string
  pay_type?: string
  pay_frequency?: string
  is_active?: boolean
}

/** The words the core answers a line's state with; it declares the member as text, so a line holds any text. */
export type DirectDepositStatus = 'voided' | 'in_file' | 'paid_by_check' | 'no_net_pay' | 'ready' | 'no_bank_details'

export type { PrintedPaycheck }

export type { PaycheckReissue }

export interface BankAccountChoice {
  id: number
  name: string
  account_type?: string | null
}

export type { ReclassPeriod }

export type ReclassUnresolved = UnresolvedPaycheck

export type ReclassNotice = Owned<WithholdingReclassNotice>

export type { VoidedPaycheck }

export type PrintPaychecksRequest = PrintPaychecksRequestInput

export type DirectDepositRequest = DirectDepositRequestInput

export type ReissuePaycheckRequest = ReissuePaycheckInput

export type { DirectDepositFile, DirectDepositLine, DirectDepositPreview, PayrollItem, PayrollItemSplit, TrackedHours, WageAllocationInput }
