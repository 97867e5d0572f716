/*
 * Holds the SQL text of schema steps 121 to 155 as one compile-time array and hands it out as a
 * read-only span; nothing here opens a database or runs a statement. A step is known by its place
 * in the array, the first element being 121, so the order of the elements is the order of the
 * upgrade. Later steps lean on earlier ones: 140 replaces the view made in 139, 143 reads a column
 * added in 133, 145 alters tables made in 139 and 140, and 152 alters the table made in 136.
 * Running them out of order would therefore fail on a missing table or column.
 */
#include "db/migrations/steps.h"

#include <iterator>

#include "common/money.h"

namespace velquorn::db::migrations {

namespace {

// Element i is step 121 + i, so step 143 sits at index 22; the number above each text is only a
// comment and the code never reads it. One step may hold many statements, separated by semicolons.
// VELQUORN_SQL_HALF_CENT has to expand to a string literal, because it is joined to the raw
// strings on either side of it by literal concatenation at compile time. It serves as the
// tolerance wherever amounts are compared, since they are kept as REAL and two equal sums may
// differ in their last bits.
constexpr std::string_view kSteps[] = {
    // 121
    R"sql(
ALTER TABLE journal_entries ADD COLUMN reverses_entry_id INTEGER REFERENCES journal_entries(id);

UPDATE journal_entries SET reverses_entry_id = source_id
 WHERE source_type = 'reversal'
   AND entry_number LIKE 'REV-%'
   AND source_id IS NOT NULL
   AND EXISTS (SELECT 1 FROM journal_entries o WHERE o.id = journal_entries.source_id);

UPDATE journal_entries SET reverses_entry_id = (
    SELECT o.id FROM journal_entries o
     WHERE o.source_id IS journal_entries.source_id
       AND COALESCE(o.source_type, '') <> 'reversal'
       AND o.id < journal_entries.id
       AND (SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = o.id)
         = (SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = journal_entries.id)
       AND NOT EXISTS (
           SELECT 1 FROM journal_entry_lines rl
            WHERE rl.journal_entry_id = journal_entries.id
              AND NOT EXISTS (
                  SELECT 1 FROM journal_entry_lines ol
                   WHERE ol.journal_entry_id = o.id
                     AND ol.account_id = rl.account_id
                     AND ABS(ol.debit_amount - rl.credit_amount) < )sql" VELQUORN_SQL_HALF_CENT R"sql(
                     AND ABS(ol.credit_amount - rl.debit_amount) < )sql" VELQUORN_SQL_HALF_CENT R"sql())
     ORDER BY o.id DESC
     LIMIT 1)
 WHERE source_type = 'reversal'
   AND reverses_entry_id IS NULL;
)sql",

    // 122
    R"sql(
ALTER TABLE bill_payments ADD COLUMN voids_payment_id INTEGER REFERENCES bill_payments(id);
ALTER TABLE vendor_payments ADD COLUMN voided_at TEXT;
)sql",

    // 123
    R"sql(
CREATE TABLE bank_rules (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    priority INTEGER NOT NULL DEFAULT 100,
    bank_account_id INTEGER REFERENCES bank_accounts(id),
    direction TEXT NOT NULL DEFAULT 'any',
    match_type TEXT NOT NULL DEFAULT 'contains',
    match_text TEXT NOT NULL,
    amount_min REAL,
    amount_max REAL,
    category_account_id INTEGER NOT NULL REFERENCES accounts(id),
    vendor_id INTEGER REFERENCES vendors(id),
    customer_id INTEGER REFERENCES customers(id),
    payee TEXT,
    class_id INTEGER REFERENCES classes(id),
    memo TEXT,
    auto_post INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    times_applied INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT
);

ALTER TABLE bank_transactions ADD COLUMN bank_rule_id INTEGER REFERENCES bank_rules(id);
)sql",

    // 124
    R"sql(
INSERT INTO accounts (account_number, name, account_type_id, is_system_account, system_role)
SELECT (SELECT CASE
            WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '3900') THEN '3900'
            WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '3910') THEN '3910'
            WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '3920') THEN '3920'
            ELSE '3900-OB' END),
       'Opening Balance Equity', 10, 1, 'opening_balance_equity'
 WHERE NOT EXISTS (SELECT 1 FROM accounts WHERE system_role = 'opening_balance_equity');
)sql",

    // 125
    R"sql(
