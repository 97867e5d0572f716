import {
  createRouter,
  createWebHistory,
  type RouteLocationNormalized,
  type Router,
  type RouteRecordRaw,
  type RouterHistory,
} from 'vue-router'
import { routes } from './routes'

export { routes, screenRoutes, redirectRoutes, type ScreenRoute } from './routes'

declare module 'vue-router' {
  interface RouteMeta {
    /** Shown in the header and in the window title. */
    title?: string
  }
}

export const PRODUCT_NAME = 'Velquorn'

export function routeTitle(route: Pick<RouteLocationNormalized, 'meta'>): string {
  return route.meta.title ?? PRODUCT_NAME
}

export function windowTitleFor(route: Pick<RouteLocationNormalized, 'meta'>): string {
  return `${routeTitle(route)} - ${PRODUCT_NAME}`
}

/**
 * The page's router: path-based addresses, the window title set before every navigation. Tests of
 * what surrounds the screens may hand it the table with stand-in screens.
 */
export function createAppRouter(history: RouterHistory = createWebHistory(), table: RouteRecordRaw[] = routes): Router {
  const router = createRouter({ history, routes: table })
  router.beforeEach((to) => {
    document.title = windowTitleFor(to)
  })
  return router
}
