// Vendor credits and prepayments: issuing, listing, refunding, applying to bills, voiding.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>

#include "common/json.h"
#include "common/money.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/purchases/bill_service.h"
#include "services/banking/bank_account_service.h"
#include "services/catalog/product_service.h"
#include "services/ledger/account_service.h"
#include "services/currency/currency_service.h"
#include "services/ledger/ledger_service.h"
#include "services/purchases/vendor_payment_service.h"
#include "services/sales/credit_core.h"
#include "services/sales/credit_service.h"

namespace velquorn::credit_service {

namespace {

using money::round_cents;

// Blank or all-space text comes back as nullopt, so a field holding only spaces is treated like
// one that was never filled in. Other text loses its outer spaces: " 1042 " gives "1042".
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  auto t = unicode::trim_white_space(*v);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// The account a plain credit reduces when it names none: the vendor's usual expense account,
// else the office supplies account, found by its role wherever it was renumbered, else by its
// default number.
Result<std::int64_t> plain_credit_account(db::Database& db, std::int64_t vendor_id) {
  auto c = db.lock();
  // The result has three layers: whether the query ran, whether the vendor has a row, and whether
  // that row names an account.
  auto def = db::query_one(c, "SELECT default_expense_account_id FROM vendors WHERE id = ?1",
                           [](const db::Statement& st) { return st.get_opt_int64(0); }, vendor_id);
  // A failed query, an unknown vendor and a vendor with no usual account all fall through to the
  // next lookup; none of them ends the call with an error here.
  if (def && *def && **def) return ***def;
  // The ORDER BY term is 0 for the account holding the role and 1 for any other, NULL roles
  // included, because IS NOT compares NULL as a plain value. When one account has the role and
  // another still carries number 6400, the role wins.
  auto other = db::query_int64(c,
                               "SELECT id FROM accounts WHERE system_role = 'office_supplies' OR account_number = '6400' "
                               "ORDER BY system_role IS NOT 'office_supplies' LIMIT 1");
  if (other && *other) return **other;
  return fail(AppError::validation("Choose the expense account this credit reduces."));
}

// One line of goods sent back, checked and costed; its account is the product's expense account,
// else the credit's.
Status cost_line(db::Database& db, models::VendorCreditLine& l, std::int64_t stored_account) {
  // The trimmed text is written back to the line, so the stored row and the error messages use the
  // same wording.
  l.description = std::string(unicode::trim_white_space(l.description));
  // A line is named by its description, quoted short.
  const std::string named = unicode::echoed(l.description);
  // Written as a negated comparison so that NaN is refused along with zero and negative
  // quantities.
  if (!(l.quantity > 0) || !money::is_bookable(l.quantity))
    return fail(AppError::validation(fmt::format("\"{}\": enter how many were sent back", unicode::echoed(named))));
  if (auto r = money::check_quantity(l.quantity, fmt::format("\"{}\": the quantity", named)); !r) return r;
  // Zero is allowed here, unlike for the quantity: goods may be sent back at no cost.
  if (!(l.unit_cost >= 0) || !money::is_bookable(l.unit_cost))
    return fail(AppError::validation(fmt::format("\"{}\": the cost cannot be negative", unicode::echoed(named))));
  if (auto r = money::check_amount(l.quantity * l.unit_cost, fmt::format("\"{}\" amount", named)); !r) return r;
  // Each line is rounded by itself, and the credit's total is later built from these rounded
  // amounts. Three lines of 1 at 0.333 give 0.33 each and a credit of 0.99, not 1.00.
  l.amount = round_cents(l.quantity * l.unit_cost);
  // An account named on the line wins, and the product is then not looked up at all.
  if (l.account_id) return {};
  if (!l.product_id) {
    l.account_id = stored_account;
    return {};
  }
  auto product = product_service::load_product(db, *l.product_id);
  if (!product) return fail(AppError::validation(fmt::format("\"{}\": that product no longer exists", unicode::echoed(named))));
  l.account_id = product->expense_account_id.value_or(stored_account);
  return {};
}

// The credit's amount and the shares of the accounts it reduces: a plain credit's whole amount on
// one account, an itemised credit's lines summed per account.
struct Reduced {
  // Saved as the credit's own expense account, and used as the fallback for lines that name no
  // account. On an itemised credit it may therefore differ from every account actually reduced.
  std::int64_t stored_account = 0;
  // Amounts here are in cents, one share per line. Lines on the same account are still separate at
  // this point and are merged by summed_lines when the entry is built.
  std::vector<core::EntryShare> shares;
};

// Works on the caller's credit in place: the amount is rewritten, and on an itemised credit so are
// each line's description, account and amount. The caller must go on to store this same object, or
// the rows and the journal entry would disagree.
Result<Reduced> price_credit(db::Database& db, models::VendorCredit& credit) {
  Reduced out;
  if (credit.lines.empty()) {
    auto amount = core::positive_credit_amount(credit.amount);
    if (!amount) return fail(amount.error());
    credit.amount = *amount;
    auto account = credit.expense_account_id ? Result<std::int64_t>(*credit.expense_account_id)
                                             : plain_credit_account(db, credit.vendor_id);
    if (!account) return fail(account.error());
    out.stored_account = *account;
    out.shares.push_back({*account, std::nullopt, std::nullopt, *money::to_cents(credit.amount)});
    return out;
  }
  // An itemised credit without an account falls back to cost of goods sold, not to the vendor's
  // usual expense account as a plain one does.
  auto stored = core::named_or_system_account(db, credit.expense_account_id, "cost_of_goods_sold");
  if (!stored) return fail(stored.error());
  out.stored_account = *stored;
  // Summed in whole cents so that no floating-point drift builds up and the total equals the
  // shares exactly.
  std::int64_t total = 0;
  for (auto& l : credit.lines) {
    if (auto r = cost_line(db, l, out.stored_account); !r) return fail(r.error());
    out.shares.push_back({*l.account_id, std::nullopt, std::nullopt, *money::to_cents(l.amount)});
    total += *money::to_cents(l.amount);
  }
  auto amount = core::credit_total(total);
  if (!amount) return fail(amount.error());
  // Any amount the caller gave for an itemised credit is replaced by the sum of its lines.
  credit.amount = *amount;
  return out;
}

}  // namespace

// Pricing and the account lookups come before the transaction, so a credit refused by them has
// written nothing. The credit is taken by value because its number, amount and lines are filled in
// along the way.
Result<std::int64_t> create_vendor_credit(db::Database& db, models::VendorCredit credit) {
  credit.credit_number = std::string(unicode::trim_white_space(credit.credit_number));
  auto reduced = price_credit(db, credit);
  if (!reduced) return fail(reduced.error());
  auto payable = account_service::find_role_account_id(db, "accounts_payable");
  if (!payable) return fail(payable.error());

  std::int64_t credit_id = 0;
  auto done = db::in_transaction(db, [&](db::Connection& c) -> Status {
    // Must come before the description, the entry and the row, all of which carry the number.
    // Trimming above makes a number of only spaces count as blank.
    if (auto r = core::number_if_blank(c, CreditBook::Vendor, "VC-", credit.credit_number); !r) return r;
    const std::string desc = fmt::format("Vendor credit {}", credit.credit_number);
    models::JournalEntry entry;
    entry.entry_date = credit.credit_date;
    entry.description = desc;
    entry.source_type = "vendor_credit";
    entry.is_posted = true;
    // Payables take the whole amount on one side and the shares take it on the other, numbered
    // from 2. A credit of 120.00 with lines of 80.00 and 40.00 on two accounts gives three journal
    // lines.
    entry.lines.push_back(new_journal_line(*payable, credit.amount, 0, 1, desc));
    for (auto& line : core::summed_lines(reduced->shares, core::ShareOrder::ByAccount, false, 2, desc))
      entry.lines.push_back(std::move(line));
    // Posted before the credit is inserted, because the credit's row stores the entry's id.
    auto entry_id = ledger_service::post(db, entry, ledger_service::kDocumentEntry);
    if (!entry_id) return fail(entry_id.error());
    auto made = db::insert(c,
                           "INSERT INTO vendor_credits (credit_number, vendor_id, credit_date, amount, "
                           "applied_amount, expense_account_id, status, notes, journal_entry_id) "
                           "VALUES (?1, ?2, ?3, ?4, 0, ?5, 'open', ?6, ?7)",
                           credit.credit_number, credit.vendor_id, credit.credit_date, credit.amount,
                           reduced->stored_account, credit.notes, *entry_id);
    if (!made) return fail(made.error());
    credit_id = *made;
    std::vector<core::StockMove> sent_back;
    for (const auto& l : credit.lines) {
      if (auto r = db::execute(c,
                               "INSERT INTO vendor_credit_lines (credit_id, product_id, description, "
                               "quantity, unit_cost, account_id, amount) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                               credit_id, l.product_id, l.description, l.quantity, l.unit_cost, l.account_id,
                               l.amount);
          !r)
        return r;
      // Negative because the goods leave stock: 3 sent back is a move of -3. Lines without a
      // product move nothing.
      if (l.product_id) sent_back.push_back({*l.product_id, -l.quantity});
    }
    return core::move_stock(db, sent_back, "vendor_return", "vendor_credit", credit_id,
                            fmt::format("Returned to vendor \u2014 credit {}", credit.credit_number));
  });
  if (!done) return fail(done.error());
  return credit_id;
}

// Money paid ahead of a bill is kept as a vendor credit flagged as a prepayment, so
// apply_vendor_credit_to_bill can later use it up like any other credit.
Result<std::int64_t> record_prepayment(db::Database& db, models::VendorPrepayment p) {
  if (auto r = ledger_service::check_book_date(p.date, "Date"); !r) return fail(r.error());
  if (!(p.amount > 0)) return fail(AppError::validation("A prepayment needs an amount above zero."));
  if (auto r = money::check_amount(p.amount, "Amount"); !r) return fail(r.error());
  const double amount = round_cents(p.amount);
  // Checked again after rounding: 0.004 passes the first test but rounds to 0.00.
  if (!(amount > 0)) return fail(AppError::validation("A prepayment needs an amount above zero."));
  std::string vendor_name;
  {
    // The lock is held only for this block, which ends before the account lookups and the
    // transaction begin.
    auto c = db.lock();
    auto name = db::query_one(c, "SELECT company_name FROM vendors WHERE id = ?1",
                              [](const db::Statement& st) { return st.get_text(0); }, p.vendor_id);
    if (!name || !*name) return fail(AppError::not_found(fmt::format("vendor {} not found", p.vendor_id)));
    vendor_name = std::move(**name);
  }
  // Two ids are in play: the journal entry uses the ledger account found here, while the credit's
  // row keeps the bank account id as given.
  auto bank = bank_account_service::resolve_bank_ledger_account(db, p.bank_account_id);
  if (!bank) return fail(bank.error());
  auto payable = account_service::find_role_account_id(db, "accounts_payable");
  if (!payable) return fail(payable.error());
  const auto reference = trimmed_or_none(p.reference_number);
  const auto memo = trimmed_or_none(p.memo);
  std::int64_t credit_id = 0;
  auto done = db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto number = next_credit_number(c, CreditBook::Vendor, "PRE-");
    if (!number) return fail(number.error());
    // With reference 1042 and memo "deposit" the finished text reads: Check #1042, the prepayment
    // number, the vendor's name, then (deposit).
    std::string desc = fmt::format("Prepayment {} \u2014 {}", *number, vendor_name);
    if (reference) desc = fmt::format("Check #{} \u2014 {}", *reference, desc);
    if (memo) desc += fmt::format(" ({})", *memo);
    // The credit first, so that its entry is posted whole, carrying the credit and its vendor.
    auto made = db::insert(c,
                            "INSERT INTO vendor_credits (credit_number, vendor_id, credit_date, amount, "
                            "applied_amount, status, notes, is_prepayment, "
                            "paid_from_bank_account_id, payment_method, reference_number) "
                            "VALUES (?1, ?2, ?3, ?4, 0, 'open', ?5, 1, ?6, ?7, ?8)",
                            *number, p.vendor_id, p.date, amount, memo, p.bank_account_id,
                            p.payment_method, reference);
    if (!made) return fail(made.error());
    credit_id = *made;
    models::JournalEntry entry;
    entry.entry_date = p.date;
    entry.description = desc;
    entry.source_type = "vendor_prepayment";
    entry.source_id = credit_id;
    entry.vendor_id = p.vendor_id;
    entry.is_posted = true;
    // Payables are reduced and the bank pays; no expense account is touched by this entry.
    entry.lines.push_back(new_journal_line(*payable, amount, 0, 1, desc));
    entry.lines.push_back(new_journal_line(*bank, 0, amount, 2, desc));
    auto entry_id = ledger_service::post(db, entry, ledger_service::kDocumentEntry);
    if (!entry_id) return fail(entry_id.error());
    // The credit was inserted without an entry id, since the entry needed the credit's id first;
    // this fills in the missing half of the link.
    return db::execute(c, "UPDATE vendor_credits SET journal_entry_id = ?1 WHERE id = ?2", *entry_id,
                      credit_id);
  });
  if (!done) return fail(done.error());
  return credit_id;
}

