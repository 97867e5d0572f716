import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { dialogQueue, settleCurrentDialog } from '@/stores/dialogs'
import RecurringJournalEntriesView from './RecurringJournalEntriesView.vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import type { RecurringJournalEntry } from './types'
import { q } from '@/testing/byTestid'

function template(id: number, fields: Partial<RecurringJournalEntry> = {}): RecurringJournalEntry {
  return {
    id,
    name: `Template ${id}`,
    frequency: 'monthly',
    interval_count: 1,
    next_run_date: '2024-06-15',
    end_date: null,
    last_run_date: null,
    memo: null,
    is_adjusting: false,
    lines: [
      { id: null, account_id: 3, description: null, debit_amount: 500, credit_amount: 0, line_order: 1, class_id: null, location_id: null },
      { id: null, account_id: 99, description: null, debit_amount: 0, credit_amount: 500, line_order: 2, class_id: null, location_id: null },
    ],
    is_active: true,
    total: 500,
    ...fields,
  }
}

function core(list: RecurringJournalEntry[], overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_accounts: () => [{ id: 3, account_number: '6200', name: 'Depreciation' }],
    list_recurring_journal_entries: () => list,
    ...overrides,
  })
}

async function open(): Promise<VueWrapper> {
  const view = await mountView('/ledger/recurring-entries', [
    { path: '/ledger/recurring-entries', component: RecurringJournalEntriesView },
    { path: '/ledger/journal-entries', component: stand('list') },
  ])
  return view.wrapper
}

const posted = (name: string, entry_date: string) => ({
  recurring_entry_id: 1,
  name,
  journal_entry_id: 10,
  entry_number: 'JE-0A1B2C3D',
  entry_date,
  total: 500,
})

setUpViewTests({ now: new Date(2024, 5, 15, 0, 5) })

