import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory } from 'vue-router'

import { callCore } from '@/testing/transportMock'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { createAppRouter } from '@/router'
import App from '@/App.vue'
import WelcomeSetup from './WelcomeSetup.vue'
import { setupFeatures } from './setupFeatures'
import { submit } from '@/testing/byTestid'

type Handler = (args: Record<string, unknown>) => unknown

/** The company settings record as the core keeps it; the page must send all of it back. */
const stored = () => ({
  id: 1,
  company_name: 'My Company',
  address_line1: '1 Old Road',
  address_line2: 'Suite 4',
  city: 'Springfield',
  state: 'IL',
  postal_code: '62701',
  phone: null,
  email: 'old@example.com',
  tax_id: null,
  entity_type: 'sole_proprietorship',
  default_reporting_basis: 'accrual',
  fiscal_year_start_month: 1,
  invoice_prefix: 'INV-',
})

let core: Record<string, Handler>
let wrapper: VueWrapper | null = null

beforeEach(() => {
  setActivePinia(createPinia())
  callCore.mockReset()
  core = {
    get_company_settings: () => stored(),
    update_company_settings: () => null,
    apply_nonprofit_chart: () => null,
  }
  callCore.mockImplementation(async (name: string, args: Record<string, unknown> = {}) => {
    const handler = core[name]
    if (!handler) throw `Command ${name} not found`
    return handler(args)
  })
})

afterEach(() => {
  setupFeatures.nonprofitChart = false
  wrapper?.unmount()
  wrapper = null
  while (dialogQueue.length) settleCurrentDialog(false)
  vi.restoreAllMocks()
})

function form() {
  wrapper = mount(WelcomeSetup, { attachTo: document.body })
  return wrapper
}

const sent = (name: string) => callCore.mock.calls.filter(([n]) => n === name).map(([, a]) => a)
const submitButton = (w: VueWrapper) => w.get('[data-testid="welcome-submit"]')

describe('WelcomeSetup', () => {
  it('starts empty with the name focused, and needs a name', async () => {
    const w = form()
    await flushPromises()
    expect(w.get('h1').text()).toBe('Welcome to Velquorn')
    expect(document.activeElement?.id).toBe('welcome-company-name')
    expect(submitButton(w).text()).toBe('Get Started')
    expect(submitButton(w).attributes('disabled')).toBeDefined()
    await w.get('[data-testid="welcome-company-name"]').setValue('    ')
    expect(submitButton(w).attributes('disabled')).toBeDefined()
    await submit(w)
    expect(callCore).not.toHaveBeenCalled()
    await w.get('[data-testid="welcome-company-name"]').setValue(' Northwind ')
    expect(submitButton(w).attributes('disabled')).toBeUndefined()

    const states = w.findAll('[data-testid="welcome-state"] option').map((o) => o.text())
    expect(states).toHaveLength(52)
    expect(states.slice(0, 4)).toEqual(['--', 'AL', 'AK', 'AZ'])
    expect(w.findAll('[data-testid="welcome-entity-type"] option').map((o) => o.attributes('value'))).toEqual([
      'sole_proprietorship', 'llc', 'llc_s_corp', 'llc_c_corp', 's_corp', 'c_corp', 'partnership', 'nonprofit',
    ])
  })

  it('saves the whole record with the typed fields replaced and the empty ones kept', async () => {
    const w = form()
    await w.get('[data-testid="welcome-company-name"]').setValue('  Northwind Traders  ')
    await w.get('#welcome-address').setValue('9 New Street')
    await w.get('#welcome-phone').setValue('(555) 010-2000')
    await w.get('[data-testid="welcome-state"]').setValue('WA')
    await w.get('[data-testid="welcome-entity-type"]').setValue('llc')
    await w.get('[data-testid="welcome-basis-cash"]').trigger('click')
    await submit(w)

    expect(sent('update_company_settings')).toEqual([
      {
        settings: {
          ...stored(),
          company_name: 'Northwind Traders',
          address_line1: '9 New Street',
          state: 'WA',
          phone: '(555) 010-2000',
          entity_type: 'llc',
          default_reporting_basis: 'cash',
        },
      },
    ])
    expect(sent('apply_nonprofit_chart')).toEqual([])
    expect(w.emitted('complete')).toHaveLength(1)
    expect(w.emitted('skip')).toBeUndefined()
  })

  it('shows "Saving..." and blocks a second submit while it saves', async () => {
    let finish: () => void = () => {}
    core.update_company_settings = () => new Promise<void>((resolve) => (finish = resolve))
    const w = form()
    await w.get('[data-testid="welcome-company-name"]').setValue('Northwind')
    await submit(w)
    expect(submitButton(w).text()).toBe('Saving...')
    expect(submitButton(w).attributes('disabled')).toBeDefined()
    await submit(w)
    expect(sent('update_company_settings')).toHaveLength(1)
    finish()
    await flushPromises()
    expect(w.emitted('complete')).toHaveLength(1)
  })

  it('does not offer the non-profit chart while this build cannot set it up', async () => {
    setupFeatures.nonprofitChart = false
    const w = form()
    await w.get('[data-testid="welcome-company-name"]').setValue('Hope Shelter')
    await w.get('[data-testid="welcome-entity-type"]').setValue('nonprofit')
    expect(w.find('[data-testid="welcome-nonprofit"]').exists()).toBe(false)
    await submit(w)
    expect(sent('update_company_settings')[0]).toMatchObject({ settings: { entity_type: 'nonprofit' } })
    expect(sent('apply_nonprofit_chart')).toEqual([])
    expect(dialogQueue).toEqual([])
    expect(w.emitted('complete')).toHaveLength(1)
  })

  it.each([
    ['nonprofit', true, 1],
    ['nonprofit', false, 0],
    ['llc', true, 0],
  ])('as %s with the box ticked %s applies the non-profit chart %i time(s)', async (type, ticked, calls) => {
    setupFeatures.nonprofitChart = true
    const w = form()
    await w.get('[data-testid="welcome-company-name"]').setValue('Hope Shelter')
    expect(w.find('[data-testid="welcome-nonprofit"]').exists()).toBe(false)
    await w.get('[data-testid="welcome-entity-type"]').setValue('nonprofit')
    const box = w.get('[data-testid="welcome-nonprofit-chart"]')
    expect((box.element as HTMLInputElement).checked).toBe(true)
    await box.setValue(ticked)
    await w.get('[data-testid="welcome-entity-type"]').setValue(type)
    await submit(w)
    expect(sent('update_company_settings')[0]).toMatchObject({ settings: { entity_type: type } })
    expect(sent('apply_nonprofit_chart')).toHaveLength(calls)
    expect(w.emitted('complete')).toHaveLength(1)
  })

  it('completes with a message when the non-profit chart cannot be set up', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    core.apply_nonprofit_chart = () => {
      throw 'no such account'
    }
    setupFeatures.nonprofitChart = true
    const w = form()
    await w.get('[data-testid="welcome-company-name"]').setValue('Hope Shelter')
    await w.get('[data-testid="welcome-entity-type"]').setValue('nonprofit')
    await submit(w)
    expect(sent('update_company_settings')).toHaveLength(1)
    expect(error).toHaveBeenCalledWith('Failed to apply the non-profit chart:', 'no such account')
    expect(dialogQueue.map((d) => d.message)).toEqual([
      'Your company details were saved, but the non-profit chart of accounts could not be set up. You can adjust the Chart of Accounts by hand under Settings.',
    ])
    expect(w.emitted('complete')).toHaveLength(1)
  })

  it.each(['get_company_settings', 'update_company_settings'])(
    'keeps the form and what was typed when %s fails',
    async (failing) => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => {})
      core[failing] = () => {
        throw 'database is locked'
      }
      const w = form()
      await w.get('[data-testid="welcome-company-name"]').setValue('Northwind')
      await w.get('[data-testid="welcome-city"]').setValue('Tacoma')
      await submit(w)
      expect(error).toHaveBeenCalledWith('Failed to save company settings:', 'database is locked')
      expect(w.get('[data-testid="welcome-error"]').text()).toBe(
        'Failed to save settings. Please try again or skip for now.',
      )
      expect(w.emitted('complete')).toBeUndefined()
      expect((w.get('[data-testid="welcome-city"]').element as HTMLInputElement).value).toBe('Tacoma')
      expect(submitButton(w).text()).toBe('Get Started')
      expect(sent('apply_nonprofit_chart')).toEqual([])
    },
  )

  it('skips without saving anything', async () => {
    const w = form()
    await w.get('[data-testid="welcome-company-name"]').setValue('Northwind')
    await w.get('[data-testid="welcome-skip"]').trigger('click')
    expect(w.emitted('skip')).toHaveLength(1)
    expect(callCore).not.toHaveBeenCalled()
  })
})

