#include "services/reports/dashboard_service.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/dates.h"
#include "db/all_rows.h"
#include "db/home_amounts.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "models/sales/customer.h"
#include "services/reports/report_service.h"

namespace velquorn::dashboard_service {

namespace {

using models::rows::opt_amount;
using models::rows::opt_text;

// Open documents: an invoice neither settled, voided nor still a draft (a draft is not yet owed);
// a bill neither settled nor voided (bills have no drafts). Word for word the conditions of the
// open-document indexes (perf_invoices_open_due_rate, perf_bills_open_due_rate): SQLite uses a partial
// index only for a query that states its condition, and without them every figure here reads
// every invoice and bill ever written.
#define VQ_OPEN_INVOICE "status NOT IN ('paid', 'void', 'draft')"
#define VQ_OPEN_BILL "status NOT IN ('paid', 'void')"

// Each selects one row of columns type, description, total, date and link for the `limit` (?1)
// most recently entered documents of its kind; a NULL column marks a row that cannot be shown.
// The order is that of the entry-time indexes (perf_invoices_created, perf_bills_created, the id
// being their last column), so the newest are the last steps of the index, not a sort of them all.
constexpr std::string_view kRecentInvoices =
    "SELECT 'invoice', i.invoice_number || ' - ' || COALESCE(" VQ_CUSTOMER_DISPLAY_NAME("c")
    ", 'Customer'), i.total, i.invoice_date, '/invoices/' || i.id "
    "FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id "
    "ORDER BY i.created_at DESC, i.id DESC LIMIT ?1";
constexpr std::string_view kRecentBills =
    "SELECT 'bill', b.bill_number || ' - ' || v.company_name, b.total, b.bill_date, "
    "'/bills/' || b.id "
    "FROM bills b LEFT JOIN vendors v ON v.id = b.vendor_id "
    "ORDER BY b.created_at DESC, b.id DESC LIMIT ?1";

Status append_recent(db::Connection& conn, std::string_view sql, std::int32_t limit,
                     std::vector<RecentActivity>& out) {
  return db::query_each(
      conn, sql,
      [&](const db::Statement& s) -> Status {
        auto type = opt_text(s, 0);
        auto description = opt_text(s, 1);
        auto total = opt_amount(s, 2);
        auto date = opt_text(s, 3);
        auto link = opt_text(s, 4);
        // A row that cannot be described is left out rather than failing the list.
        if (!type || !description || !total || !date || !link || !*type || !*description || !*total ||
            !*date || !*link)
          return {};
        out.push_back(
            {std::move(**type), std::move(**description), **total, std::move(**date), std::move(**link)});
        return {};
      },
      static_cast<std::int64_t>(limit));
}

// What the open invoices or bills come to, what of it is overdue by `today` (?1) and how many
// they are: the documents read once, not once a figure (the overdue ones are most of a long
// history's rows by their due date alone).
struct OpenDocuments {
  double balance = 0;
  double overdue = 0;
  std::int64_t count = 0;
};
// Each document counts in the home currency, at its own rate.
#define VQ_INVOICE_HOME VQ_HOME_AMOUNT("invoices", "balance_due")
#define VQ_BILL_HOME VQ_HOME_AMOUNT("bills", "balance_due")
constexpr std::string_view kOpenInvoices =
    "SELECT COALESCE(SUM(" VQ_INVOICE_HOME "), 0), "
    // An invoice marked overdue counts as overdue whatever its due date says.
    "COALESCE(SUM(CASE WHEN status = 'overdue' OR due_date < ?1 THEN " VQ_INVOICE_HOME " END), 0), COUNT(*) "
    "FROM invoices WHERE " VQ_OPEN_INVOICE;
constexpr std::string_view kOpenBills =
    "SELECT COALESCE(SUM(" VQ_BILL_HOME "), 0), COALESCE(SUM(CASE WHEN due_date < ?1 THEN " VQ_BILL_HOME
    " END), 0), COUNT(*) FROM bills WHERE " VQ_OPEN_BILL;

Result<OpenDocuments> open_documents(db::Connection& conn, std::string_view sql, std::string_view today) {
  return db::one_row(db::query_one(
      conn, sql,
      [](const db::Statement& s) -> Result<OpenDocuments> {
        OpenDocuments d;
        VQ_READ(d.balance, models::rows::amount(s, 0));
        VQ_READ(d.overdue, models::rows::amount(s, 1));
        VQ_READ(d.count, s.get_int64(2));
        return d;
      },
      today));
}

Result<std::int64_t> count_of(db::Connection& conn, std::string_view sql) {
  return db::one_row(db::query_int64(conn, sql));
}

Result<double> window_sum(db::Connection& conn, std::string_view sql, const std::string& first,
                          const std::string& last) {
  return db::one_row(db::query_one(
      conn, sql, [](const db::Statement& s) { return models::rows::amount(s, 0); }, first, last));
}

}  // namespace

Result<std::vector<RecentActivity>> query_recent_activity(db::Database& db, std::int32_t limit) {
  std::vector<RecentActivity> out;
  {
    auto conn = db.lock();
    // SQLite takes a negative LIMIT as none, which is what a negative limit asks for.
    if (auto r = append_recent(conn, kRecentInvoices, limit, out); !r) return fail(r.error());
    if (auto r = append_recent(conn, kRecentBills, limit, out); !r) return fail(r.error());
  }
  // Stable, so equal dates keep invoices first and each kind's newest entered first.
  std::stable_sort(out.begin(), out.end(),
                   [](const RecentActivity& a, const RecentActivity& b) { return a.date > b.date; });
  if (limit >= 0 && out.size() > static_cast<std::size_t>(limit)) out.resize(static_cast<std::size_t>(limit));
  return out;
}

Result<std::vector<CashFlowPeriod>> compute_cash_flow_projection(db::Database& db) {
  static constexpr std::string_view kInflows =
      "SELECT COALESCE(SUM(" VQ_INVOICE_HOME "), 0) FROM invoices WHERE " VQ_OPEN_INVOICE
      " AND due_date BETWEEN ?1 AND ?2";
  static constexpr std::string_view kOutflows =
      "SELECT COALESCE(SUM(" VQ_BILL_HOME "), 0) FROM bills WHERE " VQ_OPEN_BILL
      " AND due_date BETWEEN ?1 AND ?2";
  static constexpr std::array<std::pair<const char*, int>, 3> kWindows{
      {{"30 Days", 30}, {"60 Days", 60}, {"90 Days", 90}}};

  const auto today = clock::today();
  const std::string first = dates::format(today);
  std::vector<CashFlowPeriod> out;
  auto conn = db.lock();
  for (const auto& [label, days] : kWindows) {
    const auto end = dates::add_days(today, days);
    if (!end) return fail(AppError::other("Today is too close to the end of the calendar"));
    const std::string last = dates::format(*end);
    auto in = window_sum(conn, kInflows, first, last);
    if (!in) return fail(in.error());
    auto outflow = window_sum(conn, kOutflows, first, last);
    if (!outflow) return fail(outflow.error());
    out.push_back({label, *in, *outflow, *in - *outflow});
  }
  return out;
}

Result<DashboardStats> compute_dashboard_stats(db::Database& db, std::optional<std::int32_t> year,
                                               bool cash) {
  const std::int32_t y = year.value_or(static_cast<int>(clock::today().year()));
  const std::string start = fmt::format("{:04}-01-01", y);
  const std::string end = fmt::format("{:04}-12-31", y);
  const std::string today = clock::today_text();

  // One hold of the lock (the builders take it again) so the year and today's balances are read
  // from one state of the books.
  auto conn = db.lock();
  auto pl = cash ? report_service::load_cash_basis_pl(db, start, end)
                 : report_service::load_pl_account_totals(db, start, end);
  if (!pl) return fail(pl.error());

  DashboardStats s;
  s.total_revenue = pl->total_revenue;
  s.total_expenses = pl->total_expenses;
  s.net_income = pl->total_revenue - pl->total_expenses;

  OpenDocuments invoices, bills;
  VQ_READ(invoices, open_documents(conn, kOpenInvoices, today));
  VQ_READ(bills, open_documents(conn, kOpenBills, today));
  s.accounts_receivable = invoices.balance;
  s.accounts_payable = bills.balance;
  s.overdue_receivables = invoices.overdue;
  s.overdue_payables = bills.overdue;
  VQ_READ(s.total_customers, count_of(conn, "SELECT COUNT(*) FROM customers WHERE is_active = 1"));
  VQ_READ(s.total_vendors, count_of(conn, "SELECT COUNT(*) FROM vendors WHERE is_active = 1"));
  s.active_invoices = invoices.count;
  s.unpaid_bills = bills.count;
  return s;
}

#undef VQ_OPEN_INVOICE
#undef VQ_OPEN_BILL
#undef VQ_INVOICE_HOME
#undef VQ_BILL_HOME

Result<DashboardData> build_dashboard_data(db::Database& db, bool cash) {
  DashboardData d;
  auto conn = db.lock();
  VQ_READ(d.stats, compute_dashboard_stats(db, std::nullopt, cash));
  VQ_READ(d.cash_flow_projection, compute_cash_flow_projection(db));
  VQ_READ(d.recent_activity, query_recent_activity(db, 10));
  return d;
}

}  // namespace velquorn::dashboard_service
