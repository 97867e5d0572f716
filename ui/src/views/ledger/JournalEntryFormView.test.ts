import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { dialogQueue } from '@/stores/dialogs'
import JournalEntryFormView from './JournalEntryFormView.vue'
import { invoke } from '@/testing/invokeMock'
import { mountView, setUpViewTests, stand } from '@/testing/mountView'
import { answerFrom, callsOf, type Call, type Handler } from '@/testing/commandCore'
import type { JournalEntry } from './types'
import { entry } from './journalEntryFixtures'
import { q } from '@/testing/byTestid'


const accounts = [
  { id: 1, account_number: '1000', name: 'Cash' },
  { id: 2, account_number: '4000', name: 'Sales' },
  { id: 3, account_number: '6100', name: 'Rent' },
]

let router: Router

function core(overrides: Record<string, Handler> = {}): Call[] {
  return answerFrom(invoke, {
    get_accounts: () => accounts,
    get_classes: () => [{ id: 5, name: 'Retail' }],
    get_locations: () => [],
    create_journal_entry: () => 41,
    reverse_journal_entry: () => 42,
    ...overrides,
  })
}

async function open(path: string): Promise<VueWrapper> {
  const view = await mountView(path, [
    { path: '/ledger/journal-entries', component: stand('list') },
    { path: '/ledger/journal-entries/new', component: JournalEntryFormView },
    { path: '/ledger/journal-entries/:id/edit', component: JournalEntryFormView },
  ])
  router = view.router
  return view.wrapper
}


async function fillLine(w: VueWrapper, index: number, account: number, debit: string, credit: string) {
  const line = q(w, 'je-line')[index]
  await line.find('[data-testid="je-line-account"]').setValue(String(account))
  if (debit) await line.find('[data-testid="je-line-debit"]').setValue(debit)
  if (credit) await line.find('[data-testid="je-line-credit"]').setValue(credit)
}

async function setDate(w: VueWrapper, testid: string, text: string) {
  const input = w.find(`[data-testid="${testid}"]`)
  await input.setValue(text)
  await input.trigger('blur')
}

function messages(): string[] {
  return dialogQueue.map((d) => d.message)
}

setUpViewTests({ now: new Date(2024, 0, 31, 23, 30) })

