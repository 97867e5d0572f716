/*
 * Charges late fees on unpaid invoices and waives them, changing the invoice row and the ledger
 * together. apply_pending_late_fees takes its candidates from list_invoices_needing_late_fees and
 * hands each to apply_late_fee, which loads the invoice again and makes its own checks, so one
 * refusal does not stop the rest. On the invoice, late_fee_amount is the running sum of its fees
 * and late_fee_applied_at the date of the latest: the repeat rule reads the date, the waiver the
 * sum.
 */
#include "services/sales/reminder_service.h"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "common/dates.h"
#include "common/json.h"
#include "common/money.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "services/company/company_settings_service.h"
#include "services/ledger/ledger_service.h"
#include "services/sales/invoice_postings.h"
#include "services/sales/invoice_service.h"

namespace velquorn::reminder_service {

namespace {

using models::InvoiceStatus;

// Adds to the fees already there: a second fee of 5.00 brings late_fee_amount to 10.00 while total
// and balance_due each rise by 5.00. A sent or viewed invoice becomes overdue; any other status
// stays.
Status add_late_fee_to_invoice(db::Database& db, std::int64_t id, double fee, std::string_view as_of) {
  auto c = db.lock();
  return db::execute(c, "UPDATE invoices SET late_fee_amount = ROUND(COALESCE(late_fee_amount, 0) + ?1, 2), "
      "late_fee_applied_at = ?3, total = ROUND(total + ?1, 2), "
      "balance_due = ROUND(balance_due + ?1, 2), "
      "status = CASE WHEN status = 'sent' OR status = 'viewed' THEN 'overdue' ELSE status END, "
      "updated_at = datetime('now') WHERE id = ?2", fee, id, as_of);
}

// SQL reads the old row in each SET expression, so setting late_fee_amount to 0 in the same
// statement does not disturb the subtractions. When a balance of 5.00 is all fees, nothing is left
// and the invoice turns paid, keeping an earlier paid_at if it has one.
Status remove_late_fee_from_invoice(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "UPDATE invoices SET total = ROUND(total - COALESCE(late_fee_amount, 0), 2), "
      "balance_due = ROUND(balance_due - COALESCE(late_fee_amount, 0), 2), "
      "status = CASE WHEN balance_due - COALESCE(late_fee_amount, 0) <= " VELQUORN_SQL_HALF_CENT " THEN 'paid' ELSE "
      "status END, "
      "paid_at = CASE WHEN balance_due - COALESCE(late_fee_amount, 0) <= " VELQUORN_SQL_HALF_CENT " "
      "THEN COALESCE(paid_at, datetime('now')) ELSE paid_at END, "
      "late_fee_amount = 0, late_fee_applied_at = NULL, updated_at = datetime('now') WHERE id = ?1", id);
}

// The first ten bytes of a stored date-time, as a date.
std::optional<std::chrono::year_month_day> applied_date(const std::string& stored) {
  std::string_view head = stored;
  if (head.size() > 10) head = head.substr(0, 10);
  return dates::parse(head);
}

}  // namespace

Result<std::string> normalize_as_of_date(std::string_view text) {
  const auto trimmed = unicode::trim_white_space(text);
  auto d = dates::parse(trimmed, dates::Form::Loose);
  if (!d || !d->ok()) {
    // Quoted as given, but never a whole page of it back.
    return fail(AppError::validation(fmt::format(
        "'{}' isn't a date (YYYY-MM-DD).", unicode::echoed(text))));
  }
  // Written out afresh rather than returned as typed, because apply_late_fee compares dates as
  // text, which needs one fixed form.
  return dates::format(*d);
}

