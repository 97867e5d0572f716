/**
 * The journal entry form's state and rules, apart from the screen: the lines as the user edits
 * them, the totals and the balance test, what may be saved, and the records the form sends.
 */
import { queryNumber, queryText } from '@/lib/routeQuery'
import type { JournalEntry, JournalEntryLine, RecurringJournalEntry } from './types'
import type { JournalEntryInput } from '@/generated/commands'

/** An amount field: a number, or '' while the field is empty. */
export type AmountField = number | ''

export interface FormLine {
  id: number | null
  /** '' until an account is chosen. */
  account_id: number | ''
  description: string
  debit_amount: AmountField
  credit_amount: AmountField
  line_order: number
  class_id: number | null
  location_id: number | null
}

export interface FormEntry {
  entry_date: string
  description: string
  is_adjusting: boolean
  lines: FormLine[]
}

/** An empty field, or anything that is not a finite number, counts as 0. */
export function amountOf(value: AmountField | null | undefined): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0
}

export function emptyLine(lineOrder: number): FormLine {
  return {
    id: null,
    account_id: '',
    description: '',
    debit_amount: 0,
    credit_amount: 0,
    line_order: lineOrder,
    class_id: null,
    location_id: null,
  }
}

export function newFormEntry(today: string): FormEntry {
  return { entry_date: today, description: '', is_adjusting: false, lines: [emptyLine(0), emptyLine(1)] }
}

export interface Totals {
  debits: number
  credits: number
  /** The absolute difference between the two sides. */
  difference: number
  balanced: boolean
}

export function entryTotals(lines: readonly FormLine[]): Totals {
  let debits = 0
  let credits = 0
  for (const line of lines) {
    debits += amountOf(line.debit_amount)
    credits += amountOf(line.credit_amount)
  }
  const difference = Math.abs(debits - credits)
  // Under a cent apart, and something to post: an entry of zeros balances but records nothing.
  return { debits, credits, difference, balanced: difference < 0.01 && debits > 0 }
}

/** A line is complete when it names an account and carries an amount on one side. */
export function lineIsComplete(line: FormLine): boolean {
  return line.account_id !== '' && !(amountOf(line.debit_amount) === 0 && amountOf(line.credit_amount) === 0)
}

export function isSavable(entry: FormEntry): boolean {
  return entry.entry_date !== '' && entryTotals(entry.lines).balanced && entry.lines.every(lineIsComplete)
}

/** Typing an amount on one side clears the other: a line is a debit or a credit. */
export function setLineAmount(line: FormLine, side: 'debit' | 'credit', value: AmountField): void {
  if (side === 'debit') {
    line.debit_amount = value
    line.credit_amount = 0
  } else {
    line.credit_amount = value
    line.debit_amount = 0
  }
}

export function addLine(lines: FormLine[]): void {
  lines.push(emptyLine(lines.length))
}

/** Removes one line (never below two) and numbers the rest by their new positions. */
export function removeLine(lines: FormLine[], index: number): void {
  if (lines.length <= 2 || index < 0 || index >= lines.length) return
  lines.splice(index, 1)
  lines.forEach((line, i) => {
    line.line_order = i
  })
}

/** A manual entry's number: "JE-" and the time in milliseconds, base 36, upper case. */
export function newEntryNumber(now: number = Date.now()): string {
  return `JE-${now.toString(36).toUpperCase()}`
}

/** The stored entry as the form edits it: lines in their stored order, nulls as empty fields. */
export function formEntryFrom(entry: JournalEntry): FormEntry {
  const lines = [...entry.lines]
    .sort((a, b) => a.line_order - b.line_order)
    .map<FormLine>((l) => ({
      id: l.id ?? null,
      account_id: l.account_id,
      description: l.description ?? '',
      debit_amount: l.debit_amount ?? 0,
      credit_amount: l.credit_amount ?? 0,
      line_order: l.line_order,
      class_id: l.class_id ?? null,
      location_id: l.location_id ?? null,
    }))
  return {
    entry_date: entry.entry_date,
    description: entry.description ?? '',
    is_adjusting: entry.is_adjusting,
    lines,
  }
}

export interface SaveContext {
  /** The route's id in edit mode, else null. */
  id: number | null
  /** The stored number (edit mode) or a new one. */
  entryNumber: string
  /** The stored source (edit mode); a new entry has none. */
  sourceType: string | null
}

function lineForSave(line: FormLine): JournalEntryLine {
  return {
    id: line.id ?? null,
    account_id: Number(line.account_id),
    description: line.description === '' ? null : line.description,
    debit_amount: amountOf(line.debit_amount),
    credit_amount: amountOf(line.credit_amount),
    line_order: line.line_order,
    class_id: line.class_id ?? null,
    location_id: line.location_id ?? null,
  }
}

/** The `entry` argument of create_journal_entry and update_journal_entry. */
export function entryForSave(entry: FormEntry, context: SaveContext): JournalEntryInput {
  return {
    id: context.id,
    entry_number: context.entryNumber,
    entry_date: entry.entry_date,
    description: entry.description === '' ? null : entry.description,
    source_type: context.sourceType,
    source_id: null,
    is_posted: true,
    is_adjusting: entry.is_adjusting,
    is_closing: false,
    lines: entry.lines.map(lineForSave),
  }
}

/**
 * The new recurring template that "Make recurring" hands to the schedule dialog: the lines that
 * post something, numbered from 1. The dialog suggests the first date from the entry's date.
 */
export function recurringTemplateFrom(entry: FormEntry): RecurringJournalEntry {
  const lines = entry.lines
    .filter((l) => l.account_id !== '' && (amountOf(l.debit_amount) > 0 || amountOf(l.credit_amount) > 0))
    .map<JournalEntryLine>((l, i) => ({ ...lineForSave(l), id: null, line_order: i + 1 }))
  return {
    name: entry.description || 'Recurring entry',
    frequency: 'monthly',
    interval_count: 1,
    next_run_date: '',
    end_date: null,
    memo: entry.description || null,
    is_adjusting: entry.is_adjusting,
    is_active: true,
    total: 0,
    lines,
  }
}

/** The entry's sources that may show the adjusting check box. */
export function offersAdjusting(sourceType: string | null | undefined): boolean {
  return !sourceType || sourceType === 'adjustment'
}

export interface Prefill {
  bankTransactionId: number | null
}

/** The query values a new entry is filled from. */
export const PREFILL_QUERY = ['bank_transaction_id', 'date', 'description', 'amount', 'is_debit', 'account_id'] as const

/**
 * A new entry opened from a bank line: its date, memo and amount arrive as query parameters.
 * Money in (`is_debit` "true") debits the first line, which is the bank's ledger account.
 */
export function applyQueryPrefill(entry: FormEntry, query: Record<string, unknown>): Prefill {
  const bankTransactionId = queryNumber(query.bank_transaction_id)
  const date = queryText(query.date)
  if (date !== '') entry.entry_date = date
  const description = queryText(query.description)
  if (description !== '') entry.description = description

  const amount = queryNumber(query.amount)
  if (amount !== null && amount > 0) {
    const [first, second] = entry.lines
    const moneyIn = queryText(query.is_debit) === 'true'
    first.debit_amount = moneyIn ? amount : 0
    first.credit_amount = moneyIn ? 0 : amount
    second.debit_amount = moneyIn ? 0 : amount
    second.credit_amount = moneyIn ? amount : 0
    const accountId = queryNumber(query.account_id)
    if (accountId !== null) first.account_id = accountId
    if (description !== '') {
      first.description = description
      second.description = description
    }
  }
  return { bankTransactionId }
}
