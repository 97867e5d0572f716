/**
 * The due date of a document form (an invoice's or a bill's due date, an estimate's "Valid
 * until"): while the user has not set it by hand it is the document's own date plus its terms in
 * days, and follows that date as it is entered, so a bill dated back to the 1st is due ten days
 * after the 1st, not ten days after today. Once the user types a due date of their own it stays,
 * whatever the date does after; choosing terms again figures it afresh.
 */
import { watch } from 'vue'
import { addDays } from '@/lib/dates'

/** The date `terms` days after the document's `date`. */
export function dueDateFor(date: string, terms: number): string {
  return addDays(date, terms)
}

export interface DueDateSource {
  /** The document's own date. */
  date: () => string
  /** The due date the form holds, and how to set it. */
  due: () => string | null | undefined
  setDue: (due: string) => void
  /** The terms in days; none leaves the due date as it is. */
  terms: () => number | null | undefined
  /** Whether the form holds what it opened with: changes before then are not the user's. */
  active?: () => boolean
}

export interface DueDate {
  /** Figures the due date from the date and terms, unless the user set it by hand. */
  follow: () => void
  /** Figures it whatever was typed (the terms were just chosen), and lets it follow again. */
  apply: () => void
  /** Keeps the due date the form holds as the user's own (an opened document's). */
  keep: () => void
  /** Whether the due date is the user's own. */
  setByHand: () => boolean
}

export function useDueDate(source: DueDateSource): DueDate {
  const active = source.active ?? (() => true)
  // The due date this rule set last; one the form holds that differs from it was typed.
  let figured: string | null = null
  let byHand = false

  function apply(): void {
    const terms = source.terms()
    if (terms === null || terms === undefined || !Number.isFinite(terms)) return
    byHand = false
    figured = dueDateFor(source.date(), terms)
    if (source.due() !== figured) source.setDue(figured)
  }

  function follow(): void {
    if (!byHand) apply()
  }

  watch(source.due, (due) => {
    if (active() && due !== figured) byHand = true
  })
  watch([source.date, source.terms], () => {
    if (active()) follow()
  })

  return {
    follow,
    apply,
    keep: () => {
      byHand = true
    },
    setByHand: () => byHand,
  }
}
