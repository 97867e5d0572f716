/*
 * Builds the journal entries for bills, bill payments, refunds of voided bills and vendor
 * payments, and hands them to the ledger service to post. Bill amounts are in the bill's currency
 * and are multiplied by an exchange rate and rounded to cents line by line, while vendor payment
 * amounts are used as given. Accounts are looked up by role, and a failed lookup returns its error
 * before anything is posted. The bill's own rate values accounts payable in the bill, payment and
 * refund entries, so what a bill put there comes off at the same rate.
 */
#include "services/purchases/bill_postings.h"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "common/money.h"
#include "services/banking/bank_account_service.h"
#include "services/ledger/account_service.h"
#include "services/currency/currency_service.h"
#include "services/ledger/document_entry_shapes.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::bill_postings {

namespace {

using ledger_service::kDocumentEntry;
// Checked as a fresh entry, numbered by the posting core.
constexpr ledger_service::PostOptions kNewNumberedEntry{.fresh = true, .system_number = true};
using models::Bill;
using models::JournalEntry;
using models::JournalEntryLine;

using ledger_service::shapes::header;
using ledger_service::shapes::line;

// Numbers lines from 1 by their position, so it has to run after the last line is added.
void number_lines(std::vector<JournalEntryLine>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].line_order = static_cast<std::int32_t>(i + 1);
}

// Every bill entry gets its rate through here, so an unusable rate stops the entry with an error
// that names the bill.
Result<double> bill_rate(const Bill& bill) {
  return currency_service::require_usable_exchange_rate(bill.exchange_rate,
                                                       fmt::format("Bill {}", bill.bill_number));
}

// Gives the ledger account behind the chosen bank account, or the account with the "checking" role
// when the payment names none.
Result<std::int64_t> bank_side(db::Database& db, std::optional<std::int64_t> bank_account_id) {
  return bank_account_id ? bank_account_service::resolve_bank_ledger_account(db, *bank_account_id)
                         : account_service::find_role_account_id(db, "checking");
}

}  // namespace

// Any failure to find the discount role falls back to cost of goods sold; only when that lookup
// fails as well does the caller see an error.
Result<std::int64_t> purchase_discount_account(db::Database& db) {
  auto found = account_service::find_role_account_id(db, "purchase_discounts");
  if (found) return found;
  return account_service::find_role_account_id(db, "cost_of_goods_sold");
}

// Builds the entry without posting it: a debit for each bill line that isn't zero, one for any
// remainder, and a single credit to payables.
Result<JournalEntry> build_bill_entry_lines(db::Database& db, const Bill& bill) {
  auto payable = account_service::find_role_account_id(db, "accounts_payable");
  if (!payable) return fail(payable.error());
  auto rate = bill_rate(bill);
  if (!rate) return fail(rate.error());
  std::vector<JournalEntryLine> lines;
  double used = 0;
  for (const auto& l : bill.line_items) {
    if (money::is_zero(l.line_total)) continue;
    lines.push_back(line(l.account_id, money::round_cents(l.line_total * *rate), 0,
                         fmt::format("Bill {} - {}", bill.bill_number, l.description), l.class_id,
                         l.location_id));
    // Kept in the bill's currency and unrounded, since it is compared with `bill.total` before
    // conversion.
    used += l.line_total;
  }
  // Whatever the lines don't explain goes to the first line's account, class and location: a total
  // of 108.25 over lines of 100.00 adds a line of 8.25. The pointer is null for a bill without
  // lines, and the payable account is then used.
  if (!money::within_half_cent(bill.total - used)) {
    const auto* first = bill.line_items.empty() ? nullptr : &bill.line_items.front();
    lines.push_back(line(first ? first->account_id : *payable, money::round_cents((bill.total - used) * *rate),
                         0, fmt::format("Bill {} - tax/other", bill.bill_number),
                         first ? first->class_id : std::nullopt,
                         first ? first->location_id : std::nullopt));
  }
  // The payable side is what the converted lines add up to, so the entry balances whatever the
  // rate; at a rate of 1 with lines in cents it is the total itself.
  double net = 0;
  // At a rate of 1.1, two lines of 10.04 become 11.04 each, so payables get 22.08, whereas
  // converting the total of 20.08 directly would give 22.09 and leave the entry a cent out.
  for (const auto& l : lines) net += l.debit_amount - l.credit_amount;
  lines.push_back(line(*payable, 0, money::round_cents(net),
                       fmt::format("Bill {} - Accounts Payable", bill.bill_number)));
  number_lines(lines);
  JournalEntry e = header(bill.bill_date,
                          fmt::format("Bill {} - {}", bill.bill_number, bill.vendor_name.value_or("")),
                          "bill", bill.id);
  e.lines = std::move(lines);
  return e;
}

