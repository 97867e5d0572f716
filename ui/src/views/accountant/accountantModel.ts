/** Words and figures of the accountant's copy page, apart from its components. */
import type { DialogFilter } from '@/lib/fileDialogs'
import type { SentEntry } from '@/stores/accountantCopy'

export const MIN_PASSPHRASE_CHARS = 12

export const copyFilter: DialogFilter = { name: "Velquorn accountant's copy", extensions: ['orvoaccountant'] }
export const changesFilter: DialogFilter = { name: "Velquorn accountant's changes", extensions: ['orvochanges'] }

/** Characters as the core counts them (Unicode scalar values), not UTF-16 units. */
export function passphraseLongEnough(passphrase: string): boolean {
  return [...passphrase].length >= MIN_PASSPHRASE_CHARS
}

export function entriesWord(n: number): string {
  return n === 1 ? 'entry' : 'entries'
}

/** The sum of an entry's debits. */
export function entryAmount(entry: SentEntry): number {
  return entry.lines.reduce((sum, l) => sum + (l.debit || 0), 0)
}

export function sealedChangesLine(path: string, count: number): string {
  return ` Sealed ✓ ${path} — ${count} ${entriesWord(count)}. The business imports it under Settings → Accountant's Copy. `
}

export function openQuestion(companyName: string | null | undefined): string {
  const name = companyName && companyName.trim() !== '' ? companyName : 'the copy'
  return `Velquorn will restart and open ${name} as a review-only company. Any unsaved edits in the current company should be saved first.`
}
