import { describe, expect, it } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount, flushPromises } from '@vue/test-utils'
import { RouterView, createMemoryHistory } from 'vue-router'
import { createAppRouter } from '@/router'

const Host = defineComponent({ render: () => h(RouterView) })

describe('placeholder screens', () => {
  it('name the screen and say that it is not available yet, whichever route shows them', async () => {
    const router = createAppRouter(createMemoryHistory())
    await router.push('/settings/connect')
    const wrapper = mount(Host, { global: { plugins: [router] } })
    await flushPromises()
    expect(wrapper.find('h1').text()).toBe('Connect to a Host')
    expect(wrapper.text()).toContain('This screen is not available yet in this version.')

    await router.push('/settings/multi-user')
    await flushPromises()
    expect(wrapper.find('h1').text()).toBe('Multi-User')
    expect(wrapper.find('[data-testid="placeholder-view"]').exists()).toBe(true)
  })
})
