/*
 * Stores payments of payroll liabilities in tax_payments, posts those that name a bank account to
 * the ledger, and sums what is still owed per kind of payee. record_tax_payment validates first,
 * then opens the transaction in which insert_tax_payment writes the row, posts the entry under the
 * row's id and links the two. The source type "tax_payment" together with that id ties a posting
 * to its row, and remove_tax_payment uses the same pair to find it again. The three reading
 * functions at the end change nothing.
 */
#include "services/payroll/tax_payment_service.h"

#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/ledger/journal_entry.h"
#include "models/row_read.h"
#include "services/banking/bank_account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/payroll/pay_run_journal.h"
#include "services/payroll/tax_liability_service.h"

namespace velquorn::tax_payment_service {

namespace {
// A type that is not in the table is returned as it came, so a memo still names the payment. In
// that case the view points into the caller's text, which must outlive the use of the result.
std::string_view label_of(std::string_view tax_type) {
  struct Label {
    std::string_view type;
    std::string_view label;
  };
  static constexpr Label kLabels[] = {
      {"federal_941", "Federal 941 deposit"},
      {"futa_940", "FUTA 940 deposit"},
      {"state_withholding", "State withholding payment"},
      {"suta", "State unemployment (SUTA) payment"},
      {"retirement_plan", "Retirement plan payment"},
      {"health_insurance", "Health insurance premium payment"},
      {"hsa", "HSA contribution payment"},
      {"garnishment", "Garnishment payment"},
      {"other_deduction", "Withholding payment"},
  };
  for (const auto& l : kLabels)
    if (l.type == tax_type) return l.label;
  return tax_type;
}
}  // namespace

Result<double> validate_tax_payment(std::string_view payment_date, double amount) {
  if (payment_date.size() < 10)
    return fail(AppError::validation("Enter the date the payment was made."));
  // Written as a negation because a comparison with NaN is false: NaN is refused here together
  // with zero and negative amounts.
  if (!(amount > 0)) return fail(AppError::validation("The amount paid must be more than zero."));
  if (auto r = money::check_amount(amount, "The amount paid"); !r) return fail(r.error());
  // Callers store and post this value, not the one entered: 1250.456 goes on as 1250.46.
  return money::round_cents(amount);
}

// A 941 deposit for the first quarter with reference " 8841 " reads "Federal 941 deposit —
// 2025-01-01 to 2025-03-31 (#8841)". The same text becomes the description of the entry and of
// both its lines.
std::string tax_payment_memo(const models::TaxPayment& p) {
  std::string memo =
      fmt::format("{} \u2014 {} to {}", label_of(p.tax_type), p.period_start, p.period_end);
  if (p.reference_number) {
    // A reference of white space alone trims to nothing and adds no suffix, so the memo never ends
    // in an empty "(#)".
    const auto ref = unicode::trim_white_space(*p.reference_number);
    if (!ref.empty()) memo += fmt::format(" (#{})", ref);
  }
  return memo;
}

Result<std::int64_t> post_liability_payment(db::Database& db, std::string_view source_type,
                                            std::int64_t source_id, std::string_view entry_date,
                                            double amount, std::int64_t liability_account_id,
                                            std::int64_t bank_account_id, std::string_view memo) {
  // The id passed in names a bank account, not a ledger account. The credit line needs the ledger
  // account behind it, and when that cannot be resolved nothing has been posted yet.
  auto bank_ledger = bank_account_service::resolve_bank_ledger_account(db, bank_account_id);
  if (!bank_ledger) return fail(bank_ledger.error());
  models::JournalEntry entry;
  entry.entry_date = std::string(entry_date);
  entry.description = std::string(memo);
  // Source type and id identify the document behind the entry. For a tax payment they must match
  // what remove_tax_payment passes to the ledger, or the posting would stay behind when its row is
  // deleted.
  entry.source_type = std::string(source_type);
  entry.source_id = source_id;
  entry.is_posted = true;
  models::JournalEntryLine debit;
  debit.account_id = liability_account_id;
  debit.description = std::string(memo);
  debit.debit_amount = amount;
  debit.line_order = 1;
  models::JournalEntryLine credit;
  credit.account_id = *bank_ledger;
  credit.description = std::string(memo);
  credit.credit_amount = amount;
  credit.line_order = 2;
  // Both lines carry the one `amount`, so debits equal credits whatever the caller passes.
  entry.lines = {debit, credit};
  return ledger_service::post(db, std::move(entry), ledger_service::kDocumentEntry);
}

// The row goes in first because its new id is the source id of the posting. Row and posting both
// take `amount`, not p.amount, so the caller must pass the rounded figure. A failure after the
// insert returns with the row already written; only the caller's rollback takes it away.
Result<std::int64_t> insert_tax_payment(db::Database& db, const models::TaxPayment& p,
                                        double amount) {
  std::int64_t id = 0;
  {
    // The block ends this hold of the lock before the steps below, which are handed `db` and not
    // the connection.
    auto c = db.lock();
    auto inserted = db::insert(c,
                               "INSERT INTO tax_payments (tax_type, payment_date, amount, "
                               "period_start, period_end, reference_number, notes)\n"
                               "    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                               p.tax_type, p.payment_date, amount, p.period_start, p.period_end,
                               p.reference_number, p.notes);
    if (!inserted) return fail(inserted.error());
    id = *inserted;
  }
  // A payment without a bank account is complete as a bare row: it counts as paid in the period
  // sums but has no journal entry.
  if (!p.bank_account_id) return id;
  auto liability = pay_run_journal::find_payroll_liabilities_account(db);
  if (!liability) return fail(liability.error());
  auto entry_id = post_liability_payment(db, "tax_payment", id, p.payment_date, amount, *liability,
                                         *p.bank_account_id, tax_payment_memo(p));
  if (!entry_id) return fail(entry_id.error());
  // The insert leaves both columns out. They are set together once the entry exists, so a row does
  // not name a bank account without also naming its entry.
  auto c = db.lock();
  if (auto r = db::execute(
          c, "UPDATE tax_payments SET bank_account_id = ?1, journal_entry_id = ?2 WHERE id = ?3",
          *p.bank_account_id, *entry_id, id);
      !r)
    return fail(r.error());
  return id;
}

// The payment is taken by value so that its amount can be replaced by the rounded one without
// touching the caller's copy. Validation runs before the transaction, so a refused payment opens
// none.
Result<std::int64_t> record_tax_payment(db::Database& db, models::TaxPayment payment) {
  auto amount = validate_tax_payment(payment.payment_date, payment.amount);
  if (!amount) return fail(amount.error());
  payment.amount = *amount;
  // The transaction callback answers only a Status, so the new id leaves it through this captured
  // variable.
  std::int64_t id = 0;
  auto done = db::in_transaction(db, [&](db::Connection&) -> Status {
    auto inserted = insert_tax_payment(db, payment, *amount);
    if (!inserted) return fail(inserted.error());
    id = *inserted;
    return {};
  });
  if (!done) return fail(done.error());
  return id;
}

Status remove_tax_payment(db::Database& db, std::int64_t id) {
  return db::in_transaction(db, [&](db::Connection&) -> Status {
    // The ledger goes first: when it refuses, its error returns before the DELETE runs and the
    // payment keeps both row and posting.
    if (auto r = ledger_service::remove(db, "tax_payment", id); !r) return r;
    auto c = db.lock();
    return db::execute(c, "DELETE FROM tax_payments WHERE id = ?1", id);
  });
}

Result<std::vector<models::WithholdingOwed>> compute_withholdings_owed(db::Database& db,
                                                                       std::string_view start,
                                                                       std::string_view end) {
  struct Kind {
    const char* kind;
    const char* label;
  };
  // `kind` is the tax_type under which payments are stored and looked up, so it must match the
  // stored text exactly. The two share arrays below and the loop bound of 5 follow this order; a
  // new kind has to be added to all of them.
  static constexpr Kind kKinds[] = {
      {"retirement_plan", "401(k) / retirement plan"},
      {"health_insurance", "Health, dental and vision premiums"},
      {"hsa", "HSA contributions"},
      {"garnishment", "Garnishments"},
      {"other_deduction", "Other deductions and fringe contributions"},
  };
  // Kept to the end of the function, and handed to the payment sums, so that amounts due and
  // amounts paid come from the same state of the books.
  auto c = db.lock();
  // An aggregate without GROUP BY yields one row even when no paycheck matches, and COALESCE turns
  // its NULL sums into 0. The six columns land in the array by position.
  auto sums = db::one_row(db::query_one(
      c,
      "SELECT COALESCE(SUM(pi.retirement_employee), 0), COALESCE(SUM(pi.retirement_employer), 0), "
      "COALESCE(SUM(pi.health_insurance + pi.dental_insurance + pi.vision_insurance), 0), "
      "COALESCE(SUM(pi.hsa_contribution), 0), COALESCE(SUM(pi.garnishment_amount), 0), "
      "COALESCE(SUM(pi.other_deductions + pi.employer_fringe_cost), 0) "
      "FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id "
      "WHERE pr.status = 'processed' AND pr.pay_date >= ?1 AND pr.pay_date <= ?2",
      [](const db::Statement& st) -> Result<std::array<double, 6>> {
        std::array<double, 6> v{};
        for (int i = 0; i < 6; ++i) VQ_READ(v[static_cast<std::size_t>(i)], models::rows::amount(st, i));
        return v;
      },
      start, end));
  if (!sums) return fail(sums.error());
  const auto& s = *sums;
  // Withheld and employer shares per kind, in the order of kKinds.
  const double withheld[5] = {s[0], s[2], s[3], s[4], s[5]};
  // Only the retirement plan has an employer share of its own, s[1]. The employer's fringe cost is
  // already summed into s[5] and so counts once, on the withheld side.
  const double employer[5] = {s[1], 0, 0, 0, 0};
  std::vector<models::WithholdingOwed> owed;
  for (std::size_t k = 0; k < 5; ++k) {
    auto paid = tax_liability_service::tax_payments_in_period(c, kKinds[k].kind, start, end);
    if (!paid) return fail(paid.error());
    // Both sides are rounded before they are compared and subtracted, so leftovers of adding
    // doubles do not show up as an amount owed. With 600.00 withheld, 300.00 from the employer and
    // 500.00 paid, 400.00 is owed.
    const double due = money::round_cents(withheld[k] + employer[k]);
    const double paid_cents = money::round_cents(*paid);
    // Both must be zero to drop the kind. A payment with nothing due still gives a row, with a
    // negative `owed`.
    if (money::is_zero(due) && money::is_zero(paid_cents)) continue;
    models::WithholdingOwed row;
    row.kind = kKinds[k].kind;
    row.label = kKinds[k].label;
    row.withheld = money::round_cents(withheld[k]);
    row.employer = money::round_cents(employer[k]);
    row.paid = paid_cents;
    row.owed = money::round_cents(due - paid_cents);
    owed.push_back(std::move(row));
  }
  return owed;
}

Result<std::vector<models::TaxPayment>> load_tax_payments(db::Database& db,
                                                          const models::TaxPaymentFilter& filter) {
  db::ParamQuery q;
  // "WHERE 1=1" lets each filter append its own AND, whichever of them are set. The pieces must be
  // added in SQL order: filters, ordering, then paging.
  q.sql =
      "SELECT id, tax_type, payment_date, amount, period_start, period_end, reference_number, "
      "notes,\n    bank_account_id, journal_entry_id, created_at\n    FROM tax_payments WHERE 1=1";
  if (filter.tax_type) q.add(" AND tax_type = ?", *filter.tax_type);
  // strftime answers text, so the year is bound as text too. A deposit made in January 2026 for a
  // period that starts in October 2025 is listed under 2025.
  if (filter.year) q.add(" AND strftime('%Y', period_start) = ?", std::to_string(*filter.year));
  q.sql += " ORDER BY payment_date DESC";
  q.paging(filter.page, filter.per_page);
  auto c = db.lock();
  return db::query_all(c, q, models::map_row<models::TaxPayment>);
}

// voids_run_id on the voiding run points back at the run it voids, so the paychecks, the time and
// the reason are all read from the voiding side. The LEFT JOIN keeps a paycheck whose employee row
// is gone, with an empty name.
Result<std::vector<models::VoidedPaycheck>> load_voided_paychecks(db::Database& db,
                                                                  std::int64_t pay_run_id) {
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT pi.employee_id, COALESCE(e.first_name || ' ' || e.last_name, ''), pi.gross_pay, "
      "pi.net_pay,\n    pi.check_number, pr.voided_at, pr.void_reason\n    FROM pay_runs pr\n"
      "    JOIN payroll_items pi ON pi.pay_run_id = pr.id\n"
      "    LEFT JOIN employees e ON e.id = pi.employee_id\n    WHERE pr.voids_run_id = ?1\n"
      "    ORDER BY pr.id DESC",
      [](const db::Statement& s) -> Result<models::VoidedPaycheck> {
        using namespace models::rows;
        models::VoidedPaycheck v;
        // Columns are read by position, so the order here has to follow the SELECT list.
        VQ_READ(v.employee_id, int64(s, 0));
        VQ_READ(v.employee_name, text(s, 1));
        VQ_READ(v.gross_pay, amount_or(s, 2, 0));
        VQ_READ(v.net_pay, amount_or(s, 3, 0));
        VQ_READ(v.check_number, opt_text(s, 4));
        VQ_READ(v.voided_at, opt_text(s, 5));
        VQ_READ(v.void_reason, opt_text(s, 6));
        return v;
      },
      pay_run_id);
}

}  // namespace velquorn::tax_payment_service
