import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { defineComponent } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { NoSuchRecord, recordIdParam, rowVersionOf, useDocumentForm, type DocumentForm } from './useDocumentForm'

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
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/things/new', component: { template: '<div />' } },
      { path: '/things/:id/edit', component: { template: '<div />' } },
    ],
  })
  await router.push(path)
  await router.isReady()
  let form: DocumentForm | null = null
  wrapper = mount(
    defineComponent({
      setup() {
        form = useDocumentForm()
        return () => null
      },
    }),
    { global: { plugins: [router] } },
  )
  return form!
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
