/*
 * Turns an imported bank line into a posted journal entry, either against category accounts or as
 * a transfer to another bank account. Both ways load the line, refuse it unless it is still open,
 * and build a balanced entry whose first line is the bank's own ledger account. Then one
 * transaction checks the status again, posts the entry and settles the line. The sign of the
 * line's amount decides the sides: money in debits the bank, money out credits it. A transfer also
 * looks for the matching line in the other account and settles it with the same entry.
 */
#include "services/banking/bank_categorize_service.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "common/money.h"
#include "common/text.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/ledger/journal_entry.h"
#include "models/row_read.h"
#include "services/banking/bank_match_service.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::bank_categorize_service {

namespace rows = models::rows;

namespace {

constexpr std::string_view kSourceType = "bank_transaction";
constexpr std::string_view kEmDash = " \u2014 ";  // space, em dash, space
constexpr std::string_view kSettled = "This transaction has already been reconciled or excluded.";

// A line already matched may still be posted here. Other texts count as closed, including the
// empty one that `still_open` puts in place of NULL.
bool open_for_posting(std::string_view status) { return status == "unreconciled" || status == "matched"; }

// Missing and blank text both come back as none, so callers test one case and never add empty
// brackets or a dangling dash.
std::optional<std::string> trimmed_text(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  const auto t = unicode::trim_white_space(*s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// "Office rent" with the memo " March " becomes "Office rent (March)"; a blank memo leaves the
// description as it was.
std::string with_memo(std::string description, const std::optional<std::string>& memo) {
  if (auto m = trimmed_text(memo)) description += fmt::format(" ({})", *m);
  return description;
}

// Callers pass the amount on one side and zero on the other, both without a sign.
JournalEntryLine make_line(std::int64_t account_id, const std::string& description, double debit,
                           double credit, std::int32_t order) {
  JournalEntryLine l;
  l.account_id = account_id;
  l.description = description;
  l.debit_amount = debit;
  l.credit_amount = credit;
  l.line_order = order;
  return l;
}

// Numbered "BC-" by the posting core.
constexpr ledger_service::PostOptions kBankLineEntry{.fresh = true, .system_number = true, .number_prefix = "BC-"};

// The entry takes the bank line's date, not today's, and its source type and id point back to that
// line. The journal lines are added by the caller.
models::JournalEntry bank_entry(std::int64_t line_id, const BankLineContext& line, std::string description) {
  models::JournalEntry e;
  e.entry_date = line.transaction_date;
  e.description = std::move(description);
  e.source_type = std::string(kSourceType);
  e.source_id = line_id;
  e.is_posted = true;
  return e;
}

// Re-reads the status with the connection held inside the posting transaction: two calls for
// one line that both passed the first check cannot both post.
Status still_open(db::Connection& c, std::int64_t line_id) {
  auto status = db::one_row(db::query_one(
      c, "SELECT COALESCE(reconciliation_status, '') FROM bank_transactions WHERE id = ?1",
      [](const db::Statement& st) { return st.get_text(0); }, line_id));
  // A failed read also stops the posting, so nothing is posted on a status that could not be
  // confirmed.
  if (!status) return fail(status.error());
  if (!open_for_posting(*status)) return fail(AppError::validation(std::string(kSettled)));
  return {};
}

// Marks the line matched to the entry first and reconciled second. These are two writes, so call
// it inside the posting transaction, where a failure of the second is reported before the work is
// committed.
Status settle_line(db::Database& db, std::int64_t line_id, std::int64_t entry_id) {
  if (auto r = bank_match_service::mark_bank_transaction_matched(db, line_id, entry_id); !r) return r;
  return bank_match_service::mark_bank_transaction_reconciled(db, line_id);
}

// Finds the name that leads the description: the customer's, else the vendor's, else the payee as
// typed. An id that names no row is an error, while a missing payee just gives none.
Result<std::optional<std::string>> party_name(db::Database& db, const CategorizeTransactionRequest& r) {
  auto c = db.lock();
  const auto read = [](const db::Statement& st) { return st.get_text(0); };
  Result<std::string> name = std::string();
  // The company name wins when it is not empty; otherwise first and last name are joined. With
  // "Ada" and no last name the join gives "Ada " and TRIM takes the space off.
  if (r.customer_id) {
    name = db::found_or(db::query_one(c,
                                      "SELECT COALESCE(NULLIF(company_name, ''),\n"
                                      "TRIM(COALESCE(first_name, '') || ' ' || COALESCE(last_name, '')))\n"
                                      "FROM customers WHERE id = ?1",
                                      read, *r.customer_id),
                        AppError::not_found(fmt::format("Customer {} not found", *r.customer_id)));
  } else if (r.vendor_id) {
    name = db::found_or(db::query_one(c, "SELECT company_name FROM vendors WHERE id = ?1", read, *r.vendor_id),
                        AppError::not_found(fmt::format("Vendor {} not found", *r.vendor_id)));
  } else {
    return trimmed_text(r.payee);
  }
  if (!name) return fail(name.error());
  // A party whose every name field is empty names nobody: the description stays the line's own.
  if (name->empty()) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(*name));
}

}  // namespace

// The inner join brings in the ledger account of the line's bank account, so a line whose bank
// account row is gone is not found either.
Result<BankLineContext> load_bank_line(db::Database& db, std::int64_t line_id) {
  auto c = db.lock();
  auto row = db::query_one(
      c,
      "SELECT bt.bank_account_id, ba.ledger_account_id, bt.transaction_date, bt.description, "
      "bt.amount, bt.reconciliation_status\n"
      "FROM bank_transactions bt\n"
      "JOIN bank_accounts ba ON ba.id = bt.bank_account_id\n"
      "WHERE bt.id = ?1",
      [](const db::Statement& st) -> Result<BankLineContext> {
        BankLineContext l;
        VQ_READ(l.bank_account_id, rows::int64(st, 0));
        VQ_READ(l.ledger_account_id, rows::int64(st, 1));
        VQ_READ(l.transaction_date, rows::text(st, 2));
        VQ_READ(l.description, rows::text(st, 3));
        VQ_READ(l.amount, rows::amount(st, 4));
        VQ_READ(l.reconciliation_status, rows::text(st, 5));
        return l;
      },
      line_id);
  // A failed read and a missing line get the same answer here, unlike in `still_open`, which
  // passes the database error on.
  if (!row || !*row) return fail(AppError::not_found(fmt::format("bank transaction {} not found", line_id)));
  return std::move(**row);
}

// Builds the category side of the entry, from `target` when there are no splits and from the
// splits otherwise. `total` is the size of the bank line without its sign, as
// `categorize_transaction` passes it, and `money_in` carries the direction. The lines are ordered
// from 2 because the caller's bank line is 1.
Result<std::vector<JournalEntryLine>> validate_category_splits(
    double total, bool money_in, std::int64_t bank_ledger_account_id,
    const std::optional<CategoryTarget>& target, const std::vector<CategorySplit>& splits,
    std::string_view description) {
  // A share a >= 0 lies on the category side: credit when money came in, debit when it went out.
  const auto sides = [money_in](double a) -> std::pair<double, double> {
    // With money going out, a share of 30 gives (true == false), so it is a debit of 30. A share
    // of -5 in the same split gives (false == false) and becomes a credit of 5, which lets a
    // discount or refund sit among the shares.
    const bool credit = (a >= 0) == money_in;
    const double size = std::abs(a);
    return credit ? std::pair{0.0, size} : std::pair{size, 0.0};
  };
  const std::string base(description);
  std::vector<JournalEntryLine> lines;

  // A single split is refused rather than treated as a target, so one account must be named
  // through `target`.
  if (splits.size() == 1) return fail(AppError::validation("A split needs at least two lines."));
  if (splits.empty()) {
    // The target's account is not compared with the bank account here; `categorize_transaction`
    // has done that before the call.
    if (!target) return fail(AppError::validation("Choose the account this goes to."));
    const auto [debit, credit] = sides(total);
    auto line = make_line(target->account_id, base, debit, credit, 2);
    line.class_id = target->class_id;
    line.location_id = target->location_id;
    lines.push_back(std::move(line));
    return lines;
  }

  double sum = 0;
  std::int32_t n = 0;
  for (const auto& split : splits) {
    ++n;
    // Rounding comes before the zero test, so a share of 0.004 becomes 0.00 and is refused.
    // Infinity and NaN skip the rounding and are caught by the next test.
    const double a = std::isfinite(split.amount) ? money::round_cents(split.amount) : split.amount;
    if (!std::isfinite(a) || money::is_zero(a))
      return fail(AppError::validation(fmt::format("Split line {} needs an amount.", n)));
    if (split.account_id == 0)
      return fail(AppError::validation(fmt::format("Split line {} needs an account.", n)));
    // Such a share would put the bank account on both sides of its own entry and cancel part of
    // the movement.
    if (split.account_id == bank_ledger_account_id)
      return fail(AppError::validation(fmt::format(
          "Split line {} is the bank account itself; choose the account the money went to or came from.", n)));
    const auto memo = trimmed_text(split.memo);
    const std::string line_description = memo ? fmt::format("{}{}{}", base, kEmDash, *memo) : base;
    const auto [debit, credit] = sides(a);
    // `n` counts from 1 for the messages, so the first split gets line order 2, right after the
    // bank line.
    auto line = make_line(split.account_id, line_description, debit, credit, n + 1);
    line.class_id = split.class_id;
    line.location_id = split.location_id;
    lines.push_back(std::move(line));
    // The sum keeps the signs: shares of 105 and -5 make up a total of 100.
    sum += a;
  }
  const double rounded_sum = money::round_cents(sum);
  const double rounded_total = money::round_cents(total);
  // Both figures are rounded first so that binary fractions from the adding do not refuse a
  // correct split. For a total of 100, shares of 60 and 30 are refused with 90.00 against 100.00
  // and 10.00 still to go. This check is what makes the finished entry balance.
  if (!money::within_half_cent(rounded_sum - rounded_total))
    return fail(AppError::validation(fmt::format(
        "The split lines add up to {:.2f}, not the {:.2f} of the whole \u2014 {:.2f} {} to go.", rounded_sum,
        rounded_total, std::abs(rounded_total - rounded_sum),
        rounded_total > rounded_sum ? "still" : "too much, with")));
  return lines;
}

// Answers the id of the posted entry. Everything up to the transaction only reads and checks, so a
// refusal there leaves the database as it was.
Result<std::int64_t> categorize_transaction(db::Database& db, const CategorizeTransactionRequest& r) {
  auto line = load_bank_line(db, r.bank_transaction_id);
  if (!line) return fail(line.error());
  if (!open_for_posting(line->reconciliation_status)) return fail(AppError::validation(std::string(kSettled)));
  // With splits present `category_account_id` is not looked at, and the matching checks are made
  // on each share instead.
  if (r.splits.empty()) {
    if (r.category_account_id == 0) return fail(AppError::validation("Choose a category account."));
    if (r.category_account_id == line->ledger_account_id)
      return fail(AppError::validation("The category has to be a different account from the bank account itself."));
  }
  // The entry would otherwise carry both parties, while `party_name` would silently take the
  // customer.
  if (r.customer_id && r.vendor_id)
    return fail(AppError::validation("Name either a customer or a vendor, not both."));
  // A line of -42.50 gives m = 42.50 and `money_in` false: the bank is credited 42.50 and the
  // category debited.
  const double m = money::round_cents(std::abs(line->amount));
  if (!money::reaches_cent(m)) return fail(AppError::validation("This transaction has no amount to categorize."));
  const bool money_in = line->amount > 0;

  auto name = party_name(db, r);
  if (!name) return fail(name.error());
  // The party leads and the bank's own text follows, as in "Acme — CARD PAYMENT"; without a party
  // the bank's text stands alone.
  std::string description = *name ? fmt::format("{}{}{}", **name, kEmDash, line->description) : line->description;
  description = with_memo(std::move(description), r.memo);

  auto entry = bank_entry(r.bank_transaction_id, *line, description);
  // The bank's side stays one line for the full amount however many splits there are, so it can be
  // compared with the statement.
  entry.lines.push_back(make_line(line->ledger_account_id, description, money_in ? m : 0, money_in ? 0 : m, 1));
  std::optional<CategoryTarget> target;
  if (r.splits.empty()) target = CategoryTarget{r.category_account_id, r.class_id, r.location_id};
  // `description` already holds the party and the request's memo, and a split's own memo is added
  // after them.
  auto category_lines =
      validate_category_splits(m, money_in, line->ledger_account_id, target, r.splits, description);
  if (!category_lines) return fail(category_lines.error());
  for (auto& l : *category_lines) entry.lines.push_back(std::move(l));
  entry.customer_id = r.customer_id;
  entry.vendor_id = r.vendor_id;

  std::int64_t entry_id = 0;
  auto done = db::in_transaction(db, [&](db::Connection& c) -> Status {
    // The status must be checked before posting: the first check ran outside this transaction, and
    // another call may have settled the line since.
    if (auto ok = still_open(c, r.bank_transaction_id); !ok) return ok;
    auto id = ledger_service::post(db, entry, kBankLineEntry);
    if (!id) return fail(id.error());
    // The id is kept outside the lambda, which can return just a status, and it is answered only
    // after the transaction has succeeded.
    entry_id = *id;
    return settle_line(db, r.bank_transaction_id, entry_id);
  });
  if (!done) return fail(done.error());
  return entry_id;
}

// Posts one entry between two bank accounts' ledger accounts and reports whether the other
// account's line was found and settled as well.
Result<TransferResult> categorize_transfer(db::Database& db, const CategorizeTransferRequest& r) {
  auto line = load_bank_line(db, r.bank_transaction_id);
  if (!line) return fail(line.error());
  if (!open_for_posting(line->reconciliation_status)) return fail(AppError::validation(std::string(kSettled)));
  // This compares bank account ids, before the other account is read.
  if (r.other_bank_account_id == line->bank_account_id)
    return fail(AppError::validation("A transfer needs a different account on the other side."));

  struct OtherAccount {
    std::int64_t ledger_account_id = 0;
    std::string name;
  };
  // The lambda is called on the spot, so the connection is held for this one read and let go
  // before the transaction starts.
  Result<OtherAccount> other = [&]() -> Result<OtherAccount> {
    auto c = db.lock();
    auto row = db::query_one(
        c, "SELECT ledger_account_id, name FROM bank_accounts WHERE id = ?1",
        [](const db::Statement& st) -> Result<OtherAccount> {
          OtherAccount a;
          VQ_READ(a.ledger_account_id, rows::int64(st, 0));
          VQ_READ(a.name, rows::text(st, 1));
          return a;
        },
        r.other_bank_account_id);
    if (!row || !*row)
      return fail(AppError::not_found(fmt::format("bank account {} not found", r.other_bank_account_id)));
    return std::move(**row);
  }();
  if (!other) return fail(other.error());

  const double w = money::round_cents(std::abs(line->amount));
  if (!money::reaches_cent(w)) return fail(AppError::validation("This transaction has no amount to transfer."));
  const bool money_in = line->amount > 0;
  const std::string description =
      with_memo(fmt::format("Transfer {} {}", money_in ? "from" : "to", other->name), r.memo);

  auto entry = bank_entry(r.bank_transaction_id, *line, description);
  entry.lines.push_back(make_line(line->ledger_account_id, description, money_in ? w : 0, money_in ? 0 : w, 1));
  // Mirrors the line above with the same amount, so the entry balances. For a line of -250.00 the
  // bank is credited 250.00 and the other account debited 250.00.
  entry.lines.push_back(make_line(other->ledger_account_id, description, money_in ? 0 : w, money_in ? w : 0, 2));

  TransferResult result;
  auto done = db::in_transaction(db, [&](db::Connection& c) -> Status {
    if (auto ok = still_open(c, r.bank_transaction_id); !ok) return ok;
    auto id = ledger_service::post(db, entry, kBankLineEntry);
    if (!id) return fail(id.error());
    result.journal_entry_id = *id;
    // The line's own settling is required: if it fails, the lambda returns the failure and the
    // transfer does not go through.
    if (auto s = settle_line(db, r.bank_transaction_id, *id); !s) return s;

    // The search is a convenience: when it cannot be made, the transfer still stands.
    auto counterpart = db::query_int64(
        c,
        "SELECT id FROM bank_transactions\n"
        "WHERE bank_account_id = ?1\n"
        "AND reconciliation_status = 'unreconciled'\n"
        "AND ABS(amount + ?2) < " VELQUORN_SQL_HALF_CENT "\n"
        "AND ABS(julianday(transaction_date) - julianday(?3)) <= 7\n"
        "ORDER BY ABS(julianday(transaction_date) - julianday(?3)) ASC, id ASC\n"
        "LIMIT 1",
        r.other_bank_account_id, line->amount, line->transaction_date);
    // The counterpart has the opposite amount, since -250.00 + 250.00 is within half a cent of
    // zero, and lies at most seven days away; the nearest date wins, then the lowest id. When
    // there is none, `counterpart_matched` keeps its default.
    if (!counterpart || !*counterpart) return {};
    // Tying the second line to the same entry closes it for posting, so the transfer is not booked
    // again from the other side. Once a counterpart is found, a failure to settle it fails the
    // whole transfer, unlike a failed search.
    if (auto s = settle_line(db, **counterpart, *id); !s) return s;
    result.counterpart_matched = true;
    return {};
  });
  if (!done) return fail(done.error());
  return result;
}

}  // namespace velquorn::bank_categorize_service
