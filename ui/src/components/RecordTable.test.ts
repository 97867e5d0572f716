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
})
