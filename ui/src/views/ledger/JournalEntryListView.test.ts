import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import JournalEntryListView from './JournalEntryListView.vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import type { JournalEntry } from './types'
import { entry } from './journalEntryFixtures'
import { q } from '@/testing/byTestid'

let router: Router

function core(entries: JournalEntry[], overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_journal_entries: ({ filter }) => entries.slice(0, Number((filter as { per_page: number }).per_page)),
    get_period_closed_through: () => null,
    list_recurring_journal_entries: () => [],
    get_company_settings: () => ({ fiscal_year_start_month: 1 }),
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const view = await mountView('/ledger/journal-entries', [
    { path: '/ledger/journal-entries', component: JournalEntryListView },
    { path: '/ledger/journal-entries/:id/edit', component: stand('edit') },
    { path: '/ledger/journal-entries/new', component: stand('new') },
    { path: '/ledger/recurring-entries', component: stand('recurring') },
  ])
  router = view.router
  return view.wrapper
}

const cells = (w: VueWrapper, row: number) => q(w, 'je-row')[row].findAll('td').map((c) => c.text())

setUpViewTests({ now: new Date(2024, 5, 15, 23, 59) })

describe('the journal entry list', () => {
  it('shows each entry with its sums, source and status', async () => {
    core([
      entry(3, { source_type: 'invoice', description: 'INV-1' }),
      entry(2, { source_type: 'deposit', is_posted: false }),
      entry(1, { is_adjusting: true, description: 'Accrual' }),
    ])
    const w = await open()
    expect(cells(w, 0)).toEqual(['JE-3', 'Jan 31, 2024', 'INV-1', 'Invoice', '$75.00', '$75.00', 'Posted'])
    expect(cells(w, 1)).toEqual(['JE-2', 'Jan 31, 2024', '-', 'deposit', '$75.00', '$75.00', 'Draft'])
    expect(q(w, 'je-row')[2].findAll('.badge').map((b) => b.text())).toEqual(['Manual', 'Adjusting', 'Posted'])
    expect(q(w, 'je-show-more')).toHaveLength(0)
  })

  it('says when there is nothing to show', async () => {
    core([])
    const w = await open()
    expect(q(w, 'je-empty')[0].text()).toContain('No journal entries found.')
    expect(q(w, 'je-empty')[0].find('a').text()).toBe('Create your first journal entry')
  })

  it('grows the page by a hundred, and Apply Filters starts again from a hundred', async () => {
    const many = Array.from({ length: 150 }, (_, i) => entry(i + 1))
    const calls = core(many)
    const w = await open()
    expect(q(w, 'je-row')).toHaveLength(100)
    await q(w, 'je-show-more')[0].trigger('click')
    await flushPromises()
    expect(q(w, 'je-row')).toHaveLength(150)
    expect(q(w, 'je-show-more')).toHaveLength(0)

    await w.find('[data-testid="je-filter-status"]').setValue('false')
    await w.find('[data-testid="je-filter-from"]').setValue('2024-01-01')
    await w.find('[data-testid="je-filter-from"]').trigger('blur')
    await q(w, 'je-filter-apply')[0].trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'get_journal_entries').map((a) => a.filter)).toEqual([
      { per_page: 100 },
      { per_page: 200 },
      { per_page: 100, date_from: '2024-01-01', is_posted: false },
    ])
  })

  it.each([
    [1, '1 recurring entry is due to post →'],
    [3, '3 recurring entries are due to post →'],
  ])('announces %i due recurring entries', async (count, text) => {
    const due = Array.from({ length: count }, (_, i) => ({ is_active: true, next_run_date: '2024-06-15', end_date: null, name: `r${i}` }))
    const notYet = { is_active: true, next_run_date: '2024-06-16', end_date: null, name: 'later' }
    core([], { list_recurring_journal_entries: () => [...due, notYet] })
    const w = await open()
    expect(q(w, 'je-due-banner')[0].text()).toBe(text)
  })
})

