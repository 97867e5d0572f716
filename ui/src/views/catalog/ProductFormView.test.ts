import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { useRemoteStore } from '@/stores/remote'
import { invoke, remoteCall } from '@/testing/invokeMock'
import { setUpViewTests } from '@/testing/mountView'
import { keysRest, typeOnFakeClock } from '@/testing/typing'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import ProductFormView from './ProductFormView.vue'
import { deferred, openAt, product } from './productFixtures'
import { q, field, valueOf, submit } from '@/testing/byTestid'

const accounts = [
  { id: 1, account_number: '1200', name: 'Inventory', category: 'asset' },
  { id: 2, account_number: '4000', name: 'Sales', category: 'Revenue' },
  { id: 3, account_number: '4100', name: 'Parts Sales', category: 'revenue' },
  { id: 4, account_number: '5000', name: 'Cost of Goods Sold', category: 'expense' },
  { id: 5, account_number: '2000', name: 'Accounts Payable', category: 'liability' },
]

const vendors = [
  { id: 11, vendor_number: 'V-1', company_name: 'Acme Supply' },
  { id: 12, vendor_number: 'V-2', company_name: 'Acorn Tools' },
  { id: 13, vendor_number: 'V-3', company_name: 'Zenith Parts' },
]

let router: Router

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_accounts: () => accounts,
    get_vendors: ({ filter }) => {
      const term = String((filter as { search?: string }).search ?? '').toLowerCase()
      return vendors.filter((v) => v.company_name.toLowerCase().includes(term))
    },
    get_vendor: ({ id }) => vendors.find((v) => v.id === id),
    get_product: ({ id }) => product(id as number),
    create_product: ({ product: p }) => ({ ...(p as object), id: 50 }),
    update_product: ({ product: p }) => p,
    ...overrides,
  })
}

async function open(path: string): Promise<VueWrapper> {
  const opened = await openAt(path, { form: ProductFormView })
  router = opened.router
  return opened.wrapper
}

const optionTexts = (w: VueWrapper, id: string) => field(w, id).findAll('option').map((o) => o.text())

setUpViewTests()

