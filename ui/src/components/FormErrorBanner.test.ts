import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { nextTick } from 'vue'
import FormErrorBanner from './FormErrorBanner.vue'

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

describe('a form error banner', () => {
  it('takes the focus when a refusal appears and when it says something new, not while it is empty', async () => {
    const button = document.createElement('button')
    document.body.append(button)
    button.focus()
    wrapper = mount(FormErrorBanner, { props: { errors: [] }, attachTo: document.body })
    await nextTick()
    expect(document.activeElement).toBe(button)

    await wrapper.setProps({ errors: ['Please select a customer'] })
    await nextTick()
    const banner = wrapper.get('.form-error-banner').element
    expect(document.activeElement).toBe(banner)

    button.focus()
    await wrapper.setProps({ errors: ['Please select a customer', 'Please add at least one line item'] })
    await nextTick()
    expect(document.activeElement).toBe(wrapper.get('.form-error-banner').element)
    button.remove()
  })
})
