import { ref } from 'vue'
import { defineStore } from 'pinia'
import { errorText, invokeCommand, type ArgsOf, type VersionArgument } from '@/lib/invoke'
import type { CompanySettings } from '@/types/settings'
import type { InvoicePreview, RecurringInvoiceFilter } from '@/types/recurringInvoices'
import { storedRows } from '@/lib/rows'
import { storeActions } from './storeActions'
import type { GeneratedRecurringInvoice, RecurringInvoice, RecurringInvoiceInput, RecurringInvoiceListRow } from '@/generated/commands'

/** The recurring-invoice screens' way to the core: the templates, the due list and issuing. */
export const useRecurringInvoiceStore = defineStore('recurringInvoice', () => {
  const recurringInvoices = ref<RecurringInvoiceListRow[]>([])
  const currentRecurring = ref<RecurringInvoice | null>(null)
  const dueInvoices = ref<RecurringInvoiceListRow[]>([])
  const { loading, error, run } = storeActions<string>(errorText)
  // The filter of the last list load, so that a write reloads the list the screen shows.
  let lastFilter: RecurringInvoiceFilter = {}

  const loadingWhile = <T>(work: () => Promise<T>): Promise<T> => run(work, true) as Promise<T>

  function fetchRecurringInvoices(filter: RecurringInvoiceFilter = {}): Promise<void> {
    lastFilter = filter
    return loadingWhile(async () => {
      recurringInvoices.value = (await invokeCommand('get_recurring_invoices', { filter })) ?? []
    })
  }

  function fetchRecurringInvoice(id: number): Promise<RecurringInvoice> {
    return loadingWhile(async () => {
      const record = await invokeCommand('get_recurring_invoice', { id })
      currentRecurring.value = record
      return record
    })
  }

  async function fetchDueInvoices(): Promise<void> {
    try {
      dueInvoices.value = (await invokeCommand('get_due_recurring_invoices')) ?? []
    } catch (e) {
      error.value = errorText(e)
    }
  }

  async function reloadLists(): Promise<void> {
    await fetchRecurringInvoices(lastFilter).catch(() => undefined)
    await fetchDueInvoices()
  }

  async function createRecurringInvoice(recurring: RecurringInvoiceInput): Promise<RecurringInvoice> {
    const created = await invokeCommand('create_recurring_invoice', { recurring })
    await fetchRecurringInvoices(lastFilter).catch(() => undefined)
    return created
  }

  async function updateRecurringInvoice(
    recurring: RecurringInvoiceInput,
    extra?: VersionArgument,
  ): Promise<RecurringInvoice> {
    const updated = await invokeCommand('update_recurring_invoice', { recurring, ...extra })
    await fetchRecurringInvoices(lastFilter).catch(() => undefined)
    return updated
  }

  async function deleteRecurringInvoice(id: number): Promise<void> {
    await invokeCommand('delete_recurring_invoice', { id })
    await fetchRecurringInvoices(lastFilter).catch(() => undefined)
  }

  async function processAllDue(): Promise<GeneratedRecurringInvoice[]> {
    const results = (await invokeCommand('process_recurring_invoices')) ?? []
    await reloadLists()
    return results
  }

  async function generateSingle(id: number): Promise<GeneratedRecurringInvoice> {
    const result = await invokeCommand('generate_single_recurring_invoice', { id })
    await reloadLists()
    return result
  }

  function previewInvoice(id: number): Promise<InvoicePreview> {
    return invokeCommand('preview_recurring_invoice', { id })
  }

  /** A list the form picks from; a failure gives an empty list. */
  async function orEmpty<T>(read: () => Promise<T[] | null>): Promise<T[]> {
    try {
      return (await read()) ?? []
    } catch {
      return []
    }
  }

  /** The lists the recurring-invoice screens pick from. */
  const pickList = {
    get_customers: (args: ArgsOf<'get_customers'>) => orEmpty(() => invokeCommand('get_customers', args)),
    get_tax_rates: () => orEmpty(async () => storedRows(await invokeCommand('get_tax_rates'))),
    get_services: (args: ArgsOf<'get_services'>) => orEmpty(() => invokeCommand('get_services', args)),
    get_products: (args: ArgsOf<'get_products'>) => orEmpty(() => invokeCommand('get_products', args)),
  }

  function companySettings(): Promise<CompanySettings> {
    return invokeCommand('get_company_settings')
  }

  return {
    recurringInvoices,
    currentRecurring,
    dueInvoices,
    loading,
    error,
    fetchRecurringInvoices,
    fetchRecurringInvoice,
    fetchDueInvoices,
    createRecurringInvoice,
    updateRecurringInvoice,
    deleteRecurringInvoice,
    processAllDue,
    generateSingle,
    previewInvoice,
    pickList,
    companySettings,
  }
})

