import { describe, expect, it } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import SalesReceiptsView from './SalesReceiptsView.vue'
import { answer } from '@/testing/questions'

setUpViewTests()

const receipt = (id: number, receipt_number: string, voided_at: string | null) => ({
  id,
  receipt_number,
  customer_id: 3,
  receipt_date: '2024-03-05',
  amount: 250,
  reference_number: null,
  deposit_id: null,
  voided_at,
  customer_name: 'Ada Trust',
  income_account_name: 'Donations',
  class_name: null,
  bank_account_name: null,
  deposit_number: null,
})

function core(overrides: Record<string, Handler> = {}) {
  return answerFrom(invoke, {
    get_customers: () => [],
    get_accounts: () => [],
    get_bank_accounts: () => [],
    get_tax_rates: () => [],
    get_classes: () => [],
    get_sales_receipts: () => [receipt(42, 'SR-0042', null), receipt(43, 'SR-0043', '2024-03-06')],
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const { wrapper } = await mountView('/sales/receipts', [
    { path: '/sales/receipts', component: SalesReceiptsView },
    { path: '/customers/:id', component: stand('Customer') },
  ])
  return wrapper
}

describe('SalesReceiptsView receipts of giving', () => {
  it('offers a receipt of giving on standing receipts only, and opens it', async () => {
    const calls = core({
      preview_gift_receipt_pdf: () => {
        throw 'Could not open a PDF viewer: none installed'
      },
    })
    const w = await open()
    const rows = w.findAll('[data-testid="sr-row"]')
    expect(rows.map((r) => r.findAll('[data-testid="sr-gift-receipt"]').length)).toEqual([1, 0])
    expect(rows.map((r) => r.findAll('[data-testid="sr-gift-email"]').length)).toEqual([1, 0])
    expect(rows[0].get('[data-testid="sr-gift-receipt"]').attributes('title')).toBe('A receipt of giving for this one gift')
    await rows[0].get('[data-testid="sr-gift-receipt"]').trigger('click')
    expect(await answer(true)).toBe('Could not open the receipt: Could not open a PDF viewer: none installed')
    expect(callsOf(calls, 'preview_gift_receipt_pdf')).toEqual([{ sourceType: 'sales_receipt', sourceId: 42 }])
  })

  it('mails the receipt after asking and shows what the core answered, sent or not', async () => {
    const calls = core({
      email_gift_receipt: () => ({ success: false, message: 'Ada Trust has no email address on file.', log_id: null }),
    })
    const w = await open()
    const email = w.get('[data-testid="sr-row"] [data-testid="sr-gift-email"]')
    await email.trigger('click')
    expect(await answer(false)).toBe('Email a receipt of giving for SR-0042 ($250.00) to Ada Trust?')
    expect(callsOf(calls, 'email_gift_receipt')).toEqual([])
    await email.trigger('click')
    await answer(true)
    expect(callsOf(calls, 'email_gift_receipt')).toEqual([{ sourceType: 'sales_receipt', sourceId: 42 }])
    expect(await answer(true)).toBe('Ada Trust has no email address on file.')
  })
})
