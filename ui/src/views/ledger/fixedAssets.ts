/**
 * The fixed-asset screen's figures and words: the record as the core keeps it, what the form
 * sends, and the sentences that report a run, an undo and a preview. The core holds every rule;
 * these only convert (years to months, an empty start to none) and word the replies.
 */
import { formatCurrency } from '@/lib/format'
import { toIsoDate } from '@/lib/dates'
import type { Account, BankAccount } from './types'
import type { DepreciationRun, DisposalRequest, FixedAssetForm, ScheduleRow } from '@/types/ledger'
export type { DepreciationRun, DisposalRequest, ScheduleRow } from '@/types/ledger'
/** An asset as the asset screen holds and sends it. */
export type FixedAsset = FixedAssetForm
import type { DepreciationMethod } from '@/types/ledger'
export type { DepreciationMethod } from '@/types/ledger'

/** The Fixed Assets account type. */
export const FIXED_ASSET_TYPE_ID = 4

const active = <T extends { is_active?: boolean | null }>(list: T[]) => list.filter((a) => a.is_active !== false)

/** Asset and accumulated depreciation accounts: the active fixed-asset accounts. */
export function fixedAssetAccounts(accounts: Account[]): Account[] {
  return active(accounts).filter((a) => a.account_type_id === FIXED_ASSET_TYPE_ID)
}

/** Depreciation expense accounts: the active expense accounts. */
export function expenseAccounts(accounts: Account[]): Account[] {
  return active(accounts).filter((a) => a.category === 'expense')
}

export function activeBankAccounts(banks: BankAccount[]): BankAccount[] {
  return active(banks)
}

export const accountLabel = (a: Account) => `${a.account_number} - ${a.name}`

/** The last day of the month before today's, local time. */
export function endOfLastMonth(now: Date = new Date()): string {
  return toIsoDate(new Date(now.getFullYear(), now.getMonth(), 0))
}

/** A new asset: the usual three accounts, bought and in service today, five years straight line. */
export function newAsset(accounts: readonly Pick<Account, 'id' | 'account_number'>[], today: string): FixedAsset {
  const idOf = (n: string) => accounts.find((a) => a.account_number === n)?.id ?? 0
  return {
    name: '',
    asset_account_id: idOf('1500'),
    accumulated_account_id: idOf('1510'),
    expense_account_id: idOf('6600'),
    acquired_date: today,
    in_service_date: today,
    cost: 0,
    salvage_value: 0,
    useful_life_months: 60,
    method: 'straight_line',
    prior_depreciation: 0,
    depreciation_start: null,
    status: 'active',
    accumulated: 0,
    book_value: 0,
  }
}

const months = (years: number) => Math.round(years * 12)

/** The record save sends: the life in months (0 when not depreciated) and no empty start. */
export function assetToSave(form: FixedAsset, lifeYears: number): FixedAsset {
  return {
    ...form,
    useful_life_months: form.method === 'none' ? 0 : months(lifeYears),
    depreciation_start: form.depreciation_start ? form.depreciation_start : null,
  }
}

/** The record the preview asks a schedule of, or none when there is nothing to preview. */
export function previewAsset(form: FixedAsset | null, lifeYears: number): FixedAsset | null {
  if (!form || !(Number(form.cost) > 0) || form.method === 'none' || !(Number(lifeYears) > 0)) return null
  return { ...form, useful_life_months: months(lifeYears) }
}

export function previewText(rows: ScheduleRow[]): string {
  if (rows.length === 0) return ''
  const first = rows[0]
  const last = rows[rows.length - 1]
  return `${formatCurrency(first.amount)} a month from ${first.period_end}, ending ${last.period_end} at ${formatCurrency(last.book_value)}.`
}

export function methodLabel(a: Pick<FixedAsset, 'method' | 'useful_life_months'>): string {
  if (a.method === 'none') return 'Not depreciated'
  const years = a.useful_life_months / 12
  const shown = Number.isInteger(years) ? String(years) : years.toFixed(1)
  return `${a.method === 'declining_balance' ? 'Declining balance' : 'Straight line'}, ${shown} years`
}

export function runMessage(run: DepreciationRun, throughDate: string): string {
  const n = run.entries.length
  if (n === 0) return `Depreciation is already posted through ${throughDate}.`
  const last = run.entries[n - 1].period_end
  return `Posted ${formatCurrency(run.total)} of depreciation for ${n} month${n === 1 ? '' : 's'}, through ${last}.`
}

export function undoMessage(periodEnd: string | null): string {
  return periodEnd
    ? `Depreciation for the month ending ${periodEnd} was taken back.`
    : 'No depreciation has been posted.'
}

/** The disposal request: the account only when money came in. */
export function disposalRequest(
  asset: FixedAsset,
  draft: { date: string; proceeds: number | string | null; accountId: number | null },
): DisposalRequest {
  const proceeds = draft.proceeds === '' || draft.proceeds === null ? 0 : Number(draft.proceeds)
  return {
    asset_id: asset.id as number,
    date: draft.date,
    proceeds,
    proceeds_account_id: proceeds > 0 ? draft.accountId : null,
  }
}