Status void_prepayment_credit(db::Database& db, std::int64_t credit_id) {
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto credit = core::read_credit(c, CreditBook::Vendor, credit_id,
                                    AppError::not_found(fmt::format("vendor credit {} not found", credit_id)));
    if (!credit) return fail(credit.error());
    if (!credit->prepayment) return fail(AppError::validation("Only a prepayment can be voided here."));
    // Voiding twice succeeds quietly. This has to stand before the reversal, or a second call
    // would try to reverse the entry again.
    if (credit->voided) return {};
    // The message is a template: its three places take the credit's number, the amount applied and
    // the amount refunded.
    if (auto r = core::reverse_unused(db, *credit,
                                      "Prepayment {} has been applied to bills or refunded ({:.2f} applied, "
                                      "{:.2f} refunded). Remove those first.",
                                      fmt::format("Void prepayment {}", credit->number));
        !r)
      return r;
    // Marked only once the reversal has gone through, so a refused void leaves the credit's status
    // as it was.
    return core::mark_void(c, CreditBook::Vendor, credit_id);
  });
}

Result<std::vector<models::VendorCredit>> list_vendor_credit_rows(db::Database& db,
                                                                  std::optional<std::int64_t> vendor_id) {
  // Held until the function returns, so the credits and their lines are read under one lock.
  auto c = db.lock();
  // The ?1 placeholder exists only when a vendor is given, which is why the two calls below bind
  // different arguments. The id breaks ties between credits of the same date.
  const std::string sql = fmt::format("{}{} ORDER BY vc.credit_date DESC, vc.id DESC", models::kVendorCreditSelect,
                                      vendor_id ? " WHERE vc.vendor_id = ?1" : "");
  auto credits = vendor_id ? db::query_all(c, sql, models::map_row<models::VendorCredit>, *vendor_id)
                           : db::query_all(c, sql, models::map_row<models::VendorCredit>);
  if (!credits) return fail(credits.error());
  if (credits->empty()) return credits;
  // Every credit's lines in one statement, handed out by credit id.
  std::vector<std::int64_t> ids;
  ids.reserve(credits->size());
  for (const auto& cr : *credits) ids.push_back(*cr.id);
  std::map<std::int64_t, std::vector<models::VendorCreditLine>> by_credit;
  auto walked = db::query_each(
      c,
      fmt::format("SELECT {}, credit_id FROM vendor_credit_lines WHERE credit_id IN (SELECT value FROM "
                  "json_each(?1)) ORDER BY credit_id, id",
                  models::kVendorCreditLineColumns),
      [&](const db::Statement& st) -> Status {
        auto line = models::map_row<models::VendorCreditLine>(st);
        if (!line) return fail(line.error());
        // credit_id is selected after the shared line columns, so index 7 holds only while that
        // list has exactly seven. Adding a column there means moving this index.
        auto owner = st.get_int64(7);
        if (!owner) return fail(owner.error());
        by_credit[*owner].push_back(std::move(*line));
        return {};
      },
      db::id_list(ids));
  if (!walked) return fail(walked.error());
  // A credit with no stored lines, such as a plain one or a prepayment, keeps its empty list.
  for (auto& cr : *credits)
    if (auto it = by_credit.find(*cr.id); it != by_credit.end()) cr.lines = std::move(it->second);
  return credits;
}

