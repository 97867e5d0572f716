/*
 * Records, lists and closes out the balances accounts had when the books began, each as a two-line
 * journal entry against the account numbered kEquityNumber. post_opening_balance keeps one entry
 * per account, keyed by source type "opening_balance" and the account id as source id; the
 * comparison, the removal and the listing all rely on that pair. list_opening_balances reads those
 * entries back with the opening invoices and bills and sums what is left in equity.
 * move_opening_balance_equity takes that sum and posts the entry that brings it to zero.
 */
#include "services/ledger/opening_balance_service.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/security/audit_service.h"

namespace velquorn::opening_balance_service {

namespace {

// Both kinds of opening entry are fresh entries the posting core numbers "OB-".
constexpr ledger_service::PostOptions kOpeningEntry{.fresh = true, .system_number = true, .number_prefix = "OB-"};

// The parameter fills ?1, and both callers pass an account id. A failed lookup comes back as a
// failed Result, and both callers stop on it before posting anything.
Result<std::string> single_text(db::Connection& c, std::string_view sql, std::int64_t param) {
  return db::one_row(db::query_one(c, sql, [](const db::Statement& st) { return st.get_text(0); }, param));
}

// The full amount goes on opposite sides of the two lines, so the entry balances by construction.
// Callers pass a size without a sign and put the direction into first_is_debit: 250 with true
// debits the first account 250 and credits the second 250; with false the sides swap.
models::JournalEntry two_line_entry(std::string_view date, std::string description,
                                    std::string_view source_type, std::int64_t source_id,
                                    std::int64_t first_account, bool first_is_debit,
                                    std::int64_t second_account, double amount) {
  models::JournalEntry e;
  e.entry_date = std::string(date);
  e.description = description;
  e.source_type = std::string(source_type);
  e.source_id = source_id;
  e.is_posted = true;
  models::JournalEntryLine first;
  first.account_id = first_account;
  first.description = description;
  first.line_order = 1;
  models::JournalEntryLine second;
  second.account_id = second_account;
  second.description = description;
  second.line_order = 2;
  if (first_is_debit) {
    first.debit_amount = amount;
    second.credit_amount = amount;
  } else {
    first.credit_amount = amount;
    second.debit_amount = amount;
  }
  e.lines = {std::move(first), std::move(second)};
  return e;
}

// Shared by the invoice and bill queries, which must select id, number, party, date, due date,
// total and balance due in this order. Columns are read by position, so reordering a SELECT list
// would put values in the wrong fields. The equity account id binds to ?1 in both.
Result<std::vector<OpeningDocument>> read_documents(db::Connection& c, std::string_view sql,
                                                    std::int64_t equity_id) {
  return db::query_all(
      c, sql,
      [](const db::Statement& s) -> Result<OpeningDocument> {
        using namespace models::rows;
        OpeningDocument d;
        VQ_READ(d.id, int64(s, 0));
        // A null number, party or date becomes empty text and a null amount becomes 0, so one
        // incomplete document doesn't fail the whole list. The id has no such fallback.
        VQ_READ(d.number, text_or(s, 1, ""));
        VQ_READ(d.party, text_or(s, 2, ""));
        VQ_READ(d.date, text_or(s, 3, ""));
        VQ_READ(d.due_date, text_or(s, 4, ""));
        VQ_READ(d.amount, amount_or(s, 5, 0));
        VQ_READ(d.balance_due, amount_or(s, 6, 0));
        return d;
      },
      equity_id);
}

// Whether the account's one opening entry is `entry` already: its date, memo and lines (account,
// amounts, memo, in order). A zero balance posts no entry, so it matches none.
Result<bool> already_posted(db::Connection& c, std::int64_t account_id, const models::JournalEntry& entry) {
  // Puts a line into one comparable text, such as "12:100.00:0.00:memo". Printing amounts with two
  // decimals makes the comparison one of cents, so tiny floating-point differences don't count as
  // a change.
  const auto line_text = [](std::int64_t account, double debit, double credit, std::string_view memo) {
    return fmt::format("{}:{:.2f}:{:.2f}:{}", account, debit, credit, memo);
  };
  std::vector<std::string> stored;
  std::int64_t entries = 0;
  std::optional<std::int64_t> entry_id;
  // Counts every opening entry of the account but keeps the id only of one whose date and memo
  // both match. The memo contains the account number and name, so after a rename the same balance
  // no longer matches and is posted afresh.
  auto heads = db::query_each(
      c,
      "SELECT id, entry_date, COALESCE(description, '') FROM journal_entries "
      "WHERE source_type = 'opening_balance' AND source_id = ?1",
      [&](const db::Statement& st) -> Status {
        ++entries;
        if (st.text_view(1) == std::string_view(entry.entry_date) &&
            st.text_view(2) == std::string_view(entry.description.value_or("")))
          entry_id = st.get_int64(0).value_or(0);
        return {};
      },
      account_id);
  if (!heads) return fail(heads.error());
  // Two or more entries count as no match even when one of them fits, which sends the caller on to
  // the removal and a single new entry.
  if (entries != 1 || !entry_id || entry.lines.empty()) return false;
  // Sorting by line_order returns the lines as two_line_entry numbered them, the account first and
  // equity second. The vector comparison at the end depends on that order, and it also fails when
  // the number of lines differs.
  auto lines = db::query_each(
      c,
      "SELECT account_id, COALESCE(debit_amount, 0), COALESCE(credit_amount, 0), COALESCE(description, '') "
      "FROM journal_entry_lines WHERE journal_entry_id = ?1 ORDER BY line_order, id",
      [&](const db::Statement& st) -> Status {
        stored.push_back(line_text(st.get_int64(0).value_or(0), st.get_real(1).value_or(0),
                                   st.get_real(2).value_or(0), st.text_view(3)));
        return {};
      },
      *entry_id);
  if (!lines) return fail(lines.error());
  std::vector<std::string> wanted;
  for (const auto& l : entry.lines)
    wanted.push_back(line_text(l.account_id, l.debit_amount, l.credit_amount, l.description.value_or("")));
  return stored == wanted;
}

}  // namespace

// Every refusal of the input comes before the write, so a rejected date, amount or account leaves
// the earlier opening entry in place. The amount is given in the account's normal sense: positive
// is the side its type usually has, negative the opposite one.
Status post_opening_balance(db::Database& db, std::int64_t account_id, std::string_view date,
                            double amount) {
  if (auto r = ledger_service::check_book_date(date, "Opening balance date"); !r) return r;
  if (auto r = money::check_amount(amount, "Opening balance"); !r) return r;
  // The entry, the zero test and the audit row all use this rounded value, so they agree with each
  // other. An amount of 0.004 becomes 0.00 and therefore clears the balance.
  const double rounded = money::round_cents(amount);
  auto account = account_service::load_account(db, account_id);
  if (!account) return fail(account.error());
  auto equity_id = account_service::find_system_account_id(db, kEquityNumber);
  if (!equity_id) return fail(equity_id.error());

  // The refusals go by system_role, not by number or name, so they still hold after such an
  // account is renumbered or renamed. An account without a role matches none of them.
  const auto& role = account->system_role;
  if (role == "accounts_receivable")
    return fail(AppError::validation(
        "Enter what customers owed as their open invoices, so each can be paid when the money "
        "comes in."));
  if (role == "undeposited_funds")
    return fail(AppError::validation(
        "Checks in hand on the start date are best entered as the deposit that took them to the "
        "bank."));
  if (role == "accounts_payable")
    return fail(AppError::validation(
        "Enter what you owed vendors as their unpaid bills, so each can be paid the ordinary way."));
  // Both lines would land on the same account and cancel out, leaving an entry that changes no
  // balance.
  if (account_id == *equity_id)
    return fail(AppError::validation(
        "Opening Balance Equity is the other side of every opening balance; it isn't given one "
        "itself."));

  {
    // Held from reading the normal balance to the end of the audited write, so the comparison, the
    // removal and the posting see the same state of the books.
    auto c = db.lock();
    auto normal = single_text(c,
                              "SELECT at.normal_balance FROM accounts a JOIN account_types at "
                              "ON at.id = a.account_type_id WHERE a.id = ?1",
                              account_id);
    if (!normal) return fail(normal.error());

    return audit_service::write_audited(
        db,
        [&]() -> Status {
          // The account is debited when the sign and the normal side agree. An asset at 100 gives
          // true == true, a debit of 100; a loan at 100 gives true == false, a credit of 100; a
          // bank account at -50 gives false == true, a credit of 50.
          const bool debit_normal = *normal == "debit";
          auto entry = two_line_entry(
              date,
              fmt::format("Opening balance \u2014 {} {}", account->account_number, account->name),
              "opening_balance", account_id, account_id, (rounded > 0) == debit_normal, *equity_id,
              std::abs(rounded));
          // The balance on file, entered again, stays as it is: a fresh entry would only take a
          // new number, and history records changes.
          auto same = already_posted(c, account_id, entry);
          if (!same) return fail(same.error());
          if (*same) return {};
          // The account has at most one opening entry: the earlier one goes before the new one
          // posts.
          if (auto r = ledger_service::remove(db, "opening_balance", account_id); !r)
            return r;
          // Tested after the removal on purpose: that order is what makes a zero amount clear an
          // existing balance instead of leaving it untouched.
          if (money::is_zero(rounded)) return {};
          auto id = ledger_service::post(db, std::move(entry), kOpeningEntry);
          if (!id) return fail(id.error());
          return {};
        },
        [&] {
          // A cleared balance is described here as 0. The replace handler substitutes invalid
          // UTF-8 in the text, where the default one would make dump throw.
          json audit = json::object();
          audit["as_of"] = date;
          audit["opening_balance"] = rounded;
          return audit_service::AuditRow{
              "accounts", account_id, "UPDATE", std::string("{}"),
              audit.dump(-1, ' ', false, json::error_handler_t::replace)};
        });
  }
}

Result<OpeningBalances> list_opening_balances(db::Database& db) {
  // One hold covers all the queries below; a posting between them could otherwise give an equity
  // balance that doesn't fit the accounts listed beside it.
  auto c = db.lock();
  OpeningBalances out;
  auto equity_id = account_service::find_system_account_id(db, kEquityNumber);
  if (!equity_id) return fail(equity_id.error());
  out.equity_account_id = *equity_id;

  {
    // Joining on l.account_id = je.source_id picks the account's own line and leaves out the
    // equity line of the same entry.
    auto rows = db::query_all(
        c,
        "SELECT a.id, a.account_number, a.name, at.category, at.normal_balance, "
        "l.debit_amount - l.credit_amount, je.entry_date, je.id FROM journal_entries je "
        "JOIN journal_entry_lines l ON l.journal_entry_id = je.id AND l.account_id = je.source_id "
        "JOIN accounts a ON a.id = l.account_id JOIN account_types at ON at.id = a.account_type_id "
        "WHERE je.source_type = 'opening_balance' ORDER BY a.account_number",
        [](const db::Statement& s) -> Result<OpeningAccountBalance> {
          using namespace models::rows;
          OpeningAccountBalance b;
          std::string normal;
          double net = 0;
          VQ_READ(b.account_id, int64(s, 0));
          VQ_READ(b.account_number, text(s, 1));
          VQ_READ(b.name, text(s, 2));
          VQ_READ(b.category, text(s, 3));
          VQ_READ(normal, text(s, 4));
          VQ_READ(net, amount(s, 5));
          VQ_READ(b.date, text(s, 6));
          VQ_READ(b.journal_entry_id, int64(s, 7));
          // Turns debit minus credit back into the sign the user entered. A loan credited 250 has
          // a net of -250 and is listed as 250; an asset credited 50 stays at -50.
          b.amount = money::round_cents(normal == "credit" ? -net : net);
          return b;
        });
    if (!rows) return fail(rows.error());
    out.accounts = std::move(*rows);
  }

  // An invoice counts as an opening one when at least one line uses the OPENING-BALANCE service
  // and that service's income account is the equity account. The customer shows as the company
  // name, or as first and last name when that is blank.
  auto invoices = read_documents(
      c,
      "SELECT i.id, i.invoice_number, COALESCE(NULLIF(TRIM(c.company_name), ''), "
      "TRIM(COALESCE(c.first_name, '') || ' ' || COALESCE(c.last_name, ''))), i.invoice_date, "
      "i.due_date, i.total, i.balance_due FROM invoices i JOIN customers c ON c.id = i.customer_id "
      "WHERE i.status <> 'void' AND EXISTS ( SELECT 1 FROM invoice_line_items li "
      "JOIN services s ON s.id = li.service_id WHERE li.invoice_id = i.id "
      "AND s.code = 'OPENING-BALANCE' AND s.income_account_id = ?1) ORDER BY i.invoice_date, i.id",
      *equity_id);
  if (!invoices) return fail(invoices.error());
  out.invoices = std::move(*invoices);

  // Bills need no special service: a line charged directly to the equity account marks one as
  // opening. The amount listed is the bill's whole total, including lines on other accounts.
  auto bills = read_documents(
      c,
      "SELECT b.id, b.bill_number, v.company_name, b.bill_date, b.due_date, b.total, b.balance_due "
      "FROM bills b JOIN vendors v ON v.id = b.vendor_id WHERE b.status <> 'void' AND EXISTS ( "
      "SELECT 1 FROM bill_line_items li WHERE li.bill_id = b.id AND li.account_id = ?1) "
      "ORDER BY b.bill_date, b.id",
      *equity_id);
  if (!bills) return fail(bills.error());
  out.bills = std::move(*bills);

  {
    // Sums the equity account's lines whatever entry they belong to, so invoices, bills and
    // earlier moves count as well as the opening entries. Credit minus debit makes the usual
    // credit balance positive, and an account without lines gives 0.
    auto v = db::one_row(db::query_one(
        c,
        "SELECT COALESCE(SUM(credit_amount - debit_amount), 0) FROM journal_entry_lines "
        "WHERE account_id = ?1",
        [](const db::Statement& st) { return st.get_real(0); }, *equity_id));
    if (!v) return fail(v.error());
    out.equity_balance = money::round_cents(*v);
  }

  for (const auto& a : out.accounts)
    if (!out.as_of || a.date > *out.as_of) out.as_of = a.date;
  for (const auto& i : out.invoices)
    if (!out.as_of || i.date > *out.as_of) out.as_of = i.date;
  return out;
}

Status move_opening_balance_equity(db::Database& db, std::int64_t to_account_id, std::string_view date) {
  if (auto r = ledger_service::check_book_date(date, "Date"); !r) return r;
  auto equity_id = account_service::find_system_account_id(db, kEquityNumber);
  if (!equity_id) return fail(equity_id.error());
  if (to_account_id == *equity_id)
    return fail(AppError::validation("Choose the equity account to move it to"));
  {
    auto c = db.lock();
    auto category = single_text(c,
                                "SELECT at.category FROM accounts a JOIN account_types at "
                                "ON at.id = a.account_type_id WHERE a.id = ?1",
                                to_account_id);
    if (!category) return fail(AppError::not_found("That account no longer exists"));
    if (*category != "equity")
      return fail(AppError::validation(
          "Opening Balance Equity is moved to an equity account \u2014 Owner Capital or Retained "
          "Earnings."));
  }
  // Runs before the balance is read, so a closed period is reported even when there is nothing to
  // move.
  if (auto r = ledger_service::ensure_period_open(db, date, "moving Opening Balance Equity"); !r) return r;
  auto listing = list_opening_balances(db);
  if (!listing) return fail(listing.error());
  const double x = listing->equity_balance;
  if (money::is_zero(x)) return fail(AppError::validation("Opening Balance Equity is already empty."));

  // A positive balance is a credit, so equity is debited to empty it: 500 debits equity 500 and
  // credits the receiving account 500, while -500 does the reverse. The separate source type keeps
  // this entry out of the listing of opening balances and out of the removal when an account's
  // balance is entered again.
  auto entry = two_line_entry(date, "Opening Balance Equity moved to its place",
                              "opening_balance_close", to_account_id, *equity_id, x > 0,
                              to_account_id, std::abs(x));
  auto id = ledger_service::post(db, std::move(entry), kOpeningEntry);
  if (!id) return fail(id.error());
  return {};
}

// --- opening invoices and bills ------------------------------------------------------------

std::optional<std::string> non_blank(const std::optional<std::string>& v) {
  // White space only decides whether the text is blank. Text that passes is returned as given,
  // outer spaces included.
  if (!v || unicode::trim_white_space(*v).empty()) return std::nullopt;
  return v;
}

Result<double> owed_amount(double amount, std::string_view what) {
  if (auto r = money::check_amount(amount, "Still owed"); !r) return fail(r.error());
  const double cents = money::round_cents(amount);
  // Tested after rounding, so 0.004 becomes 0.00 and is refused while 0.006 passes as 0.01. The
  // negated comparison also refuses a NaN, which `cents <= 0` would let through.
  if (!(cents > 0)) return fail(AppError::validation(fmt::format("Enter what was still owed on the {}", what)));
  return cents;
}

}  // namespace velquorn::opening_balance_service
