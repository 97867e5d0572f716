import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import DialogActions from './DialogActions.vue'

function mountActions(props: Record<string, unknown>) {
  return mount(DialogActions, { props: { testid: 'go', cancelTestid: 'stop', ...props }, slots: { default: 'Save' } })
}

describe('DialogActions', () => {
  it('submits its form, or emits confirm when it has none', async () => {
    const withForm = mountActions({ form: 'f' })
    expect(withForm.get('[data-testid="go"]').attributes()).toMatchObject({ type: 'submit', form: 'f' })
    await withForm.get('[data-testid="go"]').trigger('click')
    expect(withForm.emitted('confirm')).toBeUndefined()

    // A dialog whose panel is the form: the button sends the form around it, and no confirm.
    const inForm = mountActions({ submit: true })
    expect(inForm.get('[data-testid="go"]').attributes('type')).toBe('submit')
    expect(inForm.get('[data-testid="go"]').attributes('form')).toBeUndefined()
    await inForm.get('[data-testid="go"]').trigger('click')
    expect(inForm.emitted('confirm')).toBeUndefined()

    const bare = mountActions({})
    expect(bare.get('[data-testid="go"]').attributes('type')).toBe('button')
    await bare.get('[data-testid="go"]').trigger('click')
    await bare.get('[data-testid="stop"]').trigger('click')
    expect([bare.emitted('confirm')?.length, bare.emitted('cancel')?.length]).toEqual([1, 1])
  })

  it.each([
    // busy, disabled, danger, cancelWhileBusy -> text, button disabled, cancel disabled, class
    [false, false, false, false, 'Save', false, false, 'btn-primary'],
    [false, true, false, false, 'Save', true, false, 'btn-primary'],
    [true, false, true, false, 'Saving…', true, true, 'btn-danger'],
    [true, false, false, true, 'Saving…', true, false, 'btn-primary'],
  ])('busy %s, disabled %s, danger %s, cancel while busy %s', (busy, disabled, danger, cancelWhileBusy, text, goOff, stopOff, cls) => {
    const w = mountActions({ busy, disabled, danger, cancelWhileBusy })
    const go = w.get('[data-testid="go"]')
    expect([go.text(), go.element.hasAttribute('disabled'), w.get('[data-testid="stop"]').element.hasAttribute('disabled')]).toEqual([
      text,
      goOff,
      stopOff,
    ])
    expect(go.classes()).toContain(cls)
  })

  it('names the way out as the dialog calls it', () => {
    expect(mountActions({}).get('[data-testid="stop"]').text()).toBe('Cancel')
    expect(mountActions({ cancelText: 'Close' }).get('[data-testid="stop"]').text()).toBe('Close')
  })
})
