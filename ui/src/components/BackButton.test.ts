import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import BackButton from './BackButton.vue'

// A router of the button's own, watched rather than replaced: no module mock, so the file shares
// a worker with the others.
function watchedRouter() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/:any(.*)', component: { render: () => null } }],
  })
  return {
    router,
    push: vi.spyOn(router, 'push').mockResolvedValue(undefined),
    back: vi.spyOn(router, 'back').mockImplementation(() => {}),
  }
}

describe('BackButton', () => {
  it.each([
    [{ to: '/invoices' }, 'push'],
    [{}, 'back'],
  ])('with props %j goes %s', async (props, way) => {
    const { router, push, back } = watchedRouter()
    const w = mount(BackButton, {
      props: { title: 'Back to invoices', ...props },
      global: { plugins: [router] },
    })
    expect(w.attributes('title')).toBe('Back to invoices')
    await w.trigger('click')
    if (way === 'push') {
      expect(push).toHaveBeenCalledWith('/invoices')
      expect(back).not.toHaveBeenCalled()
    } else {
      expect(back).toHaveBeenCalledOnce()
      expect(push).not.toHaveBeenCalled()
    }
  })
})
