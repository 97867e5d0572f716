import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { openScreen, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { dialogQueue } from '@/stores/dialogs'
import { useCurrencyStore } from '@/stores/currency'
import CurrenciesView from './CurrenciesView.vue'

// Eight in the evening on the user's calendar.
setUpViewTests({ now: new Date(2026, 2, 10, 20, 0) })

const usd = { id: 1, code: 'USD', name: 'US Dollar', symbol: '$', decimal_places: 2, is_active: true }
const eur = { id: 2, code: 'EUR', name: 'Euro', symbol: '€', decimal_places: 2, is_active: true }
const jpy = { id: 3, code: 'JPY', name: 'Japanese Yen', symbol: '¥', decimal_places: 0, is_active: false }
const rate = { id: 9, from_currency_code: 'EUR', to_currency_code: 'USD', rate: 1.0825, effective_date: '2026-03-01', source: 'manual' }

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_currencies: ({ filter }) =>
      (filter as { is_active?: boolean }).is_active ? [eur, usd] : [eur, jpy, usd],
    get_exchange_rates: () => [rate],
    create_currency: ({ currency }) => ({ ...(currency as object), id: 4 }),
    update_currency: ({ currency }) => currency,
    delete_currency: () => null,
    create_exchange_rate: ({ rate: r }) => ({ ...(r as object), id: 10 }),
    delete_exchange_rate: () => null,
    ...overrides,
  })
}

const open = (): Promise<VueWrapper> => openScreen('/settings/currencies', 'currencies', CurrenciesView)

const button = (w: VueWrapper, text: string) => w.findAll('button').find((b) => b.text() === text)!
const names = (w: VueWrapper) => w.findAll('.currency-row h3').map((h) => h.text())

describe('CurrenciesView', () => {
  it('lists active currencies, shows inactive ones on request, and the rates', async () => {
    const calls = core()
    const w = await open()
    expect(calls.map((c) => c.name)).toEqual(['get_currencies', 'get_currencies', 'get_exchange_rates'])
    expect(callsOf(calls, 'get_currencies')).toEqual([{ filter: {} }, { filter: { is_active: true } }])
    expect(names(w)).toEqual(['EUR - Euro', 'USD - US Dollar'])
    await w.get('#currencies-show-inactive').setValue(true)
    expect(names(w)).toEqual(['EUR - Euro', 'JPY - Japanese Yen', 'USD - US Dollar'])
    expect(w.findAll('.currency-row')[1].text()).toContain('Inactive')
    expect(w.findAll('.currency-row')[1].text()).toContain('0 decimal places')
    const cells = w.findAll('[data-testid="rate-table"] tbody td').map((td) => td.text())
    expect(cells.slice(0, 5)).toEqual(['EUR', 'USD', '1.082500', '2026-03-01', 'manual'])
  })

  it('says why the currencies could not be read in place of the list, and still shows the rates read', async () => {
    core({ get_currencies: () => Promise.reject('Database error: gone'), get_exchange_rates: () => [] })
    const w = await open()
    expect(w.get('[data-testid="currencies-error"]').text()).toBe('Database error: gone')
    expect(w.text()).not.toContain('No currencies configured yet.')
    expect(w.find('[data-testid="currency-list"]').exists()).toBe(false)
    expect(w.text()).toContain('No exchange rates configured yet.')
    expect(useCurrencyStore().error).toBeNull() // the last load, of the rates, succeeded
  })

  it('sends a new currency with its code upper-cased and reloads both lists', async () => {
    const calls = core()
    const w = await open()
    await button(w, 'Add Currency').trigger('click')
    await w.get('#currency-code').setValue('sek')
    await w.get('#currency-symbol').setValue('kr')
    await w.get('#currency-name').setValue('Swedish Krona')
    await w.get('[data-testid="currency-dialog"] form, form[data-testid="currency-dialog"]').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'create_currency')).toEqual([
      { currency: { code: 'SEK', name: 'Swedish Krona', symbol: 'kr', decimal_places: 2, is_active: true } },
    ])
    expect(calls.slice(-2).map((c) => c.name)).toEqual(['get_currencies', 'get_currencies'])
    expect(w.find('#currency-code').exists()).toBe(false)
  })

  it("starts a rate on the user's own date, refuses equal codes and previews the rate", async () => {
    const calls = core()
    const w = await open()
    // West of Greenwich, UTC is already on the next day by now.
    vi.spyOn(Date.prototype, 'toISOString').mockReturnValue('2026-03-11T01:00:00.000Z')
    await button(w, 'Add Rate').trigger('click')
    vi.restoreAllMocks()
    expect((w.get('#rate-date').element as HTMLInputElement).value).toBe('2026-03-10')
    expect(w.get('[data-testid="rate-preview"]').text()).toBe('1 FROM = 1 TO')
    await w.get('#rate-rate').setValue('')
    expect(w.get('[data-testid="rate-preview"]').text()).toBe('1 FROM = ? TO')
    await w.get('#rate-from').setValue('EUR')
    await w.get('#rate-to').setValue('EUR')
    await w.get('#rate-rate').setValue('0.92')
    const submit = () => w.get('form[data-testid="rate-dialog"], [data-testid="rate-dialog"] form').trigger('submit')
    await submit()
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toEqual(['From and To currencies must be different'])
    expect(callsOf(calls, 'create_exchange_rate')).toEqual([])

    await w.get('#rate-to').setValue('USD')
    expect(w.get('[data-testid="rate-preview"]').text()).toBe('1 EUR = 0.92 USD')
    await submit()
    await flushPromises()
    expect(callsOf(calls, 'create_exchange_rate')).toEqual([
      { rate: { from_currency_code: 'EUR', to_currency_code: 'USD', rate: 0.92, effective_date: '2026-03-10', source: 'manual' } },
    ])
    expect(calls.at(-1)!.name).toBe('get_exchange_rates')
  })

  it('keeps the delete dialog open with the refusal when a currency is in use', async () => {
    const refusal = 'Validation error: Cannot delete currency that is in use. Deactivate it instead.'
    const calls = core({ delete_currency: () => Promise.reject(refusal) })
    const w = await open()
    await w.get('[aria-label="Delete USD"]').trigger('click')
    expect(w.text()).toContain('Are you sure you want to delete "USD - US Dollar"? This cannot be undone if the currency is not in use.')
    await button(w, 'Delete').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'delete_currency')).toEqual([{ id: 1 }])
    expect(dialogQueue.map((d) => d.message)).toEqual([`Failed to delete: ${refusal}`])
    expect(w.text()).toContain('Are you sure you want to delete "USD - US Dollar"?')
  })
})