describe('a new product', () => {
  it('starts from the defaults and sends what was typed, with a blank SKU as none', async () => {
    const calls = core()
    const w = await open('/inventory/new')
    expect(w.find('h1').text()).toBe('New Product')
    expect(w.find('.subtitle').text()).toBe('Add a new product to your inventory')
    expect(valueOf(w, 'product-unit')).toBe('each')
    expect(field(w, 'product-submit').text()).toBe('Create Product')
    // The core's own caps: a name and a description as an import takes them, and the SKU's.
    expect(['product-name', 'product-sku', 'product-description'].map((id) => field(w, id).attributes('maxlength'))).toEqual([
      '100',
      '50',
      '4000',
    ])
    expect(callsOf(calls, 'get_product')).toEqual([])
    // The vendor picker asks the core only once the user types.
    expect(callsOf(calls, 'get_vendors')).toEqual([])

    await field(w, 'product-name').setValue('Hex bolt')
    await field(w, 'product-unit').setValue('box')
    await field(w, 'product-description').setValue('M8, zinc')
    await field(w, 'product-price').setValue('12.5')
    await field(w, 'product-cost').setValue('')
    await field(w, 'product-qty').setValue('40')
    await field(w, 'product-reorder-point').setValue('10')
    await field(w, 'product-income-account').setValue('3')
    await field(w, 'product-taxable').setValue(false)
    await submit(w)

    expect(callsOf(calls, 'create_product')).toEqual([
      {
        product: {
          name: 'Hex bolt',
          sku: null,
          description: 'M8, zinc',
          unit_price: 12.5,
          cost_price: 0,
          track_inventory: true,
          quantity_on_hand: 40,
          reorder_point: 10,
          reorder_quantity: 0,
          unit_of_measure: 'box',
          is_taxable: false,
          is_service: false,
          is_active: true,
          income_account_id: 3,
        },
      },
    ])
    expect(router.currentRoute.value.path).toBe('/inventory')
  })

  it('lists each account choice by category, and the empty choice sends none', async () => {
    const calls = core()
    const w = await open('/inventory/new')
    expect(optionTexts(w, 'product-income-account')).toEqual(['-- Select Account --', '4000 - Sales', '4100 - Parts Sales'])
    expect(optionTexts(w, 'product-expense-account')).toEqual(['-- Select Account --', '5000 - Cost of Goods Sold'])
    expect(optionTexts(w, 'product-asset-account')).toEqual(['-- Select Account --', '1200 - Inventory'])

    await field(w, 'product-name').setValue('Gadget')
    await field(w, 'product-expense-account').setValue('4')
    await field(w, 'product-expense-account').setValue('')
    await field(w, 'product-asset-account').setValue('1')
    await submit(w)
    expect(callsOf(calls, 'create_product')[0].product).toMatchObject({ expense_account_id: null, asset_account_id: 1 })
  })

  it('hides the stock fields and the asset account while tracking is off, yet keeps their values', async () => {
    const calls = core()
    const w = await open('/inventory/new')
    await field(w, 'product-name').setValue('Gift card')
    await field(w, 'product-qty').setValue('7')
    await field(w, 'product-track').setValue(false)
    expect(q(w, 'product-stock-fields')).toHaveLength(0)
    expect(q(w, 'product-asset-account')).toHaveLength(0)
    expect(field(w, 'product-untracked-note').text()).toBe(
      'Inventory tracking is disabled for this product. Enable it to track stock levels.',
    )
    await submit(w)
    expect(callsOf(calls, 'create_product')[0].product).toMatchObject({ track_inventory: false, quantity_on_hand: 7 })
  })

  it.each([
    ['0', '5', null],
    ['10', '0', null],
    ['10', '6', ['$4.00', '40.0%', 'prod-stock-in']],
    ['10', '7.5', ['$2.50', '25.0%', 'prod-stock-low']],
    ['2500', '1000', ['$1,500.00', '60.0%', 'prod-stock-in']],
    ['10', '15', ['-$5.00', '-50.0%', 'prod-stock-low']],
  ])('shows the margin of price %s and cost %s only when both are above 0', async (price, cost, shown) => {
    core()
    const w = await open('/inventory/new')
    await field(w, 'product-price').setValue(price)
    await field(w, 'product-cost').setValue(cost)
    if (shown === null) {
      expect(q(w, 'product-margin')).toHaveLength(0)
      return
    }
    const [amount, percent, colour] = shown
    expect(field(w, 'product-margin').text()).toBe(`Profit Margin: ${amount} Margin %: ${percent}`)
    expect(field(w, 'product-margin-percent').classes()).toContain(colour)
  })
})

describe('checks before sending', () => {
  it('lists every problem in the core’s words and sends nothing until they are fixed', async () => {
    const calls = core()
    const w = await open('/inventory/new')
    await field(w, 'product-name').setValue('   ')
    await field(w, 'product-price').setValue('-1')
    await field(w, 'product-sku').setValue('S'.repeat(51))
    await submit(w)
    expect(w.findAll('.form-error-banner li').map((li) => li.text())).toEqual([
      'Product name cannot be empty',
      'Unit price cannot be negative',
      'SKU cannot exceed 50 characters',
    ])
    expect(callsOf(calls, 'create_product')).toEqual([])

    // The list follows the corrections as they are typed.
    await field(w, 'product-name').setValue('Widget')
    await field(w, 'product-price').setValue('1')
    expect(w.findAll('.form-error-banner li').map((li) => li.text())).toEqual(['SKU cannot exceed 50 characters'])
    await field(w, 'product-sku').setValue('  W-1 ')
    await submit(w)
    expect(callsOf(calls, 'create_product')[0].product).toMatchObject({ name: 'Widget', sku: 'W-1' })
  })

  it('shows the core’s refusal unchanged and lets the user try again', async () => {
    const refusal = 'Database error: UNIQUE constraint failed: products.sku'
    let refuse = true
    const calls = core({
      create_product: ({ product: p }) => {
        if (refuse) throw refusal
        return p
      },
    })
    const w = await open('/inventory/new')
    await field(w, 'product-name').setValue('Widget')
    await field(w, 'product-sku').setValue('W-1')
    await submit(w)
    expect(field(w, 'product-form-error').text()).toBe(refusal)
    expect(router.currentRoute.value.path).toBe('/inventory/new')
    expect(field(w, 'product-submit').attributes('disabled')).toBeUndefined()

    refuse = false
    await field(w, 'product-sku').setValue('W-2')
    await submit(w)
    expect(callsOf(calls, 'create_product')).toHaveLength(2)
    expect(router.currentRoute.value.path).toBe('/inventory')
  })

  it('disables both buttons and says "Saving..." while the core works', async () => {
    const pending = deferred<unknown>()
    core({ create_product: () => pending.promise })
    const w = await open('/inventory/new')
    await field(w, 'product-name').setValue('Widget')
    await w.find('form').trigger('submit')
    await flushPromises()
    const buttons = w.findAll('.record-form-actions button')
    expect(buttons.map((b) => [b.text(), b.attributes('disabled') !== undefined])).toEqual([
      ['Cancel', true],
      ['Saving...', true],
    ])
    pending.resolve(product(1))
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/inventory')
  })
})

