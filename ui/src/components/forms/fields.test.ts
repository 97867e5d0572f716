import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, nextTick, ref } from 'vue'
import NumberField from './NumberField.vue'
import TextAreaField from './TextAreaField.vue'
import NamedItemSelect from './NamedItemSelect.vue'

// Each field hands every attribute it is given to its box; a lost one would only show as a box
// that quietly takes what it should refuse, or a label that names no box.
function mountField<T>(template: string, start: T) {
  const value = ref(start)
  const wrapper = mount(defineComponent({ components: { NumberField, TextAreaField, NamedItemSelect }, setup: () => ({ value }), template }), {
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

describe('NamedItemSelect', () => {
  const items = '[{ id: 3, name: "Programs" }, { id: 7, name: "Fundraising" }]'

  it('offers none first, then the items, and hands the choice on as an id or null', async () => {
    const { wrapper, value } = mountField<number | null>(`<NamedItemSelect v-model="value" :items='${items}' aria-label="Class" />`, 7)
    const box = wrapper.get('select')
    expect(box.attributes('aria-label')).toBe('Class')
    expect(box.findAll('option').map((o) => o.text())).toEqual(['—', 'Programs', 'Fundraising'])
    expect((box.element as HTMLSelectElement).value).toBe('7')
    await box.setValue('3')
    expect(value.value).toBe(3)
    await box.setValue('')
    expect(value.value).toBeNull()
    value.value = 7
    await nextTick()
    expect((box.element as HTMLSelectElement).value).toBe('7')
    wrapper.unmount()
  })

  it('words none as it is told', () => {
    const { wrapper } = mountField<number | null>(`<NamedItemSelect v-model="value" :items='${items}' none-text="— None —" />`, null)
    expect(wrapper.get('option').text()).toBe('— None —')
    expect((wrapper.get('select').element as HTMLSelectElement).value).toBe('')
    wrapper.unmount()
  })
})
