#include "services/ledger/ledger_service.h"
#include "common/text_cut.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/dates.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/in_transaction.h"
#include "db/month_balances.h"
#include "db/month_span.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "services/security/audit_service.h"
#include "services/company/company_registry_service.h"
#include "services/ledger/ledger_balance_moves.h"

namespace velquorn::ledger_service {

namespace {

constexpr std::string_view kNoLines = "Journal entry must have at least one line";
constexpr std::string_view kNoAmount = "Journal entry has no amount: every line rounds to 0.00";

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

// The money bound of every line and its totals and, for an entry typed by hand, some amount in
// whole cents: lines that all round to nothing would keep an entry that moves no balance and
// reports 0.00. A document of nothing (a free invoice) still keeps the entry that stands for it.
Status require_bounded_amount(const std::vector<JournalEntryLine>& lines, bool by_hand) {
  auto totals = cent_totals(lines);
  if (!totals) return fail(totals.error());
  if (by_hand && totals->debits == 0 && totals->credits == 0)
    return fail(AppError::validation(std::string(kNoAmount)));
  return {};
}

// An entry no document stands for: one typed in, whatever source word its writer gave it.
bool typed_by_hand(const JournalEntry& e) {
  return !e.source_type || e.source_type->empty() || *e.source_type == "manual";
}

// Debits against credits as the posting core tests them: summed as doubles in list order, and
// refused when they differ by more than the balance tolerance (half a cent).
Status check_balance(const std::vector<JournalEntryLine>& lines, bool capitalised) {
  double debits = 0, credits = 0;
  for (const auto& l : lines) {
    debits += l.debit_amount;
    credits += l.credit_amount;
  }
  if (!money::in_balance(debits, credits)) {
    return fail(AppError::validation(
        capitalised ? fmt::format("Journal entry does not balance: Debits ({:.2f}) != Credits ({:.2f})",
                                  debits, credits)
                    : fmt::format("Journal entry does not balance: debits ({:.2f}) != credits ({:.2f})",
                                  debits, credits)));
  }
  return {};
}

}  // namespace

using detail::entry_keys_of;
using detail::keys_of;
using detail::insert_lines;
using detail::LineMove;
using detail::LineTags;
using detail::move_balances;
using detail::taking_out;

Result<JournalEntry> map_journal_entry_row(const db::Statement& st) {
  return models::map_row<JournalEntry>(st);
}

namespace {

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
      unicode::echoed(*closed), phrase, unicode::echoed(date))));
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
}  // namespace

// The database failure's sentence names the column whose unique index refused the row.
bool is_repeated_number(const AppError& e, std::string_view field) {
  return e.kind == ErrorKind::Validation &&
         e.message == fmt::format("Another record already has this {}.", field);
}

void set_entry_number_source(std::function<std::string(std::string_view prefix)> source) {
  entry_number_source() = std::move(source);
}

std::vector<JournalLineSignature> journal_line_signatures(const std::vector<JournalEntryLine>& lines) {
  // A figure beyond the cents an int64 holds still signs as the far end on its side; NaN as none.
  const auto whole_cents = [](double v) -> std::int64_t {
    if (auto c = money::to_cents_unbounded(v)) return *c;
    if (std::isnan(v)) return 0;
    return v > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  };
  std::vector<JournalLineSignature> out;
  out.reserve(lines.size());
  for (const auto& l : lines)
    out.push_back({l.account_id, whole_cents(l.debit_amount), whole_cents(l.credit_amount), l.class_id});
  return out;
}

Result<std::string> system_entry_number(std::string_view prefix, int digits) {
  if (const auto& source = entry_number_source()) return source(prefix);
  auto uuid = company_registry_service::new_uuid_v4();
  if (!uuid) return fail(uuid.error());
  std::string number(prefix);
  for (char ch : uuid->substr(0, static_cast<std::size_t>(digits)))
    number.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
  return number;
}

