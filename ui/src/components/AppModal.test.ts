import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { defineComponent, ref } from 'vue'
import AppModal from './AppModal.vue'
import DateInput from './DateInput.vue'

// A dialog with a text field and a date box, as the record dialogs have.
const Host = defineComponent({
  components: { AppModal, DateInput },
  setup: () => ({ open: ref(true), date: ref('') }),
  template: `<AppModal v-if="open" title="New entry" @close="open = false">
    <input data-testid="memo" />
    <DateInput v-model="date" data-testid="date" />
  </AppModal>`,
})

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

function host() {
  wrapper = mount(Host, { attachTo: document.body })
  return wrapper
}

const isOpen = (w: VueWrapper) => w.find('[role="dialog"]').exists()
const discardQuestion = (w: VueWrapper) => w.find('[data-testid="modal-discard-dialog"]')
const escape = (w: VueWrapper, selector: string) => w.get(selector).trigger('keydown', { key: 'Escape' })

describe('Escape and the backdrop in a dialog', () => {
  it.each([
    ['Escape', (w: VueWrapper) => escape(w, '[data-testid="memo"]')],
    ['a click on the backdrop', (w: VueWrapper) => w.get('.app-modal-backdrop').trigger('click')],
  ])('%s closes an untouched dialog at once', async (_, dismiss) => {
    const w = host()
    await dismiss(w)
    expect(isOpen(w)).toBe(false)
  })

  it('asks before dropping what was typed: Cancel keeps it, Discard closes', async () => {
    const w = host()
    await w.get('[data-testid="memo"]').setValue('half a sentence')
    await escape(w, '[data-testid="memo"]')
    expect(discardQuestion(w).exists()).toBe(true)
    expect(w.find('.app-modal__title').text()).toBe('New entry')

    await discardQuestion(w).findAll('button').find((b) => b.text() === 'Cancel')!.trigger('click')
    expect(discardQuestion(w).exists()).toBe(false)
    expect((w.get('[data-testid="memo"]').element as HTMLInputElement).value).toBe('half a sentence')

    await w.get('.app-modal-backdrop').trigger('click')
    await discardQuestion(w).findAll('button').find((b) => b.text() === 'Discard')!.trigger('click')
    expect(isOpen(w)).toBe(false)
  })

  it('closes a date box calendar first, and the question too, without closing the dialog', async () => {
    const w = host()
    await w.get('[data-testid="date"]').trigger('click')
    expect(w.find('.date-input__popup').exists()).toBe(true)
    await escape(w, '[data-testid="date"]')
    expect(w.find('.date-input__popup').exists()).toBe(false)
    expect(isOpen(w)).toBe(true)

    await w.get('[data-testid="date"]').setValue('12/1/2026')
    await escape(w, '[data-testid="date"]')
    expect(discardQuestion(w).exists()).toBe(true)
    await discardQuestion(w).trigger('keydown', { key: 'Escape' })
    expect(discardQuestion(w).exists()).toBe(false)
    expect(isOpen(w)).toBe(true)
  })
})