describe('the entry dialogs', () => {
  it('offers edit and reverse for a manual entry and reverses it with the trimmed reason', async () => {
    const calls = core([entry(5, { description: 'Rent' })], { reverse_journal_entry: () => 6 })
    const w = await open()
    await q(w, 'je-row')[0].trigger('click')
    const detail = q(w, 'journal-entry-detail')[0]
    expect(detail.find('h2').text()).toBe('Journal Entry JE-5')
    expect(q(w, 'journal-entry-detail-line').map((l) => l.findAll('td').map((c) => c.text()))).toEqual([
      ['6100 Rent', '-', '$75.00', ''],
      ['1000 Cash', 'paid', '', '$75.00'],
    ])
    await q(w, 'journal-entry-reverse')[0].trigger('click')
    const reverse = q(w, 'reverse-dialog')[0]
    expect((reverse.find('[data-testid="reverse-date"]').element as HTMLInputElement).value).toBe('06/15/2024')
    await reverse.findAll('button').find((b) => b.text() === 'First of the next month')!.trigger('click')
    await reverse.find('[data-testid="reverse-reason"]').setValue('  Accrual reversal  ')
    await reverse.find('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'reverse_journal_entry')).toEqual([{ entryId: 5, date: '2024-02-01', memo: 'Accrual reversal' }])
    expect(q(w, 'reverse-dialog')).toHaveLength(0)
    expect(q(w, 'journal-entry-detail')).toHaveLength(0)
    expect(callsOf(calls, 'get_journal_entries')).toHaveLength(2)
  })

  it('keeps the reverse dialog open with the refusal', async () => {
    core([entry(5)], {
      reverse_journal_entry: () => {
        throw 'Validation error: This entry has already been reversed.'
      },
    })
    const w = await open()
    await q(w, 'je-row')[0].trigger('click')
    await q(w, 'journal-entry-reverse')[0].trigger('click')
    await q(w, 'reverse-dialog')[0].find('form').trigger('submit')
    await flushPromises()
    expect(q(w, 'reverse-error')[0].text()).toBe('Validation error: This entry has already been reversed.')
    expect(document.activeElement).toBe(q(w, 'reverse-error')[0].element)
  })

  it.each([
    ['invoice', 'Correct this by voiding its source document.', 'Source: Invoice'],
    ['reversal', 'This is a reversal entry.', 'Source: reversal'],
  ])('an entry made by %s cannot be edited here', async (source, text, sourceText) => {
    core([entry(8, { source_type: source })])
    const w = await open()
    await q(w, 'je-row')[0].trigger('click')
    const detail = q(w, 'journal-entry-detail')[0]
    expect(q(w, 'journal-entry-edit')).toHaveLength(0)
    expect(q(w, 'journal-entry-reverse')).toHaveLength(0)
    expect(detail.text()).toContain(text)
    expect(detail.text()).toContain(sourceText)
  })

  it('opens the edit form of an editable entry', async () => {
    core([entry(4, { source_type: 'bank_register' })])
    const w = await open()
    await q(w, 'je-row')[0].trigger('click')
    await q(w, 'journal-entry-edit')[0].trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/ledger/journal-entries/4/edit')
  })
})

describe('closing the books', () => {
  it('suggests the end of the last fiscal year, closes through it, and reads the date again', async () => {
    let closed: string | null = null
    const calls = core([], {
      get_period_closed_through: () => closed,
      close_period_through: ({ date }) => {
        closed = date as string
        return null
      },
    })
    const w = await open()
    expect(q(w, 'je-closed-through')[0].text()).toMatch(/^No period is closed\./)
    expect(q(w, 'je-reopen-period')).toHaveLength(0)
    await q(w, 'je-close-period')[0].trigger('click')
    await flushPromises()
    const date = () => (w.find('[data-testid="close-period-date"]').element as HTMLInputElement).value
    expect(date()).toBe('12/31/2023')
    expect(q(w, 'close-period-month')[0].text()).toBe('End of last month (May 31, 2024)')
    await q(w, 'close-period-month')[0].trigger('click')
    expect(date()).toBe('05/31/2024')
    await w.find('#close-period-form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'close_period_through')).toEqual([{ date: '2024-05-31' }])
    expect(q(w, 'close-period-dialog')).toHaveLength(0)
    expect(q(w, 'je-closed-through')[0].text()).toMatch(/^Closed through May 31, 2024\./)
    // Only the date is read again, not the entries.
    expect(callsOf(calls, 'get_journal_entries')).toHaveLength(1)
  })

  it('suggests the end of last month once the last fiscal year is closed, and shows a refusal', async () => {
    core([], {
      get_period_closed_through: () => '2023-12-31',
      close_period_through: () => {
        throw 'Validation error: The books are already closed through 2023-12-31.'
      },
    })
    const w = await open()
    await q(w, 'je-close-period')[0].trigger('click')
    await flushPromises()
    expect((w.find('[data-testid="close-period-date"]').element as HTMLInputElement).value).toBe('05/31/2024')
    await w.find('#close-period-form').trigger('submit')
    await flushPromises()
    expect(q(w, 'close-period-error')[0].text()).toBe('Validation error: The books are already closed through 2023-12-31.')
  })

  it('reopens everything when the date is left blank', async () => {
    let closed: string | null = '2024-03-31'
    const calls = core([], {
      get_period_closed_through: () => closed,
      reopen_period: ({ date }) => {
        closed = (date as string | null) ?? null
        return null
      },
    })
    const w = await open()
    await q(w, 'je-reopen-period')[0].trigger('click')
    expect(q(w, 'close-period-dialog')[0].find('h2').text()).toBe('Reopen the books')
    await w.find('#close-period-form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'reopen_period')).toEqual([{ date: null }])
    expect(q(w, 'je-reopen-period')).toHaveLength(0)
  })
})
