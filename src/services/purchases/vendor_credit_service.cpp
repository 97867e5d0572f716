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
#include "services/catalog/stock_service.h"
#include "services/ledger/account_service.h"
#include "services/ledger/currency_service.h"
#include "services/ledger/ledger_service.h"
#include "services/purchases/vendor_payment_service.h"
#include "services/sales/credit_service.h"

namespace velquorn::credit_service {

namespace {

using money::round_cents;

// A figure for a message: to the cent, and never "-0.00" for what rounds to nothing.
double shown(double amount) { return round_cents(amount) + 0.0; }

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  auto t = unicode::trim_white_space(*v);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

struct StoredCredit {
  double amount = 0, applied = 0, refunded = 0;
  std::string number, status;
  std::int64_t vendor_id = 0;
};

// The credit's figures, read inside the caller's transaction.
Result<std::optional<StoredCredit>> read_vendor_credit(db::Connection& c, std::int64_t id) {
  return db::query_one(
      c,
      "SELECT amount, applied_amount, COALESCE(refunded_amount, 0), credit_number, "
      "COALESCE(status, ''), vendor_id FROM vendor_credits WHERE id = ?1",
      [](const db::Statement& st) -> Result<StoredCredit> {
        auto a = st.get_real(0);
        auto ap = st.get_real(1);
        auto rf = st.get_real(2);
        auto n = st.get_text(3);
        auto s = st.get_text(4);
        auto v = st.get_int64(5);
        if (!a || !ap || !rf || !n || !s || !v) return fail(AppError::database("Could not read the vendor credit"));
        return StoredCredit{*a, *ap, *rf, *n, *s, *v};
      },
      id);
}

}  // namespace

Result<std::int64_t> create_vendor_credit(db::Database& db, models::VendorCredit credit) {
  credit.credit_number = std::string(unicode::trim_white_space(credit.credit_number));
  const bool itemised = !credit.lines.empty();
  std::int64_t stored_account = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> credit_lines;  // account, cents; by account id
  if (!itemised) {
    if (!(credit.amount > 0)) return fail(AppError::validation("Credit amount must be positive"));
    if (auto r = money::check_amount(credit.amount, "Credit amount"); !r) return fail(r.error());
    credit.amount = round_cents(credit.amount);
    if (!(credit.amount > 0)) return fail(AppError::validation("Credit amount must be positive"));
    if (credit.expense_account_id) {
      stored_account = *credit.expense_account_id;
    } else {
      auto c = db.lock();
      std::optional<std::int64_t> found;
      auto def = db::query_one(c, "SELECT default_expense_account_id FROM vendors WHERE id = ?1",
                               [](const db::Statement& st) { return st.get_opt_int64(0); }, credit.vendor_id);
      if (def && *def && **def) found = ***def;
      if (!found) {
        auto other = db::query_int64(c, "SELECT id FROM accounts WHERE account_number = '6400'");
        if (other && *other) found = **other;
      }
      if (!found) return fail(AppError::validation("Choose the expense account this credit reduces."));
      stored_account = *found;
    }
    credit_lines.emplace_back(stored_account, *money::to_cents(credit.amount));
  } else {
    if (credit.expense_account_id) {
      stored_account = *credit.expense_account_id;
    } else {
      auto cogs = account_service::find_system_account_id(db, "5000");
      if (!cogs) return fail(cogs.error());
      stored_account = *cogs;
    }
    std::map<std::int64_t, std::int64_t> by_account;
    std::int64_t total = 0;
    for (auto& l : credit.lines) {
      l.description = std::string(unicode::trim_white_space(l.description));
      // A line is named by its description, quoted short.
      const std::string named = unicode::echoed(l.description);
      if (!(l.quantity > 0) || !money::is_bookable(l.quantity))
        return fail(AppError::validation(fmt::format("\"{}\": enter how many were sent back", named)));
      if (auto r = money::check_quantity(l.quantity, fmt::format("\"{}\": the quantity", named)); !r)
        return fail(r.error());
      if (!(l.unit_cost >= 0) || !money::is_bookable(l.unit_cost))
        return fail(AppError::validation(fmt::format("\"{}\": the cost cannot be negative", named)));
      if (auto r = money::check_amount(l.quantity * l.unit_cost, fmt::format("\"{}\" amount", named)); !r)
        return fail(r.error());
      l.amount = round_cents(l.quantity * l.unit_cost);
      if (!l.account_id) {
        if (l.product_id) {
          auto product = product_service::load_product(db, *l.product_id);
          if (!product)
            return fail(AppError::validation(fmt::format("\"{}\": that product no longer exists", named)));
          l.account_id = product->expense_account_id.value_or(stored_account);
        } else {
          l.account_id = stored_account;
        }
      }
      by_account[*l.account_id] += *money::to_cents(l.amount);
      total += *money::to_cents(l.amount);
    }
    credit.amount = static_cast<double>(total) / 100.0;
    if (!(credit.amount > 0)) return fail(AppError::validation("Credit amount must be positive"));
    if (auto r = money::check_amount(credit.amount, "Credit amount"); !r) return fail(r.error());
    credit_lines.assign(by_account.begin(), by_account.end());
  }
  auto payable = account_service::find_system_account_id(db, "2000");
  if (!payable) return fail(payable.error());

  std::int64_t credit_id = 0;
  auto done = db::in_transaction(db, [&](db::Connection& c) -> Status {
    if (credit.credit_number.empty()) {
      auto number = next_credit_number(c, CreditBook::Vendor, "VC-");
      if (!number) return fail(number.error());
      credit.credit_number = std::move(*number);
    }
    const std::string desc = fmt::format("Vendor credit {}", credit.credit_number);
    models::JournalEntry entry;
    entry.entry_date = credit.credit_date;
    entry.description = desc;
    entry.source_type = "vendor_credit";
    entry.is_posted = true;
    entry.lines.push_back(new_journal_line(*payable, credit.amount, 0, 1, desc));
    std::int32_t order = 2;
    for (const auto& [account, cents] : credit_lines)
      entry.lines.push_back(new_journal_line(account, 0, static_cast<double>(cents) / 100.0, order++, desc));
    auto entry_id = ledger_service::post(db, entry, ledger_service::kDocumentEntry);
    if (!entry_id) return fail(entry_id.error());
    if (auto r = db::execute(c,
                            "INSERT INTO vendor_credits (credit_number, vendor_id, credit_date, amount, "
                            "applied_amount, expense_account_id, status, notes, journal_entry_id) "
                            "VALUES (?1, ?2, ?3, ?4, 0, ?5, 'open', ?6, ?7)",
                            credit.credit_number, credit.vendor_id, credit.credit_date, credit.amount,
                            stored_account, credit.notes, *entry_id);
        !r)
      return r;
    credit_id = c.last_insert_rowid();
    for (const auto& l : credit.lines)
      if (auto r = db::execute(c,
                              "INSERT INTO vendor_credit_lines (credit_id, product_id, description, "
                              "quantity, unit_cost, account_id, amount) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                              credit_id, l.product_id, l.description, l.quantity, l.unit_cost,
                              l.account_id, l.amount);
          !r)
        return r;
    for (const auto& l : credit.lines) {
      if (!l.product_id) continue;
      const std::string notes = fmt::format("Returned to vendor \u2014 credit {}", credit.credit_number);
      if (auto r = stock_service::record_stock_adjustment(db, *l.product_id, -l.quantity, "vendor_return",
                                                          "vendor_credit", credit_id, notes);
          !r)
        return r;
    }
    return {};
  });
  if (!done) return fail(done.error());
  return credit_id;
}

Result<std::int64_t> record_prepayment(db::Database& db, models::VendorPrepayment p) {
  if (auto r = ledger_service::check_book_date(p.date, "Date"); !r) return fail(r.error());
  if (!(p.amount > 0)) return fail(AppError::validation("A prepayment needs an amount above zero."));
  if (auto r = money::check_amount(p.amount, "Amount"); !r) return fail(r.error());
  const double amount = round_cents(p.amount);
  if (!(amount > 0)) return fail(AppError::validation("A prepayment needs an amount above zero."));
  std::string vendor_name;
  {
    auto c = db.lock();
    auto name = db::query_one(c, "SELECT company_name FROM vendors WHERE id = ?1",
                              [](const db::Statement& st) { return st.get_text(0); }, p.vendor_id);
    if (!name || !*name) return fail(AppError::not_found(fmt::format("vendor {} not found", p.vendor_id)));
    vendor_name = std::move(**name);
  }
  auto bank = bank_account_service::resolve_bank_ledger_account(db, p.bank_account_id);
  if (!bank) return fail(bank.error());
  auto payable = account_service::find_system_account_id(db, "2000");
  if (!payable) return fail(payable.error());
  const auto reference = trimmed_or_none(p.reference_number);
  const auto memo = trimmed_or_none(p.memo);
  std::int64_t credit_id = 0;
  auto done = db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto number = next_credit_number(c, CreditBook::Vendor, "PRE-");
    if (!number) return fail(number.error());
    std::string desc = fmt::format("Prepayment {} \u2014 {}", *number, vendor_name);
    if (reference) desc = fmt::format("Check #{} \u2014 {}", *reference, desc);
    if (memo) desc += fmt::format(" ({})", *memo);
    // The credit first, so that its entry is posted whole, carrying the credit and its vendor.
    if (auto r = db::execute(c,
                            "INSERT INTO vendor_credits (credit_number, vendor_id, credit_date, amount, "
                            "applied_amount, status, notes, is_prepayment, "
                            "paid_from_bank_account_id, payment_method, reference_number) "
                            "VALUES (?1, ?2, ?3, ?4, 0, 'open', ?5, 1, ?6, ?7, ?8)",
                            *number, p.vendor_id, p.date, amount, memo, p.bank_account_id,
                            p.payment_method, reference);
        !r)
      return r;
    credit_id = c.last_insert_rowid();
    models::JournalEntry entry;
    entry.entry_date = p.date;
    entry.description = desc;
    entry.source_type = "vendor_prepayment";
    entry.source_id = credit_id;
    entry.vendor_id = p.vendor_id;
    entry.is_posted = true;
    entry.lines.push_back(new_journal_line(*payable, amount, 0, 1, desc));
    entry.lines.push_back(new_journal_line(*bank, 0, amount, 2, desc));
    auto entry_id = ledger_service::post(db, entry, ledger_service::kDocumentEntry);
    if (!entry_id) return fail(entry_id.error());
    return db::execute(c, "UPDATE vendor_credits SET journal_entry_id = ?1 WHERE id = ?2", *entry_id,
                      credit_id);
  });
  if (!done) return fail(done.error());
  return credit_id;
}

