/**
 * Mounting a screen in a view test the way the app shows it: at a path of a memory router that
 * holds the screen's routes and plain stand-ins for the screens it links to, with a fresh pinia and
 * the core answered through ./invokeMock. setUpViewTests clears all of that between tests.
 */
import { afterEach, beforeEach, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter, type RouteRecordRaw, type Router } from 'vue-router'
import type { Component } from 'vue'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import LeaveQuestion from '@/components/shell/LeaveQuestion.vue'
import { leaveQuestion } from '@/composables/useLeaveGuard'
import { invoke, remoteCall } from './invokeMock'

export interface MountedView {
  wrapper: VueWrapper
  router: Router
}

export interface MountOptions {
  /** A path visited first, so that the screen has somewhere to go back to. */
  from?: string
}

/** A screen the one under test only links to: a paragraph with `text`. */
export function stand(text: string): Component {
  return { template: `<p>${text}</p>` }
}

const mounted: VueWrapper[] = []

/** Opens `path` and waits until the screen has loaded what it asks the core for. */
export async function mountView(path: string, routes: RouteRecordRaw[], options: MountOptions = {}): Promise<MountedView> {
  const router = createRouter({ history: createMemoryHistory(), routes })
  if (options.from !== undefined) await router.push(options.from)
  await router.push(path)
  await router.isReady()
  const wrapper = mount({ components: { LeaveQuestion }, template: '<div><router-view /><LeaveQuestion /></div>' }, { global: { plugins: [router] }, attachTo: document.body })
  mounted.push(wrapper)
  await flushPromises()
  return { wrapper, router }
}

export interface ViewTestOptions {
  /** Today's date and time for screens that start from it; the other clocks keep running. */
  now?: Date
}

/**
 * Registers, for the test file that calls it, a fresh pinia and unanswered core mocks before each
 * test, and afterwards the removal of every mounted screen and of the questions left open.
 */
export function setUpViewTests(options: ViewTestOptions = {}): void {
  beforeEach(() => {
    setActivePinia(createPinia())
    if (options.now) {
      vi.useFakeTimers({ toFake: ['Date'] })
      vi.setSystemTime(options.now)
    }
    invoke.mockReset()
    remoteCall.mockReset()
  })

  afterEach(() => {
    for (const wrapper of mounted.splice(0)) {
      // A test may have taken its screen down itself already.
      if (wrapper.element.isConnected) wrapper.unmount()
    }
    while (dialogQueue.length) settleCurrentDialog(false)
    leaveQuestion.answer?.(false)
    if (options.now) vi.useRealTimers()
  })
}

/** Opens the screen a test is about at `path`, its route, beside the `others` it links to, once it has loaded. */
export async function openScreen(path: string, name: string, component: Component, others: RouteRecordRaw[] = []): Promise<VueWrapper> {
  const { wrapper } = await mountView(path, [{ path, name, component }, ...others])
  await flushPromises()
  return wrapper
}
