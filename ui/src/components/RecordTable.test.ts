import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import RecordTable from './RecordTable.vue'

const columns = [
  { key: 'name', label: 'Name' },
  { key: 'amount', label: 'Amount', align: 'right' as const },
]
const rows = [
  { id: 1, name: 'Rent' },
  { id: 2, name: 'Power' },
]

function table(props: Record<string, unknown>) {
  return mount(RecordTable, {
    props: {
      columns,
      rows,
      rowKey: (row: unknown) => (row as { id: number }).id,
      rowTestid: 'row',
      emptyTestid: 'empty',
      loadingTestid: 'loading',
      errorTestid: 'error',
      ...props,
    },
    slots: { row: '<td>{{ params.row.name }}</td><td>-</td>' },
  })
}

const shown = (w: ReturnType<typeof table>) => ({
  rows: w.findAll('[data-testid="row"]').map((r) => r.find('td').text()),
  empty: w.find('[data-testid="empty"]').exists(),
  loading: w.find('[data-testid="loading"]').exists(),
  error: w.find('[data-testid="error"]').exists() ? w.get('[data-testid="error"]').text() : null,
})

describe('the record table', () => {
  it.each([
    ['rows', {}, { rows: ['Rent', 'Power'], empty: false, loading: false, error: null }],
    ['no rows', { rows: [] }, { rows: [], empty: true, loading: false, error: null }],
    ['the first answer awaited', { rows: [], loading: true }, { rows: [], empty: false, loading: true, error: null }],
    ['rows kept while a new read is on its way', { loading: true }, { rows: ['Rent', 'Power'], empty: false, loading: false, error: null }],
    ['a failed read, with rows from before', { error: 'Database error: gone' }, { rows: [], empty: false, loading: false, error: 'Database error: gone' }],
    ['a failed read said elsewhere', { failed: true }, { rows: [], empty: false, loading: false, error: null }],
    ['a read again after a failure', { error: 'Database error: gone', loading: true }, { rows: [], empty: false, loading: true, error: null }],
  ])('shows %s', (_, props, expected) => {
    expect(shown(table(props))).toEqual(expected)
  })

  it('spans every column with the failure, read out as an alert', () => {
    const cell = table({ error: 'Database error: gone' }).get('[data-testid="error"]')
    expect(cell.attributes('colspan')).toBe('2')
    expect(cell.attributes('role')).toBe('alert')
  })

  it.each([
    ['rows', {}, true],
    ['a failed read', { error: 'Database error: gone' }, false],
    ['a failed read said elsewhere', { failed: true }, false],
  ])('shows the totals under %s only when the rows are shown', (_, props, shownTotals) => {
    const w = mount(RecordTable, {
      props: { columns, rows, ...props },
      slots: { row: '<td>{{ params.row.name }}</td><td>-</td>', foot: '<tfoot><tr data-testid="total"><td>Total</td></tr></tfoot>' },
    })
    expect(w.find('[data-testid="total"]').exists()).toBe(shownTotals)
  })
})

describe('the record table’s rows', () => {
  function opening() {
    return mount(RecordTable, {
      attachTo: document.body,
      props: {
        columns,
        rows: [...rows, { id: 3, name: 'Water' }],
        rowKey: (row: unknown) => (row as { id: number }).id,
        clickable: true,
        rowAttrs: (row: unknown, index: number) => ({ 'data-testid': `row-${(row as { id: number }).id}`, 'aria-rowindex': index + 2 }),
      },
      slots: { row: '<td>{{ params.row.name }}</td><td><button type="button">Edit</button></td>' },
    })
  }
  const focused = () => (document.activeElement as HTMLElement | null)?.dataset.testid

  it('gives each row its own attributes', () => {
    const w = opening()
    expect(w.findAll('tbody tr').map((r) => [r.attributes('data-testid'), r.attributes('aria-rowindex')])).toEqual([
      ['row-1', '2'],
      ['row-2', '3'],
      ['row-3', '4'],
    ])
    w.unmount()
  })

  it('moves between rows with the arrow, Home and End keys, stopping at the ends, and opens on Enter', async () => {
    const w = opening()
    const row = (id: number) => w.get(`[data-testid="row-${id}"]`)
    ;(row(1).element as HTMLElement).focus()
    const press = async (key: string) => (document.activeElement as HTMLElement).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }))
    const path: (string | undefined)[] = []
    for (const key of ['ArrowUp', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Home', 'End', 'ArrowUp']) {
      await press(key)
      path.push(focused())
    }
    expect(path).toEqual(['row-1', 'row-2', 'row-3', 'row-3', 'row-1', 'row-3', 'row-2'])
    await row(2).trigger('keydown', { key: 'Enter' })
    expect(w.emitted('open')).toEqual([[{ id: 2, name: 'Power' }]])
    w.unmount()
  })

  it('leaves the keys of a control inside a row alone', async () => {
    const w = opening()
    const button = w.get('[data-testid="row-1"] button').element as HTMLElement
    button.focus()
    const key = new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true })
    button.dispatchEvent(key)
    expect(focused()).toBeUndefined()
    expect(document.activeElement).toBe(button)
    expect(key.defaultPrevented).toBe(false)
    await w.get('[data-testid="row-1"] button').trigger('keydown', { key: 'Enter' })
    expect(w.emitted('open')).toBeUndefined()
    w.unmount()
  })

  it('does not move the focus in a table whose rows do not open', async () => {
    const w = table({})
    const key = new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true })
    w.get('[data-testid="row"]').element.dispatchEvent(key)
    expect(key.defaultPrevented).toBe(false)
    expect(w.find('tr[tabindex]').exists()).toBe(false)
  })
})

