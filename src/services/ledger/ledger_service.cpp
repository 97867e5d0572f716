#include "services/ledger/ledger_service.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "common/clock.h"
#include "common/dates.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/in_transaction.h"
#include "db/month_balances.h"
#include "db/month_span.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "services/security/audit_service.h"
#include "services/company/company_registry_service.h"

namespace velquorn::ledger_service {

namespace {

constexpr std::string_view kNoLines = "Journal entry must have at least one line";

// The books keep posted entries only: an entry that moved the running balances but was left out
// of the reports would make the two disagree.
constexpr std::string_view kUnposted =
    "A journal entry is posted when it is saved; the books don't keep unposted entries.";

struct SourcePhrase {
  std::string_view word;
  std::string_view phrase;
};

constexpr std::array<SourcePhrase, 31> kSourcePhrases{{
    {"bill", "a bill"},
    {"refund", "a refund for a voided document"},
    {"invoice", "an invoice"},
    {"payment", "a customer payment"},
    {"payroll", "a pay run"},
    {"deposit", "a deposit"},
    {"late_fee", "a late fee"},
    {"reversal", "reversing an entry"},
    {"write_off", "a bad-debt write-off"},
    {"iif_import", "an imported entry"},
    {"tax_payment", "a payroll tax payment"},
    {"bill_payment", "a bill payment"},
    {"payroll_void", "voiding a pay run"},
    {"depreciation", "depreciation"},
    {"vendor_credit", "a vendor credit"},
    {"sales_receipt", "a sales receipt"},
    {"bank_register", "a register entry"},
    {"paycheck_void", "voiding a paycheck"},
    {"vendor_payment", "a bill payment"},
    {"returned_check", "a returned check"},
    {"asset_disposal", "an asset disposal"},
    {"customer_credit", "a customer credit"},
    {"opening_balance", "an opening balance"},
    {"bank_transaction", "a categorized bank line"},
    {"paycheck_reissue", "reissuing a paycheck"},
    {"received_payment", "a customer payment"},
    {"sales_tax_payment", "a sales tax payment"},
    {"vendor_credit_refund", "a vendor credit refund"},
    {"opening_balance_close", "an opening balance"},
    {"customer_credit_refund", "a credit refund"},
    {"returned_received_payment", "a returned check"},
}};

// Debits against credits as the posting core tests them: summed as doubles in list order, and
// refused when they differ by more than one cent.
Status check_balance(const std::vector<JournalEntryLine>& lines, bool capitalised) {
  double debits = 0, credits = 0;
  for (const auto& l : lines) {
    debits += l.debit_amount;
    credits += l.credit_amount;
  }
  if (std::abs(debits - credits) > 0.01) {
    return fail(AppError::validation(
        capitalised ? fmt::format("Journal entry does not balance: Debits ({:.2f}) != Credits ({:.2f})",
                                  debits, credits)
                    : fmt::format("Journal entry does not balance: debits ({:.2f}) != credits ({:.2f})",
                                  debits, credits)));
  }
  return {};
}

// Whole cents of a line's amount as the balances by month count them.
std::int64_t cents_of(double amount) { return db::line_cents(amount).value_or(0); }

// What one line changes in its account's month: its debit and credit cents, and the number of
// lines there (a line added or taken out; none when only its amount changes).
struct BalanceMove {
  std::int64_t debit_cents = 0;
  std::int64_t credit_cents = 0;
  std::int64_t lines = 0;
};
BalanceMove adding(double debit, double credit) { return {cents_of(debit), cents_of(credit), 1}; }
BalanceMove taking_out(double debit, double credit) { return {-cents_of(debit), -cents_of(credit), -1}; }

// The class and location a line carries, as the totals by dimension key them (0 for none).
struct LineTags {
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
};

// The line's month under its account, class and location, moved with the account's month.
Status move_dimensions(db::Connection& c, std::int64_t account_id, std::string_view entry_date,
                       const LineTags& tags, const BalanceMove& m) {
  if (m.debit_cents == 0 && m.credit_cents == 0 && m.lines == 0) return {};
  auto st = c.prepare(
      "INSERT INTO perf_dimension_months (month, account_id, class_id, location_id, lines, debit_cents, "
      "credit_cents) SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7 WHERE EXISTS (SELECT 1 FROM accounts WHERE id = ?2) "
      "ON CONFLICT (month, account_id, class_id, location_id) DO UPDATE SET "
      "lines = lines + excluded.lines, debit_cents = debit_cents + excluded.debit_cents, "
      "credit_cents = credit_cents + excluded.credit_cents");
  if (!st) return fail(st.error());
  st->bind_all(db::month_of(entry_date), account_id, tags.class_id.value_or(0), tags.location_id.value_or(0),
               m.lines, m.debit_cents, m.credit_cents);
  return st->run();
}

// The one place the books' figures move: an account's balance for the month of `entry_date`,
// and its running balance, in the transaction that writes the line. The running balance is set
// from the months' whole cents rather than moved by the line's amount: a double that is moved
// entry by entry drifts from the cents once the balance passes 2^53 cents (about 90 entries of
// the largest amount), the sum of the cents never does.
Status move_balance(db::Connection& c, std::int64_t account_id, std::string_view entry_date,
                    const LineTags& tags, const BalanceMove& m) {
  if (auto r = move_dimensions(c, account_id, entry_date, tags, m); !r) return r;
  if (m.debit_cents != 0 || m.credit_cents != 0) {
    // Only for an account that is there: one that is not is refused below.
    auto st = c.prepare(
        "INSERT INTO perf_account_months (account_id, month, debit_cents, credit_cents) "
        "SELECT ?1, ?2, ?3, ?4 WHERE EXISTS (SELECT 1 FROM accounts WHERE id = ?1) "
        "ON CONFLICT (account_id, month) DO UPDATE SET "
        "debit_cents = debit_cents + excluded.debit_cents, "
        "credit_cents = credit_cents + excluded.credit_cents");
    if (!st) return fail(st.error());
    st->bind_all(account_id, db::month_of(entry_date), m.debit_cents, m.credit_cents);
    if (auto r = st->run(); !r) return r;
  }
  // One statement, as it runs for every line posted. While the months are being built
  // (db/month_balances.h) they hold only what was written since: the running balance moves by the
  // line instead, and is set from the months once they are whole.
  auto st = c.prepare(
      "UPDATE accounts SET current_balance = CASE WHEN EXISTS (SELECT 1 FROM perf_totals_build) "
      "THEN vq_amount(COALESCE(vq_cents(current_balance), 0) + ?2) "
      "ELSE vq_amount((SELECT COALESCE(SUM(debit_cents), 0) - COALESCE(SUM(credit_cents), 0) "
      "FROM perf_account_months WHERE account_id = ?1)) END, "
      "updated_at = datetime('now') WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind_all(account_id, m.debit_cents - m.credit_cents);
  if (auto r = st->run(); !r) return r;
  if (c.changes() == 0) return fail(AppError::not_found(fmt::format("Account {} not found", account_id)));
  return {};
}

Status insert_line(db::Connection& c, std::int64_t entry_id, std::string_view entry_date,
                   const JournalEntryLine& l) {
  // The balance moves first: an account that is not there moves nothing, which says which record
  // is missing where the line's foreign key would not.
  if (auto r = move_balance(c, l.account_id, entry_date, {l.class_id, l.location_id},
                            adding(l.debit_amount, l.credit_amount));
      !r)
    return r;
  auto st = c.prepare(
      "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, "
      "debit_amount, credit_amount, line_order, class_id, location_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!st) return fail(st.error());
  st->bind_all(entry_id, l.account_id, l.description, l.debit_amount, l.credit_amount,
               l.line_order, l.class_id, l.location_id);
  return st->run();
}

// The date of an entry, whose month its lines' figures belong to.
Result<std::string> entry_date_of(db::Connection& c, std::int64_t entry_id) {
  return db::one_row(db::query_one(
      c, "SELECT entry_date FROM journal_entries WHERE id = ?1",
      [](const db::Statement& st) { return st.get_text(0); }, entry_id));
}

}  // namespace

Result<JournalEntry> map_journal_entry_row(const db::Statement& st) {
  using namespace models::rows;
  JournalEntry e;
  VQ_READ(e.id, int64(st, "id"));
  VQ_READ(e.entry_number, text(st, "entry_number"));
  VQ_READ(e.entry_date, text(st, "entry_date"));
  VQ_READ(e.description, opt_text(st, "description"));
  VQ_READ(e.source_type, opt_text(st, "source_type"));
  VQ_READ(e.source_id, opt_int64(st, "source_id"));
  // Not part of the entry as the page reads it; a query that leaves them out reads none.
  e.customer_id = lenient(opt_int64(st, "customer_id"), std::nullopt);
  e.vendor_id = lenient(opt_int64(st, "vendor_id"), std::nullopt);
  VQ_READ(e.is_posted, flag_nonzero(st, "is_posted"));
  VQ_READ(e.is_adjusting, flag_nonzero(st, "is_adjusting"));
  VQ_READ(e.is_closing, flag_nonzero(st, "is_closing"));
  VQ_READ(e.posted_at, opt_text(st, "posted_at"));
  VQ_READ(e.posted_by, opt_text(st, "posted_by"));
  VQ_READ(e.created_at, opt_text(st, "created_at"));
  VQ_READ(e.updated_at, opt_text(st, "updated_at"));
  VQ_READ(e.row_version, int64(st, "row_version"));
  return e;
}

namespace {

Result<JournalEntryLine> map_line_row(const db::Statement& st) {
  using namespace models::rows;
  JournalEntryLine l;
  VQ_READ(l.id, int64(st, "id"));
  VQ_READ(l.journal_entry_id, int64(st, "journal_entry_id"));
  VQ_READ(l.account_id, int64(st, "account_id"));
  VQ_READ(l.description, opt_text(st, "description"));
  VQ_READ(l.debit_amount, amount(st, "debit_amount"));
  VQ_READ(l.credit_amount, amount(st, "credit_amount"));
  VQ_READ(l.line_order, int32(st, "line_order"));
  l.class_id = lenient(opt_int64(st, "class_id"), std::nullopt);
  l.location_id = lenient(opt_int64(st, "location_id"), std::nullopt);
  VQ_READ(l.account_number, opt_text(st, "account_number"));
  VQ_READ(l.account_name, opt_text(st, "name"));
  return l;
}

std::string period_audit_json(const std::optional<std::string>& date) {
  json j = json::object();
  if (date) j["period_closed_through"] = *date;
  else j["period_closed_through"] = nullptr;
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// --- posting core -------------------------------------------------------------------------

std::string_view describe_source_type(std::optional<std::string_view> source_type) {
  if (source_type) {
    for (const auto& p : kSourcePhrases)
      if (p.word == *source_type) return p.phrase;
  }
  return "a journal entry";
}

std::optional<std::string> fetch_period_closed_through(db::Database& db) {
  auto c = db.lock();
  auto v = db::query_one(c, "SELECT period_closed_through FROM company_settings WHERE id = 1",
                         [](const db::Statement& st) { return st.get_opt_text(0); });
  if (!v || !*v || !**v || (**v)->empty()) return std::nullopt;
  return std::move(***v);
}

bool is_in_closed_period(db::Database& db, std::string_view date) {
  const auto closed = fetch_period_closed_through(db);
  return closed && date <= std::string_view(*closed);
}

Status ensure_period_open(db::Database& db, std::string_view date, std::string_view phrase) {
  const auto closed = fetch_period_closed_through(db);
  if (!closed || date > std::string_view(*closed)) return {};
  return fail(AppError::validation(fmt::format(
      "The books are closed through {}, so {} dated {} is not allowed. The closed period must "
      "keep the figures that were reported and filed. Post a correcting entry in the current "
      "open period instead (or reopen the period first, if that is genuinely what you intend).",
      *closed, phrase, date)));
}

Status require_book_date(std::string_view date, std::string_view label) {
  if (dates::is_valid(date)) return {};
  return fail(AppError::validation(fmt::format("{} must be a valid date in YYYY-MM-DD format", label)));
}

Status check_book_date(std::string_view date, std::string_view label) {
  if (auto r = dates::validate_date(date, label); !r) return r;
  return require_book_date(date, label);
}

namespace {
std::function<std::string(std::string_view)>& entry_number_source() {
  static std::function<std::string(std::string_view)> source;
  return source;
}
constexpr int kEntryNumberAttempts = 16;
// The entry-number column is the only unique one a posting writes, and the database failure's
// sentence names the column it guards.
bool is_entry_number_collision(const AppError& e) {
  return e.kind == ErrorKind::Validation &&
         e.message == "Another record already has this entry number.";
}
}  // namespace

void set_entry_number_source(std::function<std::string(std::string_view prefix)> source) {
  entry_number_source() = std::move(source);
}

std::vector<JournalLineSignature> journal_line_signatures(const std::vector<JournalEntryLine>& lines) {
  auto cents = [](double v) -> std::int64_t {
    if (std::isnan(v)) return 0;
    const double c = std::round(v * 100.0);
    if (c >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (c <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(c);
  };
  std::vector<JournalLineSignature> out;
  out.reserve(lines.size());
  for (const auto& l : lines)
    out.push_back({l.account_id, cents(l.debit_amount), cents(l.credit_amount), l.class_id});
  return out;
}

Result<std::string> system_entry_number(std::string_view prefix) {
  if (const auto& source = entry_number_source()) return source(prefix);
  auto uuid = company_registry_service::new_uuid_v4();
  if (!uuid) return fail(uuid.error());
  std::string number(prefix);
  for (char ch : uuid->substr(0, 8))
    number.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
  return number;
}

namespace {

// Header, lines and balance moves, without any check or transaction control.
Result<std::int64_t> write_journal_entry_rows(db::Connection& c, const JournalEntry& e) {
  {
    auto st = c.prepare(
        "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, "
        "source_id, is_posted, is_adjusting, is_closing, customer_id, vendor_id) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!st) return fail(st.error());
    st->bind_all(e.entry_number, e.entry_date, e.description, e.source_type, e.source_id,
                 e.is_posted, e.is_adjusting, e.is_closing, e.customer_id, e.vendor_id);
    if (auto r = st->run(); !r) return fail(r.error());
  }
  const std::int64_t id = c.last_insert_rowid();
  for (const auto& l : e.lines)
    if (auto r = insert_line(c, id, e.entry_date, l); !r) return fail(r.error());
  return id;
}

// The checks every entry passes and the write: no lines, the money bound, the balance within a
// cent (lower-case wording), posted, a strict date, the closed period worded by the source.
Result<std::int64_t> post_checked(db::Database& db, const JournalEntry& e) {
  if (e.lines.empty()) return fail(AppError::validation(std::string(kNoLines)));
  // Every figure the books take passes here: bounded, so that cents, totals and the running
  // balances it moves stay exact and finite.
  if (auto totals = cent_totals(e.lines); !totals) return fail(totals.error());
  if (auto r = check_balance(e.lines, false); !r) return fail(r.error());
  if (!e.is_posted) return fail(AppError::validation(std::string(kUnposted)));
  if (auto r = require_book_date(e.entry_date, "Entry date"); !r) return fail(r.error());
  // The connection is held from the closed-period check to the commit, so no other thread can
  // close the period in between.
  auto c = db.lock();
  if (auto r = ensure_period_open(db, e.entry_date, describe_source_type(e.source_type)); !r)
    return fail(r.error());

  if (c.in_transaction()) return write_journal_entry_rows(c, e);
  auto tx = db::Transaction::begin(c, "BEGIN");
  if (!tx) return fail(tx.error());
  auto id = write_journal_entry_rows(c, e);
  if (!id) return id;  // the transaction rolls back as it goes out of scope
  if (auto r = tx->commit(); !r) return fail(r.error());
  return id;
}

}  // namespace

Result<std::int64_t> post(db::Database& db, JournalEntry e, PostOptions options) {
  if (options.fresh) {
    // A date compared as text is only meaningful in its one strict form, so the form comes first.
    if (auto r = require_book_date(e.entry_date, "Entry date"); !r) return fail(r.error());
    if (auto r = ensure_period_open(db, e.entry_date, "a new journal entry"); !r) return fail(r.error());
    if (e.lines.empty()) return fail(AppError::validation(std::string(kNoLines)));
    if (options.balance == BalanceRule::ExactCents) {
      e.lines = lines_in_cents(std::move(e.lines));
      if (auto r = require_exact_balance(e.lines, true); !r) return fail(r.error());
    } else if (auto r = check_balance(e.lines, true); !r) {
      return fail(r.error());
    }
  }
  if (!options.system_number) return post_checked(db, e);
  for (int attempt = 1;; ++attempt) {
    auto number = system_entry_number(options.number_prefix);
    if (!number) return fail(number.error());
    e.entry_number = std::move(*number);
    auto id = post_checked(db, e);
    if (id || attempt >= kEntryNumberAttempts || !is_entry_number_collision(id.error())) return id;
  }
}

Status replace(db::Database& db, std::int64_t id, const std::optional<std::string>& description,
               std::string_view entry_date, const std::vector<JournalEntryLine>& new_lines) {
  if (new_lines.empty()) return fail(AppError::validation(std::string(kNoLines)));
  const auto lines = lines_in_cents(new_lines);
  if (auto r = require_exact_balance(lines, false); !r) return r;
  if (auto r = require_book_date(entry_date, "Entry date"); !r) return r;

  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto stored = load_journal_entry_lines(c, id);
    if (!stored) return fail(stored.error());
    auto stored_date = entry_date_of(c, id);
    if (!stored_date) return fail(stored_date.error());
    for (const auto& l : *stored)
      if (auto r = move_balance(c, l.account_id, *stored_date, {l.class_id, l.location_id},
                                taking_out(l.debit_amount, l.credit_amount));
          !r)
        return r;
    {
      auto st = c.prepare("DELETE FROM journal_entry_lines WHERE journal_entry_id = ?1");
      if (!st) return fail(st.error());
      st->bind_all(id);
      if (auto r = st->run(); !r) return r;
    }
    {
      auto st = c.prepare(
          "UPDATE journal_entries SET description = ?1, entry_date = ?2, "
          "updated_at = datetime('now') WHERE id = ?3");
      if (!st) return fail(st.error());
      st->bind_all(description, entry_date, id);
      if (auto r = st->run(); !r) return r;
    }
    for (const auto& l : lines)
      if (auto r = insert_line(c, id, entry_date, l); !r) return r;
    return {};
  });
}

Result<std::int64_t> count_finalized_reconciled_lines(db::Database& db, std::int64_t journal_entry_id) {
  auto c = db.lock();
  return db::one_row(db::query_int64(
      c,
      "SELECT COUNT(*) FROM bank_reconciliation_items bri "
      "JOIN journal_entry_lines jel ON jel.id = bri.journal_entry_line_id "
      "JOIN bank_reconciliations br ON br.id = bri.reconciliation_id "
      "WHERE jel.journal_entry_id = ?1 AND br.status = 'finalized'",
      journal_entry_id));
}

Status remove(db::Database& db, std::string_view source_type, std::int64_t source_id) {
  auto c = db.lock();

  std::vector<std::string> dates;
  {
    auto st = c.prepare("SELECT entry_date FROM journal_entries WHERE source_type = ?1 AND source_id = ?2");
    if (!st) return fail(st.error());
    st->bind_all(source_type, source_id);
    auto read = db::read_all(*st, [](const db::Statement& row) { return row.get_text(0); });
    if (!read) return fail(read.error());
    dates = std::move(*read);
  }

  auto reconciled = db::one_row(db::query_int64(
      c,
      "SELECT COUNT(*) FROM bank_reconciliation_items bri "
      "JOIN bank_reconciliations br ON br.id = bri.reconciliation_id "
      "JOIN journal_entry_lines jel ON jel.id = bri.journal_entry_line_id "
      "JOIN journal_entries je ON je.id = jel.journal_entry_id "
      "WHERE je.source_type = ?1 AND je.source_id = ?2 AND br.status = 'finalized'",
      source_type, source_id));
  if (!reconciled) return fail(reconciled.error());

  const std::string_view phrase = describe_source_type(source_type);
  const std::string action = fmt::format("removing {}", phrase);
  for (const auto& d : dates)
    if (auto r = ensure_period_open(db, d, action); !r) return r;

  if (*reconciled >= 1)
    return fail(AppError::validation(fmt::format(
        "This can't be removed: {} cleared the bank in a finalized reconciliation, and removing "
        "it would change that reconciliation.",
        phrase)));

  struct Move {
    std::int64_t account_id;
    std::string entry_date;
    double debit;
    double credit;
    LineTags tags;
  };
  std::vector<Move> moves;
  {
    auto st = c.prepare(
        "SELECT jel.account_id, je.entry_date, jel.debit_amount, jel.credit_amount, jel.class_id, "
        "jel.location_id "
        "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
        "WHERE je.source_type = ?1 AND je.source_id = ?2");
    if (!st) return fail(st.error());
    st->bind_all(source_type, source_id);
    auto read = db::read_all(*st, [](const db::Statement& row) -> Result<Move> {
      auto account = row.get_int64(0);
      auto date = row.get_text(1);
      auto debit = row.get_real(2);
      auto credit = row.get_real(3);
      auto class_id = row.get_opt_int64(4);
      auto location_id = row.get_opt_int64(5);
      if (!account) return fail(account.error());
      if (!date) return fail(date.error());
      if (!debit) return fail(debit.error());
      if (!credit) return fail(credit.error());
      if (!class_id) return fail(class_id.error());
      if (!location_id) return fail(location_id.error());
      return Move{*account, std::move(*date), *debit, *credit, {*class_id, *location_id}};
    });
    if (!read) return fail(read.error());
    moves = std::move(*read);
  }
  for (const auto& m : moves)
    if (auto r = move_balance(c, m.account_id, m.entry_date, m.tags, taking_out(m.debit, m.credit)); !r) return r;

  auto st = c.prepare("DELETE FROM journal_entries WHERE source_type = ?1 AND source_id = ?2");
  if (!st) return fail(st.error());
  st->bind_all(source_type, source_id);
  return st->run();
}

Status relink(db::Database& db, std::int64_t id, std::optional<std::int64_t> source_id,
              EntryParty party) {
  auto c = db.lock();
  auto st = c.prepare(
      "UPDATE journal_entries SET source_id = ?1, vendor_id = ?2, customer_id = ?3 WHERE id = ?4");
  if (!st) return fail(st.error());
  st->bind_all(source_id, party.vendor_id, party.customer_id, id);
  return st->run();
}

Status set_external_ref(db::Database& db, std::int64_t id, std::string_view external_ref) {
  auto c = db.lock();
  auto st = c.prepare("UPDATE journal_entries SET external_ref = ?1 WHERE id = ?2");
  if (!st) return fail(st.error());
  st->bind_all(external_ref, id);
  return st->run();
}

// --- reading and reversing --------------------------------------------------------------

Result<std::vector<JournalEntryLine>> load_journal_entry_lines(db::Connection& c, std::int64_t id) {
  return load_lines_of_entries(c, std::span<const std::int64_t>(&id, 1));
}

Result<std::vector<JournalEntryLine>> load_lines_of_entries(db::Connection& c,
                                                            std::span<const std::int64_t> ids) {
  if (ids.empty()) return std::vector<JournalEntryLine>{};
  const std::string list = db::id_list(ids);
  auto st = c.prepare(
      "SELECT jel.*, a.account_number, a.name FROM journal_entry_lines jel "
      "LEFT JOIN accounts a ON a.id = jel.account_id "
      "WHERE jel.journal_entry_id IN (SELECT value FROM json_each(?1)) "
      "ORDER BY jel.journal_entry_id, jel.line_order, jel.id");
  if (!st) return fail(st.error());
  st->bind_all(list);
  return db::read_all(*st, map_line_row);
}

Result<JournalEntry> load_journal_entry(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto e = db::found_or(
      db::query_one(c, "SELECT * FROM journal_entries WHERE id = ?1", map_journal_entry_row, id),
      AppError::not_found(fmt::format("Journal entry {} not found", id)));
  if (!e) return e;
  auto lines = load_journal_entry_lines(c, id);
  if (!lines) return fail(lines.error());
  e->lines = std::move(*lines);
  return e;
}

Status link_reversal_entry(db::Database& db, std::int64_t reversing_id, std::int64_t reversed_id) {
  auto c = db.lock();
  auto st = c.prepare("UPDATE journal_entries SET reverses_entry_id = ?1 WHERE id = ?2");
  if (!st) return fail(st.error());
  st->bind_all(reversed_id, reversing_id);
  return st->run();
}

Result<bool> is_reversed(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto n = db::one_row(
      db::query_int64(c, "SELECT COUNT(*) FROM journal_entries WHERE reverses_entry_id = ?1", id));
  if (!n) return fail(n.error());
  return *n > 0;
}

namespace {

// Posts a reversal and records its link in one transaction (the caller's, when one is open):
// "already reversed" is read from the link, so a reversal must never stand without it.
template <class Post>
Result<std::int64_t> post_linked(db::Database& db, std::int64_t reversed_id, Post post) {
  auto c = db.lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  if (!tx) return fail(tx.error());
  auto id = post();
  if (!id) return id;
  if (auto r = link_reversal_entry(db, *id, reversed_id); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return id;
}

}  // namespace

Result<std::int64_t> reverse(db::Database& db, std::int64_t reversed_id, std::string_view date,
                             std::string_view description, EntryParty party) {
  auto original = load_journal_entry(db, reversed_id);
  if (!original) return fail(original.error());

  JournalEntry rev;
  rev.entry_date = std::string(date);
  rev.description = std::string(description);
  rev.source_type = "reversal";
  rev.source_id = original->source_id;
  rev.customer_id = party.customer_id;
  rev.vendor_id = party.vendor_id;
  rev.is_posted = true;
  for (const auto& l : original->lines) {
    JournalEntryLine m;
    m.account_id = l.account_id;
    m.description = std::string(description);
    m.debit_amount = l.credit_amount;
    m.credit_amount = l.debit_amount;
    m.line_order = l.line_order;
    m.class_id = l.class_id;
    m.location_id = l.location_id;
    rev.lines.push_back(std::move(m));
  }
  return post_linked(db, reversed_id, [&] { return post(db, rev, kDocumentEntry); });
}

Result<std::int64_t> reverse_entry_for_correction(db::Database& db, std::int64_t id,
                                                  std::string_view reason) {
  auto original = load_journal_entry(db, id);
  if (!original) return fail(original.error());
  if (is_in_closed_period(db, original->entry_date)) {
    return reverse(
        db, id, clock::today_text(),
        fmt::format("{} (original dated {}, in a closed period)", reason, original->entry_date));
  }
  return reverse(db, id, original->entry_date, reason);
}

Result<std::int64_t> reverse_entry(db::Database& db, std::int64_t id, std::string_view date,
                                   const std::optional<std::string>& memo) {
  auto original = load_journal_entry(db, id);
  if (!original) return fail(original.error());

  const auto& source = original->source_type;
  if (source && *source != "adjustment" && *source != "bank_register") {
    if (*source == "payroll")
      return fail(AppError::validation(
          "This entry was posted by a processed pay run. To correct it, open the pay run and void "
          "the paycheck (or the whole run), then pay it again on an off-cycle run."));
    if (*source == "reversal")
      return fail(AppError::validation(
          "This entry is itself a reversal \u2014 reverse the original entry instead."));
    return fail(AppError::validation(fmt::format(
        "This journal entry was created by a {} document. To reverse it, void or correct that "
        "source document (e.g. void the invoice or bill) \u2014 that posts the proper reversal. "
        "Reversing it here would double-correct the books.",
        *source)));
  }

  auto reversed = is_reversed(db, id);
  if (!reversed) return fail(reversed.error());
  if (*reversed) return fail(AppError::validation("This entry has already been reversed."));

  JournalEntry rev;
  int position = 0;
  for (const auto& l : original->lines) {
    JournalEntryLine m;
    m.account_id = l.account_id;
    m.description = l.description;
    m.class_id = l.class_id;
    m.location_id = l.location_id;
    m.debit_amount = l.credit_amount;
    m.credit_amount = l.debit_amount;
    m.line_order = ++position;
    rev.lines.push_back(std::move(m));
  }

  if (auto r = require_book_date(date, "Reversal date"); !r) return fail(r.error());
  if (auto r = ensure_period_open(db, date, "a reversing entry"); !r) return fail(r.error());

  auto number = system_entry_number("REV-");
  if (!number) return fail(number.error());
  rev.entry_number = std::move(*number);
  rev.entry_date = std::string(date);
  rev.description = fmt::format("Reversal of {} from {}{}", original->entry_number,
                                original->entry_date,
                                memo && !memo->empty() ? " \u2014 " + *memo : std::string());
  rev.source_type = "reversal";
  rev.source_id = id;
  rev.is_posted = true;
  return post_linked(db, id, [&] { return post(db, rev, kNewEntry); });
}

// --- closed periods -----------------------------------------------------------------------

Status store_period_closed_through(db::Database& db, const std::optional<std::string>& date) {
  auto c = db.lock();
  auto st = c.prepare(
      "UPDATE company_settings SET period_closed_through = ?1, updated_at = datetime('now') "
      "WHERE id = 1");
  if (!st) return fail(st.error());
  st->bind_all(date);
  return st->run();
}

namespace {
Status store_period_closed_through_audited(db::Database& db, const std::optional<std::string>& current,
                                           const std::optional<std::string>& next) {
  return audit_service::write_audited(
      db, [&] { return store_period_closed_through(db, next); },
      [&] {
        return audit_service::AuditRow{"company_settings", 1, "UPDATE", period_audit_json(current),
                                       period_audit_json(next)};
      });
}
}  // namespace

Status close_books_through(db::Database& db, std::string_view date) {
  if (auto r = check_book_date(date, "Close-through date"); !r) return r;
  const auto current = fetch_period_closed_through(db);
  if (current && date < std::string_view(*current))
    return fail(AppError::validation(fmt::format(
        "The books are already closed through {}. To move the close date back to {}, reopen the "
        "period instead \u2014 that is a deliberate, logged action.",
        *current, date)));
  const std::optional<std::string> next{std::string(date)};
  return store_period_closed_through_audited(db, current, next);
}

Status reopen_books_through(db::Database& db, const std::optional<std::string>& date) {
  if (date) {
    if (auto r = check_book_date(*date, "Reopen-through date"); !r) return r;
  }
  return store_period_closed_through_audited(db, fetch_period_closed_through(db), date);
}

// --- trial balance ------------------------------------------------------------------------

void to_json(json& nlohmann_json_j, const LedgerTrialBalanceEntry& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(account_number, account_name, debit_balance, credit_balance)
}

void to_json(json& nlohmann_json_j, const LedgerTrialBalance& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(as_of_date, entries, total_debits, total_credits, is_balanced)
}

namespace {

// Adds `sign` times the cents of the lines dated before `date` (on or before it when
// `inclusive`): whole months from the balances by month, the date's own month from its lines,
// read from whichever end of the month is nearer: the days up to the date added to the months
// before it, or the days after it taken from the months through it.
Status add_through(db::Connection& c, std::string_view date, bool inclusive, int sign,
                   std::optional<std::int64_t> account, CentsByAccount& out) {
  const std::string month(db::month_of(date));
  // Every text from `month` up to `next` (its last character raised by one) begins with
  // `month`, and no other does: the date index finds exactly one month's lines in that range.
  std::string next = month;
  const bool late_in_month = month.size() == 7 && month.back() >= '0' && month.back() <= '9' &&
                             date.size() >= 10 && date.substr(8, 2) >= "16";
  if (late_in_month) ++next.back();
  auto add = [&](db::Statement& st, int side) -> Status {
    return db::each_row(st, [&](db::Statement&) -> Status {
      auto id = st.get_int64(0);
      auto d = st.get_opt_int64(1);
      auto cr = st.get_opt_int64(2);
      if (!id) return fail(id.error());
      if (!d) return fail(d.error());
      if (!cr) return fail(cr.error());
      auto& sums = out[*id];
      sums.debit += side * d->value_or(0);
      sums.credit += side * cr->value_or(0);
      return {};
    });
  };
  // One account's months come from its own keys; the days of the date's month are found through
  // the date index either way (an account's own index would read its whole history), one
  // account's then kept. The texts are fixed; the account is bound as ?3.
  const std::string_view one_account = account ? " AND account_id = ?3" : "";
  {
    auto st = c.prepare(fmt::format(
        "SELECT account_id, SUM(debit_cents), SUM(credit_cents) FROM perf_account_months "
        "WHERE month {} ?1{} GROUP BY account_id",
        late_in_month ? "<=" : "<", one_account));
    if (!st) return fail(st.error());
    st->bind(1, month);
    if (account) st->bind(3, *account);
    if (auto r = add(*st, sign); !r) return r;
  }
  const std::string_view lines_of =
      account ? "SELECT jel.account_id, SUM(vq_cents(jel.debit_amount)), SUM(vq_cents(jel.credit_amount)) "
                "FROM journal_entries je CROSS JOIN journal_entry_lines jel "
                "WHERE jel.journal_entry_id = je.id AND jel.account_id = ?3 AND "
              : "SELECT jel.account_id, SUM(vq_cents(jel.debit_amount)), SUM(vq_cents(jel.credit_amount)) "
                "FROM journal_entries je CROSS JOIN journal_entry_lines jel "
                "WHERE jel.journal_entry_id = je.id AND ";
  std::string_view range;
  if (late_in_month)
    range = inclusive ? "je.entry_date > ?1 AND je.entry_date < ?2" : "je.entry_date >= ?1 AND je.entry_date < ?2";
  else
    range = inclusive ? "je.entry_date >= ?1 AND je.entry_date <= ?2" : "je.entry_date >= ?1 AND je.entry_date < ?2";
  auto st = c.prepare(fmt::format("{}{} GROUP BY jel.account_id", lines_of, range));
  if (!st) return fail(st.error());
  if (late_in_month) st->bind_all(date, next);
  else st->bind_all(month, date);
  if (account) st->bind(3, *account);
  return add(*st, late_in_month ? -sign : sign);
}

// Per account, the debit and credit sums of the lines of entries dated after the date (or on
// and before it). The entries are found through their date index, their lines through the
// entry index: only the lines on that side of the date are read.
Result<CentsByAccount> line_sums(db::Connection& c, bool after, std::string_view as_of) {
  auto st = c.prepare(after ? "SELECT jel.account_id, SUM(vq_cents(jel.debit_amount)), "
                              "SUM(vq_cents(jel.credit_amount)) "
                              "FROM journal_entries je CROSS JOIN journal_entry_lines jel "
                              "WHERE je.entry_date > ?1 AND jel.journal_entry_id = je.id "
                              "GROUP BY jel.account_id"
                            : "SELECT jel.account_id, SUM(vq_cents(jel.debit_amount)), "
                              "SUM(vq_cents(jel.credit_amount)) "
                              "FROM journal_entries je CROSS JOIN journal_entry_lines jel "
                              "WHERE je.entry_date <= ?1 AND jel.journal_entry_id = je.id "
                              "GROUP BY jel.account_id");
  if (!st) return fail(st.error());
  st->bind_all(as_of);
  CentsByAccount out;
  auto walked = db::each_row(*st, [&](db::Statement&) -> Status {
    auto id = st->get_int64(0);
    auto d = st->get_opt_int64(1);
    auto cr = st->get_opt_int64(2);
    if (!id) return fail(id.error());
    if (!d) return fail(d.error());
    if (!cr) return fail(cr.error());
    out[*id] = AccountCents{d->value_or(0), cr->value_or(0)};
    return {};
  });
  if (!walked) return fail(walked.error());
  return out;
}

// Whether the account has a line with an amount in an entry dated on or before the date.
Result<bool> any_line_through(db::Connection& c, std::int64_t account_id, std::string_view as_of) {
  auto line = db::query_int64(
      c,
      "SELECT 1 FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
      "WHERE jel.account_id = ?1 AND je.entry_date <= ?2 "
      "AND (vq_cents(jel.debit_amount) > 0 OR vq_cents(jel.credit_amount) > 0) LIMIT 1",
      account_id, as_of);
  if (!line) return fail(line.error());
  return line->has_value();
}

// The same from the lines alone, while the month totals are being built.
Status add_lines_of(db::Connection& c, const DateSpan& span, std::optional<std::int64_t> account,
                    CentsByAccount& out) {
  auto st = c.prepare(fmt::format(
      "SELECT jel.account_id, SUM(vq_cents(jel.debit_amount)), SUM(vq_cents(jel.credit_amount)) "
      "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
      "WHERE je.entry_date >= ?1 AND je.entry_date {} ?2{} GROUP BY jel.account_id",
      span.to_inclusive ? "<=" : "<", account ? " AND jel.account_id = ?3" : ""));
  if (!st) return fail(st.error());
  st->bind_all(span.from, span.to);
  if (account) st->bind(3, *account);
  return db::each_row(*st, [&](db::Statement&) -> Status {
    auto id = st->get_int64(0);
    auto d = st->get_opt_int64(1);
    auto cr = st->get_opt_int64(2);
    if (!id) return fail(id.error());
    if (!d) return fail(d.error());
    if (!cr) return fail(cr.error());
    out[*id] = AccountCents{d->value_or(0), cr->value_or(0)};
    return {};
  });
}

}  // namespace

Result<CentsByAccount> balances(db::Connection& c, const DateSpan& span,
                                std::optional<std::int64_t> account) {
  CentsByAccount out;
  if (!db::month_totals_ready(c)) {
    if (auto r = add_lines_of(c, span, account, out); !r) return fail(r.error());
    std::erase_if(out, [](const auto& kv) { return kv.second.debit == 0 && kv.second.credit == 0; });
    return out;
  }
  if (auto r = add_through(c, span.to, span.to_inclusive, 1, account, out); !r) return fail(r.error());
  if (!span.from.empty())
    if (auto r = add_through(c, span.from, false, -1, account, out); !r) return fail(r.error());
  std::erase_if(out, [](const auto& kv) { return kv.second.debit == 0 && kv.second.credit == 0; });
  return out;
}

Result<std::vector<DimensionCents>> dimension_balances(db::Connection& c, std::string_view from,
                                                       std::string_view to, std::optional<std::int64_t> class_id) {
  using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
  std::map<Key, DimensionCents> sums;
  // Class 0 keys the lines without one: no class is numbered 0, so naming it matches nothing.
  if (class_id && *class_id <= 0) return std::vector<DimensionCents>{};
  auto add = [&](db::Statement& st, int sign) -> Status {
    return db::each_row(st, [&](db::Statement&) -> Status {
      // The keys, then the count and the sums (NULL where every amount was out of reach).
      std::int64_t v[6];
      for (int i = 0; i < 6; ++i) {
        auto n = st.get_opt_int64(i);
        if (!n) return fail(n.error());
        v[i] = n->value_or(0);
      }
      auto& d = sums[{v[0], v[1], v[2]}];
      d.account_id = v[0];
      d.class_id = v[1];
      d.location_id = v[2];
      d.lines += sign * v[3];
      d.cents.debit += sign * v[4];
      d.cents.credit += sign * v[5];
      return {};
    });
  };
  // The texts are fixed (the comparisons come from the split, never from a value); the dates and
  // the class are bound.
  const std::string_view of_class = class_id ? " AND jel.class_id = ?3" : "";
  auto add_days = [&](std::string_view lower_op, std::string_view lower, std::string_view upper_op,
                      std::string_view upper, int sign) -> Status {
    auto st = c.prepare(fmt::format(
        "SELECT jel.account_id, COALESCE(jel.class_id, 0), COALESCE(jel.location_id, 0), COUNT(*), "
        "SUM(vq_cents(jel.debit_amount)), SUM(vq_cents(jel.credit_amount)) "
        "FROM journal_entries je CROSS JOIN journal_entry_lines jel "
        "WHERE je.entry_date {} ?1 AND je.entry_date {} ?2 AND jel.journal_entry_id = je.id{} "
        "GROUP BY 1, 2, 3",
        lower_op, upper_op, of_class));
    if (!st) return fail(st.error());
    st->bind_all(lower, upper);
    if (class_id) st->bind(3, *class_id);
    return add(*st, sign);
  };
  // Totals still being built since the company opened are not read: the lines of the whole
  // period answer.
  if (!db::month_totals_ready(c)) {
    if (auto r = add_days(">=", from, "<=", to.empty() ? std::string_view("9999-12-31") : to, 1); !r)
      return fail(r.error());
  } else if (const auto span = db::split_by_months(std::optional<std::string_view>(from),
                                                   std::optional<std::string_view>(to));
             !span) {
    if (auto r = add_days(">=", from, "<=", to, 1); !r) return fail(r.error());
  } else {
    if (span->whole_months) {
      auto st = c.prepare(fmt::format(
          "SELECT account_id, class_id, location_id, SUM(lines), SUM(debit_cents), SUM(credit_cents) "
          "FROM perf_dimension_months WHERE month >= ?1 AND month <= ?2{} GROUP BY 1, 2, 3",
          class_id ? " AND class_id = ?3" : ""));
      if (!st) return fail(st.error());
      st->bind_all(span->first_month.value_or(""), span->last_month.value_or("9999-99"));
      if (class_id) st->bind(3, *class_id);
      if (auto r = add(*st, 1); !r) return fail(r.error());
    }
    for (const auto& d : span->days)
      if (auto r = add_days(d.from_op(), d.from, d.to_op(), d.to, d.sign); !r) return fail(r.error());
  }
  std::vector<DimensionCents> out;
  out.reserve(sums.size());
  for (auto& [key, d] : sums)
    if (d.lines != 0) out.push_back(d);
  return out;
}

Result<Standing> standing_on(db::Connection& c, std::string_view as_of, std::string_view year_start) {
  Standing out;
  if (auto r = balances(c, DateSpan::through(as_of)); !r) return fail(r.error());
  else out.through = std::move(*r);
  if (year_start.empty()) return out;
  if (auto r = balances(c, DateSpan::before(year_start)); !r) return fail(r.error());
  else out.before_year = std::move(*r);
  return out;
}

Result<LedgerTrialBalance> trial_balance(db::Database& db, std::string_view as_of) {
  return trial_balance(db, as_of, TrialBalanceMethod::Auto);
}

Result<LedgerTrialBalance> trial_balance(db::Database& db, std::string_view as_of,
                                         TrialBalanceMethod method) {
  // Checked before any query: the date is bound into every one of them.
  if (auto r = require_book_date(as_of, "As-of date"); !r) return fail(r.error());
  LedgerTrialBalance tb;
  tb.as_of_date = std::string(as_of);

  auto c = db.lock();
  // Per account: debit minus credit in cents on the date, and whether it has an amount by then.
  struct OnDate {
    std::int64_t net = 0;
    bool listed = false;
  };
  std::unordered_map<std::int64_t, OnDate> standing;
  if (method != TrialBalanceMethod::FromRunningBalances) {
    Result<CentsByAccount> found;
    if (method == TrialBalanceMethod::Auto) {
      auto on = standing_on(c, as_of, {});
      if (!on) return fail(on.error());
      found = std::move(on->through);
    } else {
      found = line_sums(c, false, as_of);
    }
    if (!found) return fail(found.error());
    for (const auto& [id, sums] : *found)
      standing[id] = {sums.net(), sums.debit > 0 || sums.credit > 0};
  } else {
    // The running balance less what came after the date.
    auto later = line_sums(c, true, as_of);
    if (!later) return fail(later.error());
    auto bal = c.prepare("SELECT id, current_balance FROM accounts");
    if (!bal) return fail(bal.error());
    auto walked = db::each_row(*bal, [&](db::Statement&) -> Status {
      auto id = bal->get_int64(0);
      auto balance = bal->get_opt_real(1);
      if (!id) return fail(id.error());
      if (!balance) return fail(balance.error());
      const auto it = later->find(*id);
      const std::int64_t net = db::line_cents(balance->value_or(0)).value_or(0) -
                               (it == later->end() ? 0 : it->second.net());
      bool listed = net != 0;
      if (!listed) {
        // A zero balance on the date says nothing about whether lines were posted by then.
        auto found = any_line_through(c, *id, as_of);
        if (!found) return fail(found.error());
        listed = *found;
      }
      standing[*id] = {net, listed};
      return {};
    });
    if (!walked) return fail(walked.error());
  }

  auto accounts = c.prepare("SELECT id, account_number, name FROM accounts ORDER BY account_number");
  if (!accounts) return fail(accounts.error());

  std::int64_t total_debits = 0, total_credits = 0;
  auto walked = db::each_row(*accounts, [&](db::Statement&) -> Status {
    auto id = accounts->get_int64(0);
    auto number = accounts->get_text(1);
    auto name = accounts->get_text(2);
    if (!id) return fail(id.error());
    if (!number) return fail(number.error());
    if (!name) return fail(name.error());
    const auto it = standing.find(*id);
    if (it == standing.end() || !it->second.listed) return {};
    const std::int64_t net = it->second.net;

    LedgerTrialBalanceEntry e;
    e.account_number = std::move(*number);
    e.account_name = std::move(*name);
    if (net > 0) e.debit_balance = db::amount_of(net), total_debits += net;
    else if (net < 0) e.credit_balance = db::amount_of(-net), total_credits -= net;
    tb.entries.push_back(std::move(e));
    return {};
  });
  if (!walked) return fail(walked.error());
  tb.total_debits = db::amount_of(total_debits);
  tb.total_credits = db::amount_of(total_credits);
  tb.is_balanced = total_debits == total_credits;
  return tb;
}

// --- amounts moved between the lines of a posted entry ------------------------------------------

namespace {
struct LineAmounts {
  std::int64_t account_id = 0;
  std::string entry_date;
  double debit = 0;
  double credit = 0;
  LineTags tags;
};
Result<LineAmounts> read_line_amounts(db::Connection& c, std::int64_t line_id) {
  return db::one_row(db::query_one(
      c,
      "SELECT jel.account_id, je.entry_date, jel.debit_amount, jel.credit_amount, jel.class_id, "
      "jel.location_id FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
      "WHERE jel.id = ?1",
      [](const db::Statement& st) -> Result<LineAmounts> {
        auto account = st.get_int64(0);
        if (!account) return fail(account.error());
        auto date = st.get_text(1);
        if (!date) return fail(date.error());
        auto debit = st.get_real(2);
        if (!debit) return fail(debit.error());
        auto credit = st.get_real(3);
        if (!credit) return fail(credit.error());
        auto class_id = st.get_opt_int64(4);
        if (!class_id) return fail(class_id.error());
        auto location_id = st.get_opt_int64(5);
        if (!location_id) return fail(location_id.error());
        return LineAmounts{*account, std::move(*date), *debit, *credit, {*class_id, *location_id}};
      },
      line_id));
}
}  // namespace

Result<std::int64_t> append_entry_line(db::Database& db, std::int64_t entry_id,
                                       const JournalEntryLine& line) {
  auto c = db.lock();
  auto order = db::one_row(db::query_int64(
      c, "SELECT COALESCE(MAX(line_order), 0) + 1 FROM journal_entry_lines WHERE journal_entry_id = ?1",
      entry_id));
  if (!order) return fail(order.error());
  auto date = entry_date_of(c, entry_id);
  if (!date) return fail(date.error());
  JournalEntryLine placed = line;
  placed.line_order = static_cast<std::int32_t>(*order);
  if (auto r = insert_line(c, entry_id, *date, placed); !r) return fail(r.error());
  return c.last_insert_rowid();
}

Status set_line_credit(db::Database& db, std::int64_t line_id, double credit) {
  auto c = db.lock();
  auto line = read_line_amounts(c, line_id);
  if (!line) return fail(line.error());
  auto st = c.prepare("UPDATE journal_entry_lines SET credit_amount = ?1 WHERE id = ?2");
  if (!st) return fail(st.error());
  st->bind_all(credit, line_id);
  if (auto r = st->run(); !r) return r;
  return move_balance(c, line->account_id, line->entry_date, line->tags,
                      {0, cents_of(credit) - cents_of(line->credit), 0});
}

Status remove_entry_line(db::Database& db, std::int64_t line_id) {
  auto c = db.lock();
  auto line = read_line_amounts(c, line_id);
  if (!line) return fail(line.error());
  auto st = c.prepare("DELETE FROM journal_entry_lines WHERE id = ?1");
  if (!st) return fail(st.error());
  st->bind_all(line_id);
  if (auto r = st->run(); !r) return r;
  return move_balance(c, line->account_id, line->entry_date, line->tags, taking_out(line->debit, line->credit));
}

Status move_entry_line(db::Database& db, std::int64_t line_id, std::int64_t account_id,
                       std::string_view description) {
  auto c = db.lock();
  auto line = read_line_amounts(c, line_id);
  if (!line) return fail(line.error());
  auto st = c.prepare("UPDATE journal_entry_lines SET description = ?1, account_id = ?2 WHERE id = ?3");
  if (!st) return fail(st.error());
  st->bind_all(description, account_id, line_id);
  if (auto r = st->run(); !r) return r;
  if (line->account_id == account_id) return {};
  if (auto r = move_balance(c, line->account_id, line->entry_date, line->tags,
                            taking_out(line->debit, line->credit));
      !r)
    return r;
  return move_balance(c, account_id, line->entry_date, line->tags, adding(line->debit, line->credit));
}

Status retag_entry_line(db::Connection& c, std::int64_t entry_id, std::int64_t line_id,
                        std::optional<std::int64_t> class_id, std::optional<std::int64_t> location_id) {
  auto line = read_line_amounts(c, line_id);
  if (!line) return fail(line.error());
  auto st = c.prepare(
      "UPDATE journal_entry_lines SET class_id = ?1, location_id = ?2 WHERE id = ?3 AND journal_entry_id = ?4");
  if (!st) return fail(st.error());
  st->bind_all(class_id, location_id, line_id, entry_id);
  if (auto r = st->run(); !r) return r;
  if (c.changes() == 0) return {};
  if (auto r = move_dimensions(c, line->account_id, line->entry_date, line->tags,
                               taking_out(line->debit, line->credit));
      !r)
    return r;
  return move_dimensions(c, line->account_id, line->entry_date, {class_id, location_id},
                         adding(line->debit, line->credit));
}

}  // namespace velquorn::ledger_service
