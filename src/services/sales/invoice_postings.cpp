/*
 * Turns an invoice's events into ledger entries: the sale, a payment, a late fee and the refund of
 * a void. Amounts come in the invoice's currency, are multiplied by its exchange rate and are
 * rounded line by line. Where an entry has several credits, its receivable debit is summed from
 * those rounded lines and not converted separately. build_invoice_journal_entry hands its entry
 * back for the caller to post, while the other three public functions post theirs through
 * ledger_service::post. A payment also writes its own row, so its steps must stay in order: the
 * invoice's entry, the payment row, the refreshed balance, then the payment's entry.
 */
#include "services/sales/invoice_postings.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/money.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "services/banking/bank_account_service.h"
#include "services/ledger/account_service.h"
#include "services/currency/currency_service.h"
#include "services/ledger/document_entry_shapes.h"
#include "services/ledger/ledger_service.h"
#include "services/sales/invoice_books.h"
#include "services/sales/invoice_payment_service.h"
#include "services/sales/invoice_service.h"

namespace velquorn::invoice_postings {

namespace {

using ledger_service::allocate_by_weights;
using ledger_service::kDocumentEntry;
using ledger_service::WeightedPart;
using models::Invoice;
using models::JournalEntry;
using models::JournalEntryLine;

using ledger_service::shapes::header;
using ledger_service::shapes::line;

// Numbers the lines 1, 2, ... and then leaves out those with nothing on either side.
std::vector<JournalEntryLine> numbered(std::vector<JournalEntryLine> lines) {
  std::vector<JournalEntryLine> out;
  std::int32_t order = 0;
  for (auto& l : lines) {
    // The number is given before the zero check, so a dropped line leaves a gap: three lines with
    // an empty second one come out as 1 and 3. Order is kept, but the numbers need not be
    // consecutive.
    l.line_order = ++order;
    if (money::is_zero(l.debit_amount) && money::is_zero(l.credit_amount)) continue;
    out.push_back(std::move(l));
  }
  return out;
}

// Credits less debits, in cents: the debit that balances these lines. A credit of -5 and a debit
// of 5 count the same here. Summing rounded lines matters with a converted invoice: two lines of
// 10.03 at a rate of 1.17 post 11.74 each, so the receivable must be 23.48, while converting their
// 20.06 at once would give 23.47.
double net_of(const std::vector<JournalEntryLine>& lines) {
  double sum = 0;
  for (const auto& l : lines) sum += l.credit_amount - l.debit_amount;
  return money::round_cents(sum);
}


// The income account of a line: its service's, else its product's, else sales revenue.
std::int64_t income_account(db::Database& db, const models::InvoiceLineItem& l, std::int64_t sales) {
  auto c = db.lock();
  // Starts as a successful but empty answer, so a line with neither a service nor a product runs
  // no query and falls through to the sales account. The joins to accounts give no row when the
  // item has no income account or names one that no longer exists, which ends at sales too.
  Result<std::optional<std::int64_t>> found = std::optional<std::int64_t>{};
  if (l.service_id)
    found = db::query_int64(c,
                            "SELECT i.income_account_id FROM services i JOIN accounts a ON "
                            "a.id = i.income_account_id WHERE i.id = ?1",
                            *l.service_id);
  else if (l.product_id)
    found = db::query_int64(c,
                            "SELECT i.income_account_id FROM products i JOIN accounts a ON "
                            "a.id = i.income_account_id WHERE i.id = ?1",
                            *l.product_id);
  return found && *found ? **found : sales;
}

// One credit of income still in the invoice's currency; build_invoice_journal_entry multiplies it
// by the rate. The pieces of one invoice add up to the net passed to income_pieces.
struct Piece {
  std::int64_t account = 0;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  double amount = 0;
};

// The net income of the invoice spread over its income accounts, then over each account's
// classes and locations, in proportion to the lines' net amounts, each share to cents with the
// last one taking the remainder.
std::vector<Piece> income_pieces(db::Database& db, const Invoice& inv, std::int64_t sales, double net) {
  // Without lines there is nothing to share by, so the whole net is one piece on the sales
  // account, with no class or location.
  if (inv.line_items.empty()) return {{sales, std::nullopt, std::nullopt, net}};
  struct Group {
    std::int64_t account;
    std::optional<std::int64_t> class_id;
    std::optional<std::int64_t> location_id;
    double weight = 0;
  };
  // Lines that agree on account, class and location are merged here, so such a combination occurs
  // once and the entry gets one credit for it however many lines carry it.
  std::vector<Group> groups;
  for (const auto& l : inv.line_items) {
    const std::int64_t account = income_account(db, l, sales);
    // Tax is taken out because it is credited to its own account. A credit line with a negative
    // price gives a negative weight and so lowers its group.
    const double weight = l.line_total - l.tax_amount;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.account == account && g.class_id == l.class_id && g.location_id == l.location_id;
    });
    if (it == groups.end())
      groups.push_back({account, l.class_id, l.location_id, weight});
    else
      it->weight += weight;
  }
  // The net is shared in two stages, by account first and then inside the account, so that an
  // account's total doesn't depend on how its lines are split over classes. With a net of 270.00
  // and weights of 200 and 100 on two accounts, the shares are 180.00 and 90.00.
  std::vector<WeightedPart<std::int64_t>> accounts;
  for (const auto& g : groups) {
    auto it = std::find_if(accounts.begin(), accounts.end(),
                           [&](const auto& p) { return p.key == g.account; });
    if (it == accounts.end())
      accounts.push_back({g.account, g.weight});
    else
      it->weight += g.weight;
  }
  std::vector<Piece> pieces;
  for (const auto& share : allocate_by_weights(accounts, net)) {
    // A share without a key belongs to no account in particular and is booked to sales. The test
    // on share.key below keeps it from picking up the classes of the groups that are on sales in
    // their own right.
    const std::int64_t account = share.key.value_or(sales);
    std::vector<Group> mine;
    double weights = 0;
    for (const auto& g : groups)
      if (share.key && g.account == account) {
        mine.push_back(g);
        weights += g.weight;
      }
    // Weights that cancel out, such as 50 in one class and -50 in another, can't be divided by.
    // The account still gets its share, but without a class or location.
    if (mine.empty() || money::is_zero(weights)) {
      pieces.push_back({account, std::nullopt, std::nullopt, share.amount});
      continue;
    }
    if (mine.size() == 1) {
      pieces.push_back({account, mine[0].class_id, mine[0].location_id, share.amount});
      continue;
    }
    // At most one group per account has neither class nor location, and this moves it to the end,
    // where it takes the rounding remainder. The tagged groups keep their order and their own
    // rounded shares; if every group is tagged, the last of them takes the remainder.
    std::stable_partition(mine.begin(), mine.end(),
                          [](const Group& g) { return g.class_id || g.location_id; });
    double given = 0;
    // Stops one short of the end, since the last group gets what is left. A share of 100.00 over
    // three equal weights gives 33.33 and 33.33 here, then 100.00 - 66.66 = 33.34 below, so the
    // pieces come to the share exactly.
    for (std::size_t i = 0; i + 1 < mine.size(); ++i) {
      const double part = money::round_cents(mine[i].weight / weights * share.amount);
      given += part;
      pieces.push_back({account, mine[i].class_id, mine[i].location_id, part});
    }
    pieces.push_back({account, mine.back().class_id, mine.back().location_id,
                      money::round_cents(share.amount - given)});
  }
  return pieces;
}

