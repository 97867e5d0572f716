// Issuing, refunding and voiding customer credit memos.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <tuple>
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
#include "services/banking/bank_account_service.h"
#include "services/catalog/stock_service.h"
#include "services/sales_tax/tax_rate_service.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/sales/credit_service.h"

namespace velquorn::credit_service {

namespace {

using money::round_cents;

// A figure for a message: to the cent, and never "-0.00" for what rounds to nothing.
double shown(double amount) { return round_cents(amount) + 0.0; }

// An income account named on a service or product row, only when it exists among the accounts.
std::optional<std::int64_t> item_income_account(db::Connection& c, bool service, std::int64_t id) {
  auto r = db::query_int64(
      c,
      service ? "SELECT a.id FROM services i JOIN accounts a ON a.id = i.income_account_id WHERE i.id = ?1"
              : "SELECT a.id FROM products i JOIN accounts a ON a.id = i.income_account_id WHERE i.id = ?1",
      id);
  if (!r || !*r) return std::nullopt;
  return **r;
}

// An amount the books take, rounded once to cents, and above zero.
Result<double> positive_credit_amount(double amount) {
  if (!(amount > 0)) return fail(AppError::validation("Credit amount must be positive"));
  if (auto r = money::check_amount(amount, "Credit amount"); !r) return fail(r.error());
  const double cents = round_cents(amount);
  if (!(cents > 0)) return fail(AppError::validation("Credit amount must be positive"));
  return cents;
}

// The credit's collected-tax rows: one per jurisdiction of its lines' active rates, the lines'
// amounts and taxes summed in cents. A line whose rate names no jurisdiction writes none.
Status write_credit_tax_rows(db::Connection& c, std::int64_t credit_id, const std::string& date,
                             const std::vector<models::CustomerCreditLine>& lines,
                             const std::vector<tax_rate_service::TaxRate>& rates) {
  struct Jurisdiction {
    std::int64_t id;
    std::int64_t taxable = 0, tax = 0;
  };
  std::vector<Jurisdiction> by_place;
  for (const auto& l : lines) {
    if (!l.tax_rate_id) continue;
    auto rate = std::find_if(rates.begin(), rates.end(), [&](const auto& r) { return r.id == l.tax_rate_id; });
    if (rate == rates.end() || !rate->jurisdiction_id) continue;
    auto it = std::find_if(by_place.begin(), by_place.end(),
                           [&](const auto& j) { return j.id == *rate->jurisdiction_id; });
    if (it == by_place.end()) {
      by_place.push_back(Jurisdiction{*rate->jurisdiction_id});
      it = std::prev(by_place.end());
    }
    it->taxable += *money::to_cents(l.amount);
    it->tax += *money::to_cents(l.tax_amount);
  }
  for (const auto& j : by_place) {
    auto tax_ins = c.prepare(
        "INSERT INTO customer_credit_tax (credit_id, jurisdiction_id, taxable_amount, tax_amount, "
        "credit_date) VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!tax_ins) return fail(tax_ins.error());
    tax_ins->bind_all(credit_id, j.id, static_cast<double>(j.taxable) / 100.0,
                      static_cast<double>(j.tax) / 100.0, date);
    if (auto r = tax_ins->run(); !r) return r;
  }
  return {};
}

}  // namespace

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

Result<std::string> next_credit_number(db::Connection& c, CreditBook book, std::string_view prefix) {
  const std::string sql = fmt::format(
      "SELECT MAX(CAST(SUBSTR(credit_number, {}) AS INTEGER)) FROM {} WHERE credit_number LIKE ?1",
      prefix.size() + 1, book == CreditBook::Customer ? "customer_credits" : "vendor_credits");
  auto top = db::query_one(c, sql, [](const db::Statement& st) { return st.get_opt_int64(0); },
                           std::string(prefix) + "%");
  if (!top) return fail(top.error());
  const std::int64_t n = (*top && **top) ? ***top + 1 : 1001;
  return fmt::format("{}{}", prefix, n);
}

Result<std::int64_t> create_customer_credit(db::Database& db, models::CustomerCredit credit) {
  credit.credit_number = std::string(unicode::trim_white_space(credit.credit_number));
  const bool itemised = !credit.lines.empty();
  bool tax_exempt = false;
  std::vector<tax_rate_service::TaxRate> rates;
  std::int64_t default_income = 0;
  double tax_total = 0;
  if (!itemised) {
    auto amount = positive_credit_amount(credit.amount);
    if (!amount) return fail(amount.error());
    credit.amount = *amount;
  } else {
    {
      auto c = db.lock();
      auto exempt = db::query_int64(c, "SELECT COALESCE(tax_exempt, 0) FROM customers WHERE id = ?1",
                                    credit.customer_id);
      if (!exempt) return fail(exempt.error());
      if (!*exempt)
        return fail(AppError::not_found(fmt::format("customer {} not found", credit.customer_id)));
      tax_exempt = **exempt != 0;
    }
    auto all = tax_rate_service::query_active_tax_rates(db);
    if (!all) return fail(all.error());
    rates = std::move(*all);
  }
  if (credit.income_account_id) {
    default_income = *credit.income_account_id;
  } else {
    auto income = account_service::find_system_account_id(db, "4000");
    if (!income) return fail(income.error());
    default_income = *income;
  }
  if (itemised) {
    std::int64_t sum_cents = 0;
    std::int64_t tax_cents = 0;
    for (std::size_t i = 0; i < credit.lines.size(); ++i) {
      auto& l = credit.lines[i];
      const auto n = i + 1;
      if (!(l.quantity > 0) || !(l.unit_price >= 0) || !money::is_bookable(l.quantity) ||
          !money::is_bookable(l.unit_price))
        return fail(AppError::validation(
            fmt::format("Line {} needs a quantity above zero and a price that isn't negative.", n)));
      l.description = std::string(unicode::trim_white_space(l.description));
      if (l.description.empty())
        return fail(AppError::validation(fmt::format("Line {} needs a description.", n)));
      if (l.restock && !l.product_id)
        return fail(AppError::validation(
            fmt::format("\"{}\": only a product can go back into stock.",
                        unicode::echoed(l.description))));
      if (auto r = money::check_quantity(l.quantity, fmt::format("Line {} quantity", n)); !r)
        return fail(r.error());
      if (auto r = money::check_amount(l.quantity * l.unit_price, fmt::format("Line {} amount", n)); !r)
        return fail(r.error());
      l.amount = round_cents(l.quantity * l.unit_price);
      l.tax_amount = 0;
      if (l.tax_rate_id && !tax_exempt) {
        for (const auto& rate : rates)
          if (rate.id == l.tax_rate_id) {
            l.tax_amount = round_cents(l.amount * rate.rate / 100.0);
            break;
          }
      }
      if (!l.income_account_id) {
        auto c = db.lock();
        std::optional<std::int64_t> found;
        if (l.service_id) found = item_income_account(c, true, *l.service_id);
        if (!found && l.product_id) found = item_income_account(c, false, *l.product_id);
        l.income_account_id = found.value_or(default_income);
      }
      if (!l.location_id) l.location_id = credit.location_id;
      sum_cents += *money::to_cents(l.amount);
      tax_cents += *money::to_cents(l.tax_amount);
    }
    tax_total = static_cast<double>(tax_cents) / 100.0;
    credit.amount = static_cast<double>(sum_cents + tax_cents) / 100.0;
    if (!(credit.amount > 0)) return fail(AppError::validation("Credit amount must be positive"));
    if (auto r = money::check_amount(credit.amount, "Credit amount"); !r) return fail(r.error());
  }
  auto receivable = account_service::find_system_account_id(db, "1100");
  if (!receivable) return fail(receivable.error());
  std::optional<std::int64_t> tax_account;
  if (money::is_positive(tax_total)) {
    auto t = account_service::find_system_account_id(db, "2200");
    if (!t) return fail(t.error());
    tax_account = *t;
  }

  std::int64_t credit_id = 0;
  auto done = db::in_transaction(db, [&](db::Connection& c) -> Status {
    if (credit.credit_number.empty()) {
      auto number = next_credit_number(c, CreditBook::Customer, "CC-");
      if (!number) return fail(number.error());
      credit.credit_number = std::move(*number);
    }
    models::JournalEntry entry;
    entry.entry_date = credit.credit_date;
    entry.source_type = "customer_credit";
    entry.is_posted = true;
    if (!itemised) {
      const std::string desc = fmt::format("Customer credit {}", credit.credit_number);
      entry.description = desc;
      auto first = new_journal_line(default_income, credit.amount, 0, 1, desc);
      first.location_id = credit.location_id;
      entry.lines.push_back(std::move(first));
      entry.lines.push_back(new_journal_line(*receivable, 0, credit.amount, 2, desc));
    } else {
      const std::string desc = fmt::format("Credit memo {}", credit.credit_number);
      entry.description = desc;
      using Key = std::tuple<std::int64_t, std::optional<std::int64_t>, std::optional<std::int64_t>>;
      std::vector<std::pair<Key, std::int64_t>> groups;  // in the order first met
      for (const auto& l : credit.lines) {
        Key key{*l.income_account_id, l.class_id, l.location_id};
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end()) groups.emplace_back(key, *money::to_cents(l.amount));
        else it->second += *money::to_cents(l.amount);
      }
      std::int32_t order = 1;
      for (const auto& [key, cents] : groups) {
        auto line = new_journal_line(std::get<0>(key), static_cast<double>(cents) / 100.0, 0, order++, desc);
        line.class_id = std::get<1>(key);
        line.location_id = std::get<2>(key);
        entry.lines.push_back(std::move(line));
      }
      if (tax_account)
        entry.lines.push_back(new_journal_line(*tax_account, tax_total, 0, order++, desc + " tax"));
      entry.lines.push_back(new_journal_line(*receivable, 0, credit.amount, order++, desc));
    }
    // The credit first, so that an itemised credit's entry is posted whole, carrying the credit
    // and its customer (a plain credit's entry names neither).
    auto ins = c.prepare(
        "INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount, applied_amount, "
        "income_account_id, status, notes, tax_amount, location_id) "
        "VALUES (?1, ?2, ?3, ?4, 0, ?5, 'open', ?6, ?7, ?8)");
    if (!ins) return fail(ins.error());
    ins->bind_all(credit.credit_number, credit.customer_id, credit.credit_date, credit.amount,
                  default_income, credit.notes, tax_total, credit.location_id);
    if (auto r = ins->run(); !r) return r;
    credit_id = c.last_insert_rowid();
    if (itemised) {
      entry.source_id = credit_id;
      entry.customer_id = credit.customer_id;
    }
    auto entry_id = ledger_service::post(db, entry, ledger_service::kDocumentEntry);
    if (!entry_id) return fail(entry_id.error());
    if (auto r = db::execute(c, "UPDATE customer_credits SET journal_entry_id = ?1 WHERE id = ?2", *entry_id,
                             credit_id);
        !r)
      return r;
    if (!itemised) return {};
    std::int64_t n = 0;
    for (const auto& l : credit.lines) {
      auto line_ins = c.prepare(
          "INSERT INTO customer_credit_lines (credit_id, line_order, product_id, service_id, description, "
          "quantity, unit_price, amount, income_account_id, class_id, tax_rate_id, tax_amount, restock, "
          "location_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
      if (!line_ins) return fail(line_ins.error());
      line_ins->bind_all(credit_id, ++n, l.product_id, l.service_id, l.description, l.quantity,
                         l.unit_price, l.amount, l.income_account_id, l.class_id, l.tax_rate_id,
                         l.tax_amount, l.restock ? 1 : 0, l.location_id);
      if (auto r = line_ins->run(); !r) return r;
    }
    if (!tax_exempt)
      if (auto r = write_credit_tax_rows(c, credit_id, credit.credit_date, credit.lines, rates); !r) return r;
    for (const auto& l : credit.lines) {
      if (!l.restock || !l.product_id) continue;
      const std::string notes = fmt::format("Returned by the customer \u2014 credit memo {}", credit.credit_number);
      if (auto r = stock_service::record_stock_adjustment(db, *l.product_id, l.quantity, "return",
                                                          "customer_credit", credit_id, notes);
          !r)
        return r;
    }
    return {};
  });
  if (!done) return fail(done.error());
  return credit_id;
}

Status rebuild_customer_credit_sales_tax(db::Database& db, std::int64_t credit_id) {
  auto c = db.lock();
  if (auto r = db::execute(c, "DELETE FROM customer_credit_tax WHERE credit_id = ?1", credit_id); !r) return r;
  // The credit's date while it stands, is no write-off and its customer is not exempt.
  auto date = db::query_one(
      c,
      "SELECT cc.credit_date FROM customer_credits cc JOIN customers cu ON cu.id = cc.customer_id "
      "WHERE cc.id = ?1 AND cc.journal_entry_id IS NOT NULL AND COALESCE(cc.status, '') <> 'void' "
      "AND COALESCE(cc.is_write_off, 0) = 0 AND COALESCE(cu.tax_exempt, 0) = 0",
      [](const db::Statement& st) { return st.get_text(0); }, credit_id);
  if (!date) return fail(date.error());
  if (!*date) return {};
  auto lines = load_customer_credit_line_rows(db, credit_id);
  if (!lines) return fail(lines.error());
  auto rates = tax_rate_service::query_active_tax_rates(db);
  if (!rates) return fail(rates.error());
  return write_credit_tax_rows(c, credit_id, **date, *lines, *rates);
}

Status refund_customer_credit_balance(db::Database& db, const models::CustomerCreditRefund& refund) {
  if (!(refund.amount > 0)) return fail(AppError::validation("Refund amount must be positive"));
  if (auto r = money::check_amount(refund.amount, "Refund amount"); !r) return r;
  if (auto r = ledger_service::check_book_date(refund.refund_date, "Refund date"); !r) return r;
  auto receivable = account_service::find_system_account_id(db, "1100");
  if (!receivable) return fail(receivable.error());
  auto paying = refund.bank_account_id
                    ? bank_account_service::resolve_bank_ledger_account(db, *refund.bank_account_id)
                    : account_service::find_system_account_id(db, "1010");
  if (!paying) return fail(paying.error());
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    struct Credit {
      double amount, applied, refunded;
      std::string number, status;
      std::int64_t customer_id;
    };
    auto credit = db::found_or(
        db::query_one(
            c,
            "SELECT amount, applied_amount, COALESCE(refunded_amount, 0), credit_number, customer_id, "
            "COALESCE(status, '') FROM customer_credits WHERE id = ?1",
            [](const db::Statement& st) -> Result<Credit> {
              auto a = st.get_real(0);
              auto ap = st.get_real(1);
              auto rf = st.get_real(2);
              auto n = st.get_text(3);
              auto cu = st.get_int64(4);
              auto s = st.get_text(5);
              if (!a || !ap || !rf || !n || !cu || !s) return fail(AppError::database("Could not read the credit"));
              return Credit{*a, *ap, *rf, *n, *s, *cu};
            },
            refund.credit_id),
        AppError::not_found(fmt::format("Customer credit {} not found", refund.credit_id)));
    if (!credit) return fail(credit.error());
    if (credit->status == "void") return fail(AppError::validation("That credit has been voided."));
    const double remaining = credit->amount - credit->applied - credit->refunded;
    if (money::exceeds(refund.amount, remaining))
      return fail(AppError::validation(fmt::format(
          "Only {:.2f} of this credit is still available \u2014 {:.2f} has been applied to invoices "
          "and {:.2f} already refunded.",
          shown(remaining), shown(credit->applied), shown(credit->refunded))));
    const double amount = round_cents(refund.amount);
    std::string phrase;
    if (refund.method == "cash") phrase = " in cash";
    else if (refund.method == "check") phrase = " by check";
    else if (refund.method == "credit_card") phrase = " to card";
    else if (refund.method == "bank_transfer") phrase = " by transfer";
    std::string desc = fmt::format("Refund of customer credit {}{}", credit->number, phrase);
    const std::string reference = refund.reference ? std::string(unicode::trim_white_space(*refund.reference)) : "";
    if (!reference.empty()) desc += fmt::format(" ({})", reference);
    models::JournalEntry entry;
    entry.entry_date = refund.refund_date;
    entry.description = desc;
    entry.source_type = "customer_credit_refund";
    entry.source_id = refund.credit_id;
    entry.is_posted = true;
    entry.lines.push_back(new_journal_line(*receivable, amount, 0, 1, desc));
    entry.lines.push_back(new_journal_line(*paying, 0, amount, 2, desc));
    entry.customer_id = credit->customer_id;
    auto entry_id = ledger_service::post(db, entry, ledger_service::kDocumentEntry);
    if (!entry_id) return fail(entry_id.error());
    const double refunded = round_cents(credit->refunded + amount);
    const char* status = !money::is_positive(credit->amount - credit->applied - refunded) ? "refunded" : "open";
    auto st = c.prepare(
        "UPDATE customer_credits SET refunded_amount = ?1, refund_account_id = ?2, refund_date = ?3, "
        "refund_method = ?4, refund_reference = ?5, status = ?6, updated_at = datetime('now') WHERE id = ?7");
    if (!st) return fail(st.error());
    st->bind_all(refunded, refund.bank_account_id, refund.refund_date, refund.method, refund.reference,
                 status, refund.credit_id);
    return st->run();
  });
}

