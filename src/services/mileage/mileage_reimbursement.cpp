// The totals over trips, and paying approved trips back (and undoing that payment).
#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/ledger/journal_entry.h"
#include "models/row_read.h"
#include "services/banking/bank_account_service.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/mileage/mileage_service.h"
#include "services/security/audit_service.h"

namespace velquorn::mileage_service {

// --- summaries ------------------------------------------------------------------------------

Result<MileageSummary> query_mileage_summary(db::Database& db, const MileageEntryFilter& f) {
  db::ParamQuery q{
      "SELECT COUNT(*) AS total_entries, COALESCE(SUM(distance), 0) AS total_miles, "
      "COALESCE(SUM(total_amount), 0) AS total_amount, "
      "COALESCE(SUM(CASE WHEN status = 'pending' THEN 1 ELSE 0 END), 0) AS pending_count, "
      "COALESCE(SUM(CASE WHEN status = 'approved' THEN 1 ELSE 0 END), 0) AS approved_count, "
      "COALESCE(SUM(CASE WHEN status = 'reimbursed' THEN 1 ELSE 0 END), 0) AS reimbursed_count "
      "FROM mileage_entries WHERE 1=1",
      {}};
  if (f.vehicle_id) q.add(" AND vehicle_id = ?", *f.vehicle_id);
  if (f.date_from) q.add(" AND entry_date >= ?", *f.date_from);
  if (f.date_to) q.add(" AND entry_date <= ?", *f.date_to);
  auto c = db.lock();
  return db::one_row(db::query_one(c, q, models::map_row<MileageSummary>));
}

namespace {

// `head` selects the group id and name from "mileage_entries me" and its join; `tail` groups and
// orders.
Result<std::vector<MileageGroupSummary>> group_summary(db::Database& db,
                                                       const MileageEntryFilter& f,
                                                       std::string_view group_columns,
                                                       std::string_view join,
                                                       std::string_view group_by) {
  db::ParamQuery q{fmt::format("SELECT {}, COUNT(*) AS total_entries, "
                               "COALESCE(SUM(me.distance), 0) AS total_miles, "
                               "COALESCE(SUM(me.total_amount), 0) AS total_amount "
                               "FROM mileage_entries me {} WHERE 1=1",
                               group_columns, join),
                   {}};
  summary_filter_conditions(f, q);
  q.sql += fmt::format(" GROUP BY {} ORDER BY total_miles DESC", group_by);
  auto c = db.lock();
  return db::query_all(c, q, models::map_row<MileageGroupSummary>);
}

}  // namespace

Result<std::vector<MileageGroupSummary>> query_mileage_summary_by_customer(
    db::Database& db, const MileageEntryFilter& f) {
  return group_summary(
      db, f,
      "COALESCE(me.customer_id, 0) AS group_id, CASE WHEN c.id IS NULL THEN 'No Customer' "
      "WHEN c.company_name IS NOT NULL AND c.company_name != '' THEN c.company_name "
      "ELSE TRIM(COALESCE(c.first_name, '') || ' ' || COALESCE(c.last_name, '')) END AS group_name",
      "LEFT JOIN customers c ON c.id = me.customer_id", "COALESCE(me.customer_id, 0)");
}

Result<std::vector<MileageGroupSummary>> query_mileage_summary_by_project(
    db::Database& db, const MileageEntryFilter& f) {
  return group_summary(
      db, f, "COALESCE(me.project_id, 0) AS group_id, COALESCE(p.name, 'No Project') AS group_name",
      "LEFT JOIN projects p ON p.id = me.project_id",
      "COALESCE(me.project_id, 0), COALESCE(p.name, 'No Project')");
}

Result<std::vector<MileageGroupSummary>> query_mileage_summary_by_vehicle(
    db::Database& db, const MileageEntryFilter& f) {
  return group_summary(
      db, f, "COALESCE(me.vehicle_id, 0) AS group_id, COALESCE(v.name, 'No Vehicle') AS group_name",
      "LEFT JOIN vehicles v ON v.id = me.vehicle_id",
      "COALESCE(me.vehicle_id, 0), COALESCE(v.name, 'No Vehicle')");
}

// --- paying trips back ----------------------------------------------------------------------

namespace {

using models::MileageStatus;

std::string trip_label(const MileageEntry& e) {
  return fmt::format("the {} trip from {} to {}", e.entry_date, e.starting_location,
                     e.ending_location);
}

// "Mileage {date} — {from} to {to}, {distance} mi" and " ({purpose})" when it has one.
std::string trip_line_text(const MileageEntry& e) {
  auto text = fmt::format("Mileage {} \u2014 {} to {}, {:.1f} mi", e.entry_date,
                          e.starting_location, e.ending_location, e.distance);
  if (e.purpose && !e.purpose->empty()) text += fmt::format(" ({})", *e.purpose);
  return text;
}

// The audit values of a payment: the ids as the request gave them and the total.
std::string payment_audit_text(const ReimburseMileageRequest& req, double total) {
  json j = json::object();
  j["mileage_reimbursement"] = req.entry_ids;
  j["total"] = std::isfinite(total) ? json(total) : json(nullptr);
  return j.dump();
}

// The whole payment, run inside the caller's transaction under its hold of the lock: every test
// is made here, against the trips as they stand in that transaction.
Result<MileageReimbursementResult> write_mileage_reimbursement(db::Database& db,
                                                               const ReimburseMileageRequest& req,
                                                               const std::string& date) {
  auto bank = bank_account_service::resolve_bank_ledger_account(db, req.bank_account_id);
  if (!bank) {
    if (bank.error().kind != ErrorKind::NotFound) return fail(std::move(bank.error()));
    return fail(AppError::validation("Choose the bank account the money was paid from."));
  }
  // Asked for every payment, whether or not a trip will need it, so a chart without it is found
  // before the first trip rather than on the one that names no account.
  auto fallback = account_service::find_role_account_id(db, "employee_reimbursements");
  if (!fallback) return fail(std::move(fallback.error()));

  std::vector<std::int64_t> ids = req.entry_ids;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  // Every trip in one read, in ascending id order: a payment of a thousand trips is one statement,
  // not a thousand.
  auto c = db.lock();
  const auto id_list = db::id_list(ids);
  auto trips = db::query_all(
      c,
      fmt::format("{} WHERE m.id IN (SELECT value FROM json_each(?1)) ORDER BY m.id",
                  models::kMileageEntrySelect),
      models::map_row<models::MileageEntry>, id_list);
  if (!trips) return fail(std::move(trips.error()));

  models::JournalEntry entry;
  double sum = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const MileageEntry* trip = i < trips->size() ? &(*trips)[i] : nullptr;
    if (!trip || trip->id != ids[i])
      return fail(AppError::not_found(fmt::format("Mileage entry {} not found", ids[i])));
    const auto label = trip_label(*trip);
    if (trip->status == MileageStatus::Pending)
      return fail(AppError::validation(fmt::format("Approve {} before reimbursing it.", label)));
    if (trip->status == MileageStatus::Reimbursed)
      return fail(AppError::validation(fmt::format("{} has already been reimbursed.", label)));
    const double amount = money::round_cents(trip->total_amount);
    if (!money::is_positive(amount))
      return fail(AppError::validation(fmt::format("{} has nothing to reimburse.", label)));
    models::JournalEntryLine line;
    line.account_id = trip->expense_account_id.value_or(*fallback);
    line.description = trip_line_text(*trip);
    line.debit_amount = amount;
    line.line_order = static_cast<std::int32_t>(i + 1);
    entry.lines.push_back(std::move(line));
    sum += amount;
  }
  const double total = money::round_cents(sum);

