import { describe, expect, it } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { createAppRouter, routes, screenRoutes, redirectRoutes } from './index'
import { viewLoaders } from './views'
import { routerWithoutScreens } from '@/testing/navigation'

function memoryRouter() {
  return createAppRouter(createMemoryHistory())
}

describe('route table', () => {
  it('gives every route that shows a view a name and a title, and only redirects go without', () => {
    for (const r of routes) {
      if ('redirect' in r && r.redirect) {
        expect(r.name).toBeUndefined()
        continue
      }
      expect(typeof r.name, r.path).toBe('string')
      expect(r.meta?.title, r.path).toMatch(/\S/)
    }
  })

  it('uses each name and each path once', () => {
    const names = screenRoutes.map((r) => r.name)
    const paths = [...screenRoutes.map((r) => r.path), ...redirectRoutes.map((r) => r.path)]
    expect(names.filter((n, i) => names.indexOf(n) !== i)).toEqual([])
    expect(paths.filter((p, i) => paths.indexOf(p) !== i)).toEqual([])
  })

  it('loads every view lazily', () => {
    for (const r of screenRoutes) expect(typeof viewLoaders[r.view], r.view).toBe('function')
  })

  it('has no catch-all route', () => {
    expect(routes.filter((r) => r.path.includes('*') || r.path.includes('(.*)'))).toEqual([])
  })
})

describe('matching', () => {
  const router = memoryRouter()

  it.each([
    // static segments win over the :id routes beside them
    ['/inventory/valuation', 'inventory-valuation', 'Inventory Valuation', {}],
    ['/invoices/new', 'invoice-new', 'New Invoice', {}],
    ['/bills/pay', 'pay-bills', 'Pay Bills', {}],
    ['/vendors/subcontractors', 'subcontractors', 'Subcontractors', {}],
    ['/mileage/vehicles', 'vehicles', 'Vehicles', {}],
    ['/invoices/42', 'invoice-detail', 'Invoice Details', { id: '42' }],
    ['/invoices/42/edit', 'invoice-edit', 'Edit Invoice', { id: '42' }],
    ['/inventory/9', 'product-detail', 'Product Details', { id: '9' }],
    ['/payroll/pay-runs/5/edit', 'pay-run-edit', 'Edit Pay Run', { id: '5' }],
    ['/bills', 'bills', 'Bills & Expenses', {}],
    ['/sales-orders/5', 'sales-order-detail', 'Sales Order', { id: '5' }],
    ['/', 'dashboard', 'Dashboard', {}],
    ['/settings/import/iif', 'iif-import', 'Import QuickBooks IIF', {}],
    ['/settings/import', 'data-import', 'Import Data', {}],
    ['/settings/import/orders', 'order-import', 'Import Orders & Invoices', {}],
    ['/banking/accounts/3/checks', 'register-check', 'Write Checks', { id: '3' }],
    ['/banking/accounts/3/checks/15', 'register-check', 'Write Checks', { id: '3', entryId: '15' }],
    ['/banking/accounts/new', 'bank-account-new', 'Add Bank Account', {}],
    ['/banking/accounts/3/reconcile', 'bank-reconcile', 'Bank Feed', { id: '3' }],
    [
      '/banking/reconciliations/8/report',
      'bank-reconciliation-report',
      'Reconciliation Report',
      { reconciliationId: '8' },
    ],
    ['/reports/workers-comp', 'workers-comp-report', "Workers' Comp Payroll", {}],
    ['/settings/accountant-copy', 'accountant-copy', "Accountant's Copy", {}],
  ])('%s opens %s', (path, name, title, params) => {
    const r = router.resolve(path)
    expect(r.name).toBe(name)
    expect(r.meta.title).toBe(title)
    const given = Object.fromEntries(Object.entries(r.params).filter(([, v]) => v !== '' && v !== undefined))
    expect(given).toEqual(params)
  })

  it('leaves an unknown path unmatched', () => {
    const r = router.resolve('/nowhere')
    expect(r.matched).toEqual([])
    expect(r.name).toBeUndefined()
  })

  it('builds paths from names and parameters', () => {
    expect(router.resolve({ name: 'export-backup' }).path).toBe('/settings/export')
    expect(
      router.resolve({ name: 'bank-reconciliation-report', params: { reconciliationId: 12 } }).path,
    ).toBe('/banking/reconciliations/12/report')
    expect(router.resolve({ name: 'register-check', params: { id: 3 } }).path).toBe(
      '/banking/accounts/3/checks',
    )
  })

  it('uses path-based addresses, not fragments', () => {
    expect(createAppRouter().resolve('/invoices/42').href).toBe('/invoices/42')
  })

  it('hands the reconcile shortcut its fixed properties and the register shortcut none', () => {
    const reconcile = router.resolve('/banking/reconcile').matched[0]
    expect(reconcile.props.default).toEqual({
      target: 'statement-reconciliation',
      title: 'Reconcile',
      blurb: 'Choose the account to reconcile to its bank statement.',
      linkText: 'Reconcile',
    })
    const register = router.resolve('/banking/register')
    expect(register.name).toBe('bank-register-shortcut')
    expect(register.matched[0].props.default).toBeFalsy()
  })
})

describe('navigation', () => {
  it('turns an employee address into its edit form', async () => {
    const router = routerWithoutScreens()
    await router.push('/payroll/employees/7')
    const r = router.currentRoute.value
    expect(r.path).toBe('/payroll/employees/7/edit')
    expect(r.name).toBe('employee-edit')
    expect(r.params.id).toBe('7')
    expect(document.title).toBe('Edit Employee - Velquorn')
  })

  it('sets the window title before each navigation', async () => {
    const router = routerWithoutScreens()
    const titleOnArrival: string[] = []
    // A guard added after the page's own runs after it, before the route is entered.
    router.beforeEach(() => {
      titleOnArrival.push(document.title)
    })
    await router.push('/invoices/new')
    expect(document.title).toBe('New Invoice - Velquorn')
    await router.push('/reports/profit-loss')
    expect(document.title).toBe('Profit & Loss - Velquorn')
    await router.push('/nowhere')
    expect(document.title).toBe('Velquorn - Velquorn')
    expect(titleOnArrival).toEqual(['New Invoice - Velquorn', 'Profit & Loss - Velquorn', 'Velquorn - Velquorn'])
  })
})