CREATE TABLE recurring_journal_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    frequency TEXT NOT NULL DEFAULT 'monthly',
    interval_count INTEGER NOT NULL DEFAULT 1,
    next_run_date TEXT NOT NULL,
    end_date TEXT,
    last_run_date TEXT,
    memo TEXT,
    is_adjusting INTEGER NOT NULL DEFAULT 0,
    template_data TEXT NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now')),
    updated_at TEXT DEFAULT (datetime('now'))
);

ALTER TABLE journal_entries ADD COLUMN recurring_entry_id INTEGER REFERENCES recurring_journal_entries(id);
)sql",

    // 126
    R"sql(
CREATE TABLE fixed_assets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT,
    asset_account_id INTEGER NOT NULL REFERENCES accounts(id),
    accumulated_account_id INTEGER NOT NULL REFERENCES accounts(id),
    expense_account_id INTEGER NOT NULL REFERENCES accounts(id),
    acquired_date TEXT NOT NULL,
    in_service_date TEXT NOT NULL,
    cost REAL NOT NULL,
    salvage_value REAL NOT NULL DEFAULT 0,
    useful_life_months INTEGER NOT NULL,
    method TEXT NOT NULL DEFAULT 'straight_line',
    prior_depreciation REAL NOT NULL DEFAULT 0,
    depreciation_start TEXT,
    status TEXT NOT NULL DEFAULT 'active',
    disposed_date TEXT,
    disposal_proceeds REAL,
    disposal_journal_entry_id INTEGER REFERENCES journal_entries(id),
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT
);

CREATE TABLE fixed_asset_depreciation (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    asset_id INTEGER NOT NULL REFERENCES fixed_assets(id),
    period_end TEXT NOT NULL,
    amount REAL NOT NULL,
    journal_entry_id INTEGER NOT NULL REFERENCES journal_entries(id),
    UNIQUE (asset_id, period_end)
);

INSERT INTO accounts (account_number, name, account_type_id, is_system_account, system_role)
SELECT (SELECT CASE
            WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '4950') THEN '4950'
            WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '4960') THEN '4960'
            WHEN NOT EXISTS (SELECT 1 FROM accounts WHERE account_number = '4970') THEN '4970'
            ELSE '4950-GL' END),
       'Gain (Loss) on Sale of Assets', 13, 1, 'asset_disposal_gain_loss'
 WHERE NOT EXISTS (SELECT 1 FROM accounts WHERE system_role = 'asset_disposal_gain_loss');
)sql",

    // 127
    R"sql(
CREATE TABLE account_tax_lines (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    form TEXT NOT NULL,
    line TEXT NOT NULL,
    PRIMARY KEY (account_id, form)
);
)sql",

    // 128
    R"sql(
CREATE TABLE pto_ledger (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL REFERENCES employees(id),
    pay_run_id INTEGER REFERENCES pay_runs(id),
    entry_date TEXT NOT NULL,
    leave_type TEXT NOT NULL,
    kind TEXT NOT NULL,
    hours REAL NOT NULL,
    balance_after REAL NOT NULL,
    note TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_pto_ledger_employee ON pto_ledger(employee_id, entry_date);
)sql",

    // 129
    R"sql(
CREATE TABLE direct_deposit_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    bank_account_id INTEGER REFERENCES bank_accounts(id),
    odfi_routing TEXT,
    odfi_name TEXT,
    company_name TEXT,
    company_identification TEXT,
    immediate_origin TEXT,
    immediate_origin_name TEXT,
    entry_description TEXT NOT NULL DEFAULT 'PAYROLL',
    balanced INTEGER NOT NULL DEFAULT 0,
    offset_routing TEXT,
    offset_account TEXT,
    offset_account_last_four TEXT,
    offset_account_type TEXT NOT NULL DEFAULT 'checking',
    updated_at TEXT
);

CREATE TABLE direct_deposit_files (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pay_run_id INTEGER REFERENCES pay_runs(id),
    kind TEXT NOT NULL,
    file_name TEXT,
    file_sha256 TEXT,
    effective_date TEXT NOT NULL,
    entry_count INTEGER NOT NULL,
    total_amount REAL NOT NULL,
    bank_account_id INTEGER REFERENCES bank_accounts(id),
    net_pay_account_id INTEGER REFERENCES accounts(id),
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE direct_deposit_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    file_id INTEGER NOT NULL REFERENCES direct_deposit_files(id),
    employee_id INTEGER NOT NULL REFERENCES employees(id),
    payroll_item_id INTEGER REFERENCES payroll_items(id),
    amount REAL NOT NULL,
    account_last_four TEXT,
    account_type TEXT,
    trace_number TEXT NOT NULL
);
CREATE INDEX idx_dd_entries_file ON direct_deposit_entries(file_id);