namespace {

// Header, lines and balance moves, without any check or transaction control.
Result<std::int64_t> write_journal_entry_rows(db::Connection& c, const JournalEntry& e, const PostOptions& o) {
  const std::optional<std::string_view> external_ref =
      o.external_ref.empty() ? std::nullopt : std::optional<std::string_view>(o.external_ref);
  auto id = db::insert(c,
                       "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, "
                       "source_id, is_posted, is_adjusting, is_closing, customer_id, vendor_id, external_ref, "
                       "created_by, updated_by) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12)",
                       e.entry_number, e.entry_date, e.description, e.source_type, e.source_id, e.is_posted,
                       e.is_adjusting, e.is_closing, e.customer_id, e.vendor_id, external_ref,
                       audit_service::current_audit_user());
  if (!id) return id;
  if (o.source_is_entry)
    if (auto r = db::execute(c, "UPDATE journal_entries SET source_id = id WHERE id = ?1", *id); !r)
      return fail(r.error());
  if (auto r = insert_lines(c, *id, keys_of(e.entry_date, e.source_type, e.customer_id, e.vendor_id), e.lines); !r)
    return fail(r.error());
  return id;
}

// The checks every entry passes and the write: no lines, the money bound, the balance within half
// a cent (lower-case wording), posted, a strict date, the closed period worded by the source
// unless `period_checked` says the caller has tested it and holds the connection since.
Result<std::int64_t> post_checked(db::Database& db, const JournalEntry& e, const PostOptions& o,
                                  bool period_checked) {
  if (e.lines.empty()) return fail(AppError::validation(std::string(kNoLines)));
  // Every figure the books take passes here: bounded, so that cents, totals and the running
  // balances it moves stay exact and finite.
  if (auto r = require_bounded_amount(e.lines, typed_by_hand(e)); !r) return fail(r.error());
  if (auto r = check_balance(e.lines, false); !r) return fail(r.error());
  if (!e.is_posted) return fail(AppError::validation(std::string(kUnposted)));
  if (auto r = require_book_date(e.entry_date, "Entry date"); !r) return fail(r.error());
  // The connection is held from the closed-period check to the commit, so no other thread can
  // close the period in between.
  auto c = db.lock();
  if (!period_checked)
    if (auto r = ensure_period_open(db, e.entry_date, describe_source_type(e.source_type)); !r)
      return fail(r.error());

  if (c.in_transaction()) return write_journal_entry_rows(c, e, o);
  auto tx = db::Transaction::begin(c, "BEGIN");
  if (!tx) return fail(tx.error());
  auto id = write_journal_entry_rows(c, e, o);
  if (!id) return id;  // the transaction rolls back as it goes out of scope
  if (auto r = tx->commit(); !r) return fail(r.error());
  return id;
}

}  // namespace

Result<std::int64_t> post(db::Database& db, JournalEntry e, PostOptions options) {
  // A fresh entry's closed-period test is the one its writing relies on: the connection is held
  // from it to the commit, so it is not made again.
  std::optional<db::Connection> held;
  if (options.fresh) {
    // A date compared as text is only meaningful in its one strict form, so the form comes first.
    if (auto r = require_book_date(e.entry_date, "Entry date"); !r) return fail(r.error());
    held.emplace(db.lock());
    if (auto r = ensure_period_open(db, e.entry_date, "a new journal entry"); !r) return fail(r.error());
    if (e.lines.empty()) return fail(AppError::validation(std::string(kNoLines)));
    if (options.balance == BalanceRule::ExactCents) {
      e.lines = lines_in_cents(std::move(e.lines));
      if (auto r = require_exact_balance(e.lines, true); !r) return fail(r.error());
    } else if (auto r = check_balance(e.lines, true); !r) {
      return fail(r.error());
    }
  }
  const bool period_checked = held.has_value();
  if (!options.system_number) return post_checked(db, e, options, period_checked);
  // The entry-number column is the only unique one a posting writes, and its header the first row.
  return write_numbered(options.number_prefix, "entry number", [&](std::string number) {
    e.entry_number = std::move(number);
    return post_checked(db, e, options, period_checked);
  });
}

Status replace(db::Database& db, std::int64_t id, const std::optional<std::string>& description,
               std::string_view entry_date, const std::vector<JournalEntryLine>& new_lines) {
  if (new_lines.empty()) return fail(AppError::validation(std::string(kNoLines)));
  const auto lines = lines_in_cents(new_lines);
  if (auto r = require_bounded_amount(lines, true); !r) return r;
  if (auto r = require_exact_balance(lines, false); !r) return r;
  if (auto r = require_book_date(entry_date, "Entry date"); !r) return r;

  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto stored = load_journal_entry_lines(c, id);
    if (!stored) return fail(stored.error());
    auto stored_at = entry_keys_of(c, id);
    if (!stored_at) return fail(stored_at.error());
    std::vector<LineMove> out;
    out.reserve(stored->size());
    for (const auto& l : *stored)
      out.push_back({l.account_id, {l.class_id, l.location_id}, taking_out(l.debit_amount, l.credit_amount)});
    if (auto r = move_balances(c, stored_at->keys(), out); !r) return r;
    {
      if (auto r = db::execute(
              c, "DELETE FROM journal_entry_lines WHERE journal_entry_id = ?1",
              id);
          !r)
        return r;
    }
    {
      if (auto r = db::execute(
              c, "UPDATE journal_entries SET description = ?1, entry_date = ?2, "
              "updated_at = datetime('now') WHERE id = ?3",
              description, entry_date, id);
          !r)
        return r;
    }
    return insert_lines(
        c, id, keys_of(entry_date, stored_at->source_type, stored_at->customer_id, stored_at->vendor_id), lines);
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
    auto read = db::query_all(
        c, "SELECT entry_date FROM journal_entries WHERE source_type = ?1 AND source_id = ?2",
        [](const db::Statement& row) { return row.get_text(0); }, source_type, source_id);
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
    detail::StoredEntryKeys entry;
    double debit;
    double credit;
    LineTags tags;
  };
  std::vector<Move> moves;
  {
    auto read = db::query_all(
        c,
        "SELECT jel.account_id, je.entry_date, jel.debit_amount, jel.credit_amount, jel.class_id, "
        "jel.location_id, je.source_type, je.customer_id, je.vendor_id "
        "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
        "WHERE je.source_type = ?1 AND je.source_id = ?2",
        [](const db::Statement& row) -> Result<Move> {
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
          auto source = row.get_opt_text(6);
          auto customer = row.get_opt_int64(7);
          auto vendor = row.get_opt_int64(8);
          if (!source) return fail(source.error());
          if (!customer) return fail(customer.error());
          if (!vendor) return fail(vendor.error());
          return Move{*account,
                      {std::move(*date), std::move(*source), *customer, *vendor},
                      *debit,
                      *credit,
                      {*class_id, *location_id}};
        },
        source_type, source_id);
    if (!read) return fail(read.error());
    moves = std::move(*read);
  }
  // Added up date by date (and by the names the entries carry): a document's entries (its posting
  // and its reversals) share accounts.
  const auto key = [](const Move& m) {
    const auto k = m.entry.keys();
    return std::tuple{k.date, k.source, k.customer_id, k.vendor_id};
  };
  std::stable_sort(moves.begin(), moves.end(), [&](const Move& a, const Move& b) { return key(a) < key(b); });
  std::vector<LineMove> out;
  for (std::size_t i = 0; i < moves.size();) {
    std::size_t j = i;
    out.clear();
    for (; j < moves.size() && key(moves[j]) == key(moves[i]); ++j)
      out.push_back({moves[j].account_id, moves[j].tags, taking_out(moves[j].debit, moves[j].credit)});
    if (auto r = move_balances(c, moves[i].entry.keys(), out); !r) return r;
    i = j;
  }

  return db::execute(
      c, "DELETE FROM journal_entries WHERE source_type = ?1 AND source_id = ?2",
      source_type, source_id);
}

