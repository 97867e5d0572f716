import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { Component } from 'vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import BankAccountFormView from './banking/BankAccountFormView.vue'
import BillDetailView from './bills/BillDetailView.vue'
import BillFormView from './bills/BillFormView.vue'
import BudgetFormView from './budgets/BudgetFormView.vue'
import ServiceFormView from './catalog/ServiceFormView.vue'
import ProductFormView from './catalog/ProductFormView.vue'
import CustomerFormView from './customers/CustomerFormView.vue'
import EstimateDetailView from './estimates/EstimateDetailView.vue'
import EstimateFormView from './estimates/EstimateFormView.vue'
import InvoiceFormView from './invoices/InvoiceFormView.vue'
import EmployeeFormView from './payroll/employees/EmployeeFormView.vue'
import PayRunFormView from './payroll/payRuns/PayRunFormView.vue'
import RecurringInvoiceFormView from './recurringInvoices/RecurringInvoiceFormView.vue'
import SalesOrderFormView from './salesOrders/SalesOrderFormView.vue'
import VendorFormView from './vendors/VendorFormView.vue'
import JournalEntryFormView from './ledger/JournalEntryFormView.vue'
import MileageFormView from './mileage/MileageFormView.vue'
import PurchaseOrderFormView from './purchaseOrders/PurchaseOrderFormView.vue'
import ProjectDetailView from './timeTracking/ProjectDetailView.vue'
import ProjectFormView from './timeTracking/ProjectFormView.vue'
import VendorDetailView from './vendors/VendorDetailView.vue'
import InvoiceDetailView from './invoices/InvoiceDetailView.vue'
import BudgetDetailView from './budgets/BudgetDetailView.vue'
import RecurringInvoiceDetailView from './recurringInvoices/RecurringInvoiceDetailView.vue'
import CustomerDetailView from './customers/CustomerDetailView.vue'
import ServiceDetailView from './catalog/ServiceDetailView.vue'
import ProductDetailView from './catalog/ProductDetailView.vue'

setUpViewTests()

// A screen whose own record is missing says so in its place, with the way back to its list and
// nothing to save: a form that stayed would make a new record, or write over nothing, on Save.
/** The edit form of a record family, at `${list}/9/edit`. */
function editScreen(base: string, component: Component, read: string, list = base) {
  return [{ path: `${base}/9/edit`, pattern: `${base}/:id/edit`, component, read, list }]
}
/** The detail screen of a record family, at `${list}/9`. */
function detailScreen(base: string, component: Component, read: string, list = base) {
  return [{ path: `${base}/9`, pattern: `${base}/:id`, component, read, list }]
}

describe('a screen whose record does not exist', () => {
  const cases: { path: string; pattern: string; component: Component; read: string; list: string }[] = [
    { path: '/projects/9', pattern: '/projects/:id', component: ProjectDetailView, read: 'get_project', list: '/projects' },
    { path: '/projects/9/edit', pattern: '/projects/:id/edit', component: ProjectFormView, read: 'get_project', list: '/projects' },
    {
      path: '/purchase-orders/9/edit',
      pattern: '/purchase-orders/:id/edit',
      component: PurchaseOrderFormView,
      read: 'get_purchase_order',
      list: '/purchase-orders',
    },
    { path: '/mileage/9/edit', pattern: '/mileage/:id/edit', component: MileageFormView, read: 'get_mileage_entry', list: '/mileage' },
    {
      path: '/ledger/journal-entries/9/edit',
      pattern: '/ledger/journal-entries/:id/edit',
      component: JournalEntryFormView,
      read: 'get_journal_entry',
      list: '/ledger/journal-entries',
    },
    { path: '/estimates/9', pattern: '/estimates/:id', component: EstimateDetailView, read: 'get_estimate', list: '/estimates' },
    ...editScreen('/estimates', EstimateFormView, 'get_estimate'),
    ...editScreen('/sales-orders', SalesOrderFormView, 'get_sales_order'),
    ...editScreen('/invoices', InvoiceFormView, 'get_invoice'),
    ...editScreen('/recurring-invoices', RecurringInvoiceFormView, 'get_recurring_invoice'),
    ...editScreen('/customers', CustomerFormView, 'get_customer'),
    ...editScreen('/vendors', VendorFormView, 'get_vendor'),
    ...editScreen('/bills', BillFormView, 'get_bill'),
    { path: '/bills/9', pattern: '/bills/:id', component: BillDetailView, read: 'get_bill', list: '/bills' },
    ...editScreen('/inventory', ProductFormView, 'get_product'),
    ...editScreen('/services', ServiceFormView, 'get_service'),
    ...editScreen('/budgets', BudgetFormView, 'get_budget_with_items'),
    ...editScreen('/payroll/pay-runs', PayRunFormView, 'get_pay_run'),
    ...editScreen('/payroll/employees', EmployeeFormView, 'get_employee'),
    ...editScreen('/banking/accounts', BankAccountFormView, 'get_bank_account'),
    ...detailScreen('/vendors', VendorDetailView, 'get_vendor'),
    ...detailScreen('/invoices', InvoiceDetailView, 'get_invoice'),
    ...detailScreen('/budgets', BudgetDetailView, 'get_budget_with_items'),
    ...detailScreen('/recurring-invoices', RecurringInvoiceDetailView, 'get_recurring_invoice'),
    ...detailScreen('/customers', CustomerDetailView, 'get_customer'),
    ...detailScreen('/services', ServiceDetailView, 'get_service'),
    ...detailScreen('/inventory', ProductDetailView, 'get_product'),
  ]

  it.each(cases)('$path shows Not found with the way back and no Save', async ({ path, pattern, component, read, list }) => {
    const refusal = `Not found: Record 9 not found`
    invoke.mockImplementation(async (name: string) => {
      if (name === read) throw refusal
      return []
    })
    const { wrapper: w, router } = await mountView(path, [
      { path: pattern, component },
      { path: list, component: stand('the list') },
    ])
    const alert = w.find('[role="alert"]')
    expect(alert.text()).toBe(refusal)
    expect(w.find('form').exists()).toBe(false)
    const buttons = w.findAll('button').map((b) => b.text())
    expect(buttons.filter((t) => /save|create|update/i.test(t))).toEqual([])
    // Still on the screen that was asked for, which offers the way back to its list.
    expect(router.currentRoute.value.path).toBe(path)
    expect(buttons).toEqual(['Back'])
    await w.find('.back-button').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe(list)
  })

  it('keeps the edit form when its record is read', async () => {
    invoke.mockImplementation(async (name: string) => {
      if (name === 'get_project') return { id: 9, name: 'Site', status: 'active', is_billable: true }
      return []
    })
    const { wrapper: w } = await mountView('/projects/9/edit', [
      { path: '/projects/:id/edit', component: ProjectFormView },
      { path: '/projects', component: stand('the list') },
    ])
    expect(w.find('[role="alert"]').exists()).toBe(false)
    expect((w.find('[data-testid="pf-name"]').element as HTMLInputElement).value).toBe('Site')
  })
})
