/** Which recurring templates are due, and the messages of posting them. */
import type { GeneratedRecurringEntry, RecurringJournalEntry } from './types'
import { formatShortDate } from '@/lib/format'

type Schedule = Pick<RecurringJournalEntry, 'is_active' | 'next_run_date' | 'end_date'>

/** Past its end: the next date lies after the end date (dates compare as text). */
export function hasEnded(r: Schedule): boolean {
  return !!r.end_date && r.next_run_date > r.end_date
}

/** Active, not ended, and its next date is today or earlier. */
export function isDue(r: Schedule, today: string): boolean {
  return r.is_active && !hasEnded(r) && r.next_run_date <= today
}

export function dueCount(list: readonly Schedule[], today: string): number {
  return list.filter((r) => isDue(r, today)).length
}

/** "1 recurring entry is due to post → ", "3 recurring entries are due to post → ". */
export function dueBannerText(count: number): string {
  return `${count} recurring entr${count === 1 ? 'y is' : 'ies are'} due to post → `
}

export function postedDueMessage(posted: readonly GeneratedRecurringEntry[]): string {
  if (posted.length === 0) return 'Nothing was due.'
  const items = posted.map((p) => `${p.name} ${formatShortDate(p.entry_date)}`).join('; ')
  return posted.length === 1 ? `Posted ${posted.length} entry: ${items}.` : `Posted ${posted.length} entries: ${items}.`
}

export function postedNextMessage(p: GeneratedRecurringEntry): string {
  return `Posted ${p.name} dated ${formatShortDate(p.entry_date)} (${p.entry_number}).`
}