Status relink(db::Database& db, std::int64_t id, std::optional<std::int64_t> source_id,
              EntryParty party) {
  // The totals by name follow the entry's new names through the connection's own trigger.
  auto c = db.lock();
  return db::execute(
      c, "UPDATE journal_entries SET source_id = ?1, vendor_id = ?2, customer_id = ?3 WHERE id = ?4",
      source_id, party.vendor_id, party.customer_id, id);
}

// --- reading and reversing --------------------------------------------------------------

Result<std::vector<JournalEntryLine>> load_journal_entry_lines(db::Connection& c, std::int64_t id) {
  return load_lines_of_entries(c, std::span<const std::int64_t>(&id, 1));
}

Result<std::vector<JournalEntryLine>> load_lines_of_entries(db::Connection& c,
                                                            std::span<const std::int64_t> ids) {
  if (ids.empty()) return std::vector<JournalEntryLine>{};
  const std::string list = db::id_list(ids);
  return db::query_all(c,
                       "SELECT jel.*, a.account_number, a.name FROM journal_entry_lines jel "
                       "LEFT JOIN accounts a ON a.id = jel.account_id "
                       "WHERE jel.journal_entry_id IN (SELECT value FROM json_each(?1)) "
                       "ORDER BY jel.journal_entry_id, jel.line_order, jel.id",
                       models::map_row<JournalEntryLine>, list);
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
  return db::execute(
      c, "UPDATE journal_entries SET reverses_entry_id = ?1 WHERE id = ?2",
      reversed_id, reversing_id);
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
        unicode::echoed(*source))));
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

  rev.entry_date = std::string(date);
  rev.description = fmt::format("Reversal of {} from {}{}", original->entry_number,
                                original->entry_date,
                                memo && !memo->empty() ? " \u2014 " + *memo : std::string());
  rev.source_type = "reversal";
  rev.source_id = id;
  rev.is_posted = true;
  return post_linked(
      db, id, [&] { return post(db, rev, {.fresh = true, .system_number = true, .number_prefix = "REV-"}); });
}

// --- closed periods -----------------------------------------------------------------------

Status store_period_closed_through(db::Database& db, const std::optional<std::string>& date) {
  auto c = db.lock();
  return db::execute(
      c, "UPDATE company_settings SET period_closed_through = ?1, updated_at = datetime('now') "
      "WHERE id = 1",
      date);
}

namespace {
Status store_period_closed_through_audited(db::Database& db, const std::optional<std::string>& current,
                                           const std::optional<std::string>& next) {
  // Closing through the date already closed through changes nothing and logs nothing.
  std::optional<audit_service::RowBefore> row;
  return audit_service::write_audited(
      db,
      [&] {
        row.emplace(db, "company_settings", 1);
        return store_period_closed_through(db, next);
      },
      [&]() -> std::optional<audit_service::AuditRow> {
        if (row->unchanged()) return std::nullopt;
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
        unicode::echoed(*current), unicode::echoed(date))));
  const std::optional<std::string> next{std::string(date)};
  return store_period_closed_through_audited(db, current, next);
}

Status reopen_books_through(db::Database& db, const std::optional<std::string>& date) {
  if (date) {
    if (auto r = check_book_date(*date, "Reopen-through date"); !r) return r;
  }
  return store_period_closed_through_audited(db, fetch_period_closed_through(db), date);
}

}  // namespace velquorn::ledger_service
