import { ref } from 'vue'
import { defineStore } from 'pinia'
import { invokeCommand, type PageCommand } from '@/lib/invoke'
import { storeActions } from './storeActions'
import type {
  CurrencyConversion,
  CurrencyFilterInput,
  CurrencyInput,
  CurrencyListRow,
  ExchangeRateFilterInput,
  ExchangeRateInput,
  ExchangeRateListRow,
} from '@/generated/commands'

/** One row of the currency list. */
export type CurrencyRow = CurrencyListRow

/** A currency as stored; `id` is left out when adding one. */
export type Currency = CurrencyInput

export type CurrencyFilter = CurrencyFilterInput

/** One row of the rate list. */
export type ExchangeRateRow = ExchangeRateListRow

/** A dated rate: one unit of `from_currency_code` is worth `rate` units of `to_currency_code`. */
export type ExchangeRate = ExchangeRateInput

export type ExchangeRateFilter = ExchangeRateFilterInput

export type { CurrencyConversion }

/**
 * The company's currencies and exchange rates, shared by the currency screen and the document
 * forms (which offer `activeCurrencies` and ask for the rate of a day). One `loading` flag and one
 * `error` for every action: list loads keep a failure in `error`; other actions store it and
 * throw. A write reloads what it changed; a reload that fails after a write that succeeded is kept
 * in `error` without failing the write.
 */
export const useCurrencyStore = defineStore('currency', () => {
  const currencies = ref<CurrencyRow[]>([])
  const activeCurrencies = ref<CurrencyRow[]>([])
  const currentCurrency = ref<Currency | null>(null)
  const exchangeRates = ref<ExchangeRateRow[]>([])
  const currentExchangeRate = ref<ExchangeRate | null>(null)
  const { loading, error, run, readInto, change } = storeActions()

  const call = invokeCommand

  const fetchCurrencies = (filter: CurrencyFilter = {}): Promise<void> =>
    run(async () => {
      currencies.value = (await call('get_currencies', { filter })) ?? []
    }, false) as Promise<void>

  const fetchActiveCurrencies = (): Promise<void> =>
    run(async () => {
      activeCurrencies.value = (await call('get_currencies', { filter: { is_active: true } })) ?? []
    }, false) as Promise<void>

  const fetchExchangeRates = (filter: ExchangeRateFilter = {}): Promise<void> =>
    run(async () => {
      exchangeRates.value = (await call('get_exchange_rates', { filter })) ?? []
    }, false) as Promise<void>

  // After a write: the lists it changed, each reload's failure left in `error`.
  async function reloadCurrencies(): Promise<void> {
    await fetchCurrencies()
    const failed = error.value
    await fetchActiveCurrencies()
    error.value ??= failed
  }

  return {
    currencies,
    activeCurrencies,
    currentCurrency,
    exchangeRates,
    currentExchangeRate,
    loading,
    error,
    fetchCurrencies,
    fetchActiveCurrencies,
    fetchExchangeRates,
    fetchCurrency: (id: number): Promise<Currency> =>
      readInto(currentCurrency, () => call('get_currency', { id })),
    fetchCurrencyByCode: (code: string): Promise<Currency> =>
      readInto(currentCurrency, () => call('get_currency_by_code', { code })),
    createCurrency: (currency: Currency): Promise<Currency> =>
      change(() => call('create_currency', { currency }), reloadCurrencies),
    updateCurrency: (currency: Currency): Promise<Currency> =>
      change(() => call('update_currency', { currency }), reloadCurrencies),
    deleteCurrency: (id: number): Promise<void> =>
      change(async () => void (await call('delete_currency', { id })), reloadCurrencies),
    fetchExchangeRate: (id: number): Promise<ExchangeRate> =>
      readInto(currentExchangeRate, () => call('get_exchange_rate', { id })),
    getExchangeRateForDate: (fromCode: string, toCode: string, date: string): Promise<ExchangeRate> =>
      run(() => call('get_exchange_rate_for_date', { fromCode, toCode, date }), true) as Promise<ExchangeRate>,
    createExchangeRate: (rate: ExchangeRate): Promise<ExchangeRate> =>
      change(() => call('create_exchange_rate', { rate }), () => fetchExchangeRates()),
    updateExchangeRate: (rate: ExchangeRate): Promise<ExchangeRate> =>
      change(() => call('update_exchange_rate', { rate }), () => fetchExchangeRates()),
    deleteExchangeRate: (id: number): Promise<void> =>
      change(async () => void (await call('delete_exchange_rate', { id })), () => fetchExchangeRates()),
    convertCurrency: (fromCode: string, toCode: string, amount: number, date: string): Promise<CurrencyConversion> =>
      run(() => call('convert_currency', { fromCode, toCode, amount, date }), true) as Promise<CurrencyConversion>,

    /** The listed currency with exactly this code. */
    getCurrencyByCode: (code: string): CurrencyRow | undefined => currencies.value.find((c) => c.code === code),
    /** Its symbol, or the code itself where there is none. */
    getCurrencySymbol(code: string): string {
      return currencies.value.find((c) => c.code === code)?.symbol || code
    },
    /** An amount in the currency's own places (the locale's places for a code not listed). */
    formatWithCurrency(amount: number, code: string): string {
      const c = currencies.value.find((x) => x.code === code)
      const digits = c ? { minimumFractionDigits: c.decimal_places, maximumFractionDigits: c.decimal_places } : {}
      return new Intl.NumberFormat('en-US', { style: 'currency', currency: code, ...digits }).format(amount)
    },
  }
})
