/** What the tests of a form built on the line editor share: its lookups, and typing in a line. */
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Handler } from './commandCore'

/** A core's answers to what a sales form and its line editor look up: one customer and one rate (7, 8.25%). */
export const salesFormLookups: Record<string, Handler> = {
  get_customers: () => [{ id: 1, display_name: 'Acme Corp' }],
  get_customer: () => ({ id: 1, tax_rate_id: null, tax_exempt: false }),
  get_tax_rates: () => [{ id: 7, name: 'Metro', rate: 8.25, is_active: true }],
  get_services: () => [],
  get_products: () => [],
  get_classes: () => [],
}

/** A new line typed into the editor: its description, quantity and price, each as a person types it. */
export async function addLine(w: VueWrapper, description: string, qty: string, price: string): Promise<void> {
  await w.get('[data-testid="lie-add"]').trigger('click')
  const last = (id: string) => w.findAll(`[data-testid="${id}"]`).at(-1)!
  await last('lie-description').setValue(description)
  await last('lie-quantity').trigger('focus')
  await last('lie-quantity').setValue(qty)
  await last('lie-price').trigger('focus')
  await last('lie-price').setValue(price)
}

/** The product named `name` chosen for line `index` through the item picker, which opens over the page. */
export async function pickProduct(w: VueWrapper, index: number, name: string): Promise<void> {
  await w.findAll('[data-testid="lie-item"]')[index].trigger('click')
  await flushPromises()
  ;(document.querySelector('[data-testid="lie-tab-products"]') as HTMLElement).click()
  await flushPromises()
  const choices = [...document.querySelectorAll<HTMLElement>('[data-testid="lie-pick-product"]')]
  choices.find((b) => b.textContent?.includes(name))!.click()
  await flushPromises()
}