// Where a payment's money went: the deposit's bank, undeposited funds, its bank account, or the
// built-in checking account.
Result<std::int64_t> money_account(db::Database& db, const models::Payment& p) {
  if (p.deposit_id) {
    auto c = db.lock();
    auto account = db::query_int64(c,
                                   "SELECT ba.ledger_account_id FROM deposits d JOIN bank_accounts ba "
                                   "ON ba.id = d.bank_account_id WHERE d.id = ?1",
                                   *p.deposit_id);
    if (!account) return fail(account.error());
    // A deposit that yields no ledger account isn't an error: the payment's own flags below decide
    // instead. The deposit is asked first because money moved out of undeposited funds must be
    // refunded from the bank it reached.
    if (*account) return **account;
  }
  if (p.to_undeposited_funds) return account_service::find_role_account_id(db, "undeposited_funds");
  if (p.bank_account_id) return bank_account_service::resolve_bank_ledger_account(db, *p.bank_account_id);
  return account_service::find_role_account_id(db, "checking");
}

}  // namespace

// Collects the credits first and derives the receivable debit from them, then puts the debit in
// front. Nothing is stored here; the entry refers back to the invoice by its type "invoice" and
// id. A missing receivable, sales or needed tax account, or a rate that can't be used, ends in an
// error before any entry exists.
Result<JournalEntry> build_invoice_journal_entry(db::Database& db, const Invoice& inv) {
  auto receivable = account_service::find_role_account_id(db, "accounts_receivable");
  if (!receivable) return fail(receivable.error());
  auto sales = account_service::find_role_account_id(db, "sales_revenue");
  if (!sales) return fail(sales.error());
  auto rate = currency_service::require_usable_exchange_rate(
      inv.exchange_rate, fmt::format("Invoice {}", inv.invoice_number));
  if (!rate) return fail(rate.error());

  const std::string memo = fmt::format("Invoice {}", inv.invoice_number);
  std::vector<JournalEntryLine> credits;
  // The discount is taken off before the income is spread, so it lowers the income accounts in
  // proportion and gets no line of its own. Rounding to the home currency comes last, after the
  // pieces add up in the invoice's currency.
  for (const auto& p : income_pieces(db, inv, *sales, money::round_cents(inv.subtotal - inv.discount_amount)))
    credits.push_back(line(p.account, 0, money::round_cents(p.amount * *rate), memo, p.class_id, p.location_id));
  if (!money::within_half_cent(inv.freight_amount)) {
    auto freight = account_service::find_role_account_id(db, "freight_income");
    // Freight income may lack an account of its own and then counts as sales. Tax below has no
    // such fallback: it is owed to others, so without its account the build fails.
    const std::int64_t account = freight ? *freight : *sales;
    credits.push_back(line(account, 0, money::round_cents(inv.freight_amount * *rate),
                           fmt::format("Invoice {} freight", inv.invoice_number)));
  }
  if (!money::within_half_cent(inv.tax_amount)) {
    auto tax = account_service::find_role_account_id(db, "sales_tax_payable");
    if (!tax) return fail(tax.error());
    credits.push_back(line(*tax, 0, money::round_cents(*rate * inv.tax_amount),
                           fmt::format("Invoice {} tax", inv.invoice_number)));
  }
  // The receivable is what the converted lines come to, so that rounding each line on its own
  // never leaves the entry unbalanced.
  std::vector<JournalEntryLine> lines{line(*receivable, net_of(credits), 0, memo)};
  lines.insert(lines.end(), credits.begin(), credits.end());

  JournalEntry e = header(inv.invoice_date, fmt::format("Invoice {} - Sales", inv.invoice_number),
                          "invoice", inv.id);
  e.lines = numbered(std::move(lines));
  return e;
}

