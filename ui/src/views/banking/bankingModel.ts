/**
 * What the banking screens decide for themselves: which ledger accounts fit a bank account's type,
 * when an opening balance is posted, how a split adds up, the text a rule is proposed with, and
 * how a rule and a rule run read.
 */

/** The status filter of a bank account's downloaded lines; the empty value shows them all. */
export const BANK_LINE_STATUSES: readonly { value: string; label: string }[] = [
  { value: '', label: 'All Statuses' },
  ...['unreconciled', 'matched', 'reconciled', 'excluded'].map((value) => ({ value, label: value[0].toUpperCase() + value.slice(1) })),
]

export const bankAccountTypes: [BankAccountType, string][] = [
  ['checking', 'Checking'],
  ['savings', 'Savings'],
  ['credit_card', 'Credit Card'],
  ['loan', 'Loan'],
  ['investment', 'Investment'],
  ['other', 'Other'],
]

export type { BankAccountForm as BankAccount, BankAccountType, LedgerAccount } from '@/types/banking'
import type { BankAccountType, LedgerAccount } from '@/types/banking'
import type { ApplyRulesResult, BankRuleForm } from '@/types/banking'
export type { ApplyRulesResult } from '@/types/banking'
export type BankRule = BankRuleForm

export function typeLabel(type: string): string {
  return bankAccountTypes.find(([t]) => t === type)?.[1] ?? 'Other'
}

/** An account owed (a card, a loan) is carried by a liability; everything else by an asset. */
export function owesMoney(type: string): boolean {
  return type === 'credit_card' || type === 'loan'
}

export function ledgerChoices(accounts: readonly LedgerAccount[], type: string): LedgerAccount[] {
  const wanted = owesMoney(type) ? 'liability' : 'asset'
  return accounts.filter((a) => (a.category ?? '').toLowerCase() === wanted)
}

/** The ledger choice after a change of type: kept while it still fits, else none (0). */
export function keptLedgerChoice(accounts: readonly LedgerAccount[], type: string, chosen: number): number {
  return ledgerChoices(accounts, type).some((a) => a.id === chosen) ? chosen : 0
}

/** A balance below half a cent is no balance: no opening entry is posted for it. */
export function needsOpeningBalance(amount: number): boolean {
  return Number.isFinite(amount) && Math.abs(amount) > 0.005
}

/** 31 December of the year before `today`. */
export function defaultOpeningDate(today: string): string {
  return `${Number(today.slice(0, 4)) - 1}-12-31`
}

const toCents = (n: number) => Math.round(n * 100) / 100

export interface SplitLine {
  account_id: number
  amount: number
  class_id: number | null
  location_id: number | null
  memo: string
}

export type SplitState = { kind: 'adds-up' } | { kind: 'left'; amount: number } | { kind: 'too-much'; amount: number }

/** How the split's lines stand against the bank line's absolute amount. */
export function splitState(lines: readonly SplitLine[], lineAmount: number): SplitState {
  const target = Math.abs(lineAmount)
  const sum = toCents(lines.reduce((s, l) => s + (Number(l.amount) || 0), 0))
  const gap = toCents(target - sum)
  if (Math.abs(target - sum) < 0.005) return { kind: 'adds-up' }
  return gap > 0 ? { kind: 'left', amount: gap } : { kind: 'too-much', amount: -gap }
}

/** The amount a newly added split line starts with: what is still to assign, or 0. */
export function nextSplitAmount(lines: readonly SplitLine[], lineAmount: number): number {
  const state = splitState(lines, lineAmount)
  return state.kind === 'left' ? state.amount : 0
}

/** The refusal of a split before it is sent, or null when it may go. */
export function splitProblem(lines: readonly SplitLine[], lineAmount: number): string | null {
  if (lines.length < 2 || lines.some((l) => !l.account_id)) return 'A split needs at least two lines, each with an account.'
  const sum = lines.reduce((s, l) => s + (Number(l.amount) || 0), 0)
  const target = Math.abs(lineAmount)
  if (Math.abs(sum - target) >= 0.005)
    return `The split lines add up to ${sum.toFixed(2)}, not the ${target.toFixed(2)} of the line.`
  return null
}

/**
 * The text a rule made from a line proposes: the description with its trailing words that hold a
 * digit (dates, store and reference numbers) removed while more than one word remains.
 */
export function proposedRuleText(description: string | null | undefined): string {
  const words = (description ?? '').trim().split(/\s+/).filter((w) => w)
  while (words.length > 1 && /\d/.test(words[words.length - 1]!)) words.pop()
  return words.join(' ')
}

/** The report of a run of the rules over one account. */
export function accountRulesText(r: ApplyRulesResult): string {
  const parts: string[] = []
  if (r.categorized) parts.push(`${r.categorized} categorized`)
  if (r.suggested) parts.push(`${r.suggested} filled in for review`)
  if (r.failed.length) parts.push(`${r.failed.length} couldn't be posted`)
  return parts.length ? `Bank rules: ${parts.join(', ')}` : 'No unreviewed lines match a bank rule.'
}

/** The report of a run of the rules over every account. */
export function allRulesText(r: ApplyRulesResult): string {
  const parts: string[] = []
  if (r.categorized) parts.push(`${r.categorized} ${r.categorized === 1 ? 'line' : 'lines'} categorized`)
  if (r.suggested) parts.push(`${r.suggested} filled in for review`)
  if (r.failed.length) parts.push(`${r.failed.length} couldn't be posted (${r.failed[0]})`)
  return parts.length ? `${parts.join('; ')}.` : 'No unreviewed bank lines match a rule.'
}

const directionWords: Record<string, string> = { in: 'Money in', out: 'Money out', any: 'Any line' }
const matchWords: Record<string, string> = { contains: 'contains', starts_with: 'starts with', equals: 'is' }

/** "Money out whose description contains “COFFEE”", as the rule list shows it. */
export function ruleCondition(rule: BankRule): string {
  return `${directionWords[rule.direction] ?? 'Any line'} whose description ${matchWords[rule.match_type] ?? 'contains'} “${rule.match_text}”`
}

export function ruleAmounts(rule: BankRule, money: (n: number) => string): string {
  if (rule.amount_min !== null && rule.amount_max !== null) return `${money(rule.amount_min)}–${money(rule.amount_max)}`
  if (rule.amount_min !== null) return `at least ${money(rule.amount_min)}`
  if (rule.amount_max !== null) return `at most ${money(rule.amount_max)}`
  return ''
}

export function ruleEffect(rule: BankRule): string {
  if (!rule.is_active) return 'Off'
  return rule.auto_post ? 'Categorizes' : 'Fills in for review'
}

export function newRule(): BankRule {
  return {
    id: null, name: '', priority: 100, bank_account_id: null, direction: 'out', match_type: 'contains', match_text: '',
    amount_min: null, amount_max: null, category_account_id: null, vendor_id: null, customer_id: null, payee: null,
    class_id: null, memo: null, auto_post: false, is_active: true,
  }
}

/** Statement files the import reads. */
export function isStatementFile(name: string): boolean {
  return /\.(ofx|qfx|csv)$/.test(name.toLowerCase())
}
