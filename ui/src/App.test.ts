import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia } from 'pinia'
import { createMemoryHistory } from 'vue-router'

import { invoke } from '@/testing/invokeMock'
import { callCore } from '@/testing/transportMock'
import App from './App.vue'
import { createAppRouter } from './router'
import { useAuthStore } from './stores/auth'

let status = { is_enabled: false, is_authenticated: true, hint: null as string | null }

function core(name: string): Promise<unknown> {
  switch (name) {
    case 'get_auth_status':
      return Promise.resolve(status)
    case 'get_company_settings':
      return Promise.resolve({ company_name: 'Acme' })
    case 'get_invoices':
    case 'get_bills':
      return Promise.resolve([])
    case 'get_pending_receipts_count':
      return Promise.resolve(0)
    default:
      return Promise.reject(`Command ${name} not found`)
  }
}

let wrapper: VueWrapper | null = null

async function startPage(path = '/invoices') {
  const pinia = createPinia()
  const router = createAppRouter(createMemoryHistory())
  await router.push(path)
  wrapper = mount(App, { global: { plugins: [pinia, router] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, router, pinia }
}

const sent = () => [...invoke.mock.calls, ...callCore.mock.calls].map(([n]) => n as string)

beforeEach(() => {
  vi.useFakeTimers()
  invoke.mockReset().mockImplementation(core)
  callCore.mockReset().mockImplementation(core)
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('App', () => {
  it('shows the frame with the route view when no password is set', async () => {
    status = { is_enabled: false, is_authenticated: true, hint: null }
    const { wrapper: w } = await startPage('/invoices')
    expect(w.find('.app-sidebar').exists()).toBe(true)
    expect(w.get('[data-testid="header-title"]').text()).toBe('Invoices')
    expect(w.find('[data-testid="invoice-list"]').exists()).toBe(true)
    expect(w.find('[data-testid="login-view"]').exists()).toBe(false)
  })

  it('keeps the frame on an unknown path with an empty main area', async () => {
    status = { is_enabled: false, is_authenticated: true, hint: null }
    const { wrapper: w } = await startPage('/nowhere')
    expect(w.find('.app-sidebar').exists()).toBe(true)
    expect(w.get('[data-testid="header-title"]').text()).toBe('Velquorn')
    expect(w.get('main').text()).toBe('')
  })

  it('starts locked with only the lock screen, and makes no frame calls until unlocked', async () => {
    status = { is_enabled: true, is_authenticated: false, hint: null }
    const { wrapper: w, router } = await startPage('/reports/trial-balance')
    expect(w.find('[data-testid="login-view"]').exists()).toBe(true)
    expect(w.find('.app-sidebar').exists()).toBe(false)
    expect(w.find('.app-header').exists()).toBe(false)
    await vi.advanceTimersByTimeAsync(3_600_000)
    expect(sent()).toEqual(['get_auth_status'])

    status = { is_enabled: true, is_authenticated: true, hint: null }
    invoke.mockImplementation((name: string) =>
      name === 'unlock_app' ? Promise.resolve(true) : core(name),
    )
    await w.get('[data-testid="login-password"]').setValue('pw')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(w.find('[data-testid="login-view"]').exists()).toBe(false)
    // The route current before locking is still the one shown.
    expect(router.currentRoute.value.path).toBe('/reports/trial-balance')
    expect(w.get('[data-testid="header-title"]').text()).toBe('Trial Balance')
    expect(sent()).toContain('get_invoices')
    expect(sent()).not.toContain('check_for_update')
    await vi.advanceTimersByTimeAsync(60_000)
    expect(sent()).toContain('run_due_qbwc_connections')
    expect(sent()).toContain('run_scheduled_backup_if_due')
  })

  it('replaces the frame with the lock screen when the page is locked, stopping its work', async () => {
    status = { is_enabled: true, is_authenticated: true, hint: null }
    const { wrapper: w, pinia } = await startPage('/')
    expect(w.find('.app-sidebar').exists()).toBe(true)
    useAuthStore(pinia).status = { is_enabled: true, is_authenticated: false, hint: null }
    await flushPromises()
    expect(w.find('[data-testid="login-view"]').exists()).toBe(true)
    expect(w.find('.app-sidebar').exists()).toBe(false)
    invoke.mockClear()
    await vi.advanceTimersByTimeAsync(3_600_000)
    expect(invoke).not.toHaveBeenCalled()
  })

  it('shows the dialog layer over the lock screen too', async () => {
    status = { is_enabled: true, is_authenticated: false, hint: null }
    const { wrapper: w } = await startPage('/')
    const { notify } = await import('./stores/dialogs')
    notify('Hello')
    await flushPromises()
    expect(w.find('[data-testid="login-view"]').exists()).toBe(true)
    expect(w.get('[data-testid="app-dialog-message"]').text()).toBe('Hello')
    await w.get('[data-testid="app-dialog-ok"]').trigger('click')
  })
})
