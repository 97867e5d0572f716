import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import ServiceFormView from './ServiceFormView.vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import type { Service } from './serviceModel'
import { field, valueOf as value, checkedOf as checked, submit } from '@/testing/byTestid'

const stored: Service = {
  id: 7,
  code: 'CONS',
  name: 'Consulting',
  description: 'Advice by the hour',
  default_price: 150,
  income_account_id: 12,
  tax_rate_id: 3,
  is_taxable: false,
  is_active: true,
  created_at: '2024-05-01 10:20:30',
  updated_at: '2024-05-02 08:00:00',
  row_version: 1,
}

let router: Router

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_service: () => stored,
    get_services: () => [],
    create_service: (args) => ({ ...(args.service as Service), id: 8, code: 'SVC-0008' }),
    update_service: (args) => args.service,
    ...overrides,
  })
}

async function open(path: string): Promise<VueWrapper> {
  const view = await mountView(
    path,
    [
      { path: '/', component: stand('home') },
      { path: '/services', name: 'services', component: stand('list') },
      { path: '/services/new', name: 'service-new', component: ServiceFormView },
      { path: '/services/:id/edit', name: 'service-edit', component: ServiceFormView },
    ],
    { from: '/' },
  )
  router = view.router
  return view.wrapper
}

setUpViewTests()

describe('a new service', () => {
  it('starts empty, active and taxable, and sends an empty code so the core numbers it', async () => {
    const calls = core()
    const w = await open('/services/new')
    expect(w.find('h1').text()).toBe('New Service')
    expect(w.find('.subtitle').text()).toBe('Create a new service for use in invoices and estimates')
    expect(value(w, 'svc-code')).toBe('')
    expect(value(w, 'svc-price')).toBe('0')
    expect(checked(w, 'svc-taxable')).toBe(true)
    expect(checked(w, 'svc-active')).toBe(true)
    expect(field(w, 'svc-submit').text()).toBe('Create Service')
    expect(callsOf(calls, 'get_service')).toHaveLength(0)

    await field(w, 'svc-name').setValue('Web design')
    await field(w, 'svc-price').setValue('95.125')
    await field(w, 'svc-taxable').setValue(false)
    await submit(w)

    expect(callsOf(calls, 'create_service')).toEqual([
      {
        service: {
          code: '',
          name: 'Web design',
          description: '',
          default_price: 95.125,
          is_taxable: false,
          is_active: true,
        },
      },
    ])
    // The store refreshes the whole list, then the form goes back to it.
    expect(callsOf(calls, 'get_services')).toEqual([{ filter: {} }])
    expect(router.currentRoute.value.name).toBe('services')
  })

  it('stops a name of spaces on the page', async () => {
    const calls = core()
    const w = await open('/services/new')
    await field(w, 'svc-name').setValue('   ')
    await submit(w)
    expect(field(w, 'svc-form-error').text()).toBe('Please enter a service name')
    expect(callsOf(calls, 'create_service')).toHaveLength(0)
    expect(router.currentRoute.value.name).toBe('service-new')
  })

  it('sends a cleared price as no price and shows the core’s refusal above the form', async () => {
    const calls = core({
      create_service: () => {
        throw 'Database error: UNIQUE constraint failed: services.code'
      },
    })
    const w = await open('/services/new')
    await field(w, 'svc-code').setValue('CONS')
    await field(w, 'svc-name').setValue('Consulting again')
    await field(w, 'svc-price').setValue('')
    await submit(w)
    expect(callsOf(calls, 'create_service')[0].service).toMatchObject({ code: 'CONS', default_price: 0 })
    expect(field(w, 'svc-form-error').text()).toBe('Database error: UNIQUE constraint failed: services.code')
    // The refusal is where the person looks next, not far above the button.
    expect(document.activeElement).toBe(field(w, 'svc-form-error').element)
    expect(router.currentRoute.value.name).toBe('service-new')
    expect(field(w, 'svc-submit').text()).toBe('Create Service')
    expect(field(w, 'svc-submit').attributes('disabled')).toBeUndefined()
  })

  it('reads Saving... and is disabled while the call runs', async () => {
    let finish: (v: unknown) => void = () => {}
    core({ create_service: () => new Promise((resolve) => (finish = resolve)) })
    const w = await open('/services/new')
    await field(w, 'svc-name').setValue('Design')
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(field(w, 'svc-submit').text()).toBe('Saving...')
    expect(field(w, 'svc-submit').attributes('disabled')).toBeDefined()
    finish({ id: 9 })
    await flushPromises()
    expect(router.currentRoute.value.name).toBe('services')
  })

  it('goes back in the history on Cancel', async () => {
    core()
    const w = await open('/services/new')
    await field(w, 'svc-cancel').trigger('click')
    await flushPromises()
    await new Promise((r) => setTimeout(r, 0))
    expect(router.currentRoute.value.path).toBe('/')
  })
})

describe('editing a service', () => {
  it('loads every field and sends them all back, account and tax rate included', async () => {
    const calls = core()
    const w = await open('/services/7/edit')
    expect(callsOf(calls, 'get_service')).toEqual([{ id: 7 }])
    expect(w.find('h1').text()).toBe('Edit Service')
    expect(w.find('.subtitle').text()).toBe('Update service details')
    expect(value(w, 'svc-code')).toBe('CONS')
    expect(value(w, 'svc-name')).toBe('Consulting')
    expect(value(w, 'svc-description')).toBe('Advice by the hour')
    expect(value(w, 'svc-price')).toBe('150')
    expect(checked(w, 'svc-taxable')).toBe(false)
    expect(field(w, 'svc-submit').text()).toBe('Update Service')

    await field(w, 'svc-active').setValue(false)
    await field(w, 'svc-name').setValue('Consulting (hourly)')
    await submit(w)
    expect(callsOf(calls, 'update_service')).toEqual([
      {
        service: { ...stored, name: 'Consulting (hourly)', is_active: false },
        expectedRowVersion: stored.row_version,
      },
    ])
    expect(router.currentRoute.value.name).toBe('services')
  })

  it('says so when the service cannot be loaded', async () => {
    core({
      get_service: () => {
        throw 'Not found: Service 7 not found'
      },
    })
    const w = await open('/services/7/edit')
    expect(field(w, 'svc-load-error').text()).toBe('Not found: Service 7 not found')
    expect(w.find('[data-testid="service-form"]').exists()).toBe(false)
  })
})
