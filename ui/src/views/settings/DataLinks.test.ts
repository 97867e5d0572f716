import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { routerWithoutScreens } from '@/testing/navigation'
import DataLinks from './DataLinks.vue'

describe('the Data tab', () => {
  it('names each link by the title of the screen it opens', async () => {
    const router = routerWithoutScreens()
    await router.push('/settings')
    const w = mount(DataLinks, { global: { plugins: [router] } })
    const links = w.findAll('a.link-card')
    expect(links.length).toBeGreaterThan(0)
    for (const link of links) {
      const target = router.resolve(link.attributes('href')!)
      expect(target.matched.length).toBe(1)
      expect(link.get('.link-label').text()).toBe(target.meta.title)
      expect(link.get('.link-hint').text()).not.toBe('')
    }
    w.unmount()
  })
})
