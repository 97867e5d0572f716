/**
 * Every record editor, saving over a record that someone else saved since it was read: the update
 * carries the version the editor read, in a hosted company and in a company of its own alike; the
 * refusal (the host's, or the core's on this machine) shows its message with "Reload", and Reload
 * reads the record again so that the next save carries the new version. The customer editor has
 * the same cases in its own file.
 */
import { describe, expect, it } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Component } from 'vue'
import { HostedCommandError } from '@/lib/errors'
import { invoke, isHostedMode } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { callsOf, type Call } from '@/testing/commandCore'
import { staleRefusal } from '@/generated/commands'
import InvoiceFormView from './invoices/InvoiceFormView.vue'
import EstimateFormView from './estimates/EstimateFormView.vue'
import SalesOrderFormView from './salesOrders/SalesOrderFormView.vue'
import RecurringInvoiceFormView from './recurringInvoices/RecurringInvoiceFormView.vue'
import BillFormView from './bills/BillFormView.vue'
import PurchaseOrderFormView from './purchaseOrders/PurchaseOrderFormView.vue'
import VendorFormView from './vendors/VendorFormView.vue'
import ProductFormView from './catalog/ProductFormView.vue'
import ServiceFormView from './catalog/ServiceFormView.vue'
import JournalEntryFormView from './ledger/JournalEntryFormView.vue'
import EmployeeFormView from './payroll/employees/EmployeeFormView.vue'
import BankAccountFormView from './banking/BankAccountFormView.vue'
import ProjectFormView from './timeTracking/ProjectFormView.vue'
import { newInvoice } from './invoices/invoiceModel'
import { newEstimate } from './estimates/estimateModel'
import { newSalesOrder } from './salesOrders/salesOrderModel'
import { newSchedule } from './recurringInvoices/recurringInvoiceModel'
import { newBill } from './bills/billModel'
import { newOrder } from './purchaseOrders/purchaseOrderModel'
import { newVendorRecord } from './vendors/vendorForm'
import { product } from './catalog/productFixtures'
import { newEmployee } from './payroll/employees/employeeModel'

const STALE =
  'This record changed while you were editing — someone else saved it first. Reload to see the latest before saving again.'

const ID = 12

interface Editor {
  name: string
  component: Component
  /** The list the editor belongs to; its edit route is `${base}/12/edit`. */
  base: string
  get: string
  update: string
  /** The member of the update's arguments that holds the record. */
  member: string
  /** The stored record; `note` tells one reading from the next. */
  record: (note: string) => Record<string, unknown>
  /** The editor's save button, for an editor without a form to submit. */
  saveButton?: string
  /** The name of the list's route, for an editor that goes back to it by name. */
  listRoute?: string
}

const line = { description: 'Consulting', quantity: 2, unit_price: 50 }