Result<std::int64_t> post_bill_entry(db::Database& db, const Bill& bill) {
  auto entry = build_bill_entry_lines(db, bill);
  if (!entry) return fail(entry.error());
  return ledger_service::post(db, std::move(*entry), kDocumentEntry);
}

// Clears payables at the bill's rate but takes the money from the bank at the payment date's rate;
// the gap between the two is booked as an exchange difference.
Result<std::int64_t> post_bill_payment_entry(db::Database& db, const Bill& bill,
                                             std::int64_t payment_id,
                                             const models::BillPayment& p) {
  auto payable = account_service::find_role_account_id(db, "accounts_payable");
  if (!payable) return fail(payable.error());
  auto booked = bill_rate(bill);
  if (!booked) return fail(booked.error());
  const std::string home = currency_service::get_home_currency_code(db);
  // Starts at the bill's rate and changes only for a foreign-currency bill with a positive rate
  // found for the payment date. Otherwise both rates are equal and no exchange line arises.
  double settle = *booked;
  if (!currency_service::is_home_currency(bill.currency_code, home)) {
    auto found = currency_service::find_exchange_rate_for_date(db, bill.currency_code, home,
                                                              p.payment_date);
    if (found && found->rate > 0) settle = found->rate;
  }
  auto bank = bank_side(db, p.bank_account_id);
  if (!bank) return fail(bank.error());
  // A negative discount counts as none, and one that rounds to zero adds no line and needs no
  // discount account.
  const double d = std::max(0.0, money::round_cents(p.discount_amount));
  std::optional<std::int64_t> discount_account;
  if (money::is_positive(d)) {
    auto found = purchase_discount_account(db);
    if (!found) return fail(found.error());
    discount_account = *found;
  }
  // Both sides are rounded before subtracting, so the difference fits the cents on the bank line.
  // Paying 100.00 booked at 1.10 and settled at 1.05 gives 110.00 - 105.00 = 5.00, a gain; settled
  // at 1.20 it gives -10.00, a loss.
  const double x = money::round_cents(money::round_cents(*booked * p.amount) - money::round_cents(settle * p.amount));
  std::optional<std::int64_t> fx_account;
  // The exchange account is looked up only when there is a difference, so home-currency payments
  // work without that role being set.
  if (!money::within_half_cent(x)) {
    auto found = account_service::find_role_account_id(db, "fx_gain_loss");
    if (!found) return fail(found.error());
    fx_account = *found;
  }
  const std::string memo = fmt::format("Payment for Bill {}", bill.bill_number);
  JournalEntry e = header(p.payment_date, memo, "bill_payment", payment_id);
  // The discount clears payables along with the cash: with 100.00 paid, a 2.00 discount and a rate
  // of 1.10, the debit is 112.20.
  e.lines.push_back(line(*payable, money::round_cents(*booked * (p.amount + d)), 0, memo));
  e.lines.push_back(line(*bank, 0, money::round_cents(settle * p.amount), memo));
  e.lines.back().line_order = 2;
  e.lines.front().line_order = 1;
  if (discount_account) {
    e.lines.push_back(line(*discount_account, 0, money::round_cents(*booked * d),
                           fmt::format("Early-payment discount on Bill {}", bill.bill_number)));
    e.lines.back().line_order = 3;
  }
  if (fx_account) {
    e.lines.push_back(line(*fx_account, 0, x,
                           fmt::format("Exchange difference on Bill {} ({} at {:.6f}, settled at {:.6f})",
                                       bill.bill_number, bill.currency_code, *booked, settle)));
    // Line numbers are fixed by kind, so without a discount the order runs 1, 2, 4.
    e.lines.back().line_order = 4;
  }
  return ledger_service::post(db, std::move(e), kDocumentEntry);
}

