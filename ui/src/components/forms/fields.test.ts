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

describe('NumberField', () => {
  it('labels the box of its kind with its id and carries its value both ways', async () => {
    const { wrapper, value } = mountField<number | ''>('<NumberField id="hrs" label="Hours" kind="hours" v-model="value" data-testid="hrs-box" />', 8)
    const box = wrapper.get('input#hrs')
    expect(wrapper.get('label[for="hrs"]').text()).toBe('Hours')
    expect(box.attributes('data-testid')).toBe('hrs-box')
    expect((box.element as HTMLInputElement).value).toBe('8')
    await box.setValue('7.5')
    expect(value.value).toBe(7.5)
    value.value = 3
    await nextTick()
    expect((box.element as HTMLInputElement).value).toBe('3')
    wrapper.unmount()
  })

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
  it('labels the text area with its id, hands it its attributes and carries its text both ways', async () => {
    const { wrapper, value } = mountField<string | null>(
      '<TextAreaField id="notes" label="Notes" v-model="value" rows="3" maxlength="20" placeholder="Anything else" data-testid="notes-box" />',
      null,
    )
    const area = wrapper.get('textarea#notes')
    expect(wrapper.get('label[for="notes"]').text()).toBe('Notes')
    expect(area.attributes()).toMatchObject({ rows: '3', maxlength: '20', placeholder: 'Anything else', 'data-testid': 'notes-box' })
    expect((area.element as HTMLTextAreaElement).value).toBe('')
    await area.setValue('Paid in two parts')
    expect(value.value).toBe('Paid in two parts')
    value.value = 'Due on receipt'
    await nextTick()
    expect((area.element as HTMLTextAreaElement).value).toBe('Due on receipt')
    wrapper.unmount()
  })
})
