import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom } from '@/testing/commandCore'
import PurchaseOrderFormView from './PurchaseOrderFormView.vue'

setUpViewTests({ now: new Date(2026, 2, 10, 12) })

describe('a new purchase order the address hands another vendor while it is open', () => {
  it('starts over for the vendor the latest address names, and keeps the number of the latest opening', async () => {
    const numbers: ((n: string) => void)[] = []
    answerFrom(invoke, {
      get_vendors: () => [
        { id: 1, company_name: 'Acme Paper' },
        { id: 2, company_name: 'Metro Power' },
      ],
      get_products: () => [],
      get_next_po_number: () => new Promise<string>((resolve) => numbers.push(resolve)),
    })
    const { wrapper: w, router } = await mountView('/purchase-orders/new?vendor=1', [
      { path: '/purchase-orders', component: stand('list') },
      { path: '/purchase-orders/new', component: PurchaseOrderFormView },
    ])
    await flushPromises()
    const vendor = () => (w.get('[data-testid="pof-vendor"]').element as HTMLSelectElement).value
    const number = () => (w.get('#pof-number').element as HTMLInputElement).value
    expect(vendor()).toBe('1')

    await router.push('/purchase-orders/new?vendor=2')
    await flushPromises()
    numbers[1]('PO-0002')
    numbers[0]('PO-0001')
    await flushPromises()
    expect([vendor(), number()]).toEqual(['2', 'PO-0002'])

    await router.push('/purchase-orders/new')
    await flushPromises()
    numbers[2]('PO-0003')
    await flushPromises()
    expect([vendor(), number()]).toEqual(['0', 'PO-0003'])
  })
})
