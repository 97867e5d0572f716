import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { openScreen, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import { useTrackingStore } from '@/stores/tracking'
import ClassesView from './ClassesView.vue'
import { TYPING_PAUSE_MS } from '@/composables/useTypedSearch'

setUpViewTests()
afterEach(() => vi.useRealTimers())

const row = (id: number, name: string, full_name: string, depth: number, parent: [number, string] | null, is_active = true) => ({
  id,
  name,
  description: null as string | null,
  parent_id: parent ? parent[0] : null,
  parent_name: parent ? parent[1] : null,
  is_active,
  depth,
  full_name,
})
const admin = { ...row(5, 'Admin', 'Admin', 0, null), description: '' }
const ops = { ...row(4, 'Operations', 'Operations', 0, null, false), description: 'Back office' }
const sales = row(1, 'Sales', 'Sales', 0, null)
const east = row(2, 'East', 'Sales > East', 1, [1, 'Sales'])
const metro = row(3, 'Metro', 'Sales > East > Metro', 2, [2, 'East'])
const all = [admin, ops, sales, east, metro]

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_classes: () => all,
    create_class: () => 6,
    update_class: () => null,
    delete_class: () => null,
    ...overrides,
  })
}

const open = (): Promise<VueWrapper> => openScreen('/settings/classes', 'classes', ClassesView)

const button = (w: VueWrapper, text: string) => w.findAll('button').find((b) => b.text() === text)!
const labelled = (w: VueWrapper, label: string) => w.findAll('button').find((b) => b.attributes('aria-label') === label)!
const dialogButton = (w: VueWrapper, text: string) =>
  w.get('[data-testid="tag-delete-dialog"]').findAll('button').find((b) => b.text() === text)!
const nameCells = (w: VueWrapper) => w.findAll('[data-testid="class-row"]').map((r) => r.find('td').text())
const parentOffers = (w: VueWrapper) => w.get('#class-parent').findAll('option').map((o) => o.text())
const submit = (w: VueWrapper) =>
  w.get('[data-testid="class-dialog"] form, form[data-testid="class-dialog"]').trigger('submit')

