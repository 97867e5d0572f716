import { ref } from 'vue'
import { defineStore } from 'pinia'
import { errorText, invokeCommand } from '@/lib/invoke'
import type { FilingFilter, FilingPayment, JurisdictionFilter, UpcomingFiling } from '@/types/salesTax'
import { bankAccountRows } from '@/lib/bankAccounts'
import { storedRows } from '@/lib/rows'
import { storeActions } from './storeActions'
import type { SalesTaxCollected, SalesTaxFiling, SalesTaxFilingInput, SalesTaxFilingListRow, SalesTaxReport, TaxJurisdiction, TaxJurisdictionInput, TaxJurisdictionListRow } from '@/generated/commands'

/**
 * The sales tax screens' way to the core: jurisdictions, the report, the filing figures and the
 * filings. One `loading` flag and one `error` for the store: a list load keeps its failure in
 * `error` and leaves the list as it was; every other action stores the failure and throws it. A
 * write reloads the list it changed, unfiltered (a failed reload is kept in `error` but does not
 * fail the write that went through); the screens then load it again with their own filter.
 */
export const useSalesTaxStore = defineStore('salesTax', () => {
  const jurisdictions = ref<TaxJurisdictionListRow[]>([])
  const currentJurisdiction = ref<TaxJurisdiction | null>(null)
  const filings = ref<SalesTaxFilingListRow[]>([])
  const currentFiling = ref<SalesTaxFiling | null>(null)
  const collectedTaxes = ref<SalesTaxCollected[]>([])
  const report = ref<SalesTaxReport | null>(null)
  const upcomingFilings = ref<UpcomingFiling[]>([])
  // Each action runs under the store's flags, keeping the text of its failure.
  const { loading, error, run: act, change } = storeActions(errorText)
  const call = invokeCommand

  const fetchJurisdictions = async (filter: JurisdictionFilter = {}): Promise<void> => {
    await act(async () => void (jurisdictions.value = (await call('get_tax_jurisdictions', { filter })) ?? []), false)
  }
  const fetchFilings = async (filter: FilingFilter = {}): Promise<void> => {
    await act(async () => void (filings.value = (await call('get_sales_tax_filings', { filter })) ?? []), false)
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

    fetchJurisdictions,
    fetchJurisdiction: (id: number) =>
      act(async () => (currentJurisdiction.value = await call('get_tax_jurisdiction', { id })), true),
    createJurisdiction: (jurisdiction: TaxJurisdictionInput) => change(() => call('create_tax_jurisdiction', { jurisdiction }), fetchJurisdictions),
    updateJurisdiction: (jurisdiction: TaxJurisdictionInput) =>
      change(async () => void (await call('update_tax_jurisdiction', { jurisdiction })), fetchJurisdictions),
    deleteJurisdiction: (id: number) => change(async () => void (await call('delete_tax_jurisdiction', { id })), fetchJurisdictions),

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

    fetchFilings,
    fetchFiling: (id: number) =>
      act(async () => (currentFiling.value = await call('get_sales_tax_filing', { id })), true),
    createFiling: (filing: SalesTaxFilingInput) => change(() => call('create_sales_tax_filing', { filing }), fetchFilings),
    updateFiling: (filing: SalesTaxFiling) => change(async () => void (await call('update_sales_tax_filing', { filing })), fetchFilings),
    deleteFiling: (id: number) => change(async () => void (await call('delete_sales_tax_filing', { id })), fetchFilings),
    markFilingFiled: (id: number, confirmationNumber?: string) =>
      change(async () => void (await call('mark_sales_tax_filing_filed', confirmationNumber ? { id, confirmationNumber } : { id })), fetchFilings),
    markFilingPaid: (id: number, payment: FilingPayment) =>
      change(async () => void (await call('mark_sales_tax_filing_paid', { id, ...payment })), fetchFilings),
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

