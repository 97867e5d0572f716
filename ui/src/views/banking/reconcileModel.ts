/**
 * The statement reconciliation's own decisions, apart from its screens: which document a
 * worksheet line opens, how an owed account (a card or a loan) shows its balances, and which
 * reconciliation of the history may be reopened.
 */
import type { ReconciliationLine, ReconciliationTick } from '@/generated/commands'
import type { StoredReconciliation, StoredReconciliationReport, StoredWorksheet, StoredWorksheetWindow, WorksheetFoot } from '@/types/banking'
export type { StoredReconciliation, StoredReconciliationReport, StoredWorksheet, StoredWorksheetWindow, WorksheetFoot } from '@/types/banking'
export type { ReconciliationLine, ReconciliationTick } from '@/generated/commands'

export type WorksheetSort = 'date' | 'entry' | 'description' | 'amount' | 'cleared'
export type WorksheetSortDir = 'asc' | 'desc'

/** The foot after a tick: the core's figures; the uncleared lines are the rest of the worksheet. */
export function footAfterTick(foot: WorksheetFoot, tick: ReconciliationTick): WorksheetFoot {
  const { line: _line, ...figures } = tick
  return { ...foot, ...figures, uncleared_count: foot.total - tick.cleared_count }
}

/**
 * The order of a screen's answers as far as the page can know it. The core serves calls side by
 * side, so two calls in flight together may be served in either order, whatever order they were
 * sent in; only a call sent after an answer arrived surely sees the books as they were after it.
 * So an answer's figures are shown when they surely are newer than those shown; between two
 * calls in flight together, a write's (whose change the page knows happened) stand over a
 * read's (which may have been served before it), and of two of a kind the later sent is taken.
 * Two writes in flight together leave their order unknown, so a fresh read is due once both are in.
 */
export type CallKind = 'read' | 'write'
export interface AskedCall {
  kind: CallKind
  /** The call's place among those sent. */
  sent: number
  /** How many answers had arrived when it was sent. */
  seen: number
}
export interface ArrivedAnswer extends AskedCall {
  /** The answer's place among those arrived. */
  at: number
}

export function answerOrder() {
  let sent = 0
  let arrived = 0
  let writing = 0
  let crossed = false
  let shown: ArrivedAnswer | null = null
  return {
    /** Taken as a call is sent. */
    ask(kind: CallKind): AskedCall {
      if (kind === 'write') {
        crossed ||= writing > 0
        writing++
      }
      return { kind, sent: ++sent, seen: arrived }
    },
    /** Taken as its answer (or its refusal) arrives, before anything else is done with it. */
    arrive(call: AskedCall): ArrivedAnswer {
      if (call.kind === 'write') writing--
      return { ...call, at: ++arrived }
    },
    /** True when the answer's figures are to be shown instead of those shown; then they are. */
    show(answer: ArrivedAnswer): boolean {
      const newer =
        !shown ||
        answer.seen >= shown.at ||
        (answer.kind === shown.kind ? answer.sent > shown.sent : answer.kind === 'write')
      if (newer) shown = answer
      return newer
    },
    /** True once, when the last of writes that were in flight together has answered. */
    crossedWritesDone(): boolean {
      if (writing > 0 || !crossed) return false
      crossed = false
      return true
    },
    /** The figures shown are of something else now: whatever arrives next is shown. */
    forget(): void {
      shown = null
    },
  }
}

/**
 * A window's lines with each line a write answered after the window was asked (`seen`) put in
 * its place: the write's copy is the newer, or the same when the core served the window after it.
 */
export function withLinesWrittenSince(
  lines: readonly ReconciliationLine[],
  written: ReadonlyMap<number, { at: number; line: ReconciliationLine }>,
  seen: number,
): ReconciliationLine[] {
  return lines.map((l) => {
    const w = written.get(l.journal_entry_line_id)
    return w && w.at > seen ? w.line : l
  })
}

/** What the core is asked for: the screen's order and search (an empty search left out). */
export function worksheetRequest(sort: WorksheetSort, direction: WorksheetSortDir, search: string, offset: number, limit: number) {
  const trimmed = search.trim()
  return { offset, limit, sort, direction, ...(trimmed ? { search: trimmed } : {}) }
}