Status void_customer_credit_memo(db::Database& db, std::int64_t credit_id) {
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto credit = load_customer_credit_lines(db, credit_id);
    if (!credit) return fail(credit.error());
    if (credit->voided_at || credit->status == "void") return {};
    if (credit->is_write_off)
      return fail(AppError::validation("This is a bad-debt write-off; reverse it from the invoice instead."));
    if (money::is_positive(credit->applied_amount) || money::is_positive(credit->refunded_amount))
      return fail(AppError::validation(fmt::format(
          "Credit {} has been applied or refunded ({:.2f} applied, {:.2f} refunded). Remove those "
          "first, then void it.",
          credit->credit_number, credit->applied_amount, credit->refunded_amount)));
    if (credit->journal_entry_id) {
      auto r = ledger_service::reverse_entry_for_correction(
          db, *credit->journal_entry_id, fmt::format("Void credit memo {}", credit->credit_number));
      if (!r) return fail(r.error());
    }
    for (const auto& l : credit->lines) {
      if (!l.restock || !l.product_id) continue;
      if (auto r = stock_service::record_stock_adjustment(db, *l.product_id, -l.quantity, "void",
                                                          "customer_credit", credit_id, std::nullopt);
          !r)
        return r;
    }
    for (const char* sql : {"DELETE FROM customer_credit_tax WHERE credit_id = ?1",
                            "UPDATE customer_credits SET status = 'void', voided_at = datetime('now'), "
                            "updated_at = datetime('now') WHERE id = ?1"}) {
      auto st = c.prepare(sql);
      if (!st) return fail(st.error());
      st->bind_all(credit_id);
      if (auto r = st->run(); !r) return r;
    }
    return {};
  });
}

}  // namespace velquorn::credit_service
