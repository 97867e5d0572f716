// The listing reports: who brought in what (income by customer), what each vendor cost (expense
// by vendor and a vendor's transactions), every journal line of a period (custom transactions),
// the dashboard's charts, project profitability, product and service margins and the payroll
// summary. Each body reads under one hold of the database lock so its figures come from one
// state of the books, and sorts and totals after the reads. Nothing here writes.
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
using models::rows::opt_text;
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

// The source words of entries that move money straight through a bank or card account and are
// not the posting of a document the cash basis counts by its own dates (invoices, bills, pay
// runs). An entry without a source word counts too.
#define VQ_MONEY_ENTRY_SOURCES                                                                \
  "'', 'manual', 'sales_receipt', 'bank_register', 'bank_transaction', 'deposit', "           \
  "'returned_check', 'returned_received_payment', 'mileage_reimbursement'"

// The part of an invoice's total that is income: merchandise after discount (never below 0),
// freight and late fees; the sales tax in the total is not.
#define VQ_INVOICE_REVENUE_BASE                                               \
  "(MAX(i.subtotal - i.discount_amount, 0) + COALESCE(i.freight_amount, 0) + " \
  "COALESCE(i.late_fee_amount, 0))"

// The fifteen figures in their reply order, so reading and totalling walk them alike.
std::array<double*, 15> figure_fields(PayrollFigures& f) {
  return {&f.regular_hours, &f.overtime_hours,   &f.gross_pay,        &f.federal_tax,
          &f.state_tax,     &f.social_security,  &f.medicare,         &f.other_deductions,
          &f.total_deductions, &f.net_pay,       &f.employer_taxes,   &f.retirement,
          &f.employer_retirement, &f.benefits,   &f.garnishments};
}

}  // namespace

// ---- Income by customer ------------------------------------------------------------------------

void to_json(json& nlohmann_json_j, const CustomerIncome& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(customer_id, customer_name, invoice_count, total_invoiced, total_paid, outstanding)
}

void to_json(json& nlohmann_json_j, const IncomeByCustomerReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(start_date, end_date, customers, total_income, basis)
}

Status merge_sales_receipts_by_customer(db::Connection& conn, std::string_view start,
                                        std::string_view end, std::vector<CustomerIncome>& list) {
  auto st = conn.prepare(
      "SELECT c.id, " VQ_REPORT_CUSTOMER_NAME("c") ", COUNT(r.id), COALESCE(SUM(r.amount), 0) "
      "FROM sales_receipts r JOIN customers c ON c.id = r.customer_id "
      "WHERE r.receipt_date >= ?1 AND r.receipt_date <= ?2 AND r.voided_at IS NULL "
      "GROUP BY c.id");
  if (!st) return fail(st.error());
  st->bind_all(start, end);
  // Where each customer already listed stands (the first, should one come twice): thousands of
  // customers each searched for along the list cost more than the receipts' query.
  std::unordered_map<std::int64_t, std::size_t> at;
  at.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) at.try_emplace(list[i].customer_id, i);
  return db::each_row(*st, [&](const db::Statement& s) -> Status {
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
  });
}

Result<IncomeByCustomerReport> build_income_by_customer_accrual(db::Database& db,
                                                                std::string_view start,
                                                                std::string_view end) {
  std::vector<CustomerIncome> list;
  {
    auto conn = db.lock();
    auto st = conn.prepare(
        "SELECT c.id, " VQ_REPORT_CUSTOMER_NAME("c") ", COUNT(i.id), COALESCE(SUM(i.total), 0), "
        "COALESCE(SUM(i.total - i.balance_due), 0), COALESCE(SUM(i.balance_due), 0) "
        "FROM customers c JOIN invoices i ON i.customer_id = c.id "
        "WHERE i.invoice_date >= ?1 AND i.invoice_date <= ?2 "
        "AND i.status NOT IN ('void', 'draft') "
        "GROUP BY c.id ORDER BY 4 DESC, c.id");
    if (!st) return fail(st.error());
    st->bind_all(start, end);
    auto walked = db::each_row(*st, [&](const db::Statement& s) -> Status {
      CustomerIncome row;
      VQ_READ(row.customer_id, int64(s, 0));
      VQ_READ(row.customer_name, text(s, 1));
      VQ_READ(row.invoice_count, int64(s, 2));
      VQ_READ(row.total_invoiced, amount(s, 3));
      VQ_READ(row.total_paid, amount(s, 4));
      VQ_READ(row.outstanding, amount(s, 5));
      list.push_back(std::move(row));
      return {};
    });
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
  auto st = conn.prepare(pass ? "SELECT invoice_id, amount FROM payments WHERE +invoice_id >= ?1 AND +invoice_id <= ?2"
                              : "SELECT invoice_id, SUM(amount) FROM payments "
                                "WHERE invoice_id IN (SELECT value FROM json_each(?1)) GROUP BY invoice_id");
  if (!st) return fail(st.error());
  if (pass) st->bind_all(low, high);
  else st->bind_all(db::id_list(ids));
  auto r = db::each_row(*st, [&](const db::Statement& s) -> Status {
    std::optional<std::int64_t> id;
    std::optional<double> paid;
    VQ_READ(id, models::rows::opt_int64(s, 0));
    VQ_READ(paid, models::rows::opt_amount(s, 1));
    if (id && paid && *id >= low && *id <= high) out[*id] += *paid;
    return {};
  });
  if (!r) return fail(r.error());
  return out;
}

// Reads the statement's invoices (id, customer, revenue base, total, then whatever `more(row, id)`
// reads) into `into`.
template <class More>
Status read_invoice_splits(db::Statement& st, std::unordered_map<std::int64_t, InvoiceSplit>& into,
                           More more) {
  return db::each_row(st, [&](const db::Statement& s) -> Status {
    std::int64_t id = 0;
    InvoiceSplit split;
    VQ_READ(id, int64(s, 0));
    VQ_READ(split.customer, models::rows::opt_int64(s, 1));
    VQ_READ(split.base, amount(s, 2));
    VQ_READ(split.total, amount(s, 3));
    if (auto r = more(s, id); !r) return r;
    into.emplace(id, split);
    return {};
  });
}

}  // namespace

