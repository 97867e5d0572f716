/*
 * Takes a sales tax return from draft through filed to paid, with the list and deadline queries
 * around it. Edits pass through the audit service, and deletion is open to drafts alone. Payment
 * runs in one transaction that first looks for an earlier payment, then posts a journal entry if a
 * bank account was given, and last stamps the filing. The variant with defaults only fills in the
 * date and amount before taking that same path.
 */
#include "services/sales_tax/sales_tax_filing_service.h"

#include <fmt/format.h>

#include "common/clock.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/record_io.h"
#include "services/ledger/account_service.h"
#include "services/payroll/tax_payment_service.h"
#include "services/security/audit_service.h"

namespace velquorn::sales_tax_filing_service {

namespace {

// The six figures, in the form's order (the period's two dates are checked as they are read). The
// figures are the return's as the user keeps them (an adjustment may be negative), so any bookable
// amount passes.
Status check_filing(const models::SalesTaxFiling& f) {
  // Each figure is paired with its label, so that a refusal can name the figure in the user's
  // words.
  return money::check_all({{f.gross_sales, "Gross sales"},
                           {f.taxable_sales, "Taxable sales"},
                           {f.exempt_sales, "Exempt sales"},
                           {f.tax_collected, "Tax collected"},
                           {f.tax_due, "Tax due"},
                           {f.adjustments, "Adjustments"}});
}

}  // namespace

Result<models::SalesTaxFiling> load_sales_tax_filing(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  // The inner join means that a filing whose jurisdiction row is gone is reported as not found
  // too.
  auto row = db::query_one(
      c,
      "SELECT stf.id, stf.jurisdiction_id, stf.period_start, stf.period_end, stf.gross_sales, "
      "stf.taxable_sales, stf.exempt_sales, stf.tax_collected, stf.tax_due, stf.adjustments, "
      "stf.status, stf.filed_at, stf.paid_at, stf.confirmation_number, stf.notes, stf.created_at, "
      "tj.name FROM sales_tax_filings stf JOIN tax_jurisdictions tj ON tj.id = stf.jurisdiction_id "
      "WHERE stf.id = ?1",
      models::map_row<models::SalesTaxFiling>, id);
  if (!row || !*row) return fail(AppError::not_found(fmt::format("Sales tax filing {} not found", id)));
  return std::move(**row);
}

Result<std::vector<models::SalesTaxFilingListRow>> query_sales_tax_filings(
    db::Database& db, const models::SalesTaxFilingFilter& filter) {
  db::ParamQuery q;
  // The always-true condition lets each filter below append its own AND, whichever of them are
  // set.
  q.sql =
      "SELECT stf.id, stf.jurisdiction_id, tj.name, stf.period_start, stf.period_end, "
      "stf.gross_sales, stf.taxable_sales, stf.tax_collected, stf.tax_due, stf.status, "
      "stf.filed_at, stf.paid_at FROM sales_tax_filings stf "
      "JOIN tax_jurisdictions tj ON tj.id = stf.jurisdiction_id WHERE 1=1";
  if (filter.jurisdiction_id) q.add(" AND stf.jurisdiction_id = ?", *filter.jurisdiction_id);
  if (filter.status) q.add(" AND stf.status = ?", *filter.status);
  // The two period filters together keep returns lying wholly inside the range: 2024-01-01 to
  // 2024-03-31 keeps a first-quarter return but drops one that starts in March and ends on
  // 2024-04-30.
  if (filter.period_start) q.add(" AND stf.period_start >= ?", *filter.period_start);
  if (filter.period_end) q.add(" AND stf.period_end <= ?", *filter.period_end);
  q.sql += " ORDER BY stf.period_end DESC, tj.name ASC";
  auto c = db.lock();
  return db::query_all(c, q, models::map_row<models::SalesTaxFilingListRow>);
}

Result<std::int64_t> insert_sales_tax_filing(db::Database& db, const models::SalesTaxFiling& f) {
  if (auto r = check_filing(f); !r) return fail(r.error());
  auto c = db.lock();
  // The filing and payment stamps and the confirmation number are not among the columns, so values
  // for them in the record passed in are not stored. The status is stored as given.
  return db::insert(c,
                    "INSERT INTO sales_tax_filings (jurisdiction_id, period_start, period_end, "
                    "gross_sales, taxable_sales, exempt_sales, tax_collected, tax_due, "
                    "adjustments, status, notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                    f.jurisdiction_id, f.period_start, f.period_end, f.gross_sales,
                    f.taxable_sales, f.exempt_sales, f.tax_collected, f.tax_due, f.adjustments,
                    models::as_str(f.status), f.notes);
}

Status update_sales_tax_filing_row(db::Database& db, const models::SalesTaxFiling& f) {
  // The id is optional in the model and is dereferenced below, so this check has to come first.
  if (!f.id) return fail(AppError::validation("Filing ID required"));
  if (auto r = check_filing(f); !r) return r;
  // A return saved as it stands is no change to its history.
  return audit_service::write_keeping_history_of_changes(db, "sales_tax_filings", *f.id, {}, [&] {
    auto c = db.lock();
    // Every listed column is overwritten, so the caller must pass the whole record, not just the
    // changed fields. The paid amount, bank account and journal entry columns are left out on
    // purpose of the list: pay_sales_tax_filing still finds an earlier payment there after the
    // status has been edited.
    return db::execute(c,
               "UPDATE sales_tax_filings SET jurisdiction_id = ?1, period_start = ?2, "
               "period_end = ?3, gross_sales = ?4, taxable_sales = ?5, exempt_sales = ?6, "
               "tax_collected = ?7, tax_due = ?8, adjustments = ?9, status = ?10, filed_at = ?11, "
               "paid_at = ?12, confirmation_number = ?13, notes = ?14 WHERE id = ?15",
               f.jurisdiction_id, f.period_start, f.period_end, f.gross_sales, f.taxable_sales,
               f.exempt_sales, f.tax_collected, f.tax_due, f.adjustments, models::as_str(f.status),
               f.filed_at, f.paid_at, f.confirmation_number, f.notes, *f.id);
  });
}

// The lock is held from the status check to the delete, so the filing cannot be marked filed by
// another user of the lock in between.
Status delete_draft_sales_tax_filing(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  // The result has three layers: whether the read worked, whether a row exists, and whether its
  // status is NULL.
  auto status = db::query_one(
      c, "SELECT status FROM sales_tax_filings WHERE id = ?1",
      [](const db::Statement& st) { return st.get_opt_text(0); }, id);
  if (!status || !*status) return fail(AppError::not_found(fmt::format("Filing {} not found", id)));
  // A NULL status compares unequal to draft, so such a row is refused as well.
  if (**status != std::optional<std::string>("draft"))
    return fail(AppError::validation("Cannot delete a filed or paid tax filing"));
  return db::execute(c, "DELETE FROM sales_tax_filings WHERE id = ?1", id);
}

Status file_sales_tax_filing(db::Database& db, std::int64_t id,
                             const std::optional<std::string>& confirmation_number) {
  auto c = db.lock();
  // No status condition applies: a paid filing is set back to filed, while its payment columns
  // remain and still block a second payment.
  if (auto r = db::execute(c,
                   "UPDATE sales_tax_filings SET status = 'filed', filed_at = datetime('now'), "
                   "confirmation_number = ?1 WHERE id = ?2",
                   confirmation_number, id);
      !r)
    return r;
  // The count belongs to the latest statement on this connection, so it must be read before
  // another one runs and while the lock is held.
  if (c.changes() == 0) return fail(AppError::not_found(fmt::format("Sales tax filing {} not found", id)));
  return {};
}

Status pay_sales_tax_filing(db::Database& db, std::int64_t id,
                            std::optional<std::int64_t> bank_account_id,
                            std::string_view payment_date, double amount) {
  // The date and amount are checked before the transaction opens. The value that comes back, not
  // the argument, is both posted and stored, so the entry and the filing agree.
  auto checked = tax_payment_service::validate_tax_payment(payment_date, amount);
  if (!checked) return fail(checked.error());
  const double paid = *checked;
  // 0.004 passes as above zero but rounds to nothing; a payment of no cents is no payment.
  if (!money::is_positive(paid))
    return fail(AppError::validation("The amount paid must be more than zero."));
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    struct Filing {
      std::string status, name, start, end;
      bool has_payment = false;
    };
    // Read inside the transaction, under the lock that is held to the commit: a filing with a
    // payment on record (paid, or marked filed again after it) is refused here, so the tax is
    // never posted twice.
    auto filing = db::query_one(
        c,
        "SELECT COALESCE(stf.status, ''), tj.name, stf.period_start, stf.period_end, "
        "stf.paid_amount IS NOT NULL OR stf.payment_journal_entry_id IS NOT NULL "
        "FROM sales_tax_filings stf JOIN tax_jurisdictions tj ON tj.id = stf.jurisdiction_id "
        "WHERE stf.id = ?1",
        [](const db::Statement& st) -> Result<Filing> {
          auto status = st.get_text(0);
          auto name = st.get_text(1);
          auto start = st.get_text(2);
          auto end = st.get_text(3);
          auto has_payment = st.get_int64(4);
          // All five columns are read first, then the first error in column order is returned;
          // none of the values is dereferenced until this loop has passed.
          for (const AppError* e : {status ? nullptr : &status.error(), name ? nullptr : &name.error(),
                                    start ? nullptr : &start.error(), end ? nullptr : &end.error(),
                                    has_payment ? nullptr : &has_payment.error()})
            if (e) return fail(*e);
          return Filing{std::move(*status), std::move(*name), std::move(*start), std::move(*end),
                        *has_payment == 1};
        },
        id);
    if (!filing) return fail(filing.error());
    if (!*filing) return fail(AppError::not_found("That sales tax filing no longer exists."));
    // The status alone is not enough, because an edit or a second filing can move it away from
    // paid while the payment stays on record.
    if ((*filing)->status == "paid" || (*filing)->has_payment)
      return fail(AppError::business_rule("This filing is already marked paid."));
    // Stays empty without a bank account: the filing is then marked paid with its amount, but no
    // journal entry is made.
    std::optional<std::int64_t> entry_id;
    if (bank_account_id) {
      auto liability = account_service::find_role_account_id(db, "sales_tax_payable");
      if (!liability) return fail(liability.error());
      const auto memo = fmt::format("Sales tax payment \u2014 {}, {} to {}", (*filing)->name,
                                    (*filing)->start, (*filing)->end);
      // This call takes the database itself rather than the connection, and runs while the
      // transaction holds the lock. The filing's id goes along as the source of the entry.
      auto entry = tax_payment_service::post_liability_payment(
          db, "sales_tax_payment", id, payment_date, paid, *liability, *bank_account_id, memo);
      if (!entry) return fail(entry.error());
      entry_id = *entry;
    }
    // The paid stamp is the payment date given by the caller, not the current time. Storing the
    // amount in the same update is what makes a later payment attempt fail, even when no entry was
    // posted.
    return db::execute(c,
               "UPDATE sales_tax_filings SET status = 'paid', paid_at = ?1, paid_amount = ?2, "
               "paid_bank_account_id = ?3, payment_journal_entry_id = ?4 WHERE id = ?5",
               payment_date, paid, bank_account_id, entry_id, id);
  });
}

