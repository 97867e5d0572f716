import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { useTerminology } from '@/composables/useTerminology'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { invoke as invokeCommand } from '@/testing/invokeMock'
import { startingSettings } from './settingsModel'
import { useSettingsForm, type SettingsForm } from './useSettingsForm'

const stored = { ...startingSettings(), company_name: 'Acme', entity_type: 'llc' }

function sentSettings(): Record<string, unknown> {
  const call = invokeCommand.mock.calls.find(([name]) => name === 'update_company_settings')
  return call ? (call[1] as { settings: Record<string, unknown> }).settings : {}
}

const settingsReads = () => invokeCommand.mock.calls.filter(([name]) => name === 'get_company_settings').length
const questions = () => dialogQueue.filter((d) => d.kind === 'ask').map((d) => d.message)
const messages = () => dialogQueue.filter((d) => d.kind === 'notify').map((d) => d.message)

/** Saves; a question the save asks is answered `answer` (and stays on record in `asked`). */
async function saveAnswering(form: SettingsForm, answer: boolean, asked: string[] = []): Promise<boolean> {
  const saved = form.save()
  await flushPromises()
  asked.push(...questions())
  if (dialogQueue[0]?.kind === 'ask') settleCurrentDialog(answer)
  return saved
}

describe('the settings page save', () => {
  beforeEach(() => {
    invokeCommand.mockReset()
    dialogQueue.splice(0)
    invokeCommand.mockImplementation(async (name: string) =>
      name === 'get_company_settings' ? { ...stored } : null,
    )
    // The terminology reads the company type when first used; after that, only a refresh reads
    // the settings again.
    useTerminology()
  })

  it('sends the whole copy, unsaved edits of other tabs included', async () => {
    const announced = vi.fn()
    window.addEventListener('company-settings-saved', announced)
    const form = useSettingsForm()
    await form.load()
    form.settings.company_name = 'Acme Renamed' // on the Company tab, not saved there
    form.settings.late_fee_enabled = true // the late-fee tab's own change
    const reads = settingsReads()
    expect(await form.save()).toBe(true)
    expect(sentSettings()).toMatchObject({ company_name: 'Acme Renamed', late_fee_enabled: true, id: 1 })
    expect(questions()).toEqual([])
    // The terminology fetched the company type again.
    expect(settingsReads() - reads).toBe(1)
    expect(messages()).toEqual(['Settings saved successfully!'])
    expect(announced).toHaveBeenCalledTimes(1)
    window.removeEventListener('company-settings-saved', announced)
    expect(form.saving.value).toBe(false)
  })

  it('sends nothing when the change to non-profit is declined', async () => {
    const form = useSettingsForm()
    await form.load()
    form.settings.entity_type = 'nonprofit'
    const asked: string[] = []
    expect(await saveAnswering(form, false, asked)).toBe(false)
    expect(asked).toHaveLength(1)
    expect(asked[0]).toMatch(/^Change the entity type\?\n\nYour reports will be renamed/)
    expect(sentSettings()).toEqual({})
  })

  it('remembers the saved type, so the next save asks nothing', async () => {
    const form = useSettingsForm()
    await form.load()
    form.settings.entity_type = 'nonprofit'
    const asked: string[] = []
    expect(await saveAnswering(form, true, asked)).toBe(true)
    expect(await saveAnswering(form, true, asked)).toBe(true)
    expect(asked).toHaveLength(1)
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
    expect(questions()).toEqual([])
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
    expect(messages()).toEqual(['Failed to save settings. Please try again.'])
    expect(error).toHaveBeenCalled()
    expect(form.settings.next_invoice_number).toBe('')
    expect(form.rememberedEntityType.value).toBe('llc')
    error.mockRestore()
  })
})
