import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { defineComponent, h, ref } from 'vue'
import { RouterView, createMemoryHistory, createRouter, useRoute, type Router } from 'vue-router'
import {
  NoSuchRecord,
  onRecordChange,
  openingTurns,
  recordIdParam,
  refill,
  rowVersionOf,
  useDocumentForm,
  type DocumentForm,
} from './useDocumentForm'
import { usedOnRecordRoute } from '@/testing/recordRoutes'

describe('the record an id in a path names', () => {
  it.each([
    ['7', 7],
    [['12', '13'], 12],
    ['-2', -2],
    ['0', null],
    ['abc', null],
    ['1.5', null],
    ['1e400', null],
    ['9007199254740993', null],
    ['', null],
    ['  ', null],
    [undefined, null],
  ])('reads %j as %j', (raw, id) => {
    expect(recordIdParam(raw)).toBe(id)
  })
})

describe('the version a read record carries', () => {
  it.each([
    [{ id: 1, row_version: 0 }, 0],
    [{ id: 1, row_version: 12 }, 12],
    [{ id: 1 }, null],
    [{ id: 1, row_version: '12' }, null],
    [{ id: 1, row_version: 1.5 }, null],
    [null, null],
    [7, null],
  ])('reads %j as %j', (record, version) => {
    expect(rowVersionOf(record)).toBe(version)
  })
})

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

/** The form's state as a screen on `path` sees it. */
async function formOn(path: string): Promise<DocumentForm> {
  const on = await usedOnRecordRoute(path, useDocumentForm)
  wrapper = on.wrapper
  return on.used
}

describe('a record form', () => {
  it('on the new route reads nothing and saves', async () => {
    const form = await formOn('/things/new')
    expect([form.isEdit.value, form.recordId.value, form.loading.value]).toEqual([false, null, false])
    const reads: number[] = []
    expect(await form.load(async (id) => reads.push(id))).toBeUndefined()
    expect(reads).toEqual([])
    expect(await form.save(async () => 'created')).toBe('created')
  })

  it('on the edit route reads the record, loading until the reply', async () => {
    const form = await formOn('/things/42/edit')
    expect([form.isEdit.value, form.recordId.value, form.loading.value]).toEqual([true, 42, true])
    let answer: (v: string) => void = () => {}
    const reading = form.load((id) => new Promise<string>((resolve) => (answer = (v) => resolve(`${v} ${id}`))))
    expect(form.loading.value).toBe(true)
    answer('record')
    expect(await reading).toBe('record 42')
    expect(form.loading.value).toBe(false)
  })

  it('stops loading when the read fails, and hands the failure on', async () => {
    const form = await formOn('/things/42/edit')
    await expect(form.load(() => Promise.reject(new Error('gone')))).rejects.toThrow('gone')
    expect(form.loading.value).toBe(false)
  })

  it('on an edit route that names no record neither reads nor saves, and is still an edit', async () => {
    const form = await formOn('/things/abc/edit')
    expect([form.isEdit.value, form.recordId.value]).toEqual([true, null])
    let ran = false
    const touch = async () => {
      ran = true
    }
    await expect(form.load(touch)).rejects.toBeInstanceOf(NoSuchRecord)
    expect(form.loading.value).toBe(false)
    await expect(form.save(touch)).rejects.toBeInstanceOf(NoSuchRecord)
    expect(ran).toBe(false)
    expect(form.saving.value).toBe(false)
  })

  it('saves one at a time, and is ready to save again after a failure', async () => {
    const form = await formOn('/things/42/edit')
    let finish: () => void = () => {}
    const first = form.save(() => new Promise<string>((resolve) => (finish = () => resolve('saved'))))
    expect(form.saving.value).toBe(true)
    let second = false
    expect(
      await form.save(async () => {
        second = true
      }),
    ).toBeUndefined()
    expect(second).toBe(false)
    finish()
    expect(await first).toBe('saved')
    expect(form.saving.value).toBe(false)
    await expect(form.save(() => Promise.reject(new Error('refused')))).rejects.toThrow('refused')
    expect(form.saving.value).toBe(false)
    await flushPromises()
    expect(await form.save(async () => 'again')).toBe('again')
  })
})

interface Stored {
  id: number
  name: string
  row_version: number
}

/**
 * A record form as the router shows it: one view on /things/new and /things/:id/edit, another on
 * /others/:id. It fills its record for whatever address it is on, as a form view does, from reads
 * that answer when the test says so.
 */
