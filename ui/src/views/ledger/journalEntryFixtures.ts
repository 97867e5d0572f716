import type { JournalEntry } from './types'

/** A posted, stored entry of rent paid in cash; its line ids follow its own. */
export function entry(id: number, fields: Partial<JournalEntry> = {}): JournalEntry {
  return {
    id,
    entry_number: `JE-${id}`,
    entry_date: '2024-01-31',
    description: null,
    source_type: null,
    source_id: null,
    is_posted: true,
    is_adjusting: false,
    is_closing: false,
    posted_at: null,
    posted_by: null,
    created_at: null,
    updated_at: null,
    row_version: 1,
    lines: [
      { id: id * 10, journal_entry_id: id, account_id: 1, account_number: '6100', account_name: 'Rent', description: null, debit_amount: 75, credit_amount: 0, line_order: 0, class_id: null, location_id: null },
      { id: id * 10 + 1, journal_entry_id: id, account_id: 2, account_number: '1000', account_name: 'Cash', description: 'paid', debit_amount: 0, credit_amount: 75, line_order: 1, class_id: null, location_id: null },
    ],
    ...fields,
  }
}