describe('editing a product', () => {
  it('loads the product, shows its vendor by name, and sends the fields it does not show unchanged', async () => {
    const stored = product(9, {
      name: 'Torque wrench',
      sku: 'TW-9',
      description: 'Half-inch drive',
      category_id: 4,
      tax_rate_id: 2,
      is_service: true,
      vendor_id: 12,
      income_account_id: 2,
      unit_of_measure: 'pack',
    })
    const calls = core({ get_product: () => stored })
    const w = await open('/inventory/9/edit')
    expect(callsOf(calls, 'get_product')).toEqual([{ id: 9 }])
    expect(w.find('h1').text()).toBe('Edit Product')
    expect(w.find('.subtitle').text()).toBe('Update product information')
    expect(valueOf(w, 'product-name')).toBe('Torque wrench')
    expect(valueOf(w, 'product-sku')).toBe('TW-9')
    expect(valueOf(w, 'product-unit')).toBe('pack')
    expect(valueOf(w, 'product-income-account')).toBe('2')
    expect(valueOf(w, 'vendor-picker-input')).toBe('Acorn Tools')
    expect(field(w, 'product-submit').text()).toBe('Update Product')

    await field(w, 'product-price').setValue('15')
    await submit(w)
    // The version it read goes with the change, so a change made meanwhile is not overwritten.
    expect(callsOf(calls, 'update_product')).toEqual([
      { product: { ...stored, unit_price: 15 }, expectedRowVersion: stored.row_version },
    ])
    expect(router.currentRoute.value.path).toBe('/inventory')
  })

  it('shows "Loading product..." and then a failure to load instead of the form', async () => {
    const pending = deferred<unknown>()
    core({ get_product: () => pending.promise })
    const w = await open('/inventory/9/edit')
    expect(w.text()).toContain('Loading product...')
    expect(w.find('form').exists()).toBe(false)
    pending.reject('Not found: Product 9 not found')
    await flushPromises()
    expect(field(w, 'product-form-load-error').text()).toBe('Not found: Product 9 not found')
    expect(w.find('form').exists()).toBe(false)
  })

  it('in a hosted company, holds the product while editing and says who has it when refused', async () => {
    useRemoteStore().connected = true
    remoteCall.mockImplementation(async (command: string) => {
      if (command === 'acquire_lease') throw new Error('Dana is editing this product.')
      return null
    })
    core()
    const w = await open('/inventory/9/edit')
    expect(remoteCall.mock.calls).toEqual([['acquire_lease', { table: 'products', id: 9 }]])
    expect(w.find('[data-testid="edit-hold-notice"]').text()).toContain(
      'Dana is editing this product. Your changes would be refused at save — wait until they finish.',
    )
  })

  it('holds nothing for a new product', async () => {
    useRemoteStore().connected = true
    core()
    const w = await open('/inventory/new')
    expect(remoteCall).not.toHaveBeenCalled()
    expect(w.find('[data-testid="edit-hold-notice"]').exists()).toBe(false)
  })

  it('keeps a unit stored outside the usual choices', async () => {
    core({ get_product: () => product(9, { unit_of_measure: 'roll' }) })
    const w = await open('/inventory/9/edit')
    expect(valueOf(w, 'product-unit')).toBe('roll')
    expect(optionTexts(w, 'product-unit')).toHaveLength(15)
  })

  it('goes on without accounts when they fail to load', async () => {
    const calls = core({
      get_accounts: () => {
        throw 'Database error: locked'
      },
    })
    const w = await open('/inventory/9/edit')
    expect(optionTexts(w, 'product-income-account')).toEqual(['-- Select Account --'])
    await submit(w)
    expect(callsOf(calls, 'update_product')).toHaveLength(1)
  })
})