// Takes a payment from draft invoice to posted entry and answers the payment's id, not the
// entry's. The steps write as they go and a failure returns at once without undoing them, so the
// caller's transaction has to roll them back. inv must carry its id.
Result<std::int64_t> post_invoice_payment(db::Database& db, Invoice& inv, const models::Payment& p) {
  // A payment on a draft issues it. The new status and amounts are stored before the journal entry
  // and the sales tax are rebuilt, because both of those work from the invoice's id and not from
  // inv. The reload then brings the entry's id back into inv.
  if (inv.status == models::InvoiceStatus::Draft) {
    inv.status = models::InvoiceStatus::Sent;
    if (auto r = invoice_payment_service::write_invoice_amounts(db, inv); !r) return fail(r.error());
    if (auto r = invoice_service::sync_invoice_journal_entry(db, *inv.id); !r) return fail(r.error());
    if (auto r = invoice_service::rebuild_invoice_sales_tax(db, *inv.id); !r) return fail(r.error());
    auto reloaded = invoice_service::load_invoice(db, *inv.id);
    if (!reloaded) return fail(reloaded.error());
    inv = std::move(*reloaded);
  }
  // An issued invoice can still lack an entry. inv is reloaded only if ensure_invoice_entry
  // answers with one; otherwise the payment goes on with the invoice as it stands.
  if (!inv.journal_entry_id) {
    auto posted = invoice_service::ensure_invoice_entry(db, *inv.id);
    if (!posted) return fail(posted.error());
    if (*posted) {
      auto reloaded = invoice_service::load_invoice(db, *inv.id);
      if (!reloaded) return fail(reloaded.error());
      inv = std::move(*reloaded);
    }
  }
  std::int64_t payment_id = 0;
  {
    auto c = db.lock();
    // A payment into undeposited funds is stored without its bank account, even if the caller gave
    // one, so that the row names a single place for the money.
    if (auto r = db::execute(c, "INSERT INTO payments (invoice_id, payment_date, amount, payment_method, "
        "reference_number, notes, bank_account_id, to_undeposited_funds) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", p.invoice_id, p.payment_date, p.amount, p.payment_method, p.reference_number, p.notes, p.to_undeposited_funds ? std::nullopt : p.bank_account_id, p.to_undeposited_funds); !r) return fail(r.error());
    payment_id = c.last_insert_rowid();
  }
  // Comes after the insert so that the new payment counts in the balance. What follows uses the
  // refreshed invoice for its number, currency and rate.
  auto refreshed = invoice_payment_service::refresh_invoice_balance(db, p.invoice_id);
  if (!refreshed) return fail(refreshed.error());
  const std::string memo = fmt::format("Payment for Invoice {}", refreshed->invoice_number);
  auto booked_rate = currency_service::require_usable_exchange_rate(
      refreshed->exchange_rate, fmt::format("Invoice {}", refreshed->invoice_number));
  if (!booked_rate) return fail(booked_rate.error());
  const std::string home = currency_service::get_home_currency_code(db);
  // Falls back on the invoice's own rate, which makes the exchange difference zero. That covers
  // the home currency as well as a foreign one with no usable rate for the payment date.
  double settle_rate = *booked_rate;
  const auto& code = refreshed->currency_code;
  if (!currency_service::is_home_currency(code, home)) {
    auto found = currency_service::find_exchange_rate_for_date(db, code, home, p.payment_date);
    if (found && found->rate > 0) settle_rate = found->rate;
  }
  // A payment of 100.00 booked at 1.10 and settled at 1.15 brings in 115.00 and clears 110.00 of
  // receivables, a gain of 5.00. Settled at 1.05 it brings in 105.00, and the difference is -5.00,
  // a loss. Receivables are cleared at the booked rate because that is what the invoice put there.
  const double settled = money::round_cents(settle_rate * p.amount);
  const double booked = money::round_cents(*booked_rate * p.amount);
  const double difference = money::round_cents(settled - booked);

  auto cash = p.to_undeposited_funds ? account_service::find_role_account_id(db, "undeposited_funds")
              : p.bank_account_id    ? bank_account_service::resolve_bank_ledger_account(db, *p.bank_account_id)
                                     : account_service::find_role_account_id(db, "checking");
  if (!cash) return fail(cash.error());
  auto receivable = account_service::find_role_account_id(db, "accounts_receivable");
  if (!receivable) return fail(receivable.error());

  JournalEntry e = header(p.payment_date, memo, "payment", payment_id);
  e.lines.push_back(line(*cash, settled, 0, memo));
  e.lines.push_back(line(*receivable, 0, booked, memo));
  if (!money::within_half_cent(difference)) {
    auto fx = account_service::find_role_account_id(db, "fx_gain_loss");
    if (!fx) return fail(fx.error());
    // The difference goes in as a credit whatever its sign, so a loss is a negative credit. Cash
    // then equals receivables plus difference in both cases: 115 = 110 + 5 and 105 = 110 - 5.
    e.lines.push_back(line(*fx, 0, difference,
                           fmt::format("Exchange difference on {} ({} at {:.6f}, settled at {:.6f})",
                                       memo, code, *booked_rate, settle_rate)));
  }
  for (std::size_t i = 0; i < e.lines.size(); ++i) e.lines[i].line_order = static_cast<std::int32_t>(i + 1);
  if (auto r = ledger_service::post(db, std::move(e), kDocumentEntry); !r) return fail(r.error());
  return payment_id;
}