Status void_prepayment_credit(db::Database& db, std::int64_t credit_id) {
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    struct Row {
      std::string number;
      bool prepayment;
      bool voided;
      double applied, refunded;
      std::optional<std::int64_t> entry;
    };
    auto row = db::found_or(
        db::query_one(
            c,
            "SELECT credit_number, COALESCE(is_prepayment, 0), voided_at IS NOT NULL, applied_amount, "
            "COALESCE(refunded_amount, 0), journal_entry_id FROM vendor_credits WHERE id = ?1",
            [](const db::Statement& st) -> Result<Row> {
              auto n = st.get_text(0);
              auto p = st.get_int64(1);
              auto v = st.get_int64(2);
              auto a = st.get_real(3);
              auto r = st.get_real(4);
              auto e = st.get_opt_int64(5);
              if (!n || !p || !v || !a || !r || !e) return fail(AppError::database("Could not read the vendor credit"));
              return Row{*n, *p != 0, *v != 0, *a, *r, *e};
            },
            credit_id),
        AppError::not_found(fmt::format("vendor credit {} not found", credit_id)));
    if (!row) return fail(row.error());
    if (!row->prepayment) return fail(AppError::validation("Only a prepayment can be voided here."));
    if (row->voided) return {};
    if (money::is_positive(row->applied) || money::is_positive(row->refunded))
      return fail(AppError::validation(fmt::format(
          "Prepayment {} has been applied to bills or refunded ({:.2f} applied, {:.2f} refunded). "
          "Remove those first.",
          row->number, row->applied, row->refunded)));
    if (row->entry) {
      auto r = ledger_service::reverse_entry_for_correction(db, *row->entry,
                                                            fmt::format("Void prepayment {}", row->number));
      if (!r) return fail(r.error());
    }
    return db::execute(c,
                      "UPDATE vendor_credits SET status = 'void', voided_at = datetime('now'), "
                      "updated_at = datetime('now') WHERE id = ?1",
                      credit_id);
  });
}