describe('the record table’s test ids and row keys', () => {
  const ids = (w: ReturnType<typeof mount>) => w.findAll('[data-testid]').map((e) => e.attributes('data-testid'))

  it.each([
    ['rows', { stem: 'bill' }, ['bill-table', 'bill-row', 'bill-row']],
    ['no rows', { stem: 'bill', rows: [] }, ['bill-table', 'bill-empty']],
    ['the first answer awaited', { stem: 'bill', rows: [], loading: true }, ['bill-table', 'bill-loading']],
    ['a failed read', { stem: 'bill', error: 'Database error: gone' }, ['bill-table', 'bill-error']],
    ['ids given one by one over the stem', { stem: 'bill', rowTestid: 'bill-line', errorTestid: 'bill-list-error', error: 'x' }, ['bill-table', 'bill-list-error']],
    ['ids given one by one over the stem, rows', { stem: 'bill', rowTestid: 'bill-line' }, ['bill-table', 'bill-line', 'bill-line']],
    ['no stem and no ids', { rows: [] }, []],
  ])('names its parts from the stem: %s', (_, props, expected) => {
    const w = mount(RecordTable, { props: { columns, rows, ...props }, slots: { row: '<td>{{ params.row.name }}</td><td />' } })
    expect(ids(w)).toEqual(expected)
  })

  it('keys rows by their id when given no key, so a row keeps its element when the list is sorted again', async () => {
    const w = mount(RecordTable, { props: { columns, rows }, slots: { row: '<td>{{ params.row.name }}</td><td />' } })
    const rent = w.findAll('tbody tr')[0].element
    await w.setProps({ rows: [rows[1], rows[0]] })
    expect(w.findAll('tbody tr').map((r) => r.text())).toEqual(['Power', 'Rent'])
    expect(w.findAll('tbody tr')[1].element).toBe(rent)
  })

  it('keys rows with no id by their place, and a given key wins over the id', async () => {
    const plain = mount(RecordTable, {
      props: { columns, rows: [{ name: 'Rent' }, { name: 'Power' }] },
      slots: { row: '<td>{{ params.row.name }}</td><td />' },
    })
    expect(plain.findAll('tbody tr').map((r) => r.text())).toEqual(['Rent', 'Power'])
    const byName = mount(RecordTable, {
      props: { columns, rows: [{ id: 1, name: 'Rent' }, { id: 1, name: 'Power' }], rowKey: (row: unknown) => (row as { name: string }).name },
      slots: { row: '<td>{{ params.row.name }}</td><td />' },
    })
    const power = byName.findAll('tbody tr')[1].element
    await byName.setProps({ rows: [{ id: 1, name: 'Power' }, { id: 1, name: 'Rent' }] })
    expect(byName.findAll('tbody tr')[0].element).toBe(power)
  })
})

describe('the record table’s empty list and footer', () => {
  it.each([
    ['the default text', {}, {}, 'No records found'],
    ['its own text', { emptyText: 'No bills yet.' }, {}, 'No bills yet.'],
    ['its own markup', { emptyText: '' }, { empty: '<em>Nothing owed</em>' }, 'Nothing owed'],
    ['nothing, when the screen says so elsewhere', { emptyText: '' }, {}, null],
  ])('shows %s for no rows', (_, props, slots, expected) => {
    const w = mount(RecordTable, {
      props: { columns, rows: [], rowKey: () => 0, emptyTestid: 'empty', ...props },
      slots: { row: '<td />', ...slots },
    })
    expect(w.find('[data-testid="empty"]').exists() ? w.get('[data-testid="empty"]').text() : null).toBe(expected)
    expect(w.findAll('tbody tr')).toHaveLength(expected === null ? 0 : 1)
  })

  it('draws no rows for a list left out of an answer', () => {
    const w = mount(RecordTable, {
      props: { columns, rows: undefined as unknown as never[], rowKey: () => 0, emptyText: '' },
      slots: { row: '<td />' },
    })
    expect(w.findAll('tbody tr')).toHaveLength(0)
  })

  it('puts a footer of totals under the rows', () => {
    const w = mount(RecordTable, {
      props: { columns, rows, rowKey: (row: unknown) => (row as { id: number }).id },
      slots: { row: '<td>{{ params.row.name }}</td><td />', foot: '<tfoot><tr><th>Total</th><th>30.00</th></tr></tfoot>' },
    })
    expect(w.get('table > tfoot').text()).toBe('Total30.00')
    expect(w.findAll('tbody tr')).toHaveLength(2)
  })
})

