import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, nextTick, ref } from 'vue'
import NumberField from './NumberField.vue'
import TextAreaField from './TextAreaField.vue'

// Each field hands every attribute it is given to its box; a lost one would only show as a box
// that quietly takes what it should refuse, or a label that names no box.
function mountField<T>(template: string, start: T) {
  const value = ref(start)
  const wrapper = mount(defineComponent({ components: { NumberField, TextAreaField }, setup: () => ({ value }), template }), {
    attachTo: document.body,
  })
  return { wrapper, value }
}

describe('the labelled fields', () => {
  // Each: the field, its box, a value it starts with and shows, a text typed and the value it gives.
  it.each([
    ['NumberField', '<NumberField id="f" label="Hours" kind="hours" v-model="value" data-testid="f-box" />', 'input', 8, '8', '7.5', 7.5],
    ['TextAreaField', '<TextAreaField id="f" label="Hours" v-model="value" data-testid="f-box" />', 'textarea', null, '', 'Paid in two parts', 'Paid in two parts'],
  ])('%s labels its box with its id and carries the value both ways', async (_, template, box, start, shown, typed, given) => {
    const { wrapper, value } = mountField<unknown>(template, start)
    const control = wrapper.get(`${box}#f`)
    expect(wrapper.get('label[for="f"]').text()).toBe('Hours')
    expect(control.attributes('data-testid')).toBe('f-box')
    expect((control.element as HTMLInputElement).value).toBe(shown)
    await control.setValue(typed)
    expect(value.value).toBe(given)
    value.value = start
    await nextTick()
    expect((control.element as HTMLInputElement).value).toBe(shown)
    wrapper.unmount()
  })
})

describe('NumberField', () => {
  it.each([
    ['under the least', ':min="0"', '-1', 'true'],
    ['over the most', ':max="100"', '101', 'true'],
    ['inside the bounds', ':min="0" :max="100"', '40', undefined],
  ])('passes its bounds on: a number %s', async (_, bounds, typed, invalid) => {
    const { wrapper } = mountField<number | ''>(`<NumberField id="p" label="P" kind="percent" v-model="value" ${bounds} />`, '')
    const box = wrapper.get('input#p')
    await box.setValue(typed)
    await box.trigger('blur')
    expect(box.attributes('aria-invalid')).toBe(invalid)
    wrapper.unmount()
  })

  it('can keep its label for screen readers only', () => {
    const { wrapper } = mountField<number | ''>('<NumberField id="q" label="Quantity" kind="quantity" v-model="value" hide-label />', 1)
    expect(wrapper.get('label[for="q"]').classes()).toContain('sr-only')
    wrapper.unmount()
  })
})

describe('TextAreaField', () => {
  it('hands the text area its attributes', () => {
    const { wrapper } = mountField<string>('<TextAreaField id="notes" label="Notes" v-model="value" rows="3" maxlength="20" placeholder="Anything else" />', '')
    expect(wrapper.get('textarea#notes').attributes()).toMatchObject({ rows: '3', maxlength: '20', placeholder: 'Anything else' })
    wrapper.unmount()
  })
})
