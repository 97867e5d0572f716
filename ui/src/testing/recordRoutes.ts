/** For the tests of what record forms share: a composable used by a screen on a record route. */
import { mount, type VueWrapper } from '@vue/test-utils'
import { defineComponent } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'

/**
 * What `use` gives when a screen on `path` calls it, under a router that serves /things/new and
 * /things/:id/edit; the mounted screen comes with it, for the test to unmount.
 */
export async function usedOnRecordRoute<T>(path: string, use: () => T): Promise<{ used: T; wrapper: VueWrapper }> {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/things/new', component: { template: '<div />' } },
      { path: '/things/:id/edit', component: { template: '<div />' } },
    ],
  })
  await router.push(path)
  await router.isReady()
  let used: T | null = null
  const wrapper = mount(
    defineComponent({
      setup() {
        used = use()
        return () => null
      },
    }),
    { global: { plugins: [router] } },
  )
  return { used: used as T, wrapper }
}