Result<std::vector<models::Invoice>> list_invoices_needing_late_fees(db::Database& db,
                                                                     std::string_view as_of) {
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  auto date = normalize_as_of_date(as_of);
  if (!date) return fail(date.error());
  // ?1 is the grace days, ?2 the date, ?3 the repeat days. Due 2024-05-01 with 5 grace days, an
  // invoice is first listed on 2024-05-07, as 2024-05-06 must lie before the date. Charged that
  // day with a repeat of 30, it is listed again from 2024-06-06. With a repeat of 0 or less, one
  // fee is the last.
  static const std::string kList =
      std::string(models::kInvoiceListSelect) +
      " WHERE i.balance_due > 0 AND i.status NOT IN ('draft', 'paid', 'void') "
      "AND date(i.invoice_date) <= date(?2) "
      "AND (i.late_fee_applied_at IS NULL "
      "OR (?3 > 0 AND date(i.late_fee_applied_at, '+' || ?3 || ' days') <= date(?2))) "
      "AND date(i.due_date, '+' || ?1 || ' days') < date(?2) "
      "ORDER BY i.due_date ASC";
  auto c = db.lock();
  return db::query_all(c, kList, models::map_invoice_row,
                       static_cast<std::int64_t>(settings->late_fee_grace_days), *date,
                       static_cast<std::int64_t>(std::max(settings->late_fee_repeat_days, 0)));
}

Result<LateFeeResult> apply_late_fee(db::Database& db, std::int64_t invoice_id, std::string_view as_of) {
  auto date = normalize_as_of_date(as_of);
  if (!date) return fail(date.error());
  auto inv = invoice_service::load_invoice(db, invoice_id);
  if (!inv) return fail(inv.error());
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  if (!settings->late_fee_enabled) return fail(AppError::validation("Late fees are not enabled"));
  if (inv->status == InvoiceStatus::Draft || inv->status == InvoiceStatus::Paid ||
      inv->status == InvoiceStatus::Void || !money::is_positive(inv->balance_due))
    return fail(AppError::validation(fmt::format(
        "Invoice {} has nothing overdue to charge a late fee on.", unicode::echoed(inv->invoice_number))));
  if (*date < inv->invoice_date)
    return fail(AppError::validation(
        fmt::format("A late fee can't be dated before the invoice ({}).", unicode::echoed(inv->invoice_date))));
  if (inv->late_fee_applied_at) {
    if (settings->late_fee_repeat_days < 1)
      return fail(AppError::validation("Late fee already applied to this invoice"));
    auto last = applied_date(*inv->late_fee_applied_at);
    if (!last)
      return fail(AppError::validation(
          fmt::format("Unreadable late fee date '{}'.", unicode::echoed(*inv->late_fee_applied_at))));
    // Charged on 2024-05-07 with a repeat of 30, the next fee is allowed from 2024-06-06 itself,
    // the same bound the list query uses.
    const auto next = dates::add_days(*last, settings->late_fee_repeat_days);
    if (!next) return fail(AppError::validation("The late fee repeat interval is too long to use."));
    const std::string next_text = dates::format(*next);
    if (next_text > *date)
      return fail(AppError::validation(fmt::format(
          "The next late fee on invoice {} can be charged from {}.", unicode::echoed(inv->invoice_number), next_text)));
  }
  // Earlier fees are taken out so that no percentage is charged on them: a balance of 210.00 with
  // 10.00 of fees has a base of 200.00, and 5 percent gives 10.00. The floor of 0 covers a balance
  // paid down below the fees; a percent fee is then zero and refused.
  const double base = std::max(inv->balance_due - inv->late_fee_amount, 0.0);
  double fee = 0;
  if (settings->late_fee_type == "flat")
    fee = settings->late_fee_value;
  else if (settings->late_fee_type == "percent")
    fee = money::round_cents(base * settings->late_fee_value / 100);
  // Also catches a fee type that matches neither name, which leaves the fee at 0, and a NaN, which
  // fee <= 0 would let through.
  if (!(fee > 0)) return fail(AppError::validation("Late fee amount is zero"));
  if (auto r = money::check_amount(fee, "Late fee"); !r) return fail(r.error());
  // If posting fails, the raised balance must go too, or the invoice and the receivables would
  // differ by the fee.
  auto written = db::in_transaction(db, [&](db::Connection&) -> Status {
    if (auto r = add_late_fee_to_invoice(db, invoice_id, fee, *date); !r) return r;
    if (auto r = invoice_postings::post_late_fee_entry(db, *inv, fee, *date); !r) return fail(r.error());
    return {};
  });
  if (!written) return fail(written.error());
  return LateFeeResult{invoice_id, inv->invoice_number, inv->customer_name.value_or(""), fee,
                       money::round_cents(inv->balance_due + fee)};
}