Result<IncomeByCustomerReport> build_income_by_customer_cash(db::Database& db,
                                                             std::string_view start,
                                                             std::string_view end) {
  struct Received {
    double income = 0;
    double received = 0;
    std::int64_t count = 0;
  };
  // Ascending id, as the list comes before sorting. The customers' names are read once for
  // those kept, not once for every payment.
  std::map<std::int64_t, Received> by_customer;

  std::vector<CustomerIncome> list;
  {
    auto conn = db.lock();

    // The invoices dated in the period: a paid amount beyond an invoice's payment rows (history
    // brought in without them) counts on its own date. The period's payments are mostly on these
    // same invoices, so each is read once for both.
    std::unordered_map<std::int64_t, InvoiceSplit> splits;
    std::vector<std::pair<std::int64_t, double>> dated;  // id, amount paid; in the order read
    {
      auto st = conn.prepare(
          "SELECT i.id, i.customer_id, " VQ_INVOICE_REVENUE_BASE ", i.total, i.amount_paid "
          "FROM invoices i WHERE i.status NOT IN ('void', 'draft') "
          "AND i.invoice_date >= ?1 AND i.invoice_date <= ?2");
      if (!st) return fail(st.error());
      st->bind_all(start, end);
      auto r = read_invoice_splits(*st, splits, [&](const db::Statement& s, std::int64_t id) -> Status {
        double paid = 0;
        VQ_READ(paid, amount(s, 4));
        dated.emplace_back(id, paid);
        return {};
      });
      if (!r) return fail(r.error());
    }

    // Money received in the period, whatever the invoice's date or status: the payments read from
    // their date index alone, then the invoices not read above, together.
    std::vector<std::pair<std::int64_t, double>> received;  // invoice id, amount
    {
      auto st = conn.prepare(
          "SELECT invoice_id, amount FROM payments WHERE payment_date >= ?1 AND payment_date <= ?2");
      if (!st) return fail(st.error());
      st->bind_all(start, end);
      std::vector<std::int64_t> others;
      auto r = db::each_row(*st, [&](const db::Statement& s) -> Status {
        std::int64_t invoice = 0;
        double paid = 0;
        VQ_READ(invoice, int64(s, 0));
        VQ_READ(paid, amount(s, 1));
        if (!splits.contains(invoice)) others.push_back(invoice);
        received.emplace_back(invoice, paid);
        return {};
      });
      if (!r) return fail(r.error());
      if (!others.empty()) {
        std::ranges::sort(others);
        others.erase(std::unique(others.begin(), others.end()), others.end());
        auto rest = conn.prepare("SELECT i.id, i.customer_id, " VQ_INVOICE_REVENUE_BASE ", i.total FROM invoices i "
                                 "WHERE i.id IN (SELECT value FROM json_each(?1))");
        if (!rest) return fail(rest.error());
        rest->bind_all(db::id_list(others));
        r = read_invoice_splits(*rest, splits, [](const db::Statement&, std::int64_t) -> Status {
          return {};
        });
        if (!r) return fail(r.error());
      }
    }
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

    // What the payment rows of each invoice dated in the period add up to, whatever their dates.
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

    // Refunds give back income in the same proportion. A bill's refund shares the source word,
    // but it debits no receivable line, so its amount is 0 here and it counts for nothing.
    // Refunds are few beside the period's entries: they are found by their source word and
    // their dates are tested after (the `+`), rather than walking every entry of the period.
    auto refunds = conn.prepare(
        "SELECT i.customer_id, " VQ_INVOICE_REVENUE_BASE ", i.total, "
        "COALESCE((SELECT SUM(l.debit_amount) FROM journal_entry_lines l "
        "JOIN accounts a ON a.id = l.account_id "
        "WHERE l.journal_entry_id = je.id AND a.system_role = 'accounts_receivable'), 0) "
        "FROM journal_entries je JOIN invoices i ON i.id = je.source_id "
        "WHERE je.source_type = 'refund' AND +je.entry_date >= ?1 AND +je.entry_date <= ?2");
    if (!refunds) return fail(refunds.error());
    refunds->bind_all(start, end);
    auto walked = db::each_row(*refunds, [&](const db::Statement& s) -> Status {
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
    });
    if (!walked) return fail(walked.error());

    std::erase_if(by_customer, [](const auto& kv) { return money::within_half_cent(kv.second.income); });
    // Only customers on file are listed: money on an invoice whose customer row is gone counts
    // for no one.
    std::vector<std::int64_t> ids;
    ids.reserve(by_customer.size());
    for (const auto& [id, r] : by_customer) ids.push_back(id);
    auto names = conn.prepare("SELECT c.id, " VQ_REPORT_CUSTOMER_NAME("c") " FROM customers c "
                              "WHERE c.id IN (SELECT value FROM json_each(?1)) ORDER BY c.id");
    if (!names) return fail(names.error());
    names->bind_all(db::id_list(ids));
    list.reserve(by_customer.size());
    walked = db::each_row(*names, [&](const db::Statement& s) -> Status {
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
    });
    if (!walked) return fail(walked.error());
    if (auto r = merge_sales_receipts_by_customer(conn, start, end, list); !r) {
      return fail(r.error());
    }
  }
  return finish_income_report(start, end, std::move(list), "cash");
}

// ---- Custom transaction report -----------------------------------------------------------------

void to_json(json& nlohmann_json_j, const CustomTransactionRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(entry_date, account_number, account_name, description, source_type, debit, credit,
              class_name, group)
}

void to_json(json& nlohmann_json_j, const CustomTransactionReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(start_date, end_date, rows, total_debit, total_credit)
}
// A row written field by field: hundreds of thousands of them make one reply, and a tree for
// each would cost more than reading it.
VQ_JSON_WRITER(CustomTransactionRow, entry_date, account_number, account_name, description,
               source_type, debit, credit, class_name, group)
VQ_JSON_WRITER(CustomTransactionReport, start_date, end_date, rows, total_debit, total_credit)

namespace {

// Hands each line of the period to `visit` as its row, in the report's order, under the lock;
// one row is filled again for every line. A failure of `visit` ends the walk with it.
Status each_custom_transaction_row(db::Database& db, std::string_view start, std::string_view end,
                                   std::optional<std::int64_t> account_id,
                                   const std::optional<std::string>& source_type,
                                   const std::optional<std::string>& group_by,
                                   const std::function<Status(const CustomTransactionRow&)>& visit) {
  // A missing or empty source word reads as "manual", in the filter as in the rows.
  db::ParamQuery q;
  q.sql =
      "SELECT je.entry_date, a.account_number, a.name, "
      "COALESCE(NULLIF(l.description, ''), NULLIF(je.description, ''), ''), "
      "COALESCE(NULLIF(je.source_type, ''), 'manual'), l.debit_amount, l.credit_amount, cl.name "
      "FROM journal_entries je JOIN journal_entry_lines l ON l.journal_entry_id = je.id "
      "JOIN accounts a ON a.id = l.account_id LEFT JOIN classes cl ON cl.id = l.class_id";
  q.add(" WHERE je.entry_date >= ?", std::string(start));
  q.add(" AND je.entry_date <= ?", std::string(end));
  if (account_id) q.add(" AND l.account_id = ?", *account_id);
  if (source_type && !source_type->empty()) {
    q.add(" AND COALESCE(NULLIF(je.source_type, ''), 'manual') = ?", *source_type);
  }
  q.sql += " ORDER BY je.entry_date, je.id, l.line_order";

  enum class Grouping { None, Month, Account };
  const Grouping grouping = group_by == "month"     ? Grouping::Month
                            : group_by == "account" ? Grouping::Account
                                                    : Grouping::None;

  auto conn = db.lock();
  auto st = conn.prepare(q.sql);
  if (!st) return fail(st.error());
  q.bind(*st);
  CustomTransactionRow row;
  return db::each_row(*st, [&](const db::Statement& s) -> Status {
    VQ_READ(row.entry_date, text(s, 0));
    VQ_READ(row.account_number, text(s, 1));
    VQ_READ(row.account_name, text(s, 2));
    VQ_READ(row.description, text(s, 3));
    VQ_READ(row.source_type, text(s, 4));
    VQ_READ(row.debit, amount(s, 5));
    VQ_READ(row.credit, amount(s, 6));
    VQ_READ(row.class_name, opt_text(s, 7));
    if (grouping == Grouping::Month) row.group = row.entry_date.substr(0, 7);
    if (grouping == Grouping::Account) row.group = row.account_number + " " + row.account_name;
    return visit(row);
  });
}

}  // namespace

Result<CustomTransactionReport> build_custom_transaction_report(
    db::Database& db, std::string_view start, std::string_view end,
    std::optional<std::int64_t> account_id, const std::optional<std::string>& source_type,
    const std::optional<std::string>& group_by) {
  CustomTransactionReport out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  auto walked = each_custom_transaction_row(
      db, start, end, account_id, source_type, group_by,
      [&](const CustomTransactionRow& row) -> Status {
        out.total_debit += row.debit;
        out.total_credit += row.credit;
        out.rows.push_back(row);
        return {};
      });
  if (!walked) return fail(walked.error());
  return out;
}

