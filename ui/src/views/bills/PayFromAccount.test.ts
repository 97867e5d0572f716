import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, ref } from 'vue'
import PayFromAccount from './PayFromAccount.vue'
import type { PayingAccount } from './types'

const checking: PayingAccount = { id: 1, name: 'Checking', account_type: 'checking', is_active: true }
const savings: PayingAccount = { id: 2, name: 'Savings', account_type: 'savings', is_active: true }
const card: PayingAccount = { id: 3, name: 'Visa', account_type: 'credit_card', is_active: true }
const closed: PayingAccount = { id: 4, name: 'Old bank', account_type: 'checking', is_active: false }

function mountPicker(method: string, accounts: PayingAccount[], start: number | null) {
  const chosen = ref<number | null | undefined>(start)
  const methodRef = ref(method)
  const host = defineComponent({
    setup: () => () =>
      h(PayFromAccount, {
        method: methodRef.value,
        accounts,
        modelValue: chosen.value,
        'onUpdate:modelValue': (v: number | null | undefined) => (chosen.value = v),
      }),
  })
  return { wrapper: mount(host), chosen, methodRef }
}

describe('the paying account', () => {
  it.each([
    ['check', [checking, card], 3, 1, ['Checking']],
    ['credit_card', [checking, card], 1, 3, ['Visa']],
    ['check', [closed, savings], 4, 2, ['Savings']],
  ] as const)('method %s offers only what pays that way', (method, accounts, start, chosenAfter, names) => {
    const { wrapper, chosen } = mountPicker(method, [...accounts], start)
    expect(chosen.value).toBe(chosenAfter)
    expect(wrapper.findAll('option').map((o) => o.text())).toEqual(names)
  })

  it('a card payment without a card account uses the default cash account and says how to add one', () => {
    const { wrapper, chosen } = mountPicker('credit_card', [checking], 1)
    expect(chosen.value).toBeNull()
    expect(wrapper.get('option').text()).toBe('No credit card accounts — uses default Cash')
    expect(wrapper.get('label').text()).toBe('Pay with card')
    expect(wrapper.text()).toContain('add it under Banking with type "Credit Card"')
  })

  it('switching from card to check moves to the first account that is not a card', async () => {
    const { chosen, methodRef } = mountPicker('credit_card', [checking, card], 3)
    expect(chosen.value).toBe(3)
    methodRef.value = 'check'
    await new Promise((r) => setTimeout(r))
    expect(chosen.value).toBe(1)
  })
})
