// Issuing, refunding and voiding customer credit memos.
#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "common/dates.h"
#include "common/json.h"
#include "common/money.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "services/sales_tax/tax_rate_service.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/sales/credit_core.h"
#include "services/sales/credit_service.h"

namespace velquorn::credit_service {

namespace {

using money::round_cents;

// An income account named on a service or product row, only when it exists among the accounts.
std::optional<std::int64_t> item_income_account(db::Connection& c, bool service, std::int64_t id) {
  // The inner join drops an item whose account id is null or points to no account. Services and
  // products have separate id ranges, so the flag must match the table that the id came from.
  auto r = db::query_int64(
      c,
      service ? "SELECT a.id FROM services i JOIN accounts a ON a.id = i.income_account_id WHERE i.id = ?1"
              : "SELECT a.id FROM products i JOIN accounts a ON a.id = i.income_account_id WHERE i.id = ?1",
      id);
  // A failed read answers none as well, and price_line then falls back to the credit's income
  // account.
  if (!r || !*r) return std::nullopt;
  return **r;
}

// The credit's collected-tax rows: one per jurisdiction of its lines' active rates, the lines'
// amounts and taxes summed in cents. A line whose rate names no jurisdiction writes none.
Status write_credit_tax_rows(db::Connection& c, std::int64_t credit_id, const std::string& date,
                             const std::vector<models::CustomerCreditLine>& lines,
                             const std::vector<tax_rate_service::TaxRate>& rates) {
  // The sums stay in whole cents until the insert, so adding many lines leaves no floating-point
  // drift.
  struct Jurisdiction {
    std::int64_t id;
    std::int64_t taxable = 0, tax = 0;
  };
  // Lines of 59.97 and 40.03 with taxes of 4.95 and 3.30 under one jurisdiction become a single
  // row of 100.00 and 8.25. Rows are written in the order in which their jurisdictions are first
  // met.
  std::vector<Jurisdiction> by_place;
  for (const auto& l : lines) {
    if (!l.tax_rate_id) continue;
    auto rate = std::find_if(rates.begin(), rates.end(), [&](const auto& r) { return r.id == l.tax_rate_id; });
    // A rate that is not among the rates passed in is skipped too. The line's own stored tax is
    // not touched by this.
    if (rate == rates.end() || !rate->jurisdiction_id) continue;
    auto it = std::find_if(by_place.begin(), by_place.end(),
                           [&](const auto& j) { return j.id == *rate->jurisdiction_id; });
    if (it == by_place.end()) {
      by_place.push_back(Jurisdiction{*rate->jurisdiction_id});
      // The push may move the vector's storage, so the iterator has to be taken again before the
      // sums are added.
      it = std::prev(by_place.end());
    }
    it->taxable += *money::to_cents(l.amount);
    it->tax += *money::to_cents(l.tax_amount);
  }
  for (const auto& j : by_place)
    if (auto r = db::execute(c,
                             "INSERT INTO customer_credit_tax (credit_id, jurisdiction_id, taxable_amount, "
                             "tax_amount, credit_date) VALUES (?1, ?2, ?3, ?4, ?5)",
                             credit_id, j.id, money::from_cents(j.taxable), money::from_cents(j.tax), date);
        !r)
      return r;
  return {};
}

// What an itemised credit needs to price its lines: whether its customer pays tax, and the rates.
struct TaxSetting {
  // A plain credit keeps these defaults, as it has no lines to price and writes no tax rows.
  bool exempt = false;
  std::vector<tax_rate_service::TaxRate> rates;
};

// Reads both parts once, before any line is priced, so that all lines of a credit are taxed from
// the same list of rates.
Result<TaxSetting> read_tax_setting(db::Database& db, std::int64_t customer_id) {
  TaxSetting setting;
  {
    // The scope ends this lock before the rates are queried through the database handle.
    auto c = db.lock();
    // COALESCE turns a null flag into 0, so an empty result can only mean that the customer does
    // not exist.
    auto exempt = db::query_int64(c, "SELECT COALESCE(tax_exempt, 0) FROM customers WHERE id = ?1", customer_id);
    if (!exempt) return fail(exempt.error());
    if (!*exempt) return fail(AppError::not_found(fmt::format("customer {} not found", customer_id)));
    setting.exempt = **exempt != 0;
  }
  auto all = tax_rate_service::query_active_tax_rates(db);
  if (!all) return fail(all.error());
  setting.rates = std::move(*all);
  return setting;
}

// One line checked and priced: its amount and tax to the cent, its income account found (the
// item's, else the credit's), its location the credit's when it names none.
Status price_line(db::Database& db, models::CustomerCreditLine& l, std::size_t n, const TaxSetting& tax,
                  std::int64_t default_income, std::optional<std::int64_t> location_id) {
  // The comparisons are negated so that a NaN, for which every comparison is false, is refused as
  // well. A price of zero passes; a quantity of zero does not.
  if (!(l.quantity > 0) || !(l.unit_price >= 0) || !money::is_bookable(l.quantity) ||
      !money::is_bookable(l.unit_price))
    return fail(AppError::validation(
        fmt::format("Line {} needs a quantity above zero and a price that isn't negative.", n)));
  l.description = std::string(unicode::trim_white_space(l.description));
  if (l.description.empty()) return fail(AppError::validation(fmt::format("Line {} needs a description.", n)));
  if (l.restock && !l.product_id)
    return fail(AppError::validation(
        fmt::format("\"{}\": only a product can go back into stock.", unicode::echoed(l.description))));
  if (auto r = money::check_quantity(l.quantity, fmt::format("Line {} quantity", n)); !r) return r;
  if (auto r = money::check_amount(l.quantity * l.unit_price, fmt::format("Line {} amount", n)); !r) return r;
  // Amount and tax are always worked out here, so figures the caller put on the line are
  // overwritten.
  l.amount = round_cents(l.quantity * l.unit_price);
  l.tax_amount = 0;
  if (l.tax_rate_id && !tax.exempt) {
    auto rate = std::find_if(tax.rates.begin(), tax.rates.end(), [&](const auto& r) { return r.id == l.tax_rate_id; });
    // Tax is taken from the rounded amount, line by line: 3 at 19.99 is 59.97, and 8.25 percent of
    // that is 4.947525, kept as 4.95. A rate id that is not among the active rates leaves the tax
    // at zero.
    if (rate != tax.rates.end()) l.tax_amount = round_cents(l.amount * rate->rate / 100.0);
  }
  // An account given on the line wins. Otherwise the service's account is tried, then the
  // product's, then the default, so every priced line leaves here with an income account.
  if (!l.income_account_id) {
    auto c = db.lock();
    std::optional<std::int64_t> found;
    if (l.service_id) found = item_income_account(c, true, *l.service_id);
    if (!found && l.product_id) found = item_income_account(c, false, *l.product_id);
    l.income_account_id = found.value_or(default_income);
  }
  if (!l.location_id) l.location_id = location_id;
  return {};
}

// The accounts a credit's entry names.
struct CreditAccounts {
  std::int64_t income = 0, receivable = 0;
  std::optional<std::int64_t> tax;  // only when the credit carries tax
};

// The entry of a credit: a plain one moves its amount from income to receivable; an itemised one
// debits income per account, class and location, and the tax apart.
models::JournalEntry credit_entry(const models::CustomerCredit& credit, const CreditAccounts& accounts,
                                  double tax_total) {
  models::JournalEntry entry;
  entry.entry_date = credit.credit_date;
  entry.source_type = "customer_credit";
  entry.is_posted = true;
  // A credit without lines is the plain kind. It gives exactly two entry lines, so a credit of
  // 50.00 debits income 50.00 and credits receivable 50.00.
  if (credit.lines.empty()) {
    const std::string desc = fmt::format("Customer credit {}", credit.credit_number);
    entry.description = desc;
    auto first = new_journal_line(accounts.income, credit.amount, 0, 1, desc);
    first.location_id = credit.location_id;
    entry.lines.push_back(std::move(first));
    entry.lines.push_back(new_journal_line(accounts.receivable, 0, credit.amount, 2, desc));
    return entry;
  }
  const std::string desc = fmt::format("Credit memo {}", credit.credit_number);
  entry.description = desc;
  std::vector<core::EntryShare> shares;
  // The income account is read without a test because price_line has already filled it on every
  // line. Lines that reach this point unpriced would break that.
  for (const auto& l : credit.lines)
    shares.push_back({*l.income_account_id, l.class_id, l.location_id, *money::to_cents(l.amount)});
  entry.lines = core::summed_lines(shares, core::ShareOrder::FirstMet, true, 1, desc);
  // Numbering goes on after the income lines, however many the shares were summed into, so the tax
  // and receivable lines come last.
  auto order = static_cast<std::int32_t>(entry.lines.size()) + 1;
  if (accounts.tax) entry.lines.push_back(new_journal_line(*accounts.tax, tax_total, 0, order++, desc + " tax"));
  // The credit's amount is the sum of the line amounts and taxes, which is what makes the entry
  // balance: debits of 59.97, 40.03 and 8.25 tax stand against 108.25 here.
  entry.lines.push_back(new_journal_line(accounts.receivable, 0, credit.amount, order, desc));
  return entry;
}

// Numbers the lines from 1 by their place in the vector and stops at the first failed insert. The
// amounts must already be priced, as they are stored as given.
Status insert_credit_lines(db::Connection& c, std::int64_t credit_id,
                           const std::vector<models::CustomerCreditLine>& lines) {
  std::int64_t n = 0;
  for (const auto& l : lines)
    if (auto r = db::execute(c,
                             "INSERT INTO customer_credit_lines (credit_id, line_order, product_id, service_id, "
                             "description, quantity, unit_price, amount, income_account_id, class_id, tax_rate_id, "
                             "tax_amount, restock, location_id) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                             credit_id, ++n, l.product_id, l.service_id, l.description, l.quantity, l.unit_price,
                             l.amount, l.income_account_id, l.class_id, l.tax_rate_id, l.tax_amount,
                             l.restock ? 1 : 0, l.location_id);
        !r)
      return r;
  return {};
}

// The goods a credit puts back on the shelf, signed as `sign` says.
std::vector<core::StockMove> restocked(const std::vector<models::CustomerCreditLine>& lines, double sign) {
  // A line of 3 marked for restock gives +3 when the credit is issued and -3 when it is voided, so
  // the two cancel out. Lines not marked, or without a product, move nothing.
  std::vector<core::StockMove> moves;
  for (const auto& l : lines)
    if (l.restock && l.product_id) moves.push_back({*l.product_id, sign * l.quantity});
  return moves;
}

}  // namespace

// Works on its own copy of the credit: prices and accounts are settled first, and the transaction
// then writes the credit, its entry, its lines, its tax rows and the stock moves, in that order.
Result<std::int64_t> create_customer_credit(db::Database& db, models::CustomerCredit credit) {
  // Trimmed first so that a number made only of spaces counts as blank further down.
  credit.credit_number = std::string(unicode::trim_white_space(credit.credit_number));
  const bool itemised = !credit.lines.empty();
  TaxSetting tax;
  if (!itemised) {
    auto amount = core::positive_credit_amount(credit.amount);
    if (!amount) return fail(amount.error());
    credit.amount = *amount;
  } else {
    auto setting = read_tax_setting(db, credit.customer_id);
    if (!setting) return fail(setting.error());
    tax = std::move(*setting);
  }
  CreditAccounts accounts;
  // This must be known before the lines are priced, since they fall back to it when neither they
  // nor their item names an account.
  auto income = core::named_or_system_account(db, credit.income_account_id, "sales_revenue");
  if (!income) return fail(income.error());
  accounts.income = *income;
  double tax_total = 0;
  if (itemised) {
    std::int64_t sum_cents = 0;
    std::int64_t tax_cents = 0;
    for (std::size_t i = 0; i < credit.lines.size(); ++i) {
      // The line is taken by reference, so the priced values are the ones that are later posted
      // and stored.
      auto& l = credit.lines[i];
      if (auto r = price_line(db, l, i + 1, tax, accounts.income, credit.location_id); !r) return fail(r.error());
      sum_cents += *money::to_cents(l.amount);
      tax_cents += *money::to_cents(l.tax_amount);
    }
    tax_total = money::from_cents(tax_cents);
    // For an itemised credit the total replaces whatever amount the caller sent, which keeps the
    // header equal to its lines.
    auto total = core::credit_total(sum_cents + tax_cents);
    if (!total) return fail(total.error());
    credit.amount = *total;
  }
  auto receivable = account_service::find_role_account_id(db, "accounts_receivable");
  if (!receivable) return fail(receivable.error());
  accounts.receivable = *receivable;
  // The tax account is looked up only when there is tax to post, so an untaxed credit can be
  // issued without one being set up.
  if (money::is_positive(tax_total)) {
    auto t = account_service::find_role_account_id(db, "sales_tax_payable");
    if (!t) return fail(t.error());
    accounts.tax = *t;
  }

  // Declared outside the transaction's function so that the new id is still there to return once
  // it has finished.
  std::int64_t credit_id = 0;
  auto done = db::in_transaction(db, [&](db::Connection& c) -> Status {
    if (auto r = core::number_if_blank(c, CreditBook::Customer, "CC-", credit.credit_number); !r) return r;
    // Built after the number is settled, because the entry's descriptions carry it.
    models::JournalEntry entry = credit_entry(credit, accounts, tax_total);
    // The credit first, so that an itemised credit's entry is posted whole, carrying the credit
    // and its customer (a plain credit's entry names neither).
    auto made = db::insert(c,
                           "INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount, "
                           "applied_amount, income_account_id, status, notes, tax_amount, location_id) "
                           "VALUES (?1, ?2, ?3, ?4, 0, ?5, 'open', ?6, ?7, ?8)",
                           credit.credit_number, credit.customer_id, credit.credit_date, credit.amount,
                           accounts.income, credit.notes, tax_total, credit.location_id);
    if (!made) return fail(made.error());
    credit_id = *made;
    if (itemised) {
      entry.source_id = credit_id;
      entry.customer_id = credit.customer_id;
    }
    if (auto r = credit_service::post_customer_credit_entry(db, c, credit_id, std::move(entry)); !r) return r;
    // A plain credit is complete here, having no lines, tax rows or goods to write.
    if (!itemised) return {};
    if (auto r = insert_credit_lines(c, credit_id, credit.lines); !r) return r;
    // An exempt customer's lines may still carry a rate id. Without this test they would write
    // rows with a taxable amount and zero tax.
    if (!tax.exempt)
      if (auto r = write_credit_tax_rows(c, credit_id, credit.credit_date, credit.lines, tax.rates); !r) return r;
    // Stock moves last, when the credit's id and number are both known. Its result becomes the
    // result of the whole transaction.
    return core::move_stock(db, restocked(credit.lines, 1), "return", "customer_credit", credit_id,
                            fmt::format("Returned by the customer \u2014 credit memo {}", credit.credit_number));
  });
  if (!done) return fail(done.error());
  return credit_id;
}

// Can be run again at will, since it starts from no rows each time. A caller that must keep the
// old rows when a later step fails has to supply the transaction itself.
Status rebuild_customer_credit_sales_tax(db::Database& db, std::int64_t credit_id) {
  auto c = db.lock();
  // The delete comes before the tests below, so a credit that should have no tax rows loses any it
  // had.
  if (auto r = db::execute(c, "DELETE FROM customer_credit_tax WHERE credit_id = ?1", credit_id); !r) return r;
  // The credit's date while it stands, is no write-off and its customer is not exempt.
  auto date = db::query_one(
      c,
      "SELECT cc.credit_date FROM customer_credits cc JOIN customers cu ON cu.id = cc.customer_id "
      "WHERE cc.id = ?1 AND cc.journal_entry_id IS NOT NULL AND COALESCE(cc.status, '') <> 'void' "
      "AND COALESCE(cc.is_write_off, 0) = 0 AND COALESCE(cu.tax_exempt, 0) = 0",
      [](const db::Statement& st) { return st.get_text(0); }, credit_id);
  if (!date) return fail(date.error());
  // No date means that a condition of the query failed, which includes a credit with no journal
  // entry, so nothing is written back.
  if (!*date) return {};
  // A plain credit has no lines, so the loop over them writes no rows for it either.
  auto lines = load_customer_credit_line_rows(db, credit_id);
  if (!lines) return fail(lines.error());
  auto rates = tax_rate_service::query_active_tax_rates(db);
  if (!rates) return fail(rates.error());
  return write_credit_tax_rows(c, credit_id, **date, *lines, *rates);
}

// Prepares only the wording and the facts of the refund. The balance check and the posting are
// left to the shared refund routine.
Status refund_customer_credit_balance(db::Database& db, const models::CustomerCreditRefund& refund) {
  // Stays empty for a method not listed below, and the description then simply leaves the method
  // out.
  std::string phrase;
  if (refund.method == "cash") phrase = " in cash";
  else if (refund.method == "check") phrase = " by check";
  else if (refund.method == "credit_card") phrase = " to card";
  else if (refund.method == "bank_transfer") phrase = " by transfer";
  // The trimmed text serves the description only; the refund itself carries the reference as it
  // was given.
  const std::string reference = refund.reference ? std::string(unicode::trim_white_space(*refund.reference)) : "";
  // The credit's number is not known here, so the wording is passed on as a function of it. For
  // example, it gives "Refund of customer credit CC-1001 by check (4471)". It refers to local
  // variables and must not be kept beyond this call.
  auto describe = [&](const std::string& number) {
    std::string desc = fmt::format("Refund of customer credit {}{}", number, phrase);
    if (!reference.empty()) desc += fmt::format(" ({})", reference);
    return desc;
  };
  const core::Refund paid{core::kCustomerRefund, refund.credit_id, refund.amount, refund.refund_date,
                          refund.bank_account_id, describe, refund.method, refund.reference};
  return core::refund_credit(db, paid);
}

// The credit is read inside the transaction, so the amounts tested for use belong to the same unit
// of work as the reversal.
Status void_customer_credit_memo(db::Database& db, std::int64_t credit_id) {
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto credit = load_customer_credit_lines(db, credit_id);
    if (!credit) return fail(credit.error());
    // Voiding twice succeeds without doing anything, so the entry is not reversed again and the
    // goods do not leave stock a second time.
    if (credit->voided_at || credit->status == "void") return {};
    if (credit->is_write_off)
      return fail(AppError::validation("This is a bad-debt write-off; reverse it from the invoice instead."));
    // The voided flag can be a plain false because a void credit has already returned above.
    const core::StoredCredit stored{.amount = credit->amount,
                                    .applied = credit->applied_amount,
                                    .refunded = credit->refunded_amount,
                                    .number = credit->credit_number,
                                    .status = credit->status,
                                    .party_id = credit->customer_id,
                                    .prepayment = false,
                                    .voided = false,
                                    .entry_id = credit->journal_entry_id};
    // This comes before the other changes, so a credit that was applied or refunded is refused
    // before its stock and tax rows are touched.
    if (auto r = core::reverse_unused(db, stored,
                                      "Credit {} has been applied or refunded ({:.2f} applied, {:.2f} refunded). "
                                      "Remove those first, then void it.",
                                      fmt::format("Void credit memo {}", credit->credit_number));
        !r)
      return r;
    if (auto r = core::move_stock(db, restocked(credit->lines, -1), "void", "customer_credit", credit_id, std::nullopt);
        !r)
      return r;
    if (auto r = db::execute(c, "DELETE FROM customer_credit_tax WHERE credit_id = ?1", credit_id); !r) return r;
    // The status changes last, after the entry, stock and tax rows have been undone.
    return core::mark_void(c, CreditBook::Customer, credit_id);
  });
}

}  // namespace velquorn::credit_service
