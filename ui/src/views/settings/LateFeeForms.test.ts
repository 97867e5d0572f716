import { beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { invoke as invokeCommand } from '@/testing/invokeMock'
import LateFeeForms from './LateFeeForms.vue'
import { useSettingsForm } from './useSettingsForm'

describe('the late fee and reminder settings', () => {
  beforeEach(() => {
    invokeCommand.mockReset()
    invokeCommand.mockImplementation(async (name: string) =>
      name === 'get_company_settings' ? { id: 1, late_fee_enabled: false, reminder_enabled: false, reminder_auto_send: false } : null,
    )
  })

  it('shows the fee and the reminder fields once each is turned on, and keeps the choice in the settings', async () => {
    const form = useSettingsForm()
    await form.load()
    const w = mount(LateFeeForms, { props: { form }, global: { stubs: { LateFeeRunCard: true } } })
    const box = (label: string) => w.findAll('label.check').find((l) => l.text() === label)!.find('input')
    expect([w.find('#late-fee-value').exists(), w.find('#days-before').exists()]).toEqual([false, false])

    await box('Enable Late Fees').setValue(true)
    await box('Enable Payment Reminders').setValue(true)
    await box('Auto-send reminders').setValue(true)
    await flushPromises()
    expect([w.find('#late-fee-value').exists(), w.find('#days-before').exists()]).toEqual([true, true])
    expect([form.settings.late_fee_enabled, form.settings.reminder_enabled, form.settings.reminder_auto_send]).toEqual([true, true, true])
    expect(w.text()).toContain('Track and send reminders for invoices')
    w.unmount()
  })
})
