import { ref } from 'vue'
import { defineStore } from 'pinia'
import { errorText, invokeCommand } from '@/lib/invoke'
import type {
  FilingFilter,
  FilingPayment,
  JurisdictionFilter,
  SalesTaxCollected,
  SalesTaxFiling,
  SalesTaxFilingListRow,
  SalesTaxReport,
  TaxJurisdiction,
  UpcomingFiling,
} from '@/types/salesTax'
import { bankAccountRows } from '@/lib/bankAccounts'
import { storedRows } from '@/lib/rows'
import { storeActions } from './storeActions'

/**
 * The sales tax screens' way to the core: jurisdictions, the report, the filing figures and the
 * filings. One `loading` flag and one `error` for the store: a list load keeps its failure in
 * `error` and leaves the list as it was; every other action stores the failure and throws it. A
 * write reloads the list it changed, unfiltered; the screens then load it again with their own
 * filter.
 */
export const useSalesTaxStore = defineStore('salesTax', () => {
  const jurisdictions = ref<TaxJurisdiction[]>([])
  const currentJurisdiction = ref<TaxJurisdiction | null>(null)
  const filings = ref<SalesTaxFilingListRow[]>([])
  const currentFiling = ref<SalesTaxFiling | null>(null)
  const collectedTaxes = ref<SalesTaxCollected[]>([])
  const report = ref<SalesTaxReport | null>(null)
  const upcomingFilings = ref<UpcomingFiling[]>([])
  // Each action runs under the store's flags, keeping the text of its failure.
  const { loading, error, run: act } = storeActions(errorText)
  const call = invokeCommand

  async function loadJurisdictions(filter: JurisdictionFilter): Promise<void> {
    jurisdictions.value = (await call('get_tax_jurisdictions', { filter })) ?? []
  }
  async function loadFilings(filter: FilingFilter): Promise<void> {
    filings.value = (await call('get_sales_tax_filings', { filter })) ?? []
  }

  return {
    jurisdictions,
    currentJurisdiction,
    filings,
    currentFiling,
    collectedTaxes,
    report,
    upcomingFilings,
    loading,
    error,

    fetchJurisdictions: (filter: JurisdictionFilter = {}) => act(() => loadJurisdictions(filter), false),
    fetchJurisdiction: (id: number) =>
      act(async () => (currentJurisdiction.value = await call('get_tax_jurisdiction', { id })), true),
    createJurisdiction: (jurisdiction: TaxJurisdiction) =>
      act(async () => {
        const id = await call('create_tax_jurisdiction', { jurisdiction })
        await loadJurisdictions({})
        return id
      }, true),
    updateJurisdiction: (jurisdiction: TaxJurisdiction) =>
      act(async () => {
        await call('update_tax_jurisdiction', { jurisdiction })
        await loadJurisdictions({})
      }, true),
    deleteJurisdiction: (id: number) =>
      act(async () => {
        await call('delete_tax_jurisdiction', { id })
        await loadJurisdictions({})
      }, true),

    fetchCollectedTaxes: (periodStart: string, periodEnd: string, jurisdictionId?: number | null) =>
      act(async () => {
        collectedTaxes.value =
          (await call('get_sales_tax_collected_by_period', {
            periodStart,
            periodEnd,
            jurisdictionId: jurisdictionId ?? null,
          })) ?? []
      }, false),
    recordCollectedTax: (collected: SalesTaxCollected) =>
      act(() => call('record_sales_tax_collected', { collected }), true),

    fetchFilings: (filter: FilingFilter = {}) => act(() => loadFilings(filter), false),
    fetchFiling: (id: number) =>
      act(async () => (currentFiling.value = await call('get_sales_tax_filing', { id })), true),
    createFiling: (filing: SalesTaxFiling) =>
      act(async () => {
        const id = await call('create_sales_tax_filing', { filing })
        await loadFilings({})
        return id
      }, true),
    updateFiling: (filing: SalesTaxFiling) =>
      act(async () => {
        await call('update_sales_tax_filing', { filing })
        await loadFilings({})
      }, true),
    deleteFiling: (id: number) =>
      act(async () => {
        await call('delete_sales_tax_filing', { id })
        await loadFilings({})
      }, true),
    markFilingFiled: (id: number, confirmationNumber?: string) =>
      act(async () => {
        await call('mark_sales_tax_filing_filed', confirmationNumber ? { id, confirmationNumber } : { id })
        await loadFilings({})
      }, true),
    markFilingPaid: (id: number, payment: FilingPayment) =>
      act(async () => {
        await call('mark_sales_tax_filing_paid', { id, ...payment })
        await loadFilings({})
      }, true),
    generateFilingReport: (jurisdictionId: number, periodStart: string, periodEnd: string) =>
      act(() => call('generate_sales_tax_filing_report', { jurisdictionId, periodStart, periodEnd }), true),
    fetchSalesTaxReport: (periodStart: string, periodEnd: string) =>
      act(async () => (report.value = await call('get_sales_tax_report', { periodStart, periodEnd })), true),
    fetchUpcomingFilings: (daysAhead = 30) =>
      act(async () => {
        upcomingFilings.value = (await call('get_upcoming_sales_tax_filings', { daysAhead })) ?? []
      }, false),

    /** Commands of other screens these read: the tax rates (for the "not charged" marker) and the bank accounts. */
    taxRates: async () => storedRows(await call('get_tax_rates')),
    bankAccounts: bankAccountRows,
  }
})

