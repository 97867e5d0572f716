import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { invoke } from '@/testing/invokeMock'
import { openScreen, setUpViewTests } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import LocationsView from './LocationsView.vue'
import { TYPING_PAUSE_MS } from '@/composables/useTypedSearch'

setUpViewTests()
afterEach(() => vi.useRealTimers())

const annex = { id: 2, name: 'Annex', description: 'overflow', address: null, is_active: false }
const main = { id: 1, name: 'Main Office', description: null, address: '1 Main St\nSpringfield', is_active: true }

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_locations: () => [annex, main],
    create_location: () => 3,
    update_location: () => null,
    delete_location: () => null,
    ...overrides,
  })
}

const open = (): Promise<VueWrapper> => openScreen('/settings/locations', 'locations', LocationsView)

const button = (w: VueWrapper, text: string) => w.findAll('button').find((b) => b.text() === text)!
const labelled = (w: VueWrapper, label: string) => w.findAll('button').find((b) => b.attributes('aria-label') === label)!
const submit = (w: VueWrapper) =>
  w.get('[data-testid="location-dialog"] form, form[data-testid="location-dialog"]').trigger('submit')

describe('LocationsView', () => {
  it('lists the locations with their addresses, and promises nothing that is already built', async () => {
    const calls = core()
    const w = await open()
    expect(callsOf(calls, 'get_locations')).toEqual([{ filter: { is_active: true } }])
    const rows = w.findAll('[data-testid="location-row"]').map((r) => r.findAll('td').slice(0, 4).map((td) => td.text()))
    expect(rows).toEqual([
      ['Annex', 'overflow', '-', 'Inactive'],
      ['Main Office', '-', '1 Main St\nSpringfield', 'Active'],
    ])
    // Documents do take a location now: the screen says nothing to the contrary.
    expect(w.text()).not.toContain('cannot yet be tagged')
  })

  it('searches after a pause in typing and on every status change', async () => {
    vi.useFakeTimers()
    const calls = core()
    const w = await open()
    await w.get('#location-search').setValue('dock')
    vi.advanceTimersByTime(TYPING_PAUSE_MS)
    await w.get('#location-status').setValue('all')
    await w.get('#location-search').setValue('')
    vi.advanceTimersByTime(TYPING_PAUSE_MS)
    expect(callsOf(calls, 'get_locations').slice(1)).toEqual([
      { filter: { search: 'dock', is_active: true } },
      { filter: { search: 'dock' } },
      { filter: {} },
    ])
  })

  it('creates and edits a location, listing everything again after each', async () => {
    const calls = core()
    const w = await open()
    await button(w, 'New Location').trigger('click')
    await w.get('#location-name').setValue('Warehouse')
    await w.get('#location-address').setValue('12 Dock St')
    await submit(w)
    await flushPromises()
    expect(callsOf(calls, 'create_location')).toEqual([
      { location: { name: 'Warehouse', description: undefined, address: '12 Dock St', is_active: true } },
    ])
    expect(w.find('[data-testid="location-dialog"]').exists()).toBe(false)

    await labelled(w, 'Edit Annex').trigger('click')
    expect(button(w, 'Update').exists()).toBe(true)
    await w.get('#location-active').setValue(true)
    await submit(w)
    await flushPromises()
    expect(callsOf(calls, 'update_location')).toEqual([
      { location: { id: 2, name: 'Annex', description: 'overflow', address: null, is_active: true } },
    ])
    expect(callsOf(calls, 'get_locations').slice(1)).toEqual([{ filter: {} }, { filter: {} }])
  })

  it('keeps a refused delete in its dialog', async () => {
    const refusal = 'Validation error: Cannot delete location that is used in transactions. Deactivate instead.'
    const calls = core({ delete_location: () => Promise.reject(refusal) })
    const w = await open()
    await labelled(w, 'Delete Main Office').trigger('click')
    expect(w.text()).toContain('Are you sure you want to delete "Main Office"? This action cannot be undone.')
    const dialog = w.get('[data-testid="tag-delete-dialog"]')
    await dialog.findAll('button').find((b) => b.text() === 'Delete')!.trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'delete_location')).toEqual([{ id: 1 }])
    expect(w.get('[data-testid="tag-delete-error"]').text()).toBe(refusal)
    await w.get('[data-testid="tag-delete-dialog"]').findAll('button').find((b) => b.text() === 'Cancel')!.trigger('click')
    expect(w.find('[data-testid="tag-delete-dialog"]').exists()).toBe(false)
    expect(callsOf(calls, 'get_locations')).toHaveLength(1)
  })
})