describe('the vendor picker', () => {
  it('searches the active vendors as the user types and sets or clears the vendor', async () => {
    typeOnFakeClock()
    const calls = core()
    const w = await open('/inventory/new')
    const input = field(w, 'vendor-picker-input')
    await input.trigger('focus')
    expect(field(w, 'vendor-picker-list').text()).toContain('Type to search active vendors.')

    await input.setValue('ac')
    await keysRest()
    await flushPromises()
    expect(callsOf(calls, 'get_vendors')).toEqual([{ filter: { search: 'ac', is_active: true } }])
    expect(q(w, 'vendor-picker-option').map((o) => o.text())).toEqual(['Acme SupplyV-1', 'Acorn ToolsV-2'])

    await q(w, 'vendor-picker-option')[1].trigger('mousedown')
    expect(q(w, 'vendor-picker-list')).toHaveLength(0)
    expect(valueOf(w, 'vendor-picker-input')).toBe('Acorn Tools')

    await field(w, 'product-name').setValue('Widget')
    await submit(w)
    expect(callsOf(calls, 'create_product')[0].product).toMatchObject({ vendor_id: 12 })
    // The name came from the search; no second look-up.
    expect(callsOf(calls, 'get_vendor')).toEqual([])
  })

  it('picks with the keyboard, says when nothing matches, and restores the name when left', async () => {
    typeOnFakeClock()
    const calls = core({ get_product: () => product(9, { vendor_id: 11 }) })
    const w = await open('/inventory/9/edit')
    const input = field(w, 'vendor-picker-input')
    expect(valueOf(w, 'vendor-picker-input')).toBe('Acme Supply')

    await input.trigger('focus')
    await input.setValue('qq')
    await keysRest()
    await flushPromises()
    expect(field(w, 'vendor-picker-nothing').text()).toBe('No active vendor matches “qq”.')
    await input.trigger('blur')
    expect(valueOf(w, 'vendor-picker-input')).toBe('Acme Supply')

    await input.trigger('focus')
    await input.setValue('z')
    await keysRest()
    await flushPromises()
    await input.trigger('keydown', { key: 'ArrowDown' })
    await input.trigger('keydown', { key: 'Enter' })
    expect(valueOf(w, 'vendor-picker-input')).toBe('Zenith Parts')

    // "-- No Vendor --" clears the choice.
    await input.trigger('focus')
    await field(w, 'vendor-picker-none').trigger('mousedown')
    expect(valueOf(w, 'vendor-picker-input')).toBe('')
    await submit(w)
    expect(callsOf(calls, 'update_product')[0].product).toMatchObject({ vendor_id: null })
  })

  it('asks the user to narrow a long list of matches', async () => {
    typeOnFakeClock()
    const many = Array.from({ length: 25 }, (_, i) => ({ id: 100 + i, vendor_number: null, company_name: `Supplier ${i}` }))
    core({ get_vendors: () => many })
    const w = await open('/inventory/new')
    await field(w, 'vendor-picker-input').trigger('focus')
    await field(w, 'vendor-picker-input').setValue('Supplier')
    await keysRest()
    await flushPromises()
    expect(q(w, 'vendor-picker-option')).toHaveLength(20)
    expect(field(w, 'vendor-picker-more').text()).toBe('More vendors match — keep typing to narrow the list.')
  })
})