async function routedForm(start: string, query: readonly string[] = []) {
  const reads: { id: number; answer: (r: Stored | Error) => void }[] = []
  const opened: string[] = []
  let form: DocumentForm | null = null
  const shown = ref<Stored>({ id: 0, name: '', row_version: 0 })
  const Form = defineComponent({
    setup() {
      form = useDocumentForm()
      const route = useRoute()
      const blank = () => ({ id: 0, name: '', row_version: 0 })
      async function open(): Promise<void> {
        const copy = route.query.copy
        opened.push(form!.isEdit.value ? `edit ${form!.recordId.value}` : copy ? `copy of ${copy}` : 'new')
        try {
          const stored = await form!.load(
            (id) => new Promise<Stored>((resolve, reject) => reads.push({ id, answer: (r) => (r instanceof Error ? reject(r) : resolve(r)) })),
          )
          if (stored) shown.value = stored
        } catch {
          // Told in loadError.
        }
      }
      void open()
      onRecordChange(
        () => {
          shown.value = blank()
          return open()
        },
        ['id'],
        query,
      )
      return () => h('p', shown.value.name)
    },
  })
  const router: Router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/things/new', component: Form },
      { path: '/things/:id/edit', component: Form },
      { path: '/others/:id', component: { render: () => h('p', 'other') } },
    ],
  })
  await router.push(start)
  await router.isReady()
  wrapper = mount({ render: () => h(RouterView) }, { global: { plugins: [router] } })
  await flushPromises()
  const answer = async (id: number, reply: Stored | Error | string) => {
    const read = reads.find((r) => r.id === id)!
    reads.splice(reads.indexOf(read), 1)
    read.answer(typeof reply === 'string' ? { id, name: reply, row_version: id * 10 } : reply)
    await flushPromises()
  }
  const go = async (path: string) => {
    await router.push(path)
    await flushPromises()
  }
  return { form: () => form!, opened, reads, answer, go, text: () => wrapper!.text() }
}

describe('a record form the address moves on under', () => {
  it('opens again for each record it moves to, and for the new form, never for the same record', async () => {
    const f = await routedForm('/things/1/edit')
    await f.answer(1, 'Acme')
    expect(f.text()).toBe('Acme')

    await f.go('/things/new')
    expect([f.text(), f.form().isEdit.value, f.form().loading.value, f.form().rowVersion.value]).toEqual(['', false, false, null])

    await f.go('/things/2/edit')
    expect(f.form().loading.value).toBe(true)
    await f.answer(2, 'Bolt')
    expect([f.text(), f.form().loading.value, f.form().rowVersion.value]).toEqual(['Bolt', false, 20])

    await f.go('/things/2/edit?tab=notes')
    expect(f.opened).toEqual(['edit 1', 'new', 'edit 2'])
  })

  it('reads nothing for an address that takes it off the screen', async () => {
    const f = await routedForm('/things/1/edit')
    await f.answer(1, 'Acme')
    await f.go('/others/5')
    expect([f.text(), f.opened, f.reads]).toEqual(['other', ['edit 1'], []])
  })

  it('drops the answer of a record the address has left, whenever it comes', async () => {
    const f = await routedForm('/things/1/edit')
    await f.go('/things/2/edit')
    await f.answer(2, 'Bolt')
    await f.answer(1, 'Acme')
    expect([f.text(), f.form().rowVersion.value, f.form().loading.value]).toEqual(['Bolt', 20, false])

    // Still reading the first when the second answers: loading waits for the read of the address.
    await f.go('/things/3/edit')
    await f.go('/things/4/edit')
    await f.answer(3, new Error('gone'))
    expect([f.form().loading.value, f.form().loadError.value]).toEqual([true, null])
    await f.answer(4, 'Cog')
    expect([f.text(), f.form().loading.value, f.form().loadError.value]).toEqual(['Cog', false, null])
  })

  it('opens again when a query value it fills from changes, and for no other', async () => {
    const f = await routedForm('/things/new?copy=1', ['copy'])
    await f.go('/things/new?copy=2')
    await f.go('/things/new?copy=2&tab=notes')
    await f.go('/things/new')
    await f.go('/things/new?copy=2')
    await f.go('/things/5/edit?copy=2')
    expect(f.opened).toEqual(['copy of 1', 'copy of 2', 'new', 'copy of 2', 'edit 5'])
  })

  it('does not carry the failed read of one record to the next', async () => {
    const f = await routedForm('/things/1/edit')
    await f.answer(1, new Error('Not found'))
    expect(f.form().loadError.value).toBe('Not found')
    await f.go('/things/new')
    expect(f.form().loadError.value).toBeNull()
    await f.go('/things/2/edit')
    await f.answer(2, 'Bolt')
    expect([f.text(), f.form().loadError.value]).toEqual(['Bolt', null])
  })
})

describe('the turns of a screen that opens again', () => {
  it('takes only the latest opening as current', () => {
    const turns = openingTurns()
    const first = turns.next()
    expect(first()).toBe(true)
    const second = turns.next()
    expect([first(), second()]).toEqual([false, true])
  })
})

describe('refilling a form record in place', () => {
  it('drops what a read record brought beside the fresh fields', () => {
    const form: { name: string; id?: number; created_at?: string } = { name: 'Acme', id: 7, created_at: 'x' }
    refill(form, { name: '' })
    expect(form).toEqual({ name: '' })
  })
})
