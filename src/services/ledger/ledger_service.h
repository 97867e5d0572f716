#pragma once
// The general ledger: the one posting core every document goes through, the closed-period test
// that guards every change of posted figures, reading entries back, reversing entries, closing
// and reopening periods, and the ledger's trial balance.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/money.h"
#include "db/database.h"
#include "models/ledger/journal_entry.h"
#include "models/ledger/trial_balance.h"

namespace velquorn::ledger_service {

using models::LedgerTrialBalanceEntry;
using models::LedgerTrialBalance;

using models::JournalEntry;
using models::JournalEntryLine;

// --- posting core -------------------------------------------------------------------------
// The books change in four ways only: `post` an entry, `replace` a posted entry's figures,
// `remove` the entries of a source, `reverse` an entry. Each writes the lines and moves the
// running balances in one transaction (the caller's when one is open), the connection held from
// the closed-period check to the commit. Other domains build a whole entry (its source, customer
// or vendor included) and hand it over; they never write lines or patch an entry afterwards.

// Which balance test a fresh entry passes. The posting core's own tolerance (half a cent on the
// summed doubles, money::kBalanceTolerance) is what documents post through; an entry a user wrote (the journal entry form,
// recurring entries) is rounded to whole cents and must balance exactly.
enum class BalanceRule { PostingTolerance, ExactCents };

struct PostOptions {
  // A fresh entry (the journal form, registers, bank lines, recurring entries): the date's form
  // and the closed period ("a new journal entry") are tested first, the balance worded with
  // capitals and tested by `balance`.
  bool fresh = false;
  BalanceRule balance = BalanceRule::PostingTolerance;
  // Numbered here with `number_prefix` and eight random hex digits; those numbers can repeat an earlier entry's,
  // so when the unique index refuses one the entry is posted again under another number and a
  // valid document never fails on a collision. Inside a caller's transaction only the refused
  // insert is undone, so the retry joins the same work.
  bool system_number = false;
  // The system number's prefix: "JE-" for documents, others for entries their own screens list
  // apart (depreciation "DEP-", disposals "FA-", mileage payments "MI-").
  std::string_view number_prefix = "JE-";
  // The entry is its own source: its source id is the id it is given (a depreciation month, an
  // entry from the accountant), the pair by which `remove` finds it.
  bool source_is_entry = false;
  // The outside key the entry is brought in under (an imported file's transaction), by which a
  // later import of the same file finds it; empty for none.
  std::string_view external_ref = {};
};
// A document's entry: numbered by the core, checked with the source's own phrase.
inline constexpr PostOptions kDocumentEntry{.system_number = true};
// A fresh entry under the number it carries.
inline constexpr PostOptions kNewEntry{.fresh = true};

// Validates and writes an entry: at least one line, amounts within the money bound, debits equal
// to credits within half a cent, posted, a real "YYYY-MM-DD" date outside the closed period (worded
// by its source type), then header (with its source, customer and vendor), lines and balance
// moves. Begins its own transaction only when none is open on the connection. Returns the new id.
Result<std::int64_t> post(db::Database& db, JournalEntry entry, PostOptions options = {});

// Rewrites a posted entry's figures: takes the stored lines back out of the running balances,
// replaces them with `lines` (rounded to cents, refused unless they balance exactly), sets the
// description and date, and moves the balances by the new lines. The date must be a strict
// book date; whether the period allows the change is the caller's decision. One transaction
// (the caller's when one is open).
Status replace(db::Database& db, std::int64_t id, const std::optional<std::string>& description,
               std::string_view entry_date, const std::vector<JournalEntryLine>& lines);

// Removes every journal entry of the source (source_type, source_id): refused when one is dated
// in the closed period ("removing " and the source's phrase) or has a line cleared in a
// finalized reconciliation; otherwise takes each line's debit minus credit back out of its
// account's running balance and deletes the entries with their lines. Opens no transaction:
// callers run it inside theirs so that a refusal or failure undoes their own changes too.
Status remove(db::Database& db, std::string_view source_type, std::int64_t source_id);

// The customer and vendor an entry concerns.
struct EntryParty {
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> vendor_id;
};

// Posts the mirror of an entry (debits and credits exchanged) dated `date`, described
// `description`, carrying `party`, and links it to the entry it reverses. Whether the entry may
// be reversed is the caller's decision.
Result<std::int64_t> reverse(db::Database& db, std::int64_t reversed_id, std::string_view date,
                             std::string_view description, EntryParty party = {});

// Moves a posted entry to another source id and party, its figures untouched: a register entry
// rewritten on another bank account or for another payee.
Status relink(db::Database& db, std::int64_t id, std::optional<std::int64_t> source_id,
              EntryParty party);

// The number of the entry's lines cleared in a finalized bank reconciliation. A failed query is
// returned as the error: a test that cannot be made must not read as "nothing reconciled".
Result<std::int64_t> count_finalized_reconciled_lines(db::Database& db, std::int64_t journal_entry_id);

// Refuses a date on or before the closed-through date, naming the action with `phrase`.
Status ensure_period_open(db::Database& db, std::string_view date, std::string_view phrase);

// The phrase that names a document kind in the closed-period message ("a bill", ...);
// "a journal entry" for any other word and for none.
std::string_view describe_source_type(std::optional<std::string_view> source_type);

// The closed-through date, or none (no date, an empty one, or an unreadable settings row).
std::optional<std::string> fetch_period_closed_through(db::Database& db);

// Whether the date lies on or before the closed-through date.
bool is_in_closed_period(db::Database& db, std::string_view date);

// How many hex digits a system number carries after its prefix.
inline constexpr int kSystemNumberDigits = 8;

// "{prefix}" and the first `digits` characters of a new random UUID, upper-cased ("JE-9F3A07C2").
Result<std::string> system_entry_number(std::string_view prefix, int digits = kSystemNumberDigits);
// Tests only: makes system_entry_number answer `source(prefix)` instead of a random number, to
// force a collision; an empty function restores the random numbers.
void set_entry_number_source(std::function<std::string(std::string_view prefix)> source);

// Whether the database refused `e` because another row already holds the value of `field`, the
// column named in words ("entry number", "pay run number").
bool is_repeated_number(const AppError& e, std::string_view field);

// How many system numbers a write is given before a repeat is reported as its failure.
inline constexpr int kSystemNumberAttempts = 16;

// Runs `write` with a system number and, while the database refuses it as a repeat of another
// row's `field`, again with another: the numbers are random, so on long books one now and then
// repeats an earlier one, and a valid write must not fail for it. Inside a caller's transaction
// only the refused statement is undone, so `write` must have written nothing before the numbered
// row: each try then joins the same work and none leaves a trace.
template <class Write>
auto write_numbered(std::string_view prefix, std::string_view field, Write&& write,
                    int digits = kSystemNumberDigits) -> std::invoke_result_t<Write&, std::string> {
  for (int attempt = 1;; ++attempt) {
    auto number = system_entry_number(prefix, digits);
    if (!number) return fail(number.error());
    auto written = write(std::move(*number));
    if (written || attempt >= kSystemNumberAttempts || !is_repeated_number(written.error(), field))
      return written;
  }
}

// What compares a posted entry with the one a document would post now: per line, in order, the
// account, the debit and the credit in whole cents (half away from zero; not a number reads 0,
// beyond the range stops at its end) and the class. Descriptions, locations and order are left
// out. Sort both lists before comparing them.
struct JournalLineSignature {
  std::int64_t account_id = 0;
  std::int64_t debit_cents = 0;
  std::int64_t credit_cents = 0;
  std::optional<std::int64_t> class_id;
  friend auto operator<=>(const JournalLineSignature&, const JournalLineSignature&) = default;
};
std::vector<JournalLineSignature> journal_line_signatures(const std::vector<JournalEntryLine>& lines);

// Spreads `amount` over parts in proportion to their weights, each part to cents and the last
// taking the remainder, so that the parts add up to the amount exactly. Parts with a key come
// before those without (otherwise in their order); no parts, or weights summing to nothing, give
// one keyless part with the whole amount.
template <class Key>
struct WeightedPart {
  std::optional<Key> key;
  double weight = 0;
};
template <class Key>
struct AllocatedPart {
  std::optional<Key> key;
  double amount = 0;
};
template <class Key>
std::vector<AllocatedPart<Key>> allocate_by_weights(std::vector<WeightedPart<Key>> parts,
                                                    double amount);

// Lines rounded to whole cents, debits and credits each. The document services and commands
// post rounded lines, so the books add up to the cent.
std::vector<JournalEntryLine> lines_in_cents(std::vector<JournalEntryLine> lines);
// Debit and credit totals of lines, in whole cents. Refuses a line whose amount the books do not
// take ("Line {n} debit amount must be a number no larger than ...") and totals that would leave
// the range of cents.
struct CentTotals {
  std::int64_t debits = 0;
  std::int64_t credits = 0;
};
// Debit and credit totals in whole cents; refuses a line outside the money bound or a sum that
// does not fit.
Result<CentTotals> cent_totals(const std::vector<JournalEntryLine>& lines);
// Lines in whole cents refused unless their debits and credits are equal, with the posting
// core's wording ("Debits"/"Credits" when `capitalised`) and the rounded sums.
Status require_exact_balance(const std::vector<JournalEntryLine>& cents_lines, bool capitalised);

// Refuses a date that is not a real, zero-padded "YYYY-MM-DD" calendar day:
// "{label} must be a valid date in YYYY-MM-DD format".
Status require_book_date(std::string_view date, std::string_view label);
// dates::validate_date's checks with the label, then the strict form above.
Status check_book_date(std::string_view date, std::string_view label);

// --- reading and reversing --------------------------------------------------------------

// One row of journal_entries read by column name (no lines).
Result<JournalEntry> map_journal_entry_row(const db::Statement& st);
// The entry with its lines; a missing entry is NotFound "Journal entry {id} not found".
Result<JournalEntry> load_journal_entry(db::Database& db, std::int64_t id);
// The lines of an entry by line_order, with each account's number and name. The caller holds
// the lock.
Result<std::vector<JournalEntryLine>> load_journal_entry_lines(db::Connection& conn, std::int64_t id);
// The lines of every entry in `ids`, in one query: grouped by entry id (ascending), each entry's
// lines in their order.
Result<std::vector<JournalEntryLine>> load_lines_of_entries(db::Connection& conn,
                                                            std::span<const std::int64_t> ids);

// Records that `reversing_id` reverses `reversed_id`.
Status link_reversal_entry(db::Database& db, std::int64_t reversing_id, std::int64_t reversed_id);
// Undoes a document's entry: reversed on its own date while that is open, else today with the
// reason saying why.
Result<std::int64_t> reverse_entry_for_correction(db::Database& db, std::int64_t id,
                                                  std::string_view reason);
// Whether some entry already reverses this one.
Result<bool> is_reversed(db::Database& db, std::int64_t id);

// The reverse command's reversal of a manual entry: refuses entries made by documents, pay runs
// or reversals and entries already reversed; posts "REV-" numbered mirror lines dated `date`.
Result<std::int64_t> reverse_entry(db::Database& db, std::int64_t id, std::string_view date,
                                   const std::optional<std::string>& memo);

// --- closed periods -----------------------------------------------------------------------

// Moves the closed-through date forward (never back) and logs the change.
Status close_books_through(db::Database& db, std::string_view date);
// Sets the closed-through date anywhere, or clears it, and logs the change.
Status reopen_books_through(db::Database& db, const std::optional<std::string>& date);
// Writes the column (none: NULL).
Status store_period_closed_through(db::Database& db, const std::optional<std::string>& date);

// --- trial balance ------------------------------------------------------------------------

// --- balances ----------------------------------------------------------------------------
// Every balance the books answer (trial balances, statements, comparative columns, the
// dashboard) is read here: whole months from the balances by month the posting core keeps
// (db/month_balances.h), the days of a period's first and last months from their lines, every
// amount summed in whole cents.

struct AccountCents {
  std::int64_t debit = 0;
  std::int64_t credit = 0;
  std::int64_t net() const { return debit - credit; }
};
using CentsByAccount = std::unordered_map<std::int64_t, AccountCents>;

// The lines dated from `from` (empty: from the first) through `to`, or before `to` when not
// `to_inclusive`; dates compared as text, as they are stored.
struct DateSpan {
  std::string from;
  std::string to;
  bool to_inclusive = true;
  static DateSpan through(std::string_view date) { return {{}, std::string(date), true}; }
  static DateSpan before(std::string_view date) { return {{}, std::string(date), false}; }
  static DateSpan between(std::string_view from, std::string_view to) {
    return {std::string(from), std::string(to), true};
  }
};

// Per account with an amount in the span, the debit and credit cents of its lines; only
// `account`'s when one is named. The caller holds the lock.
Result<CentsByAccount> balances(db::Connection& c, const DateSpan& span,
                                std::optional<std::int64_t> account = std::nullopt);

// The same by account, class and location (0 for none): the lines dated from `from` through `to`
// (both inclusive), only those of `class_id` when one is named. Whole months come from the
// totals by dimension, the days of part months from their lines (added, or taken from a whole
// month when that reads fewer days); dates that are not strict are read from the lines alone.
// Every key with a line in the period is there, with the number of its lines. The caller holds
// the lock.
struct DimensionCents {
  std::int64_t account_id = 0;
  std::int64_t class_id = 0;
  std::int64_t location_id = 0;
  std::int64_t lines = 0;
  AccountCents cents;
};
Result<std::vector<DimensionCents>> dimension_balances(db::Connection& c, std::string_view from,
                                                       std::string_view to,
                                                       std::optional<std::int64_t> class_id = std::nullopt);

// Where every account stood on a date, the one computation under both trial balances (this
// ledger's and the report's) and the balance sheet: its lines through the date, and its lines
// before `year_start` (the first day of the date's fiscal year; empty: none). Two reads of the
// balances, whatever the date. The caller holds the lock and has checked the date.
struct Standing {
  CentsByAccount through;
  CentsByAccount before_year;
};
Result<Standing> standing_on(db::Connection& c, std::string_view as_of, std::string_view year_start);

// Every account that has lines dated on or before the date, with its net balance on the debit or
// the credit side, from the balances above. The date is refused ("As-of date") before anything
// is read, as the report's trial balance refuses it.
Result<LedgerTrialBalance> trial_balance(db::Database& db, std::string_view as_of_date);

// How the balances on the date are found: by month (`Auto`), the running balance less the lines
// dated after the date, or the sum of the lines dated up to it. The other two exist so that the
// ways can be checked against each other.
enum class TrialBalanceMethod { Auto, FromRunningBalances, FromLines };
Result<LedgerTrialBalance> trial_balance(db::Database& db, std::string_view as_of_date,
                                         TrialBalanceMethod method);

// --- amounts moved between the lines of a posted entry ------------------------------------------
// A processed pay run's net pay is paid out line by line: a paycheck's part moves off the run's
// net-pay line onto a line of its own on the paying bank's ledger account, and back again when a
// direct-deposit file is taken back. Each operation keeps the running balance of the account
// whose line changes; the caller's transaction holds a move's two halves together, so the entry
// balances again at its commit. None checks the closed period: the caller does, with its phrase.

// Appends the line to the entry, its line_order one past the entry's highest (1 for none);
// answers the new line's id.
Result<std::int64_t> append_entry_line(db::Database& db, std::int64_t entry_id,
                                       const JournalEntryLine& line);
// Sets a line's credit; the account's balance moves by the difference.
Status set_line_credit(db::Database& db, std::int64_t line_id, double credit);
// Removes a line; the account's balance gives back what the line had moved.
Status remove_entry_line(db::Database& db, std::int64_t line_id);
// Rewrites a line's description and moves it to `account_id` with its amounts; the old
// account's balance gives back what the line had moved and the new one takes it.
Status move_entry_line(db::Database& db, std::int64_t line_id, std::int64_t account_id,
                       std::string_view description);
// Sets the class and location of a line of the entry (a line of another entry is left alone);
// its amounts move between the totals kept by class and location. In the caller's transaction.
Status retag_entry_line(db::Connection& c, std::int64_t entry_id, std::int64_t line_id,
                        std::optional<std::int64_t> class_id, std::optional<std::int64_t> location_id);

// --- implementation -------------------------------------------------------------------------

template <class Key>
std::vector<AllocatedPart<Key>> allocate_by_weights(std::vector<WeightedPart<Key>> parts,
                                                    double amount) {
  const double whole = money::round_cents(amount);
  double weights = 0;
  for (const auto& p : parts) weights += p.weight;
  if (parts.empty() || money::is_zero(weights)) return {{std::nullopt, whole}};
  if (parts.size() == 1) return {{parts.front().key, whole}};
  std::stable_partition(parts.begin(), parts.end(), [](const auto& p) { return p.key.has_value(); });
  std::vector<AllocatedPart<Key>> out;
  double given = 0;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const double share = money::round_cents(parts[i].weight / weights * whole);
    given += share;
    out.push_back({parts[i].key, share});
  }
  out.push_back({parts.back().key, money::round_cents(whole - given)});
  return out;
}

}  // namespace velquorn::ledger_service
