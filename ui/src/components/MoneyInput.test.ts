import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { defineComponent, ref } from 'vue'
import MoneyInput from './MoneyInput.vue'
import { moneyFieldText, parseMoney } from './moneyText'

describe('reading a typed amount', () => {
  it.each([
    ['', ''],
    ['   ', ''],
    ['12.34', 12.34],
    ['0', 0],
    ['-0', 0],
    ['.5', 0.5],
    ['7.', 7],
    ['1,250.00', 1250],
    ['$1,250', 1250],
    [' $ 40 ', 40],
    ['-40', -40],
    ['-$40.10', -40.1],
    ['$-40.10', -40.1],
    ['(40.00)', -40],
    ['($1,000)', -1000],
    ['+3', 3],
  ])('%j reads as %j', (text, value) => {
    expect(parseMoney(text)).toBe(value)
  })

  it.each(['abc', '12abc', '1.2.3', '--5', '(-5)', '$', '()', '1e3', 'Infinity', '0x10', '12-'])(
    '%j is no amount',
    (text) => {
      expect(parseMoney(text)).toBeNull()
    },
  )

  it.each([
    [1250, false, '1250'],
    [1250, true, '1250.00'],
    [0.1 + 0.2, true, '0.30'],
    [0, true, ''],
    [0, false, '0'],
    ['', true, ''],
    [null, false, ''],
    ['5000', false, '5000'],
  ])('%j shows at rest (fixed %s) as %j', (value, fixed, text) => {
    expect(moneyFieldText(value, fixed)).toBe(text)
  })
})

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

function host(start: number | string | '' = '', props: Record<string, unknown> = {}) {
  const amount = ref<number | string | null | undefined>(start)
  wrapper = mount(
    defineComponent({
      components: { MoneyInput },
      setup: () => ({ amount, props }),
      template: '<MoneyInput v-model="amount" v-bind="props" data-testid="box" />',
    }),
    { attachTo: document.body },
  )
  const box = wrapper.get('[data-testid="box"]')
  return { amount, box, field: box.element as HTMLInputElement }
}

describe('the money box', () => {
  it('keeps the text as typed, hands the model the amount, and shows its own form once left', async () => {
    const { amount, box, field } = host('', { fixed: true })
    await box.trigger('focus')
    await box.setValue('$1,250.5')
    expect(amount.value).toBe(1250.5)
    expect(field.value).toBe('$1,250.5')
    await box.trigger('blur')
    expect(field.value).toBe('1250.50')
  })

  it('keeps text that is no amount on screen, marked, and gives the model the empty value', async () => {
    const { amount, box, field } = host(40)
    await box.trigger('focus')
    await box.setValue('40 dollars')
    await box.trigger('blur')
    expect(amount.value).toBe('')
    expect(field.value).toBe('40 dollars')
    expect(box.attributes('aria-invalid')).toBe('true')
    expect(field.validationMessage).not.toBe('')
    await box.trigger('focus')
    await box.setValue('40')
    await box.trigger('blur')
    expect(amount.value).toBe(40)
    expect(box.attributes('aria-invalid')).toBeUndefined()
    expect(field.validationMessage).toBe('')
  })

  it.each([
    [{ min: 0 }, '-1', -1, '0 or more'],
    [{ min: 0.01, max: 60 }, '60.01', 60.01, '60 or less'],
    [{ min: 0.01, max: 60 }, '0', 0, '0.01 or more'],
  ])('marks an amount outside %j but still hands it on', async (limits, text, value, message) => {
    const { amount, box, field } = host('', limits)
    await box.setValue(text)
    expect(amount.value).toBe(value)
    expect(box.attributes('aria-invalid')).toBe('true')
    expect(field.validationMessage).toContain(message)
    await box.setValue('60')
    expect(box.attributes('aria-invalid')).toBeUndefined()
  })

  it("runs the form's own input and change listeners once the model holds the amount", async () => {
    const amount = ref<number | string>(5)
    const seen: string[] = []
    wrapper = mount(
      defineComponent({
        components: { MoneyInput },
        setup: () => ({
          amount,
          onInput: () => seen.push(`input ${amount.value}`),
          onChange: () => seen.push(`change ${amount.value}`),
        }),
        template: '<MoneyInput v-model="amount" data-testid="box" @input="onInput" @change="onChange" />',
      }),
      { attachTo: document.body },
    )
    const box = wrapper.get('[data-testid="box"]')
    await box.setValue('$12.50')
    expect(seen).toEqual(['input 12.5', 'change 12.5'])
  })

  it('shows a value set from outside in place of what was being typed', async () => {
    const { amount, box, field } = host(5)
    await box.trigger('focus')
    await box.setValue('7')
    amount.value = 99
    await wrapper!.vm.$nextTick()
    expect(field.value).toBe('99')
  })

  it('puts the sign before the box when asked, with the attributes still on the box', () => {
    const { box } = host(3, { sign: true, placeholder: '0.00' })
    expect(box.element.tagName).toBe('INPUT')
    expect(box.attributes('placeholder')).toBe('0.00')
    expect(wrapper!.get('.money-input__sign').text()).toBe('$')
  })

  it('puts the sign of the amount\'s own currency before the box', () => {
    host(3, { sign: true, currency: 'EUR' })
    expect(wrapper!.get('.money-input__sign').text()).toBe('€')
  })
})