Result<std::int64_t> post_late_fee_entry(db::Database& db, const Invoice& inv, double fee,
                                         std::string_view date) {
  auto receivable = account_service::find_role_account_id(db, "accounts_receivable");
  if (!receivable) return fail(receivable.error());
  auto income = account_service::find_role_account_id(db, "other_income");
  if (!income) return fail(income.error());
  // The fee is in the invoice's currency, like the balance it is added to.
  auto rate = currency_service::require_usable_exchange_rate(
      inv.exchange_rate, fmt::format("Invoice {}", inv.invoice_number));
  if (!rate) return fail(rate.error());
  const double amount = money::round_cents(fee * *rate);
  const std::string memo = fmt::format("Late fee - Invoice {}", inv.invoice_number);
  JournalEntry e = header(std::string(date), memo, "late_fee", inv.id);
  // Both sides use the one rounded amount, so the entry balances without net_of. Answers the
  // ledger entry's id.
  e.lines = numbered({line(*receivable, amount, 0, memo), line(*income, 0, amount, memo)});
  return ledger_service::post(db, std::move(e), kDocumentEntry);
}

Result<std::int64_t> post_void_refund_entry(db::Database& db, const Invoice& inv, double amount_paid) {
  if (!inv.id) return fail(AppError::validation("Invoice ID required"));
  auto rate = currency_service::require_usable_exchange_rate(
      inv.exchange_rate, fmt::format("Invoice {}", inv.invoice_number));
  if (!rate) return fail(rate.error());
  auto payments = invoice_payment_service::query_invoice_payments(db, *inv.id);
  if (!payments) return fail(payments.error());
  // Each payment took its amount off receivables at the invoice's rate; the refund puts back
  // exactly that and takes it from where the money went.
  std::vector<std::pair<std::int64_t, double>> held;
  auto add = [&](std::int64_t account, double amount) {
    for (auto& [a, sum] : held)
      if (a == account) {
        sum += amount;
        return;
      }
    held.emplace_back(account, amount);
  };
  double paid_in = 0;
  for (const auto& p : *payments) {
    auto account = money_account(db, p);
    if (!account) return fail(account.error());
    add(*account, money::round_cents(p.amount * *rate));
    paid_in += p.amount;
  }
  // What the invoice counts as paid beyond its payment rows. With 100.00 paid, rows of 60.00 and
  // 30.00 and a rate of 1.10, the accounts give back 66.00 and 33.00, and the rest of 10.00 takes
  // 11.00 from checking. With no rows at all, the whole amount paid comes out of checking.
  const double rest = money::round_cents(amount_paid - paid_in);
  if (!money::within_half_cent(rest) || held.empty()) {
    auto checking = account_service::find_role_account_id(db, "checking");
    if (!checking) return fail(checking.error());
    add(*checking, money::round_cents((held.empty() ? amount_paid : rest) * *rate));
  }
  auto receivable = account_service::find_role_account_id(db, "accounts_receivable");
  if (!receivable) return fail(receivable.error());
  const std::string memo = fmt::format("Refund for voided Invoice {}", inv.invoice_number);
  std::vector<JournalEntryLine> credits;
  for (const auto& [account, sum] : held) credits.push_back(line(account, 0, money::round_cents(sum), memo));
  std::vector<JournalEntryLine> lines{line(*receivable, net_of(credits), 0, memo)};
  lines.insert(lines.end(), credits.begin(), credits.end());
  JournalEntry e = header(clock::today_text(), memo, "refund", inv.id);
  e.lines = numbered(std::move(lines));
  return ledger_service::post(db, std::move(e), kDocumentEntry);
}

}  // namespace velquorn::invoice_postings
