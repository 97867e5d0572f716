import { describe, expect, it } from 'vitest'
import {
  amountInWords,
  categoryChoices,
  countLine,
  exportFileName,
  filterRegister,
  nextSort,
  rememberedAccount,
  registerExportRows,
  shortcutAccount,
  sortRegister,
  splitsBalanced,
  windowFromLines,
  voidTarget,
  type RegisterFilters,
  type RegisterLine,
} from './registerModel'
import { asShown, latestFinalizedId, linePath, startRequest, type StoredReconciliation } from './reconcileModel'

function line(over: Partial<RegisterLine>): RegisterLine {
  return {
    journal_entry_id: 1, entry_number: 'BR-1', date: '2025-03-01', description: '', reference: null,
    payment: 0, deposit: 0, balance: 0, category: '', source_type: 'bank_register', vendor_id: null,
    vendor_name: null, customer_id: null, customer_name: null, source_id: 1, voided: false, payee: null,
    memo: null, entry_type: 'check', to_print: false, cleared: false, document_kind: 'register', document_id: 1,
    ...over,
  }
}

// Newest first, as the core answers.
const lines: RegisterLine[] = [
  line({ journal_entry_id: 5, date: '2025-03-20', reference: '1002', payee: 'harbor Supply', payment: 80, balance: 1120, category: 'Supplies', memo: 'paper' }),
  line({ journal_entry_id: 4, date: '2025-03-15', entry_type: 'deposit', payee: 'Acme', deposit: 500, balance: 1200, category: 'Sales', cleared: true }),
  line({ journal_entry_id: 3, date: '2025-03-10', reference: '998', payee: 'Zed Fuel', payment: 1234.5, balance: 700, category: 'Auto', voided: true }),
  line({ journal_entry_id: 2, date: '2025-03-05', entry_type: 'check', to_print: true, payee: 'Ann', payment: 20, balance: 1934.5, category: 'Meals' }),
  line({ journal_entry_id: 1, date: '2025-03-01', entry_type: null, source_type: 'payment', description: 'Payment INV-7', deposit: 1954.5, balance: 1954.5, category: 'Accounts Receivable', customer_name: 'Birch Co', document_kind: 'invoice', document_id: 7 }),
]
const ids = (ls: RegisterLine[]) => ls.map((l) => l.journal_entry_id)
const f = (over: Partial<RegisterFilters>): RegisterFilters => ({ search: '', from: '', to: '', show: 'all', ...over })

describe('the amount in words', () => {
  it.each([
    [0.05, 'Zero and 05/100 Dollars'],
    [21, 'Twenty-One and 00/100 Dollars'],
    [105.1, 'One Hundred Five and 10/100 Dollars'],
    [1234.56, 'One Thousand Two Hundred Thirty-Four and 56/100 Dollars'],
    [1.005, 'One and 01/100 Dollars'],
    [19.999, 'Twenty and 00/100 Dollars'],
    [1000000, 'One Million and 00/100 Dollars'],
    [2000000015.99, 'Two Billion Fifteen and 99/100 Dollars'],
    [40090, 'Forty Thousand Ninety and 00/100 Dollars'],
  ])('%f reads %s', (amount, words) => {
    expect(amountInWords(amount)).toBe(words)
  })
})

