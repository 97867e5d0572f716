/**
 * The tax rate a new line, or a line given a taxable item, starts with on a sales document that
 * has no rate of its own (an estimate, a sales order): the customer's rate under the same rule as
 * the invoice form's (`lineRateDefault`), so a taxable product starts taxed for a taxed customer
 * and untaxed for an exempt one.
 */
import { onMounted, ref, watch, type Ref } from 'vue'
import { settingsCommands } from '@/stores/settings'
import { invoiceLookups } from '@/stores/invoices'
import { lineRateDefault } from '@/views/invoices/invoiceModel'
import type { TaxRate } from '@/views/settings/taxRates'

export function useCustomerLineRate(customerId: () => number | null | undefined): Readonly<Ref<number | null>> {
  const rates = ref<TaxRate[]>([])
  const exempt = ref(false)
  const customerRate = ref<number | null>(null)
  const lineRate = ref<number | null>(null)

  const settle = () => {
    lineRate.value = lineRateDefault(exempt.value, customerRate.value, rates.value)
  }

  async function readCustomer(id: number | null | undefined): Promise<void> {
    if (!id) {
      exempt.value = false
      customerRate.value = null
      settle()
      return
    }
    try {
      const customer = await invoiceLookups.customer(id)
      // An answer for a customer the form has since left is not this document's.
      if (customerId() !== id) return
      exempt.value = customer.tax_exempt === true
      customerRate.value = customer.tax_rate_id ?? null
    } catch {
      // Without the customer's record lines start as they would for no customer.
      if (customerId() !== id) return
      exempt.value = false
      customerRate.value = null
    }
    settle()
  }

  onMounted(async () => {
    try {
      rates.value = await settingsCommands.taxRates()
    } catch {
      rates.value = []
    }
    settle()
  })
  watch(customerId, (id) => void readCustomer(id), { immediate: true })

  return lineRate
}
