// The credit services' shared core: what customer credit memos and vendor credits do alike.
#include "services/sales/credit_service.h"
#include "common/text_cut.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/banking/bank_account_service.h"
#include "services/catalog/stock_service.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/sales/credit_core.h"

namespace velquorn::credit_service {

namespace {

// Table names cannot be bound as SQL parameters, so they are formatted into the statements; that
// works here because the result is one of two fixed literals. Any book other than Customer gets
// the vendor table.
std::string_view table_of(CreditBook book) {
  return book == CreditBook::Customer ? "customer_credits" : "vendor_credits";
}

}  // namespace

// Holds the database lock until the rows are read. The optional customer filter has to land
// between the shared SELECT and the ordering, which is why the ordering is kept apart; the SELECT
// must therefore carry the alias `cc` and no WHERE of its own.
Result<std::vector<models::CustomerCredit>> load_customer_credits(
    db::Database& db, std::optional<std::int64_t> customer_id) {
  // Newest credit first, with the id settling the order of credits dated the same day.
  static constexpr std::string_view kOrder = " ORDER BY cc.credit_date DESC, cc.id DESC";
  auto c = db.lock();
  if (customer_id)
    return db::query_all(c, fmt::format("{} WHERE cc.customer_id = ?1{}", VQ_CUSTOMER_CREDIT_SELECT, kOrder),
                         models::map_customer_credit_row, *customer_id);
  return db::query_all(c, fmt::format("{}{}", VQ_CUSTOMER_CREDIT_SELECT, kOrder),
                       models::map_customer_credit_row);
}

// Finds the credit by reading the whole list through load_customer_credits, so its header fields
// come from the same query and row mapping as the list, then attaches the lines. An id that is not
// in the list is a not-found error, reported before any lines are read.
Result<models::CustomerCredit> load_customer_credit_lines(db::Database& db, std::int64_t credit_id) {
  auto credits = load_customer_credits(db, std::nullopt);
  if (!credits) return fail(std::move(credits.error()));
  auto found = std::find_if(credits->begin(), credits->end(),
                            [&](const models::CustomerCredit& c) { return c.id == credit_id; });
  if (found == credits->end())
    return fail(AppError::not_found(fmt::format("credit {} not found", credit_id)));
  // Moving out of the list is fine because the list is local and is not used again.
  models::CustomerCredit credit = std::move(*found);
  auto lines = load_customer_credit_line_rows(db, credit_id);
  if (!lines) return fail(std::move(lines.error()));
  credit.lines = std::move(*lines);
  return credit;
}

// Does not check that the credit itself exists; load_customer_credit_lines does that before it
// calls here. The id breaks ties between lines sharing a line_order, so the order is the same on
// each read.
Result<std::vector<models::CustomerCreditLine>> load_customer_credit_line_rows(db::Database& db,
                                                                               std::int64_t credit_id) {
  auto c = db.lock();
  return db::query_all(
      c,
      fmt::format("SELECT {} FROM customer_credit_lines WHERE credit_id = ?1 ORDER BY line_order, id",
                  models::kCustomerCreditLineColumns),
      models::map_customer_credit_line_row, credit_id);
}

// Sets both sides of the line as given, so a caller passes 0 for the side it does not use. Class
// and location stay at their defaults; summed_lines fills them in afterwards.
models::JournalEntryLine new_journal_line(std::int64_t account_id, double debit, double credit,
                                          std::int32_t line_order, std::string description) {
  models::JournalEntryLine l;
  l.account_id = account_id;
  l.debit_amount = debit;
  l.credit_amount = credit;
  l.line_order = line_order;
  l.description = std::move(description);
  return l;
}

// Posts the entry first because the credit row needs the new entry's id. A refused posting leaves
// the row untouched. The stored id is what read_credit later returns as `entry_id` and
// reverse_unused needs to undo the posting.
Status post_customer_credit_entry(db::Database& db, db::Connection& c, std::int64_t credit_id,
                                  models::JournalEntry entry) {
  auto entry_id = ledger_service::post(db, std::move(entry), ledger_service::kDocumentEntry);
  if (!entry_id) return fail(entry_id.error());
  return db::execute(c, "UPDATE customer_credits SET journal_entry_id = ?1 WHERE id = ?2", *entry_id,
                     credit_id);
}

// Takes the highest number already used after the prefix and adds one. SUBSTR counts from 1, hence
// size + 1: with "CM-" it starts at position 4, so "CM-1007" gives 1007 and the next number is
// "CM-1008". The cast makes MAX compare numerically; as text, "999" would beat "1000".
Result<std::string> next_credit_number(db::Connection& c, CreditBook book, std::string_view prefix) {
  const std::string sql =
      fmt::format("SELECT MAX(CAST(SUBSTR(credit_number, {}) AS INTEGER)) FROM {} WHERE credit_number LIKE ?1",
                  prefix.size() + 1, table_of(book));
  auto top = db::query_one(c, sql, [](const db::Statement& st) { return st.get_opt_int64(0); },
                           std::string(prefix) + "%");
  if (!top) return fail(top.error());
  // MAX over no matching rows still returns one row, holding NULL, so both the row and its value
  // are tested; numbering for a new prefix then starts at 1001.
  const std::int64_t n = (*top && **top) ? ***top + 1 : 1001;
  return fmt::format("{}{}", prefix, n);
}

namespace core {

// A small negative such as -0.004 can round to negative zero, which would print with a minus sign;
// adding 0.0 turns it into plain zero and changes no other value.
double shown(double amount) { return money::round_cents(amount) + 0.0; }

Result<double> positive_credit_amount(double amount) {
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // too.
  if (!(amount > 0)) return fail(AppError::validation("Credit amount must be positive"));
  if (auto r = money::check_amount(amount, "Credit amount"); !r) return fail(r.error());
  const double cents = money::round_cents(amount);
  // Tested again after rounding, because 0.004 passes the first test yet comes to 0.00.
  if (!(cents > 0)) return fail(AppError::validation("Credit amount must be positive"));
  return cents;
}

Result<double> credit_total(std::int64_t cents) {
  const double total = money::from_cents(cents);
  if (!(total > 0)) return fail(AppError::validation("Credit amount must be positive"));
  if (auto r = money::check_amount(total, "Credit amount"); !r) return fail(r.error());
  return total;
}

// A number that is already filled in is kept as it is. The new one is only read here, not
// reserved, so the credit must be stored in the same transaction or another credit could be given
// the same number.
Status number_if_blank(db::Connection& c, CreditBook book, std::string_view prefix, std::string& number) {
  if (!number.empty()) return {};
  auto next = next_credit_number(c, book, prefix);
  if (!next) return fail(next.error());
  number = std::move(*next);
  return {};
}

Result<std::int64_t> named_or_system_account(db::Database& db, std::optional<std::int64_t> named,
                                             std::string_view default_role) {
  if (named) return *named;
  return account_service::find_role_account_id(db, default_role);
}

// Both books are read through one row shape: customer credits supply a literal 0 where vendor
// credits have the prepayment flag. The column order in the SELECT must match the indexes read
// below.
Result<StoredCredit> read_credit(db::Connection& c, CreditBook book, std::int64_t id, AppError missing) {
  const bool customer = book == CreditBook::Customer;
  const std::string sql = fmt::format(
      "SELECT amount, applied_amount, COALESCE(refunded_amount, 0), credit_number, COALESCE(status, ''), "
      "{}, voided_at IS NOT NULL, journal_entry_id, {} FROM {} WHERE id = ?1",
      customer ? "customer_id" : "vendor_id", customer ? "0" : "COALESCE(is_prepayment, 0)", table_of(book));
  return db::found_or(
      db::query_one(
          c, sql,
          [&](const db::Statement& st) -> Result<StoredCredit> {
            auto a = st.get_real(0);
            auto ap = st.get_real(1);
            auto rf = st.get_real(2);
            auto n = st.get_text(3);
            auto s = st.get_text(4);
            auto party = st.get_int64(5);
            auto voided = st.get_int64(6);
            auto entry = st.get_opt_int64(7);
            auto prepayment = st.get_int64(8);
            // `!entry` means the column could not be read; a credit without a journal entry reads
            // successfully as an empty optional and passes.
            if (!a || !ap || !rf || !n || !s || !party || !voided || !entry || !prepayment)
              return fail(AppError::database(customer ? "Could not read the credit" : "Could not read the vendor credit"));
            // Filled by position, so it follows the member order of StoredCredit, where prepayment
            // comes before voided, the reverse of the SELECT.
            return StoredCredit{*a, *ap, *rf, *n, *s, *party, *prepayment != 0, *voided != 0, *entry};
          },
          id),
      std::move(missing));
}

// Adds up in whole cents and converts to an amount once per group, so no fractions drift. Shares
// of 1000 on account 40, 500 on account 50 and 250 on account 40, with equal class and location,
// become two lines of 12.50 and 5.00.
std::vector<models::JournalEntryLine> summed_lines(const std::vector<EntryShare>& shares, ShareOrder order,
                                                   bool debit, std::int32_t first_order,
                                                   const std::string& description) {
  std::vector<EntryShare> sums;  // in the order first met
  for (const auto& s : shares) {
    auto it = std::find_if(sums.begin(), sums.end(), [&](const EntryShare& t) {
      // Two absent classes or locations compare equal, while an absent one never matches a present
      // one, so untagged shares form their own group.
      return t.account_id == s.account_id && t.class_id == s.class_id && t.location_id == s.location_id;
    });
    if (it == sums.end()) sums.push_back(s);
    else it->cents += s.cents;
  }
  if (order == ShareOrder::ByAccount)
    std::stable_sort(sums.begin(), sums.end(),
                     [](const EntryShare& a, const EntryShare& b) { return a.account_id < b.account_id; });
  std::vector<models::JournalEntryLine> lines;
  for (const auto& s : sums) {
    const double amount = money::from_cents(s.cents);
    auto line = new_journal_line(s.account_id, debit ? amount : 0, debit ? 0 : amount, first_order++, description);
    line.class_id = s.class_id;
    line.location_id = s.location_id;
    lines.push_back(std::move(line));
  }
  return lines;
}

// Passes each signed quantity on unchanged and stops at the first failure. Moves already recorded
// are not undone here, so that is left to the caller's transaction.
Status move_stock(db::Database& db, const std::vector<StockMove>& moves, std::string_view kind,
                  std::string_view source, std::int64_t credit_id, std::optional<std::string> notes) {
  for (const auto& m : moves)
    if (auto r = stock_service::record_stock_adjustment(db, m.product_id, m.quantity, kind, source, credit_id, notes);
        !r)
      return r;
  return {};
}

// Amount, date and both accounts are settled before the transaction opens. The credit is read
// inside it, so the balance that is checked is the one the update builds on.
Status refund_credit(db::Database& db, const Refund& refund) {
  const RefundRules& rules = refund.rules;
  if (!(refund.amount > 0)) return fail(AppError::validation("Refund amount must be positive"));
  if (auto r = money::check_amount(refund.amount, "Refund amount"); !r) return r;
  if (auto r = ledger_service::check_book_date(refund.date, "Refund date"); !r) return r;
  auto counter = account_service::find_role_account_id(db, rules.counter_account);
  if (!counter) return fail(counter.error());
  auto bank = refund.bank_account_id
                  ? bank_account_service::resolve_bank_ledger_account(db, *refund.bank_account_id)
                  : account_service::find_role_account_id(db, "checking");
  if (!bank) return fail(bank.error());
  const std::string_view table = table_of(rules.book);
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto credit = read_credit(c, rules.book, refund.credit_id,
                              AppError::not_found(fmt::format("{} {} not found", rules.missing_noun, refund.credit_id)));
    if (!credit) return fail(credit.error());
    if (credit->status == "void") return fail(AppError::validation("That credit has been voided."));
    // With 100.00 credited, 60.00 applied and 10.00 refunded, 30.00 remains, so a refund of 50.00
    // is refused with those figures.
    if (money::exceeds(refund.amount, credit->remaining()))
      return fail(AppError::validation(fmt::format(
          "Only {:.2f} of this credit is still {} \u2014 {:.2f} has been applied to {} and {:.2f} already refunded.",
          shown(credit->remaining()), rules.left_word, shown(credit->applied), rules.applied_to,
          shown(credit->refunded))));
    const double amount = money::round_cents(refund.amount);
    const std::string desc = refund.describe(credit->number);
    models::JournalEntry entry;
    entry.entry_date = refund.date;
    entry.description = desc;
    entry.source_type = std::string(rules.source_type);
    entry.source_id = refund.credit_id;
    entry.is_posted = true;
    // Paying a customer back debits the receivable and credits the bank; a vendor's refund debits
    // the bank and credits the payable. Both lines carry the same rounded amount, so the entry
    // balances.
    const std::int64_t debited = rules.money_out ? *counter : *bank;
    const std::int64_t credited = rules.money_out ? *bank : *counter;
    entry.lines.push_back(new_journal_line(debited, amount, 0, 1, desc));
    entry.lines.push_back(new_journal_line(credited, 0, amount, 2, desc));
    if (rules.customer_kept) entry.customer_id = credit->party_id;
    auto entry_id = ledger_service::post(db, entry, ledger_service::kDocumentEntry);
    if (!entry_id) return fail(entry_id.error());
    const double refunded = money::round_cents(credit->refunded + amount);
    // After a 40.00 refund on a 100.00 credit with 60.00 applied nothing is left and it becomes
    // "refunded"; a 25.00 refund leaves 15.00 and it stays "open".
    const char* status = !money::is_positive(credit->amount - credit->applied - refunded) ? "refunded" : "open";
    // The refunded amount is a running total, while account, date, method and reference hold the
    // latest refund only. The account stored is the one the caller named, empty when the checking
    // account was used by default.
    const std::string sql = fmt::format(
        "UPDATE {} SET refunded_amount = ?1, refund_account_id = ?2, refund_date = ?3, status = ?4, "
        "updated_at = datetime('now'){} WHERE id = ?5",
        table, rules.customer_kept ? ", refund_method = ?6, refund_reference = ?7" : "");
    // Placeholders ?6 and ?7 exist only in the customer statement, so each branch must bind
    // exactly the values its statement has.
    if (rules.customer_kept)
      return db::execute(c, sql, refunded, refund.bank_account_id, refund.date, status, refund.credit_id,
                         refund.method, refund.reference);
    return db::execute(c, sql, refunded, refund.bank_account_id, refund.date, status, refund.credit_id);
  });
}

// Must succeed before mark_void, so that a credit in use or an entry that cannot be reversed stops
// the voiding. A credit with no entry has nothing to reverse and passes.
Status reverse_unused(db::Database& db, const StoredCredit& credit, std::string_view used_text,
                      const std::string& reversal) {
  if (money::is_positive(credit.applied) || money::is_positive(credit.refunded))
    return fail(AppError::validation(
        fmt::format(fmt::runtime(used_text), unicode::echoed(credit.number), credit.applied, credit.refunded)));
  if (!credit.entry_id) return {};
  auto r = ledger_service::reverse_entry_for_correction(db, *credit.entry_id, reversal);
  if (!r) return fail(r.error());
  return {};
}

// Writes both marks of a void credit: the status that refund_credit tests and the time that
// read_credit turns into `voided`. It checks nothing itself, and the amounts and entry link stay
// as they were.
Status mark_void(db::Connection& c, CreditBook book, std::int64_t credit_id) {
  return db::execute(c,
                     fmt::format("UPDATE {} SET status = 'void', voided_at = datetime('now'), "
                                 "updated_at = datetime('now') WHERE id = ?1",
                                 table_of(book)),
                     credit_id);
}

}  // namespace core

}  // namespace velquorn::credit_service
