import type { Owned } from '@/lib/invoke'
import type {
  DirectDepositFile as DepositFile,
  DirectDepositLine as DepositLine,
  DirectDepositPreview as DepositPreview,
  PayrollItem as Paycheck,
  PayrollItemSplit as PaycheckSplit,
  TrackedHours as Tracked,
  WageAllocationInput as WageAllocation,
} from '@/generated/commands'
import type { StoredPayRun, StoredPayRunWindow } from '@/types/payRuns'

export * from '@/types/payRuns'

// The pay-run screens hold the records the core answers as their own copies.
export type PayRun = StoredPayRun
export type PayRunWindow = StoredPayRunWindow
export type PayrollItem = Owned<Paycheck>
export type PayrollItemSplit = Owned<PaycheckSplit>
export type TrackedHours = Owned<Tracked>
export type WageAllocationInput = Owned<WageAllocation>
export type DirectDepositLine = Owned<DepositLine>
export type DirectDepositFile = Owned<DepositFile>
export type DirectDepositPreview = Owned<DepositPreview>
