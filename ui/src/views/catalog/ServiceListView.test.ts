import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import ServiceListView from './ServiceListView.vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import type { ServiceListRow } from './serviceModel'
import { q } from '@/testing/byTestid'

const rows: ServiceListRow[] = [
  { id: 1, code: 'CONS', name: 'Consulting', description: 'Advice by the hour', default_price: 1234.5, is_active: true, is_taxable: true },
  { id: 2, code: null, name: 'Design', description: null, default_price: 80, is_active: true, is_taxable: false },
  { id: 3, code: 'OLD', name: 'Retired package', description: 'No longer sold', default_price: 0, is_active: false, is_taxable: true },
]

// Answers the list the way the core filters it.
function listed(args: Record<string, unknown>): ServiceListRow[] {
  const f = (args.filter ?? {}) as { search?: string; is_active?: boolean }
  return rows.filter(
    (r) =>
      (f.is_active === undefined || r.is_active === f.is_active) &&
      (f.search === undefined ||
        [r.name, r.code, r.description].some((t) => t?.toLowerCase().includes(f.search!.toLowerCase()))),
  )
}

let router: Router

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, { get_services: listed, ...overrides })
}

async function open(): Promise<VueWrapper> {
  const view = await mountView('/services', [
    { path: '/services', name: 'services', component: ServiceListView },
    { path: '/services/new', component: stand('new') },
    { path: '/services/:id', component: stand('detail') },
  ])
  router = view.router
  return view.wrapper
}

const names = (w: VueWrapper) => q(w, 'svc-row').map((r) => r.findAll('td')[1].text())

setUpViewTests()

describe('the service list', () => {
  it('opens on the active services while the selector reads All Services', async () => {
    const calls = core()
    const w = await open()
    expect(callsOf(calls, 'get_services')).toEqual([{ filter: { is_active: true } }])
    expect(w.find('h1').text()).toBe('Services')
    expect(q(w, 'svc-count')[0].text()).toBe('2 services')
    const status = w.find('[data-testid="svc-status"]').element as HTMLSelectElement
    expect(status.selectedOptions[0].text).toBe('All Services')
    expect(w.find('[data-testid="svc-add"]').attributes('href')).toBe('/services/new')

    const first = q(w, 'svc-row')[0].findAll('td').map((td) => td.text())
    expect(first).toEqual(['CONS', 'Consulting', 'Advice by the hour', '$1,234.50', 'Active'])
    const second = q(w, 'svc-row')[1].findAll('td').map((td) => td.text())
    expect(second).toEqual(['-', 'Design', '-', '$80.00', 'Active'])
  })

  it('reloads on Enter and on a change of status, never on typing alone', async () => {
    const calls = core()
    const w = await open()
    const search = w.find('[data-testid="svc-search"]')
    await search.setValue('cons')
    await flushPromises()
    expect(callsOf(calls, 'get_services')).toHaveLength(1)

    await search.trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(callsOf(calls, 'get_services')[1]).toEqual({ filter: { search: 'cons' } })
    expect(names(w)).toEqual(['Consulting'])

    await w.find('[data-testid="svc-status"]').setValue('inactive')
    await flushPromises()
    expect(callsOf(calls, 'get_services')[2]).toEqual({ filter: { search: 'cons', is_active: false } })
    expect(q(w, 'svc-empty')[0].text()).toBe('No services found')

    await search.setValue('')
    await w.find('[data-testid="svc-status"]').setValue('all')
    await flushPromises()
    expect(callsOf(calls, 'get_services')[3]).toEqual({ filter: {} })
    expect(names(w)).toEqual(['Consulting', 'Design', 'Retired package'])
    expect(q(w, 'svc-row')[2].findAll('td')[4].text()).toBe('Inactive')

    await w.find('[data-testid="svc-status"]').setValue('active')
    await flushPromises()
    expect(callsOf(calls, 'get_services')[4]).toEqual({ filter: { is_active: true } })
  })

  it('opens a service from its row', async () => {
    core()
    const w = await open()
    await q(w, 'svc-row')[1].trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/services/2')
  })

  it('shows the core’s refusal and no empty-list text', async () => {
    core({
      get_services: () => {
        throw 'Database error: no such table: services'
      },
    })
    const w = await open()
    expect(q(w, 'svc-error')[0].text()).toBe('Error loading services: Database error: no such table: services')
    expect(q(w, 'svc-empty')).toHaveLength(0)
  })

  it('shows a single loading row while the list is on its way', async () => {
    let answer: (v: ServiceListRow[]) => void = () => {}
    core({ get_services: () => new Promise<ServiceListRow[]>((resolve) => (answer = resolve)) })
    const w = await open()
    expect(q(w, 'svc-loading')[0].text()).toBe('Loading...')
    expect(q(w, 'svc-row')).toHaveLength(0)
    answer(rows)
    await flushPromises()
    expect(q(w, 'svc-loading')).toHaveLength(0)
    expect(q(w, 'svc-row')).toHaveLength(3)
  })
})
