/** Which recurring templates are due, and the messages of posting them. */
import type { GeneratedRecurringEntry } from './types'
import { formatShortDate } from '@/lib/format'

export { dueCount, hasEnded, isDue } from '@/lib/recurrence'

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
