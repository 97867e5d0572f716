/**
 * When the W-2 and 1099 screens remind the user that their information returns may have to be
 * filed electronically. The registrations behind e-filing take weeks, so the reminder comes early
 * in the filing season (October to January) or whenever the count already reaches the threshold.
 */
import type { EfileMandateStatus } from '@/types/payroll'
export type { EfileMandateStatus } from '@/types/payroll'

/** The page storage key that remembers "Dismiss for {year}". */
export function dismissedKey(taxYear: number): string {
  return `efile_nudge_dismissed_${taxYear}`
}

/** October, November, December and January: the months before the January 31 deadline. */
const SEASON_MONTHS = new Set([9, 10, 11, 0])

/** `month` is JavaScript's 0-based month of today. */
export function reminderShown(status: EfileMandateStatus, dismissedFlag: string | null, month: number): boolean {
  if (dismissedFlag === '1') return false
  return status.mandated || (SEASON_MONTHS.has(month) && status.total > 0)
}

export function reminderHeading(status: EfileMandateStatus, taxYear: number): string {
  return status.mandated
    ? `E-filing is required for your ${taxYear} information returns`
    : `Getting ready to file ${taxYear} W-2s / 1099s?`
}

export function reminderText(status: EfileMandateStatus): string {
  const counts = `This company has ${status.w2_count} W-2(s) and ${status.form1099_count} 1099-NEC(s) = ${status.total} information returns.`
  const rule = status.mandated
    ? `Federal rules require e-filing at ${status.mandate_threshold} or more (paper Copy A is not an option for you this year).`
    : `At ${status.mandate_threshold} or more, federal rules require e-filing.`
  return `${counts} ${rule}`
}

function pageStorage(): Storage | null {
  try {
    return window.localStorage
  } catch {
    return null
  }
}

export function readDismissed(taxYear: number, storage: Storage | null = pageStorage()): string | null {
  try {
    return storage?.getItem(dismissedKey(taxYear)) ?? null
  } catch {
    return null
  }
}

export function storeDismissed(taxYear: number, storage: Storage | null = pageStorage()): void {
  try {
    storage?.setItem(dismissedKey(taxYear), '1')
  } catch {
    // Hidden for this page load only.
  }
}
