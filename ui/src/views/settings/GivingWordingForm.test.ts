import { describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { answerFrom, callsOf } from '@/testing/commandCore'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import { STANDARD_GIVING_LABELS } from '@/views/giving/givingModel'
import GivingWordingForm from './GivingWordingForm.vue'

const stored = { ...STANDARD_GIVING_LABELS, donor: 'Member', intro: '' }
const value = (w: ReturnType<typeof mount>, key: string) => (w.get(`#giving-wording-${key}`).element as HTMLInputElement).value

describe('GivingWordingForm', () => {
  it('shows the stored wording, saves the whole form and shows what the core kept', async () => {
    const calls = answerFrom(invoke, {
      get_giving_labels: () => stored,
      // The core trims and puts a blank heading back to its standard text.
      update_giving_labels: ({ labels }) => ({ ...(labels as object), statement_title: 'STATEMENT OF GIVING', closing: 'Thanks,' }),
    })
    const w = mount(GivingWordingForm, { attachTo: document.body })
    await flushPromises()
    expect(value(w, 'donor')).toBe('Member')
    expect(value(w, 'intro')).toBe('')
    await w.get('#giving-wording-statement_title').setValue('   ')
    await w.get('#giving-wording-closing').setValue(' Thanks, ')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'update_giving_labels')).toEqual([
      { labels: { ...stored, statement_title: '   ', closing: ' Thanks, ' } },
    ])
    expect(value(w, 'statement_title')).toBe('STATEMENT OF GIVING')
    expect(value(w, 'closing')).toBe('Thanks,')
    expect(w.get('[role="status"]').text()).toBe('Giving wording saved.')
    w.unmount()
  })

  it('resets only after the question is answered yes, and says why a save failed', async () => {
    const calls = answerFrom(invoke, {
      get_giving_labels: () => stored,
      reset_giving_labels: () => STANDARD_GIVING_LABELS,
      update_giving_labels: () => {
        throw 'Database error: database is locked'
      },
    })
    const w = mount(GivingWordingForm, { attachTo: document.body })
    await flushPromises()
    const resetButton = w.findAll('button').find((b) => b.text() === 'Reset Giving Wording')!
    await resetButton.trigger('click')
    await flushPromises()
    expect(dialogQueue[0]?.message).toBe('Put the giving statement wording back to the standard wording?')
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'reset_giving_labels')).toEqual([])
    await resetButton.trigger('click')
    await flushPromises()
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'reset_giving_labels')).toEqual([{}])
    expect(value(w, 'donor')).toBe('Donor')

    await w.get('form').trigger('submit')
    await flushPromises()
    expect(w.get('[role="status"]').text()).toBe('Failed to save the wording: Database error: database is locked')
    w.unmount()
  })
})
