import type { SubcontractorRow } from '@/stores/checks'

/** What counts toward a row's 1099: its 1099 amount, or its year's payments when that is absent. */
export function amount1099(row: SubcontractorRow): number {
  return row.amount_1099 ?? row.ytd_payments
}

/** Whether the row's 1099 amount differs from what it was paid (only the chosen accounts count). */
export function showsSecondLine(row: SubcontractorRow): boolean {
  return Math.abs(amount1099(row) - row.ytd_payments) > 0.005
}

export function needs1099(row: SubcontractorRow, threshold: number): boolean {
  return amount1099(row) >= threshold
}

/** The current year and the four before it, newest first. */
export function taxYearChoices(current: number): number[] {
  return [0, 1, 2, 3, 4].map((n) => current - n)
}

/** Paid something this year without a W-9 on file. */
export function missingW9(rows: SubcontractorRow[]): SubcontractorRow[] {
  return rows.filter((r) => !r.w9_received && r.ytd_payments > 0)
}

export interface SubcontractorFigures {
  contractors: number
  ytdPayments: number
  w9Received: number
  required: number
}

export function subcontractorFigures(rows: SubcontractorRow[], threshold: number): SubcontractorFigures {
  return {
    contractors: rows.length,
    ytdPayments: rows.reduce((sum, r) => sum + r.ytd_payments, 0),
    w9Received: rows.filter((r) => r.w9_received).length,
    required: rows.filter((r) => needs1099(r, threshold)).length,
  }
}
