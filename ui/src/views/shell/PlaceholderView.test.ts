import { describe, expect, it } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount, flushPromises } from '@vue/test-utils'
import { RouterView, createMemoryHistory, createRouter } from 'vue-router'
import { isPlaceholderView } from '@/router/views'
import PlaceholderView from './PlaceholderView.vue'

const Host = defineComponent({ render: () => h(RouterView) })

// Every screen of the route table is built now; the placeholder stays for a subsystem that
// arrives later, so it is shown here on routes of its own.
describe('placeholder screens', () => {
  it('name the screen and say that it is not available yet, whichever route shows them', async () => {
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [
        { path: '/later/one', component: PlaceholderView, meta: { title: 'Connect to a Host' } },
        { path: '/later/two', component: PlaceholderView, meta: { title: 'Multi-User' } },
      ],
    })
    await router.push('/later/one')
    const wrapper = mount(Host, { global: { plugins: [router] } })
    await flushPromises()
    expect(wrapper.find('h1').text()).toBe('Connect to a Host')
    expect(wrapper.text()).toContain('This screen is not available yet in this version.')

    await router.push('/later/two')
    await flushPromises()
    expect(wrapper.find('h1').text()).toBe('Multi-User')
    expect(wrapper.find('[data-testid="placeholder-view"]').exists()).toBe(true)
  })

  it('no longer stand in for the hosting and connect screens', () => {
    expect(isPlaceholderView('MultiUserView')).toBe(false)
    expect(isPlaceholderView('ClientConnectView')).toBe(false)
  })
})