describe('the record table’s headings and caption', () => {
  it('keeps hidden headings for screen readers and titles the table by its caption', () => {
    const w = mount(RecordTable, {
      props: { columns, rows, rowKey: (row: unknown) => (row as { id: number }).id, headingsHidden: true, caption: 'Products' },
      slots: { row: '<td>{{ params.row.name }}</td><td />' },
    })
    expect(w.get('thead').classes()).toContain('sr-only')
    expect(w.findAll('th').map((th) => th.text())).toEqual(['Name', 'Amount'])
    expect(w.get('caption').text()).toBe('Products')
    expect(mount(RecordTable, { props: { columns, rows: [], rowKey: () => 0 }, slots: { row: '<td />' } }).find('caption').exists()).toBe(false)
  })

  it('names a column of row buttons to screen readers only', () => {
    const w = mount(RecordTable, {
      props: { columns: [...columns, { key: 'actions', label: 'Actions', hideLabel: true }], rows, rowKey: (row: unknown) => (row as { id: number }).id },
      slots: { row: '<td>{{ params.row.name }}</td><td /><td><button>Edit</button></td>' },
    })
    const actions = w.findAll('th')[2]
    expect(actions.text()).toBe('Actions')
    expect(actions.get('span').classes()).toEqual(['sr-only'])
    expect(w.findAll('th')[0].find('span').exists()).toBe(false)
  })
})

describe('the record table of a long list', () => {
  const keyed = (row: unknown) => (row as { id: number }).id
  const named = { row: '<td>{{ params.row.name }}</td><td />' }

  it('carries the pager of a list read a page at a time, and asks for the page chosen', async () => {
    const w = mount(RecordTable, {
      props: { columns, rows, rowKey: keyed, paging: { page: 2, perPage: 2, total: 5, testid: 'pager' } },
      slots: named,
    })
    expect(w.get('[data-testid="pager-count"]').text()).toBe('3–4 of 5 lines')
    expect(w.get('tfoot td').attributes('colspan')).toBe('2')
    await w.get('[data-testid="pager-next"]').trigger('click')
    await w.get('[data-testid="pager-prev"]').trigger('click')
    expect(w.emitted('page')).toEqual([[3], [1]])
    expect(mount(RecordTable, { props: { columns, rows, rowKey: keyed }, slots: named }).find('tfoot').exists()).toBe(false)
  })

  const many = Array.from({ length: 1000 }, (_, i) => ({ id: i, name: `Line ${i}` }))
  const windowed = (props: Record<string, unknown>) =>
    mount(RecordTable, {
      props: {
        columns,
        rows: [],
        rowKey: keyed,
        rowTestid: 'row',
        errorTestid: 'error',
        windowed: { count: many.length, rowAt: (i: number) => (i % 2 ? undefined : many[i]), rowHeight: 20, height: 100 },
        ...props,
      },
      slots: named,
    })

  it('draws a window of a list too long to draw whole, asks for the rows it is about to draw, and marks those not yet fetched', () => {
    const w = windowed({ rowClass: (row: unknown) => `kind-${keyed(row) % 3}` })
    const drawn = w.findAll('[data-testid="row"]')
    expect(drawn.length).toBeGreaterThan(0)
    expect(drawn.length).toBeLessThan(50)
    expect(drawn.map((r) => r.text()).slice(0, 3)).toEqual(['Line 0', 'Line 2', 'Line 4'])
    expect(drawn[1].classes()).toContain('kind-2')
    expect(w.findAll('[data-testid="windowed-pending"]').length).toBeGreaterThan(0)
    expect(w.findAll('thead th').map((th) => th.text())).toEqual(['Name', 'Amount'])
    const [first, end] = w.emitted('range')![0] as [number, number]
    expect(first).toBe(0)
    expect(end).toBe(drawn.length + w.findAll('[data-testid="windowed-pending"]').length)
  })

  it('shows a failed read of a windowed list in the plain table, with none of its rows', () => {
    const w = windowed({ error: 'Database error: gone' })
    expect(w.get('[data-testid="error"]').text()).toBe('Database error: gone')
    expect(w.findAll('[data-testid="row"]')).toHaveLength(0)
    expect(w.find('.windowed-table').exists()).toBe(false)
  })
})