Result<JsonText> custom_transaction_report_text(
    db::Database& db, std::string_view start, std::string_view end,
    std::optional<std::int64_t> account_id, const std::optional<std::string>& source_type,
    const std::optional<std::string>& group_by) {
  // The fields in the record's order; the totals follow the rows they add up.
  JsonText out;
  JsonWriter w(out.text);
  w.begin_object();
  w.field("start_date", std::string(start));
  w.field("end_date", std::string(end));
  w.key("rows");
  w.begin_array();
  double total_debit = 0, total_credit = 0;
  auto walked = each_custom_transaction_row(
      db, start, end, account_id, source_type, group_by,
      [&](const CustomTransactionRow& row) -> Status {
        w.write(row);
        total_debit += row.debit;
        total_credit += row.credit;
        if (!ReplyOutlet::pass_on(out.text))
          return fail(AppError::other("The report was not sent: its reader went away."));
        return {};
      });
  if (!walked) return fail(walked.error());
  w.end_array();
  w.field("total_debit", total_debit);
  w.field("total_credit", total_credit);
  w.end_object();
  return out;
}

// ---- Project profitability and profit margin ---------------------------------------------------

void to_json(json& nlohmann_json_j, const ProjectProfitability& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(project_id, project_name, income, costs, profit, invoice_count, bill_count,
              unbilled_time)
}

void to_json(json& nlohmann_json_j, const ProfitMarginLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, sku_or_code, name, unit_cost, units_sold, total_revenue, total_cost,
              gross_profit, profit_margin_pct, item_type)
}

void to_json(json& nlohmann_json_j, const ProfitMarginReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(start_date, end_date, products, services, total_revenue, total_cost, total_profit,
              overall_margin_pct)
}

Result<ProjectProfitability> build_project_profitability(db::Database& db,
                                                         std::int64_t project_id) {
  ProjectProfitability out;
  out.project_id = project_id;
  auto conn = db.lock();

  // The name only labels the figures: a project that cannot be read is still reported.
  auto name = db::query_one(
      conn, "SELECT name FROM projects WHERE id = ?1",
      [](const db::Statement& s) { return text(s, 0); }, project_id);
  out.project_name = name && *name ? std::move(**name) : std::string("Project");

  auto pair_of = [&](std::string_view sql, double& sum, std::int64_t& count) -> Status {
    auto row = db::one_row(db::query_one(
        conn, sql,
        [](const db::Statement& s) -> Result<std::pair<double, std::int64_t>> {
          double v = 0;
          std::int64_t n = 0;
          VQ_READ(v, amount(s, 0));
          VQ_READ(n, int64(s, 1));
          return std::pair{v, n};
        },
        project_id));
    if (!row) return fail(row.error());
    std::tie(sum, count) = *row;
    return {};
  };
  // Drafts count: the income promised to the project so far, before tax.
  if (auto r = pair_of("SELECT COALESCE(SUM(subtotal - discount_amount), 0), COUNT(*) "
                       "FROM invoices WHERE project_id = ?1 AND status <> 'void'",
                       out.income, out.invoice_count);
      !r) {
    return fail(r.error());
  }
  if (auto r = pair_of("SELECT COALESCE(SUM(total), 0), COUNT(*) "
                       "FROM bills WHERE project_id = ?1 AND status <> 'void'",
                       out.costs, out.bill_count);
      !r) {
    return fail(r.error());
  }
  auto unbilled = db::one_row(db::query_one(
      conn,
      "SELECT COALESCE(SUM((duration_minutes / 60.0) * COALESCE(hourly_rate, 0)), 0) "
      "FROM time_entries WHERE project_id = ?1 AND is_billable = 1 AND is_billed = 0",
      [](const db::Statement& s) { return amount(s, 0); }, project_id));
  if (!unbilled) return fail(unbilled.error());
  out.unbilled_time = *unbilled;
  out.profit = out.income - out.costs;
  return out;
}

Result<ProfitMarginReport> build_profit_margin_report(db::Database& db, std::string_view start,
                                                      std::string_view end) {
  // Products are costed at today's cost price: the margin answers "what do these sales earn at
  // what the item costs now", not the historical cost of goods.
  static constexpr std::string_view kProducts =
      "SELECT p.id, p.sku, p.name, p.cost_price, SUM(li.quantity), "
      "COALESCE(SUM(li.line_total), 0) AS revenue, SUM(li.quantity * p.cost_price) AS cost, "
      "COALESCE(SUM(li.line_total), 0) - SUM(li.quantity * p.cost_price) AS gross, "
      "CASE WHEN SUM(li.line_total) > 0 "
      "THEN (SUM(li.line_total) - SUM(li.quantity * p.cost_price)) / SUM(li.line_total) * 100 "
      "ELSE 0 END "
      "FROM invoice_line_items li JOIN invoices i ON i.id = li.invoice_id "
      "JOIN products p ON p.id = li.product_id "
      "WHERE i.invoice_date >= ?1 AND i.invoice_date <= ?2 "
      "AND i.status NOT IN ('draft', 'void') "
      "GROUP BY p.id ORDER BY gross DESC, p.id";
  static constexpr std::string_view kServices =
      "SELECT s.id, s.code, s.name, 0.0, SUM(li.quantity), "
      "COALESCE(SUM(li.line_total), 0) AS revenue, 0.0, "
      "COALESCE(SUM(li.line_total), 0) AS gross, 100.0 "
      "FROM invoice_line_items li JOIN invoices i ON i.id = li.invoice_id "
      "JOIN services s ON s.id = li.service_id "
      "WHERE i.invoice_date >= ?1 AND i.invoice_date <= ?2 "
      "AND i.status NOT IN ('draft', 'void') "
      "GROUP BY s.id ORDER BY gross DESC, s.id";

  ProfitMarginReport out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  auto read_lines = [&](db::Connection& conn, std::string_view sql, std::string_view kind,
                        std::vector<ProfitMarginLine>& lines) -> Status {
    auto st = conn.prepare(sql);
    if (!st) return fail(st.error());
    st->bind_all(start, end);
    return db::each_row(*st, [&](const db::Statement& s) -> Status {
      ProfitMarginLine line;
      VQ_READ(line.id, int64(s, 0));
      VQ_READ(line.sku_or_code, opt_text(s, 1));
      VQ_READ(line.name, text(s, 2));
      VQ_READ(line.unit_cost, amount(s, 3));
      VQ_READ(line.units_sold, amount(s, 4));
      VQ_READ(line.total_revenue, amount(s, 5));
      VQ_READ(line.total_cost, amount(s, 6));
      VQ_READ(line.gross_profit, amount(s, 7));
      VQ_READ(line.profit_margin_pct, amount(s, 8));
      line.item_type = std::string(kind);
      lines.push_back(std::move(line));
      return {};
    });
  };
  {
    auto conn = db.lock();
    if (auto r = read_lines(conn, kProducts, "product", out.products); !r) return fail(r.error());
    if (auto r = read_lines(conn, kServices, "service", out.services); !r) return fail(r.error());
  }
  for (const auto* list : {&out.products, &out.services}) {
    for (const auto& line : *list) {
      out.total_revenue += line.total_revenue;
      out.total_cost += line.total_cost;
      out.total_profit += line.gross_profit;
    }
  }
  out.overall_margin_pct = out.total_revenue > 0 ? out.total_profit / out.total_revenue * 100 : 0;
  return out;
}

// ---- Payroll summary ---------------------------------------------------------------------------

void to_json(json& nlohmann_json_j, const PayrollFigures& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(regular_hours, overtime_hours, gross_pay, federal_tax, state_tax, social_security,
              medicare, other_deductions, total_deductions, net_pay, employer_taxes, retirement,
              employer_retirement, benefits, garnishments)
}

void to_json(json& j, const PayrollSummaryEmployee& r) {
  json figures = r.figures;
  j = json::object();
  j["employee_id"] = r.employee_id;
  j["employee_name"] = r.employee_name;
  for (auto& [key, value] : figures.items()) j[key] = value;
}

