import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { useListSort, type SortDir } from './useListSort'
import SortableTh from '@/components/SortableTh.vue'

describe('useListSort', () => {
  beforeEach(() => {
    localStorage.clear()
  })
  afterEach(() => {
    vi.restoreAllMocks()
  })

  it('starts unsorted, descending, when nothing is stored', () => {
    const { sortBy, sortDir, sortParams } = useListSort('invoices')
    expect([sortBy.value, sortDir.value]).toEqual([null, 'desc'])
    expect(sortParams.value).toEqual({})
  })

  it.each([
    ['number', 'asc'],
    ['customer', 'asc'],
    ['total', 'desc'],
    ['date', 'desc'],
  ])('a first toggle on %s sorts %s', (field, dir) => {
    const { sortDir, toggle } = useListSort('invoices')
    toggle(field)
    expect(sortDir.value).toBe(dir)
  })

  it('flips the direction on the same field and honours its own ascending-first fields', () => {
    const { sortBy, sortDir, toggle, sortParams } = useListSort('vendors', ['name'])
    toggle('name')
    expect(sortParams.value).toEqual({ sort_by: 'name', sort_dir: 'asc' })
    toggle('name')
    expect(sortDir.value).toBe('desc')
    toggle('number')
    expect([sortBy.value, sortDir.value]).toEqual(['number', 'desc'])
  })

  it('remembers the sort per list under list-sort:<name>', () => {
    useListSort('bills').toggle('total')
    expect(JSON.parse(localStorage.getItem('list-sort:bills')!)).toEqual({ by: 'total', dir: 'desc' })
    const again = useListSort('bills')
    expect([again.sortBy.value, again.sortDir.value]).toEqual(['total', 'desc'])
    expect(useListSort('invoices').sortBy.value).toBeNull()
  })

  it.each([
    ['not json'],
    ['null'],
    ['{"by":5,"dir":"asc"}'],
    ['{"by":"total","dir":"up"}'],
    ['{"dir":"asc"}'],
  ])('ignores the stored value %s', (raw) => {
    localStorage.setItem('list-sort:x', raw)
    const { sortBy, sortDir } = useListSort('x')
    expect([sortBy.value, sortDir.value]).toEqual([null, 'desc'])
  })

  it('still sorts when storage fails', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied')
    })
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota')
    })
    const { sortBy, toggle } = useListSort('x')
    expect(() => toggle('number')).not.toThrow()
    expect(sortBy.value).toBe('number')
  })
})

describe('SortableTh', () => {
  function header(props: { sortBy: string | null; sortDir: string; align?: 'left' | 'right' | 'center' }) {
    const table = document.createElement('tr')
    document.body.appendChild(table)
    return mount(SortableTh, { props: { label: 'Due Date', field: 'due_date', ...props, sortDir: props.sortDir as SortDir }, attachTo: table })
  }

  it.each([
    [null, 'desc', 'none', ''],
    ['due_date', 'asc', 'ascending', '▲'],
    ['due_date', 'desc', 'descending', '▼'],
    ['total', 'asc', 'none', ''],
  ])('sortBy %s %s reads as %s with arrow %j', (sortBy, sortDir, aria, arrow) => {
    const w = header({ sortBy, sortDir })
    expect(w.find('th').attributes('aria-sort')).toBe(aria)
    expect(w.find('button').text().replace(/\s+/g, '')).toBe('DueDate' + arrow)
    w.unmount()
  })

  it('offers the sort as a titled button that emits its field', async () => {
    const w = header({ sortBy: null, sortDir: 'desc', align: 'right' })
    const button = w.find('button')
    expect(button.attributes('title')).toBe('Sort by due date')
    await button.trigger('click')
    expect(w.emitted('sort')).toEqual([['due_date']])
    expect(w.find('th').classes()).toContain('sortable-th--right')
    w.unmount()
  })
})