ALTER TABLE payroll_items ADD COLUMN direct_deposit_file_id INTEGER REFERENCES direct_deposit_files(id);
)sql",

    // 130
    R"sql(
CREATE TABLE workers_comp_classes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT NOT NULL,
    description TEXT,
    state TEXT,
    rate_per_100 REAL NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE employee_workers_comp (
    employee_id INTEGER PRIMARY KEY REFERENCES employees(id),
    class_id INTEGER NOT NULL REFERENCES workers_comp_classes(id)
);

CREATE TABLE new_hire_reports (
    employee_id INTEGER PRIMARY KEY REFERENCES employees(id),
    reported_on TEXT NOT NULL,
    note TEXT
);
)sql",

    // 131
    R"sql(
CREATE TABLE form_941_adjustments (
    year INTEGER NOT NULL,
    quarter INTEGER NOT NULL,
    sick_pay REAL NOT NULL DEFAULT 0,
    tips_gtl REAL NOT NULL DEFAULT 0,
    note TEXT,
    PRIMARY KEY (year, quarter)
);
)sql",

    // 132
    R"sql(
CREATE TABLE paycheck_reissues (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    payroll_item_id INTEGER NOT NULL REFERENCES payroll_items(id),
    bank_account_id INTEGER REFERENCES bank_accounts(id),
    old_check_number TEXT NOT NULL,
    new_check_number TEXT NOT NULL,
    reissued_on TEXT NOT NULL,
    journal_entry_id INTEGER REFERENCES journal_entries(id),
    reason TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_paycheck_reissues_item ON paycheck_reissues(payroll_item_id);
)sql",

    // 133
    R"sql(
ALTER TABLE state_tax_tables ADD COLUMN additional_allowance_value REAL NOT NULL DEFAULT 0;

ALTER TABLE employees ADD COLUMN state_additional_allowances INTEGER NOT NULL DEFAULT 0;
ALTER TABLE employees ADD COLUMN state_exemption_amount REAL NOT NULL DEFAULT 0;
ALTER TABLE employees ADD COLUMN state_withholding_rate REAL;
ALTER TABLE employees ADD COLUMN state_withholding_exempt INTEGER NOT NULL DEFAULT 0;

UPDATE state_tax_tables SET allowance_value = 2925, additional_allowance_value = 1000
 WHERE state_code = 'IL' AND tax_year = 2026 AND allowance_value = 0 AND additional_exemption = 0;
UPDATE state_tax_tables SET allowance_value = 1000, additional_allowance_value = 1500
 WHERE state_code = 'IN' AND tax_year = 2026 AND allowance_value = 0 AND additional_exemption = 0;
UPDATE state_tax_tables SET additional_allowance_value = 800
 WHERE state_code = 'VA' AND tax_year = 2026 AND allowance_value = 930;
UPDATE state_tax_tables SET additional_allowance_value = 1000
 WHERE state_code = 'CA' AND tax_year = 2026 AND additional_exemption = 168.30;
)sql",

    // 134
    R"sql(
UPDATE state_tax_tables
   SET standard_deduction_single = 15000,
       standard_deduction_married = 30000,
       standard_deduction_head_of_household = 15000,
       standard_deduction_married_separately = 15000,
       allowance_value = 5000
 WHERE state_code = 'GA' AND tax_year = 2026
   AND standard_deduction_single = 12000
   AND standard_deduction_married = 24000
   AND allowance_value = 3700;

UPDATE state_tax_tables
   SET standard_deduction_single = 5500,
       standard_deduction_married = 11000,
       standard_deduction_head_of_household = 5500,
       standard_deduction_married_separately = 5500
 WHERE state_code = 'CO' AND tax_year = 2026
   AND standard_deduction_single = 0
   AND standard_deduction_married = 0;
)sql",

    // 135
    R"sql(
ALTER TABLE employees ADD COLUMN state_rate_table TEXT;

