import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref, type Ref } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Handler } from '@/testing/commandCore'
import { newLine } from '@/views/invoices/invoiceModel'
import type { InvoiceLineItem } from '@/views/invoices/types'
import LineItemsEditor from './LineItemsEditor.vue'


setUpViewTests()

const mounted: VueWrapper[] = []
afterEach(() => {
  for (const w of mounted.splice(0)) w.unmount()
})

const handlers: Record<string, Handler> = {
  get_services: () => [{ id: 8, code: 'INST', name: 'Install', description: null, default_price: 100, is_active: true }],
  get_products: () => [
    { id: 6, sku: 'BLT-1', name: 'Bolt', description: 'Steel bolt', unit_price: 2.5, track_inventory: true, quantity_on_hand: 4, is_service: false },
    { id: 7, sku: 'SVC', name: 'Hidden service product', description: null, unit_price: 1, track_inventory: false, quantity_on_hand: 0, is_service: true },
  ],
  get_tax_rates: () => [{ id: 7, name: 'County', rate: 8.25, is_active: true }],
  get_classes: () => [{ id: 2, name: 'Retail' }],
}

let lines: Ref<InvoiceLineItem[]>

async function open(start: InvoiceLineItem[], overrides: Record<string, Handler> = {}, taxRateId: number | null = null): Promise<VueWrapper> {
  answerFrom(invoke, { ...handlers, ...overrides })
  lines = ref<InvoiceLineItem[]>(start)
  const host = defineComponent({
    setup: () => () =>
      h(LineItemsEditor, { modelValue: lines.value, taxRateId, 'onUpdate:modelValue': (v: InvoiceLineItem[]) => (lines.value = v) }),
  })
  const w = mount(host, { attachTo: document.body })
  mounted.push(w)
  await flushPromises()
  return w
}

const line = (fields: Partial<InvoiceLineItem>): InvoiceLineItem => ({ ...newLine(0), description: 'Widget', ...fields })

async function type(w: VueWrapper, testid: string, index: number, text: string): Promise<void> {
  const box = w.findAll(`[data-testid="${testid}"]`)[index]
  await box.trigger('focus')
  await box.setValue(text)
}

