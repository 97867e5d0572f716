import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf } from '@/testing/commandCore'
import LateFeeRunCard from './LateFeeRunCard.vue'


setUpViewTests({ now: new Date(2026, 2, 10, 12) })

describe('the manual late-fee run', () => {
  it('is offered only while late fees are on', () => {
    const off = mount(LateFeeRunCard, { props: { lateFeesOn: false, remindersOn: false } })
    expect(off.get('[data-testid="late-fee-apply"]').attributes('disabled')).toBeDefined()
    off.unmount()
  })

  it('charges as of the chosen date and reports the run, skipped invoices included', async () => {
    const calls = answerFrom(invoke, {
      process_pending_late_fees: () => ({
        processed: 3,
        applied: 2,
        total_fees_applied: 37.5,
        results: [],
        skipped: ['INV-1003: Late fee amount is zero'],
      }),
    })
    const w = mount(LateFeeRunCard, { props: { lateFeesOn: true, remindersOn: false } })
    await w.get('[data-testid="late-fee-as-of"]').setValue('03/01/2026')
    await w.get('[data-testid="late-fee-as-of"]').trigger('blur')
    await w.get('[data-testid="late-fee-apply"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'process_pending_late_fees')).toEqual([{ asOf: '2026-03-01' }])
    expect(w.get('[data-testid="late-fee-result"]').text()).toBe(
      'Last Process Result: Late fees: 2 of 3 eligible invoices charged, $37.50 in total. Skipped: INV-1003: Late fee amount is zero',
    )
    w.unmount()
  })

  it('shows a failed run as a failure', async () => {
    answerFrom(invoke, {
      process_pending_late_fees: () => {
        throw "Validation error: '2026-13-01' isn't a date (YYYY-MM-DD)."
      },
    })
    const w = mount(LateFeeRunCard, { props: { lateFeesOn: true, remindersOn: false } })
    await w.get('[data-testid="late-fee-apply"]').trigger('click')
    await flushPromises()
    const result = w.get('[data-testid="late-fee-result"]')
    expect(result.text()).toContain("Late fees were not applied: Validation error: '2026-13-01' isn't a date (YYYY-MM-DD).")
    expect(result.classes()).toContain('record-error')
    w.unmount()
  })
})

describe('the reminder run', () => {
  it('sends the due reminders and lists the ones that did not go', async () => {
    const calls = answerFrom(invoke, {
      process_pending_reminders: () => ({
        processed: 2,
        sent: 1,
        failed: 1,
        results: [
          { invoice_id: 1, invoice_number: 'INV-1', customer_name: 'A', success: true, message: 'Reminder emailed to a@x.org.' },
          { invoice_id: 2, invoice_number: 'INV-2', customer_name: 'B', success: false, message: 'B has no email address on file.' },
        ],
      }),
    })
    const w = mount(LateFeeRunCard, { props: { lateFeesOn: false, remindersOn: true } })
    await w.get('[data-testid="reminder-run"]').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'process_pending_reminders')).toHaveLength(1)
    const result = w.get('[data-testid="reminder-result"]')
    expect(result.text()).toBe(
      'Last Reminder Run: Reminders: 1 of 2 sent. Not sent: INV-2: B has no email address on file.',
    )
    expect(result.classes()).toContain('record-error')
    w.unmount()
  })

  it('is offered only while reminders are on, and shows the core’s refusal', async () => {
    const off = mount(LateFeeRunCard, { props: { lateFeesOn: true, remindersOn: false } })
    expect(off.get('[data-testid="reminder-run"]').attributes('disabled')).toBeDefined()
    off.unmount()
    answerFrom(invoke, {
      process_pending_reminders: () => {
        throw "Email isn't set up yet — set it up under Settings → Email to send reminders."
      },
    })
    const w = mount(LateFeeRunCard, { props: { lateFeesOn: false, remindersOn: true } })
    await w.get('[data-testid="reminder-run"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="reminder-result"]').text()).toContain("Reminders were not sent: Email isn't set up yet")
    w.unmount()
  })
})
