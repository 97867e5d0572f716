import { describe, expect, it } from 'vitest'
import {
  addedList,
  becomesText,
  countsLine,
  creationList,
  defaultOptions,
  documentLink,
  firstChoiceText,
  importButtonText,
  importQuestion,
  needMatchingLine,
  newNamesSummary,
  resultLine,
  unresolvedAccounts,
  type IifAccountUse,
  type IifImportResult,
  type IifPreview,
  type IifPreviewTransaction,
} from './iifImportModel'

const row = (status: string): IifPreviewTransaction => ({
  index: 1, trns_type: 'INVOICE', becomes: 'invoice', date: '2024-01-05', number: null, name: null,
  amount: 5, lines: 1, status, message: null,
})
const use = (fields: Partial<IifAccountUse>): IifAccountUse => ({
  name: 'Sales', iif_type: null, iif_number: null, account_id: null, account_label: null, matched_by: null,
  can_create: false, uses: 1, ...fields,
})
const names = (new_names: string[] = []) => ({ existing: 0, new_names })
const preview = (fields: Partial<IifPreview>): IifPreview => ({
  transactions: [], accounts: [], customers: names(), vendors: names(), items: names(), warnings: [], ...fields,
})
const result = (fields: Partial<IifImportResult>): IifImportResult => ({
  imported: 0, already_imported: 0, skipped: 0, errors: [], warnings: [], customers_created: 0,
  vendors_created: 0, items_created: 0, accounts_created: 0, created: [], ...fields,
})

describe('what an import would do', () => {
  it('a lists-only file with two new customers offers to import them', () => {
    const p = preview({ customers: names(['A', 'B']) })
    const o = defaultOptions()
    expect(creationList(p, o)).toBe('2 customers')
    expect(importButtonText(p, o, false)).toBe('Import 2 customers')
    expect(importQuestion(p, o)).toBe('Import 2 customers?')
  })

  it.each([
    ['all of it', { create_missing_accounts: true, create_missing_items: true }, 'Import 3 transactions, 1 account, 1 vendor, 2 customers, 1 item'],
    ['the defaults', {}, 'Import 3 transactions, 1 vendor, 2 customers'],
    ['nothing created', { create_missing_customers: false, create_missing_vendors: false }, 'Import 3 transactions'],
  ])('%s', (_name, changes, text) => {
    const p = preview({
      transactions: [row('ready'), row('ready'), row('problem'), row('ready')],
      accounts: [use({ name: 'Travel', can_create: true, matched_by: 'create' })],
      customers: names(['A', 'B']), vendors: names(['V']), items: names(['I']),
    })
    expect(importButtonText(p, { ...defaultOptions(), ...changes }, false)).toBe(text)
  })

  it('asks before posting and has nothing to do after an import', () => {
    const ready = preview({ transactions: [row('ready')] })
    expect(importQuestion(ready, defaultOptions())).toBe('Import 1 transaction? The transactions post to your books.')
    const done = preview({ transactions: [row('already_imported'), row('already_imported')] })
    expect(importButtonText(done, defaultOptions(), false)).toBe('Nothing to import')
    expect(importButtonText(done, defaultOptions(), true)).toBe('Working…')
  })

  it.each([
    [[row('ready'), row('ready')], '2 ready'],
    [[row('ready'), row('problem'), row('already_imported'), row('skipped')],
      '1 ready · 1 need attention · 1 already imported · 1 not imported (payments are recorded on their invoice or bill here)'],
    [[row('skipped')], '0 ready · 1 not imported (payments are recorded on their invoice or bill here)'],
  ])('counts %#', (transactions, line) => expect(countsLine(preview({ transactions }))).toBe(line))
})

describe('accounts', () => {
  it.each([
    [use({ matched_by: 'create', can_create: true }), 'Create it'],
    [use({ account_id: 4, account_label: '4000 - Sales Revenue', matched_by: 'name' }), '4000 - Sales Revenue (matched)'],
    [use({ account_id: 4, account_label: '4000 - Sales Revenue', matched_by: 'map' }), 'Choose…'],
    [use({}), 'Choose…'],
  ])('first choice %#', (u, text) => expect(firstChoiceText(u)).toBe(text))

  it('counts the accounts that need matching', () => {
    const p = preview({
      accounts: [use({ name: 'A' }), use({ name: 'B', uses: 0 }), use({ name: 'C', matched_by: 'create' }), use({ name: 'D', account_id: 1 })],
    })
    expect(unresolvedAccounts(p).map((a) => a.name)).toEqual(['A'])
    expect(needMatchingLine(1)).toBe('1 account needs matching — choose the account here each one posts to.')
    expect(needMatchingLine(3)).toBe('3 accounts need matching — choose the account here each one posts to.')
  })

  it('summarises new names', () => {
    expect(newNamesSummary([])).toBe('')
    expect(newNamesSummary(['a', 'b'])).toBe('2 new: a, b')
    expect(newNamesSummary(['1', '2', '3', '4', '5', '6', '7'])).toBe('7 new: 1, 2, 3, 4, 5, 6…')
  })
})

describe('the result', () => {
  it.each([
    [result({ imported: 1 }), '1 transaction imported. '],
    [result({ imported: 2, already_imported: 3, skipped: 1 }), '2 transactions imported, 3 already here, 1 not imported. '],
    [result({}), ''],
  ])('%#', (r, line) => expect(resultLine(r)).toBe(line))

  it('lists what was added and links each document', () => {
    expect(addedList(result({ accounts_created: 1, customers_created: 2 }))).toBe('1 account, 2 customers')
    expect(documentLink({ becomes: 'invoice', id: 7, label: '' })).toBe('/invoices/7')
    expect(documentLink({ becomes: 'purchase_order', id: 2, label: '' })).toBe('/purchase-orders/2')
    expect(documentLink({ becomes: 'vendor_credit', id: 2, label: '' })).toBe('/expenses/vendor-credits')
    expect(documentLink({ becomes: 'journal_entry', id: 2, label: '' })).toBe('/ledger/journal-entries')
    expect(becomesText('skip')).toBe('—')
    expect(becomesText('other')).toBe('other')
  })
})