describe('the register list', () => {
  it.each([
    ['text in the payee, any case', f({ search: 'HARBOR' }), [5]],
    ['text in the description of a line from elsewhere', f({ search: 'inv-7' }), [1]],
    ['text in the customer name', f({ search: 'birch' }), [1]],
    ['an amount with $ and commas', f({ search: '$1,234.50' }), [3]],
    ['an amount within half a cent of a deposit', f({ search: '500.004' }), [4]],
    ['dates, both ends included', f({ from: '2025-03-05', to: '2025-03-15' }), [4, 3, 2]],
    ['payments', f({ show: 'payments' }), [5, 3, 2]],
    ['deposits', f({ show: 'deposits' }), [4, 1]],
    ['checks', f({ show: 'checks' }), [5, 3, 2]],
    ['not cleared', f({ show: 'uncleared' }), [5, 3, 2, 1]],
    ['checks to print', f({ show: 'to_print' }), [2]],
  ])('filters by %s', (_, filters, expected) => {
    expect(ids(filterRegister(lines, filters))).toEqual(expected)
  })

  it.each([
    ['date', 'desc', [5, 4, 3, 2, 1]],
    ['date', 'asc', [1, 2, 3, 4, 5]],
    ['num', 'asc', [4, 2, 1, 3, 5]],
    ['payee', 'asc', [1, 4, 2, 5, 3]],
    ['payment', 'desc', [3, 5, 2, 4, 1]],
  ] as const)('sorts by %s %s', (by, dir, expected) => {
    expect(ids(sortRegister(lines, by, dir))).toEqual(expected)
  })

  it.each([
    [{ by: 'date', dir: 'desc' }, 'date', { by: 'date', dir: 'asc' }],
    [{ by: 'date', dir: 'desc' }, 'payee', { by: 'payee', dir: 'asc' }],
    [{ by: 'payee', dir: 'asc' }, 'payment', { by: 'payment', dir: 'desc' }],
    [{ by: 'num', dir: 'asc' }, 'num', { by: 'num', dir: 'desc' }],
  ] as const)('from %j a click on %s gives %j', (current, field, next) => {
    expect(nextSort(current, field)).toEqual(next)
  })

  it('counts the shown lines and sums them without the voided ones, and says why the balance is gone', () => {
    expect(countLine(lines, 5, 'date')).toBe('5 entries · payments $100.00 · deposits $2,454.50')
    expect(countLine(lines.slice(0, 2), 5, 'payee')).toBe(
      '2 of 5 entries · payments $80.00 · deposits $500.00 · sorted by payee, so the running balance is hidden',
    )
  })

  it('cuts a window from the whole list as the core would for a host that answers it whole', () => {
    const w = windowFromLines(lines, f({ show: 'payments' }), 'payment', 'desc', 1, 5)
    expect(ids(w.lines)).toEqual([5, 2])
    expect([w.total, w.matched, w.offset]).toEqual([5, 3, 1])
    // The voided check is matched but left out of the sums.
    expect([w.payments, w.deposits]).toEqual([100, 0])
    // Before the earliest line shown (Ann's, on 2025-03-05): its balance less its own movement.
    expect(w.opening_balance).toBe(1954.5)
    expect(ids(w.checks_to_print)).toEqual([2])
    expect(windowFromLines(lines, f({ search: 'nobody' }), 'date', 'desc', 0, 5)).toMatchObject({ matched: 0, lines: [], opening_balance: null })
  })

  it('offers the void for register checks, bill and vendor payments with a payment, never twice', () => {
    expect(voidTarget(lines[0]!)).toEqual({ kind: 'register', id: 5 })
    expect(voidTarget(lines[2]!)).toBeNull()
    expect(voidTarget(lines[1]!)).toBeNull()
    expect(voidTarget(line({ source_type: 'bill_payment', source_id: 44, payment: 10 }))).toEqual({ kind: 'bill_payment', id: 44 })
    expect(voidTarget(line({ source_type: 'vendor_payment', source_id: 9, payment: 10 }))).toEqual({ kind: 'vendor_payment', id: 9 })
    expect(voidTarget(line({ source_type: 'vendor_payment', source_id: null, payment: 10 }))).toBeNull()
    expect(voidTarget(line({ source_type: 'payroll', source_id: 3, payment: 10 }))).toBeNull()
  })
})

describe('the register export', () => {
  it.each([
    ['Operating Checking', 'csv', 'Operating-Checking-register.csv'],
    ["Bob's #1 / Main", 'ods', 'Bob-s-1-Main-register.ods'],
    ['petty_cash-2', 'csv', 'petty_cash-2-register.csv'],
  ] as const)('%s exports as %s to %s', (name, kind, file) => {
    expect(exportFileName(name, kind)).toBe(file)
  })

  it('writes the title, the header and each line as shown; the balance only when sorted by date', () => {
    const byDate = registerExportRows('Operating', lines.slice(1, 4), true)
    expect(byDate.slice(0, 3)).toEqual([
      { cells: ['Operating — Register'], bold: true },
      { cells: [], bold: false },
      { cells: ['Date', 'Num', 'Payee', 'Memo', 'Category', 'Payment', 'Deposit', 'Cleared', 'Balance'], bold: true },
    ])
    expect(byDate.slice(3).map((r) => r.cells)).toEqual([
      ['2025-03-15', '', 'Acme', '', 'Sales', '', '500.00', 'Yes', '1200.00'],
      ['2025-03-10', '998', 'VOID Zed Fuel', '', 'Auto', '1234.50', '', '', '700.00'],
      ['2025-03-05', 'To print', 'Ann', '', 'Meals', '20.00', '', '', '1934.50'],
    ])
    const byPayee = registerExportRows('Operating', lines.slice(4), false)
    expect(byPayee[3]!.cells).toEqual(['2025-03-01', '', '', 'Payment INV-7', 'Accounts Receivable', '', '1954.50', '', ''])
  })
})