void to_json(json& nlohmann_json_j, const PayrollSummaryPaycheck& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(payroll_item_id, pay_run_id, pay_run_number, pay_date, employee_name, paid_by,
              check_number, bank_account, gross_pay, total_deductions, net_pay)
}

void to_json(json& nlohmann_json_j, const PayrollSummary& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(start_date, end_date, employees, totals, paychecks)
}

Result<PayrollSummary> build_payroll_summary(db::Database& db, std::string_view start,
                                             std::string_view end) {
  // Only processed runs paid anyone: a draft or approved run may still change and a void one
  // was taken back.
#define VQ_PAYCHECK_JOINS                                             \
  "FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id " \
  "JOIN employees e ON e.id = pi.employee_id "
#define VQ_COUNTED_RUNS "WHERE pr.status = 'processed' AND pr.pay_date >= ?1 AND pr.pay_date <= ?2 "
  static constexpr std::string_view kEmployees =
      "SELECT e.id, e.first_name || ' ' || e.last_name AS name, "
      "COALESCE(SUM(pi.regular_hours), 0), COALESCE(SUM(pi.overtime_hours), 0), "
      "COALESCE(SUM(pi.gross_pay), 0), COALESCE(SUM(pi.federal_tax), 0), "
      "COALESCE(SUM(pi.state_tax), 0), COALESCE(SUM(pi.social_security), 0), "
      "COALESCE(SUM(pi.medicare), 0), COALESCE(SUM(pi.other_deductions), 0), "
      "COALESCE(SUM(pi.total_deductions), 0), COALESCE(SUM(pi.net_pay), 0), "
      "COALESCE(SUM(pi.employer_social_security + pi.employer_medicare + pi.employer_futa "
      "+ pi.employer_suta), 0), "
      "COALESCE(SUM(pi.retirement_employee), 0), COALESCE(SUM(pi.retirement_employer), 0), "
      "COALESCE(SUM(pi.health_insurance + pi.dental_insurance + pi.vision_insurance "
      "+ pi.hsa_contribution), 0), "
      "COALESCE(SUM(pi.garnishment_amount), 0) " VQ_PAYCHECK_JOINS VQ_COUNTED_RUNS
      "GROUP BY e.id, name ORDER BY name COLLATE BINARY, e.id";
  static constexpr std::string_view kPaychecks =
      "SELECT pi.id, pr.id, pr.pay_run_number, pr.pay_date, "
      "e.first_name || ' ' || e.last_name, pi.check_number, pi.direct_deposit_file_id, ba.name, "
      "pi.gross_pay, pi.total_deductions, pi.net_pay " VQ_PAYCHECK_JOINS
      "LEFT JOIN bank_accounts ba ON ba.id = pi.check_bank_account_id " VQ_COUNTED_RUNS
      "ORDER BY pr.pay_date, pr.id, e.last_name COLLATE BINARY, e.first_name COLLATE BINARY, "
      "pi.id";
#undef VQ_PAYCHECK_JOINS
#undef VQ_COUNTED_RUNS

  PayrollSummary out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  {
    auto conn = db.lock();
    auto st = conn.prepare(kEmployees);
    if (!st) return fail(st.error());
    st->bind_all(start, end);
    auto walked = db::each_row(*st, [&](const db::Statement& s) -> Status {
      PayrollSummaryEmployee e;
      VQ_READ(e.employee_id, int64(s, 0));
      VQ_READ(e.employee_name, text(s, 1));
      int col = 2;
      for (double* field : figure_fields(e.figures)) VQ_READ(*field, amount(s, col++));
      out.employees.push_back(std::move(e));
      return {};
    });
    if (!walked) return fail(walked.error());

    auto checks = conn.prepare(kPaychecks);
    if (!checks) return fail(checks.error());
    checks->bind_all(start, end);
    walked = db::each_row(*checks, [&](const db::Statement& s) -> Status {
      PayrollSummaryPaycheck p;
      VQ_READ(p.payroll_item_id, int64(s, 0));
      VQ_READ(p.pay_run_id, int64(s, 1));
      VQ_READ(p.pay_run_number, text(s, 2));
      VQ_READ(p.pay_date, text(s, 3));
      VQ_READ(p.employee_name, text(s, 4));
      VQ_READ(p.check_number, opt_text(s, 5));
      // Any check number, the empty one included, means a check was written.
      p.paid_by = p.check_number        ? "check"
                  : !s.is_null(6)       ? "direct_deposit"
                                        : "not_printed";
      VQ_READ(p.bank_account, opt_text(s, 7));
      VQ_READ(p.gross_pay, amount(s, 8));
      VQ_READ(p.total_deductions, amount(s, 9));
      VQ_READ(p.net_pay, amount(s, 10));
      out.paychecks.push_back(std::move(p));
      return {};
    });
    if (!walked) return fail(walked.error());
  }

  for (auto& e : out.employees) {
    auto sums = figure_fields(out.totals);
    auto figures = figure_fields(e.figures);
    for (std::size_t k = 0; k < sums.size(); ++k) *sums[k] += *figures[k];
  }
  return out;
}

// ---- Vendor expense transactions and expense by vendor -----------------------------------------

void to_json(json& nlohmann_json_j, const VendorExpenseRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(date, kind, number, memo, amount, paid, outstanding, bill_id, journal_entry_id,
              bank_account_id, register_entry_type)
}

void to_json(json& nlohmann_json_j, const VendorExpenseTotals& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(vendor_id, vendor_name, bill_count, total_amount, paid_amount, outstanding,
              other_count, other_amount)
}

void to_json(json& nlohmann_json_j, const ExpenseByVendorReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(start_date, end_date, vendors, total_expenses, basis)
}

