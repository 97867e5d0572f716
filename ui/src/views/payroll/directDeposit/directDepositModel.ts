/** The direct deposit screen's own computations: the default date and the texts it builds. */
import { toIsoDate } from '@/lib/dates'
import { formatShortDate } from '@/lib/format'
import type { Owned } from '@/lib/invoke'
import type { DirectDepositFile as DirectDepositFileRecord, DirectDepositSettings as DirectDepositSettingsRecord, DirectDepositEmployee as DirectDepositEmployeeRecord } from '@/generated/commands'
export type DirectDepositFile = Owned<DirectDepositFileRecord>
export type DirectDepositSettings = Owned<DirectDepositSettingsRecord>
export type DirectDepositEmployee = Owned<DirectDepositEmployeeRecord>

export interface BankAccountChoice {
  id: number
  name: string
  account_type: string
  is_active: boolean
}

/** The next weekday after `today`: a Friday or a Saturday gives the Monday after. */
export function nextWeekday(today: Date = new Date()): string {
  const d = new Date(today.getFullYear(), today.getMonth(), today.getDate())
  do d.setDate(d.getDate() + 1)
  while (d.getDay() === 0 || d.getDay() === 6)
  return toIsoDate(d)
}

export const accounts = (n: number) => `account${n === 1 ? '' : 's'}`

export function prenoteSavedText(entryCount: number, path: string): string {
  return `Saved a prenote for ${entryCount} ${accounts(entryCount)} to ${path}. Most banks want it a few banking days before the first deposit.`
}

export function fileLine(f: DirectDepositFile): string {
  return `${formatShortDate(f.created_at)} · ${f.entry_count} ${accounts(f.entry_count)} · effective ${formatShortDate(f.effective_date)}`
}

/** The bank accounts deposits can be paid from: active checking, savings or other accounts. */
export function sourceAccounts(list: readonly BankAccountChoice[]): BankAccountChoice[] {
  return list.filter((a) => a.is_active && ['checking', 'savings', 'other'].includes(a.account_type))
}