Result<std::vector<models::VendorCredit>> list_vendor_credit_rows(db::Database& db,
                                                                  std::optional<std::int64_t> vendor_id) {
  auto c = db.lock();
  const std::string sql = fmt::format("{}{} ORDER BY vc.credit_date DESC, vc.id DESC", models::kVendorCreditSelect,
                                      vendor_id ? " WHERE vc.vendor_id = ?1" : "");
  auto st = c.prepare(sql);
  if (!st) return fail(st.error());
  if (vendor_id) st->bind_all(*vendor_id);
  auto credits = db::read_all(*st, models::map_row<models::VendorCredit>);
  if (!credits) return fail(credits.error());
  if (credits->empty()) return credits;
  // Every credit's lines in one statement, handed out by credit id.
  auto lines = c.prepare(fmt::format(
      "SELECT {}, credit_id FROM vendor_credit_lines WHERE credit_id IN (SELECT value FROM json_each(?1)) "
      "ORDER BY credit_id, id",
      models::kVendorCreditLineColumns));
  if (!lines) return fail(lines.error());
  std::vector<std::int64_t> ids;
  ids.reserve(credits->size());
  for (const auto& cr : *credits) ids.push_back(*cr.id);
  lines->bind_all(db::id_list(ids));
  std::map<std::int64_t, std::vector<models::VendorCreditLine>> by_credit;
  auto walked = db::each_row(*lines, [&](db::Statement&) -> Status {
    auto line = models::map_row<models::VendorCreditLine>(*lines);
    if (!line) return fail(line.error());
    auto owner = lines->get_int64(7);
    if (!owner) return fail(owner.error());
    by_credit[*owner].push_back(std::move(*line));
    return {};
  });
  if (!walked) return fail(walked.error());
  for (auto& cr : *credits)
    if (auto it = by_credit.find(*cr.id); it != by_credit.end()) cr.lines = std::move(it->second);
  return credits;
}