// Reverses a payment on a voided bill: money back into the bank, payables credited. Both sides use
// the bill's rate, so no exchange line is needed. `with_discount` also selects the memo wording,
// the line numbering and the posting options. The rate and accounts are resolved first, so their
// errors are returned even when there turns out to be nothing to refund.
Result<std::optional<std::int64_t>> post_bill_refund_entry(db::Database& db, const Bill& bill,
                                                           const models::BillPayment& p,
                                                           std::string_view date,
                                                           bool with_discount) {
  auto rate = bill_rate(bill);
  if (!rate) return fail(rate.error());
  auto bank = bank_side(db, p.bank_account_id);
  if (!bank) return fail(bank.error());
  auto payable = account_service::find_role_account_id(db, "accounts_payable");
  if (!payable) return fail(payable.error());
  const double d = with_discount ? std::max(0.0, money::round_cents(p.discount_amount)) : 0.0;
  const std::string memo =
      with_discount ? fmt::format("Refund for voided Bill {} (paid {})", bill.bill_number, p.payment_date)
                    : fmt::format("Refund for voided Bill {}", bill.bill_number);
  JournalEntry e = header(std::string(date), memo, "refund", bill.id);
  // Adds up the rounded debits, so the payable credit below equals their sum to the cent.
  double net = 0;
  if (money::is_positive(p.amount)) {
    // The payment took its amount off payables at the bill's rate; the refund puts back exactly
    // that.
    e.lines.push_back(line(*bank, money::round_cents(p.amount * *rate), 0, memo));
    e.lines.back().line_order = 1;
    net += e.lines.back().debit_amount;
  }
  if (money::is_positive(d)) {
    auto discount = purchase_discount_account(db);
    if (!discount) return fail(discount.error());
    // A debit here takes back the discount that the payment entry credited to the same account.
    e.lines.push_back(line(*discount, money::round_cents(d * *rate), 0, memo));
    e.lines.back().line_order = 2;
    net += e.lines.back().debit_amount;
  }
  // With neither an amount nor a discount to reverse, nothing is posted and the answer is a
  // success without an entry id.
  if (e.lines.empty()) return std::optional<std::int64_t>{};
  e.lines.push_back(line(*payable, 0, money::round_cents(net), memo));
  e.lines.back().line_order = 3;
  // Without a discount the lines stand at 1 and 3, so they are renumbered 1 and 2. With one, the
  // fixed numbers are kept, gaps included.
  if (!with_discount) number_lines(e.lines);
  auto id = ledger_service::post(db, std::move(e), with_discount ? kNewNumberedEntry : kDocumentEntry);
  if (!id) return fail(id.error());
  return std::optional<std::int64_t>(*id);
}

// Posts one entry for a payment to a vendor, with the accounts chosen by the caller. Payables are
// debited for the cash and the discounts together: 980.00 paid with 20.00 of discounts clears
// 1000.00. No exchange rate is applied here.
Result<std::int64_t> post_vendor_payment_entry(db::Database& db, std::int64_t payment_id,
                                               std::int64_t vendor_id, std::string_view date,
                                               std::string_view description,
                                               std::int64_t payable_account,
                                               std::int64_t paying_account, double paid,
                                               double discounts,
                                               std::string_view discount_description) {
  JournalEntry e = header(std::string(date), std::string(description), "vendor_payment", payment_id);
  e.vendor_id = vendor_id;
  e.lines.push_back(line(payable_account, money::round_cents(paid + discounts), 0, std::string(description)));
  e.lines.push_back(line(paying_account, 0, paid, std::string(description)));
  // The discount account is needed only when a discount was taken, so a plain payment can't fail
  // on that lookup.
  if (money::is_positive(discounts)) {
    auto discount = purchase_discount_account(db);
    if (!discount) return fail(discount.error());
    e.lines.push_back(line(*discount, 0, discounts, std::string(discount_description)));
  }
  number_lines(e.lines);
  return ledger_service::post(db, std::move(e), kNewNumberedEntry);
}

}  // namespace velquorn::bill_postings