const editors: Editor[] = [
  {
    name: 'invoice',
    component: InvoiceFormView,
    base: '/invoices',
    get: 'get_invoice',
    update: 'update_invoice',
    member: 'invoice',
    listRoute: 'invoices',
    record: (note) => ({
      ...newInvoice('2026-02-01'),
      invoice_number: 'INV-1012',
      customer_id: 1,
      status: 'sent',
      notes: note,
      line_items: [{ ...line, id: 40, invoice_id: ID, line_order: 1, discount_percent: 0, tax_rate_id: null, attributes: [], tax_amount: 0, line_total: 100 }],
    }),
  },
  {
    name: 'estimate',
    component: EstimateFormView,
    base: '/estimates',
    get: 'get_estimate',
    update: 'update_estimate',
    member: 'estimate',
    saveButton: 'ef-save',
    record: (note) => ({ ...newEstimate(), estimate_number: 'EST-12', customer_id: 1, notes: note, line_items: [{ ...line, line_order: 1 }] }),
  },
  {
    name: 'sales order',
    component: SalesOrderFormView,
    base: '/sales-orders',
    get: 'get_sales_order',
    update: 'update_sales_order',
    member: 'order',
    saveButton: 'so-save',
    record: (note) => ({ ...newSalesOrder(), order_number: 'SO-12', customer_id: 1, notes: note, line_items: [{ ...line, line_order: 1 }] }),
  },
  {
    name: 'recurring invoice',
    component: RecurringInvoiceFormView,
    base: '/recurring-invoices',
    get: 'get_recurring_invoice',
    update: 'update_recurring_invoice',
    member: 'recurring',
    record: (note) => ({
      ...newSchedule('2026-02-01'),
      customer_id: 1,
      template_data: JSON.stringify({ line_items: [line], notes: note, terms: '', footer: '', discount_percent: 0 }),
    }),
  },
  {
    name: 'bill',
    component: BillFormView,
    base: '/bills',
    get: 'get_bill',
    update: 'update_bill',
    member: 'bill',
    record: (note) => ({
      ...newBill('2026-02-01', 1),
      bill_number: 'B-12',
      notes: note,
      line_items: [{ account_id: 60, description: 'Paper', quantity: 1, unit_price: 20, line_total: 20, line_order: 0 }],
    }),
  },
  {
    name: 'purchase order',
    component: PurchaseOrderFormView,
    base: '/purchase-orders',
    get: 'get_purchase_order',
    update: 'update_purchase_order',
    member: 'order',
    record: (note) => {
      const order = newOrder(1, '2026-02-01')
      return { ...order, po_number: 'PO-12', notes: note, line_items: [{ ...order.line_items[0], description: 'Paper', unit_price: 20, line_total: 20 }] }
    },
  },
  {
    name: 'vendor',
    component: VendorFormView,
    base: '/vendors',
    get: 'get_vendor',
    update: 'update_vendor',
    member: 'vendor',
    record: (note) => ({ ...newVendorRecord(), company_name: 'Acme Paper', notes: note }),
  },
  {
    name: 'product',
    component: ProductFormView,
    base: '/products',
    get: 'get_product',
    update: 'update_product',
    member: 'product',
    record: (note) => ({ ...product(ID), description: note }),
  },
  {
    name: 'service',
    component: ServiceFormView,
    base: '/services',
    get: 'get_service',
    update: 'update_service',
    member: 'service',
    listRoute: 'services',
    record: (note) => ({ name: 'Assembly', description: note, default_price: 45, is_taxable: false, is_active: true }),
  },
  {
    name: 'journal entry',
    component: JournalEntryFormView,
    base: '/ledger/journal-entries',
    get: 'get_journal_entry',
    update: 'update_journal_entry',
    member: 'entry',
    record: (note) => ({
      entry_number: 'JE-12',
      entry_date: '2026-02-01',
      description: note,
      source_type: null,
      source_id: null,
      is_posted: true,
      is_adjusting: false,
      is_closing: false,
      lines: [
        { id: 70, account_id: 3, description: null, debit_amount: 60, credit_amount: 0, line_order: 0, class_id: null, location_id: null },
        { id: 71, account_id: 1, description: null, debit_amount: 0, credit_amount: 60, line_order: 1, class_id: null, location_id: null },
      ],
    }),
  },
  {
    name: 'employee',
    component: EmployeeFormView,
    base: '/payroll/employees',
    get: 'get_employee',
    update: 'update_employee',
    member: 'employee',
    record: (note) => ({ ...newEmployee(), first_name: 'Ida', last_name: note, state: 'TX', hire_date: '2025-03-01', pay_rate: 52000 }),
  },
  {
    name: 'bank account',
    component: BankAccountFormView,
    base: '/banking/accounts',
    get: 'get_bank_account',
    update: 'update_bank_account',
    member: 'account',
    record: (note) => ({
      name: note,
      institution_name: 'First Harbor',
      account_type: 'checking',
      account_number_last4: '4321',
      ledger_account_id: 3,
      current_balance: 0,
      is_active: true,
    }),
  },
  {
    name: 'project',
    component: ProjectFormView,
    base: '/projects',
    get: 'get_project',
    update: 'update_project',
    member: 'project',
    record: (note) => ({
      name: 'Dock repairs',
      description: note,
      customer_id: 1,
      status: 'active',
      start_date: null,
      end_date: null,
      hourly_rate: 80,
      budget_hours: null,
      budget_amount: null,
      is_billable: true,
    }),
  },
]

