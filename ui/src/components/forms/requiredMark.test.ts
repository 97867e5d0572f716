import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent } from 'vue'
import FormField from '@/components/FormField.vue'
import DateField from '@/components/DateField.vue'
import MoneyField from '@/components/MoneyField.vue'
import NumberField from './NumberField.vue'
import TextAreaField from './TextAreaField.vue'

// A starred label reads as the hand-written one did: the words, a space and the star.
const markup = (html: string) => html.replace(/<!--[^>]*-->/g, '').replace(/\s*\n\s*/g, '')
const handWritten = mount(
  defineComponent({
    components: { FormField },
    template: '<FormField id="f"><template #label>Entry Date <span class="record-required">*</span></template><input id="f" /></FormField>',
  }),
).get('label')

describe('a starred label', () => {
  it.each([
    ['FormField', '<FormField id="f" label="Entry Date" required-mark />'],
    ['DateField', '<DateField id="f" label="Entry Date" required-mark />'],
    ['MoneyField', '<MoneyField id="f" label="Entry Date" required-mark />'],
    ['NumberField', '<NumberField id="f" label="Entry Date" kind="quantity" required-mark />'],
    ['TextAreaField', '<TextAreaField id="f" label="Entry Date" required-mark />'],
  ])('on a %s', (_, template) => {
    const w = mount(defineComponent({ components: { FormField, DateField, MoneyField, NumberField, TextAreaField }, template }))
    const label = w.get('label')
    expect(markup(label.html())).toBe(markup(handWritten.html()))
    expect(label.element.textContent).toBe('Entry Date *')
    w.unmount()
  })

  it('is not drawn unless asked for', () => {
    const w = mount(defineComponent({ components: { FormField }, template: '<FormField id="f" label="Entry Date" />' }))
    expect(w.get('label').element.textContent).toBe('Entry Date')
    expect(w.find('.record-required').exists()).toBe(false)
  })
})