/** The worksheet's lines the search keeps, in the asked order; equal keys keep the worksheet's order. */
function orderedLines(lines: readonly ReconciliationLine[], sort: WorksheetSort, direction: WorksheetSortDir, search: string): ReconciliationLine[] {
  const needle = search.trim().toLowerCase()
  const cleaned = needle.replace(/[$,]/g, '')
  const amount = /^\d+(\.\d+)?$/.test(cleaned) ? Number(cleaned) : null
  const kept = lines.filter(
    (l) =>
      !needle ||
      l.entry_number.toLowerCase().includes(needle) ||
      (l.description ?? '').toLowerCase().includes(needle) ||
      (amount !== null && amount > 0 && Math.abs(Math.abs(l.amount) - amount) < HALF_CENT),
  )
  const sign = direction === 'asc' ? 1 : -1
  if (sort === 'date') return direction === 'asc' ? kept : kept.reverse()
  const key = (l: ReconciliationLine): string | number =>
    sort === 'entry' ? l.entry_number.toLowerCase() : sort === 'description' ? (l.description ?? '').toLowerCase() : sort === 'amount' ? l.amount : l.cleared ? 1 : 0
  return kept
    .map((l, i) => ({ l, i, k: key(l) }))
    .sort((a, b) => (a.k < b.k ? -sign : a.k > b.k ? sign : a.i - b.i))
    .map((x) => x.l)
}

/** A window cut from a whole worksheet (a hosted company's, whose host answers no windows). */
export function windowFromWorksheet(
  sheet: StoredWorksheet,
  sort: WorksheetSort,
  direction: WorksheetSortDir,
  search: string,
  offset: number,
  limit: number,
): StoredWorksheetWindow {
  const { lines, ...figures } = sheet
  const matched = orderedLines(lines, sort, direction, search)
  const cleared = lines.filter((l) => l.cleared).length
  return {
    ...figures,
    total: lines.length,
    cleared_count: cleared,
    uncleared_count: lines.length - cleared,
    matched: matched.length,
    offset,
    lines: matched.slice(offset, offset + limit),
  }
}

/** Half a cent: the tolerance of a reconciliation's difference. */
export const HALF_CENT = 0.005

/** Finalizing is offered only while the cleared balance meets the statement. */
export function differenceSettled(difference: number): boolean {
  return Math.abs(difference) < HALF_CENT
}

/**
 * A balance as the person reads it: an owed account keeps its balances in the ledger's sense
 * (negative while money is owed), so the screens turn them round again.
 */
export function asShown(value: number, owed: boolean): number {
  return owed && value !== 0 ? -value : value
}

export interface FigureLabels {
  clearedDeposits: string
  clearedPayments: string
  endingBalance: string
  outstandingChecks: string
  depositsInTransit: string
}

export function figureLabels(owed: boolean): FigureLabels {
  return owed
    ? {
        clearedDeposits: 'Payments made',
        clearedPayments: 'Charges',
        endingBalance: 'Statement balance owed',
        outstandingChecks: 'Charges not yet on the statement',
        depositsInTransit: 'Payments not yet on the statement',
      }
    : {
        clearedDeposits: 'Cleared deposits',
        clearedPayments: 'Cleared payments',
        endingBalance: 'Statement ending balance',
        outstandingChecks: 'Outstanding checks',
        depositsInTransit: 'Deposits in transit',
      }
}

/** The screen a worksheet line's entry number opens: its source document, else the journal entry. */
export function linePath(line: Pick<ReconciliationLine, 'journal_entry_id' | 'source_type' | 'source_id'>): string {
  const id = line.source_id
  if (id !== null && id !== undefined) {
    switch (line.source_type) {
      case 'invoice':
      case 'late_fee':
        return `/invoices/${id}`
      case 'bill':
        return `/bills/${id}`
      case 'estimate':
        return `/estimates/${id}`
      case 'payroll':
        return `/payroll/pay-runs/${id}`
    }
  }
  return `/ledger/journal-entries/${line.journal_entry_id}/edit`
}

/** The finalized reconciliation that may be reopened: greatest statement date, then greatest id. */
export function latestFinalizedId(list: readonly StoredReconciliation[]): number | null {
  let best: StoredReconciliation | null = null
  for (const r of list) {
    if (r.status !== 'finalized') continue
    if (
      !best ||
      r.statement_date > best.statement_date ||
      (r.statement_date === best.statement_date && r.id > best.id)
    )
      best = r
  }
  return best ? best.id : null
}

/** The statement's figures as typed, or the refusal the start form shows. */
export function startRequest(
  bankAccountId: number,
  statementDate: string,
  endingBalance: number | string | null | undefined,
): { ok: true; args: { bankAccountId: number; statementDate: string; statementEndingBalance: number } } | { ok: false; error: string } {
  const text = typeof endingBalance === 'string' ? endingBalance.trim() : endingBalance
  const balance = text === '' || text === null || text === undefined ? NaN : Number(text)
  if (!statementDate.trim() || !Number.isFinite(balance))
    return { ok: false, error: 'Enter the statement date and ending balance.' }
  return {
    ok: true,
    args: { bankAccountId, statementDate: statementDate.trim(), statementEndingBalance: balance },
  }
}
