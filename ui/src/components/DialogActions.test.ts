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

    const bare = mountActions({})
    expect(bare.get('[data-testid="go"]').attributes('type')).toBe('button')
    await bare.get('[data-testid="go"]').trigger('click')
    await bare.get('[data-testid="stop"]').trigger('click')
    expect([bare.emitted('confirm')?.length, bare.emitted('cancel')?.length]).toEqual([1, 1])
  })

  it.each([
    // busy, disabled, danger -> text, button disabled, cancel disabled, class
    [false, false, false, 'Save', false, false, 'btn-primary'],
    [false, true, false, 'Save', true, false, 'btn-primary'],
    [true, false, true, 'Saving…', true, true, 'btn-danger'],
  ])('busy %s, disabled %s, danger %s', (busy, disabled, danger, text, goOff, stopOff, cls) => {
    const w = mountActions({ busy, disabled, danger })
    const go = w.get('[data-testid="go"]')
    expect([go.text(), go.element.hasAttribute('disabled'), w.get('[data-testid="stop"]').element.hasAttribute('disabled')]).toEqual([
      text,
      goOff,
      stopOff,
    ])
    expect(go.classes()).toContain(cls)
  })
})