describe('the register shortcut', () => {
  const a = (id: number, is_active = true) => ({ id, is_active })
  it.each([
    ['the remembered account', [a(1), a(2)], 2, 2],
    ['the only account when nothing is remembered', [a(1)], null, 1],
    ['nothing with two accounts and nothing remembered', [a(1), a(2)], null, null],
    ['not a remembered account that was deactivated', [a(1), a(2, false), a(3)], 2, null],
    ['the only active one when the remembered one was deactivated', [a(1), a(2, false)], 3, 1],
  ])('opens %s', (_, accounts, remembered, expected) => {
    expect(shortcutAccount(accounts, remembered)?.id ?? null).toBe(expected)
  })

  it.each([
    ['7', 7],
    ['0', null],
    ['-3', null],
    ['abc', null],
    ['2.5', null],
    [null, null],
  ])('reads the stored %s as %s', (stored, expected) => {
    expect(rememberedAccount({ getItem: () => stored })).toBe(expected)
  })
})

describe('the entry forms', () => {
  const accounts = [
    { id: 1, account_number: '1000', name: 'Checking', category: 'asset' },
    { id: 2, account_number: '4000', name: 'Sales', category: 'revenue' },
    { id: 3, account_number: '6000', name: 'Supplies', category: 'expense' },
    { id: 4, account_number: '4100', name: 'Old income', account_type_id: 12 },
    { id: 5, account_number: '6100', name: 'Old cost', account_type_id: 15 },
    { id: 6, account_number: '2000', name: 'Loan', category: 'liability' },
  ]
  it.each([
    ['deposit', [2, 4, 6]],
    ['check', [3, 5, 6]],
    ['withdrawal', [3, 5, 6]],
  ])('a %s offers %j, never the bank itself', (type, expected) => {
    expect(categoryChoices(accounts, 1, type).map((a) => a.id)).toEqual(expected)
  })

  it.each([
    ['one line carrying the whole amount', [{ account_id: 3, amount: 100 }], 100, 2, false],
    ['two lines that add up', [{ account_id: 3, amount: 60 }, { account_id: 5, amount: 40 }], 100, 2, true],
    ['two lines half a cent off', [{ account_id: 3, amount: 60 }, { account_id: 5, amount: 39.99 }], 100, 2, false],
    ['a line without an account', [{ account_id: null, amount: 60 }, { account_id: 5, amount: 40 }], 100, 2, false],
    ['a line of less than half a cent', [{ account_id: 3, amount: 100 }, { account_id: 5, amount: 0.004 }], 100, 2, false],
    ['a negative line that still adds up', [{ account_id: 3, amount: 110 }, { account_id: 5, amount: -10 }], 100, 2, true],
  ])('split lines: %s', (_, split, amount, minimum, ok) => {
    expect(splitsBalanced(split, amount, minimum)).toBe(ok)
  })
})

describe('the statement reconciliation', () => {
  it.each([
    ['', '100', false],
    ['2025-03-31', '', false],
    ['2025-03-31', null, false],
    ['2025-03-31', 'abc', false],
    ['2025-03-31', '0', true],
    ['2025-03-31', -12.5, true],
  ])('date %j and balance %j may be sent: %s', (date, balance, ok) => {
    const request = startRequest(3, date, balance)
    expect(request.ok).toBe(ok)
    if (!request.ok) expect(request.error).toBe('Enter the statement date and ending balance.')
  })

  it.each([
    [{ source_type: 'invoice', source_id: 4 }, '/invoices/4'],
    [{ source_type: 'late_fee', source_id: 4 }, '/invoices/4'],
    [{ source_type: 'bill', source_id: 5 }, '/bills/5'],
    [{ source_type: 'estimate', source_id: 6 }, '/estimates/6'],
    [{ source_type: 'payroll', source_id: 7 }, '/payroll/pay-runs/7'],
    [{ source_type: 'bank_register', source_id: 1 }, '/ledger/journal-entries/99/edit'],
    [{ source_type: 'invoice', source_id: null }, '/ledger/journal-entries/99/edit'],
  ])('a line from %j opens %s', (source, path) => {
    expect(linePath({ journal_entry_id: 99, ...source })).toBe(path)
  })

  it('reopens only the latest finalized one, by statement date then id', () => {
    const r = (id: number, statement_date: string, status = 'finalized') => ({ id, statement_date, status }) as StoredReconciliation
    expect(latestFinalizedId([r(1, '2025-01-31'), r(3, '2025-02-28'), r(2, '2025-02-28'), r(9, '2025-03-31', 'draft')])).toBe(3)
    expect(latestFinalizedId([r(9, '2025-03-31', 'draft')])).toBeNull()
  })

  it('turns an owed account’s balances round and leaves the others', () => {
    expect(asShown(-500, true)).toBe(500)
    expect(asShown(-500, false)).toBe(-500)
    expect(Object.is(asShown(0, true), 0)).toBe(true)
  })
})
