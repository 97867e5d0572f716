// The bulk lines of a long register, for the browser test that scrolls one and for the register
// measurement.
/**
 * `lineCount` register lines on one bank account, written straight into the company file while
 * the server is stopped: checks and deposits spread over 2022 to 2024, payees "Payee 0" to
 * "Payee 399". The balances by month are dropped with them, so the next start fills them again.
 */
export function registerSeedSql(lineCount, { bank, ledger, expense, income }) {
  const number = `CAST(substr(entry_number, 5) AS INTEGER)`
  const amount = `(10.0 + ((${number} * 37) % 5000) / 100.0)`
  const deposit = `(${number} % 3 = 0)`
  return `
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${lineCount - 1})
INSERT INTO journal_entries (entry_number, entry_date, description, source_type, source_id, is_posted)
SELECT printf('BR-M%07d', i), date('2022-01-01', '+' || (i * 1080 / ${lineCount}) || ' days'),
       CASE WHEN i % 3 = 0 THEN 'Deposit — Payee ' || (i % 400) ELSE 'Check #' || (1000 + i) || ' — Payee ' || (i % 400) END,
       'bank_register', ${bank}, 1
FROM n;
INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, line_order)
SELECT id, ${ledger}, description, CASE WHEN ${deposit} THEN ${amount} ELSE 0 END, CASE WHEN ${deposit} THEN 0 ELSE ${amount} END, 1
FROM journal_entries WHERE entry_number LIKE 'BR-M%';
INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, line_order)
SELECT id, CASE WHEN ${deposit} THEN ${income} ELSE ${expense} END, description,
       CASE WHEN ${deposit} THEN 0 ELSE ${amount} END, CASE WHEN ${deposit} THEN ${amount} ELSE 0 END, 2
FROM journal_entries WHERE entry_number LIKE 'BR-M%';
INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, payee, check_number)
SELECT id, ${bank}, CASE WHEN ${deposit} THEN 'deposit' ELSE 'check' END, 'Payee ' || (${number} % 400),
       CASE WHEN ${deposit} THEN NULL ELSE CAST(1000 + ${number} AS TEXT) END
FROM journal_entries WHERE entry_number LIKE 'BR-M%';
DROP TABLE IF EXISTS perf_account_months;
COMMIT;
`
}

