#include "services/banking/bank_reconciliation_service.h"
#include "common/text_cut.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/banking/bank_account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/security/audit_service.h"

namespace velquorn::bank_reconciliation_service {

namespace {

constexpr std::string_view kTable = "bank_reconciliations";
// Half a cent, with room for the noise of summing doubles: a difference of exactly half a cent passes.
constexpr double kFinalizeTolerance = money::kHalfCent + 1e-9;

AppError account_not_found(std::int64_t id) {
  return AppError::not_found(fmt::format("bank account {} not found", id));
}

Result<std::int64_t> count_drafts(db::Connection& c, std::int64_t bank_account_id) {
  return db::one_row(db::query_int64(
      c, "SELECT COUNT(*) FROM bank_reconciliations WHERE bank_account_id = ?1 AND status = 'draft'",
      bank_account_id));
}

constexpr std::string_view kLatestFinalized =
    " FROM bank_reconciliations WHERE bank_account_id = ?1 AND status = 'finalized' "
    "ORDER BY statement_date DESC, id DESC LIMIT 1";

std::optional<std::string> latest_finalized_date(db::Connection& c, std::int64_t account) {
  auto r = db::query_one(c, std::string("SELECT statement_date") + std::string(kLatestFinalized),
                         [](const db::Statement& st) { return st.get_text(0); }, account);
  if (!r || !*r) return std::nullopt;
  return **r;
}

double latest_finalized_ending(db::Connection& c, std::int64_t account) {
  auto r = db::query_one(c, std::string("SELECT statement_ending_balance") + std::string(kLatestFinalized),
                         [](const db::Statement& st) { return st.get_real(0); }, account);
  if (!r || !*r) return 0.0;
  return **r;
}

Status run(db::Connection& c, std::string_view sql, std::int64_t id) {
  return db::execute(c, sql, id);
}

std::string status_json(std::string_view statement_date, std::string_view status) {
  json j = json::object();
  j["statement_date"] = statement_date;
  j["status"] = status;
  return j.dump();
}

}  // namespace

std::string two_decimals(double value) {
  std::string s = fmt::format("{:.2f}", value);
  if (s == "-0.00") s = "0.00";
  return s;
}

Result<bool> load_owed_orientation(db::Database& db, std::int64_t bank_account_id) {
  auto c = db.lock();
  auto type = db::query_one(c, "SELECT account_type FROM bank_accounts WHERE id = ?1",
                            [](const db::Statement& st) { return st.get_text(0); }, bank_account_id);
  if (!type || !*type) return fail(account_not_found(bank_account_id));
  return **type == "credit_card" || **type == "loan";
}

Result<BankReconciliation> load_reconciliation(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto row = db::query_one(c, std::string(models::kReconciliationColumns) + " WHERE id = ?1",
                           models::map_row<models::BankReconciliation>, id);
  if (!row || !*row) return fail(AppError::not_found(fmt::format("reconciliation {} not found", id)));
  BankReconciliation r = std::move(**row);
  auto owed = load_owed_orientation(db, r.bank_account_id);
  if (!owed) return fail(owed.error());
  r.owed_orientation = *owed;
  return r;
}

Result<std::vector<BankReconciliation>> list_account_reconciliations(db::Database& db,
                                                                     std::int64_t bank_account_id) {
  auto owed = load_owed_orientation(db, bank_account_id);
  if (!owed) return fail(owed.error());
  auto c = db.lock();
  std::vector<BankReconciliation> out;
  auto walked = db::query_each(
      c,
      std::string(models::kReconciliationColumns) +
          " WHERE bank_account_id = ?1 ORDER BY statement_date DESC, id DESC",
      [&](const db::Statement& row) -> Status {
        auto r = models::map_row<models::BankReconciliation>(row);
        if (!r) return {};  // a row that does not read is left out
        r->owed_orientation = *owed;
        out.push_back(std::move(*r));
        return {};
      },
      bank_account_id);
  if (!walked) return fail(walked.error());
  return out;
}

namespace {

// A bank line matched or categorized to an entry is the bank's own word that the entry went
// through it: the entry's lines on the bank's ledger account start cleared when the bank line
// and the entry are both dated on or before the statement date, unless another reconciliation
// already holds them. The user may still untick them.
Status clear_matched_lines(db::Connection& c, std::int64_t reconciliation_id,
                           std::int64_t bank_account_id, std::string_view statement_date) {
  return db::execute(
      c,
      "INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
      "SELECT DISTINCT ?1, jel.id FROM bank_transactions bt "
      "JOIN bank_accounts ba ON ba.id = bt.bank_account_id "
      "JOIN journal_entry_lines jel ON jel.journal_entry_id = bt.matched_journal_entry_id "
      "AND jel.account_id = ba.ledger_account_id "
      "JOIN journal_entries je ON je.id = jel.journal_entry_id "
      "WHERE bt.bank_account_id = ?2 AND bt.reconciliation_status IN ('matched', 'reconciled') "
      "AND bt.transaction_date <= ?3 AND je.entry_date <= ?3 "
      "AND NOT EXISTS (SELECT 1 FROM bank_reconciliation_items ri "
      "WHERE ri.journal_entry_line_id = jel.id)",
      reconciliation_id, bank_account_id, statement_date);
}

}  // namespace

Result<BankReconciliation> begin_reconciliation(db::Database& db, std::int64_t bank_account_id,
                                                std::string_view statement_date,
                                                double entered_ending_balance) {
  if (auto r = ledger_service::check_book_date(statement_date, "Statement date"); !r) return fail(r.error());
  if (auto r = money::check_amount(entered_ending_balance, "Statement ending balance"); !r)
    return fail(r.error());
  auto c = db.lock();  // held from the draft test to the insert
  std::int64_t new_id = 0;
  auto written = audit_service::write_audited(
      db,
      [&]() -> Status {
        auto drafts = count_drafts(c, bank_account_id);
        if (!drafts) return fail(drafts.error());
        if (*drafts >= 1)
          return fail(AppError::validation(
              "This account already has a reconciliation in progress. Finish or discard it first."));
        if (auto last = latest_finalized_date(c, bank_account_id); last && statement_date <= *last)
          return fail(AppError::validation(fmt::format(
              "Statement date must be after the last finalized reconciliation ({}).", unicode::echoed(*last))));
        const double beginning = latest_finalized_ending(c, bank_account_id);
        auto owed = load_owed_orientation(db, bank_account_id);
        if (!owed) return fail(owed.error());
        const double ending = *owed ? -entered_ending_balance : entered_ending_balance;
        auto inserted =
            db::insert(c,
                       "INSERT INTO bank_reconciliations (bank_account_id, statement_date, "
                       "statement_ending_balance, beginning_balance, status) VALUES (?1, ?2, "
                       "?3, ?4, 'draft')",
                       bank_account_id, statement_date, ending, beginning);
        if (!inserted) return fail(inserted.error());
        new_id = *inserted;
        return clear_matched_lines(c, new_id, bank_account_id, statement_date);
      },
      [&] {
        json j = json::object();
        j["bank_account_id"] = bank_account_id;
        j["statement_date"] = statement_date;
        return audit_service::AuditRow{std::string(kTable), new_id, "INSERT", std::nullopt, j.dump()};
      });
  if (!written) return fail(written.error());
  return load_reconciliation(db, new_id);
}

Status set_reconciliation_line_state(db::Database& db, std::int64_t reconciliation_id,
                                     std::int64_t journal_entry_line_id, bool cleared) {
  auto c = db.lock();  // held from the draft test to the write
  auto rec = load_reconciliation(db, reconciliation_id);
  if (!rec) return fail(rec.error());
  if (rec->status != "draft")
    return fail(AppError::validation("This reconciliation is finalized and can no longer be edited."));
  if (cleared) {
    // A line matched to the bank's own record starts cleared, so ticking it again is common: ask
    // who holds the line before inserting, rather than letting the unique index refuse the insert
    // and logging that refusal as a database fault.
    auto holder = db::query_int64(
        c, "SELECT reconciliation_id FROM bank_reconciliation_items WHERE journal_entry_line_id = ?1",
        journal_entry_line_id);
    if (!holder) return fail(holder.error());
    if (*holder) {
      if (**holder != reconciliation_id)
        return fail(AppError::validation("That transaction is already cleared in another reconciliation."));
      return run(c, "UPDATE bank_reconciliations SET updated_at = datetime('now') WHERE id = ?1",
                 reconciliation_id);
    }
    if (!db::execute(c,
                     "INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
                     "VALUES (?1, ?2)",
                     reconciliation_id, journal_entry_line_id)) {
      auto here = db::query_int64(
          c, "SELECT COUNT(*) FROM bank_reconciliation_items WHERE reconciliation_id = ?1 AND "
             "journal_entry_line_id = ?2",
          reconciliation_id, journal_entry_line_id);
      if (!here || !*here || **here <= 0)
        return fail(AppError::validation("That transaction is already cleared in another reconciliation."));
    }
  } else {
    if (auto r = db::execute(c,
                             "DELETE FROM bank_reconciliation_items WHERE reconciliation_id = ?1 "
                             "AND journal_entry_line_id = ?2",
                             reconciliation_id, journal_entry_line_id);
        !r)
      return r;
  }
  return run(c, "UPDATE bank_reconciliations SET updated_at = datetime('now') WHERE id = ?1",
             reconciliation_id);
}

Status set_draft_reconciliation_notes(db::Database& db, std::int64_t reconciliation_id,
                                      std::string_view notes) {
  auto c = db.lock();
  return db::execute(c,
                     "UPDATE bank_reconciliations SET notes = ?2, updated_at = datetime('now') "
                     "WHERE id = ?1 AND status = 'draft'",
                     reconciliation_id, notes);
}

Result<BankReconciliation> finalize_reconciliation(db::Database& db, std::int64_t reconciliation_id) {
  auto c = db.lock();  // no clearing slips in between the worksheet and the write
  auto written = audit_service::write_audited(
      db,
      [&]() -> Status {
        auto sheet = build_reconciliation_worksheet(db, reconciliation_id);
        if (!sheet) return fail(sheet.error());
        if (sheet->reconciliation.status != "draft")
          return fail(AppError::validation("This reconciliation is already finalized."));
        if (std::abs(sheet->difference) > kFinalizeTolerance)
          return fail(AppError::validation(fmt::format(
              "Can't finalize: the cleared balance is off by {} from the statement ending balance. "
              "Clear or un-clear items until the difference is $0.00.",
              two_decimals(sheet->difference))));
        return run(c,
                   "UPDATE bank_reconciliations SET status = 'finalized', finalized_at = "
                   "datetime('now'), updated_at = datetime('now') WHERE id = ?1",
                   reconciliation_id);
      },
      [&] {
        return audit_service::AuditRow{std::string(kTable), reconciliation_id, "UPDATE", "{}",
                                       R"({"status":"finalized"})"};
      });
  if (!written) return fail(written.error());
  return load_reconciliation(db, reconciliation_id);
}

Status ensure_latest_finalized(db::Database& db, const BankReconciliation& r) {
  auto c = db.lock();
  auto latest = db::query_int64(c, std::string("SELECT id") + std::string(kLatestFinalized),
                                r.bank_account_id);
  const bool is_latest = latest && *latest && r.id && **latest == *r.id;
  if (!is_latest)
    return fail(AppError::validation(
        "Only the most recent finalized reconciliation can be reopened or undone. To go further "
        "back, reopen and discard the later ones first."));
  auto drafts = count_drafts(c, r.bank_account_id);
  if (drafts && *drafts >= 1)
    return fail(AppError::validation(
        "Discard the in-progress reconciliation first \u2014 its beginning balance is based on this one."));
  return {};
}

Result<BankReconciliation> reopen_reconciliation(db::Database& db, std::int64_t reconciliation_id) {
  auto c = db.lock();
  std::string statement_date;
  auto written = audit_service::write_audited(
      db,
      [&]() -> Status {
        auto rec = load_reconciliation(db, reconciliation_id);
        if (!rec) return fail(rec.error());
        if (rec->status != "finalized")
          return fail(AppError::validation("This reconciliation is already in progress."));
        if (auto g = ensure_latest_finalized(db, *rec); !g) return g;
        statement_date = rec->statement_date;
        return run(c,
                   "UPDATE bank_reconciliations SET status = 'draft', finalized_at = NULL, "
                   "updated_at = datetime('now') WHERE id = ?1",
                   reconciliation_id);
      },
      [&] {
        return audit_service::AuditRow{std::string(kTable), reconciliation_id, "UPDATE",
                                       status_json(statement_date, "finalized"),
                                       status_json(statement_date, "draft (reopened)")};
      });
  if (!written) return fail(written.error());
  return load_reconciliation(db, reconciliation_id);
}

Status discard_reconciliation(db::Database& db, std::int64_t reconciliation_id) {
  auto c = db.lock();
  return audit_service::write_audited(
      db,
      [&]() -> Status {
        auto rec = load_reconciliation(db, reconciliation_id);
        if (!rec) return fail(rec.error());
        if (rec->status == "finalized")
          if (auto g = ensure_latest_finalized(db, *rec); !g) return g;
        return run(c, "DELETE FROM bank_reconciliations WHERE id = ?1", reconciliation_id);
      },
      [&] {
        return audit_service::AuditRow{std::string(kTable), reconciliation_id, "DELETE", "{}",
                                       std::nullopt};
      });
}

namespace {

// The worksheet's lines: those on the bank's ledger account up to the statement date that no
// other reconciliation holds.
// A worksheet line's columns, and the reconciliation items that say whether this reconciliation
// (?1) clears it or another one holds it.
#define VQ_WORKSHEET_COLUMNS                                                                  \
  "SELECT jel.id, je.id, je.entry_date, je.entry_number, jel.description, "                   \
  "(jel.debit_amount - jel.credit_amount) AS amount, je.source_type, je.source_id, "          \
  "ri_this.id IS NOT NULL AS cleared "
#define VQ_WORKSHEET_ITEMS                                                                    \
  "LEFT JOIN bank_reconciliation_items ri_this "                                              \
  "ON ri_this.journal_entry_line_id = jel.id AND ri_this.reconciliation_id = ?1 "             \
  "LEFT JOIN bank_reconciliation_items ri_other "                                             \
  "ON ri_other.journal_entry_line_id = jel.id AND ri_other.reconciliation_id <> ?1 "
constexpr std::string_view kWorksheetLinesFrom =
    VQ_WORKSHEET_COLUMNS
    "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
    VQ_WORKSHEET_ITEMS
    "WHERE jel.account_id = ?2 AND je.entry_date <= ?3 AND ri_other.id IS NULL ";
// The worksheet's own order, the line's id last so that ties fall the same way in every read.
constexpr std::string_view kWorksheetOrder = "ORDER BY je.entry_date, je.id, jel.id";
constexpr std::string_view kWorksheetOrderBack = "ORDER BY je.entry_date DESC, je.id DESC, jel.id DESC";
// All of them in date order, or the one journal line (found by its key, not by a walk).
const std::string kWorksheetLines = std::string(kWorksheetLinesFrom) + std::string(kWorksheetOrder);
const std::string kWorksheetLine = std::string(kWorksheetLinesFrom) + "AND jel.id = ?4";

Result<std::int64_t> worksheet_ledger(db::Database& db, const BankReconciliation& r) {
  auto resolved = bank_account_service::resolve_bank_ledger_account(db, r.bank_account_id);
  if (!resolved) return fail(account_not_found(r.bank_account_id));
  return *resolved;
}

// A stretch of the lines in the worksheet's order: how many to pass over, how many to take, and
// which way.
struct LineStretch {
  std::int64_t offset = 0;
  std::int64_t limit = 0;
  bool newest_first = false;
  // Read by walking the entries in date order from `walk_from` (the date of the worksheet's
  // oldest line) rather than by sorting the account's lines.
  bool walk = false;
  std::string walk_from;
  // The walk's newest date, when not the statement's (a walk newest first that starts deep in).
  std::optional<std::string> walk_to;
};

// The stretch's lines (a line without an amount is never one of them, as it is left out of the
// whole list).
const std::string kWorksheetStretch = std::string(kWorksheetLinesFrom) +
                                      "AND (jel.debit_amount - jel.credit_amount) IS NOT NULL " +
                                      std::string(kWorksheetOrder) + " LIMIT ?5 OFFSET ?4";
const std::string kWorksheetStretchBack = std::string(kWorksheetLinesFrom) +
                                          "AND (jel.debit_amount - jel.credit_amount) IS NOT NULL " +
                                          std::string(kWorksheetOrderBack) + " LIMIT ?5 OFFSET ?4";
// How many lines, and the date of the oldest.
const std::string kWorksheetCount = "SELECT COUNT(*), MIN(entry_date) FROM (" + std::string(kWorksheetLinesFrom) +
                                    "AND (jel.debit_amount - jel.credit_amount) IS NOT NULL)";
// The same stretch read by walking the entries in date order and each one's lines (in line id
// order, as the entry's index keeps them): no sort of the account's lines, and the walk stops at
// the stretch's end. It starts at the oldest line's date, so the lines other reconciliations
// hold before it are never read. The "+" keeps the account's index out of it.
constexpr std::string_view kWorksheetWalkFrom =
    VQ_WORKSHEET_COLUMNS
    "FROM journal_entries je CROSS JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id "
    VQ_WORKSHEET_ITEMS
    "WHERE +jel.account_id = ?2 AND je.entry_date <= ?3 AND je.entry_date >= ?6 AND ri_other.id IS NULL "
    "AND (jel.debit_amount - jel.credit_amount) IS NOT NULL ";
#undef VQ_WORKSHEET_COLUMNS
#undef VQ_WORKSHEET_ITEMS
const std::string kWorksheetWalk =
    std::string(kWorksheetWalkFrom) + std::string(kWorksheetOrder) + " LIMIT ?5 OFFSET ?4";
const std::string kWorksheetWalkBack =
    std::string(kWorksheetWalkFrom) + std::string(kWorksheetOrderBack) + " LIMIT ?5 OFFSET ?4";

Result<std::vector<models::ReconciliationLine>> worksheet_lines(db::Database& db, const BankReconciliation& r,
                                                                std::int64_t ledger,
                                                                std::optional<std::int64_t> only_line,
                                                                std::optional<LineStretch> stretch = std::nullopt) {
  std::vector<models::ReconciliationLine> out;
  auto c = db.lock();
  const auto take_line = [&](db::Statement& row) -> Status {
    auto line = [&]() -> Result<models::ReconciliationLine> {
      models::ReconciliationLine l;
      VQ_READ(l.journal_entry_line_id, models::rows::int64(row, 0));
      VQ_READ(l.journal_entry_id, models::rows::int64(row, 1));
      VQ_READ(l.entry_date, models::rows::text(row, 2));
      VQ_READ(l.entry_number, models::rows::text(row, 3));
      VQ_READ(l.description, models::rows::opt_text(row, 4));
      VQ_READ(l.amount, models::rows::amount(row, 5));
      VQ_READ(l.source_type, models::rows::opt_text(row, 6));
      VQ_READ(l.source_id, models::rows::opt_int64(row, 7));
      VQ_READ(l.cleared, models::rows::flag_nonzero(row, 8));
      return l;
    }();
    if (line) out.push_back(std::move(*line));  // a NULL amount: left out of the list and the sums
    return {};
  };
  const std::string& newest = stretch && stretch->walk_to
                                  ? *stretch->walk_to
                                  : static_cast<const std::string&>(r.statement_date);
  const auto walk = [&](std::string_view sql, const auto&... more) {
    return db::query_each(c, sql, take_line, *r.id, ledger, newest, more...);
  };
  Status walked;
  if (only_line)
    walked = walk(kWorksheetLine, *only_line);
  else if (stretch && stretch->walk)
    walked = walk(stretch->newest_first ? kWorksheetWalkBack : kWorksheetWalk, stretch->offset, stretch->limit,
                  stretch->walk_from);
  else if (stretch)
    walked = walk(stretch->newest_first ? kWorksheetStretchBack : kWorksheetStretch, stretch->offset,
                  stretch->limit);
  else
    walked = walk(kWorksheetLines);
  if (!walked) return fail(walked.error());
  return out;
}

// Fills the figures at the foot of a worksheet (or of a tick's answer), in whole cents from the
// cleared lines' sums.
template <class Foot>
Status fill_foot(db::Database& db, const BankReconciliation& r, std::int64_t ledger,
                 std::int64_t deposit_cents, std::int64_t payment_cents, Foot& f) {
  auto c = db.lock();
  auto book =
      ledger_service::balances(c, ledger_service::DateSpan::through(r.statement_date), ledger);
  if (!book) return fail(book.error());
  const auto it = book->find(ledger);
  f.book_balance = it == book->end() ? 0.0 : db::amount_of(it->second.net());
  f.cleared_deposits = db::amount_of(deposit_cents);
  f.cleared_payments = db::amount_of(payment_cents);
  const std::int64_t cleared =
      db::line_cents(r.beginning_balance).value_or(0) + deposit_cents - payment_cents;
  f.cleared_balance = db::amount_of(cleared);
  f.difference = db::amount_of(db::line_cents(r.statement_ending_balance).value_or(0) - cleared);
  return {};
}

// What the kept worksheet days say of a worksheet: how many lines it lists on each day, oldest
// first, and its cleared lines' sums (deposits, payments, how many). Read from the account's days
// up to the statement date, not from its lines.
struct ListedDays {
  std::vector<std::pair<std::string, std::int64_t>> days;
  std::int64_t total = 0;
  std::tuple<std::int64_t, std::int64_t, std::int64_t> cleared{0, 0, 0};
};

// None while the kept totals are being built: the lines are read instead.
Result<std::optional<ListedDays>> listed_days(db::Connection& c, const BankReconciliation& r, std::int64_t ledger) {
  if (!db::month_totals_ready(c)) return std::optional<ListedDays>{};
  ListedDays out;
  auto& [deposits, payments, count] = out.cleared;
  auto walked = db::query_each(
      c,
      "SELECT day, reconciliation_id, lines, deposit_cents, payment_cents FROM perf_worksheet_days "
      "WHERE account_id = ?1 AND day <= ?2 AND reconciliation_id IN (0, ?3) AND lines <> 0 ORDER BY day",
      [&](const db::Statement& st) -> Status {
        std::string day;
        std::int64_t holder = 0;
        std::int64_t lines = 0;
        VQ_READ(day, models::rows::text(st, 0));
        VQ_READ(holder, models::rows::int64(st, 1));
        VQ_READ(lines, models::rows::int64(st, 2));
        if (out.days.empty() || out.days.back().first != day) out.days.emplace_back(std::move(day), 0);
        out.days.back().second += lines;
        out.total += lines;
        if (holder != 0) {
          std::int64_t in = 0;
          std::int64_t outgoing = 0;
          VQ_READ(in, models::rows::int64(st, 3));
          VQ_READ(outgoing, models::rows::int64(st, 4));
          deposits += in;
          payments += outgoing;
          count += lines;
        }
        return {};
      },
      ledger, r.statement_date, *r.id);
  if (!walked) return fail(walked.error());
  return std::optional<ListedDays>(std::move(out));
}

// The cleared lines' sums as the worksheet adds them (deposits, payments, how many), read from
// this reconciliation's items on the ledger account up to the statement date (an item is held
// by one alone), not from the worksheet's lines; from the kept worksheet days when they stand.
Result<std::tuple<std::int64_t, std::int64_t, std::int64_t>> cleared_sums(db::Database& db, const BankReconciliation& r,
                                                                         std::int64_t ledger) {
  std::tuple<std::int64_t, std::int64_t, std::int64_t> out{0, 0, 0};
  auto c = db.lock();
  auto kept = listed_days(c, r, ledger);
  if (!kept) return fail(kept.error());
  if (*kept) return (*kept)->cleared;
  auto sums = db::query_one(
      c,
      "SELECT COALESCE(SUM(CASE WHEN d >= 0 THEN d END), 0), COALESCE(SUM(CASE WHEN d < 0 THEN -d END), 0), "
      "COUNT(d) "
      "FROM (SELECT vq_cents(jel.debit_amount - jel.credit_amount) AS d "
      "FROM bank_reconciliation_items ri "
      "JOIN journal_entry_lines jel ON jel.id = ri.journal_entry_line_id "
      "JOIN journal_entries je ON je.id = jel.journal_entry_id "
      "WHERE ri.reconciliation_id = ?1 AND jel.account_id = ?2 AND je.entry_date <= ?3)",
      [](const db::Statement& st) -> Result<std::tuple<std::int64_t, std::int64_t, std::int64_t>> {
        auto cleared_in = st.get_int64(0);
        if (!cleared_in) return fail(cleared_in.error());
        auto cleared_out = st.get_int64(1);
        if (!cleared_out) return fail(cleared_out.error());
        auto count = st.get_int64(2);
        if (!count) return fail(count.error());
        return std::tuple{*cleared_in, *cleared_out, *count};
      },
      *r.id, ledger, r.statement_date);
  if (!sums) return fail(sums.error());
  if (*sums) out = **sums;
  return out;
}

}  // namespace

Result<ReconciliationWorksheet> build_reconciliation_worksheet(db::Database& db,
                                                               std::int64_t reconciliation_id) {
  auto rec = load_reconciliation(db, reconciliation_id);
  if (!rec) return fail(rec.error());
  ReconciliationWorksheet w;
  w.reconciliation = std::move(*rec);
  const auto& r = w.reconciliation;
  auto ledger = worksheet_ledger(db, r);
  if (!ledger) return fail(ledger.error());
  auto lines = worksheet_lines(db, r, *ledger, std::nullopt);
  if (!lines) return fail(lines.error());
  w.lines = std::move(*lines);
  std::int64_t deposits = 0;
  std::int64_t payments = 0;
  for (const auto& l : w.lines) {
    if (!l.cleared) continue;
    const std::int64_t cents = db::line_cents(l.amount).value_or(0);
    if (cents >= 0)
      deposits += cents;
    else
      payments -= cents;
  }
  if (auto foot = fill_foot(db, r, *ledger, deposits, payments, w); !foot) return fail(foot.error());
  return w;
}

Result<models::ReconciliationTick> build_reconciliation_tick(db::Database& db,
                                                             std::int64_t reconciliation_id,
                                                             std::int64_t journal_entry_line_id) {
  auto rec = load_reconciliation(db, reconciliation_id);
  if (!rec) return fail(rec.error());
  auto ledger = worksheet_ledger(db, *rec);
  if (!ledger) return fail(ledger.error());
  auto lines = worksheet_lines(db, *rec, *ledger, journal_entry_line_id);
  if (!lines) return fail(lines.error());

  auto sums = cleared_sums(db, *rec, *ledger);
  if (!sums) return fail(sums.error());
  const auto [deposits, payments, cleared_count] = *sums;
  models::ReconciliationTick t;
  t.cleared_count = cleared_count;
  if (!lines->empty()) t.line = std::move(lines->front());
  if (auto foot = fill_foot(db, *rec, *ledger, deposits, payments, t); !foot) return fail(foot.error());
  return t;
}

Result<WorksheetStretch> read_worksheet_stretch(db::Database& db, std::int64_t reconciliation_id, std::int64_t offset,
                                                std::int64_t limit, bool newest_first) {
  auto rec = load_reconciliation(db, reconciliation_id);
  if (!rec) return fail(rec.error());
  auto ledger = worksheet_ledger(db, *rec);
  if (!ledger) return fail(ledger.error());
  // One lock throughout: the lines, their count and the foot are of one state of the books.
  auto c = db.lock();
  WorksheetStretch out;
  auto kept = listed_days(c, *rec, *ledger);
  if (!kept) return fail(kept.error());
  if (*kept) {
    // The count and the foot from the kept days; the stretch walks the entries by date from the
    // day its first line is on, found from the days' counts, so it reads about its own lines
    // however deep it starts.
    const ListedDays& days = **kept;
    out.total = days.total;
    LineStretch stretch{.limit = limit, .newest_first = newest_first, .walk = true};
    std::int64_t skip = offset;
    const auto seek = [&](auto first, auto last) -> std::optional<std::string> {
      for (auto it = first; it != last; ++it) {
        if (skip < it->second) return it->first;
        skip -= it->second;
      }
      return std::nullopt;
    };
    const auto start = newest_first ? seek(days.days.rbegin(), days.days.rend()) : seek(days.days.begin(), days.days.end());
    if (start) {
      stretch.offset = skip;
      stretch.walk_from = newest_first ? days.days.front().first : *start;
      if (newest_first) stretch.walk_to = *start;
      auto lines = worksheet_lines(db, *rec, *ledger, std::nullopt, stretch);
      if (!lines) return fail(lines.error());
      out.lines = std::move(*lines);
    }
    const auto [deposits, payments, cleared_count] = days.cleared;
    out.foot.cleared_count = cleared_count;
    if (auto foot = fill_foot(db, *rec, *ledger, deposits, payments, out.foot); !foot) return fail(foot.error());
    out.reconciliation = std::move(*rec);
    return out;
  }
  // While the kept totals are being built, from the lines.
  std::optional<std::string> oldest;  // none when the worksheet has no line
  auto counted = db::query_each(
      c, kWorksheetCount,
      [&](const db::Statement& st) -> Status {
        VQ_READ(out.total, models::rows::int64(st, 0));
        VQ_READ(oldest, models::rows::opt_text(st, 1));
        return {};
      },
      *rec->id, *ledger, rec->statement_date);
  if (!counted) return fail(counted.error());
  LineStretch stretch{.offset = offset, .limit = limit, .newest_first = newest_first};
  if (out.total > 0 && oldest) {
    // The walk reads about (offset + limit) x entries / lines entries of the worksheet's dates;
    // the sort reads and orders every line of the account: whichever reads fewer rows.
    auto entries = db::one_row(db::query_int64(
        c, "SELECT COUNT(*) FROM journal_entries WHERE entry_date >= ?1 AND entry_date <= ?2", *oldest,
        rec->statement_date));
    if (!entries) return fail(entries.error());
    const double lines = static_cast<double>(out.total);
    stretch.walk = (static_cast<double>(offset) + static_cast<double>(limit)) * static_cast<double>(*entries) <
                   lines * lines;
    stretch.walk_from = *oldest;
  }
  auto lines = worksheet_lines(db, *rec, *ledger, std::nullopt, stretch);
  if (!lines) return fail(lines.error());
  out.lines = std::move(*lines);
  auto sums = cleared_sums(db, *rec, *ledger);
  if (!sums) return fail(sums.error());
  const auto [deposits, payments, cleared_count] = *sums;
  out.foot.cleared_count = cleared_count;
  if (auto foot = fill_foot(db, *rec, *ledger, deposits, payments, out.foot); !foot) return fail(foot.error());
  out.reconciliation = std::move(*rec);
  return out;
}

Result<ReconciliationReport> build_reconciliation_report(db::Database& db,
                                                         std::int64_t reconciliation_id) {
  auto sheet = build_reconciliation_worksheet(db, reconciliation_id);
  if (!sheet) return fail(sheet.error());
  ReconciliationReport rep;
  {
    auto c = db.lock();
    auto name = db::query_one(c, "SELECT name FROM bank_accounts WHERE id = ?1",
                              [](const db::Statement& st) { return st.get_text(0); },
                              sheet->reconciliation.bank_account_id);
    if (name && *name) rep.bank_account_name = **name;
  }
  for (const auto& l : sheet->lines) {
    if (l.cleared) continue;
    if (l.amount < 0) {
      rep.outstanding_checks.push_back(l);
      rep.outstanding_checks_total -= l.amount;
    } else {
      rep.deposits_in_transit.push_back(l);
      rep.deposits_in_transit_total += l.amount;
    }
  }
  rep.beginning_balance = sheet->reconciliation.beginning_balance;
  rep.statement_ending_balance = sheet->reconciliation.statement_ending_balance;
  rep.cleared_deposits = sheet->cleared_deposits;
  rep.cleared_payments = sheet->cleared_payments;
  rep.cleared_balance = sheet->cleared_balance;
  rep.book_balance = sheet->book_balance;
  rep.adjusted_bank_balance =
      rep.statement_ending_balance + rep.deposits_in_transit_total - rep.outstanding_checks_total;
  rep.reconciliation = std::move(sheet->reconciliation);
  return rep;
}

}  // namespace velquorn::bank_reconciliation_service
