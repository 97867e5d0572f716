import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import TaxLiabilityView from './TaxLiabilityView.vue'
import type { BankAccountChoice, TaxPayment, TaxPeriodFigures, WithholdingOwed } from './taxLiabilityModel'
import { heldAnswer } from '@/testing/heldAnswer'
import { one } from '@/testing/byTestid'

// Late on 30 June in New York is already 1 July in UTC: the page's "today" is the UTC day.
setUpViewTests({ now: new Date('2026-06-30T22:15:00-04:00') })

const all = (w: VueWrapper, id: string) => w.findAll(`[data-testid="${id}"]`)
const field = (w: VueWrapper, id: string) => (one(w, id).element as HTMLInputElement | HTMLSelectElement).value

const figures = (period: string, fields: Partial<TaxPeriodFigures> = {}): TaxPeriodFigures => ({
  period, period_start: '', period_end: '', total_gross_wages: 0, social_security: 0, medicare: 0, futa: 0, suta: 0,
  total_employer_taxes: 0, employee_federal_tax: 0, employee_state_tax: 0, employee_social_security: 0, employee_medicare: 0,
  total_federal_liability: 0, total_state_liability: 0, total_liability: 0, pay_run_count: 0, ...fields,
})

const q2 = { total_gross_wages: 4000, social_security: 248, medicare: 58, futa: 24, suta: 108, total_employer_taxes: 438,
  employee_federal_tax: 400, employee_state_tax: 120, employee_social_security: 248, employee_medicare: 58,
  total_federal_liability: 1036, total_state_liability: 228, pay_run_count: 2 }

interface Company {
  accounts: BankAccountChoice[]
  payments: TaxPayment[]
  owed: WithholdingOwed[]
}

function core(company: Company, overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_tax_liability_summary: ({ year }) => ({
      year,
      quarters: [1, 2, 3, 4].map((q) => figures(`${year}-Q${q}`, q === 2 ? q2 : {})),
      ytd_totals: figures(`${year} YTD`, q2),
    }),
    get_tax_payments: () => company.payments.map((p) => ({ ...p })),
    get_withholdings_owed: () => company.owed.map((o) => ({ ...o })),
    get_bank_accounts: () => company.accounts.map((a) => ({ ...a })),
    create_tax_payment: ({ payment }) => {
      const p = payment as TaxPayment
      const id = company.payments.length + 10
      company.payments.unshift({ ...p, id, journal_entry_id: p.bank_account_id ? 500 + id : null })
      return id
    },
    delete_tax_payment: ({ id }) => {
      company.payments = company.payments.filter((p) => p.id !== id)
      return null
    },
    ...overrides,
  })
}

const accounts: BankAccountChoice[] = [
  { id: 1, name: 'Savings', account_type: 'savings', is_active: true },
  { id: 2, name: 'Operating', account_type: 'checking', is_active: true },
]

const paid = (id: number, fields: Partial<TaxPayment>): TaxPayment => ({
  id, tax_type: 'federal_941', payment_date: '2026-04-15', amount: 100, period_start: '2026-01-01', period_end: '2026-03-31',
  reference_number: null, notes: null, bank_account_id: null, journal_entry_id: null, created_at: null, ...fields,
})

async function open(): Promise<VueWrapper> {
  const routes = [
    { path: '/payroll/tax-liability', component: TaxLiabilityView },
    { path: '/payroll/tax-forms', component: stand('Tax Forms') },
  ]
  return (await mountView('/payroll/tax-liability', routes)).wrapper
}