DELETE FROM state_tax_brackets
 WHERE state_tax_table_id IN (
     SELECT t.id FROM state_tax_tables t
      WHERE t.state_code = 'NJ' AND t.tax_year = 2026
        AND EXISTS (SELECT 1 FROM state_tax_brackets b
                     WHERE b.state_tax_table_id = t.id AND b.filing_status = 'single'
                       AND b.bracket_order = 1 AND b.rate = 0.014)
        AND EXISTS (SELECT 1 FROM state_tax_brackets b
                     WHERE b.state_tax_table_id = t.id AND b.filing_status = 'single'
                       AND b.bracket_order = 2 AND b.rate = 0.0175));

INSERT INTO state_tax_brackets (state_tax_table_id, filing_status, threshold, rate, base_tax, bracket_order)
SELECT t.id, v.column1, v.column2, v.column3, v.column4, v.column5
  FROM state_tax_tables t,
       (VALUES ('single', 0, 0.015, 0, 1),
               ('single', 20000, 0.02, 300, 2),
               ('single', 35000, 0.039, 600, 3),
               ('single', 40000, 0.061, 795, 4),
               ('single', 75000, 0.07, 2930, 5),
               ('single', 500000, 0.099, 32680, 6),
               ('single', 1000000, 0.118, 82180, 7),
               ('married_filing_jointly', 0, 0.015, 0, 1),
               ('married_filing_jointly', 20000, 0.02, 300, 2),
               ('married_filing_jointly', 50000, 0.027, 900, 3),
               ('married_filing_jointly', 70000, 0.039, 1440, 4),
               ('married_filing_jointly', 80000, 0.061, 1830, 5),
               ('married_filing_jointly', 150000, 0.07, 6100, 6),
               ('married_filing_jointly', 500000, 0.099, 30600, 7),
               ('married_filing_jointly', 1000000, 0.118, 80100, 8),
               ('table_c', 0, 0.015, 0, 1),
               ('table_c', 20000, 0.023, 300, 2),
               ('table_c', 40000, 0.028, 760, 3),
               ('table_c', 50000, 0.035, 1040, 4),
               ('table_c', 60000, 0.056, 1390, 5),
               ('table_c', 150000, 0.066, 6430, 6),
               ('table_c', 500000, 0.099, 29530, 7),
               ('table_c', 1000000, 0.118, 79030, 8),
               ('table_d', 0, 0.015, 0, 1),
               ('table_d', 20000, 0.027, 300, 2),
               ('table_d', 40000, 0.034, 840, 3),
               ('table_d', 50000, 0.043, 1180, 4),
               ('table_d', 60000, 0.056, 1610, 5),
               ('table_d', 150000, 0.065, 6650, 6),
               ('table_d', 500000, 0.099, 29400, 7),
               ('table_d', 1000000, 0.118, 78900, 8),
               ('table_e', 0, 0.015, 0, 1),
               ('table_e', 20000, 0.02, 300, 2),
               ('table_e', 35000, 0.058, 600, 3),
               ('table_e', 100000, 0.065, 4370, 4),
               ('table_e', 500000, 0.099, 30370, 5),
               ('table_e', 1000000, 0.118, 79870, 6)) v
 WHERE t.state_code = 'NJ' AND t.tax_year = 2026
   AND NOT EXISTS (SELECT 1 FROM state_tax_brackets b WHERE b.state_tax_table_id = t.id);

UPDATE state_tax_tables
   SET notes = 'NJ-WT rate tables A-E, 1.5-11.8%; $1,000 per exemption',
       supplemental_rate = 0.118
 WHERE state_code = 'NJ' AND tax_year = 2026 AND notes = '1.4-10.75% graduated rates';
)sql",

    // 136
    R"sql(
CREATE TABLE check_print_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    offset_right REAL NOT NULL DEFAULT 0,
    offset_down REAL NOT NULL DEFAULT 0,
    updated_at TEXT
);
)sql",

    // 137
    R"sql(
ALTER TABLE company_settings ADD COLUMN late_fee_repeat_days INTEGER NOT NULL DEFAULT 0;
)sql",

    // 138
    R"sql(
ALTER TABLE mileage_entries ADD COLUMN reimbursement_entry_id INTEGER REFERENCES journal_entries(id);
ALTER TABLE mileage_entries ADD COLUMN reimbursed_on TEXT;
)sql",

    // 139
    R"sql(
