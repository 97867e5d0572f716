import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import BusyButton from './BusyButton.vue'

describe('BusyButton', () => {
  it.each([
    // busy, disabled -> text, disabled
    [false, false, 'Save', false],
    [false, true, 'Save', true],
    [true, false, 'Saving…', true],
    [true, true, 'Saving…', true],
  ])('busy %s, disabled %s', (busy, disabled, text, off) => {
    const w = mount(BusyButton, { props: { busy, disabled, busyText: 'Saving…' }, slots: { default: 'Save' } })
    expect([w.text(), w.element.hasAttribute('disabled')]).toEqual([text, off])
  })

  it('is a plain button unless asked to submit, and takes the classes, test id and click it is given', async () => {
    let clicks = 0
    const w = mount(BusyButton, {
      props: { busy: false, busyText: '…' },
      attrs: { class: 'btn btn-primary', 'data-testid': 'go', onClick: () => clicks++ },
      slots: { default: 'Go' },
    })
    expect(w.attributes()).toMatchObject({ type: 'button', class: 'btn btn-primary', 'data-testid': 'go' })
    await w.trigger('click')
    expect(clicks).toBe(1)

    const submit = mount(BusyButton, { props: { busy: false, busyText: '…' }, attrs: { type: 'submit' } })
    expect(submit.attributes('type')).toBe('submit')
  })
})
