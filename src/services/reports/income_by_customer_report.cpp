// Income by customer, on either basis: who brought in what over a period.
// Each body reads under one hold of the database lock so its figures come from one state of the
// books, and sorts and totals after the reads. Nothing here writes.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <ranges>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "common/clock.h"
#include "common/dates.h"
#include "common/json_writer.h"
#include "common/money.h"
#include "common/reply_outlet.h"
#include "db/all_rows.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "db/month_balances.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/report_service.h"

namespace velquorn::report_service {

namespace {

using models::rows::amount;
using models::rows::int64;
using models::rows::text;

// Customers by what they brought in, highest first; equal totals keep the order they came in.
void sort_by_income(std::vector<CustomerIncome>& list) {
  std::stable_sort(list.begin(), list.end(), [](const CustomerIncome& a, const CustomerIncome& b) {
    return a.total_invoiced > b.total_invoiced;
  });
}

IncomeByCustomerReport finish_income_report(std::string_view start, std::string_view end,
                                            std::vector<CustomerIncome> list,
                                            std::string_view basis) {
  sort_by_income(list);
  IncomeByCustomerReport out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  for (const auto& c : list) out.total_income += c.total_invoiced;
  out.customers = std::move(list);
  out.basis = std::string(basis);
  return out;
}

// The part of an invoice's total that is income: merchandise after discount (never below 0),
// freight and late fees; the sales tax in the total is not.
#define VQ_INVOICE_REVENUE_BASE                                               \
  "(MAX(i.subtotal - i.discount_amount, 0) + COALESCE(i.freight_amount, 0) + " \
  "COALESCE(i.late_fee_amount, 0))"

}  // namespace



Status merge_sales_receipts_by_customer(db::Connection& conn, std::string_view start,
                                        std::string_view end, std::vector<CustomerIncome>& list) {
  // Where each customer already listed stands (the first, should one come twice): thousands of
  // customers each searched for along the list cost more than the receipts' query.
  std::unordered_map<std::int64_t, std::size_t> at;
  at.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) at.try_emplace(list[i].customer_id, i);
  return db::query_each(
      conn,
      "SELECT c.id, " VQ_REPORT_CUSTOMER_NAME("c") ", COUNT(r.id), COALESCE(SUM(r.amount), 0) "
      "FROM sales_receipts r JOIN customers c ON c.id = r.customer_id "
      "WHERE r.receipt_date >= ?1 AND r.receipt_date <= ?2 AND r.voided_at IS NULL "
      "GROUP BY c.id",
      [&](const db::Statement& s) -> Status {
    CustomerIncome row;
    VQ_READ(row.customer_id, int64(s, 0));
    VQ_READ(row.customer_name, text(s, 1));
    VQ_READ(row.invoice_count, int64(s, 2));
    double receipts = 0;
    VQ_READ(receipts, amount(s, 3));
    if (const auto found = at.find(row.customer_id); found != at.end()) {
      CustomerIncome& c = list[found->second];
      c.invoice_count += row.invoice_count;
      c.total_invoiced += receipts;
      c.total_paid += receipts;
    } else {
      row.total_invoiced = receipts;
      row.total_paid = receipts;
      at.emplace(row.customer_id, list.size());
      list.push_back(std::move(row));
    }
    return {};
  }, start, end);
}

Result<IncomeByCustomerReport> build_income_by_customer_accrual(db::Database& db,
                                                                std::string_view start,
                                                                std::string_view end) {
  std::vector<CustomerIncome> list;
  {
    auto conn = db.lock();
    auto walked = db::query_each(conn, 
        "SELECT c.id, " VQ_REPORT_CUSTOMER_NAME("c") ", COUNT(i.id), COALESCE(SUM(i.total), 0), "
        "COALESCE(SUM(i.total - i.balance_due), 0), COALESCE(SUM(i.balance_due), 0) "
        "FROM customers c JOIN invoices i ON i.customer_id = c.id "
        "WHERE i.invoice_date >= ?1 AND i.invoice_date <= ?2 "
        "AND i.status NOT IN ('void', 'draft') "
        "GROUP BY c.id ORDER BY 4 DESC, c.id", [&](const db::Statement& s) -> Status {
      CustomerIncome row;
      VQ_READ(row.customer_id, int64(s, 0));
      VQ_READ(row.customer_name, text(s, 1));
      VQ_READ(row.invoice_count, int64(s, 2));
      VQ_READ(row.total_invoiced, amount(s, 3));
      VQ_READ(row.total_paid, amount(s, 4));
      VQ_READ(row.outstanding, amount(s, 5));
      list.push_back(std::move(row));
      return {};
    }, start, end);
    if (!walked) return fail(walked.error());
    if (auto r = merge_sales_receipts_by_customer(conn, start, end, list); !r) {
      return fail(r.error());
    }
  }
  return finish_income_report(start, end, std::move(list), "accrual");
}