CREATE TABLE sales_receipt_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    receipt_id INTEGER NOT NULL REFERENCES sales_receipts(id) ON DELETE CASCADE,
    line_order INTEGER NOT NULL DEFAULT 0,
    product_id INTEGER REFERENCES products(id),
    service_id INTEGER REFERENCES services(id),
    description TEXT NOT NULL DEFAULT '',
    quantity REAL NOT NULL DEFAULT 1,
    unit_price REAL NOT NULL DEFAULT 0,
    amount REAL NOT NULL DEFAULT 0,
    income_account_id INTEGER REFERENCES accounts(id),
    class_id INTEGER REFERENCES classes(id),
    tax_rate_id INTEGER REFERENCES tax_rates(id),
    tax_amount REAL NOT NULL DEFAULT 0
);
CREATE INDEX idx_sales_receipt_lines_receipt ON sales_receipt_lines(receipt_id);

CREATE TABLE sales_receipt_tax (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    receipt_id INTEGER NOT NULL REFERENCES sales_receipts(id) ON DELETE CASCADE,
    jurisdiction_id INTEGER NOT NULL REFERENCES tax_jurisdictions(id),
    taxable_amount REAL NOT NULL DEFAULT 0,
    tax_amount REAL NOT NULL DEFAULT 0,
    receipt_date TEXT NOT NULL
);
CREATE INDEX idx_sales_receipt_tax_receipt ON sales_receipt_tax(receipt_id);
CREATE INDEX idx_sales_receipt_tax_jurisdiction ON sales_receipt_tax(jurisdiction_id);

ALTER TABLE sales_receipts ADD COLUMN tax_amount REAL NOT NULL DEFAULT 0;

CREATE VIEW IF NOT EXISTS sales_tax_activity AS
SELECT invoice_id, NULL AS sales_receipt_id, jurisdiction_id, taxable_amount, tax_amount,
       invoice_date AS sale_date
  FROM sales_tax_collected
UNION ALL
SELECT NULL, receipt_id, jurisdiction_id, taxable_amount, tax_amount, receipt_date
  FROM sales_receipt_tax;
)sql",

    // 140
    R"sql(
CREATE TABLE customer_credit_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    credit_id INTEGER NOT NULL REFERENCES customer_credits(id) ON DELETE CASCADE,
    line_order INTEGER NOT NULL DEFAULT 0,
    product_id INTEGER REFERENCES products(id),
    service_id INTEGER REFERENCES services(id),
    description TEXT NOT NULL DEFAULT '',
    quantity REAL NOT NULL DEFAULT 1,
    unit_price REAL NOT NULL DEFAULT 0,
    amount REAL NOT NULL DEFAULT 0,
    income_account_id INTEGER REFERENCES accounts(id),
    class_id INTEGER REFERENCES classes(id),
    tax_rate_id INTEGER REFERENCES tax_rates(id),
    tax_amount REAL NOT NULL DEFAULT 0,
    restock INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_customer_credit_lines_credit ON customer_credit_lines(credit_id);

CREATE TABLE customer_credit_tax (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    credit_id INTEGER NOT NULL REFERENCES customer_credits(id) ON DELETE CASCADE,
    jurisdiction_id INTEGER NOT NULL REFERENCES tax_jurisdictions(id),
    taxable_amount REAL NOT NULL DEFAULT 0,
    tax_amount REAL NOT NULL DEFAULT 0,
    credit_date TEXT NOT NULL
);
CREATE INDEX idx_customer_credit_tax_credit ON customer_credit_tax(credit_id);

ALTER TABLE customer_credits ADD COLUMN tax_amount REAL NOT NULL DEFAULT 0;
ALTER TABLE customer_credits ADD COLUMN voided_at TEXT;

DROP VIEW IF EXISTS sales_tax_activity;
CREATE VIEW sales_tax_activity AS
SELECT invoice_id, NULL AS sales_receipt_id, jurisdiction_id, taxable_amount, tax_amount,
       invoice_date AS sale_date
  FROM sales_tax_collected
UNION ALL
SELECT NULL, receipt_id, jurisdiction_id, taxable_amount, tax_amount, receipt_date
  FROM sales_receipt_tax
UNION ALL
SELECT NULL, NULL, jurisdiction_id, -taxable_amount, -tax_amount, credit_date
  FROM customer_credit_tax;

