import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom } from '@/testing/commandCore'
import BillListView from './BillListView.vue'

setUpViewTests({ now: new Date(2025, 4, 20, 10, 0) })

const routes = [
  { path: '/bills', component: BillListView },
  { path: '/:rest(.*)', component: stand('elsewhere') },
]

const bill = {
  id: 8, bill_number: 'BILL-8', vendor_id: 3, vendor_name: 'Local', currency_code: 'USD', exchange_rate: 1,
  bill_date: '2025-05-01', due_date: '2025-05-31', status: 'unpaid', total: 100, balance_due: 100,
}

describe('the bill list', () => {
  it('shows a failed read in place of the rows and figures of the read before, until a read succeeds', async () => {
    let failing = false
    answerFrom(invoke, {
      get_bills: () => {
        if (failing) throw 'Database error: disk I/O error'
        return [bill]
      },
      get_vendors: () => [],
      get_bank_accounts: () => [],
      get_recurring_bills: () => [],
    })
    const { wrapper } = await mountView('/bills', routes)
    const rows = () => wrapper.findAll('[data-testid="bill-row"]')
    expect(rows()).toHaveLength(1)
    expect(wrapper.text()).toContain('Total Unpaid$100.00')

    failing = true
    await wrapper.get('[data-testid="bl-status"]').setValue('paid')
    await flushPromises()
    const failure = wrapper.get('[data-testid="bill-table"] [role="alert"]')
    expect(failure.text()).toBe('Database error: disk I/O error')
    expect(rows()).toHaveLength(0)
    expect(wrapper.find('[data-testid="bill-empty"]').exists()).toBe(false)
    expect(wrapper.text()).toContain('Total Unpaid$0.00')

    failing = false
    await wrapper.get('[data-testid="bl-status"]').setValue('unpaid')
    await flushPromises()
    expect(wrapper.find('[data-testid="bill-table"] [role="alert"]').exists()).toBe(false)
    expect(rows()).toHaveLength(1)
  })
})