describe('currency store', () => {
  it('stores and throws a failed write, and keeps a failed reload without failing the write', async () => {
    core({
      create_exchange_rate: () => Promise.reject('Validation error: The exchange rate must be a number above zero (got 0).'),
    })
    const store = useCurrencyStore()
    await expect(
      store.createExchangeRate({ from_currency_code: 'EUR', to_currency_code: 'USD', rate: 0, effective_date: '2026-03-01', source: 'manual' }),
    ).rejects.toBe('Validation error: The exchange rate must be a number above zero (got 0).')
    expect(store.error).toBe('Validation error: The exchange rate must be a number above zero (got 0).')
    expect(store.loading).toBe(false)

    core({ get_currencies: () => Promise.reject('Database error: busy') })
    const made = await store.createCurrency({ code: 'SEK', name: 'Krona', symbol: 'kr', decimal_places: 2, is_active: true })
    expect(made.id).toBe(4)
    expect(store.error).toBe('Database error: busy')
  })

  it('looks up symbols and formats in the currency’s own places', async () => {
    core()
    const store = useCurrencyStore()
    await store.fetchCurrencies()
    store.currencies.push({ id: 5, code: 'XTS', name: 'Test', symbol: '', decimal_places: 3, is_active: true })
    expect(store.getCurrencySymbol('EUR')).toBe('€')
    expect(store.getCurrencySymbol('XTS')).toBe('XTS')
    expect(store.getCurrencySymbol('CHF')).toBe('CHF')
    expect(store.formatWithCurrency(1234.5, 'JPY')).toBe('¥1,235')
    expect(store.formatWithCurrency(1.5, 'XTS')).toBe('XTS\u00a01.500')
    expect(store.formatWithCurrency(1.5, 'CHF')).toBe('CHF\u00a01.50')
    expect(store.getCurrencyByCode('usd')).toBeUndefined()
  })
})