describe('the tax liability screen', () => {
  it('shows the year by quarter, the obligations and the payments with where each was paid from', async () => {
    const company: Company = {
      accounts,
      owed: [],
      payments: [
        paid(3, { amount: 1036, bank_account_id: 2, journal_entry_id: 40, reference_number: ' EFT-77 ' }),
        paid(4, { tax_type: 'hsa', amount: 50.25, bank_account_id: 9, journal_entry_id: 41 }),
        paid(5, { tax_type: 'local', amount: 0.1, reference_number: '  ' }),
      ],
    }
    const calls = core(company)
    const w = await open()
    expect(callsOf(calls, 'get_tax_liability_summary')).toEqual([{ year: 2026 }])
    expect(callsOf(calls, 'get_tax_payments')).toEqual([{ filter: { year: 2026 } }])
    expect(callsOf(calls, 'get_withholdings_owed')).toEqual([{ startDate: '2026-01-01', endDate: '2026-12-31' }])
    expect(one(w, 'tl-year').findAll('option').map((o) => o.text())).toEqual(['2026', '2025', '2024', '2023', '2022'])
    expect(one(w, 'tl-tax-forms').attributes('href')).toBe('/payroll/tax-forms')

    expect(one(w, 'tl-ytd-gross').text()).toBe('$4,000.00')
    expect(one(w, 'tl-ytd-employer').text()).toBe('$438.00')
    expect(all(w, 'tl-quarter')[1].findAll('td').map((c) => c.text())).toEqual([
      '2026-Q2', '$4,000.00', '$248.00', '$58.00', '$24.00', '$108.00', '$1,036.00', '$228.00', '2',
    ])
    expect(one(w, 'tl-quarter-total').findAll('td').map((c) => c.text())[0]).toBe('YTD Total')
    expect(one(w, 'tl-federal').text()).toContain('Employee Medicare (1.45%)$58.00')
    expect(one(w, 'tl-federal-total').text()).toBe('$1,036.00')
    expect(one(w, 'tl-state').text()).toContain('SUTA (State Unemployment)$108.00')
    expect(one(w, 'tl-owed-empty').text()).toBe('Nothing withheld for anyone else in this period.')

    expect(all(w, 'tl-payment').map((r) => r.findAll('td').slice(1, 6).map((c) => c.text()))).toEqual([
      ['Federal 941', '2026-01-01 to 2026-03-31', '$1,036.00', 'EFT-77', 'Operating'],
      ['HSA', '2026-01-01 to 2026-03-31', '$50.25', '—', 'Bank'],
      ['local', '2026-01-01 to 2026-03-31', '$0.10', '—', 'Not posted'],
    ])
    expect(one(w, 'tl-payments-total').text()).toBe('$1,086.35')
  })

  it('reloads for another year and another period, and says when a year has no payments', async () => {
    const calls = core({ accounts, owed: [], payments: [] })
    const w = await open()
    await one(w, 'tl-year').setValue('2024')
    await flushPromises()
    expect(callsOf(calls, 'get_tax_payments').at(-1)).toEqual({ filter: { year: 2024 } })
    expect(one(w, 'tl-payments-empty').text()).toBe('No tax payments recorded for 2024')
    await one(w, 'tl-period').setValue('m2')
    await flushPromises()
    expect(callsOf(calls, 'get_withholdings_owed').at(-1)).toEqual({ startDate: '2024-02-01', endDate: '2024-02-29' })
  })

  it('shows what is owed to others; "Pay" fills the dialog from the row and records it from the checking account', async () => {
    const company: Company = {
      accounts,
      payments: [],
      owed: [
        { kind: 'retirement_plan', label: '401(k) / retirement plan', withheld: 300, employer: 90, paid: 0, owed: 390 },
        { kind: 'hsa', label: 'HSA contributions', withheld: 0, employer: 0, paid: 25, owed: -25 },
      ],
    }
    const calls = core(company)
    const w = await open()
    await one(w, 'tl-period').setValue('q2')
    await flushPromises()
    const rows = all(w, 'tl-owed-row')
    expect(rows.map((r) => r.findAll('td').slice(0, 5).map((c) => c.text()))).toEqual([
      ['401(k) / retirement plan', '$300.00', '$90.00', '$0.00', '$390.00'],
      ['HSA contributions', '$0.00', '', '$25.00', '-$25.00'],
    ])
    expect(rows.map((r) => r.get('[data-testid="tl-owed-amount"]').classes('record-negative'))).toEqual([true, false])
    expect(all(w, 'tl-owed-pay')).toHaveLength(1)

    await one(w, 'tl-owed-pay').trigger('click')
    expect(field(w, 'tl-pay-type')).toBe('retirement_plan')
    expect(field(w, 'tl-pay-date')).toBe('07/01/2026')
    expect(field(w, 'tl-pay-amount')).toBe('390')
    expect(field(w, 'tl-pay-start')).toBe('04/01/2026')
    expect(field(w, 'tl-pay-end')).toBe('06/30/2026')
    expect(one(w, 'tl-pay-bank').findAll('option').map((o) => o.text())).toEqual([
      'Savings', 'Operating', "Already entered in the register (don't post)",
    ])
    expect(field(w, 'tl-pay-bank')).toBe('2')

    await one(w, 'tl-pay-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'create_tax_payment')).toEqual([
      {
        payment: {
          tax_type: 'retirement_plan', payment_date: '2026-07-01', amount: 390, period_start: '2026-04-01', period_end: '2026-06-30',
          reference_number: '', notes: '', bank_account_id: 2,
        },
      },
    ])
    expect(w.find('[data-testid="tl-payment-dialog"]').exists()).toBe(false)
    expect(one(w, 'tl-payment-from').text()).toBe('Operating')
  })

  it('sends nothing without an amount or a period, and keeps the dialog open when the core refuses', async () => {
    const calls = core({ accounts: [], payments: [], owed: [] }, {
      create_tax_payment: () => { throw 'Validation error: Enter the date the payment was made.' },
    })
    const w = await open()
    await one(w, 'tl-record').trigger('click')
    expect(field(w, 'tl-pay-type')).toBe('federal_941')
    // No active account: the only choice is not to post.
    const bank = one(w, 'tl-pay-bank').element as HTMLSelectElement
    expect(bank.options[bank.selectedIndex].text).toBe("Already entered in the register (don't post)")
    await one(w, 'tl-pay-save').trigger('click')
    expect(dialogQueue.map((d) => d.message)).toEqual(['Please fill in all required fields'])
    settleCurrentDialog(true)

    await one(w, 'tl-pay-amount').setValue('250.00')
    await one(w, 'tl-pay-start').setValue('2026-04-01')
    await one(w, 'tl-pay-start').trigger('blur')
    await one(w, 'tl-pay-save').trigger('click')
    expect(dialogQueue.map((d) => d.message)).toEqual(['Please fill in all required fields'])
    settleCurrentDialog(true)
    expect(callsOf(calls, 'create_tax_payment')).toEqual([])

    await one(w, 'tl-pay-end').setValue('2026-06-30')
    await one(w, 'tl-pay-end').trigger('blur')
    await one(w, 'tl-pay-date').setValue('')
    await one(w, 'tl-pay-date').trigger('blur')
    await one(w, 'tl-pay-save').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'create_tax_payment')).toEqual([
      {
        payment: {
          tax_type: 'federal_941', payment_date: '', amount: 250, period_start: '2026-04-01', period_end: '2026-06-30',
          reference_number: '', notes: '', bank_account_id: null,
        },
      },
    ])
    expect(dialogQueue.map((d) => d.message)).toEqual(['Failed to record payment: Validation error: Enter the date the payment was made.'])
    expect(field(w, 'tl-pay-amount')).toBe('250.00')
    expect(one(w, 'tl-pay-save').text()).toBe('Record Payment')
  })

  it('deletes a payment only after asking, and says when the core refuses', async () => {
    const company: Company = { accounts, owed: [], payments: [paid(3, { bank_account_id: 2, journal_entry_id: 40 }), paid(4, {})] }
    let refuse = false
    const calls = core(company, {
      delete_tax_payment: ({ id }) => {
        if (refuse) throw 'Validation error: The books are closed through 2026-06-30.'
        company.payments = company.payments.filter((p) => p.id !== id)
        return null
      },
    })
    const w = await open()
    await all(w, 'tl-payment-delete')[0].trigger('click')
    expect(dialogQueue[0].message).toBe('Delete this payment? Its posting to the bank is removed too.')
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'delete_tax_payment')).toEqual([])

    await all(w, 'tl-payment-delete')[0].trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_tax_payment')).toEqual([{ id: 3 }])
    expect(all(w, 'tl-payment')).toHaveLength(1)

    refuse = true
    await one(w, 'tl-payment-delete').trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toEqual(['Failed to delete payment: Validation error: The books are closed through 2026-06-30.'])
    expect(all(w, 'tl-payment')).toHaveLength(1)
  })

  it('says why the figures and lists cannot be read in their place when the core cannot answer', async () => {
    core({ accounts, owed: [], payments: [] }, {
      get_tax_liability_summary: () => { throw 'Database error: disk I/O error' },
      get_withholdings_owed: () => { throw 'Database error: disk I/O error' },
    })
    const w = await open()
    expect(one(w, 'tl-error').text()).toBe('Database error: disk I/O error')
    expect(one(w, 'tl-owed-error').text()).toBe('Database error: disk I/O error')
    expect(one(w, 'tl-payments-error').text()).toBe('Database error: disk I/O error')
    for (const gone of ['tl-no-data', 'tl-owed-empty', 'tl-payments-empty', 'tl-quarter', 'tl-payment']) {
      expect(w.find(`[data-testid="${gone}"]`).exists(), gone).toBe(false)
    }
    expect(one(w, 'tl-ytd-gross').text()).toBe('$0.00')
    expect(dialogQueue).toEqual([])
  })
})

describe('the tax liability read again', () => {
  it('keeps only the figures of the year chosen last, however late an earlier year answers', async () => {
    const late = heldAnswer()
    core({ accounts, owed: [], payments: [] }, {
      get_tax_liability_summary: ({ year }) => {
        const answer = { year, quarters: [], ytd_totals: figures(`${year} YTD`, { total_gross_wages: Number(year) }) }
        return year === 2025 ? late.hold(answer) : answer
      },
    })
    const w = await open()
    await one(w, 'tl-year').setValue('2025')
    await one(w, 'tl-year').setValue('2024')
    await late.releaseLast()
    expect(one(w, 'tl-ytd-gross').text()).toBe('$2,024.00')
  })
})
