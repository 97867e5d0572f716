import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf } from '@/testing/commandCore'
import BillDetailView from './BillDetailView.vue'
import PayBillsView from './PayBillsView.vue'


setUpViewTests({ now: new Date(2025, 4, 20, 10, 0) })

const routes = [
  { path: '/bills/pay', component: PayBillsView },
  { path: '/bills/:id', component: BillDetailView },
  { path: '/:rest(.*)', component: stand('elsewhere') },
]

const body = (id: string) => document.body.querySelector<HTMLElement>(`[data-testid="${id}"]`)

async function voidThroughDialog(): Promise<void> {
  await flushPromises()
  body('void-go')!.click()
  await flushPromises()
}

describe('voiding a check from the bill screens', () => {
  it('voids a bill’s own check payment and reloads the bill and its payments', async () => {
    const calls = answerFrom(invoke, {
      get_bill: () => ({ id: 7, bill_number: 'BILL-7', vendor_id: 2, status: 'paid', total: 120, amount_paid: 120, balance_due: 0, lines: [] }),
      get_bill_payments: () => [
        { id: 31, bill_id: 7, payment_date: '2025-05-02', amount: 120, payment_method: 'check', reference_number: '1042', discount_amount: 0, voided: false },
        { id: 32, bill_id: 7, payment_date: '2025-05-03', amount: 5, payment_method: 'cash', reference_number: null, discount_amount: 0, voided: false },
      ],
      get_bank_accounts: () => [],
      void_check: () => 90,
    })
    const { wrapper } = await mountView('/bills/7', routes)
    const voids = wrapper.findAll('[data-testid="bd-void-check"]')
    expect(voids).toHaveLength(1)
    await voids[0]!.trigger('click')
    expect(body('void-text')!.textContent).toContain('Check #1042 for $120.00 is cancelled')
    await voidThroughDialog()
    expect(callsOf(calls, 'void_check')).toEqual([{ request: { kind: 'bill_payment', id: 31, void_date: '2025-05-20', memo: null } }])
    expect(callsOf(calls, 'get_bill_payments')).toHaveLength(2)
  })

  it('voids a printed Pay Bills check, and offers no void on one not printed', async () => {
    const payment = (id: number, printed_at: string | null) => ({
      id, payment_number: `VP-${id}`, vendor_id: 2, vendor_name: 'Harbor Supply', payment_date: '2025-05-01', amount: 300,
      check_number: String(2000 + id), bank_account_id: 3, bank_account_name: 'Operating', journal_entry_id: 50 + id,
      voided_at: null, printed_at, discount_total: 0, lines: [],
    })
    const calls = answerFrom(invoke, {
      get_bills_to_pay: () => [],
      get_vendor_payments: () => [payment(1, '2025-05-01 09:00:00'), payment(2, null)],
      get_bank_accounts: () => [],
      void_check: () => 91,
    })
    const { wrapper } = await mountView('/bills/pay', routes)
    const rows = wrapper.findAll('[data-testid="pb-payment"]')
    expect(rows.map((r) => r.find('[data-testid="pb-void"]').exists())).toEqual([true, false])
    await rows[0]!.find('[data-testid="pb-void"]').trigger('click')
    expect(body('void-text')!.textContent).toContain('Check #2001 for $300.00 to Harbor Supply is cancelled')
    await voidThroughDialog()
    expect(callsOf(calls, 'void_check')).toEqual([{ request: { kind: 'vendor_payment', id: 1, void_date: '2025-05-20', memo: null } }])
    expect(callsOf(calls, 'get_vendor_payments')).toHaveLength(2)
  })
})