namespace {

// An invoice as the cash basis splits the money received on it.
struct InvoiceSplit {
  std::optional<std::int64_t> customer;
  double base = 0;
  double total = 0;
};

// What the payment rows of each of a set of invoices add up to, whatever their dates.
class PaymentSums {
 public:
  PaymentSums(std::int64_t low, std::int64_t high)
      : low_(low), dense_(high - low < (std::int64_t{1} << 20) ? static_cast<std::size_t>(high - low + 1) : 0, 0.0) {}
  double& operator[](std::int64_t invoice) {
    return dense_.empty() ? sparse_[invoice] : dense_[static_cast<std::size_t>(invoice - low_)];
  }
  double of(std::int64_t invoice) const {
    if (!dense_.empty()) return dense_[static_cast<std::size_t>(invoice - low_)];
    const auto it = sparse_.find(invoice);
    return it == sparse_.end() ? 0.0 : it->second;
  }

 private:
  std::int64_t low_;
  std::vector<double> dense_;  // by id from `low_`: ids are nearly dense
  std::unordered_map<std::int64_t, double> sparse_;
};

// A pass over every payment row costs about what this many invoices' own look-ups do.
constexpr std::int64_t kPaymentRowsPerLookup = 10;

// The payment rows of `invoices` (id first) summed by invoice. Few invoices beside the payments
// on file look theirs up, by invoice; many (a year of a large file) take one pass over the
// payments' date index, which carries the invoice and the amount: two index searches for each
// of tens of thousands of invoices cost more than the rest of the report.
Result<PaymentSums> payments_by_invoice(db::Connection& conn,
                                        std::span<const std::pair<std::int64_t, double>> invoices) {
  if (invoices.empty()) return PaymentSums(0, 0);
  const auto [low, high] = std::ranges::minmax(invoices | std::views::keys);
  PaymentSums out(low, high);
  auto rows = db::query_int64(conn, "SELECT COALESCE(MAX(id), 0) FROM payments");
  if (!rows) return fail(rows.error());
  const bool pass = static_cast<std::int64_t>(invoices.size()) * kPaymentRowsPerLookup >= rows->value_or(0);
  std::vector<std::int64_t> ids;
  if (!pass) {
    ids.reserve(invoices.size());
    for (const auto& [id, paid] : invoices) ids.push_back(id);
  }
  const auto add = [&](const db::Statement& s) -> Status {
    std::optional<std::int64_t> id;
    std::optional<double> paid;
    VQ_READ(id, models::rows::opt_int64(s, 0));
    VQ_READ(paid, models::rows::opt_amount(s, 1));
    if (id && paid && *id >= low && *id <= high) out[*id] += *paid;
    return {};
  };
  auto r = pass ? db::query_each(conn, "SELECT invoice_id, amount FROM payments WHERE +invoice_id >= ?1 AND +invoice_id <= ?2",
                                 add, low, high)
                : db::query_each(conn,
                                 "SELECT invoice_id, SUM(amount) FROM payments "
                                 "WHERE invoice_id IN (SELECT value FROM json_each(?1)) GROUP BY invoice_id",
                                 add, db::id_list(ids));
  if (!r) return fail(r.error());
  return out;
}

// A visitor of a statement's invoices (id, customer, revenue base, total, then whatever
// `more(row, id)` reads) that keeps them in `into`.
template <class More>
auto invoice_splits_into(std::unordered_map<std::int64_t, InvoiceSplit>& into, More more) {
  return [&into, more](const db::Statement& s) -> Status {
    std::int64_t id = 0;
    InvoiceSplit split;
    VQ_READ(id, int64(s, 0));
    VQ_READ(split.customer, models::rows::opt_int64(s, 1));
    VQ_READ(split.base, amount(s, 2));
    VQ_READ(split.total, amount(s, 3));
    if (auto r = more(s, id); !r) return r;
    into.emplace(id, split);
    return {};
  };
}

// What a customer's money in the period comes to on the cash basis. Ascending id, as the list
// comes before sorting. The customers' names are read once for those kept, not once for every
// payment.
struct Received {
  double income = 0;
  double received = 0;
  std::int64_t count = 0;
};
using ReceivedByCustomer = std::map<std::int64_t, Received>;
using InvoiceSplits = std::unordered_map<std::int64_t, InvoiceSplit>;
using PaidAmounts = std::vector<std::pair<std::int64_t, double>>;  // invoice id, amount

// The invoices dated in the period: a paid amount beyond an invoice's payment rows (history
// brought in without them) counts on its own date. The period's payments are mostly on these
// same invoices, so each is read once for both. `dated` takes (id, amount paid) in the order read.
Status read_dated_invoices(db::Connection& conn, std::string_view start, std::string_view end,
                           InvoiceSplits& splits, PaidAmounts& dated) {
  return db::query_each(conn,
                        "SELECT i.id, i.customer_id, " VQ_INVOICE_REVENUE_BASE ", i.total, i.amount_paid "
                        "FROM invoices i WHERE i.status NOT IN ('void', 'draft') "
                        "AND i.invoice_date >= ?1 AND i.invoice_date <= ?2",
                        invoice_splits_into(splits,
                                            [&](const db::Statement& s, std::int64_t id) -> Status {
                                              double paid = 0;
                                              VQ_READ(paid, amount(s, 4));
                                              dated.emplace_back(id, paid);
                                              return {};
                                            }),
                        start, end);
}

// Money received in the period, whatever the invoice's date or status: the payments read from
// their date index alone, then the invoices not read before, together.
Status read_received(db::Connection& conn, std::string_view start, std::string_view end,
                     InvoiceSplits& splits, PaidAmounts& received) {
  std::vector<std::int64_t> others;
  auto r = db::query_each(
      conn,
      "SELECT invoice_id, amount FROM payments WHERE payment_date >= ?1 AND payment_date <= ?2",
      [&](const db::Statement& row) -> Status {
        std::int64_t invoice = 0;
        double paid = 0;
        VQ_READ(invoice, int64(row, 0));
        VQ_READ(paid, amount(row, 1));
        if (!splits.contains(invoice)) others.push_back(invoice);
        received.emplace_back(invoice, paid);
        return {};
      },
      start, end);
  if (!r) return r;
  if (others.empty()) return {};
  std::ranges::sort(others);
  others.erase(std::unique(others.begin(), others.end()), others.end());
  return db::query_each(conn,
                        "SELECT i.id, i.customer_id, " VQ_INVOICE_REVENUE_BASE ", i.total FROM invoices i "
                        "WHERE i.id IN (SELECT value FROM json_each(?1))",
                        invoice_splits_into(splits, [](const db::Statement&, std::int64_t) -> Status { return {}; }),
                        db::id_list(others));
}

void add_received(const PaidAmounts& received, const InvoiceSplits& splits, ReceivedByCustomer& by_customer) {
  for (const auto& [invoice, paid] : received) {
    const auto it = splits.find(invoice);
    if (it == splits.end()) continue;  // a payment on no invoice counts for no one
    const InvoiceSplit& i = it->second;
    if (!i.customer || !money::is_positive(i.total)) continue;
    auto& r = by_customer[*i.customer];
    r.income += i.base / i.total * paid;
    r.received += paid;
    r.count += 1;
  }
}

// What the invoices dated in the period were paid beyond their payment rows, whatever those
// rows' dates.
Status add_paid_without_payments(db::Connection& conn, const PaidAmounts& dated,
                                 const InvoiceSplits& splits, ReceivedByCustomer& by_customer) {
  auto recorded = payments_by_invoice(conn, dated);
  if (!recorded) return fail(recorded.error());
  for (const auto& [id, paid] : dated) {
    const InvoiceSplit& i = splits.at(id);
    const double extra = paid - recorded->of(id);
    if (!i.customer || !money::is_positive(i.total) || !money::is_positive(extra)) continue;
    auto& r = by_customer[*i.customer];
    r.income += i.base / i.total * extra;
    r.received += extra;
  }
  return {};
}

// Refunds give back income in the same proportion. A bill's refund shares the source word, but
// it debits no receivable line, so its amount is 0 here and it counts for nothing. Refunds are
// few beside the period's entries: they are found by their source word and their dates are
// tested after (the `+`), rather than walking every entry of the period.
Status take_back_refunds(db::Connection& conn, std::string_view start, std::string_view end,
                         ReceivedByCustomer& by_customer) {
  return db::query_each(
      conn,
      "SELECT i.customer_id, " VQ_INVOICE_REVENUE_BASE
      ", i.total, "
      "COALESCE((SELECT SUM(l.debit_amount) FROM journal_entry_lines l "
      "JOIN accounts a ON a.id = l.account_id "
      "WHERE l.journal_entry_id = je.id AND a.system_role = 'accounts_receivable'), 0) "
      "FROM journal_entries je JOIN invoices i ON i.id = je.source_id "
      "WHERE je.source_type = 'refund' AND +je.entry_date >= ?1 AND +je.entry_date <= ?2",
      [&](const db::Statement& s) -> Status {
        std::optional<std::int64_t> id;
        double base = 0, total = 0, refund = 0;
        VQ_READ(id, models::rows::opt_int64(s, 0));
        VQ_READ(base, amount(s, 1));
        VQ_READ(total, amount(s, 2));
        VQ_READ(refund, amount(s, 3));
        if (!id || !money::is_positive(total) || !money::is_positive(refund)) return {};
        auto& r = by_customer[*id];
        r.income -= base / total * refund;
        r.received -= refund;
        return {};
      },
      start, end);
}

// The customers with income, by id. Only customers on file are listed: money on an invoice whose
// customer row is gone counts for no one.
Status list_customers(db::Connection& conn, const ReceivedByCustomer& by_customer,
                      std::vector<CustomerIncome>& list) {
  std::vector<std::int64_t> ids;
  ids.reserve(by_customer.size());
  for (const auto& [id, r] : by_customer) ids.push_back(id);
  list.reserve(by_customer.size());
  return db::query_each(
      conn,
      "SELECT c.id, " VQ_REPORT_CUSTOMER_NAME("c") " FROM customers c "
      "WHERE c.id IN (SELECT value FROM json_each(?1)) ORDER BY c.id",
      [&](const db::Statement& s) -> Status {
    CustomerIncome row;
    VQ_READ(row.customer_id, int64(s, 0));
    VQ_READ(row.customer_name, text(s, 1));
    const auto it = by_customer.find(row.customer_id);
    if (it == by_customer.end()) return {};
    row.invoice_count = it->second.count;
    row.total_invoiced = it->second.income;
    row.total_paid = it->second.received;
    list.push_back(std::move(row));
    return {};
  }, db::id_list(ids));
}

}  // namespace

Result<IncomeByCustomerReport> build_income_by_customer_cash(db::Database& db,
                                                             std::string_view start,
                                                             std::string_view end) {
  ReceivedByCustomer by_customer;
  std::vector<CustomerIncome> list;
  {
    auto conn = db.lock();
    InvoiceSplits splits;
    PaidAmounts dated;
    PaidAmounts received;
    if (auto r = read_dated_invoices(conn, start, end, splits, dated); !r) return fail(r.error());
    if (auto r = read_received(conn, start, end, splits, received); !r) return fail(r.error());
    add_received(received, splits, by_customer);
    if (auto r = add_paid_without_payments(conn, dated, splits, by_customer); !r) return fail(r.error());
    if (auto r = take_back_refunds(conn, start, end, by_customer); !r) return fail(r.error());
    std::erase_if(by_customer, [](const auto& kv) { return money::within_half_cent(kv.second.income); });
    if (auto r = list_customers(conn, by_customer, list); !r) return fail(r.error());
    if (auto r = merge_sales_receipts_by_customer(conn, start, end, list); !r) return fail(r.error());
  }
  return finish_income_report(start, end, std::move(list), "cash");
}

}  // namespace velquorn::report_service
