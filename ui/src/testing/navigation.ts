import type { RouteLocationNormalized, Router } from 'vue-router'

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