  std::string memo = fmt::format("Mileage reimbursement ({} trips)", ids.size());
  if (req.reference) {
    const auto reference = unicode::trim_white_space(*req.reference);
    if (!reference.empty()) memo += fmt::format(" \u2014 {}", reference);
  }
  models::JournalEntryLine bank_line;
  bank_line.account_id = *bank;
  bank_line.description = memo;
  bank_line.credit_amount = total;
  bank_line.line_order = static_cast<std::int32_t>(ids.size() + 1);
  entry.lines.push_back(std::move(bank_line));

  entry.entry_date = date;
  entry.description = memo;
  entry.source_type = std::string(kReimbursementSource);
  entry.source_id = ids.front();
  entry.is_posted = true;
  auto posted = ledger_service::post(
      db, std::move(entry),
      {.system_number = true, .number_prefix = kReimbursementPrefix});
  if (!posted) return fail(std::move(posted.error()));

  // Only approved, unlinked trips are marked: the tests above were made in this transaction, and
  // this keeps the marking true to them even if a later change moves the tests.
  if (auto r = db::execute(c,
                           "UPDATE mileage_entries SET status = 'reimbursed', "
                           "reimbursement_entry_id = ?1, reimbursed_on = ?2, "
                           "updated_at = datetime('now') WHERE id IN (SELECT value FROM "
                           "json_each(?3)) AND status = 'approved' AND reimbursement_entry_id IS NULL",
                           *posted, date, id_list);
      !r)
    return fail(std::move(r.error()));
  if (static_cast<std::size_t>(c.changes()) != ids.size())
    return fail(AppError::validation("The trips changed while they were being reimbursed."));
  return MileageReimbursementResult{*posted, static_cast<std::int64_t>(ids.size()), total};
}

}  // namespace

