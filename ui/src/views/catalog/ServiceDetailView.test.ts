import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { useServiceStore } from '@/stores/services'
import ServiceDetailView from './ServiceDetailView.vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import type { Service } from './serviceModel'


const consulting: Service = {
  id: 7,
  code: 'CONS',
  name: 'Consulting',
  description: 'Advice by the hour',
  default_price: 1234.5,
  income_account_id: null,
  tax_rate_id: null,
  is_taxable: true,
  is_active: true,
  created_at: '2024-05-01 10:20:30',
  updated_at: '2024-05-01T10:20:30',
  row_version: 1,
}

let router: Router

function core(service: Service, overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_service: () => service,
    get_services: () => [],
    delete_service: () => null,
    ...overrides,
  })
}

async function open(id = 7): Promise<VueWrapper> {
  const view = await mountView(`/services/${id}`, [
    { path: '/services', name: 'services', component: stand('list') },
    { path: '/services/:id', name: 'service-detail', component: ServiceDetailView },
    { path: '/services/:id/edit', component: stand('edit') },
  ])
  router = view.router
  return view.wrapper
}

const text = (w: VueWrapper, id: string) => w.find(`[data-testid="${id}"]`).text()

setUpViewTests()

describe('the service page', () => {
  it('shows the service, its dates up to the T, and the quick-entry code', async () => {
    const calls = core(consulting)
    const w = await open()
    expect(callsOf(calls, 'get_service')).toEqual([{ id: 7 }])
    expect(w.find('h1').text()).toBe('Consulting')
    expect(text(w, 'svc-status')).toBe('Active')
    expect(text(w, 'svc-code-line')).toBe('Code: CONS')
    expect(w.find('[data-testid="svc-edit"]').attributes('href')).toBe('/services/7/edit')
    expect(text(w, 'svc-detail-code')).toBe('CONS')
    expect(text(w, 'svc-detail-price')).toBe('$1,234.50')
    expect(text(w, 'svc-detail-description')).toBe('Advice by the hour')
    expect(text(w, 'svc-taxable')).toBe('Yes')
    expect(text(w, 'svc-created')).toBe('2024-05-01 10:20:30')
    expect(text(w, 'svc-updated')).toBe('2024-05-01')
    expect(text(w, 'svc-tip')).toBe(
      'When adding line items to an invoice or estimate, type the service code CONS to quickly add this service.',
    )
    expect(w.find('[data-testid="svc-tip"] strong').text()).toBe('CONS')
  })

  it('fills the gaps of a service without code, description or dates', async () => {
    core({ ...consulting, code: null, description: null, is_taxable: false, is_active: false, created_at: null, updated_at: null })
    const w = await open()
    expect(text(w, 'svc-status')).toBe('Inactive')
    expect(w.find('[data-testid="svc-code-line"]').exists()).toBe(false)
    expect(text(w, 'svc-detail-code')).toBe('-')
    expect(text(w, 'svc-detail-description')).toBe('No description')
    expect(text(w, 'svc-taxable')).toBe('No')
    expect(w.find('[data-testid="svc-created"]').exists()).toBe(false)
    expect(w.find('[data-testid="svc-updated"]').exists()).toBe(false)
    expect(w.find('[data-testid="svc-tip"] em').text()).toBe('(set a code first)')
  })

  it('waits on its own service, not the one the store read before', async () => {
    let answer: (s: Service) => void = () => {}
    core(consulting, { get_service: () => new Promise<Service>((resolve) => (answer = resolve)) })
    useServiceStore().currentService = { ...consulting, id: 3, name: 'Another service' }
    const w = await open()
    expect(text(w, 'svc-loading')).toBe('Loading service...')
    answer(consulting)
    await flushPromises()
    expect(w.find('h1').text()).toBe('Consulting')
  })

  it('shows why the service could not be read', async () => {
    core(consulting, {
      get_service: () => {
        throw 'Not found: Service 7 not found'
      },
    })
    const w = await open()
    expect(text(w, 'svc-load-error')).toBe('Not found: Service 7 not found')
  })

  it('deletes after the question and goes back to the list', async () => {
    const calls = core(consulting)
    const w = await open()
    await w.find('[data-testid="svc-delete"]').trigger('click')
    expect(dialogQueue.map((d) => d.message)).toEqual(['Are you sure you want to delete this service?'])
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_service')).toEqual([{ id: 7 }])
    expect(router.currentRoute.value.name).toBe('services')
  })

  it('does nothing when the question is declined', async () => {
    const calls = core(consulting)
    const w = await open()
    await w.find('[data-testid="svc-delete"]').trigger('click')
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'delete_service')).toHaveLength(0)
    expect(router.currentRoute.value.name).toBe('service-detail')
  })

  it('stays on the page and reports a service that a document line uses', async () => {
    core(consulting, {
      delete_service: () => {
        throw 'Database error: FOREIGN KEY constraint failed'
      },
    })
    const w = await open()
    await w.find('[data-testid="svc-delete"]').trigger('click')
    settleCurrentDialog(true)
    await flushPromises()
    expect(dialogQueue.map((d) => d.message)).toEqual([
      'Failed to delete service: Database error: FOREIGN KEY constraint failed',
    ])
    expect(router.currentRoute.value.name).toBe('service-detail')
    expect(w.find('h1').text()).toBe('Consulting')
  })
})