describe('the first run of a new company', () => {
  let settings: Record<string, unknown>
  let router: ReturnType<typeof createAppRouter>

  async function startPage() {
    core.get_auth_status = () => ({ is_enabled: false, is_authenticated: true, hint: null })
    core.get_company_settings = () => settings
    core.update_company_settings = ({ settings: next }) => {
      settings = next as Record<string, unknown>
      return null
    }
    core.list_companies = () => []
    core.client_profile = () => null
    core.get_invoices = () => []
    core.get_bills = () => []
    core.get_dashboard_data = () => ({ stats: {}, cash_flow_projection: [], recent_activity: [] })
    core.get_dashboard_chart_data = () => ({})
    core.list_custom_reports = () => []
    core.get_pending_receipts_count = () => 0
    core.check_for_update = () => ({ update_available: false })
    core.quick_database_health = () => ({ ok: true })
    router = createAppRouter(createMemoryHistory())
    await router.push('/')
    wrapper = mount(App, { global: { plugins: [createPinia(), router] }, attachTo: document.body })
    await flushPromises()
    return wrapper
  }

  it('shows the set-up over the frame, and the frame takes the new name', async () => {
    settings = stored()
    const w = await startPage()
    expect(w.find('.app-sidebar').exists()).toBe(true)
    expect(w.get('[data-testid="company-name"]').text()).toBe('My Company')
    await w.get('[data-testid="welcome-company-name"]').setValue('Northwind Traders')
    await w.get('[data-testid="welcome-setup"] form').trigger('submit')
    await flushPromises()
    expect(w.find('[data-testid="welcome-setup"]').exists()).toBe(false)
    expect(w.get('[data-testid="company-name"]').text()).toBe('Northwind Traders')
    // Set up, the company opens on its dashboard.
    expect(router.currentRoute.value.name).toBe('dashboard')
    await vi.waitFor(() => expect(w.find('[data-testid="dashboard-subtitle"]').exists()).toBe(true), { timeout: 10_000 })
  })

  it('goes away on skip and leaves the name as it was', async () => {
    settings = stored()
    const w = await startPage()
    await w.get('[data-testid="welcome-skip"]').trigger('click')
    await flushPromises()
    expect(w.find('[data-testid="welcome-setup"]').exists()).toBe(false)
    expect(sent('update_company_settings')).toEqual([])
  })

  it.each(['My company', 'My Company ', 'Northwind'])('is not offered to a company named %j', async (name) => {
    settings = { ...stored(), company_name: name }
    const w = await startPage()
    expect(w.find('.app-sidebar').exists()).toBe(true)
    expect(w.find('[data-testid="welcome-setup"]').exists()).toBe(false)
  })
})