describe('a new journal entry', () => {
  it('totals three lines, says when they are out of balance, and posts the entry', async () => {
    const calls = core()
    const w = await open('/ledger/journal-entries/new')
    expect(w.find('h1').text()).toBe('New Journal Entry')
    expect(q(w, 'je-line')).toHaveLength(2)
    expect((w.find('[data-testid="je-date"]').element as HTMLInputElement).value).toBe('01/31/2024')
    // No locations on file: no location column.
    expect(w.findAll('th').map((t) => t.text())).not.toContain('Location')

    await q(w, 'je-add-line')[0].trigger('click')
    await fillLine(w, 0, 3, '1200', '')
    await fillLine(w, 1, 1, '', '1000')
    await fillLine(w, 2, 2, '', '150.5')
    await w.find('[data-testid="je-description"]').setValue('January rent')

    expect(q(w, 'je-total-debits')[0].text()).toBe('$1,200.00')
    expect(q(w, 'je-total-credits')[0].text()).toBe('$1,150.50')
    expect(q(w, 'je-out-of-balance')[0].text()).toBe('Entry is out of balance by $49.50')
    expect(q(w, 'je-balance-state')[0].text()).toBe('Not balanced')
    expect(w.find('[data-testid="je-submit"]').attributes('disabled')).toBeDefined()

    // Typing a debit on the third line clears its credit.
    await q(w, 'je-line')[2].find('[data-testid="je-line-debit"]').setValue('5')
    expect((q(w, 'je-line')[2].find('[data-testid="je-line-credit"]').element as HTMLInputElement).value).toBe('')
    await q(w, 'je-line')[2].find('[data-testid="je-line-credit"]').setValue('200')

    expect(q(w, 'je-out-of-balance')).toHaveLength(0)
    expect(q(w, 'je-balance-state')[0].text()).toBe('Balanced')
    expect(w.find('[data-testid="je-submit"]').text()).toBe('Save & Post Entry')

    await w.find('form').trigger('submit')
    await flushPromises()

    const [sent] = callsOf(calls, 'create_journal_entry')
    const entry = sent.entry as JournalEntry
    expect(entry.entry_number).toMatch(/^JE-[0-9A-Z]+$/)
    expect(entry).toMatchObject({ id: null, entry_date: '2024-01-31', description: 'January rent', is_posted: true })
    expect(entry.lines.map((l) => [l.account_id, l.debit_amount, l.credit_amount, l.line_order])).toEqual([
      [3, 1200, 0, 0],
      [1, 0, 1000, 1],
      [2, 0, 200, 2],
    ])
    expect(callsOf(calls, 'reverse_journal_entry')).toEqual([])
    expect(router.currentRoute.value.path).toBe('/ledger/journal-entries')
  })

  it('leaves the amount being typed as typed, and shows two decimals once the field is left', async () => {
    core()
    const w = await open('/ledger/journal-entries/new')
    const debit = q(w, 'je-line')[0].find('[data-testid="je-line-debit"]')
    const field = debit.element as HTMLInputElement
    await debit.trigger('focus')
    await debit.setValue('12.5')
    expect(field.value).toBe('12.5')
    await debit.trigger('blur')
    expect(field.value).toBe('12.50')
    // Coming back keeps the field as shown, so a selection made on focus is not lost.
    await debit.trigger('focus')
    expect(field.value).toBe('12.50')
    expect(q(w, 'je-total-debits')[0].text()).toBe('$12.50')
  })

  it('removes lines down to two', async () => {
    core()
    const w = await open('/ledger/journal-entries/new')
    expect(q(w, 'je-line-remove')).toHaveLength(0)
    await q(w, 'je-add-line')[0].trigger('click')
    expect(q(w, 'je-line-remove')).toHaveLength(3)
    await q(w, 'je-line-remove')[0].trigger('click')
    expect(q(w, 'je-line')).toHaveLength(2)
    expect(q(w, 'je-line-remove')).toHaveLength(0)
  })

  it('suggests the first of the next month for the automatic reversal and posts it after the entry', async () => {
    const calls = core()
    const w = await open('/ledger/journal-entries/new')
    await fillLine(w, 0, 3, '100', '')
    await fillLine(w, 1, 1, '', '100')
    await w.find('[data-testid="je-auto-reverse"]').setValue(true)
    expect((w.find('[data-testid="je-reversal-date"]').element as HTMLInputElement).value).toBe('02/01/2024')

    await w.find('form').trigger('submit')
    await flushPromises()
    const entry = callsOf(calls, 'create_journal_entry')[0].entry as JournalEntry
    expect(callsOf(calls, 'reverse_journal_entry')).toEqual([
      { entryId: 41, date: '2024-02-01', memo: `Automatic reversal of ${entry.entry_number}` },
    ])
    expect(router.currentRoute.value.path).toBe('/ledger/journal-entries')
  })

  it('tells when the entry was saved but its reversal was refused, and still goes to the list', async () => {
    core({
      reverse_journal_entry: () => {
        throw 'Validation error: The books are closed'
      },
    })
    const w = await open('/ledger/journal-entries/new')
    await fillLine(w, 0, 3, '100', '')
    await fillLine(w, 1, 1, '', '100')
    await w.find('[data-testid="je-auto-reverse"]').setValue(true)
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(messages()).toEqual([
      "The entry was saved, but its reversal on 2024-02-01 wasn't: Validation error: The books are closed. Reverse it from the journal entry list.",
    ])
    expect(router.currentRoute.value.path).toBe('/ledger/journal-entries')
  })

  it('shows only the fixed text when the entry is refused, and keeps the form', async () => {
    core({
      create_journal_entry: () => {
        throw 'Validation error: The books are closed through 2024-03-31, so a new journal entry dated 2024-01-31 is not allowed.'
      },
    })
    const w = await open('/ledger/journal-entries/new')
    await fillLine(w, 0, 3, '10', '')
    await fillLine(w, 1, 1, '', '10')
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(messages()).toEqual(['Failed to create journal entry. Please try again.'])
    expect(router.currentRoute.value.path).toBe('/ledger/journal-entries/new')
    expect(q(w, 'je-line')).toHaveLength(2)
  })

  it('links an entry made from a bank line to that line, and offers no automatic reversal', async () => {
    const calls = core({ match_bank_transaction: () => null })
    const w = await open(
      '/ledger/journal-entries/new?bank_transaction_id=9&amount=250&is_debit=true&account_id=1&date=2024-01-20&description=Deposit',
    )
    expect(q(w, 'je-auto-reverse')).toHaveLength(0)
    await q(w, 'je-line')[1].find('[data-testid="je-line-account"]').setValue('2')
    await w.find('form').trigger('submit')
    await flushPromises()
    const entry = callsOf(calls, 'create_journal_entry')[0].entry as JournalEntry
    expect(entry.lines.map((l) => [l.account_id, l.debit_amount, l.credit_amount, l.description])).toEqual([
      [1, 250, 0, 'Deposit'],
      [2, 0, 250, 'Deposit'],
    ])
    expect(callsOf(calls, 'match_bank_transaction')).toEqual([{ transactionId: 9, journalEntryId: 41 }])
  })

  it('fills again from another bank line opened while it is on the screen, and empties for a plain new entry', async () => {
    const calls = core({ match_bank_transaction: () => null })
    const w = await open(
      '/ledger/journal-entries/new?bank_transaction_id=9&amount=250&is_debit=true&account_id=1&date=2024-01-20&description=Deposit',
    )
    await router.push(
      '/ledger/journal-entries/new?bank_transaction_id=10&amount=75&is_debit=false&account_id=1&date=2024-01-21&description=Fee',
    )
    await flushPromises()
    const line = (i: number) => q(w, 'je-line')[i]
    const amounts = () =>
      [0, 1].map((i) => ['je-line-debit', 'je-line-credit'].map((id) => (line(i).find(`[data-testid="${id}"]`).element as HTMLInputElement).value))
    expect((q(w, 'je-description')[0].element as HTMLInputElement).value).toBe('Fee')
    expect(amounts()).toEqual([['', '75.00'], ['75.00', '']])

    await router.push('/ledger/journal-entries/new')
    await flushPromises()
    expect((q(w, 'je-description')[0].element as HTMLInputElement).value).toBe('')
    expect(q(w, 'je-auto-reverse')).toHaveLength(1)

    await router.push('/ledger/journal-entries/new?bank_transaction_id=10&amount=75&is_debit=false&account_id=1&description=Fee')
    await flushPromises()
    await line(1).find('[data-testid="je-line-account"]').setValue('3')
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(callsOf(calls, 'match_bank_transaction')).toEqual([{ transactionId: 10, journalEntryId: 41 }])
  })

  it('schedules the lines as a recurring entry from the entry date', async () => {
    const calls = core({
      save_recurring_journal_entry: ({ recurring }) => ({ ...(recurring as object), id: 3 }),
    })
    const w = await open('/ledger/journal-entries/new')
    await w.find('[data-testid="je-description"]').setValue('Depreciation')
    await fillLine(w, 0, 3, '80', '')
    await fillLine(w, 1, 1, '', '80')
    await w.find('[data-testid="je-make-recurring"]').trigger('click')

    const next = () => (w.find('[data-testid="recurring-next-date"]').element as HTMLInputElement).value
    expect(next()).toBe('02/29/2024')
    await w.find('[data-testid="recurring-frequency"]').setValue('quarterly')
    expect(next()).toBe('04/30/2024')
    await setDate(w, 'recurring-next-date', '03/15/2024')
    await w.find('[data-testid="recurring-frequency"]').setValue('yearly')
    expect(next()).toBe('03/15/2024')

    await w.find('#recurring-schedule-form').trigger('submit')
    await flushPromises()
    const [args] = callsOf(calls, 'save_recurring_journal_entry')
    expect(args.recurring).toMatchObject({
      name: 'Depreciation',
      frequency: 'yearly',
      interval_count: 1,
      next_run_date: '2024-03-15',
      end_date: null,
      memo: 'Depreciation',
    })
    expect(messages()).toEqual([
      '“Depreciation” will post yearly, next on Mar 15, 2024. Manage it under Accounting → Recurring Entries.',
    ])
    expect(q(w, 'recurring-dialog')).toHaveLength(0)
    expect(callsOf(calls, 'create_journal_entry')).toEqual([])
  })
})