INSERT OR IGNORE INTO email_templates (template_type, subject, body_html, body_text) VALUES
('credit_memo',
 'Credit Memo {{credit_number}} from {{company_name}}',
 '<h2>Credit Memo {{credit_number}}</h2><p>Dear {{customer_name}},</p><p>Please find attached credit memo {{credit_number}} for {{total_amount}}, dated {{credit_date}}.</p><p>{{#if remaining}}{{remaining}} of it is still available against your next invoice.{{/if}}</p><p>Thank you,</p><p>{{company_name}}</p>',
 'Credit Memo {{credit_number}}

Dear {{customer_name}},

Please find attached credit memo {{credit_number}} for {{total_amount}}, dated {{credit_date}}.

{{#if remaining}}{{remaining}} of it is still available against your next invoice.

{{/if}}Thank you,

{{company_name}}');
)sql",

    // 141
    R"sql(
ALTER TABLE vendor_credits ADD COLUMN is_prepayment INTEGER NOT NULL DEFAULT 0;
ALTER TABLE vendor_credits ADD COLUMN paid_from_bank_account_id INTEGER REFERENCES bank_accounts(id);
ALTER TABLE vendor_credits ADD COLUMN payment_method TEXT;
ALTER TABLE vendor_credits ADD COLUMN reference_number TEXT;
ALTER TABLE vendor_credits ADD COLUMN voided_at TEXT;
)sql",

    // 142
    R"sql(
UPDATE state_tax_tables SET additional_allowance_value = 5000
 WHERE state_code = 'GA' AND tax_year = 2026 AND COALESCE(additional_allowance_value, 0) = 0;

UPDATE state_tax_tables
   SET notes = 'CT-W4 codes A-F through the TPG-211 employer tables (exemption, 2-6.99% rates, add-back, recapture, personal tax credit)'
 WHERE state_code = 'CT' AND tax_year = 2026 AND notes = '3-6.99% graduated rates';
)sql",

    // 143: earlier pay runs kept extra federal and state withholding in other_deductions. The
    // moves are recorded before they are made, while other_deductions still holds the amounts.
    R"sql(
CREATE TABLE withholding_reclassifications (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    payroll_item_id INTEGER NOT NULL REFERENCES payroll_items(id) ON DELETE CASCADE,
    pay_run_id INTEGER NOT NULL,
    employee_id INTEGER NOT NULL,
    state TEXT,
    federal_amount REAL NOT NULL DEFAULT 0,
    state_amount REAL NOT NULL DEFAULT 0,
    source TEXT NOT NULL DEFAULT 'upgrade',
    created_at TEXT DEFAULT (datetime('now'))
);

ALTER TABLE employees ADD COLUMN state_reduced_withholding REAL NOT NULL DEFAULT 0;

INSERT INTO withholding_reclassifications
       (payroll_item_id, pay_run_id, employee_id, state, federal_amount, state_amount)
SELECT pi.id, pi.pay_run_id, pi.employee_id,
       COALESCE(NULLIF(TRIM(pi.work_state), ''), NULLIF(TRIM(e.work_state), ''), e.state),
       0, ROUND(pi.other_deductions, 2)
  FROM payroll_items pi
  JOIN employees e ON e.id = pi.employee_id
 WHERE COALESCE(pi.other_deductions, 0) > )sql" VELQUORN_SQL_HALF_CENT R"sql(
   AND COALESCE(e.additional_withholding, 0) <= )sql" VELQUORN_SQL_HALF_CENT R"sql(;

INSERT INTO withholding_reclassifications
       (payroll_item_id, pay_run_id, employee_id, state, federal_amount, state_amount)
SELECT pi.id, pi.pay_run_id, pi.employee_id,
       COALESCE(NULLIF(TRIM(pi.work_state), ''), NULLIF(TRIM(e.work_state), ''), e.state),
       ROUND(e.additional_withholding, 2),
       ROUND(pi.other_deductions - e.additional_withholding, 2)
  FROM payroll_items pi
  JOIN employees e ON e.id = pi.employee_id
 WHERE COALESCE(pi.other_deductions, 0) > )sql" VELQUORN_SQL_HALF_CENT R"sql(
   AND COALESCE(e.additional_withholding, 0) > )sql" VELQUORN_SQL_HALF_CENT R"sql(
   AND ABS(pi.other_deductions - (e.additional_withholding
           + CASE WHEN COALESCE(e.state_withholding_exempt, 0) = 1 THEN 0
                  ELSE COALESCE(e.state_extra_withholding, 0) END)) < )sql" VELQUORN_SQL_HALF_CENT R"sql(;

UPDATE payroll_items
   SET state_tax = ROUND(state_tax + other_deductions, 2),
       other_deductions = 0
 WHERE COALESCE(other_deductions, 0) > )sql" VELQUORN_SQL_HALF_CENT R"sql(
   AND (SELECT COALESCE(e.additional_withholding, 0) FROM employees e
         WHERE e.id = payroll_items.employee_id) <= )sql" VELQUORN_SQL_HALF_CENT R"sql(;

UPDATE payroll_items
   SET federal_tax = ROUND(federal_tax + (SELECT COALESCE(e.additional_withholding, 0) FROM employees e
                                           WHERE e.id = payroll_items.employee_id), 2),
       state_tax = ROUND(state_tax + other_deductions - (SELECT COALESCE(e.additional_withholding, 0) FROM employees e
                                                          WHERE e.id = payroll_items.employee_id), 2),
       other_deductions = 0
 WHERE COALESCE(other_deductions, 0) > )sql" VELQUORN_SQL_HALF_CENT R"sql(
   AND ABS(other_deductions - (SELECT COALESCE(e.additional_withholding, 0)
                                      + CASE WHEN COALESCE(e.state_withholding_exempt, 0) = 1 THEN 0
                                             ELSE COALESCE(e.state_extra_withholding, 0) END
                                 FROM employees e
                                WHERE e.id = payroll_items.employee_id)) < )sql" VELQUORN_SQL_HALF_CENT R"sql(;
)sql",

    // 144
    R"sql(
