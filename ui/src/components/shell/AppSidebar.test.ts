import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia, type Pinia } from 'pinia'
import type { Router } from 'vue-router'

import { callCore } from '@/testing/transportMock'
import { setHostedMode } from '@/lib/invoke'
import { useRemoteStore } from '@/stores/remote'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { useTerminology } from '@/composables/useTerminology'
import AppSidebar from './AppSidebar.vue'
import { NAV_EXPANDED_KEY, OPEN_PALETTE_EVENT, shortcutHint } from './sidebarState'
import { announceCompanySettingsSaved } from './companyCard'
import { nextNavigation, routerWithoutScreens } from '@/testing/navigation'

type Handler = (args: Record<string, unknown>) => unknown

let core: Record<string, Handler>
let pinia: Pinia
let router: Router
let wrapper: VueWrapper | null = null

const companies = [
  { id: 'a1', name: 'Acme Widgets LLC', is_active: true },
  { id: 'b2', name: 'Bright Side Bakery', is_active: false },
]

beforeEach(() => {
  localStorage.clear()
  setHostedMode(false)
  pinia = createPinia()
  setActivePinia(pinia)
  callCore.mockReset()
  core = {
    list_companies: () => companies,
    client_profile: () => null,
    get_company_settings: () => ({ company_name: 'Acme Widgets LLC', fiscal_year_start_month: 1, entity_type: 'llc' }),
  }
  callCore.mockImplementation(async (name: string, args: Record<string, unknown> = {}) => {
    const handler = core[name]
    if (!handler) throw `Command ${name} not found`
    return handler(args)
  })
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  useRemoteStore().disconnectLocally()
  vi.restoreAllMocks()
})