Status refund_vendor_credit_balance(db::Database& db, std::int64_t credit_id, double amount,
                                    std::string_view refund_date, std::optional<std::int64_t> bank_account_id) {
  if (!(amount > 0)) return fail(AppError::validation("Refund amount must be positive"));
  if (auto r = money::check_amount(amount, "Refund amount"); !r) return r;
  if (auto r = ledger_service::check_book_date(refund_date, "Refund date"); !r) return r;
  auto payable = account_service::find_system_account_id(db, "2000");
  if (!payable) return fail(payable.error());
  auto deposit = bank_account_id ? bank_account_service::resolve_bank_ledger_account(db, *bank_account_id)
                                 : account_service::find_system_account_id(db, "1010");
  if (!deposit) return fail(deposit.error());
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto credit = db::found_or(read_vendor_credit(c, credit_id),
                               AppError::not_found(fmt::format("Vendor credit {} not found", credit_id)));
    if (!credit) return fail(credit.error());
    if (credit->status == "void") return fail(AppError::validation("That credit has been voided."));
    const double remaining = credit->amount - credit->applied - credit->refunded;
    if (money::exceeds(amount, remaining))
      return fail(AppError::validation(fmt::format(
          "Only {:.2f} of this credit is still outstanding \u2014 {:.2f} has been applied to bills and "
          "{:.2f} already refunded.",
          shown(remaining), shown(credit->applied), shown(credit->refunded))));
    const double cents = round_cents(amount);
    const std::string desc = fmt::format("Refund of vendor credit {}", credit->number);
    models::JournalEntry entry;
    entry.entry_date = std::string(refund_date);
    entry.description = desc;
    entry.source_type = "vendor_credit_refund";
    entry.source_id = credit_id;
    entry.is_posted = true;
    entry.lines.push_back(new_journal_line(*deposit, cents, 0, 1, desc));
    entry.lines.push_back(new_journal_line(*payable, 0, cents, 2, desc));
    auto entry_id = ledger_service::post(db, entry, ledger_service::kDocumentEntry);
    if (!entry_id) return fail(entry_id.error());
    const double refunded = round_cents(credit->refunded + cents);
    const char* status = !money::is_positive(credit->amount - credit->applied - refunded) ? "refunded" : "open";
    return db::execute(c,
                      "UPDATE vendor_credits SET refunded_amount = ?1, refund_account_id = ?2, refund_date = ?3, "
                      "status = ?4, updated_at = datetime('now') WHERE id = ?5",
                      refunded, bank_account_id, std::string(refund_date), status, credit_id);
  });
}

