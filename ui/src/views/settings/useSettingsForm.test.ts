import { beforeEach, describe, expect, it, vi } from 'vitest'
import { useSettingsForm } from './useSettingsForm'

const invokeCommand = vi.fn()
vi.mock('@/lib/invoke', () => ({ invokeCommand: (...a: unknown[]) => invokeCommand(...a) }))
const refresh = vi.fn()
vi.mock('@/composables/useTerminology', () => ({ useTerminology: () => ({ refresh }) }))
const ask = vi.fn()
const notify = vi.fn()
vi.mock('@/stores/dialogs', () => ({
  ask: (...a: unknown[]) => ask(...a),
  notify: (...a: unknown[]) => notify(...a),
}))

const stored = {
  id: 1,
  company_name: 'Acme',
  entity_type: 'llc',
  currency_code: 'USD',
  fiscal_year_start_month: 1,
  invoice_prefix: 'INV-',
  estimate_prefix: 'EST-',
  next_invoice_number: 1000,
  next_estimate_number: 1000,
  default_payment_terms: 30,
  late_fee_enabled: false,
}

function sentSettings(): Record<string, unknown> {
  const call = invokeCommand.mock.calls.find(([name]) => name === 'update_company_settings')
  return call ? (call[1] as { settings: Record<string, unknown> }).settings : {}
}

describe('the settings page save', () => {
  beforeEach(() => {
    invokeCommand.mockReset()
    ask.mockReset()
    notify.mockReset()
    refresh.mockReset()
    invokeCommand.mockImplementation(async (name: string) =>
      name === 'get_company_settings' ? { ...stored } : null,
    )
  })

  it('sends the whole copy, unsaved edits of other tabs included', async () => {
    const announced = vi.fn()
    window.addEventListener('company-settings-saved', announced)
    const form = useSettingsForm()
    await form.load()
    form.settings.company_name = 'Acme Renamed' // on the Company tab, not saved there
    form.settings.late_fee_enabled = true // the late-fee tab's own change
    expect(await form.save()).toBe(true)
    expect(sentSettings()).toMatchObject({ company_name: 'Acme Renamed', late_fee_enabled: true, id: 1 })
    expect(ask).not.toHaveBeenCalled()
    expect(refresh).toHaveBeenCalledTimes(1)
    expect(notify).toHaveBeenCalledWith('Settings saved successfully!')
    expect(announced).toHaveBeenCalledTimes(1)
    window.removeEventListener('company-settings-saved', announced)
    expect(form.saving.value).toBe(false)
  })

  it('sends nothing when the change to non-profit is declined', async () => {
    const form = useSettingsForm()
    await form.load()
    form.settings.entity_type = 'nonprofit'
    ask.mockResolvedValue(false)
    expect(await form.save()).toBe(false)
    expect(ask.mock.calls[0][0]).toMatch(/^Change the entity type\?\n\nYour reports will be renamed/)
    expect(sentSettings()).toEqual({})
  })

  it('remembers the saved type, so the next save asks nothing', async () => {
    const form = useSettingsForm()
    await form.load()
    form.settings.entity_type = 'nonprofit'
    ask.mockResolvedValue(true)
    expect(await form.save()).toBe(true)
    expect(await form.save()).toBe(true)
    expect(ask).toHaveBeenCalledTimes(1)
    expect(form.rememberedEntityType.value).toBe('nonprofit')
  })

  it('keeps its starting values after a failed load, and saves them', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    invokeCommand.mockImplementation(async (name: string) => {
      if (name === 'get_company_settings') throw 'Database error: locked'
      return null
    })
    const form = useSettingsForm()
    expect(await form.load()).toBe(false)
    expect(error).toHaveBeenCalledWith('Failed to load company settings:', 'Database error: locked')
    form.settings.entity_type = 'nonprofit' // nothing remembered: nothing to ask
    expect(await form.save()).toBe(true)
    expect(ask).not.toHaveBeenCalled()
    expect(sentSettings()).toMatchObject({ company_name: '', country: 'US', next_invoice_number: 1000 })
    error.mockRestore()
  })

  it('reports a failed save without changing the copy', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const form = useSettingsForm()
    await form.load()
    invokeCommand.mockRejectedValueOnce('invalid args `settings` for command `update_company_settings`: x')
    form.settings.next_invoice_number = ''
    expect(await form.save()).toBe(false)
    expect(notify).toHaveBeenCalledWith('Failed to save settings. Please try again.')
    expect(error).toHaveBeenCalled()
    expect(form.settings.next_invoice_number).toBe('')
    expect(form.rememberedEntityType.value).toBe('llc')
    error.mockRestore()
  })
})
