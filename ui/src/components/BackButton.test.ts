import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import BackButton from './BackButton.vue'

const router = { push: vi.fn(async () => undefined), back: vi.fn() }
vi.mock('vue-router', () => ({ useRouter: () => router }))

describe('BackButton', () => {
  it.each([
    [{ to: '/invoices' }, 'push'],
    [{}, 'back'],
  ])('with props %j goes %s', async (props, way) => {
    router.push.mockClear()
    router.back.mockClear()
    const w = mount(BackButton, { props: { title: 'Back to invoices', ...props } })
    expect(w.attributes('title')).toBe('Back to invoices')
    await w.trigger('click')
    if (way === 'push') {
      expect(router.push).toHaveBeenCalledWith('/invoices')
      expect(router.back).not.toHaveBeenCalled()
    } else {
      expect(router.back).toHaveBeenCalledOnce()
      expect(router.push).not.toHaveBeenCalled()
    }
  })
})