async function sidebar(path = '/') {
  router = routerWithoutScreens()
  await router.push(path)
  wrapper = mount(AppSidebar, { global: { plugins: [pinia, router] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const openGroups = (w: VueWrapper) =>
  w.findAll('.group').filter((g) => g.classes('is-open')).map((g) => g.attributes('data-group'))
const groupRow = (w: VueWrapper, id: string) => w.get(`[data-group="${id}"] .group-row`)
const dots = (w: VueWrapper) =>
  w.findAll('[data-testid="nav-group-dot"]').map((d) => d.element.closest('.group')?.getAttribute('data-group'))

describe('the menu', () => {
  it('lists the twelve groups in order', async () => {
    const w = await sidebar()
    expect(w.findAll('.group-name').map((g) => g.text())).toEqual([
      'Overview', 'Sales', 'Expenses', 'Catalog', 'Time Tracking', 'Mileage', 'Banking',
      'Accounting', 'Payroll', 'Budgets', 'Reports', 'Settings',
    ])
  })

  it.each([
    [null, '/payroll/pay-runs/5/edit', ['payroll']],
    [null, '/nowhere', ['overview']],
    ['null', '/invoices', []],
    ['', '/invoices', []],
    ['banking', '/invoices', ['banking']],
    ['retired-group', '/invoices', ['sales']],
  ])('with %j stored, on %s, opens %j', async (stored, path, open) => {
    if (stored !== null) localStorage.setItem(NAV_EXPANDED_KEY, stored)
    const w = await sidebar(path)
    expect(openGroups(w)).toEqual(open)
    // Starting changes nothing that is stored.
    expect(localStorage.getItem(NAV_EXPANDED_KEY)).toBe(stored)
  })

  it('opens one group at a time, remembers each change and survives a restart', async () => {
    const w = await sidebar('/')
    await groupRow(w, 'banking').trigger('click')
    expect(openGroups(w)).toEqual(['banking'])
    expect(localStorage.getItem(NAV_EXPANDED_KEY)).toBe('banking')
    await groupRow(w, 'banking').trigger('click')
    expect(openGroups(w)).toEqual([])
    expect(localStorage.getItem(NAV_EXPANDED_KEY)).toBe('null')
    await groupRow(w, 'reports').trigger('click')
    w.unmount()
    wrapper = null

    const again = await sidebar('/invoices')
    expect(openGroups(again)).toEqual(['reports'])
  })

  it('marks the active entry and, when its group is closed, the group', async () => {
    localStorage.setItem(NAV_EXPANDED_KEY, 'null')
    const w = await sidebar('/bills/pay')
    expect(openGroups(w)).toEqual([])
    expect(dots(w)).toEqual(['expenses'])
    const current = w.findAll('[aria-current="page"]')
    expect(current.map((a) => a.text())).toEqual(['Pay Bills'])

    await groupRow(w, 'expenses').trigger('click')
    expect(dots(w)).toEqual([])
  })

  it('opens the group of the page navigated to, and stores it', async () => {
    localStorage.setItem(NAV_EXPANDED_KEY, 'null')
    const w = await sidebar('/invoices')
    await router.push('/estimates/3')
    await flushPromises()
    // Same group: nothing opens.
    expect(openGroups(w)).toEqual([])
    await router.push('/payroll/employees')
    await flushPromises()
    expect(openGroups(w)).toEqual(['payroll'])
    expect(localStorage.getItem(NAV_EXPANDED_KEY)).toBe('payroll')
    const landed = nextNavigation(router)
    await w.get('a[href="/payroll/w2"]').trigger('click')
    await landed
    expect(router.currentRoute.value.path).toBe('/payroll/w2')
    expect(w.get('[aria-current="page"]').text()).toBe('W-2 Forms')
  })

  it('works without local storage', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied')
    })
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied')
    })
    const w = await sidebar('/vendors')
    expect(openGroups(w)).toEqual(['expenses'])
    await groupRow(w, 'catalog').trigger('click')
    expect(openGroups(w)).toEqual(['catalog'])
  })

  it("uses a non-profit's own words", async () => {
    core.get_company_settings = () => ({ company_name: 'Hope Shelter', entity_type: 'nonprofit' })
    await useTerminology().refresh()
    const w = await sidebar('/customers')
    expect(w.get('[aria-current="page"]').text()).toBe('Donors')
    core.get_company_settings = () => ({ company_name: 'Acme', entity_type: 'llc' })
    await useTerminology().refresh()
    await flushPromises()
    expect(w.get('[aria-current="page"]').text()).toBe('Customers')
  })

  it('opens the palette from the search button', async () => {
    const w = await sidebar()
    const opened = vi.fn()
    window.addEventListener(OPEN_PALETTE_EVENT, opened)
    await w.get('[data-testid="sidebar-search"]').trigger('click')
    window.removeEventListener(OPEN_PALETTE_EVENT, opened)
    expect(opened).toHaveBeenCalledTimes(1)
    expect(w.get('[data-testid="sidebar-search"]').text()).toContain('Search…')
  })

  it.each([
    ['MacIntel', '⌘K'],
    ['macOS', '⌘K'],
    ['Linux x86_64', 'Ctrl K'],
    ['Win32', 'Ctrl K'],
  ])('hints the shortcut on %s as %s', (platform, hint) => {
    expect(shortcutHint(platform)).toBe(hint)
  })
})