describe('ClassesView', () => {
  it("shows the tree by indentation, with each nested class's path under its name", async () => {
    const calls = core()
    const w = await open()
    expect(callsOf(calls, 'get_classes')).toEqual([{ filter: { is_active: true } }])
    const nbsp = '\u00a0'
    expect(w.findAll('[data-testid="class-row"] td:first-child').map((td) => td.element.textContent)).toEqual([
      'Admin',
      'Operations',
      'Sales',
      `${nbsp.repeat(4)}EastSales > East`,
      `${nbsp.repeat(8)}MetroSales > East > Metro`,
    ])
    expect(w.findAll('[data-testid="class-path"]').map((p) => p.text())).toEqual(['Sales > East', 'Sales > East > Metro'])
    const cells = w.findAll('[data-testid="class-row"]')[1].findAll('td').map((td) => td.text())
    expect(cells.slice(1, 4)).toEqual(['Back office', '-', 'Inactive'])
    expect(w.findAll('[data-testid="class-row"]')[0].findAll('td')[1].text()).toBe('-') // an empty description
    expect(w.findAll('[data-testid="class-row"]')[3].findAll('td')[2].text()).toBe('Sales')
  })

  it('loads at once on a status change and a typing pause after the last key in the search box', async () => {
    vi.useFakeTimers()
    const calls = core()
    const w = await open()
    await w.get('#class-status').setValue('all')
    await w.get('#class-search').setValue('sa')
    vi.advanceTimersByTime(TYPING_PAUSE_MS - 50)
    await w.get('#class-search').setValue('sal')
    vi.advanceTimersByTime(TYPING_PAUSE_MS - 1)
    expect(callsOf(calls, 'get_classes')).toEqual([{ filter: { is_active: true } }, { filter: {} }])
    vi.advanceTimersByTime(1)
    await w.get('#class-status').setValue('inactive')
    expect(callsOf(calls, 'get_classes').slice(2)).toEqual([
      { filter: { search: 'sal' } },
      { filter: { search: 'sal', is_active: false } },
    ])
  })

  it('offers active classes as parents, leaving out the one edited and the paths through its typed name', async () => {
    core()
    const w = await open()
    await button(w, 'New Class').trigger('click')
    expect(parentOffers(w)).toEqual(['None (Top Level)', 'Admin', 'Sales', 'Sales > East', 'Sales > East > Metro'])
    await button(w, 'Cancel').trigger('click')

    await labelled(w, 'Edit Sales').trigger('click')
    expect(parentOffers(w)).toEqual(['None (Top Level)', 'Admin'])
    // Renamed in the form: the test follows the typed name, so the descendants come back.
    await w.get('#class-name').setValue('Sales East')
    expect(parentOffers(w)).toEqual(['None (Top Level)', 'Admin', 'Sales > East', 'Sales > East > Metro'])
  })

  it('creates a class and lists everything again, whatever the filter shows', async () => {
    const calls = core()
    const w = await open()
    await button(w, 'New Class').trigger('click')
    await w.get('#class-name').setValue('West')
    await w.get('#class-parent').setValue(1)
    await submit(w)
    await flushPromises()
    expect(callsOf(calls, 'create_class')).toEqual([
      { class: { name: 'West', description: undefined, parent_id: 1, is_active: true } },
    ])
    expect(callsOf(calls, 'get_classes').at(-1)).toEqual({ filter: {} })
    expect(w.find('[data-testid="class-dialog"]').exists()).toBe(false)
  })

  it('keeps an edited class under a parent it does not offer, and shows a refusal in the dialog', async () => {
    const night = row(7, 'Night', 'Operations > Night', 1, [4, 'Operations'])
    const calls = core({
      get_classes: () => [...all, night],
      update_class: () => Promise.reject('Validation error: Circular reference detected: cannot set parent to a descendant'),
    })
    const w = await open()
    await labelled(w, 'Edit Operations > Night').trigger('click')
    expect(parentOffers(w)).not.toContain('Operations') // inactive
    await w.get('#class-name').setValue('Night Shift')
    await submit(w)
    await flushPromises()
    expect(callsOf(calls, 'update_class')).toEqual([
      { class: { id: 7, name: 'Night Shift', description: null, parent_id: 4, is_active: true } },
    ])
    expect(w.get('[data-testid="class-dialog-error"]').text()).toBe(
      'Validation error: Circular reference detected: cannot set parent to a descendant',
    )
    expect((w.get('#class-name').element as HTMLInputElement).value).toBe('Night Shift')
    expect(callsOf(calls, 'get_classes')).toHaveLength(1) // nothing reloaded
  })

  it('asks before deleting, and keeps a refused delete in its dialog', async () => {
    let refuse = true
    const calls = core({
      delete_class: () =>
        refuse ? Promise.reject('Validation error: Cannot delete class with child classes. Delete or reassign children first.') : null,
    })
    const w = await open()
    await labelled(w, 'Delete Sales').trigger('click')
    expect(w.text()).toContain('Are you sure you want to delete "Sales"? This action cannot be undone.')
    await dialogButton(w, 'Delete').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="tag-delete-error"]').text()).toBe(
      'Validation error: Cannot delete class with child classes. Delete or reassign children first.',
    )
    refuse = false
    await dialogButton(w, 'Delete').trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'delete_class')).toEqual([{ id: 1 }, { id: 1 }])
    expect(w.find('[data-testid="tag-delete-dialog"]').exists()).toBe(false)
    expect(callsOf(calls, 'get_classes').at(-1)).toEqual({ filter: {} })
  })

  it('shows the empty text, and a failed load in place of the last list until a load succeeds', async () => {
    let fail = false
    core({ get_classes: () => (fail ? Promise.reject('Database error: gone') : [sales]) })
    const w = await open()
    expect(nameCells(w)).toEqual(['Sales'])
    fail = true
    await w.get('#class-status').setValue('all')
    await flushPromises()
    expect(w.get('[data-testid="class-list-error"]').text()).toBe('Database error: gone')
    expect(w.find('[data-testid="class-row"]').exists()).toBe(false)
    expect(w.find('[data-testid="class-empty"]').exists()).toBe(false)
    expect(useTrackingStore().error).toBe('Database error: gone')
    fail = false
    core({ get_classes: () => [] })
    await w.get('#class-status').setValue('active')
    await flushPromises()
    expect(w.find('[data-testid="class-list-error"]').exists()).toBe(false)
    expect(w.text()).toContain('No classes found. Create your first class to get started.')
  })
})