describe('the line-items editor', () => {
  it('asks for active services, products and classes, and all tax rates', async () => {
    const calls = answerFrom(invoke, handlers)
    lines = ref<InvoiceLineItem[]>([])
    mounted.push(mount(LineItemsEditor, { props: { modelValue: [] } }))
    await flushPromises()
    expect(callsOf(calls, 'get_services')).toEqual([{ filter: { is_active: true } }])
    expect(callsOf(calls, 'get_products')).toEqual([{ filter: { is_active: true } }])
    expect(callsOf(calls, 'get_classes')).toEqual([{ filter: { is_active: true } }])
    expect(callsOf(calls, 'get_tax_rates')).toEqual([{}])
  })

  it('applies a typed number only once it is finished, and never a negative quantity', async () => {
    const w = await open([line({ quantity: 2, unit_price: 10, line_total: 20 })])
    await type(w, 'lie-price', 0, '-')
    await type(w, 'lie-price', 0, '1.')
    expect(lines.value[0].unit_price).toBe(10)
    await type(w, 'lie-price', 0, '1.5')
    expect(lines.value[0]).toMatchObject({ unit_price: 1.5, line_total: 3 })
    await type(w, 'lie-quantity', 0, '-3')
    expect(lines.value[0].quantity).toBe(2)
    await type(w, 'lie-quantity', 0, '')
    expect(lines.value[0]).toMatchObject({ quantity: 0, line_total: 0 })
    // While typing the box shows the text; once left it shows the line's figure.
    await type(w, 'lie-price', 0, '-')
    const price = w.findAll('[data-testid="lie-price"]')[0]
    expect((price.element as HTMLInputElement).value).toBe('-')
    await price.trigger('blur')
    expect((price.element as HTMLInputElement).value).toBe('1.5')
  })

  it('taxes a line from its rate and shows unrounded figures below', async () => {
    const w = await open([line({ tax_rate_id: 7 })])
    await type(w, 'lie-quantity', 0, '3')
    await type(w, 'lie-price', 0, '19.99')
    await type(w, 'lie-discount', 0, '10')
    expect(lines.value[0].tax_amount).toBe(4.45)
    expect(w.get('[data-testid="lie-subtotal"]').text()).toBe('$53.97')
    expect(w.get('[data-testid="lie-grand-total"]').text()).toBe('$58.42')
    await w.get('[data-testid="lie-rate"]').setValue('')
    expect(lines.value[0]).toMatchObject({ tax_rate_id: null, tax_amount: 0, line_total: 53.97 })
  })

  it('adds, removes and renumbers lines, and keeps details per line', async () => {
    const w = await open([])
    expect(w.get('[data-testid="lie-empty"]').text()).toBe('No items added yet. Click "Add Item" to get started.')
    for (let i = 0; i < 3; i++) await w.get('[data-testid="lie-add"]').trigger('click')
    expect(lines.value.map((l) => [l.line_order, l.quantity])).toEqual([
      [1, 1],
      [2, 1],
      [3, 1],
    ])
    await w.findAll('[data-testid="lie-description"]')[2].setValue('third')
    await w.findAll('[data-testid="lie-detail-add"]')[2].trigger('click')
    await w.get('[data-testid="lie-detail-label"]').setValue('Color')
    await w.get('[data-testid="lie-detail-value"]').setValue('Dark Blue')
    await w.findAll('[data-testid="lie-remove"]')[1].trigger('click')
    expect(lines.value.map((l) => [l.line_order, l.description, l.attributes])).toEqual([
      [1, '', []],
      [2, 'third', [{ label: 'Color', value: 'Dark Blue' }]],
    ])
  })

  it('fills a line from the picker, warns of overselling, and offers no service products', async () => {
    const w = await open([line({ tax_rate_id: 7, quantity: 5 })])
    await w.get('[data-testid="lie-item"]').trigger('click')
    const picker = () => document.querySelector('[data-testid="lie-picker"]')
    expect(picker()).not.toBeNull()
    ;(document.querySelector('[data-testid="lie-tab-products"]') as HTMLElement).click()
    await flushPromises()
    const offered = [...document.querySelectorAll('[data-testid="lie-pick-product"]')].map((b) => b.textContent)
    expect(offered).toHaveLength(1)
    expect(offered[0]).toContain('Stock: 4')
    ;(document.querySelector('[data-testid="lie-pick-product"]') as HTMLElement).click()
    await flushPromises()
    expect(picker()).toBeNull()
    expect(lines.value[0]).toMatchObject({ product_id: 6, description: 'Steel bolt', unit_price: 2.5, tax_amount: 1.03 })
    expect(w.get('[data-testid="lie-item"]').text()).toContain('BLT-1')
    expect(w.get('[data-testid="lie-oversell"]').text()).toBe('Only 4 in stock — this will oversell')
  })

  // A service saved with Taxable unticked is sold without tax, as a product is; a taxable one
  // takes the document's rate.
  it.each([
    ['a taxable service takes the document\'s rate', true, 7, 8.25],
    ['a service saved as not taxable starts on no tax', false, null, 0],
  ])('%s', async (_, taxable, rateId, tax) => {
    const services = () => [{ id: 9, code: 'LAB', name: 'Labour', description: null, default_price: 100, is_active: true, is_taxable: taxable }]
    const w = await open([line({ description: '', tax_rate_id: 7 })], { get_services: services }, 7)
    await w.get('[data-testid="lie-item"]').trigger('click')
    ;(document.querySelector('[data-testid="lie-tab-services"]') as HTMLElement).click()
    await flushPromises()
    ;(document.querySelector('[data-testid="lie-pick-service"]') as HTMLElement).click()
    await flushPromises()
    expect(lines.value[0]).toMatchObject({ service_id: 9, unit_price: 100, tax_rate_id: rateId, tax_amount: tax })
  })

  it('closes the picker on a click outside it', async () => {
    const w = await open([line({})])
    await w.get('[data-testid="lie-item"]').trigger('click')
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    await flushPromises()
    expect(document.querySelector('[data-testid="lie-picker"]')).toBeNull()
  })

  it('closes the picker on Escape and gives the focus back to its button', async () => {
    const w = await open([line({})])
    const button = w.get('[data-testid="lie-item"]')
    await button.trigger('click')
    await flushPromises()
    expect(document.activeElement?.getAttribute('data-testid')).toBe('lie-picker-search')
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    await flushPromises()
    expect(document.querySelector('[data-testid="lie-picker"]')).toBeNull()
    expect(document.activeElement).toBe(button.element)
  })

  it.each([
    ['opens below a button with room below it', 100, '132px'],
    ['opens above a button near the window’s bottom', 700, '296px'],
  ])('%s', async (_, buttonTop, top) => {
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(800)
    const w = await open([line({})])
    const button = w.get('[data-testid="lie-item"]').element as HTMLElement
    vi.spyOn(button, 'getBoundingClientRect').mockReturnValue(new DOMRect(40, buttonTop, 120, 28))
    const height = vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(400)
    await w.get('[data-testid="lie-item"]').trigger('click')
    await flushPromises()
    expect((document.querySelector('[data-testid="lie-picker"]') as HTMLElement).style.top).toBe(top)
    height.mockRestore()
  })

  it('works without rates or classes when they cannot be read', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const w = await open([line({ tax_amount: 2, unit_price: 10, line_total: 12 })], {
      get_tax_rates: () => {
        throw 'Command get_tax_rates not found'
      },
      get_classes: () => {
        throw 'Command get_classes not found'
      },
    })
    expect(w.find('[data-testid="lie-rate"]').exists()).toBe(false)
    await type(w, 'lie-tax', 0, '3')
    expect(lines.value[0].line_total).toBe(13)
    expect(errors.mock.calls.map((c) => c[0])).toEqual(['Failed to load tax rates:', 'Failed to load tax rates:'])
    errors.mockRestore()
  })
})