/**
 * The core as the editors see it: the record at `version`, refused updates while `refuse` is set,
 * and for every other read an empty answer, which each editor takes as an empty pick list.
 */
function core(editor: Editor, state: { version: number; refuse: boolean; hosted?: boolean }): Call[] {
  const calls: Call[] = []
  invoke.mockImplementation(async (name: string, args: Record<string, unknown> = {}) => {
    calls.push({ name, args: JSON.parse(JSON.stringify(args ?? {})) })
    if (name === editor.get) return { ...editor.record(`read at ${state.version}`), id: ID, row_version: state.version }
    if (name === editor.update) {
      // The host says so by its code; this machine's core rejects with the words themselves.
      if (state.refuse) throw state.hosted === false ? staleRefusal : new HostedCommandError('stale', STALE)
      return { ...(args[editor.member] as object), id: ID }
    }
    if (name === 'get_company_settings') return { currency_code: 'USD' }
    if (/^(get|list)_\w+s$/.test(name)) return []
    return null
  })
  return calls
}

async function open(editor: Editor): Promise<VueWrapper> {
  const { wrapper } = await mountView(`${editor.base}/${ID}/edit`, [
    { path: `${editor.base}/:id/edit`, component: editor.component },
    { path: editor.base, name: editor.listRoute ?? 'list', component: stand('list') },
    { path: '/:rest(.*)*', component: stand('elsewhere') },
  ])
  await flushPromises()
  return wrapper
}

async function save(w: VueWrapper, editor: Editor): Promise<void> {
  if (editor.saveButton) await w.get(`[data-testid="${editor.saveButton}"]`).trigger('click')
  else await w.get('form').trigger('submit')
  await flushPromises()
}

const versionsSent = (calls: Call[], editor: Editor) => callsOf(calls, editor.update).map((a) => a.expectedRowVersion)

setUpViewTests({ now: new Date(2026, 1, 10, 12) })

describe.each(editors)('the $name editor', (editor) => {
  it.each([
    [false, 4],
    [true, 4],
  ])('sends the version it read, hosted or not (hosted: %s)', async (hosted, sent) => {
    isHostedMode.mockReturnValue(hosted)
    try {
      const calls = core(editor, { version: 4, refuse: false })
      const w = await open(editor)
      await save(w, editor)
      expect(versionsSent(calls, editor)).toEqual([sent])
    } finally {
      isHostedMode.mockReturnValue(false)
    }
  })

  it.each([true, false])('shows the refusal with Reload, which reads the record again for the next save (hosted: %s)', async (hosted) => {
    isHostedMode.mockReturnValue(hosted)
    try {
      const state = { version: 4, refuse: true, hosted }
      const calls = core(editor, state)
      const w = await open(editor)
      state.version = 5
      await save(w, editor)
      const notice = w.get('[data-testid="edit-stale-notice"]')
      expect(notice.text()).toContain(STALE)
      const reload = notice.get('button')
      expect(reload.text()).toBe('Reload')

      state.refuse = false
      await reload.trigger('click')
      await flushPromises()
      expect(w.find('[data-testid="edit-stale-notice"]').exists()).toBe(false)
      expect(callsOf(calls, editor.get)).toHaveLength(2)
      await save(w, editor)
      expect(versionsSent(calls, editor)).toEqual([4, 5])
      expect(JSON.stringify(callsOf(calls, editor.update)[1][editor.member])).toContain('read at 5')
    } finally {
      isHostedMode.mockReturnValue(false)
    }
  })
})