describe('editing a journal entry', () => {
  const stored = (source_type: string | null): JournalEntry =>
    entry(7, {
      entry_date: '2024-03-15',
      description: 'Accrual',
      source_type,
      lines: [
        { id: 71, journal_entry_id: 7, account_id: 1, account_number: '1000', account_name: 'Cash', description: null, debit_amount: 0, credit_amount: 60, line_order: 1, class_id: null, location_id: null },
        { id: 70, journal_entry_id: 7, account_id: 3, account_number: '6100', account_name: 'Rent', description: 'Rent', debit_amount: 60, credit_amount: 0, line_order: 0, class_id: 5, location_id: null },
      ],
    })


  it.each([
    [null, true],
    ['adjustment', true],
    ['bank_register', false],
  ])('with source %s the adjusting box is shown: %s', async (source, shown) => {
    core({ get_journal_entry: () => stored(source) })
    const w = await open('/ledger/journal-entries/7/edit')
    expect(q(w, 'je-adjusting')).toHaveLength(shown ? 1 : 0)
    expect(q(w, 'je-auto-reverse')).toHaveLength(0)
  })

  it('sends the stored number and source, and shows the refusal of the core as it is', async () => {
    const refusal =
      'Validation error: The books are closed through 2024-03-31, so editing the amounts of an entry dated 2024-03-15 is not allowed.'
    const calls = core({
      get_journal_entry: () => stored('adjustment'),
      update_journal_entry: () => {
        throw refusal
      },
    })
    const w = await open('/ledger/journal-entries/7/edit')
    expect(w.find('h1').text()).toBe('Edit Journal Entry')
    expect(q(w, 'je-line')[0].find('[data-testid="je-line-description"]').element).toHaveProperty('value', 'Rent')
    expect(w.find('[data-testid="je-submit"]').text()).toBe('Save Changes')
    await q(w, 'je-line')[0].find('[data-testid="je-line-debit"]').setValue('65')
    await q(w, 'je-line')[1].find('[data-testid="je-line-credit"]').setValue('65')
    await w.find('form').trigger('submit')
    await flushPromises()

    const entry = callsOf(calls, 'update_journal_entry')[0].entry as JournalEntry
    expect(entry).toMatchObject({ id: 7, entry_number: 'JE-7', source_type: 'adjustment' })
    expect(entry.lines.map((l) => [l.id, l.debit_amount, l.credit_amount, l.class_id])).toEqual([
      [70, 65, 0, 5],
      [71, 0, 65, null],
    ])
    expect(messages()).toEqual([refusal])
    expect(router.currentRoute.value.path).toBe('/ledger/journal-entries/7/edit')
  })

  it('says in its place that an entry which cannot be read is not found, and stays', async () => {
    core({
      get_journal_entry: () => {
        throw 'Not found: Journal entry 99 not found'
      },
    })
    const w = await open('/ledger/journal-entries/99/edit')
    await flushPromises()
    expect(w.find('[data-testid="je-load-error"]').text()).toBe('Not found: Journal entry 99 not found')
    expect(messages()).toEqual([])
    expect(router.currentRoute.value.path).toBe('/ledger/journal-entries/99/edit')
  })
})