CREATE TABLE app_notices (
    key TEXT PRIMARY KEY,
    acknowledged_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS withholding_reclassifications (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    payroll_item_id INTEGER NOT NULL REFERENCES payroll_items(id) ON DELETE CASCADE,
    pay_run_id INTEGER NOT NULL,
    employee_id INTEGER NOT NULL,
    state TEXT,
    federal_amount REAL NOT NULL DEFAULT 0,
    state_amount REAL NOT NULL DEFAULT 0,
    source TEXT NOT NULL DEFAULT 'upgrade',
    created_at TEXT DEFAULT (datetime('now'))
);
)sql",

    // 145
    R"sql(
ALTER TABLE sales_receipts ADD COLUMN location_id INTEGER REFERENCES locations(id);
ALTER TABLE sales_receipt_lines ADD COLUMN location_id INTEGER REFERENCES locations(id);
ALTER TABLE customer_credits ADD COLUMN location_id INTEGER REFERENCES locations(id);
ALTER TABLE customer_credit_lines ADD COLUMN location_id INTEGER REFERENCES locations(id);
)sql",

    // 146: existing register entries get their rows from the backfill that runs after this text.
    R"sql(
CREATE TABLE bank_register_details (
    journal_entry_id INTEGER PRIMARY KEY REFERENCES journal_entries(id) ON DELETE CASCADE,
    bank_account_id INTEGER NOT NULL REFERENCES bank_accounts(id),
    entry_type TEXT NOT NULL,
    payee TEXT,
    payee_address TEXT,
    check_number TEXT,
    memo TEXT,
    to_print INTEGER NOT NULL DEFAULT 0,
    printed_at TEXT
);
CREATE INDEX idx_bank_register_details_account ON bank_register_details(bank_account_id);
CREATE INDEX idx_bank_register_details_payee ON bank_register_details(payee COLLATE NOCASE);
)sql",

    // 147
    R"sql(
CREATE TABLE form_1099_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    counts TEXT NOT NULL DEFAULT 'all',
    updated_at TEXT
);

CREATE TABLE form_1099_accounts (
    account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    box TEXT NOT NULL DEFAULT 'nec_1'
);
)sql",

    // 148
    R"sql(
UPDATE budget_items SET variance = actual_amount - budgeted_amount
 WHERE account_id IN (SELECT a.id FROM accounts a
                        JOIN account_types t ON t.id = a.account_type_id
                       WHERE t.category = 'revenue');