Result<MileageReimbursementResult> post_mileage_reimbursement(db::Database& db,
                                                              const ReimburseMileageRequest& req) {
  if (req.entry_ids.empty()) return fail(AppError::validation("Choose the trips to reimburse."));
  const auto day = dates::parse(unicode::trim_white_space(req.date), dates::Form::Strict);
  if (!day) return fail(AppError::validation("Enter the date the reimbursement was paid."));
  const std::string date = dates::format(*day);
  return audit_service::write_audited(
      db, [&] { return write_mileage_reimbursement(db, req, date); },
      [&](const MileageReimbursementResult& made) {
        return audit_service::AuditRow{"journal_entries", made.journal_entry_id, "INSERT",
                                       std::nullopt, payment_audit_text(req, made.total)};
      });
}

Result<std::int64_t> reverse_mileage_reimbursement(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  if (!tx) return fail(std::move(tx.error()));
  // The status and the link are read inside the transaction that reverses: a second undo
  // running at the same time finds the trip approved and is refused.
  auto trip = load_mileage_entry(db, id);
  if (!trip) return fail(std::move(trip.error()));
  if (trip->status != MileageStatus::Reimbursed)
    return fail(AppError::validation("This trip hasn't been reimbursed."));
  auto link = db::query_one(
      c, "SELECT reimbursement_entry_id FROM mileage_entries WHERE id = ?1",
      [](const db::Statement& st) { return st.get_opt_int64(0); }, id);
  if (!link) return fail(std::move(link.error()));
  std::int64_t count = 1;
  if (!*link || !**link) {
    // Paid back some other way (marked on its edit screen): no entry to reverse.
    if (auto r = set_mileage_entry_status(db, id); !r) return fail(std::move(r.error()));
  } else {
    const std::int64_t entry_id = ***link;
    auto reversed =
        ledger_service::reverse_entry_for_correction(db, entry_id, "Mileage reimbursement undone");
    if (!reversed) return fail(std::move(reversed.error()));
    if (auto r = db::execute(c,
                             "UPDATE mileage_entries SET status = 'approved', "
                             "reimbursement_entry_id = NULL, reimbursed_on = NULL, "
                             "updated_at = datetime('now') WHERE reimbursement_entry_id = ?1",
                             entry_id);
        !r)
      return fail(std::move(r.error()));
    count = c.changes();
  }
  if (auto r = tx->commit(); !r) return fail(std::move(r.error()));
  return count;
}

}  // namespace velquorn::mileage_service
