import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { defineComponent, ref, type Component } from 'vue'
import MoneyInput from './MoneyInput.vue'
import NumberInput from './NumberInput.vue'
import { parsePercent, parseQuantity } from './moneyText'

describe('reading a typed quantity or percentage', () => {
  it.each([
    ['', ''],
    ['  ', ''],
    ['12', 12],
    ['1,200.5', 1200.5],
    ['1 200', 1200],
    ['.25', 0.25],
    ['-3', -3],
    ['-0', 0],
  ])('quantity %j reads as %j', (text, value) => {
    expect(parseQuantity(text)).toBe(value)
  })

  it.each(['$5', '(5)', '5%', '7:30', 'two', '1.2.3', '1e3', '--1', 'Infinity'])('%j is no quantity', (text) => {
    expect(parseQuantity(text)).toBeNull()
  })

  it.each([
    ['', ''],
    ['12.5', 12.5],
    ['12.5%', 12.5],
    [' 3 % ', 3],
    ['0%', 0],
  ])('percentage %j reads as %j', (text, value) => {
    expect(parsePercent(text)).toBe(value)
  })

  it.each(['%', '5%%', '$5', '%5', 'five'])('%j is no percentage', (text) => {
    expect(parsePercent(text)).toBeNull()
  })
})

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

function host(input: Component, start: number | string = '', props: Record<string, unknown> = {}) {
  const value = ref<number | string | null | undefined>(start)
  const bound = ref(props)
  wrapper = mount(
    defineComponent({
      components: { Box: input },
      setup: () => ({ value, bound }),
      template: '<label>Field <Box v-model="value" v-bind="bound" data-testid="box" /></label>',
    }),
    { attachTo: document.body },
  )
  const box = wrapper.get('[data-testid="box"]')
  const problem = () => wrapper!.find('[data-testid="number-input-problem"]')
  return { value, bound, box, field: box.element as HTMLInputElement, problem }
}

describe('the number inputs', () => {
  it.each([
    [NumberInput, { kind: 'quantity' }, 'two', 'Enter a quantity, such as 12.5.'],
    [NumberInput, { kind: 'hours' }, '7h', 'Enter hours as a number, such as 7.5.'],
    [NumberInput, { kind: 'percent' }, '5 pct', 'Enter a percentage, such as 12.5.'],
    [NumberInput, { kind: 'money' }, '5 pct', 'Enter an amount, such as 1250.00.'],
    [MoneyInput, {}, 'forty', 'Enter an amount, such as 1250.00.'],
  ])('case %#: show why text is refused beside the field, and clear it once the text reads', async (input, props, text, why) => {
    const { value, box, field, problem } = host(input as Component, 4, props)
    await box.trigger('focus')
    await box.setValue(text)
    await box.trigger('blur')
    expect(value.value).toBe('')
    expect(field.value).toBe(text)
    expect(problem().text()).toBe(why)
    expect(box.attributes('aria-describedby')).toBe(problem().attributes('id'))
    expect(field.validationMessage).toBe(why)
    await box.trigger('focus')
    await box.setValue('6')
    expect(value.value).toBe(6)
    expect(problem().exists()).toBe(false)
    expect(box.attributes('aria-describedby')).toBeUndefined()
  })

  it.each([
    [{ kind: 'hours', min: 0 }, '-1', -1, 'Enter 0 hours or more.'],
    [{ kind: 'hours', max: 80 }, '80.5', 80.5, 'Enter 80 hours or fewer.'],
    [{ kind: 'hours' }, '-1', -1, null],
    [{ kind: 'quantity' }, '-2', -2, null],
    [{ kind: 'quantity', min: 0.01 }, '0', 0, 'Enter a quantity of 0.01 or more.'],
    [{ kind: 'percent', min: 0, max: 100 }, '100.01', 100.01, 'Enter a percentage of 100 or less.'],
    [{ kind: 'percent', min: 0, max: 100 }, '-5%', -5, 'Enter a percentage of 0 or more.'],
    [{ kind: 'percent', min: 0 }, '150%', 150, null],
    [{ kind: 'money', min: 0 }, '$250', 250, null],
    [{ kind: 'money', min: 0 }, '-$1', -1, 'Enter an amount of 0 or more.'],
  ])('%j: %j is handed on as %j, marked only when past a bound', async (props, text, reading, why) => {
    const { value, box, problem } = host(NumberInput, '', props)
    await box.setValue(text)
    expect(value.value).toBe(reading)
    if (why === null) expect(problem().exists()).toBe(false)
    else expect(problem().text()).toBe(why)
    expect(box.attributes('aria-invalid')).toBe(why === null ? undefined : 'true')
  })

  it('reads a percent-or-amount field by the kind it is given now', async () => {
    const { value, bound, box, problem } = host(NumberInput, '', { kind: 'percent', max: 100 })
    await box.setValue('250')
    expect(problem().text()).toBe('Enter a percentage of 100 or less.')
    bound.value = { kind: 'money' }
    await wrapper!.vm.$nextTick()
    await box.setValue('$250')
    expect(value.value).toBe(250)
    expect(problem().exists()).toBe(false)
  })

  it('shows a quantity at rest as the number it is, and one set from outside in place of the typing', async () => {
    const { value, box, field } = host(NumberInput, 2.5, { kind: 'quantity' })
    expect(field.value).toBe('2.5')
    await box.trigger('focus')
    await box.setValue('1,000')
    await box.trigger('blur')
    expect(value.value).toBe(1000)
    expect(field.value).toBe('1000')
    await box.trigger('focus')
    await box.setValue('3')
    value.value = 8
    await wrapper!.vm.$nextTick()
    expect(field.value).toBe('8')
  })
})