Status pay_sales_tax_filing_with_defaults(db::Database& db, std::int64_t id,
                                          std::optional<std::int64_t> bank_account_id,
                                          const std::optional<std::string>& payment_date,
                                          std::optional<double> amount) {
  // Loaded even when both values are given, so an unknown id fails here first. This read is
  // outside the payment's transaction, which is why the paid check is left to
  // pay_sales_tax_filing.
  auto filing = load_sales_tax_filing(db, id);
  if (!filing) return fail(filing.error());
  // A date of spaces counts as absent, while any other text is passed on untrimmed for the
  // payment's own check.
  const bool dated = payment_date && !unicode::trim_white_space(*payment_date).empty();
  const std::string date = dated ? *payment_date : clock::today_text();
  // Only an absent amount falls back to the tax due. An explicit 0 is kept and refused, and so is
  // a return whose tax due is 0 when no amount is given.
  return pay_sales_tax_filing(db, id, bank_account_id, date, amount.value_or(filing->tax_due));
}

Result<std::vector<models::UpcomingSalesTaxFiling>> query_upcoming_sales_tax_filings(
    db::Database& db, std::int64_t days_ahead) {
  // Today is the company's local date, so an evening west of UTC does not count tomorrow's
  // deadline as today's; the due date is a calendar date, so the days between are whole.
  const std::string today = clock::today_text();
  auto c = db.lock();
  // With today 2024-05-10, a return due 2024-04-20 shows -20 days, since the range has no lower
  // limit. Its estimate sums sales from 2024-03-20 up to but not including the due date, and is 0
  // when there were none. The second parameter is joined to the word days to form the SQLite date
  // modifier, such as 30 days.
  return db::query_all(
      c,
      "SELECT tj.id, tj.name, tj.filing_frequency, tj.next_filing_date, "
      "CAST(julianday(tj.next_filing_date) - julianday(?1) AS INTEGER), "
      "COALESCE((SELECT SUM(a.tax_amount) FROM sales_tax_activity a WHERE a.jurisdiction_id = tj.id "
      "AND a.sale_date >= date(tj.next_filing_date, '-1 month') AND a.sale_date < tj.next_filing_date), 0) "
      "FROM tax_jurisdictions tj WHERE tj.is_active = 1 AND tj.next_filing_date IS NOT NULL "
      "AND tj.next_filing_date <= date(?1, ?2 || ' days') ORDER BY tj.next_filing_date ASC",
      models::map_row<models::UpcomingSalesTaxFiling>,
      today, days_ahead);
}

}  // namespace velquorn::sales_tax_filing_service
