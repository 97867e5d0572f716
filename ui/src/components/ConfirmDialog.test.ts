import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import ConfirmDialog from './ConfirmDialog.vue'

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

function dialog(props: Record<string, unknown> = {}) {
  wrapper = mount(ConfirmDialog, {
    props: { open: true, title: 'Delete invoice?', message: 'Invoice 1001 will be deleted.\nThis cannot be undone.', ...props },
    attachTo: document.body,
  })
  return wrapper
}

const buttons = (w: VueWrapper) => w.findAll('button')

describe('ConfirmDialog', () => {
  it('shows nothing while closed', () => {
    expect(dialog({ open: false }).find('[role="alertdialog"]').exists()).toBe(false)
  })

  it('shows the title, the message with its line breaks, Cancel and the confirm label', async () => {
    const w = dialog()
    await w.vm.$nextTick()
    expect(w.find('h2').text()).toBe('Delete invoice?')
    expect(w.find('.confirm-dialog__message').element.textContent).toBe(
      'Invoice 1001 will be deleted.\nThis cannot be undone.',
    )
    expect(buttons(w).map((b) => b.text())).toEqual(['Cancel', 'Confirm'])
    expect(document.activeElement).toBe(buttons(w)[0].element)
  })

  it.each([
    [false, 'vq-btn--primary'],
    [true, 'vq-btn--danger'],
  ])('danger %s styles the confirm button %s', (danger, cls) => {
    const w = dialog({ danger, confirmLabel: 'Delete' })
    expect(buttons(w)[1].text()).toBe('Delete')
    expect(buttons(w)[1].classes()).toContain(cls)
  })

  it('emits cancel from Cancel, the backdrop and Escape, confirm from the confirm button', async () => {
    const w = dialog()
    await buttons(w)[0].trigger('click')
    await w.find('.confirm-backdrop').trigger('click')
    await w.find('.confirm-dialog').trigger('click')
    await buttons(w)[1].trigger('keydown', { key: 'Escape' })
    await buttons(w)[1].trigger('click')
    expect(w.emitted('cancel')).toHaveLength(3)
    expect(w.emitted('confirm')).toHaveLength(1)
  })

  it('disables both buttons while busy and reads "Working…"', async () => {
    const w = dialog({ busy: true, confirmLabel: 'Delete' })
    expect(buttons(w).map((b) => [b.text(), b.attributes('disabled') !== undefined])).toEqual([
      ['Cancel', true],
      ['Working…', true],
    ])
    await w.find('.confirm-backdrop').trigger('click')
    expect(w.emitted('cancel')).toBeUndefined()
  })
})
