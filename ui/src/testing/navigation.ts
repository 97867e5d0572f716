import { defineComponent } from 'vue'
import { createMemoryHistory, type RouteLocationNormalized, type RouteRecordRaw, type Router } from 'vue-router'
import { createAppRouter, routes } from '@/router'

/**
 * Resolves when the router's next navigation has ended. A screen's code is loaded on its first
 * visit, so a click lands some turns later: how many depends on the machine's load, which is why
 * tests wait for the navigation itself instead of polling the route for a while.
 */
export function nextNavigation(router: Router): Promise<RouteLocationNormalized> {
  return new Promise((resolve) => {
    const stop = router.afterEach((to) => {
      stop()
      resolve(to)
    })
  })
}

const NoScreen = defineComponent({ name: 'NoScreen', render: () => null })

/**
 * The page's router and route table, every screen drawn as nothing: for tests of what stands
 * around the screens (the menu, the header, the window title), which would otherwise wait on the
 * first visit to each address for that screen's code to load.
 */
export function routerWithoutScreens(): Router {
  const table = routes.map((r): RouteRecordRaw => ('component' in r && r.component ? { ...r, component: NoScreen } : r))
  return createAppRouter(createMemoryHistory(), table)
}
