/**
 * For the view tests: the elements of a mounted screen by test id, the values of its inputs, and
 * its form sent.
 */
import { expect } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'

const selector = (id: string) => `[data-testid="${id}"]`

/** Every element with the test id. */
export const q = (w: VueWrapper, id: string) => w.findAll(selector(id))
/** The one element with the test id; fails the test when there is none. */
export const one = (w: VueWrapper, id: string) => w.get(selector(id))
/** The first element with the test id, or an empty wrapper (`.exists()` is false). */
export const field = (w: VueWrapper, id: string) => w.find(selector(id))
export const valueOf = (w: VueWrapper, id: string) => (field(w, id).element as HTMLInputElement).value
export const checkedOf = (w: VueWrapper, id: string) => (field(w, id).element as HTMLInputElement).checked

/** Types each value into the element with its test id, one after another in the order given. */
export async function fill(w: VueWrapper, values: Record<string, string>): Promise<void> {
  for (const [id, value] of Object.entries(values)) await one(w, id).setValue(value)
}

/** Sends the screen's form and waits for what follows. */
export async function submit(w: VueWrapper): Promise<void> {
  await w.get('form').trigger('submit')
  await flushPromises()
}

/**
 * A list read in growing pages: it shows the first `first` rows (`<stem>-row`), "Show more"
 * (`<stem>-show-more`) brings them all (`all`), and then no longer offers more.
 */
export async function expectGrowsToAll(w: VueWrapper, stem: string, first: number, all: number): Promise<void> {
  expect(q(w, `${stem}-row`)).toHaveLength(first)
  await one(w, `${stem}-show-more`).trigger('click')
  await flushPromises()
  expect(q(w, `${stem}-row`)).toHaveLength(all)
  expect(q(w, `${stem}-show-more`)).toHaveLength(0)
}