Status apply_vendor_credit_to_bill(db::Database& db, std::int64_t credit_id, std::int64_t bill_id, double amount) {
  if (!(amount > 0)) return fail(AppError::validation("Apply amount must be positive"));
  if (auto r = money::check_amount(amount, "Apply amount"); !r) return r;
  const std::string home = currency_service::get_home_currency_code(db);
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto credit = db::found_or(read_vendor_credit(c, credit_id),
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
    if (bill->vendor_id != credit->vendor_id)
      return fail(AppError::validation(
          fmt::format("Credit {} and bill {} aren't the same vendor's.", credit->number, bill->number)));
    if (bill->status == "void" || bill->status == "paid")
      return fail(AppError::validation(fmt::format("Bill {} isn't open to take a credit.", bill->number)));
    if (!currency_service::is_home_currency(bill->currency, home))
      return fail(AppError::validation(fmt::format(
          "Bill {} is in {}; a credit carries no currency, so it applies only to bills in {}.", bill->number,
          bill->currency, home)));
    if (money::exceeds(amount, credit->amount - credit->applied - credit->refunded))
      return fail(AppError::validation("Amount exceeds the credit's remaining balance"));
    if (money::exceeds(amount, bill->balance)) return fail(AppError::validation("Amount exceeds the bill's balance"));
    // A bill brought in as history gets its entry before a credit is taken off it.
    if (auto r = bill_service::ensure_bill_entry(db, bill_id); !r) return r;
    const double cents = round_cents(amount);
    const double applied = round_cents(credit->applied + cents);
    const char* status = !money::is_positive(credit->amount - applied) ? "applied" : "open";
    if (auto r = db::execute(c,
                            "UPDATE vendor_credits SET applied_amount = ?1, status = ?2, updated_at = datetime('now') "
                            "WHERE id = ?3",
                            applied, status, credit_id);
        !r)
      return r;
    if (auto r = db::execute(c,
                            "INSERT INTO vendor_credit_applications (credit_id, bill_id, amount, applied_date) "
                            "VALUES (?1, ?2, ?3, MAX((SELECT credit_date FROM vendor_credits WHERE id = ?1), "
                            "(SELECT bill_date FROM bills WHERE id = ?2)))",
                            credit_id, bill_id, cents);
        !r)
      return r;
    return vendor_payment_service::refresh_bill_payment_status(db, bill_id);
  });
}

}  // namespace velquorn::credit_service