describe('the recurring entries screen', () => {
  it('has nothing to post while the list is empty', async () => {
    core([])
    const w = await open()
    const main = q(w, 'rje-post-due')[0]
    expect(main.text()).toBe('Nothing due')
    expect(main.attributes('disabled')).toBeDefined()
    expect(q(w, 'rje-empty')[0].text()).toBe('No recurring entries. Open a journal entry and choose Make recurring.')
  })

  it('shows each template with its schedule, next date and lines', async () => {
    core([
      template(1, { memo: 'Straight line', end_date: '2024-12-31', interval_count: 2, last_run_date: '2024-04-15' }),
      template(2, { next_run_date: '2024-07-01', end_date: '2024-06-30' }),
      template(3, { is_active: false }),
      template(4, { next_run_date: '2024-06-16', frequency: 'weekly' }),
    ])
    const w = await open()
    const rows = q(w, 'rje-row')
    // Each cell's lines, as the user reads them.
    const cells = (i: number) =>
      rows[i].findAll('td').map((c) => {
        const parts = c.findAll('div')
        const text = (d: (typeof parts)[number]) => {
          const spans = d.findAll('span')
          return spans.length ? spans.map((x) => x.text()).join(' ') : d.text()
        }
        return parts.length ? parts.map(text).join(' | ') : c.text()
      })
    expect(cells(0).slice(0, 5)).toEqual([
      'Template 1 | Straight line',
      'Every 2 months | until Dec 31, 2024',
      'Jun 15, 2024 | last Apr 15, 2024',
      '6200 Depreciation Dr $500.00 | Account 99 Cr $500.00',
      '$500.00',
    ])
    expect(rows[0].find('[data-testid="rje-next"]').classes()).toContain('rje-due')
    // Ended: no next entry to post.
    expect(rows[1].find('[data-testid="rje-next"]').text()).toBe('Ended')
    expect(rows[1].find('[data-testid="rje-post-next"]').exists()).toBe(false)
    // Paused: resumable, not due.
    expect(rows[2].find('[data-testid="rje-toggle"]').text()).toBe('Resume')
    expect(rows[2].find('[data-testid="rje-post-next"]').exists()).toBe(false)
    // Tomorrow is not due, at any hour.
    expect(rows[3].find('[data-testid="rje-next"]').classes()).not.toContain('rje-due')
    expect(q(w, 'rje-post-due')[0].text()).toBe('Post 1 due')
  })

  it.each([
    [[], 'Nothing was due.'],
    [[posted('Rent', '2024-06-01')], 'Posted 1 entry: Rent Jun 1, 2024.'],
    [[posted('Rent', '2024-06-01'), posted('Rent', '2024-06-15')], 'Posted 2 entries: Rent Jun 1, 2024; Rent Jun 15, 2024.'],
  ])('posting what is due reports %j', async (reply, message) => {
    const calls = core([template(1)], { generate_due_recurring_journal_entries: () => reply })
    const w = await open()
    await q(w, 'rje-post-due')[0].trigger('click')
    await flushPromises()
    expect(q(w, 'rje-message')[0].text()).toBe(message)
    expect(callsOf(calls, 'list_recurring_journal_entries')).toHaveLength(2)
  })

  it('shows a refusal and reads the list again', async () => {
    const calls = core([template(1)], {
      generate_next_recurring_journal_entry: () => {
        throw 'Validation error: The books are closed through 2024-06-30'
      },
    })
    const w = await open()
    await q(w, 'rje-post-next')[0].trigger('click')
    await flushPromises()
    expect(q(w, 'rje-error')[0].text()).toBe('Validation error: The books are closed through 2024-06-30')
    expect(q(w, 'rje-message')).toHaveLength(0)
    expect(callsOf(calls, 'list_recurring_journal_entries')).toHaveLength(2)
  })

  it('pauses by saving the row with is_active flipped', async () => {
    const calls = core([template(1)], { save_recurring_journal_entry: ({ recurring }) => recurring })
    const w = await open()
    await q(w, 'rje-toggle')[0].trigger('click')
    await flushPromises()
    expect(callsOf(calls, 'save_recurring_journal_entry')).toEqual([{ recurring: { ...template(1), is_active: false } }])
  })

  it('deletes only after the question is answered yes', async () => {
    const calls = core([template(1, { name: 'Rent' })], { delete_recurring_journal_entry: () => null })
    const w = await open()
    await q(w, 'rje-delete')[0].trigger('click')
    await flushPromises()
    expect(dialogQueue[0].message).toBe('Delete the schedule “Rent”? The entries it already posted stay.')
    settleCurrentDialog(false)
    await flushPromises()
    expect(callsOf(calls, 'delete_recurring_journal_entry')).toEqual([])
    await q(w, 'rje-delete')[0].trigger('click')
    await flushPromises()
    settleCurrentDialog(true)
    await flushPromises()
    expect(callsOf(calls, 'delete_recurring_journal_entry')).toEqual([{ id: 1 }])
  })

  it('changes a schedule without touching its next date, and keeps the dialog on a refusal', async () => {
    let refuse = true
    const calls = core([template(1, { next_run_date: '2024-08-31' })], {
      save_recurring_journal_entry: ({ recurring }) => {
        if (refuse) throw 'Validation error: Repeat every 1 or more periods'
        return recurring
      },
    })
    const w = await open()
    await q(w, 'rje-edit')[0].trigger('click')
    const dialog = () => q(w, 'recurring-dialog')[0]
    expect(dialog().find('h2').text()).toBe('Change the schedule')
    expect(dialog().find('[data-testid="recurring-submit"]').text()).toBe('Save')
    await dialog().find('[data-testid="recurring-frequency"]').setValue('quarterly')
    expect((dialog().find('[data-testid="recurring-next-date"]').element as HTMLInputElement).value).toBe('08/31/2024')
    await dialog().find('form').trigger('submit')
    await flushPromises()
    expect(q(w, 'recurring-dialog-error')[0].text()).toBe('Validation error: Repeat every 1 or more periods')

    refuse = false
    await dialog().find('[data-testid="recurring-end-date"]').setValue('2025-12-31')
    await dialog().find('[data-testid="recurring-end-date"]').trigger('blur')
    await dialog().find('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'save_recurring_journal_entry')[1].recurring).toEqual({
      ...template(1),
      frequency: 'quarterly',
      next_run_date: '2024-08-31',
      end_date: '2025-12-31',
    })
    expect(q(w, 'recurring-dialog')).toHaveLength(0)
  })

  it('cannot save a schedule without a name', async () => {
    core([template(1)])
    const w = await open()
    await q(w, 'rje-edit')[0].trigger('click')
    await q(w, 'recurring-name')[0].setValue('   ')
    expect(q(w, 'recurring-submit')[0].attributes('disabled')).toBeDefined()
  })
})