namespace {

// Bills, bill payments and payroll reach the vendor report through their documents, never
// through their entries; a vendor credit only counts on the accrual basis.
#define VQ_CASH_EXPENSE_SOURCES VQ_MONEY_ENTRY_SOURCES
#define VQ_ACCRUAL_EXPENSE_SOURCES VQ_MONEY_ENTRY_SOURCES ", 'vendor_credit'"

// Each entry's expense lines netted, tied to a vendor: the entry's own, else its vendor
// credit's, else (for a reversal) the reversed entry's or its vendor credit's. The credits'
// vendors are gathered once per statement: the credits have no index by entry. The period's
// entries are walked on the date index, which carries the columns the filter and the vendor
// need, and the many without a vendor of their own, not reversing and not a credit's are dropped
// there, before anything else of theirs is looked up. The credit's and the reversed entry's
// vendors and the reversed entry's source are each read by a lookup that the rare entry needing
// it alone runs, so an entry naming its vendor costs no more than that. An entry without expense
// lines comes back with a NULL expense and is passed over by the reader, which keeps the line
// sum to one evaluation per entry. The expense and money accounts are lists taken once: the `+`
// keeps the lines' own entry index as the way in, and `l.account_id > 0` (every line) opens the
// index that carries their accounts and amounts. The source words and the entry's other columns
// are tested on the entries the dates chose (`+`): planned without statistics, the source or
// vendor index would otherwise lead and read every entry of those sources in the books.
#define VQ_ENTRY_VENDOR                                                                       \
  "COALESCE(je.vendor_id, (SELECT vendor FROM credit_vendor WHERE entry = je.id), "           \
  "CASE WHEN je.source_type = 'reversal' THEN (SELECT COALESCE(r.vendor_id, "                 \
  "(SELECT vendor FROM credit_vendor WHERE entry = r.id)) FROM journal_entries r "            \
  "WHERE r.id = je.reverses_entry_id) END)"
#define VQ_ENTRY_EXPENSE_QUERY(columns, expense, sources, joins, among)                     \
  "WITH credit_vendor AS (SELECT journal_entry_id AS entry, MIN(vendor_id) AS vendor "         \
  "FROM vendor_credits WHERE journal_entry_id IS NOT NULL GROUP BY journal_entry_id) "         \
  "SELECT " columns ", " expense " FROM journal_entries je " joins                            \
  "WHERE je.is_posted = 1 AND je.entry_date >= ?1 AND je.entry_date <= ?2 "                   \
  "AND (+je.vendor_id IS NOT NULL OR +je.reverses_entry_id IS NOT NULL "                      \
  "OR +je.id IN (SELECT journal_entry_id FROM vendor_credits)) "                              \
  "AND (+je.source_type IS NULL OR +je.source_type IN (" sources ") "                         \
  "OR (je.source_type = 'reversal' AND EXISTS (SELECT 1 FROM journal_entries r "              \
  "WHERE r.id = je.reverses_entry_id AND (r.source_type IS NULL "                             \
  "OR r.source_type IN (" sources "))))) " among

#define VQ_EXPENSE_ACCOUNTS                                                                   \
  "(SELECT a.id FROM accounts a JOIN account_types at ON at.id = a.account_type_id "          \
  "WHERE at.category = 'expense')"
#define VQ_ACCRUAL_EXPENSE                                                                    \
  "(SELECT SUM(l.debit_amount - l.credit_amount) FROM journal_entry_lines l "                 \
  "WHERE l.journal_entry_id = je.id AND l.account_id > 0 AND +l.account_id IN " VQ_EXPENSE_ACCOUNTS ")"
// On cash only an entry that moves a bank or card account counts: its expense is NULL without
// such a line, found in the same pass over its lines as the expense.
#define VQ_CASH_EXPENSE                                                                       \
  "(SELECT CASE WHEN MAX(+l.account_id IN (SELECT ba.id FROM accounts ba "                   \
  "WHERE ba.account_type_id IN (1, 7))) THEN SUM(CASE WHEN +l.account_id IN "                 \
  VQ_EXPENSE_ACCOUNTS " THEN l.debit_amount - l.credit_amount END) END "                     \
  "FROM journal_entry_lines l WHERE l.journal_entry_id = je.id AND l.account_id > 0)"

// A transaction row needs the entry's own texts, its vendor's name and its register details. A
// vendor's total needs only the vendor's id and the amount: the rows are added up by vendor as
// they come and each vendor's name (and whether it is still on file) is read once after.
#define VQ_ROW_COLUMNS                                                                        \
  "je.id, je.entry_date, je.entry_number, je.description, COALESCE(je.source_type, ''), "     \
  "v.id, v.company_name, d.bank_account_id, d.entry_type, d.check_number, d.memo"
#define VQ_ROW_JOINS                                                                          \
  "JOIN vendors v ON v.id = " VQ_ENTRY_VENDOR " "                                            \
  "LEFT JOIN bank_register_details d ON d.journal_entry_id = je.id "
#define VQ_TOTAL_COLUMNS VQ_ENTRY_VENDOR
#define VQ_TOTAL_VENDORS "AND " VQ_ENTRY_VENDOR " IS NOT NULL"

// Every entry of the period is a candidate for the whole report. For one vendor (?3) only the
// entries that can come out as its own are: those naming it, its credits' entries and the
// reversals of either, each found through an index instead of walking the period. They are a
// list the entries are looked up from by id: as a table joined to the entries they led the
// planner to sift every entry of the books first.
#define VQ_ALL_ENTRIES "AND (?3 IS NULL OR v.id = ?3)"
#define VQ_ONE_VENDORS_ENTRIES                                                                \
  VQ_ALL_ENTRIES " AND je.id IN (SELECT id FROM journal_entries WHERE vendor_id = ?3 "        \
  "UNION SELECT journal_entry_id FROM vendor_credits WHERE vendor_id = ?3 "                   \
  "UNION SELECT e.id FROM journal_entries e WHERE e.reverses_entry_id IN ("                  \
  "SELECT id FROM journal_entries WHERE vendor_id = ?3 "                                      \
  "UNION SELECT journal_entry_id FROM vendor_credits WHERE vendor_id = ?3))"
constexpr std::string_view kCashEntryExpenses =
    VQ_ENTRY_EXPENSE_QUERY(VQ_ROW_COLUMNS, VQ_CASH_EXPENSE, VQ_CASH_EXPENSE_SOURCES,
                           VQ_ROW_JOINS, VQ_ALL_ENTRIES);
constexpr std::string_view kAccrualEntryExpenses =
    VQ_ENTRY_EXPENSE_QUERY(VQ_ROW_COLUMNS, VQ_ACCRUAL_EXPENSE, VQ_ACCRUAL_EXPENSE_SOURCES,
                           VQ_ROW_JOINS, VQ_ALL_ENTRIES);
constexpr std::string_view kCashVendorEntryExpenses =
    VQ_ENTRY_EXPENSE_QUERY(VQ_ROW_COLUMNS, VQ_CASH_EXPENSE, VQ_CASH_EXPENSE_SOURCES,
                           VQ_ROW_JOINS, VQ_ONE_VENDORS_ENTRIES);
constexpr std::string_view kAccrualVendorEntryExpenses =
    VQ_ENTRY_EXPENSE_QUERY(VQ_ROW_COLUMNS, VQ_ACCRUAL_EXPENSE, VQ_ACCRUAL_EXPENSE_SOURCES,
                           VQ_ROW_JOINS, VQ_ONE_VENDORS_ENTRIES);
constexpr std::string_view kCashEntryTotals =
    VQ_ENTRY_EXPENSE_QUERY(VQ_TOTAL_COLUMNS, VQ_CASH_EXPENSE, VQ_CASH_EXPENSE_SOURCES, "",
                           VQ_TOTAL_VENDORS);
constexpr std::string_view kAccrualEntryTotals =
    VQ_ENTRY_EXPENSE_QUERY(VQ_TOTAL_COLUMNS, VQ_ACCRUAL_EXPENSE, VQ_ACCRUAL_EXPENSE_SOURCES, "",
                           VQ_TOTAL_VENDORS);

#undef VQ_CASH_EXPENSE
#undef VQ_ACCRUAL_EXPENSE
#undef VQ_EXPENSE_ACCOUNTS
#undef VQ_TOTAL_VENDORS
#undef VQ_TOTAL_COLUMNS
#undef VQ_ROW_JOINS
#undef VQ_ROW_COLUMNS
#undef VQ_ONE_VENDORS_ENTRIES
#undef VQ_ALL_ENTRIES
#undef VQ_ENTRY_EXPENSE_QUERY
#undef VQ_ENTRY_VENDOR
#undef VQ_ACCRUAL_EXPENSE_SOURCES
#undef VQ_CASH_EXPENSE_SOURCES

std::string entry_kind(std::string_view source, const std::optional<std::string>& register_type) {
  if (source == "bank_transaction") return "Bank feed";
  if (source == "vendor_credit") return "Vendor credit";
  if (source == "reversal") return "Void";
  if (!register_type) return "Journal entry";
  if (*register_type == "check") return "Check";
  if (*register_type == "withdrawal") return "Withdrawal";
  return "Register";
}

bool blank(const std::optional<std::string>& s) {
  return !s || std::all_of(s->begin(), s->end(), [](unsigned char ch) { return std::isspace(ch); });
}

// A bill-side row before its expense share is known: the share's statements run after the
// listing statement is done.
struct PendingBillRow {
  std::int64_t vendor_id = 0;
  std::string vendor_name;
  std::int64_t bill_id = 0;
  double amount = 0;  // the cash amount to share out
  double total = 0;
  std::string date;
  std::string number;
  std::string kind;
  bool negate = false;
};

}  // namespace

