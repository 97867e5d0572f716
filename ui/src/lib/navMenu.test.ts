import { describe, expect, it } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { createAppRouter } from '@/router'
import { activeEntry, menuGroups, paletteEntries } from './navMenu'

describe('menu', () => {
  it('links only to paths that the router knows', () => {
    const router = createAppRouter(createMemoryHistory())
    const unknown = paletteEntries.filter((e) => router.resolve(e.href).matched.length === 0)
    expect(unknown).toEqual([])
  })

  it('flattens the groups in menu order, each entry carrying its group', () => {
    expect(paletteEntries).toHaveLength(menuGroups.reduce((n, g) => n + g.entries.length, 0))
    expect(paletteEntries[0]).toEqual({
      name: 'Dashboard',
      href: '/',
      groupName: 'Overview',
      groupIcon: 'home',
      groupId: 'overview',
    })
    expect(paletteEntries.at(-1)).toMatchObject({ name: 'About', groupId: 'settings', groupIcon: 'gear' })
    expect(new Set(paletteEntries.map((e) => e.href)).size).toBe(paletteEntries.length)
  })
})

describe('activeEntry', () => {
  it.each([
    ['/', 'Dashboard', 'overview'],
    ['/bills/pay', 'Pay Bills', 'expenses'],
    ['/bills/12', 'Bills', 'expenses'],
    ['/payroll/pay-runs/5/edit', 'Pay Runs', 'payroll'],
    ['/inventory/valuation', 'Inventory Valuation', 'catalog'],
    ['/inventory/3/edit', 'Inventory', 'catalog'],
    ['/settings/about', 'About', 'settings'],
    ['/settings/companies', 'Company', 'settings'],
    ['/reports/sales-tax-filings', 'Sales Tax Filings', 'reports'],
    ['/reports/sales-tax', 'Sales Tax Report', 'reports'],
    ['/reports/profit-loss', 'All Reports', 'reports'],
    ['/reports/prevailing-wage', 'Prevailing Wage', 'payroll'],
    ['/settings/mileage-rates', 'Rates', 'mileage'],
  ])('on %s marks %s in %s', (path, name, group) => {
    expect(activeEntry(path)).toMatchObject({ name, groupId: group })
  })

  it.each(['/nowhere', '/payroll/tax-forms'])('marks nothing on %s', (path) => {
    expect(activeEntry(path)).toBeNull()
  })
})