UPDATE budgets
   SET total_budgeted = COALESCE((
           SELECT SUM(bi.budgeted_amount)
             FROM budget_items bi
             JOIN accounts a ON a.id = bi.account_id
             JOIN account_types t ON t.id = a.account_type_id
            WHERE bi.budget_id = budgets.id
              AND (t.category <> 'revenue' OR NOT EXISTS (
                      SELECT 1 FROM budget_items b2
                        JOIN accounts a2 ON a2.id = b2.account_id
                        JOIN account_types t2 ON t2.id = a2.account_type_id
                       WHERE b2.budget_id = budgets.id AND t2.category <> 'revenue'))), 0),
       total_spent = COALESCE((
           SELECT SUM(bi.actual_amount)
             FROM budget_items bi
             JOIN accounts a ON a.id = bi.account_id
             JOIN account_types t ON t.id = a.account_type_id
            WHERE bi.budget_id = budgets.id
              AND (t.category <> 'revenue' OR NOT EXISTS (
                      SELECT 1 FROM budget_items b2
                        JOIN accounts a2 ON a2.id = b2.account_id
                        JOIN account_types t2 ON t2.id = a2.account_type_id
                       WHERE b2.budget_id = budgets.id AND t2.category <> 'revenue'))), 0);
)sql",

    // 149
    R"sql(
UPDATE journal_entries SET is_adjusting = 0
 WHERE is_adjusting = 1 AND source_type IN ('reversal', 'opening_balance_close');
)sql",

    // 150
    R"sql(
CREATE TABLE backup_schedule (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    enabled INTEGER NOT NULL DEFAULT 0,
    folder TEXT,
    frequency TEXT NOT NULL DEFAULT 'daily',
    keep_count INTEGER NOT NULL DEFAULT 14,
    last_backup_at TEXT,
    last_backup_path TEXT,
    last_error TEXT,
    updated_at TEXT
);
)sql",

    // 151
    R"sql(
CREATE TABLE accountant_copies_sent (
    copy_id TEXT PRIMARY KEY,
    exported_at TEXT NOT NULL
);

CREATE TABLE accountant_entries_imported (
    copy_id TEXT NOT NULL,
    entry_number TEXT NOT NULL,
    journal_entry_id INTEGER REFERENCES journal_entries(id) ON DELETE SET NULL,
    imported_at TEXT NOT NULL,
    PRIMARY KEY (copy_id, entry_number)
);

ALTER TABLE accountant_copy ADD COLUMN copy_id TEXT;
)sql",

    // 152
    R"sql(
ALTER TABLE check_print_settings ADD COLUMN print_labels INTEGER NOT NULL DEFAULT 0;
)sql",

    // 153
    R"sql(
CREATE TABLE employee_pay_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
    class_id INTEGER REFERENCES classes(id),
    account_id INTEGER REFERENCES accounts(id),
    sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_employee_pay_lines_employee ON employee_pay_lines(employee_id);

CREATE TABLE payroll_item_splits (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    payroll_item_id INTEGER NOT NULL REFERENCES payroll_items(id) ON DELETE CASCADE,
    class_id INTEGER REFERENCES classes(id),
    account_id INTEGER REFERENCES accounts(id),
    hours REAL NOT NULL DEFAULT 0,
    sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_payroll_item_splits_item ON payroll_item_splits(payroll_item_id);

ALTER TABLE employees ADD COLUMN wage_account_id INTEGER REFERENCES accounts(id);
)sql",

    // 154
    R"sql(
CREATE TABLE pay_run_hidden_columns (
    column_key TEXT PRIMARY KEY
);
)sql",

    // 155
    R"sql(
CREATE TABLE paycheck_copies (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    payroll_item_id INTEGER NOT NULL REFERENCES payroll_items(id) ON DELETE CASCADE,
    check_number TEXT,
    printed_at TEXT NOT NULL,
    pdf BLOB NOT NULL
);
CREATE INDEX idx_paycheck_copies_item ON paycheck_copies(payroll_item_id);
)sql",
};

}  // namespace

// Steps 121 to 155 make 155 - 121 + 1 = 35 elements. The check is needed because a comma left out
// between two steps is no syntax error: the neighbouring literals would join into one element and
// every later step would move down by one number. It tests the count alone, so two steps in
// swapped order still compile.
static_assert(std::size(kSteps) == 35);

// Returns a view of the array without copying it. The array and the literals behind it have static
// storage, so the span and its string_views stay valid for the whole run of the program. Each
// string_view covers a whole literal, so its data() also ends in a null character and can be
// passed where a C string is expected. The span carries no step numbers: the caller must know that
// it starts at 121 and count from there.
std::span<const std::string_view> steps_121_155() { return kSteps; }

}  // namespace velquorn::db::migrations
