import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { Component } from 'vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import EstimateDetailView from './estimates/EstimateDetailView.vue'
import JournalEntryFormView from './ledger/JournalEntryFormView.vue'
import MileageFormView from './mileage/MileageFormView.vue'
import PurchaseOrderFormView from './purchaseOrders/PurchaseOrderFormView.vue'
import ProjectDetailView from './timeTracking/ProjectDetailView.vue'
import ProjectFormView from './timeTracking/ProjectFormView.vue'

setUpViewTests()

// A screen whose own record is missing says so in its place, with the way back to its list and
// nothing to save: a form that stayed would make a new record, or write over nothing, on Save.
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
