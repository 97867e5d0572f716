/** What the sidebar's company card shows, worked out from the company settings. */

/** The name shown until the company settings have been read. */
export const DEFAULT_COMPANY_NAME = 'My Company'

/**
 * Sent on the window when the company's settings were saved, so that what the frame shows of the
 * company (the card's name and fiscal year) is read again.
 */
export const COMPANY_SETTINGS_SAVED_EVENT = 'company-settings-saved'

// Legal-form words say nothing about which company it is.
const IGNORED_WORDS = new Set(['LLC', 'Inc', 'Inc.', 'Co.', 'Co', '&', 'Ltd', 'Ltd.', 'Corp', 'Corp.'])

/** "Acme Widgets LLC" → "AW", "Acme" → "AC", "Inc." → "?". */
export function companyInitials(name: string): string {
  const words = name.split(/\s+/).filter((w) => w !== '' && !IGNORED_WORDS.has(w))
  if (words.length === 0) return '?'
  if (words.length === 1) return Array.from(words[0]).slice(0, 2).join('').toUpperCase()
  return (Array.from(words[0])[0] + Array.from(words[1])[0]).toUpperCase()
}

/**
 * "FY 2026": a fiscal year is named after the calendar year in which it ends. Without a valid
 * start month the label is the current calendar year.
 */
export function fiscalYearLabel(startMonth: unknown, today: Date = new Date()): string {
  const year = today.getFullYear()
  const month = today.getMonth() + 1
  if (typeof startMonth !== 'number' || !Number.isInteger(startMonth) || startMonth < 1 || startMonth > 12) {
    return `FY ${year}`
  }
  let fiscalYear = month >= startMonth ? year : year - 1
  if (startMonth > 1) fiscalYear += 1
  return `FY ${fiscalYear}`
}

/** Tells the frame that the company settings changed. */
export function announceCompanySettingsSaved(target: Window = window): void {
  target.dispatchEvent(new Event(COMPANY_SETTINGS_SAVED_EVENT))
}