Result<LateFeeRunResult> apply_pending_late_fees(db::Database& db, std::string_view as_of) {
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  LateFeeRunResult run;
  // Switched off is an empty success for the batch, while apply_late_fee answers it with an error.
  if (!settings->late_fee_enabled) return run;
  auto date = normalize_as_of_date(as_of);
  if (!date) return fail(date.error());
  auto listed = list_invoices_needing_late_fees(db, *date);
  if (!listed) return fail(listed.error());
  double sum = 0;
  for (const auto& inv : *listed) {
    auto charged = apply_late_fee(db, *inv.id, *date);
    if (!charged) {
      run.skipped.push_back(fmt::format("{}: {}", unicode::echoed(inv.invoice_number), charged.error().to_string()));
      continue;
    }
    sum += charged->late_fee_amount;
    run.results.push_back(std::move(*charged));
  }
  run.processed = static_cast<std::int64_t>(listed->size());
  run.applied = static_cast<std::int64_t>(run.results.size());
  // Rounded once at the end, to drop the binary fractions that adding doubles can leave.
  run.total_fees_applied = money::round_cents(sum);
  return run;
}

// An entry that has a reversal is left out, so a fee waived earlier is not reversed a second time
// when newer fees are waived.
Result<std::vector<std::int64_t>> list_unreversed_late_fee_entries(db::Database& db,
                                                                   std::int64_t invoice_id) {
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT je.id FROM journal_entries je WHERE je.source_type = 'late_fee' AND "
      "je.source_id = ?1 AND NOT EXISTS (SELECT 1 FROM journal_entries r WHERE "
      "r.reverses_entry_id = je.id) ORDER BY je.id",
      [](const db::Statement& s) { return s.get_int64(0); }, invoice_id);
}

Result<WaiveResult> waive_late_fees(db::Database& db, std::int64_t invoice_id, std::string_view date) {
  auto day = normalize_as_of_date(date);
  if (!day) return fail(day.error());
  auto inv = invoice_service::load_invoice(db, invoice_id);
  if (!inv) return fail(inv.error());
  if (!money::is_positive(inv->late_fee_amount))
    return fail(AppError::validation(
        fmt::format("Invoice {} has no late fee to waive.", unicode::echoed(inv->invoice_number))));
  if (inv->status == InvoiceStatus::Void)
    return fail(AppError::validation("A void invoice's late fees were reversed with it."));
  // Owing 8.00 with 10.00 of fees means at least 2.00 of them has been paid; taking out the full
  // 10.00 would push the balance to -2.00.
  if (money::exceeds(inv->late_fee_amount, inv->balance_due))
    return fail(AppError::validation(fmt::format(
        "Invoice {} owes {:.2f} but carries {:.2f} of late fees \u2014 some of the fees have been "
        "paid. Refund or credit the customer for those instead.",
        unicode::echoed(inv->invoice_number), inv->balance_due, inv->late_fee_amount)));
  auto entries = list_unreversed_late_fee_entries(db, invoice_id);
  if (!entries) return fail(entries.error());
  const std::string description = fmt::format("Late fee waived - Invoice {}", inv->invoice_number);
  auto r = db::in_transaction(db, [&](db::Connection&) -> Status {
    // Repeated fees have an entry each, so every one is reversed, dated on the day of the waiver.
    // A failure undoes the reversals before it and leaves the invoice's fees in place.
    for (const auto entry : *entries)
      if (auto p = ledger_service::reverse(db, entry, *day, description); !p)
        return fail(p.error());
    return remove_late_fee_from_invoice(db, invoice_id);
  });
  if (!r) return fail(r.error());
  // Read again, because the new balance was worked out in SQL. The waived sum comes from the
  // earlier copy, as the row now holds 0.
  auto after = invoice_service::load_invoice(db, invoice_id);
  if (!after) return fail(after.error());
  return WaiveResult{invoice_id, inv->invoice_number, inv->late_fee_amount, after->balance_due};
}

}  // namespace velquorn::reminder_service