namespace {

double shares_sum(const AccountLocationAmounts& shares) {
  double sum = 0;
  for (const auto& [key, share] : shares) sum += share.second;
  return sum;
}

}  // namespace

double payment_expense_share(const BillCosts& costs, std::int64_t bill_id, double amount,
                             double bill_total) {
  AccountLocationAmounts shares;
  if (auto it = costs.find(bill_id); it != costs.end())
    allocate_bill_cash(it->second, amount, bill_total, shares);
  return shares_sum(shares);
}

namespace {

// Hands the bill-side rows of the period on the basis (payments, settled bills and refunds on
// cash; bills on accrual) to `visit` in collection order, with a vendor only its rows. The
// caller holds the lock.
Status each_bill_expense_row(db::Connection& conn, std::string_view start, std::string_view end,
                             bool cash, std::optional<std::int64_t> vendor_id,
                             const std::function<void(VendorExpenseItem&&)>& visit) {
  auto wanted = [&](std::int64_t id) { return !vendor_id || *vendor_id == id; };
  // Each source's statement ends on its conditions on the bill `b`; for one vendor it reads that
  // vendor's bills alone.
  auto prepare = [&](std::string_view sql) -> Result<db::Statement> {
    std::string text(sql);
    if (vendor_id) text += " AND b.vendor_id = ?3";
    auto st = conn.prepare(text);
    if (!st) return fail(st.error());
    st->bind_all(start, end);
    if (vendor_id) st->bind(3, *vendor_id);
    return st;
  };

  // Reads a bill-side source, then turns each kept row into its share of expense.
  auto bill_source = [&](std::string_view sql,
                         auto&& read) -> Status {  // read(s, pending) -> Result<bool keep>
    std::vector<PendingBillRow> pending;
    auto st = prepare(sql);
    if (!st) return fail(st.error());
    auto walked = db::each_row(*st, [&](const db::Statement& s) -> Status {
      PendingBillRow p;
      VQ_READ(p.vendor_id, int64(s, 0));
      if (!wanted(p.vendor_id)) return {};
      VQ_READ(p.vendor_name, text(s, 1));
      auto keep = read(s, p);
      if (!keep) return fail(keep.error());
      if (*keep) pending.push_back(std::move(p));
      return {};
    });
    if (!walked) return fail(walked.error());
    // The bills' costs are read together: a year holds tens of thousands of payments.
    std::vector<std::int64_t> bills;
    bills.reserve(pending.size());
    for (const auto& p : pending) bills.push_back(p.bill_id);
    auto costs = bill_costs(conn, bills);
    if (!costs) return fail(costs.error());
    for (auto& p : pending) {
      const double share = payment_expense_share(*costs, p.bill_id, p.amount, p.total);
      const double value = p.negate ? -share : share;
      VendorExpenseItem item{p.vendor_id, std::move(p.vendor_name), {}};
      item.row.date = std::move(p.date);
      item.row.kind = std::move(p.kind);
      item.row.number = std::move(p.number);
      item.row.amount = value;
      item.row.paid = value;
      item.row.bill_id = p.bill_id;
      visit(std::move(item));
    }
    return {};
  };

  if (cash) {
    auto payments = bill_source(
        "SELECT v.id, v.company_name, bp.amount, b.total, b.id, bp.payment_date, b.bill_number "
        "FROM bill_payments bp JOIN bills b ON b.id = bp.bill_id "
        "JOIN vendors v ON v.id = b.vendor_id "
        "WHERE bp.payment_date >= ?1 AND bp.payment_date <= ?2",
        [](const db::Statement& s, PendingBillRow& p) -> Result<bool> {
          VQ_READ(p.amount, amount(s, 2));
          VQ_READ(p.total, amount(s, 3));
          VQ_READ(p.bill_id, int64(s, 4));
          VQ_READ(p.date, text(s, 5));
          VQ_READ(p.number, text(s, 6));
          p.kind = "Bill payment";
          return true;  // kept whatever its share, 0 included
        });
    if (!payments) return fail(payments.error());

    // Paid amounts beyond the bill's payment rows count on the bill's own date. Most bills have
    // none: they are passed over in the statement, by the same test the reader makes, before their
    // vendor or texts are read; a bill missing a figure still comes to the reader, which refuses
    // it. The status is tested on the bills the dates chose (`+`): planned without statistics,
    // the status index would read every settled bill of the books.
    auto settled = bill_source(
        "SELECT v.id, v.company_name, b.id, b.amount_paid, b.total, "
        "COALESCE((SELECT SUM(bp.amount) FROM bill_payments bp WHERE bp.bill_id = b.id), 0) "
        "AS recorded, b.bill_date, b.bill_number FROM bills b JOIN vendors v ON v.id = b.vendor_id "
        "WHERE +b.status IN ('paid', 'partial') AND b.bill_date >= ?1 AND b.bill_date <= ?2 "
        "AND (b.total IS NULL OR b.amount_paid IS NULL "
        "OR (b.total > 0.005 AND b.amount_paid - recorded > 0.005))",
        [](const db::Statement& s, PendingBillRow& p) -> Result<bool> {
          double paid = 0, recorded = 0;
          VQ_READ(p.bill_id, int64(s, 2));
          VQ_READ(paid, amount(s, 3));
          VQ_READ(p.total, amount(s, 4));
          VQ_READ(recorded, amount(s, 5));
          VQ_READ(p.date, text(s, 6));
          VQ_READ(p.number, text(s, 7));
          p.amount = paid - recorded;
          p.kind = "Paid bill";
          return money::is_positive(p.total) && money::is_positive(p.amount);
        });
    if (!settled) return fail(settled.error());

    // An invoice's refund shares the source word; it credits no payables line, so its amount
    // is 0 and it is passed over. Found by the source word, dates tested after, as for the
    // customers' refunds.
    auto refunds = bill_source(
        "SELECT v.id, v.company_name, b.id, b.total, "
        "COALESCE((SELECT SUM(l.credit_amount) FROM journal_entry_lines l "
        "JOIN accounts a ON a.id = l.account_id "
        "WHERE l.journal_entry_id = je.id AND a.system_role = 'accounts_payable'), 0), "
        "je.entry_date, b.bill_number FROM journal_entries je "
        "JOIN bills b ON b.id = je.source_id JOIN vendors v ON v.id = b.vendor_id "
        "WHERE je.source_type = 'refund' AND +je.entry_date >= ?1 AND +je.entry_date <= ?2",
        [](const db::Statement& s, PendingBillRow& p) -> Result<bool> {
          VQ_READ(p.bill_id, int64(s, 2));
          VQ_READ(p.total, amount(s, 3));
          VQ_READ(p.amount, amount(s, 4));
          VQ_READ(p.date, text(s, 5));
          VQ_READ(p.number, text(s, 6));
          p.kind = "Refund";
          p.negate = true;
          return money::is_positive(p.total) && money::is_positive(p.amount);
        });
    if (!refunds) return fail(refunds.error());
  } else {
    // The whole bill counts when it is dated, whatever its lines hold.
    auto bills = prepare(
        "SELECT v.id, v.company_name, b.id, b.bill_date, b.bill_number, b.notes, b.total, "
        "b.total - b.balance_due, b.balance_due FROM bills b "
        "JOIN vendors v ON v.id = b.vendor_id "
        "WHERE b.bill_date >= ?1 AND b.bill_date <= ?2 AND COALESCE(b.status, '') <> 'void'");
    if (!bills) return fail(bills.error());
    auto walked = db::each_row(*bills, [&](const db::Statement& s) -> Status {
      VendorExpenseItem item;
      VQ_READ(item.vendor_id, int64(s, 0));
      if (!wanted(item.vendor_id)) return {};
      VQ_READ(item.vendor_name, text(s, 1));
      auto& r = item.row;
      r.kind = "Bill";
      VQ_READ(r.bill_id, int64(s, 2));
      VQ_READ(r.date, text(s, 3));
      VQ_READ(r.number, text(s, 4));
      VQ_READ(r.memo, opt_text(s, 5));
      VQ_READ(r.amount, amount(s, 6));
      VQ_READ(r.paid, amount(s, 7));
      VQ_READ(r.outstanding, amount(s, 8));
      visit(std::move(item));
      return {};
    });
    if (!walked) return fail(walked.error());
  }
  return {};
}

// An entry's expense as its row carries it: nothing (NULL) without expense lines; the row is
// dropped when the lines net to less than half a cent.
Result<std::optional<double>> entry_expense(const db::Statement& s, int col) {
  double expense = 0;
  VQ_READ(expense, models::rows::amount_or(s, col, 0));
  if (money::is_zero(expense)) return std::optional<double>();
  return std::optional<double>(expense);
}

// Every expense row of the period on the basis in collection order (with a vendor, only its
// rows), handed to `visit` as it is read. The caller holds the lock.
Status each_vendor_expense_row(db::Connection& conn, std::string_view start, std::string_view end,
                               bool cash, std::optional<std::int64_t> vendor_id,
                               const std::function<void(VendorExpenseItem&&)>& visit) {
  if (auto r = each_bill_expense_row(conn, start, end, cash, vendor_id, visit); !r) return r;
  auto wanted = [&](std::int64_t id) { return !vendor_id || *vendor_id == id; };
  auto entries = conn.prepare(vendor_id ? (cash ? kCashVendorEntryExpenses : kAccrualVendorEntryExpenses)
                                        : (cash ? kCashEntryExpenses : kAccrualEntryExpenses));
  if (!entries) return fail(entries.error());
  entries->bind_all(start, end, vendor_id);
  return db::each_row(*entries, [&](const db::Statement& s) -> Status {
    VendorExpenseItem item;
    VQ_READ(item.vendor_id, int64(s, 5));
    if (!wanted(item.vendor_id)) return {};
    std::optional<double> kept;
    VQ_READ(kept, entry_expense(s, 11));
    if (!kept) return {};
    const double expense = *kept;
    VQ_READ(item.vendor_name, text(s, 6));
    std::string source;
    std::optional<std::string> entry_number, description, register_type, check_number,
        register_memo;
    auto& r = item.row;
    VQ_READ(r.journal_entry_id, int64(s, 0));
    VQ_READ(r.date, text(s, 1));
    VQ_READ(entry_number, opt_text(s, 2));
    VQ_READ(description, opt_text(s, 3));
    VQ_READ(source, text(s, 4));
    VQ_READ(r.bank_account_id, models::rows::opt_int64(s, 7));
    VQ_READ(register_type, opt_text(s, 8));
    VQ_READ(check_number, opt_text(s, 9));
    VQ_READ(register_memo, opt_text(s, 10));
    r.kind = entry_kind(source, register_type);
    r.register_entry_type = register_type;
    r.number = blank(check_number) ? entry_number : check_number;
    r.memo = blank(register_memo) ? description : register_memo;
    r.amount = expense;
    r.paid = expense;
    visit(std::move(item));
    return {};
  });
}

// What the journal-entry rows of the whole period add to a vendor: how many and their amount.
struct EntryExpenseTotal {
  std::int64_t vendor = 0;
  std::string name;
  std::int64_t count = 0;
  double amount = 0;
};

// What the journal-entry rows of the whole period add to each vendor, by vendor id, without the
// entries' texts and register details, which a vendor's total never shows. The rows are added up
// as they come, each vendor's in collection order, and only then are the vendors' names read,
// once each; a vendor no longer on file takes its rows with it. The caller holds the lock.
Result<std::vector<EntryExpenseTotal>> entry_expense_totals(db::Connection& conn,
                                                            std::string_view start,
                                                            std::string_view end, bool cash) {
  std::map<std::int64_t, EntryExpenseTotal> by_vendor;
  {
    auto entries = conn.prepare(cash ? kCashEntryTotals : kAccrualEntryTotals);
    if (!entries) return fail(entries.error());
    entries->bind_all(start, end);
    auto walked = db::each_row(*entries, [&](const db::Statement& s) -> Status {
      std::int64_t vendor = 0;
      std::optional<double> expense;
      VQ_READ(expense, entry_expense(s, 1));
      if (!expense) return {};
      VQ_READ(vendor, int64(s, 0));
      auto& t = by_vendor[vendor];
      t.count += 1;
      t.amount += *expense;
      return {};
    });
    if (!walked) return fail(walked.error());
  }
  std::vector<std::int64_t> ids;
  ids.reserve(by_vendor.size());
  for (const auto& [id, t] : by_vendor) ids.push_back(id);
  auto names = conn.prepare(
      "SELECT id, company_name FROM vendors WHERE id IN (SELECT value FROM json_each(?1))");
  if (!names) return fail(names.error());
  names->bind_all(db::id_list(ids));
  std::vector<EntryExpenseTotal> out;
  out.reserve(by_vendor.size());
  auto walked = db::each_row(*names, [&](const db::Statement& s) -> Status {
    std::int64_t vendor = 0;
    VQ_READ(vendor, int64(s, 0));
    auto it = by_vendor.find(vendor);
    if (it == by_vendor.end()) return {};
    EntryExpenseTotal t = std::move(it->second);
    t.vendor = vendor;
    VQ_READ(t.name, text(s, 1));
    out.push_back(std::move(t));
    return {};
  });
  if (!walked) return fail(walked.error());
  return out;
}

// Vendor totals folded row by row.
class VendorExpenseTally {
 public:
  void add(const VendorExpenseItem& item) {
    const auto& r = item.row;
    if (!r.bill_id) {
      add_entries(item.vendor_id, item.vendor_name, 1, r.amount);
      return;
    }
    auto& t = vendor(item.vendor_id, item.vendor_name);
    if (r.kind == "Bill" || r.kind == "Bill payment") t.bill_count += 1;
    t.total_amount += r.amount;
    t.paid_amount += r.paid;
    t.outstanding += r.outstanding;
  }

