import { describe, expect, it } from 'vitest'
import type { SubcontractorRow } from '@/stores/checks'
import { missingW9, needs1099, showsSecondLine, subcontractorFigures, taxYearChoices } from './subcontractorModel'

function row(extra: Partial<SubcontractorRow>): SubcontractorRow {
  return {
    vendor_id: 1,
    company_name: 'A',
    contact_name: null,
    email: null,
    phone: null,
    tax_id_type: 'ein',
    has_tax_id: true,
    w9_received: true,
    ytd_payments: 0,
    amount_1099: 0,
    total_bills: 0,
    unpaid_balance: 0,
    ...extra,
  }
}

describe('the subcontractor summary', () => {
  it('judges the 1099 by the 1099 amount, at or above the threshold', () => {
    expect(needs1099(row({ ytd_payments: 2000, amount_1099: 2000 }), 2000)).toBe(true)
    expect(needs1099(row({ ytd_payments: 2500, amount_1099: 1999.99 }), 2000)).toBe(false)
    expect(needs1099(row({ ytd_payments: 600, amount_1099: undefined }), 600)).toBe(true)
    expect(showsSecondLine(row({ ytd_payments: 2500, amount_1099: 1999.99 }))).toBe(true)
    expect(showsSecondLine(row({ ytd_payments: 2500, amount_1099: 2500.004 }))).toBe(false)
  })

  it('counts the figures and names those paid without a W-9', () => {
    const rows = [
      row({ vendor_id: 1, company_name: 'Paid no W-9', w9_received: false, ytd_payments: 700, amount_1099: 700 }),
      row({ vendor_id: 2, company_name: 'Unpaid no W-9', w9_received: false }),
      row({ vendor_id: 3, company_name: 'Fine', ytd_payments: 100.5, amount_1099: 100.5 }),
    ]
    expect(subcontractorFigures(rows, 600)).toEqual({ contractors: 3, ytdPayments: 800.5, w9Received: 1, required: 1 })
    expect(missingW9(rows).map((r) => r.company_name)).toEqual(['Paid no W-9'])
    expect(taxYearChoices(2026)).toEqual([2026, 2025, 2024, 2023, 2022])
  })
})