describe('the company card', () => {
  it('shows the initials, the name and the fiscal year', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2025, 7, 15))
    core.get_company_settings = () => ({ company_name: 'Acme Widgets LLC', fiscal_year_start_month: 7 })
    const w = await sidebar()
    vi.useRealTimers()
    expect(w.get('.company-initials').text()).toBe('AW')
    expect(w.get('[data-testid="company-name"]').text()).toBe('Acme Widgets LLC')
    expect(w.get('[data-testid="company-fy"]').text()).toBe('FY 2026')
  })

  it('keeps the defaults when the settings cannot be read, and logs why', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    core.get_company_settings = () => {
      throw 'locked'
    }
    delete core.list_companies
    const w = await sidebar()
    expect(w.get('[data-testid="company-name"]').text()).toBe('My Company')
    expect(w.get('[data-testid="company-fy"]').text()).toBe(`FY ${new Date().getFullYear()}`)
    expect(error).toHaveBeenCalledWith('Failed to load company settings:', 'locked')
    expect(error).toHaveBeenCalledWith('Failed to load companies:', 'Command list_companies not found')
    await w.get('[data-testid="company-card"]').trigger('click')
    expect(w.findAll('[data-testid="company-menu-company"]')).toHaveLength(0)
  })

  it('reads the name again when the settings were saved', async () => {
    core.get_company_settings = () => ({ company_name: 'My Company' })
    const w = await sidebar()
    core.get_company_settings = () => ({ company_name: 'Northwind Traders' })
    announceCompanySettingsSaved()
    await flushPromises()
    expect(w.get('[data-testid="company-name"]').text()).toBe('Northwind Traders')
    expect(w.get('.company-initials').text()).toBe('NT')
  })

  it('lists the companies, switches after confirmation and does nothing for the open one', async () => {
    core.switch_company = () => new Promise(() => {})
    const w = await sidebar()
    await w.get('[data-testid="company-card"]').trigger('click')
    const rows = w.findAll('[data-testid="company-menu-company"]')
    expect(rows.map((r) => [r.text(), r.attributes('aria-checked')])).toEqual([
      ['Acme Widgets LLC', 'true'],
      ['Bright Side Bakery', 'false'],
    ])
    expect(w.get('[data-testid="company-menu"]').text()).toContain('Manage companies…')
    expect(w.get('[data-testid="company-menu"]').text()).not.toContain('Hosted company')

    await rows[0].trigger('click')
    expect(w.find('[role="alertdialog"]').exists()).toBe(false)

    await rows[1].trigger('click')
    expect(w.find('[data-testid="company-menu"]').exists()).toBe(false)
    const dialog = w.get('[role="alertdialog"]')
    expect(dialog.get('h2').text()).toBe('Switch company?')
    expect(dialog.text()).toContain('Velquorn will restart and open Bright Side Bakery.')
    const confirm = dialog.findAll('button')[1]
    expect(confirm.text()).toBe('Switch & Restart')
    await confirm.trigger('click')
    await flushPromises()
    expect(callCore).toHaveBeenCalledWith('switch_company', { id: 'b2' })
    // The program restarts; until then the dialog shows its busy state.
    expect(w.get('[role="alertdialog"]').findAll('button')[1].text()).toBe('Working…')
  })

  it('logs a failed switch and closes the dialog', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    core.switch_company = () => {
      throw 'The company folder is missing.'
    }
    const w = await sidebar()
    await w.get('[data-testid="company-card"]').trigger('click')
    await w.findAll('[data-testid="company-menu-company"]')[1].trigger('click')
    await w.get('[role="alertdialog"]').findAll('button')[1].trigger('click')
    await flushPromises()
    expect(error).toHaveBeenCalledWith('Switch failed:', 'The company folder is missing.')
    expect(w.find('[role="alertdialog"]').exists()).toBe(false)
  })

  it('closes the menu on a click outside', async () => {
    const w = await sidebar()
    await w.get('[data-testid="company-card"]').trigger('click')
    expect(w.find('[data-testid="company-menu"]').exists()).toBe(true)
    await w.get('[data-testid="company-menu"]').trigger('mousedown')
    expect(w.find('[data-testid="company-menu"]').exists()).toBe(true)
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    await flushPromises()
    expect(w.find('[data-testid="company-menu"]').exists()).toBe(false)
  })
})