Status refund_vendor_credit_balance(db::Database& db, std::int64_t credit_id, double amount,
                                    std::string_view refund_date, std::optional<std::int64_t> bank_account_id) {
  // Takes the number as an argument because only the credit's id is known here.
  auto describe = [](const std::string& number) { return fmt::format("Refund of vendor credit {}", number); };
  const core::Refund received{core::kVendorRefund, credit_id, amount, std::string(refund_date), bank_account_id,
                              describe, std::nullopt, std::nullopt};
  return core::refund_credit(db, received);
}

// Payables were already reduced when the credit was issued, so applying it posts no entry for the
// credit itself. It raises the applied amount, records the application and has the bill's payment
// status refreshed.
Status apply_vendor_credit_to_bill(db::Database& db, std::int64_t credit_id, std::int64_t bill_id, double amount) {
  if (!(amount > 0)) return fail(AppError::validation("Apply amount must be positive"));
  if (auto r = money::check_amount(amount, "Apply amount"); !r) return r;
  const std::string home = currency_service::get_home_currency_code(db);
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    // Read inside the transaction that also writes, so the remaining balance tested below belongs
    // to the same unit of work as the update.
    auto credit = core::read_credit(c, CreditBook::Vendor, credit_id,
                                    AppError::not_found(fmt::format("Vendor credit {} not found", credit_id)));
    if (!credit) return fail(credit.error());
    if (credit->status == "void") return fail(AppError::validation("That credit has been voided."));
    struct BillRow {
      double balance;
      std::int64_t vendor_id;
      std::string number, status, currency;
    };
    auto bill = db::found_or(db::query_one(
        c, "SELECT balance_due, vendor_id, bill_number, status, COALESCE(currency_code, '') FROM bills WHERE id = ?1",
        [](const db::Statement& st) -> Result<BillRow> {
          auto b = st.get_real(0);
          auto v = st.get_int64(1);
          auto n = st.get_text(2);
          auto s = st.get_text(3);
          auto cur = st.get_text(4);
          if (!b || !v || !n || !s || !cur) return fail(AppError::database("Could not read the bill"));
          return BillRow{*b, *v, *n, *s, *cur};
        },
        bill_id),
        AppError::not_found(fmt::format("Bill {} not found", bill_id)));
    if (!bill) return fail(bill.error());
    if (bill->vendor_id != credit->party_id)
      return fail(AppError::validation(
          fmt::format("Credit {} and bill {} aren't the same vendor's.", unicode::echoed(credit->number), unicode::echoed(bill->number))));
    if (bill->status == "void" || bill->status == "paid")
      return fail(AppError::validation(fmt::format("Bill {} isn't open to take a credit.", unicode::echoed(bill->number))));
    // The amount comes off credit and bill one for one with no exchange rate, which is only right
    // when both are in the home currency.
    if (!currency_service::is_home_currency(bill->currency, home))
      return fail(AppError::validation(fmt::format(
          "Bill {} is in {}; a credit carries no currency, so it applies only to bills in {}.", unicode::echoed(bill->number),
          unicode::echoed(bill->currency), unicode::echoed(home))));
    // Both limits apply. With 30.00 left on the credit and 50.00 due on the bill, 40.00 is refused
    // here; with the figures swapped, the next check refuses it.
    if (money::exceeds(amount, credit->remaining()))
      return fail(AppError::validation("Amount exceeds the credit's remaining balance"));
    if (money::exceeds(amount, bill->balance)) return fail(AppError::validation("Amount exceeds the bill's balance"));
    // A bill brought in as history gets its entry before a credit is taken off it.
    if (auto r = bill_service::ensure_bill_entry(db, bill_id); !r) return r;
    // Despite the name this is still an amount in currency units, rounded to two decimals, not a
    // count of cents.
    const double cents = round_cents(amount);
    const double applied = round_cents(credit->applied + cents);
    // A credit of 100.00 with 60.00 applied becomes "applied" when 40.00 more is taken, and stays
    // "open" at 39.99 with 0.01 left.
    const char* status = !money::is_positive(credit->amount - applied) ? "applied" : "open";
    if (auto r = db::execute(c,
                            "UPDATE vendor_credits SET applied_amount = ?1, status = ?2, updated_at = datetime('now') "
                            "WHERE id = ?3",
                            applied, status, credit_id);
        !r)
      return r;
    // The application is dated by the later of the two documents, so it never precedes either: a
    // March credit used on an April bill takes the bill's date. MAX with two arguments is SQLite's
    // per-row form, not the aggregate.
    if (auto r = db::execute(c,
                            "INSERT INTO vendor_credit_applications (credit_id, bill_id, amount, applied_date) "
                            "VALUES (?1, ?2, ?3, MAX((SELECT credit_date FROM vendor_credits WHERE id = ?1), "
                            "(SELECT bill_date FROM bills WHERE id = ?2)))",
                            credit_id, bill_id, cents);
        !r)
      return r;
    // Runs last, once the application row exists; nothing above writes the bill's balance or
    // status directly.
    return vendor_payment_service::refresh_bill_payment_status(db, bill_id);
  });
}

}  // namespace velquorn::credit_service