  // Journal-entry rows, one or a vendor's already added up: fully paid, counted apart from the
  // bills.
  void add_entries(std::int64_t vendor_id, const std::string& name, std::int64_t count,
                   double amount) {
    auto& t = vendor(vendor_id, name);
    t.other_count += count;
    t.other_amount += amount;
    t.total_amount += amount;
    t.paid_amount += amount;
  }

  ExpenseByVendorReport finish(std::string_view start, std::string_view end, bool cash) {
    ExpenseByVendorReport out;
    out.start_date = std::string(start);
    out.end_date = std::string(end);
    out.basis = cash ? "cash" : "accrual";
    for (auto& [id, t] : by_vendor_) {
      // On the cash basis a vendor whose money nets to nothing has nothing to show.
      if (cash && money::within_half_cent(t.total_amount)) continue;
      out.vendors.push_back(std::move(t));
    }
    std::stable_sort(out.vendors.begin(), out.vendors.end(),
                     [](const VendorExpenseTotals& a, const VendorExpenseTotals& b) {
                       return a.total_amount > b.total_amount;
                     });
    for (const auto& t : out.vendors) out.total_expenses += t.total_amount;
    return out;
  }

 private:
  VendorExpenseTotals& vendor(std::int64_t id, const std::string& name) {
    auto [it, fresh] = by_vendor_.try_emplace(id);
    if (fresh) {
      it->second.vendor_id = id;
      it->second.vendor_name = name;
    }
    return it->second;
  }

  std::map<std::int64_t, VendorExpenseTotals> by_vendor_;
};

}  // namespace

