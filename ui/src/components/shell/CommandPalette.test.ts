import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { viewLoaders } from '@/router/views'
import CommandPalette from './CommandPalette.vue'
import { OPEN_PALETTE_EVENT } from './sidebarState'
import { nextNavigation, routerWithoutScreens } from '@/testing/navigation'

let router: Router
let wrapper: VueWrapper | null = null

beforeEach(async () => {
  router = routerWithoutScreens()
  await router.push('/')
  // jsdom lays nothing out; the palette keeps the highlighted row in view all the same.
  Element.prototype.scrollIntoView = vi.fn()
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

async function palette() {
  wrapper = mount(CommandPalette, { global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

/** Presses a key on the window; answers whether the page kept the browser from handling it. */
async function press(key: string, modifiers: KeyboardEventInit = {}): Promise<boolean> {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers })
  window.dispatchEvent(event)
  await flushPromises()
  return event.defaultPrevented
}

const isOpen = (w: VueWrapper) => w.find('[data-testid="command-palette"]').exists()
const rows = (w: VueWrapper) => w.findAll('[data-testid="command-palette-row"]')
const highlighted = (w: VueWrapper) => w.find('.palette-row.is-highlighted .palette-row-name').text()
const count = (w: VueWrapper) => w.get('[data-testid="command-palette-count"]').text()

async function type(w: VueWrapper, text: string): Promise<void> {
  await w.get('[data-testid="command-palette-input"]').setValue(text)
}

describe('CommandPalette', () => {
  it.each([
    [{ ctrlKey: true }, 'k'],
    [{ metaKey: true }, 'k'],
    [{ ctrlKey: true }, 'K'],
  ])('toggles with %j + %s and keeps the browser out of it', async (modifiers, key) => {
    const w = await palette()
    expect(await press(key, modifiers)).toBe(true)
    expect(isOpen(w)).toBe(true)
    expect(document.activeElement).toBe(w.get('[data-testid="command-palette-input"]').element)
    expect(await press(key, modifiers)).toBe(true)
    expect(isOpen(w)).toBe(false)
  })

  it('ignores K without a modifier and other keys while closed', async () => {
    const w = await palette()
    expect(await press('k')).toBe(false)
    expect(await press('Escape')).toBe(false)
    expect(await press('ArrowDown')).toBe(false)
    expect(await press('Enter')).toBe(false)
    expect(isOpen(w)).toBe(false)
  })

  it('opens on the window event, cleared, with the first entries listed', async () => {
    const w = await palette()
    window.dispatchEvent(new Event(OPEN_PALETTE_EVENT))
    await flushPromises()
    expect(w.get('[role="dialog"]').attributes('aria-label')).toBe('Search navigation')
    expect(rows(w)).toHaveLength(20)
    expect(highlighted(w)).toBe('Dashboard')
    expect(count(w)).toBe('20 results')
    expect(w.get('.palette-row.is-highlighted').text()).toContain('↵')
    expect(w.findAll('.palette-row-enter')).toHaveLength(1)

    await type(w, 'inv')
    await press('ArrowDown')
    await press('Escape')
    expect(isOpen(w)).toBe(false)
    window.dispatchEvent(new Event(OPEN_PALETTE_EVENT))
    await flushPromises()
    expect((w.get('[data-testid="command-palette-input"]').element as HTMLInputElement).value).toBe('')
    expect(highlighted(w)).toBe('Dashboard')
  })

  it('moves with the arrows, wrapping both ways, and opens the highlighted entry with Enter', async () => {
    const w = await palette()
    await press('k', { ctrlKey: true })
    await type(w, 'inv')
    expect(rows(w).map((r) => r.get('.palette-row-name').text())).toEqual([
      'Invoices',
      'Inventory',
      'Inventory Valuation',
    ])
    expect(rows(w)[0].text()).toContain('Sales')
    expect(count(w)).toBe('3 results')

    expect(await press('ArrowUp')).toBe(true)
    expect(highlighted(w)).toBe('Inventory Valuation')
    expect(await press('ArrowDown')).toBe(true)
    expect(highlighted(w)).toBe('Invoices')
    await press('ArrowDown')
    await press('ArrowDown')
    expect(highlighted(w)).toBe('Inventory Valuation')
    expect(Element.prototype.scrollIntoView).toHaveBeenCalled()

    // Typing moves the highlight back to the top.
    await type(w, 'inve')
    expect(highlighted(w)).toBe('Inventory')
    await press('ArrowDown')
    expect(highlighted(w)).toBe('Inventory Valuation')

    const landed = nextNavigation(router)
    expect(await press('Enter')).toBe(true)
    await landed
    expect(router.currentRoute.value.path).toBe('/inventory/valuation')
    expect(isOpen(w)).toBe(false)
  })

  it('moves the focus into the main content of the screen it opens', async () => {
    const main = document.createElement('main')
    main.id = 'main-content'
    main.tabIndex = -1
    document.body.append(main)
    try {
      const w = await palette()
      await press('k', { ctrlKey: true })
      await type(w, 'invoices')
      const landed = nextNavigation(router)
      await press('Enter')
      await landed
      expect(router.currentRoute.value.path).toBe('/invoices')
      await vi.waitFor(() => expect(document.activeElement).toBe(main))
    } finally {
      main.remove()
    }
  })

  it('says so when nothing matches', async () => {
    const w = await palette()
    await press('k', { ctrlKey: true })
    await type(w, 'xyz')
    expect(w.get('[data-testid="command-palette-empty"]').text()).toBe('No matches.')
    expect(count(w)).toBe('0 results')
    await press('ArrowDown')
    await press('Enter')
    expect(router.currentRoute.value.path).toBe('/')
    expect(isOpen(w)).toBe(true)
  })

  it('counts one result in the singular', async () => {
    const w = await palette()
    await press('k', { ctrlKey: true })
    await type(w, 'simplefin')
    expect(count(w)).toBe('1 result')
  })

  it('highlights on hover and opens on click', async () => {
    const w = await palette()
    await press('k', { ctrlKey: true })
    await type(w, 'pay')
    await rows(w)[2].trigger('mousemove')
    expect(highlighted(w)).toBe('Receive Payment')
    // The screen's module is loaded beforehand: the navigation waits for it on a first visit.
    await viewLoaders.EmployeeListView()
    await rows(w)[3].trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/payroll/employees')
    expect(isOpen(w)).toBe(false)
  })

  it('closes from the backdrop and from the Esc button', async () => {
    const w = await palette()
    await press('k', { ctrlKey: true })
    await w.get('[data-testid="command-palette"]').trigger('click')
    expect(isOpen(w)).toBe(false)

    await press('k', { ctrlKey: true })
    await w.get('.palette').trigger('click')
    expect(isOpen(w)).toBe(true)
    const esc = w.get('button[title="Close (Esc)"]')
    expect(esc.text()).toBe('Esc')
    await esc.trigger('click')
    expect(isOpen(w)).toBe(false)
  })

  it('stops listening once it is gone', async () => {
    const w = await palette()
    w.unmount()
    wrapper = null
    expect(await press('k', { ctrlKey: true })).toBe(false)
  })
})