describe('the hosted company', () => {
  beforeEach(() => {
    core.client_profile = () => ({ address: 'books.local:7443', last_login: 'dana' })
    core.client_sign_in = ({ password }) => {
      if (password !== 'right') throw 'Wrong sign-in name or password'
      return { display_name: 'Dana Reyes' }
    }
    core.client_disconnect = () => null
    core.remote_invoke = ({ command }) =>
      command === 'describe' ? { ok: { maintenance_holder: null } } : { ok: { seen: 0, notices: [] } }
  })

  it('offers to sign back in, with the name filled and the focus on the password', async () => {
    const w = await sidebar('/reports')
    await w.get('[data-testid="company-card"]').trigger('click')
    const menu = w.get('[data-testid="company-menu"]')
    expect(menu.text()).toContain('Hosted company')
    const reconnect = w.get('[data-testid="company-menu-reconnect"]')
    expect(reconnect.text()).toContain('Reconnect')
    expect(reconnect.text()).toContain('books.local:7443')
    await reconnect.trigger('click')
    await flushPromises()

    const dialog = w.get('[data-testid="remote-sign-in-dialog"]')
    expect(dialog.attributes('aria-label')).toBe('Sign in to the hosted company')
    expect(dialog.get('h2').text()).toBe('Sign back in')
    expect(dialog.text()).toContain(
      'This machine is already paired with books.local:7443. Only your password is needed.',
    )
    expect((dialog.get('#remote-sign-in-login').element as HTMLInputElement).value).toBe('dana')
    expect(document.activeElement?.id).toBe('remote-sign-in-password')

    await dialog.get('#remote-sign-in-password').setValue('wrong')
    await dialog.get('form').trigger('submit')
    await flushPromises()
    expect(w.get('[data-testid="remote-sign-in-error"]').text()).toBe('Wrong sign-in name or password')
    expect(useRemoteStore().connected).toBe(false)

    await w.get('#remote-sign-in-password').setValue('right')
    await w.get('[data-testid="remote-sign-in-dialog"] form').trigger('submit')
    await flushPromises()
    expect(w.find('[data-testid="remote-sign-in-dialog"]').exists()).toBe(false)
    expect(useRemoteStore().connected).toBe(true)
    expect(router.currentRoute.value.path).toBe('/')
  })

  it('puts the focus on the name when none was used before, and opens cleared', async () => {
    core.client_profile = () => ({ address: 'books.local:7443', last_login: null })
    const w = await sidebar()
    await w.get('[data-testid="company-card"]').trigger('click')
    await w.get('[data-testid="company-menu-reconnect"]').trigger('click')
    await flushPromises()
    expect(document.activeElement?.id).toBe('remote-sign-in-login')
    await w.get('#remote-sign-in-password').setValue('typed')
    await w.findAll('[data-testid="remote-sign-in-dialog"] button').find((b) => b.text() === 'Cancel')!.trigger('click')
    expect(w.find('[data-testid="remote-sign-in-dialog"]').exists()).toBe(false)

    await w.get('[data-testid="company-card"]').trigger('click')
    await w.get('[data-testid="company-menu-reconnect"]').trigger('click')
    await flushPromises()
    expect((w.get('#remote-sign-in-password').element as HTMLInputElement).value).toBe('')
  })

  it('shows the connection and disconnects after a yes', async () => {
    const w = await sidebar()
    const remote = useRemoteStore()
    await remote.signIn('dana', 'right')
    await w.get('[data-testid="company-card"]').trigger('click')
    const hosted = w.get('[data-testid="company-menu-hosted"]')
    expect(hosted.text()).toContain('Connected as Dana Reyes')
    expect(hosted.text()).toContain('books.local:7443')

    const disconnect = w.findAll('[data-testid="company-menu"] button').find((b) => b.text() === 'Disconnect')!
    await disconnect.trigger('click')
    expect(dialogQueue[0].message).toBe('Disconnect from the host? Unsaved edits on this screen are dropped.')
    settleCurrentDialog(true)
    await flushPromises()
    expect(callCore).toHaveBeenCalledWith('client_disconnect', undefined)
    expect(remote.connected).toBe(false)
  })
})
