import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, nextTick, ref } from 'vue'
import MoneyField from './MoneyField.vue'

// The field hands every attribute it is given to its money box, where a lost one would only show
// as a box that quietly accepts what it should refuse or draws no currency sign.
describe('MoneyField', () => {
  function mountField(template: string, start: number | '' = 5) {
    const amount = ref<number | ''>(start)
    const wrapper = mount(defineComponent({ components: { MoneyField }, setup: () => ({ amount }), template }), {
      attachTo: document.body,
    })
    return { wrapper, amount }
  }

  it('labels the box with its id and carries its value both ways', async () => {
    const { wrapper, amount } = mountField('<MoneyField id="fee" label="Fee" v-model="amount" data-testid="fee-box" />')
    const box = wrapper.get('input#fee')
    expect(wrapper.get('label[for="fee"]').text()).toBe('Fee')
    expect(box.attributes('data-testid')).toBe('fee-box')
    expect((box.element as HTMLInputElement).value).toBe('5')
    await box.setValue('12.50')
    expect(amount.value).toBe(12.5)
    amount.value = 7
    await nextTick()
    expect((box.element as HTMLInputElement).value).toBe('7')
    wrapper.unmount()
  })

  it.each([
    ['sign', '<MoneyField id="f" label="F" v-model="amount" sign />', true],
    ['no sign', '<MoneyField id="f" label="F" v-model="amount" />', false],
  ])('draws the currency sign only when asked (%s)', (_, template, shown) => {
    const { wrapper } = mountField(template)
    expect(wrapper.find('.money-input__sign').exists()).toBe(shown)
    wrapper.unmount()
  })

  it('passes its bounds on: an amount under the least is marked invalid', async () => {
    const { wrapper } = mountField('<MoneyField id="f" label="F" v-model="amount" :min="0" />')
    const box = wrapper.get('input#f')
    await box.setValue('-3')
    await box.trigger('blur')
    expect(box.attributes('aria-invalid')).toBe('true')
    wrapper.unmount()
  })
})