Result<std::vector<VendorExpenseItem>> collect_vendor_expense_rows(
    db::Database& db, std::string_view start, std::string_view end, bool cash,
    std::optional<std::int64_t> vendor_id) {
  std::vector<VendorExpenseItem> out;
  auto conn = db.lock();
  auto walked = each_vendor_expense_row(conn, start, end, cash, vendor_id,
                                        [&](VendorExpenseItem&& item) {
                                          out.push_back(std::move(item));
                                        });
  if (!walked) return fail(walked.error());
  return out;
}

ExpenseByVendorReport summarise_vendor_expenses(std::string_view start, std::string_view end,
                                                const std::vector<VendorExpenseItem>& rows,
                                                bool cash) {
  VendorExpenseTally tally;
  for (const auto& item : rows) tally.add(item);
  return tally.finish(start, end, cash);
}

Result<ExpenseByVendorReport> build_expense_by_vendor(db::Database& db, std::string_view start,
                                                      std::string_view end, bool cash) {
  VendorExpenseTally tally;
  {
    auto conn = db.lock();
    auto walked = each_bill_expense_row(conn, start, end, cash, std::nullopt,
                                        [&](VendorExpenseItem&& item) { tally.add(item); });
    if (!walked) return fail(walked.error());
    auto entries = entry_expense_totals(conn, start, end, cash);
    if (!entries) return fail(entries.error());
    for (const auto& e : *entries) tally.add_entries(e.vendor, e.name, e.count, e.amount);
  }
  return tally.finish(start, end, cash);
}

Result<std::vector<VendorExpenseRow>> build_vendor_expense_transactions(db::Database& db,
                                                                        std::int64_t vendor_id,
                                                                        std::string_view start,
                                                                        std::string_view end,
                                                                        bool cash) {
  auto items = collect_vendor_expense_rows(db, start, end, cash, vendor_id);
  if (!items) return fail(items.error());
  std::vector<VendorExpenseRow> out;
  out.reserve(items->size());
  for (auto& item : *items) out.push_back(std::move(item.row));
  std::stable_sort(out.begin(), out.end(), [](const VendorExpenseRow& a, const VendorExpenseRow& b) {
    return std::tie(a.date, a.kind) < std::tie(b.date, b.kind);
  });
  return out;
}

// ---- Dashboard chart data ----------------------------------------------------------------------


void to_json(json& nlohmann_json_j, const MonthlyRevenueExpense& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(month, revenue, expenses, net)
}

void to_json(json& nlohmann_json_j, const DashboardChartData& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(revenue_expenses, ar_aging, ap_aging)
}


namespace {

// The dashboard's aging: the stored open balances by days past due on `today` (?1), unlike the
// aging reports, which rebuild balances as of a date and take unapplied credits off.
enum class OpenSide { Receivables, Payables };

Result<AgingBuckets> open_balances_by_age(db::Connection& conn, OpenSide side,
                                          std::string_view today) {
#define VQ_BUCKET_SUMS                                                                        \
  "SELECT COALESCE(SUM(CASE WHEN late <= 0 THEN balance_due END), 0), "                        \
  "COALESCE(SUM(CASE WHEN late > 0 AND late <= 30 THEN balance_due END), 0), "                 \
  "COALESCE(SUM(CASE WHEN late > 30 AND late <= 60 THEN balance_due END), 0), "                \
  "COALESCE(SUM(CASE WHEN late > 60 AND late <= 90 THEN balance_due END), 0), "                \
  "COALESCE(SUM(CASE WHEN late > 90 THEN balance_due END), 0), "                               \
  "COALESCE(SUM(balance_due), 0) "                                                              \
  "FROM (SELECT julianday(?1) - julianday(due_date) AS late, balance_due "
  static constexpr std::string_view kReceivables =
      VQ_BUCKET_SUMS "FROM invoices WHERE status NOT IN ('paid', 'void', 'draft') "
                     "AND balance_due > 0)";
  static constexpr std::string_view kPayables =
      VQ_BUCKET_SUMS "FROM bills WHERE status NOT IN ('paid', 'void') AND balance_due > 0)";
#undef VQ_BUCKET_SUMS
  return db::one_row(db::query_one(
      conn, side == OpenSide::Receivables ? kReceivables : kPayables,
      [](const db::Statement& s) -> Result<AgingBuckets> {
        AgingBuckets b;
        VQ_READ(b.current, amount(s, 0));
        VQ_READ(b.days_1_30, amount(s, 1));
        VQ_READ(b.days_31_60, amount(s, 2));
        VQ_READ(b.days_61_90, amount(s, 3));
        VQ_READ(b.over_90, amount(s, 4));
        VQ_READ(b.total, amount(s, 5));
        return b;
      },
      today));
}

}  // namespace

Result<DashboardChartData> build_dashboard_chart_data(db::Database& db, bool cash) {
  DashboardChartData out;
  // Twelve months of the local calendar, the current one last and whole: the same today as the
  // aging below, so a user west of UTC in the evening does not see next month's bar.
  std::vector<std::pair<std::string, std::string>> months;
  {
    const auto today = clock::today();
    const std::chrono::year_month current = today.year() / today.month();
    for (int back = 11; back >= 0; --back) {
      const std::chrono::year_month m = current - std::chrono::months{back};
      months.emplace_back(dates::format(m / std::chrono::day{1}),
                          dates::format(std::chrono::year_month_day{m / std::chrono::last}));
    }
  }
  if (!cash) {
    auto conn = db.lock();
    // Every revenue account counts credit less debit and every expense account debit less
    // credit, whatever its normal balance.
    std::unordered_map<std::int64_t, bool> revenue;  // else expense
    {
      auto st = conn.prepare(
          "SELECT a.id, at.category = 'revenue' FROM accounts a "
          "JOIN account_types at ON at.id = a.account_type_id "
          "WHERE at.category IN ('revenue', 'expense')");
      if (!st) return fail(st.error());
      auto walked = db::each_row(*st, [&](const db::Statement& s) -> Status {
        std::int64_t id = 0;
        bool is_revenue = false;
        VQ_READ(id, int64(s, 0));
        VQ_READ(is_revenue, models::rows::flag_nonzero(s, 1));
        revenue[id] = is_revenue;
        return {};
      });
      if (!walked) return fail(walked.error());
    }
    for (const auto& [first, last] : months) {
      auto sums = ledger_service::balances(conn, ledger_service::DateSpan::between(first, last));
      if (!sums) return fail(sums.error());
      std::int64_t rev = 0, exp = 0;
      for (const auto& [id, cents] : *sums) {
        const auto it = revenue.find(id);
        if (it == revenue.end()) continue;
        if (it->second) rev -= cents.net();
        else exp += cents.net();
      }
      MonthlyRevenueExpense m;
      m.month = first.substr(0, 7);
      m.revenue = db::amount_of(rev);
      m.expenses = db::amount_of(exp);
      m.net = m.revenue - m.expenses;
      out.revenue_expenses.push_back(std::move(m));
    }
  } else {
    for (const auto& [first, last] : months) {
      auto pl = load_cash_basis_pl(db, first, last);
      if (!pl) return fail(pl.error());
      out.revenue_expenses.push_back({first.substr(0, 7), pl->total_revenue, pl->total_expenses,
                                      pl->total_revenue - pl->total_expenses});
    }
  }

  const std::string today = clock::today_text();
  auto conn = db.lock();
  auto ar = open_balances_by_age(conn, OpenSide::Receivables, today);
  if (!ar) return fail(ar.error());
  auto ap = open_balances_by_age(conn, OpenSide::Payables, today);
  if (!ap) return fail(ap.error());
  out.ar_aging = *ar;
  out.ap_aging = *ap;
  return out;
}

}  // namespace velquorn::report_service
