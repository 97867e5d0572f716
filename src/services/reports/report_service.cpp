#include "services/reports/report_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include "common/dates.h"
#include "common/json_writer.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/books_stamp.h"
#include "db/cash_marks.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "db/month_balances.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::report_service {

namespace {

// A decimal number with an optional sign (only "+" when `minus_allowed` is false).
std::optional<int> read_number(std::string_view s, bool minus_allowed) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || (minus_allowed && s.front() == '-'))) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

}  // namespace

void to_json(json& nlohmann_json_j, const FiscalYearBalance& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(account_id, balance)
}

void to_json(json& nlohmann_json_j, const FiscalYearBalances& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(fiscal_year_start, as_of_date, balances)
}

std::string fiscal_year_start_date(db::Database& db, std::string_view as_of) {
  std::int64_t start_month = 1;
  {
    auto c = db.lock();
    auto v = db::query_int64(
        c, "SELECT COALESCE(fiscal_year_start_month, 1) FROM company_settings WHERE id = 1");
    if (v && *v) start_month = **v;
  }
  start_month = std::clamp<std::int64_t>(start_month, 1, 12);

  int year = 1970;
  if (as_of.size() >= 4) {
    if (auto y = read_number(as_of.substr(0, 4), true)) year = *y;
  }
  int month = 1;
  if (as_of.size() >= 7) {
    if (auto m = read_number(as_of.substr(5, 2), false)) month = *m;
  }
  if (month < start_month) --year;
  return fmt::format("{:04}-{:02}-01", year, start_month);
}

Result<FiscalYearBalances> load_fiscal_year_balances(db::Database& db, std::string_view as_of) {
  // The year's start is read from the date and the date is bound into the queries: checked first.
  if (auto r = ledger_service::require_book_date(as_of, "As-of date"); !r) return fail(r.error());
  FiscalYearBalances out;
  out.fiscal_year_start = fiscal_year_start_date(db, as_of);
  out.as_of_date = std::string(as_of);

  auto c = db.lock();
  auto sums = ledger_service::balances(c, ledger_service::DateSpan::between(out.fiscal_year_start, as_of));
  if (!sums) return fail(sums.error());
  auto st = c.prepare(
      "SELECT a.id FROM accounts a JOIN account_types at ON at.id = a.account_type_id "
      "WHERE at.category IN ('revenue', 'expense') ORDER BY a.id");
  if (!st) return fail(st.error());
  auto walked = db::each_row(*st, [&](db::Statement&) -> Status {
    auto id = st->get_int64(0);
    if (!id) return fail(id.error());
    if (const auto it = sums->find(*id); it != sums->end())
      out.balances.push_back({*id, db::amount_of(it->second.net())});
    return {};
  });
  if (!walked) return fail(walked.error());
  return out;
}

}  // namespace velquorn::report_service

// ===== Statements ==========================================================================

namespace velquorn::report_service {

namespace {

constexpr double kCent = 0.01;

template <class T>
Status take(Result<T> r, T& out) {
  if (!r) return fail(r.error());
  out = std::move(*r);
  return {};
}

struct AccountInfo {
  std::int64_t id = 0;
  std::int64_t type_id = 0;
  std::string number;
  std::string name;
  std::string type_name;
  std::string category;
  std::string normal_balance;
  std::optional<std::string> role;
  bool income_statement() const { return category == "revenue" || category == "expense"; }
  // The amount of debit minus credit, signed so that the account's normal state is positive.
  double signed_by_normal(double net) const { return normal_balance == "credit" ? -net : net; }
};

// The chart with its types, in account-number order (bytes).
Result<std::vector<AccountInfo>> load_accounts(db::Connection& c) {
  auto st = c.prepare(
      "SELECT a.id, a.account_type_id, a.account_number, a.name, at.name, at.category, "
      "at.normal_balance, a.system_role FROM accounts a "
      "JOIN account_types at ON at.id = a.account_type_id");
  if (!st) return fail(st.error());
  std::vector<AccountInfo> out;
  auto r = db::each_row(*st, [&](db::Statement& s) -> Status {
    AccountInfo a;
    if (auto x = take(s.get_int64(0), a.id); !x) return x;
    if (auto x = take(s.get_int64(1), a.type_id); !x) return x;
    if (auto x = take(s.get_text(2), a.number); !x) return x;
    if (auto x = take(s.get_text(3), a.name); !x) return x;
    if (auto x = take(s.get_text(4), a.type_name); !x) return x;
    if (auto x = take(s.get_text(5), a.category); !x) return x;
    if (auto x = take(s.get_text(6), a.normal_balance); !x) return x;
    if (auto x = take(s.get_opt_text(7), a.role); !x) return x;
    out.push_back(std::move(a));
    return {};
  });
  if (!r) return fail(r.error());
  std::sort(out.begin(), out.end(),
            [](const AccountInfo& a, const AccountInfo& b) { return a.number < b.number; });
  return out;
}

struct Sums {
  double debits = 0;
  double credits = 0;
  double net() const { return debits - credits; }
};
using SumsByAccount = std::unordered_map<std::int64_t, Sums>;

// Per account, the sums of the lines of entries dated from `from` through `to` (or before `to`
// when `to_inclusive` is false), from the ledger's balances.
Result<SumsByAccount> sums_between(db::Connection& c, std::string_view from, std::string_view to,
                                   bool to_inclusive = true) {
  auto found = ledger_service::balances(c, {std::string(from), std::string(to), to_inclusive});
  if (!found) return fail(found.error());
  SumsByAccount out;
  for (const auto& [id, cents] : *found)
    out[id] = Sums{db::amount_of(cents.debit), db::amount_of(cents.credit)};
  return out;
}

// Per account, debit minus credit of every line dated before `date` (on or before it when
// `inclusive`); accounts that net to nothing are left out.
Result<std::unordered_map<std::int64_t, double>> nets_through(db::Connection& c, std::string_view date,
                                                               bool inclusive) {
  auto found = ledger_service::balances(
      c, inclusive ? ledger_service::DateSpan::through(date) : ledger_service::DateSpan::before(date));
  if (!found) return fail(found.error());
  std::unordered_map<std::int64_t, double> out;
  for (const auto& [id, cents] : *found)
    if (cents.net() != 0) out[id] = db::amount_of(cents.net());
  return out;
}

double sum_balances(const std::vector<ReportLine>& lines) {
  double t = 0;
  for (const auto& l : lines) t += l.balance;
  return t;
}

void sort_lines_by_account_number(std::vector<ReportLine>& lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const ReportLine& a, const ReportLine& b) {
    return a.account_number < b.account_number;
  });
}

}  // namespace

bool is_cash_basis(const std::optional<std::string>& basis) { return basis && *basis == "cash"; }
const char* basis_word(bool cash) { return cash ? "cash" : "accrual"; }

void to_json(json& nlohmann_json_j, const ReportLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(account_number, account_name, balance)
}
void to_json(json& nlohmann_json_j, const ProfitLossReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(start_date, end_date, revenue, total_revenue, expenses, total_expenses, net_income,
              basis, undated_settlement_count)
}

void add_account_location_amount(AccountLocationAmounts& map, const std::string& number,
                                 const std::string& name, std::optional<std::int64_t> location,
                                 double amount) {
  auto [it, inserted] = map.try_emplace({number, location}, name, 0.0);
  it->second.second += amount;
}

std::vector<ReportLine> merge_account_lines(const AccountLocationAmounts& map) {
  std::vector<ReportLine> out;
  std::vector<ReportLine> merged;
  for (const auto& [key, value] : map) {
    if (merged.empty() || merged.back().account_number != key.first)
      merged.push_back({key.first, value.first, 0.0});
    merged.back().balance += value.second;
  }
  for (auto& l : merged)
    if (std::abs(l.balance) > kCent) out.push_back(std::move(l));
  return out;
}

Result<std::pair<std::string, std::string>> find_report_account(db::Connection& c,
                                                                std::string_view role,
                                                                std::string_view default_number,
                                                                std::string_view default_name) {
  auto map = [](const db::Statement& st) -> Result<std::pair<std::string, std::string>> {
    auto n = st.get_text(0);
    auto m = st.get_text(1);
    if (!n) return fail(n.error());
    if (!m) return fail(m.error());
    return std::pair{std::move(*n), std::move(*m)};
  };
  auto by_role = db::query_one(c, "SELECT account_number, name FROM accounts WHERE system_role = ?1",
                               map, role);
  if (!by_role) return fail(std::move(by_role.error()));
  if (*by_role) return std::move(**by_role);
  auto by_number = db::query_one(
      c, "SELECT account_number, name FROM accounts WHERE account_number = ?1", map, default_number);
  if (!by_number) return fail(std::move(by_number.error()));
  if (*by_number) return std::move(**by_number);
  return std::pair{std::string(default_number), std::string(default_name)};
}

// ---- accrual profit and loss

Result<ProfitLossReport> load_pl_account_totals(db::Database& db, std::string_view start,
                                                std::string_view end) {
  ProfitLossReport out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  std::vector<AccountInfo> accounts;
  SumsByAccount sums;
  {
    auto c = db.lock();
    if (auto r = take(load_accounts(c), accounts); !r) return fail(r.error());
    if (auto r = take(sums_between(c, start, end), sums); !r) return fail(r.error());
  }
  // Inactive accounts count: deactivating one only stops new use, its money stays reported.
  for (const auto& a : accounts) {
    if (!a.income_statement()) continue;
    const auto it = sums.find(a.id);
    if (it == sums.end() || !(it->second.debits > 0 || it->second.credits > 0)) continue;
    const double balance = a.signed_by_normal(it->second.net());
    if (std::abs(balance) <= kCent) continue;
    (a.category == "revenue" ? out.revenue : out.expenses).push_back({a.number, a.name, balance});
  }
  out.total_revenue = sum_balances(out.revenue);
  out.total_expenses = sum_balances(out.expenses);
  out.net_income = out.total_revenue - out.total_expenses;
  return out;
}

// ---- cash basis

namespace {

struct InvoiceAmounts {
  std::int64_t id = 0;
  double subtotal = 0;
  double discount_amount = 0;
  double freight_amount = 0;
  double late_fee_amount = 0;
  double total = 0;
};

struct InvoiceIncomeShare {
  std::optional<std::int64_t> location_id;
  std::string account_number;
  std::string account_name;
  double share = 0;
};

using NumberName = std::pair<std::string, std::string>;

// What the settlements of one day brought in or paid out, per account and location.
struct CashPiece {
  std::uint32_t account = 0;  // into CashLedger::accounts
  bool revenue = false;
  std::optional<std::int64_t> location;
  double amount = 0;
};
struct CashDay {
  std::vector<CashPiece> pieces;  // one per account, side and location
  // Payroll is summed apart: a period's wages and employer taxes count only when their sum
  // over the period comes to something.
  double gross_pay = 0;
  double employer_taxes = 0;
  std::uint64_t undated_settlements = 0;
};

// The cash-basis figures of every day of the stretches of the books asked for so far: a period
// within a stretch adds up its days instead of walking the settlements again, so the year, each
// month of a comparison, the locations, the dashboard and the tax summary read the documents
// once. A write gathers again only the days it marked (see cash_ledger).
struct CashLedger {
  std::int64_t marks_taken = 0;  // the last of this connection's cash marks it stands after
  std::vector<std::pair<std::string, std::string>> stretches;  // [from, to], no two overlapping
  std::vector<NumberName> accounts;
  // A day's figures never change once gathered: the ledger brought up to date after a write
  // shares every day it did not gather again with the one it was copied from, so the copy is
  // the index of days alone.
  std::map<std::string, std::shared_ptr<const CashDay>, std::less<>> days;

  bool covers(std::string_view start, std::string_view end) const {
    return std::ranges::any_of(stretches, [&](const auto& s) { return s.first <= start && end <= s.second; });
  }
  bool covers(std::string_view day) const { return covers(day, day); }
};

// Gathers a stretch's pieces by day, each account number under one index of the ledger's.
class CashCollector {
 public:
  // `refresh`: the days gathered replace the ledger's own (their stretch is already covered).
  explicit CashCollector(CashLedger& ledger, bool refresh = false) : ledger_(ledger), refresh_(refresh) {
    for (std::uint32_t i = 0; i < ledger_.accounts.size(); ++i) ids_.emplace(ledger_.accounts[i].first, i);
  }
  CashDay& day(const std::string& d) { return days_[d]; }
  void add(CashDay& d, bool revenue, const std::string& number, const std::string& name,
           std::optional<std::int64_t> location, double amount) {
    const auto [it, added] = ids_.try_emplace(number, static_cast<std::uint32_t>(ledger_.accounts.size()));
    if (added) ledger_.accounts.emplace_back(number, name);
    d.pieces.push_back({it->second, revenue, location, amount});
  }
  // One piece per account, side and location on each day; the days the ledger has not yet.
  void finish() {
    for (auto& [date, d] : days_) {
      if (!refresh_ && ledger_.covers(date)) continue;
      auto& p = d.pieces;
      std::ranges::stable_sort(p, {}, [](const CashPiece& x) { return std::tuple{x.account, x.revenue, x.location}; });
      std::size_t k = 0;
      for (std::size_t i = 0; i < p.size(); ++i) {
        if (k > 0 && p[k - 1].account == p[i].account && p[k - 1].revenue == p[i].revenue &&
            p[k - 1].location == p[i].location)
          p[k - 1].amount += p[i].amount;
        else
          p[k++] = p[i];
      }
      p.resize(k);
      p.shrink_to_fit();
      ledger_.days.insert_or_assign(date, std::make_shared<const CashDay>(std::move(d)));
    }
  }

 private:
  CashLedger& ledger_;
  bool refresh_ = false;
  std::unordered_map<std::string, std::uint32_t> ids_;
  std::map<std::string, CashDay, std::less<>> days_;
};

struct CashContext {
  db::Connection& c;
  CashCollector& out;
  std::unordered_map<std::int64_t, std::vector<InvoiceIncomeShare>> shares;
  NumberName sales;
  NumberName freight;
  NumberName late_fee;
};

// The invoice columns read by every step that allocates invoice cash, from `i` (columns 0-5).
constexpr std::string_view kInvoiceAmountsSql =
    "i.id, i.subtotal, i.discount_amount, COALESCE(i.freight_amount, 0), "
    "COALESCE(i.late_fee_amount, 0), i.total";

Status read_invoice_amounts(const db::Statement& s, int first, InvoiceAmounts& inv) {
  if (auto x = take(s.get_int64(first), inv.id); !x) return x;
  if (auto x = take(s.get_real(first + 1), inv.subtotal); !x) return x;
  if (auto x = take(s.get_real(first + 2), inv.discount_amount); !x) return x;
  if (auto x = take(s.get_real(first + 3), inv.freight_amount); !x) return x;
  if (auto x = take(s.get_real(first + 4), inv.late_fee_amount); !x) return x;
  return take(s.get_real(first + 5), inv.total);
}

// Each invoice's income shares, for the invoices named not yet read, read in one statement: an
// invoice's lines grouped by income account and location, each group's part of the merchandise.
Status read_invoice_shares(CashContext& ctx, std::span<const std::int64_t> invoice_ids) {
  std::vector<std::int64_t> ids;
  for (const auto id : invoice_ids)
    if (ctx.shares.try_emplace(id).second) ids.push_back(id);
  if (ids.empty()) return {};
  auto st = ctx.c.prepare(
      "SELECT li.invoice_id, a.account_number, a.name, li.location_id, "
      "SUM(COALESCE(li.line_total, 0) - COALESCE(li.tax_amount, 0)) "
      "FROM invoice_line_items li "
      "LEFT JOIN services s ON s.id = li.service_id "
      "LEFT JOIN products p ON p.id = li.product_id "
      "LEFT JOIN accounts a ON a.id = CASE WHEN li.service_id IS NOT NULL "
      "THEN s.income_account_id ELSE p.income_account_id END "
      "WHERE li.invoice_id IN (SELECT value FROM json_each(?1)) "
      "GROUP BY li.invoice_id, a.id, li.location_id ORDER BY li.invoice_id, MIN(li.id)");
  if (!st) return fail(st.error());
  st->bind_all(db::id_list(ids));
  auto r = db::each_row(*st, [&](db::Statement& s) -> Status {
    std::int64_t invoice = 0;
    std::optional<std::string> number, name;
    InvoiceIncomeShare g;
    if (auto x = take(s.get_int64(0), invoice); !x) return x;
    if (auto x = take(s.get_opt_text(1), number); !x) return x;
    if (auto x = take(s.get_opt_text(2), name); !x) return x;
    if (auto x = take(s.get_opt_int64(3), g.location_id); !x) return x;
    if (auto x = take(s.get_real(4), g.share); !x) return x;
    // A line without an income account earns for the sales revenue account, at its location.
    g.account_number = number ? *number : ctx.sales.first;
    g.account_name = number ? name.value_or("") : ctx.sales.second;
    auto& groups = ctx.shares[invoice];
    for (auto& e : groups) {
      if (e.account_number == g.account_number && e.location_id == g.location_id) {
        e.share += g.share;
        return {};
      }
    }
    groups.push_back(std::move(g));
    return {};
  });
  if (!r) return fail(r.error());
  for (const auto id : ids) {
    auto& groups = ctx.shares[id];
    double n = 0;
    for (const auto& g : groups) n += g.share;
    if (groups.empty() || money::within_half_cent(n))
      groups = {{std::nullopt, ctx.sales.first, ctx.sales.second, 1.0}};
    else
      for (auto& g : groups) g.share /= n;
  }
  return {};
}

// Spreads `amount` of the invoice over its income, by the shares read before.
void allocate_invoice_cash(CashContext& ctx, CashDay& day, const InvoiceAmounts& inv, double amount) {
  if (!money::is_positive(inv.total)) return;
  const double merchandise = std::max(inv.subtotal - inv.discount_amount, 0.0) * amount / inv.total;
  for (const auto& s : ctx.shares.at(inv.id))
    ctx.out.add(day, true, s.account_number, s.account_name, s.location_id, merchandise * s.share);
  if (!money::within_half_cent(inv.freight_amount))
    ctx.out.add(day, true, ctx.freight.first, ctx.freight.second, std::nullopt,
                inv.freight_amount * amount / inv.total);
  if (!money::within_half_cent(inv.late_fee_amount))
    ctx.out.add(day, true, ctx.late_fee.first, ctx.late_fee.second, std::nullopt,
                amount * inv.late_fee_amount / inv.total);
  // The rest of the total is sales tax collected: not revenue.
}

// Source words of the entries that move money directly (hand-written entries and the banking
// documents), as an SQL list.
constexpr std::string_view kDirectSources =
    "('', 'manual', 'sales_receipt', 'bank_register', 'bank_transaction', 'deposit', "
    "'returned_check', 'returned_received_payment', 'mileage_reimbursement')";

using DayRange = std::pair<std::string, std::string>;  // [from, to]

// Every settlement dated within the ranges, by day, into `out`. Each step runs its statement over
// every range before the next step's: a step's statement is prepared once, not once a range.
Status collect_cash(db::Connection& c, std::span<const DayRange> ranges, CashCollector& out) {
  auto sales = find_report_account(c, "sales_revenue", "4000", "Sales Revenue");
  if (!sales) return fail(std::move(sales.error()));
  CashContext ctx{c, out, {}, std::move(*sales), {}, {}};
  ctx.freight = ctx.sales;
  auto freight = db::query_one(
          c,
          "SELECT account_number, name FROM accounts WHERE system_role = 'freight_income' "
          "OR account_number = '4300' ORDER BY system_role IS NULL LIMIT 1",
          [](const db::Statement& s) -> Result<NumberName> {
            auto n = s.get_text(0);
            auto m = s.get_text(1);
            if (!n) return fail(n.error());
            if (!m) return fail(m.error());
            return NumberName{*n, *m};
          });
  if (!freight) return fail(std::move(freight.error()));
  if (*freight) ctx.freight = std::move(**freight);
  auto late_fee = find_report_account(c, "other_income", "4200", "Other Income");
  if (!late_fee) return fail(std::move(late_fee.error()));
  ctx.late_fee = std::move(*late_fee);

  // Each step's rows lead with the day they count on.
  auto day_of = [&](const db::Statement& s) -> Result<CashDay*> {
    auto d = s.get_text(0);
    if (!d) return fail(d.error());
    return &out.day(*d);
  };
  // A step's statement (taking the range as ?1 and ?2) over each range, each row to `visit`.
  const auto each_in_ranges = [&](std::string_view sql, const auto& visit) -> Status {
    for (const auto& [start, end] : ranges) {
      auto st = c.prepare(sql);
      if (!st) return fail(st.error());
      st->bind_all(start, end);
      if (auto r = db::each_row(*st, visit); !r) return r;
    }
    return {};
  };

  // Each invoice step's rows are a (day, invoice, amount) to spread over the invoice's income,
  // whose shares are read for all of a step's invoices at once, not an invoice at a time.
  struct InvoiceCash {
    CashDay* day = nullptr;
    InvoiceAmounts inv;
    double amount = 0;
  };
  std::vector<InvoiceCash> invoice_cash;
  const auto settle_invoices = [&]() -> Status {
    std::vector<std::int64_t> ids;
    for (const auto& x : invoice_cash)
      if (money::is_positive(x.inv.total)) ids.push_back(x.inv.id);
    if (auto r = read_invoice_shares(ctx, ids); !r) return r;
    for (const auto& x : invoice_cash) allocate_invoice_cash(ctx, *x.day, x.inv, x.amount);
    invoice_cash.clear();
    return {};
  };

  // Customer payments.
  {
    const std::string sql = fmt::format(
        "SELECT p.payment_date, p.amount, {} FROM payments p JOIN invoices i ON i.id = p.invoice_id "
        "WHERE p.payment_date >= ?1 AND p.payment_date <= ?2",
        kInvoiceAmountsSql);
    auto r = each_in_ranges(sql, [&](db::Statement& s) -> Status {
      InvoiceCash x;
      if (auto e = take(day_of(s), x.day); !e) return e;
      if (auto e = take(s.get_real(1), x.amount); !e) return e;
      if (auto e = read_invoice_amounts(s, 2, x.inv); !e) return e;
      invoice_cash.push_back(x);
      return {};
    });
    if (!r) return fail(r.error());
    if (auto e = settle_invoices(); !e) return e;
  }
  // Paid amounts without payment rows (imported history): recognised on the invoice's date.
  // Credits applied to the invoice also count in its paid amount but brought no money; they are
  // no settlement.
  {
    const std::string sql = fmt::format(
        "SELECT i.invoice_date, i.amount_paid, (SELECT COALESCE(SUM(p.amount), 0) FROM payments p "
        "WHERE p.invoice_id = i.id) + (SELECT COALESCE(SUM(ca.amount), 0) "
        "FROM customer_credit_applications ca WHERE ca.invoice_id = i.id), {} FROM invoices i "
        "WHERE i.status NOT IN ('void', 'draft') AND i.invoice_date >= ?1 AND i.invoice_date <= ?2",
        kInvoiceAmountsSql);
    auto r = each_in_ranges(sql, [&](db::Statement& s) -> Status {
      InvoiceCash x;
      double paid = 0, rows = 0;
      if (auto e = take(day_of(s), x.day); !e) return e;
      if (auto e = take(s.get_real(1), paid); !e) return e;
      if (auto e = take(s.get_real(2), rows); !e) return e;
      if (auto e = read_invoice_amounts(s, 3, x.inv); !e) return e;
      x.amount = paid - rows;
      if (money::is_positive(x.amount) && money::is_positive(x.inv.total)) {
        ++x.day->undated_settlements;
        invoice_cash.push_back(x);
      }
      return {};
    });
    if (!r) return fail(r.error());
    if (auto e = settle_invoices(); !e) return e;
  }
  // Invoice refunds: the money returned takes back the income it had brought in.
  {
    const std::string sql = fmt::format(
        "SELECT je.entry_date, (SELECT COALESCE(SUM(l.debit_amount), 0) FROM journal_entry_lines l "
        "CROSS JOIN accounts a WHERE a.id = l.account_id AND l.journal_entry_id = je.id "
        "AND a.system_role = 'accounts_receivable'), {} FROM journal_entries je "
        "JOIN invoices i ON i.id = je.source_id "
        "WHERE je.source_type = 'refund' AND je.entry_date >= ?1 AND je.entry_date <= ?2",
        kInvoiceAmountsSql);
    auto r = each_in_ranges(sql, [&](db::Statement& s) -> Status {
      InvoiceCash x;
      double refund = 0;
      if (auto e = take(day_of(s), x.day); !e) return e;
      if (auto e = take(s.get_real(1), refund); !e) return e;
      if (auto e = read_invoice_amounts(s, 2, x.inv); !e) return e;
      x.amount = -refund;
      if (money::is_positive(refund)) invoice_cash.push_back(x);
      return {};
    });
    if (!r) return fail(r.error());
    if (auto e = settle_invoices(); !e) return e;
  }
  // Bill payments, prepayments applied, undated bill settlements and bill refunds: each a
  // (day, bill, amount, bill total) to spread over the bill's cost.
  struct BillCash {
    CashDay* day = nullptr;
    std::int64_t bill = 0;
    double amount = 0;
    double total = 0;
  };
  BillCosts costs;
  auto bill_step = [&](std::string_view sql, bool counts_undated) -> Status {
    std::vector<BillCash> todo;
    auto r = each_in_ranges(sql, [&](db::Statement& s) -> Status {
      BillCash b;
      if (auto x = take(day_of(s), b.day); !x) return x;
      if (auto x = take(s.get_int64(1), b.bill); !x) return x;
      if (auto x = take(s.get_real(2), b.amount); !x) return x;
      if (auto x = take(s.get_real(3), b.total); !x) return x;
      todo.push_back(b);
      return {};
    });
    if (!r) return r;
    // The costs of the step's bills not read before, in one read; a bill without an expense
    // cost is remembered as such, so it is not asked again.
    std::vector<std::int64_t> unread;
    for (const auto& b : todo)
      if (money::is_positive(b.total) && costs.try_emplace(b.bill).second) unread.push_back(b.bill);
    if (!unread.empty()) {
      auto read = bill_costs(c, unread);
      if (!read) return fail(read.error());
      for (auto& [bill, cost] : *read) costs[bill] = std::move(cost);
    }
    for (const auto& b : todo) {
      if (counts_undated) ++b.day->undated_settlements;
      if (!money::is_positive(b.total)) continue;
      for (const auto& g : costs.at(b.bill))
        out.add(*b.day, false, g.number, g.name, g.location, b.amount / b.total * g.amount);
    }
    return {};
  };
  if (auto r = bill_step(
          "SELECT bp.payment_date, bp.bill_id, bp.amount, b.total FROM bill_payments bp "
          "JOIN bills b ON b.id = bp.bill_id WHERE bp.payment_date >= ?1 AND bp.payment_date <= ?2",
          false);
      !r)
    return r;
  if (auto r = bill_step(
          "SELECT va.applied_date, va.bill_id, va.amount, b.total FROM vendor_credit_applications va "
          "JOIN vendor_credits vc ON vc.id = va.credit_id JOIN bills b ON b.id = va.bill_id "
          "WHERE va.applied_date >= ?1 AND va.applied_date <= ?2 AND COALESCE(vc.is_prepayment, 0) = 1",
          false);
      !r)
    return r;
  if (auto r = bill_step(
          // Prepayments and credits applied are in the paid amount too: the prepayments were
          // counted when applied, and credits brought no money.
          "SELECT bill_date, id, excess, total FROM (SELECT b.bill_date, b.id, b.total, b.amount_paid - "
          "(SELECT COALESCE(SUM(bp.amount), 0) FROM bill_payments bp WHERE bp.bill_id = b.id) - "
          "(SELECT COALESCE(SUM(va.amount), 0) FROM vendor_credit_applications va "
          "WHERE va.bill_id = b.id) AS excess "
          // By the bills' dates, not through the index of statuses (every paid bill).
          "FROM bills b WHERE +b.status IN ('paid', 'partial') AND b.bill_date >= ?1 AND b.bill_date <= ?2) "
          "WHERE total > " VELQUORN_SQL_HALF_CENT " AND excess > " VELQUORN_SQL_HALF_CENT,
          true);
      !r)
    return r;
  // Payroll: wages and employer taxes on the pay date. A run voided as a whole is taken back on
  // the date of the entry that reverses it, as the books take it back.
  {
    constexpr std::string_view sql =
        "SELECT pr.pay_date, pr.total_gross_pay, pr.total_employer_taxes FROM pay_runs pr "
        "WHERE pr.journal_entry_id IS NOT NULL AND pr.pay_date >= ?1 AND pr.pay_date <= ?2 "
        "UNION ALL SELECT d, -g, -t FROM (SELECT (SELECT MIN(rv.entry_date) FROM journal_entries rv "
        "WHERE (rv.id = pr.void_journal_entry_id OR rv.reverses_entry_id = pr.journal_entry_id) "
        "AND rv.entry_date >= ?1 AND rv.entry_date <= ?2) AS d, pr.total_gross_pay AS g, "
        "pr.total_employer_taxes AS t FROM pay_runs pr "
        "WHERE pr.status = 'void' AND pr.voids_run_id IS NULL AND pr.journal_entry_id IS NOT NULL) "
        "WHERE d IS NOT NULL";
    auto r = each_in_ranges(sql, [&](db::Statement& s) -> Status {
      CashDay* day = nullptr;
      std::optional<double> gross, taxes;
      if (auto x = take(day_of(s), day); !x) return x;
      if (auto x = take(s.get_opt_real(1), gross); !x) return x;
      if (auto x = take(s.get_opt_real(2), taxes); !x) return x;
      day->gross_pay += gross.value_or(0);
      day->employer_taxes += taxes.value_or(0);
      return {};
    });
    if (!r) return fail(r.error());
  }
  if (auto r = bill_step(
          "SELECT je.entry_date, b.id, -(SELECT COALESCE(SUM(l.credit_amount), 0) FROM journal_entry_lines l "
          "JOIN accounts a ON a.id = l.account_id WHERE l.journal_entry_id = je.id "
          "AND a.system_role = 'accounts_payable') AS c, b.total FROM journal_entries je "
          "JOIN bills b ON b.id = je.source_id WHERE je.source_type = 'refund' "
          "AND je.entry_date >= ?1 AND je.entry_date <= ?2 AND b.total > " VELQUORN_SQL_HALF_CENT " "
          "AND (SELECT COALESCE(SUM(l.credit_amount), 0) FROM journal_entry_lines l "
          "JOIN accounts a ON a.id = l.account_id WHERE l.journal_entry_id = je.id "
          "AND a.system_role = 'accounts_payable') > " VELQUORN_SQL_HALF_CENT,
          false);
      !r)
    return r;
  // A day's group of income-statement lines: revenue adds its credits less debits, expense its
  // debits less credits.
  const auto add_line_group = [&](db::Statement& s) -> Status {
    CashDay* day = nullptr;
    std::string number, name, category;
    std::optional<std::int64_t> location;
    double credits = 0, debits = 0;
    if (auto x = take(day_of(s), day); !x) return x;
    if (auto x = take(s.get_text(1), number); !x) return x;
    if (auto x = take(s.get_text(2), name); !x) return x;
    if (auto x = take(s.get_text(3), category); !x) return x;
    if (auto x = take(s.get_opt_int64(4), location); !x) return x;
    if (auto x = take(s.get_real(5), credits); !x) return x;
    if (auto x = take(s.get_real(6), debits); !x) return x;
    if (category == "revenue") out.add(*day, true, number, name, location, credits - debits);
    else out.add(*day, false, number, name, location, debits - credits);
    return {};
  };
  // Credit refunds: money paid back on a customer credit, or received back on a vendor credit,
  // settles its share of the credit's own income or cost lines (the credit itself moved no money).
  {
    constexpr std::string_view sql =
        "SELECT r.day, a.account_number, a.name, at.category, cl.location_id, "
        "SUM(cl.credit_amount * r.share), SUM(cl.debit_amount * r.share) FROM ("
        "SELECT je.entry_date AS day, "
        "(SELECT SUM(l.debit_amount) FROM journal_entry_lines l WHERE l.journal_entry_id = je.id) "
        "/ NULLIF(COALESCE(cc.amount, vc.amount), 0) AS share, "
        "COALESCE(cc.journal_entry_id, vc.journal_entry_id) AS credit_entry "
        "FROM journal_entries je "
        "LEFT JOIN customer_credits cc ON je.source_type = 'customer_credit_refund' AND cc.id = je.source_id "
        "LEFT JOIN vendor_credits vc ON je.source_type = 'vendor_credit_refund' AND vc.id = je.source_id "
        "WHERE je.source_type IN ('customer_credit_refund', 'vendor_credit_refund') "
        "AND je.entry_date >= ?1 AND je.entry_date <= ?2) r "
        "JOIN journal_entry_lines cl ON cl.journal_entry_id = r.credit_entry "
        "JOIN accounts a ON a.id = cl.account_id JOIN account_types at ON at.id = a.account_type_id "
        "WHERE at.category IN ('revenue', 'expense') AND r.share IS NOT NULL "
        "GROUP BY r.day, cl.account_id, cl.location_id";
    if (auto r = each_in_ranges(sql, add_line_group); !r) return fail(r.error());
  }
  // Entries that move money directly through a bank or credit-card account.
  {
    const std::string sql = fmt::format(
        "SELECT je.entry_date, a.account_number, a.name, at.category, jel.location_id, "
        "SUM(jel.credit_amount), SUM(jel.debit_amount) "
        "FROM journal_entries je CROSS JOIN journal_entry_lines jel "
        "JOIN accounts a ON a.id = jel.account_id JOIN account_types at ON at.id = a.account_type_id "
        "WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 AND jel.journal_entry_id = je.id "
        "AND at.category IN ('revenue', 'expense') "
        // The kinds are read off each entry of the days (`+`: never through the index of
        // kinds, which walks every entry of a kind whatever its date).
        "AND (+je.source_type IS NULL OR +je.source_type IN {0} OR (+je.source_type = 'reversal' "
        "AND EXISTS (SELECT 1 FROM journal_entries o WHERE o.id = je.reverses_entry_id "
        "AND (o.source_type IS NULL OR o.source_type IN {0})))) "
        // Whether the entry touches a bank or card account is read off the index holding each
        // line's account (`account_id > 0`: no line joining an account is left out), without a
        // line's row. The lines summed are read in their rows' order, as the sums always were.
        "AND EXISTS (SELECT 1 FROM journal_entry_lines m JOIN accounts ma ON ma.id = m.account_id "
        "WHERE m.journal_entry_id = je.id AND m.account_id > 0 AND ma.account_type_id IN (1, 7)) "
        "GROUP BY je.entry_date, jel.account_id, jel.location_id",
        kDirectSources);
    if (auto r = each_in_ranges(sql, add_line_group); !r) return fail(r.error());
  }
  return {};
}

// The one cash ledger kept, with the state of the books it was gathered at.
db::KeptResult<int, CashLedger> kept_cash;
// The next ledger not kept is gathered from the settlements, not read from the company file.
std::atomic<bool> afresh_next = false;

// The days whose figures this connection's writes since the marks were last cleared may have
// moved: the days marked, and every settlement day of the documents marked as they stand now
// (their rows on days since left were marked by their own change). None when the whole books
// are in doubt.
// `marks`: one of the two sources below.
Result<std::optional<std::vector<std::string>>> marked_days(db::Connection& c, std::string_view marks,
                                                            std::int64_t after) {
  using db::CashMark;
  auto all = db::query_int64(c, fmt::format("SELECT 1 FROM {} WHERE seq > ?1 AND kind = ?2 LIMIT 1", marks), after,
                             static_cast<std::int64_t>(CashMark::everything));
  if (!all) return fail(all.error());
  if (*all) return std::optional<std::vector<std::string>>{};
  auto days = db::query_all(
      c,
      fmt::format("WITH m AS MATERIALIZED (SELECT kind, key FROM {} WHERE seq > ?8), ", marks) +
      "inv(id) AS (SELECT key FROM m WHERE kind = ?2), "
      "ent(id) AS (SELECT key FROM m WHERE kind = ?4), "
      // A bill's cost and a credit's refund share are read from their own entries' lines.
      "bil(id) AS (SELECT key FROM m WHERE kind = ?3 "
      "UNION SELECT id FROM bills WHERE journal_entry_id IN (SELECT id FROM ent)), "
      "ccr(id) AS (SELECT key FROM m WHERE kind = ?5 "
      "UNION SELECT id FROM customer_credits WHERE journal_entry_id IN (SELECT id FROM ent)), "
      "vcr(id) AS (SELECT key FROM m WHERE kind = ?6 "
      "UNION SELECT id FROM vendor_credits WHERE journal_entry_id IN (SELECT id FROM ent)), "
      // A voided run is taken back on its earliest reversing entry: any entry of it, or one
      // reversing its entry, moves that day.
      "run(id) AS (SELECT key FROM m WHERE kind = ?7 "
      "UNION SELECT id FROM pay_runs WHERE journal_entry_id IN (SELECT id FROM ent) "
      "OR void_journal_entry_id IN (SELECT id FROM ent)) "
      "SELECT key FROM m WHERE kind = ?1 "
      "UNION SELECT payment_date FROM payments WHERE invoice_id IN (SELECT id FROM inv) "
      "UNION SELECT invoice_date FROM invoices WHERE id IN (SELECT id FROM inv) "
      "UNION SELECT entry_date FROM journal_entries WHERE source_type = 'refund' "
      "AND source_id IN (SELECT id FROM inv UNION SELECT id FROM bil) "
      "UNION SELECT payment_date FROM bill_payments WHERE bill_id IN (SELECT id FROM bil) "
      "UNION SELECT applied_date FROM vendor_credit_applications WHERE bill_id IN (SELECT id FROM bil) "
      "OR credit_id IN (SELECT id FROM vcr) "
      "UNION SELECT bill_date FROM bills WHERE id IN (SELECT id FROM bil) "
      // An entry's own day, and those of the entries reversing it (a reversal counts as its
      // original's kind).
      "UNION SELECT entry_date FROM journal_entries WHERE id IN (SELECT id FROM ent) "
      "UNION SELECT entry_date FROM journal_entries WHERE reverses_entry_id IN (SELECT id FROM ent) "
      "UNION SELECT entry_date FROM journal_entries WHERE source_type = 'customer_credit_refund' "
      "AND source_id IN (SELECT id FROM ccr) "
      "UNION SELECT entry_date FROM journal_entries WHERE source_type = 'vendor_credit_refund' "
      "AND source_id IN (SELECT id FROM vcr) "
      "UNION SELECT pay_date FROM pay_runs WHERE id IN (SELECT id FROM run) "
      "UNION SELECT rv.entry_date FROM pay_runs pr JOIN journal_entries rv ON rv.id = pr.void_journal_entry_id "
      "WHERE pr.id IN (SELECT id FROM run) "
      "UNION SELECT rv.entry_date FROM pay_runs pr JOIN journal_entries rv ON rv.reverses_entry_id = pr.journal_entry_id "
      "WHERE pr.id IN (SELECT id FROM run)",
      [](const db::Statement& s) { return s.get_opt_text(0); }, static_cast<std::int64_t>(CashMark::day),
      static_cast<std::int64_t>(CashMark::invoice), static_cast<std::int64_t>(CashMark::bill),
      static_cast<std::int64_t>(CashMark::entry), static_cast<std::int64_t>(CashMark::customer_credit),
      static_cast<std::int64_t>(CashMark::vendor_credit), static_cast<std::int64_t>(CashMark::pay_run), after);
  if (!days) return fail(days.error());
  std::vector<std::string> out;
  for (auto& d : *days)
    if (d) out.push_back(std::move(*d));
  std::ranges::sort(out);  // UNION has them unique already
  return std::optional<std::vector<std::string>>{std::move(out)};
}

// The marks of this connection's writes, numbered; and those of the company file, a set every
// member of which is newer than the days the file keeps (numbered 0 here).
constexpr std::string_view kConnectionMarks = "temp.cash_marks";
constexpr std::string_view kFileMarks = "(SELECT 0 AS seq, kind, key FROM main.perf_cash_marks)";

// How many untouched days may lie between two marked days gathered in one range. A range costs
// its statements once (about 0.05 ms), an untouched day inside it its postings: about 0.9 ms a
// day on books of a thousand lines a day, and nothing on a day without any. Joining across even
// one booked day costs more than the range it saves, so only days that touch share a range; on
// books so small that a day costs less than a range, either way is a few milliseconds.
constexpr int kJoinGap = 0;

// The marked days (sorted) in clusters, each gathered as one range: a day joins the cluster
// before it when at most `kJoinGap` untouched days lie between them. Marks of the latest weeks
// and one of an old month gather those weeks and that day, not the months between. A day that
// is not a date stands alone.
std::vector<DayRange> day_clusters(std::span<const std::string> days) {
  std::vector<DayRange> out;
  std::optional<std::chrono::sys_days> last;
  for (const auto& d : days) {
    std::optional<std::chrono::sys_days> at;
    if (const auto parsed = dates::parse(d)) at = std::chrono::sys_days{*parsed};
    if (at && last && (*at - *last).count() - 1 <= kJoinGap) out.back().second = d;
    else out.emplace_back(d, d);
    last = at;
  }
  return out;
}

// Gathers the marked days of the ledger's stretches again, in clusters (`day_clusters`), adding
// the ranges gathered to `touched`.
Status refresh_days(db::Connection& c, CashLedger& ledger, const std::vector<std::string>& days,
                    std::vector<DayRange>& touched) {
  std::vector<DayRange> ranges;
  for (const auto& [from, to] : ledger.stretches) {
    const auto lo = std::ranges::lower_bound(days, from);
    const auto hi = std::upper_bound(lo, days.end(), to);
    std::ranges::move(day_clusters({lo, hi}), std::back_inserter(ranges));
  }
  if (ranges.empty()) return {};
  for (const auto& [from, to] : ranges)
    ledger.days.erase(ledger.days.lower_bound(from), ledger.days.upper_bound(to));
  CashCollector collector(ledger, true);
  if (auto r = collect_cash(c, ranges, collector); !r) return r;
  collector.finish();
  touched.insert(touched.end(), ranges.begin(), ranges.end());
  return {};
}

// ---- the days kept in the company file
//
// The ledger's stretches, its accounts by index and each day's figures, a day's pieces packed in
// one blob (little-endian, as every machine the program runs on): read back whole when a company
// is opened, so the first cash report gathers only the days the file's marks name.

constexpr bool kFileKeepsDays = std::endian::native == std::endian::little;

// A piece as stored: account index, side, location (with a flag for none) and amount.
constexpr std::size_t kPieceBytes = sizeof(std::uint32_t) + 2 + sizeof(std::int64_t) + sizeof(double);

std::string pack_pieces(const std::vector<CashPiece>& pieces) {
  std::string out(pieces.size() * kPieceBytes, '\0');
  char* at = out.data();
  for (const auto& p : pieces) {
    const std::int64_t location = p.location.value_or(0);
    std::memcpy(at, &p.account, sizeof p.account);
    at[4] = p.revenue ? 1 : 0;
    at[5] = p.location ? 1 : 0;
    std::memcpy(at + 6, &location, sizeof location);
    std::memcpy(at + 14, &p.amount, sizeof p.amount);
    at += kPieceBytes;
  }
  return out;
}

// False when the blob is not whole pieces of known accounts (then the file's days are let go).
bool unpack_pieces(std::string_view blob, std::size_t accounts, std::vector<CashPiece>& out) {
  if (blob.size() % kPieceBytes != 0) return false;
  out.resize(blob.size() / kPieceBytes);
  const char* at = blob.data();
  for (auto& p : out) {
    std::int64_t location = 0;
    std::memcpy(&p.account, at, sizeof p.account);
    p.revenue = at[4] != 0;
    std::memcpy(&location, at + 6, sizeof location);
    if (at[5] != 0) p.location = location;
    std::memcpy(&p.amount, at + 14, sizeof p.amount);
    if (p.account >= accounts) return false;
    at += kPieceBytes;
  }
  return true;
}

// The ledger the file keeps, or none when it keeps nothing (or something this program cannot
// read: gathered afresh then).
Result<std::shared_ptr<CashLedger>> read_kept_days(db::Connection& c) {
  auto next = std::make_shared<CashLedger>();
  auto stretches = db::query_all(c, "SELECT first_day, last_day FROM perf_cash_stretches", [](const db::Statement& s) -> Result<DayRange> {
    auto a = s.get_text(0);
    auto b = s.get_text(1);
    if (!a) return fail(a.error());
    if (!b) return fail(b.error());
    return DayRange{std::move(*a), std::move(*b)};
  });
  if (!stretches) return fail(stretches.error());
  if (stretches->empty()) return std::shared_ptr<CashLedger>{};
  next->stretches = std::move(*stretches);
  bool readable = true;
  {
    auto st = c.prepare("SELECT id, account_number, name FROM perf_cash_accounts ORDER BY id");
    if (!st) return fail(st.error());
    auto r = db::each_row(*st, [&](db::Statement& s) -> Status {
      std::int64_t id = 0;
      NumberName a;
      if (auto x = take(s.get_int64(0), id); !x) return x;
      if (auto x = take(s.get_text(1), a.first); !x) return x;
      if (auto x = take(s.get_text(2), a.second); !x) return x;
      if (id != static_cast<std::int64_t>(next->accounts.size())) readable = false;
      next->accounts.push_back(std::move(a));
      return {};
    });
    if (!r) return fail(r.error());
  }
  auto st = c.prepare(
      "SELECT day, gross_pay, employer_taxes, undated_settlements, pieces FROM perf_cash_days ORDER BY day");
  if (!st) return fail(st.error());
  auto r = db::each_row(*st, [&](db::Statement& s) -> Status {
    std::string day, blob;
    CashDay d;
    std::int64_t undated = 0;
    if (auto x = take(s.get_text(0), day); !x) return x;
    if (auto x = take(s.get_real(1), d.gross_pay); !x) return x;
    if (auto x = take(s.get_real(2), d.employer_taxes); !x) return x;
    if (auto x = take(s.get_int64(3), undated); !x) return x;
    if (auto x = take(s.get_blob(4), blob); !x) return x;
    d.undated_settlements = static_cast<std::uint64_t>(undated);
    if (!unpack_pieces(blob, next->accounts.size(), d.pieces)) readable = false;
    next->days.emplace_hint(next->days.end(), std::move(day), std::make_shared<const CashDay>(std::move(d)));
    return {};
  });
  if (!r) return fail(r.error());
  if (!readable) return std::shared_ptr<CashLedger>{};
  return next;
}

// Writes the ledger's days within `touched` (every day when `whole`), its stretches and accounts
// to the file, and clears the file's marks: the caller's transaction read the marks, and its
// writes are refused should another connection have committed since, so the marks cleared are
// exactly those taken in.
Status write_kept_days(db::Connection& c, const CashLedger& l, std::span<const DayRange> touched, bool whole) {
  if (whole) {
    if (auto r = c.exec("DELETE FROM perf_cash_days; DELETE FROM perf_cash_accounts"); !r) return r;
  }
  // An index once given keeps its account: only those added since are new to the file.
  for (std::size_t i = 0; i < l.accounts.size(); ++i) {
    auto st = c.prepare("INSERT OR IGNORE INTO perf_cash_accounts (id, account_number, name) VALUES (?1, ?2, ?3)");
    if (!st) return fail(st.error());
    st->bind_all(static_cast<std::int64_t>(i), l.accounts[i].first, l.accounts[i].second);
    if (auto r = st->run(); !r) return r;
  }
  const auto write_range = [&](std::string_view from, std::string_view to) -> Status {
    auto del = c.prepare("DELETE FROM perf_cash_days WHERE day >= ?1 AND day <= ?2");
    if (!del) return fail(del.error());
    del->bind_all(from, to);
    if (auto r = del->run(); !r) return r;
    for (auto it = l.days.lower_bound(from); it != l.days.end() && it->first <= to; ++it) {
      const CashDay& d = *it->second;
      auto ins = c.prepare(
          "INSERT INTO perf_cash_days (day, gross_pay, employer_taxes, undated_settlements, pieces) "
          "VALUES (?1, ?2, ?3, ?4, ?5)");
      if (!ins) return fail(ins.error());
      const std::string blob = pack_pieces(d.pieces);
      ins->bind_all(it->first, d.gross_pay, d.employer_taxes, static_cast<std::int64_t>(d.undated_settlements));
      ins->bind_blob(5, blob.data(), blob.size());
      if (auto r = ins->run(); !r) return r;
    }
    return {};
  };
  if (whole) {
    if (!l.days.empty())
      if (auto r = write_range(l.days.begin()->first, l.days.rbegin()->first); !r) return r;
  } else {
    for (const auto& [from, to] : touched)
      if (auto r = write_range(from, to); !r) return r;
  }
  if (auto r = c.exec("DELETE FROM perf_cash_stretches; DELETE FROM perf_cash_marks"); !r) return r;
  for (const auto& [from, to] : l.stretches) {
    auto st = c.prepare("INSERT INTO perf_cash_stretches (first_day, last_day) VALUES (?1, ?2)");
    if (!st) return fail(st.error());
    st->bind_all(from, to);
    if (auto r = st->run(); !r) return r;
  }
  return {};
}

// The days the file keeps brought up to date through the file's marks (read only), or none when
// it keeps none or its marks put the whole books in doubt; `touched` takes the days gathered.
Result<std::shared_ptr<CashLedger>> filed_ledger(db::Connection& c, std::vector<DayRange>& touched) {
  if (!kFileKeepsDays) return std::shared_ptr<CashLedger>{};
  auto filed = read_kept_days(c);
  if (!filed) return fail(filed.error());
  if (!*filed) return filed;
  auto days = marked_days(c, kFileMarks, -1);
  if (!days) return fail(days.error());
  if (!*days) return std::shared_ptr<CashLedger>{};
  if (auto r = refresh_days(c, **filed, **days, touched); !r) return fail(r.error());
  return filed;
}

// This connection's last mark, or 0 when it has none (a schema without them).
Result<std::pair<bool, std::int64_t>> connection_marks(db::Connection& c) {
  auto marked = db::query_int64(c, "SELECT COUNT(*) FROM temp.sqlite_master WHERE name = 'cash_marks'");
  if (!marked) return fail(marked.error());
  if (marked->value_or(0) == 0) return std::pair<bool, std::int64_t>{false, 0};
  auto last = db::query_int64(c, "SELECT COALESCE(MAX(seq), 0) FROM temp.cash_marks");
  if (!last) return fail(last.error());
  return std::pair<bool, std::int64_t>{true, last->value_or(0)};
}

// Keeps `l` as standing at the books' state now and after every mark of this connection so far.
Status keep_ledger(db::Connection& c, std::shared_ptr<CashLedger> l, bool follows, std::int64_t last_mark) {
  auto stamp = db::books_stamp(c);
  if (!stamp) return fail(stamp.error());
  l->marks_taken = last_mark;
  kept_cash.keep(0, *stamp, std::move(l));
  // What is kept now stands after every mark so far: the writes may let them go.
  if (follows) return db::release_cash_marks(c, last_mark);
  return {};
}

// A ledger holding every day of [start, end] as the books stand; the caller holds the lock.
// The one kept is brought up to date through the marks of this connection's writes since; a
// commit of another connection, a company just opened, or marks that put the whole books in
// doubt, start from the days the company file keeps, brought up to date through the file's
// marks (or afresh when it keeps none). A report only reads: the file's days are written when
// the company is opened (`file_cash_basis_days`). Inside a transaction (which may yet be rolled
// back) nothing is kept.
Result<std::shared_ptr<const CashLedger>> cash_ledger(db::Connection& c, std::string_view start,
                                                      std::string_view end) {
  auto stamp = db::books_stamp(c);
  if (!stamp) return fail(stamp.error());
  auto [kept, at] = kept_cash.latest(0);
  if (kept && at == *stamp && kept->covers(start, end)) return kept;
  auto marks = connection_marks(c);
  if (!marks) return fail(marks.error());
  const auto [follows, last_mark] = *marks;
  const bool keeps = !c.in_transaction();
  std::shared_ptr<CashLedger> next;
  std::vector<DayRange> touched;
  if (kept && at == *stamp) {
    next = std::make_shared<CashLedger>(*kept);
  } else if (kept && keeps && follows && at.connection == stamp->connection && at.data_version == stamp->data_version) {
    auto days = marked_days(c, kConnectionMarks, kept->marks_taken);
    if (!days) return fail(days.error());
    if (*days) {
      next = std::make_shared<CashLedger>(*kept);
      if (auto r = refresh_days(c, *next, **days, touched); !r) return fail(r.error());
    }
  }
  if (!next && !afresh_next.exchange(false)) {
    auto filed = filed_ledger(c, touched);
    if (!filed) return fail(filed.error());
    next = std::move(*filed);
  }
  if (!next) next = std::make_shared<CashLedger>();
  if (!next->covers(start, end)) {
    CashCollector collector(*next);
    const DayRange asked[] = {{std::string(start), std::string(end)}};
    if (auto r = collect_cash(c, asked, collector); !r) return fail(r.error());
    collector.finish();
    // The new stretch takes in the ones it overlaps.
    std::pair<std::string, std::string> stretch{std::string(start), std::string(end)};
    std::erase_if(next->stretches, [&](const auto& s) {
      if (s.first > stretch.second || s.second < stretch.first) return false;
      stretch.first = std::min(stretch.first, s.first);
      stretch.second = std::max(stretch.second, s.second);
      return true;
    });
    next->stretches.push_back(std::move(stretch));
  }
  if (keeps)
    if (auto r = keep_ledger(c, next, follows, last_mark); !r) return fail(r.error());
  return std::shared_ptr<const CashLedger>(std::move(next));
}

}  // namespace

void forget_kept_cash_basis(CashBasisRestart next) {
  kept_cash.keep(0, db::BooksStamp{}, nullptr);
  afresh_next = next == CashBasisRestart::from_settlements;
}

Status file_cash_basis_days(db::Database& db) {
  if (!kFileKeepsDays) return {};
  auto c = db.lock();
  if (c.in_transaction()) return {};
  // The marks are read and the days gathered under a read transaction, so that other writers of
  // the file are not held up while the books are gathered; the write lock is taken by the first
  // write. Should another connection have committed in between, the file refuses it (the
  // snapshot read is no longer the latest) and nothing is written: the marks stay for the next
  // opening, and the reports gather as they need. So the marks cleared are exactly those taken in.
  auto tx = db::Transaction::begin(c, "BEGIN");
  if (!tx) return fail(tx.error());
  std::vector<DayRange> touched;
  auto filed = filed_ledger(c, touched);
  if (!filed) return fail(filed.error());
  std::shared_ptr<CashLedger> l = std::move(*filed);
  const bool whole = !l;
  if (whole) {
    // Every day the books may hold: whatever period is asked later lies within.
    l = std::make_shared<CashLedger>();
    CashCollector collector(*l);
    const DayRange all[] = {{"0000-01-01", "9999-12-31"}};
    if (auto r = collect_cash(c, all, collector); !r) return r;
    collector.finish();
    l->stretches.emplace_back(all[0]);
  }
  if (auto r = write_kept_days(c, *l, touched, whole); !r) return r;
  if (auto r = tx->commit(); !r) return r;
  auto marks = connection_marks(c);
  if (!marks) return fail(marks.error());
  return keep_ledger(c, std::move(l), marks->first, marks->second);
}

Result<BillCosts> bill_costs(db::Connection& c, std::span<const std::int64_t> bill_ids) {
  BillCosts out;
  if (bill_ids.empty()) return out;
  const std::string list = db::id_list(bill_ids);
  // A posted bill's cost is its entry's debit lines, an unposted one's its own lines: the two
  // statements read disjoint bills. Within a bill the groups come in the order a single bill's
  // reading gave them, so the shares add up the same way. Only expense accounts count: stock,
  // equipment and tax paid are costs of later periods or no cost at all; their lines are left
  // out before they are grouped, named or handed back.
  constexpr std::string_view kPosted =
      "SELECT b.id, a.account_number, a.name, jel.location_id, SUM(jel.debit_amount) "
      "FROM bills b JOIN journal_entry_lines jel ON jel.journal_entry_id = b.journal_entry_id "
      "JOIN accounts a ON a.id = jel.account_id JOIN account_types at ON at.id = a.account_type_id "
      "WHERE b.id IN (SELECT value FROM json_each(?1)) AND jel.debit_amount > 0 "
      "AND at.category = 'expense' GROUP BY b.id, jel.account_id, jel.location_id";
  constexpr std::string_view kUnposted =
      "SELECT bli.bill_id, a.account_number, a.name, bli.location_id, "
      "SUM(COALESCE(bli.line_total, 0)) FROM bill_line_items bli "
      "JOIN accounts a ON a.id = bli.account_id JOIN account_types at ON at.id = a.account_type_id "
      "WHERE bli.bill_id IN (SELECT value FROM json_each(?1)) AND at.category = 'expense' "
      "AND NOT EXISTS (SELECT 1 FROM bills b WHERE b.id = bli.bill_id AND b.journal_entry_id IS NOT NULL) "
      "GROUP BY bli.bill_id, bli.account_id, bli.location_id";
  for (std::string_view sql : {kPosted, kUnposted}) {
    auto st = c.prepare(sql);
    if (!st) return fail(st.error());
    st->bind_all(list);
    auto r = db::each_row(*st, [&](db::Statement& s) -> Status {
      std::int64_t bill = 0;
      BillCost g;
      if (auto x = take(s.get_int64(0), bill); !x) return x;
      if (auto x = take(s.get_text(1), g.number); !x) return x;
      if (auto x = take(s.get_text(2), g.name); !x) return x;
      if (auto x = take(s.get_opt_int64(3), g.location); !x) return x;
      if (auto x = take(s.get_real(4), g.amount); !x) return x;
      out[bill].push_back(std::move(g));
      return {};
    });
    if (!r) return fail(r.error());
  }
  return out;
}

void allocate_bill_cash(std::span<const BillCost> cost, double amount, double bill_total,
                        AccountLocationAmounts& expenses) {
  if (!money::is_positive(bill_total)) return;
  for (const auto& g : cost)
    add_account_location_amount(expenses, g.number, g.name, g.location, amount / bill_total * g.amount);
}

Result<CashBasisTotals> compute_cash_basis_pl_totals(db::Connection& c, std::string_view start,
                                                     std::string_view end) {
  CashBasisTotals out;
  if (start > end) return out;
  auto ledger = cash_ledger(c, start, end);
  if (!ledger) return fail(ledger.error());
  const CashLedger& l = **ledger;
  // Summed by index first, in the days' order: one slot per account and side, holding its few
  // locations, so a year of days is added up without a lookup by name or a tree walk per piece.
  std::vector<std::vector<std::pair<std::optional<std::int64_t>, double>>> sums(l.accounts.size() * 2);
  double gross = 0, taxes = 0;
  for (auto it = l.days.lower_bound(start); it != l.days.end() && it->first <= end; ++it) {
    const CashDay& d = *it->second;
    for (const auto& p : d.pieces) {
      auto& slot = sums[p.account * 2 + (p.revenue ? 1 : 0)];
      auto at = std::ranges::find(slot, p.location, &std::pair<std::optional<std::int64_t>, double>::first);
      if (at == slot.end()) slot.emplace_back(p.location, p.amount);
      else at->second += p.amount;
    }
    gross += d.gross_pay;
    taxes += d.employer_taxes;
    out.undated_settlement_count += d.undated_settlements;
  }
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const auto& [number, name] = l.accounts[i / 2];
    for (const auto& [location, amount] : sums[i])
      add_account_location_amount(i % 2 ? out.revenue : out.expenses, number, name, location, amount);
  }
  if (!money::within_half_cent(gross)) {
    auto wages = find_report_account(c, "wages", "6000", "Wages Expense");
    if (!wages) return fail(std::move(wages.error()));
    add_account_location_amount(out.expenses, wages->first, wages->second, std::nullopt, gross);
  }
  if (!money::within_half_cent(taxes)) {
    auto payroll_taxes = find_report_account(c, "payroll_taxes", "6100", "Payroll Tax Expense");
    if (!payroll_taxes) return fail(std::move(payroll_taxes.error()));
    add_account_location_amount(out.expenses, payroll_taxes->first, payroll_taxes->second, std::nullopt, taxes);
  }
  return out;
}

Result<ProfitLossReport> load_cash_basis_pl(db::Database& db, std::string_view start,
                                            std::string_view end) {
  CashBasisTotals totals;
  {
    auto c = db.lock();
    if (auto r = take(compute_cash_basis_pl_totals(c, start, end), totals); !r) return fail(r.error());
  }
  ProfitLossReport out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  out.revenue = merge_account_lines(totals.revenue);
  out.expenses = merge_account_lines(totals.expenses);
  out.total_revenue = sum_balances(out.revenue);
  out.total_expenses = sum_balances(out.expenses);
  out.net_income = out.total_revenue - out.total_expenses;
  out.basis = "cash";
  out.undated_settlement_count = totals.undated_settlement_count;
  return out;
}

Result<ProfitLossReport> build_profit_loss(db::Database& db, std::string_view start,
                                           std::string_view end, bool cash) {
  return cash ? load_cash_basis_pl(db, start, end) : load_pl_account_totals(db, start, end);
}

}  // namespace velquorn::report_service

// ---- trial balances and the balance sheet

namespace velquorn::report_service {

namespace {

// Where every account stood on a date: balance-sheet accounts over their whole history,
// revenue and expense accounts over the fiscal year only, and the net income of the earlier
// fiscal years. Read as the history before the fiscal year (whichever side of its start is
// shorter) plus the fiscal year's own lines through the date index.
struct StandingOnDate {
  std::vector<AccountInfo> accounts;
  std::unordered_map<std::int64_t, double> nets;  // debit minus credit
  std::unordered_map<std::int64_t, bool> active;  // lines with an amount counted
  double prior_net_income = 0;
};

Result<StandingOnDate> standing_on(db::Connection& c, std::string_view fy_start, std::string_view as_of) {
  StandingOnDate out;
  if (auto r = take(load_accounts(c), out.accounts); !r) return fail(r.error());
  ledger_service::Standing cents;
  if (auto r = take(ledger_service::standing_on(c, as_of, fy_start), cents); !r) return fail(r.error());
  // A date text that sorts before its own fiscal year (not a date) is read through the date alone.
  const bool ordinary = fy_start <= as_of;
  auto cents_at = [](const ledger_service::CentsByAccount& m, std::int64_t id) {
    const auto it = m.find(id);
    return it == m.end() ? ledger_service::AccountCents{} : it->second;
  };
  for (const auto& a : out.accounts) {
    const auto before = cents_at(cents.before_year, a.id);
    const auto through = cents_at(cents.through, a.id);
    // The fiscal year's own lines: through the date less what came before the year.
    const ledger_service::AccountCents year{through.debit - before.debit, through.credit - before.credit};
    const bool in_year = ordinary && (year.debit != 0 || year.credit != 0);
    const Sums year_sums{db::amount_of(year.debit), db::amount_of(year.credit)};
    const double before_net = db::amount_of(before.net());
    if (a.income_statement()) {
      out.prior_net_income -= before_net;
      if (in_year) {
        out.nets[a.id] = year_sums.net();
        out.active[a.id] = year_sums.debits > 0 || year_sums.credits > 0;
      }
      continue;
    }
    double net = 0;
    if (ordinary) net = before_net + (in_year ? year_sums.net() : 0.0);
    else net = db::amount_of(through.net());
    if (net != 0) {
      out.nets[a.id] = net;
      out.active[a.id] = true;
    }
  }
  return out;
}

}  // namespace

Result<double> net_income_where(db::Connection& c, std::string_view condition,
                                const std::vector<std::string>& params) {
  auto st = c.prepare(fmt::format(
      "SELECT at.category, at.normal_balance, COALESCE(SUM(jel.debit_amount), 0), "
      "COALESCE(SUM(jel.credit_amount), 0) FROM accounts a "
      "JOIN account_types at ON at.id = a.account_type_id "
      "JOIN journal_entry_lines jel ON jel.account_id = a.id "
      "JOIN journal_entries je ON je.id = jel.journal_entry_id "
      "WHERE at.category IN ('revenue', 'expense') AND {} GROUP BY at.category",
      condition));
  if (!st) return fail(st.error());
  for (std::size_t i = 0; i < params.size(); ++i) st->bind(static_cast<int>(i + 1), params[i]);
  double revenue = 0, expense = 0;
  auto r = db::each_row(*st, [&](db::Statement& s) -> Status {
    std::string category, normal;
    double d = 0, cr = 0;
    if (auto x = take(s.get_text(0), category); !x) return x;
    if (auto x = take(s.get_text(1), normal); !x) return x;
    if (auto x = take(s.get_real(2), d); !x) return x;
    if (auto x = take(s.get_real(3), cr); !x) return x;
    (category == "revenue" ? revenue : expense) = normal == "credit" ? cr - d : d - cr;
    return {};
  });
  if (!r) return fail(r.error());
  return revenue - expense;
}

void to_json(json& nlohmann_json_j, const TrialBalanceLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(account_number, account_name, account_type, debit_balance, credit_balance)
}
void to_json(json& nlohmann_json_j, const TrialBalance& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(as_of_date, accounts, total_debits, total_credits)
}
void to_json(json& nlohmann_json_j, const AdjustedTrialBalanceLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(account_number, account_name, account_type, unadjusted_debit, unadjusted_credit,
              adjustment_debit, adjustment_credit, adjusted_debit, adjusted_credit)
}
void to_json(json& nlohmann_json_j, const AdjustedTrialBalance& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(as_of_date, fiscal_year_start, accounts, adjusting_entry_count, total_unadjusted_debit,
              total_unadjusted_credit, total_adjustment_debit, total_adjustment_credit,
              total_adjusted_debit, total_adjusted_credit)
}
void to_json(json& nlohmann_json_j, const BalanceSheetReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(as_of_date, assets, total_assets, liabilities, total_liabilities, equity, total_equity,
              basis)
}

Result<TrialBalance> build_trial_balance(db::Database& db, std::string_view as_of) {
  // Refused as the ledger's trial balance refuses it, before the year's start is read from it.
  if (auto r = ledger_service::require_book_date(as_of, "As-of date"); !r) return fail(r.error());
  const std::string fy_start = fiscal_year_start_date(db, as_of);
  TrialBalance out;
  out.as_of_date = std::string(as_of);
  auto c = db.lock();
  StandingOnDate s;
  if (auto r = take(standing_on(c, fy_start, as_of), s); !r) return fail(r.error());
  for (const auto& a : s.accounts) {
    if (!s.active[a.id]) continue;
    const double net = s.nets[a.id];
    TrialBalanceLine l{a.number, a.name, a.type_name, 0, 0};
    if (net > 0) l.debit_balance = net;
    else if (net < 0) l.credit_balance = -net;
    out.accounts.push_back(std::move(l));
  }
  // The earlier fiscal years' income is closed into retained earnings.
  if (!money::within_half_cent(s.prior_net_income)) {
    auto retained = find_report_account(c, "retained_earnings", "3200", "Retained Earnings");
    if (!retained) return fail(std::move(retained.error()));
    const auto& [number, name] = *retained;
    auto find = [&] {
      return std::find_if(out.accounts.begin(), out.accounts.end(),
                          [&](const TrialBalanceLine& l) { return l.account_number == number; });
    };
    auto it = find();
    if (it == out.accounts.end()) {
      out.accounts.push_back({number, name, "Retained Earnings", 0, 0});
      std::stable_sort(out.accounts.begin(), out.accounts.end(),
                       [](const TrialBalanceLine& x, const TrialBalanceLine& y) {
                         return x.account_number < y.account_number;
                       });
      it = find();
    }
    const double r = s.prior_net_income + it->credit_balance - it->debit_balance;
    it->credit_balance = r > 0 ? r : 0;
    it->debit_balance = r < 0 ? -r : 0;
  }
  std::erase_if(out.accounts, [](const TrialBalanceLine& l) {
    return std::abs(l.debit_balance) <= kCent && std::abs(l.credit_balance) <= kCent;
  });
  for (const auto& l : out.accounts) {
    out.total_debits += l.debit_balance;
    out.total_credits += l.credit_balance;
  }
  return out;
}

Result<AdjustedTrialBalance> build_adjusted_trial_balance(db::Database& db, std::string_view as_of) {
  TrialBalance tb;
  if (auto r = take(build_trial_balance(db, as_of), tb); !r) return fail(r.error());
  AdjustedTrialBalance out;
  out.as_of_date = std::string(as_of);
  out.fiscal_year_start = fiscal_year_start_date(db, as_of);
  struct Adjustment {
    std::string number, name, type;
    double debits = 0, credits = 0;
  };
  std::vector<Adjustment> adjustments;
  {
    auto c = db.lock();
    auto st = c.prepare(kAdjustingLinesSql);
    if (!st) return fail(st.error());
    st->bind_all(out.fiscal_year_start, as_of);
    auto r = db::each_row(*st, [&](db::Statement& s) -> Status {
      Adjustment a;
      if (auto x = take(s.get_text(0), a.number); !x) return x;
      if (auto x = take(s.get_text(1), a.name); !x) return x;
      if (auto x = take(s.get_text(2), a.type); !x) return x;
      if (auto x = take(s.get_real(3), a.debits); !x) return x;
      if (auto x = take(s.get_real(4), a.credits); !x) return x;
      adjustments.push_back(std::move(a));
      return {};
    });
    if (!r) return fail(r.error());
    auto count = db::one_row(db::query_int64(c, kAdjustingCountSql, out.fiscal_year_start, as_of));
    if (!count) return fail(count.error());
    out.adjusting_entry_count = *count;
  }
  for (const auto& l : tb.accounts) {
    AdjustedTrialBalanceLine a;
    a.account_number = l.account_number;
    a.account_name = l.account_name;
    a.account_type = l.account_type;
    a.adjusted_debit = l.debit_balance;
    a.adjusted_credit = l.credit_balance;
    out.accounts.push_back(std::move(a));
  }
  for (const auto& adj : adjustments) {
    auto it = std::find_if(out.accounts.begin(), out.accounts.end(),
                           [&](const AdjustedTrialBalanceLine& l) { return l.account_number == adj.number; });
    if (it == out.accounts.end()) {
      AdjustedTrialBalanceLine a;
      a.account_number = adj.number;
      a.account_name = adj.name;
      a.account_type = adj.type;
      out.accounts.push_back(std::move(a));
      it = std::prev(out.accounts.end());
    }
    const double n = adj.debits - adj.credits;
    it->adjustment_debit = money::is_zero(n) ? 0 : (n > 0 ? n : 0);
    it->adjustment_credit = money::is_zero(n) ? 0 : (n < 0 ? -n : 0);
  }
  for (auto& l : out.accounts) {
    const double u = (l.adjusted_debit - l.adjusted_credit) - (l.adjustment_debit - l.adjustment_credit);
    l.unadjusted_debit = money::is_zero(u) ? 0 : (u > 0 ? u : 0);
    l.unadjusted_credit = money::is_zero(u) ? 0 : (u < 0 ? -u : 0);
  }
  std::erase_if(out.accounts, [](const AdjustedTrialBalanceLine& l) {
    for (double v : {l.unadjusted_debit, l.unadjusted_credit, l.adjustment_debit, l.adjustment_credit,
                     l.adjusted_debit, l.adjusted_credit})
      if (!money::within_half_cent(v)) return false;
    return true;
  });
  std::stable_sort(out.accounts.begin(), out.accounts.end(),
                   [](const AdjustedTrialBalanceLine& x, const AdjustedTrialBalanceLine& y) {
                     return x.account_number < y.account_number;
                   });
  for (const auto& l : out.accounts) {
    out.total_unadjusted_debit += l.unadjusted_debit;
    out.total_unadjusted_credit += l.unadjusted_credit;
    out.total_adjustment_debit += l.adjustment_debit;
    out.total_adjustment_credit += l.adjustment_credit;
    out.total_adjusted_debit += l.adjusted_debit;
    out.total_adjusted_credit += l.adjusted_credit;
  }
  return out;
}

Result<BalanceSheetReport> load_balance_sheet_accounts(db::Database& db, std::string_view as_of) {
  const std::string fy_start = fiscal_year_start_date(db, as_of);
  BalanceSheetReport out;
  out.as_of_date = std::string(as_of);
  auto c = db.lock();
  StandingOnDate s;
  if (auto r = take(standing_on(c, fy_start, as_of), s); !r) return fail(r.error());
  double current = 0;
  for (const auto& a : s.accounts) {
    const auto it = s.nets.find(a.id);
    if (it == s.nets.end()) continue;
    if (a.income_statement()) {
      current -= it->second;
      continue;
    }
    const double balance = a.signed_by_normal(it->second);
    if (std::abs(balance) <= kCent) continue;
    auto& list = a.category == "asset" ? out.assets : a.category == "liability" ? out.liabilities : out.equity;
    list.push_back({a.number, a.name, balance});
  }
  if (!money::within_half_cent(s.prior_net_income)) {
    auto retained = find_report_account(c, "retained_earnings", "3200", "Retained Earnings");
    if (!retained) return fail(std::move(retained.error()));
    const auto& [number, name] = *retained;
    auto it = std::find_if(out.equity.begin(), out.equity.end(),
                           [&](const ReportLine& l) { return l.account_number == number; });
    if (it != out.equity.end()) it->balance += s.prior_net_income;
    else out.equity.push_back({number, name, s.prior_net_income});
    sort_lines_by_account_number(out.equity);
  }
  if (!money::within_half_cent(current)) out.equity.push_back({"", "Current Year Earnings", current});
  out.total_assets = sum_balances(out.assets);
  out.total_liabilities = sum_balances(out.liabilities);
  out.total_equity = sum_balances(out.equity);
  return out;
}

Result<BalanceSheetReport> apply_cash_basis_adjustment(db::Database& db, std::string_view as_of) {
  BalanceSheetReport sheet;
  if (auto r = take(load_balance_sheet_accounts(db, as_of), sheet); !r) return fail(r.error());
  std::string ar, ap;
  {
    auto c = db.lock();
    auto receivable = find_report_account(c, "accounts_receivable", "1100", "Accounts Receivable");
    if (!receivable) return fail(std::move(receivable.error()));
    auto payable = find_report_account(c, "accounts_payable", "2000", "Accounts Payable");
    if (!payable) return fail(std::move(payable.error()));
    ar = std::move(receivable->first);
    ap = std::move(payable->first);
  }
  auto take_out = [](std::vector<ReportLine>& lines, const std::string& number) {
    double sum = 0;
    std::erase_if(lines, [&](const ReportLine& l) {
      if (l.account_number != number) return false;
      sum += l.balance;
      return true;
    });
    return sum;
  };
  const double receivable = take_out(sheet.assets, ar);
  const double payable = take_out(sheet.liabilities, ap);
  const double adjustment = payable - receivable;
  if (!money::within_half_cent(adjustment)) sheet.equity.push_back({"", "Cash Basis Adjustment", adjustment});
  sheet.total_assets = sum_balances(sheet.assets);
  sheet.total_liabilities = sum_balances(sheet.liabilities);
  sheet.total_equity = sum_balances(sheet.equity);
  sheet.basis = "cash";
  return sheet;
}

}  // namespace velquorn::report_service

// ---- general ledger and cash flow

namespace velquorn::report_service {

void to_json(json& nlohmann_json_j, const GeneralLedgerEntry& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(entry_date, entry_number, description, debit, credit, running_balance, source_type,
              source_id, class_name)
}
void to_json(json& nlohmann_json_j, const GeneralLedgerAccount& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(account_number, account_name, opening_balance, entries, closing_balance)
}
void to_json(json& nlohmann_json_j, const GeneralLedgerReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(start_date, end_date, accounts)
}
VQ_JSON_WRITER(GeneralLedgerAccount, account_number, account_name, opening_balance, entries, closing_balance)
VQ_JSON_WRITER(GeneralLedgerReport, start_date, end_date, accounts)

namespace {

// Hides each reversal line with the nearest earlier line it mirrors (within half a cent); the
// running balances stay as computed over every line.
void collapse_reversals(std::vector<GeneralLedgerEntry>& lines) {
  std::vector<bool> marked(lines.size(), false);
  auto is_reversal = [&](std::size_t i) { return lines[i].source_type && *lines[i].source_type == "reversal"; };
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!is_reversal(i) || marked[i]) continue;
    for (std::size_t j = i; j-- > 0;) {
      if (marked[j] || is_reversal(j)) continue;
      if (money::is_zero(lines[j].debit - lines[i].credit) &&
          money::is_zero(lines[j].credit - lines[i].debit) &&
          money::is_positive(lines[j].debit + lines[j].credit)) {
        marked[i] = marked[j] = true;
        break;
      }
    }
  }
  std::size_t k = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!marked[i]) {
      if (k != i) lines[k] = std::move(lines[i]);
      ++k;
    }
  lines.resize(k);
}

}  // namespace

namespace {

// The period's lines (?1 to ?2): every account's through the date index, then each entry's
// lines; one account's (?3) through its own (account, entry) index between the first and last
// entry ids of the period (?4, ?5), each entry's date then checked, so that the lines of the
// other accounts are never read.
std::string general_ledger_sql(std::string_view columns, bool one_account, std::string_view tail) {
  if (one_account)
    return fmt::format(
        "{} FROM journal_entry_lines jel CROSS JOIN journal_entries je "
        "LEFT JOIN classes cl ON cl.id = jel.class_id "
        "WHERE jel.account_id = ?3 AND jel.journal_entry_id BETWEEN ?4 AND ?5 "
        "AND je.id = jel.journal_entry_id AND je.entry_date >= ?1 AND je.entry_date <= ?2 {}",
        columns, tail);
  return fmt::format(
      "{} FROM journal_entries je CROSS JOIN journal_entry_lines jel "
      "LEFT JOIN classes cl ON cl.id = jel.class_id "
      "WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 AND jel.journal_entry_id = je.id {}",
      columns, tail);
}

using EntrySpan = std::pair<std::int64_t, std::int64_t>;

// The ids of the period's first and last entries; none when the period has no entry.
Result<std::optional<EntrySpan>> entry_span(db::Connection& c, std::string_view start, std::string_view end) {
  auto span = c.prepare(kGeneralLedgerEntrySpanSql);
  if (!span) return fail(span.error());
  span->bind_all(start, end);
  std::optional<EntrySpan> ids;
  auto r = db::each_row(*span, [&](db::Statement& s) -> Status {
    auto lo = s.get_opt_int64(0);
    auto hi = s.get_opt_int64(1);
    if (!lo) return fail(lo.error());
    if (!hi) return fail(hi.error());
    if (*lo && *hi) ids.emplace(**lo, **hi);
    return {};
  });
  if (!r) return fail(r.error());
  return ids;
}

// Binds the period, and the account with the period's entry span when one account is read.
void bind_period(db::Statement& st, std::string_view start, std::string_view end,
                 std::optional<std::int64_t> account_id, const std::optional<EntrySpan>& ids) {
  st.bind_all(start, end);
  if (account_id && ids) {
    st.bind(3, *account_id);
    st.bind(4, ids->first);
    st.bind(5, ids->second);
  }
}

// The period's lines in the report's order, each handed over with its account's id.
template <class Take>
Status read_ledger_lines(db::Connection& c, std::string_view start, std::string_view end,
                         std::optional<std::int64_t> account_id, const std::optional<EntrySpan>& ids,
                         Take&& take_line) {
  auto st = c.prepare(general_ledger_lines_sql(account_id.has_value()));
  if (!st) return fail(st.error());
  bind_period(*st, start, end, account_id, ids);
  return db::each_row(*st, [&](db::Statement& s) -> Status {
    std::int64_t id = 0;
    GeneralLedgerEntry e;
    if (auto x = take(s.get_int64(0), id); !x) return x;
    if (auto x = take(s.get_text(1), e.entry_date); !x) return x;
    if (auto x = take(s.get_text(2), e.entry_number); !x) return x;
    if (auto x = take(s.get_text(3), e.description); !x) return x;
    if (auto x = take(s.get_real(4), e.debit); !x) return x;
    if (auto x = take(s.get_real(5), e.credit); !x) return x;
    if (auto x = take(s.get_opt_text(6), e.source_type); !x) return x;
    if (auto x = take(s.get_opt_int64(7), e.source_id); !x) return x;
    if (auto x = take(s.get_opt_text(8), e.class_name); !x) return x;
    take_line(id, std::move(e));
    return {};
  });
}

// Where each account's running balance starts: balance-sheet accounts over their whole
// history, revenue and expense accounts since the start of the fiscal year; signed so that the
// account's normal side is positive.
struct LedgerOpenings {
  ledger_service::CentsByAccount history, year;
  std::int64_t of(const AccountInfo& a) const {
    std::int64_t net = 0;
    if (a.income_statement()) {
      if (auto y = year.find(a.id); y != year.end()) net = y->second.net();
    } else if (auto h = history.find(a.id); h != history.end()) {
      net = h->second.net();
    }
    return a.normal_balance == "credit" ? -net : net;
  }
};
Result<LedgerOpenings> read_openings(db::Connection& c, std::string_view fy_start, std::string_view start,
                                     std::optional<std::int64_t> account_id) {
  LedgerOpenings out;
  if (auto r = take(ledger_service::balances(c, ledger_service::DateSpan::before(start), account_id), out.history); !r)
    return fail(r.error());
  if (fy_start < start) {
    if (auto r = take(ledger_service::balances(c, {std::string(fy_start), std::string(start), false}, account_id), out.year); !r)
      return fail(r.error());
  }
  return out;
}

// One account of the report: its lines' running balances go on from the opening in whole cents,
// so that no number of lines makes them drift; reversals are hidden after the balances are run.
GeneralLedgerAccount ledger_account(std::string number, std::string name, bool debit_normal,
                                    std::int64_t opening, std::vector<GeneralLedgerEntry> lines, bool collapse) {
  GeneralLedgerAccount ga;
  ga.account_number = std::move(number);
  ga.account_name = std::move(name);
  std::int64_t running = opening;
  ga.opening_balance = db::amount_of(running);
  for (auto& e : lines) {
    const std::int64_t net = db::line_cents(e.debit).value_or(0) - db::line_cents(e.credit).value_or(0);
    running += debit_normal ? net : -net;
    e.running_balance = db::amount_of(running);
  }
  ga.closing_balance = db::amount_of(running);
  ga.entries = std::move(lines);
  if (collapse) collapse_reversals(ga.entries);
  return ga;
}

}  // namespace

std::string general_ledger_lines_sql(bool one_account) {
  return general_ledger_sql(
      "SELECT jel.account_id, je.entry_date, je.entry_number, COALESCE(je.description, ''), "
      "jel.debit_amount, jel.credit_amount, je.source_type, je.source_id, cl.name",
      one_account, "ORDER BY je.entry_date, je.id, jel.line_order, jel.id");
}

Result<GeneralLedgerReport> build_general_ledger(db::Database& db, std::string_view start,
                                                 std::string_view end,
                                                 std::optional<std::int64_t> account_id,
                                                 bool collapse) {
  GeneralLedgerReport out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  const std::string fy_start = fiscal_year_start_date(db, start);
  auto c = db.lock();
  std::vector<AccountInfo> accounts;
  if (auto r = take(load_accounts(c), accounts); !r) return fail(r.error());

  std::unordered_map<std::int64_t, std::vector<GeneralLedgerEntry>> lines;
  std::optional<EntrySpan> ids;
  if (account_id) {
    if (auto r = take(entry_span(c, start, end), ids); !r) return fail(r.error());
    if (!ids) return out;
  }
  if (auto r = read_ledger_lines(c, start, end, account_id, ids,
                                 [&](std::int64_t id, GeneralLedgerEntry e) { lines[id].push_back(std::move(e)); });
      !r)
    return fail(r.error());
  if (lines.empty()) return out;

  // Opening balances are read for the account shown, or for every account when all are.
  LedgerOpenings openings;
  if (auto r = take(read_openings(c, fy_start, start, account_id), openings); !r) return fail(r.error());
  for (const auto& a : accounts) {
    auto it = lines.find(a.id);
    if (it == lines.end()) continue;
    out.accounts.push_back(
        ledger_account(a.number, a.name, a.normal_balance == "debit", openings.of(a), std::move(it->second), collapse));
  }
  return out;
}

Result<GeneralLedgerOutline> general_ledger_outline(db::Database& db, std::string_view start,
                                                    std::string_view end,
                                                    std::optional<std::int64_t> account_id,
                                                    bool collapse) {
  GeneralLedgerOutline out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  const std::string fy_start = fiscal_year_start_date(db, start);
  auto c = db.lock();
  std::optional<EntrySpan> ids;
  if (auto r = take(entry_span(c, start, end), ids); !r) return fail(r.error());
  if (!ids) return out;
  out.first_entry = ids->first;
  out.last_entry = ids->second;
  std::vector<AccountInfo> accounts;
  if (auto r = take(load_accounts(c), accounts); !r) return fail(r.error());

  // Each account's lines between the period's first and last entries, from its (account, entry)
  // index alone, less those of the entries between them dated outside the period (entered out of
  // date order); its debits less credits of the period from the balances.
  struct Counted {
    std::int64_t lines = 0;
    std::int64_t reversals = 0;
  };
  std::unordered_map<std::int64_t, Counted> counted;
  auto count = [&](std::string_view sql, bool by_account, auto&& add) -> Status {
    auto st = c.prepare(sql);
    if (!st) return fail(st.error());
    st->bind_all(start, end, ids->first, ids->second);
    if (by_account) st->bind(5, account_id);
    return db::each_row(*st, [&](db::Statement& s) -> Status {
      std::int64_t id = 0, n = 0;
      if (auto x = take(s.get_int64(0), id); !x) return x;
      if (auto x = take(s.get_int64(1), n); !x) return x;
      add(counted[id], n);
      return {};
    });
  };
  if (auto r = count(kGeneralLedgerSpanCountSql, true, [](Counted& k, std::int64_t n) { k.lines += n; }); !r)
    return fail(r.error());
  if (auto r = count(kGeneralLedgerOutsideCountSql, false, [](Counted& k, std::int64_t n) { k.lines -= n; }); !r)
    return fail(r.error());
  if (collapse) {
    if (auto r = count(kGeneralLedgerReversalCountSql, false, [](Counted& k, std::int64_t n) { k.reversals += n; }); !r)
      return fail(r.error());
  }
  ledger_service::CentsByAccount period;
  if (auto r = take(ledger_service::balances(c, ledger_service::DateSpan::between(start, end), account_id), period); !r)
    return fail(r.error());

  LedgerOpenings openings;
  if (auto r = take(read_openings(c, fy_start, start, account_id), openings); !r) return fail(r.error());
  for (const auto& a : accounts) {
    auto it = counted.find(a.id);
    if (it == counted.end() || it->second.lines <= 0 || (account_id && a.id != *account_id)) continue;
    std::int64_t net = 0;
    if (auto p = period.find(a.id); p != period.end()) net = p->second.net();
    GeneralLedgerOutlineAccount o;
    o.id = a.id;
    o.account_number = a.number;
    o.account_name = a.name;
    o.debit_normal = a.normal_balance == "debit";
    o.opening_cents = openings.of(a);
    o.closing_cents = o.opening_cents + (o.debit_normal ? net : -net);
    o.shown_lines = it->second.lines;
    out.accounts.push_back(std::move(o));
    // Which of an account's lines the hidden reversals take along is known from its lines alone.
    if (collapse && it->second.reversals > 0) {
      auto read = general_ledger_account(db, out, out.accounts.back(), true);
      if (!read) return fail(read.error());
      out.accounts.back().shown_lines = static_cast<std::int64_t>(read->entries.size());
    }
  }
  return out;
}

Result<GeneralLedgerAccount> general_ledger_account(db::Database& db, const GeneralLedgerOutline& outline,
                                                    const GeneralLedgerOutlineAccount& account, bool collapse) {
  auto c = db.lock();
  std::vector<GeneralLedgerEntry> lines;
  lines.reserve(static_cast<std::size_t>(std::max<std::int64_t>(account.shown_lines, 0)));
  const std::optional<EntrySpan> ids = EntrySpan{outline.first_entry, outline.last_entry};
  if (auto r = read_ledger_lines(c, outline.start_date, outline.end_date, account.id, ids,
                                 [&](std::int64_t, GeneralLedgerEntry e) { lines.push_back(std::move(e)); });
      !r)
    return fail(r.error());
  return ledger_account(account.account_number, account.account_name, account.debit_normal,
                        account.opening_cents, std::move(lines), collapse);
}

void to_json(json& nlohmann_json_j, const CashFlowLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(description, amount)
}
void to_json(json& nlohmann_json_j, const CashFlowReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(start_date, end_date, operating_activities, total_operating, investing_activities,
              total_investing, financing_activities, total_financing, net_cash_change,
              beginning_cash, ending_cash)
}

Result<CashFlowReport> build_cash_flow_statement(db::Database& db, std::string_view start,
                                                 std::string_view end) {
  CashFlowReport out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  auto c = db.lock();
  std::vector<AccountInfo> accounts;
  SumsByAccount period;
  std::unordered_map<std::int64_t, double> before;
  if (auto r = take(load_accounts(c), accounts); !r) return fail(r.error());
  if (auto r = take(sums_between(c, start, end), period); !r) return fail(r.error());
  if (auto r = take(nets_through(c, start, false), before); !r) return fail(r.error());
  // Accumulated depreciation: named so, numbered 1510, or held by a fixed asset.
  std::unordered_map<std::int64_t, bool> accumulated;
  {
    auto st = c.prepare(
        "SELECT a.id FROM accounts a WHERE a.account_type_id = 4 AND (a.account_number = '1510' "
        "OR lower(a.name) LIKE '%accumulated depreciation%' "
        "OR lower(a.name) LIKE '%accumulated amortization%' "
        "OR a.id IN (SELECT accumulated_account_id FROM fixed_assets))");
    if (!st) return fail(st.error());
    auto r = db::each_row(*st, [&](db::Statement& s) -> Status {
      std::int64_t id = 0;
      if (auto x = take(s.get_int64(0), id); !x) return x;
      accumulated[id] = true;
      return {};
    });
    if (!r) return fail(r.error());
  }

  double revenue = 0, expense = 0, depreciation = 0, disposal = 0, beginning = 0;
  std::map<std::int64_t, double> by_type;  // debit minus credit per account type
  for (const auto& a : accounts) {
    if (a.type_id == 1) {
      if (auto b = before.find(a.id); b != before.end()) beginning += b->second;
    }
    const auto it = period.find(a.id);
    if (it == period.end()) continue;
    const Sums& s = it->second;
    if (a.category == "revenue") revenue += s.credits - s.debits;
    else if (a.category == "expense") expense += s.debits - s.credits;
    if (accumulated.count(a.id)) depreciation += s.credits;
    if (a.role && *a.role == "asset_disposal_gain_loss") disposal += s.credits - s.debits;
    by_type[a.type_id] += s.net();
  }
  auto change = [&](std::initializer_list<std::int64_t> types) {
    double t = 0;
    for (auto id : types) t += by_type[id];
    return t;
  };
  auto add = [](std::vector<CashFlowLine>& section, double& total, const char* label, double amount,
                bool always = false) {
    if (!always && std::abs(amount) <= kCent) return;
    section.push_back({label, amount});
    total += amount;
  };
  auto& op = out.operating_activities;
  add(op, out.total_operating, "Net Income", revenue - expense, true);
  add(op, out.total_operating, "Depreciation", depreciation);
  add(op, out.total_operating, "Gain/Loss on Disposal of Fixed Assets", -disposal);
  add(op, out.total_operating, "Change in Accounts Receivable", -change({2}));
  add(op, out.total_operating, "Change in Inventory", -change({3}));
  add(op, out.total_operating, "Change in Other Current Assets", -change({5}));
  add(op, out.total_operating, "Change in Accounts Payable", -change({6}));
  add(op, out.total_operating, "Change in Credit Card Payable", -change({7}));
  add(op, out.total_operating, "Change in Other Current Liabilities", -change({8}));
  add(out.investing_activities, out.total_investing, "Purchase/Sale of Fixed Assets",
      disposal - change({4}) - depreciation);
  add(out.financing_activities, out.total_financing, "Change in Long-Term Liabilities", -change({9}));
  add(out.financing_activities, out.total_financing, "Owner Contributions / Draws", -change({10, 11}));
  out.net_cash_change = out.total_operating + out.total_investing + out.total_financing;
  out.beginning_cash = beginning;
  out.ending_cash = out.net_cash_change + out.beginning_cash;
  return out;
}

// ---- agings

void to_json(json& nlohmann_json_j, const AgingBuckets& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(current, days_1_30, days_31_60, days_61_90, over_90, total)
}
void to_json(json& nlohmann_json_j, const AgingRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, current, days_1_30, days_31_60, days_61_90, over_90, total)
}
void to_json(json& nlohmann_json_j, const AgingReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(as_of_date, items, totals)
}

Result<AgingReport> run_aging(db::Connection& c, std::span<const AgingSource> sources,
                              std::string_view names_sql, std::string_view as_of) {
  // What settled each document by the date is summed first, in one pass over each table, into a
  // table by document id; the documents then stream past it into their parties' rows. Looked up
  // document by document, a few index searches for each of tens of thousands of invoices cost
  // more than everything else the report does, and holding every document costs more again.
  std::map<std::int64_t, AgingRow> rows;
  for (const auto& source : sources) {
    std::int64_t low = 0, high = -1;
    {
      auto st = c.prepare(source.id_range_sql);
      if (!st) return fail(st.error());
      auto r = db::each_row(*st, [&](db::Statement& s) -> Status {
        if (s.is_null(0) || s.is_null(1)) return {};
        if (auto x = take(s.get_int64(0), low); !x) return x;
        return take(s.get_int64(1), high);
      });
      if (!r) return fail(r.error());
    }
    // Row ids are nearly dense: a table by id (8 MiB at most), a hash when the range is wider.
    const bool dense = high >= low && static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) < (1u << 20);
    std::vector<double> settled_dense(dense ? static_cast<std::size_t>(high - low + 1) : 0, 0.0);
    std::unordered_map<std::int64_t, double> settled_sparse;
    auto settled = [&](std::int64_t id) -> double* {
      if (id < low || id > high) return nullptr;
      if (dense) return &settled_dense[static_cast<std::size_t>(id - low)];
      return &settled_sparse[id];
    };
    for (const auto& settlement : source.settlements) {
      auto st = c.prepare(settlement.sql);
      if (!st) return fail(st.error());
      st->bind_all(as_of);
      auto r = db::each_row(*st, [&](db::Statement& s) -> Status {
        if (s.is_null(0) || s.is_null(1)) return {};
        std::int64_t id = 0;
        double amount = 0;
        if (auto x = take(s.get_int64(0), id); !x) return x;
        if (auto x = take(s.get_real(1), amount); !x) return x;
        if (double* sum = settled(id)) *sum += settlement.subtract ? amount : -amount;
        return {};
      });
      if (!r) return fail(r.error());
    }
    auto st = c.prepare(source.documents_sql);
    if (!st) return fail(st.error());
    st->bind_all(as_of);
    auto r = db::each_row(*st, [&](db::Statement& s) -> Status {
      std::int64_t id = 0;
      std::optional<std::int64_t> party;
      std::optional<double> days, amount;  // days: none when a date does not read
      if (auto x = take(s.get_int64(0), id); !x) return x;
      if (auto x = take(s.get_opt_int64(1), party); !x) return x;
      if (auto x = take(s.get_opt_real(2), days); !x) return x;
      if (auto x = take(s.get_opt_real(3), amount); !x) return x;
      if (!party || !amount) return {};  // no party to age it under, or no amount to age
      double open = *amount;
      if (const double* sum = settled(id)) open -= *sum;
      if (source.negate) open = -open;
      if (money::within_half_cent(open) || std::isnan(open)) return {};
      open = money::round_cents(open);
      AgingRow& row = rows[*party];
      row.id = *party;
      row.total += open;
      if (!days) return {};  // in the total, in no bucket
      if (*days <= 0) row.current += open;
      else if (*days <= 30) row.days_1_30 += open;
      else if (*days <= 60) row.days_31_60 += open;
      else if (*days <= 90) row.days_61_90 += open;
      else row.over_90 += open;
      return {};
    });
    if (!r) return fail(r.error());
  }
  std::erase_if(rows, [](const auto& kv) { return money::within_half_cent(kv.second.total); });

  // The parties' names, and only parties that exist: an item whose party row is gone is left out.
  json ids = json::array();
  for (const auto& [id, row] : rows) ids.push_back(id);
  auto names = c.prepare(names_sql);
  if (!names) return fail(names.error());
  names->bind_all(ids.dump());
  std::vector<AgingRow> named;
  named.reserve(rows.size());
  auto nr = db::each_row(*names, [&](db::Statement& s) -> Status {
    std::int64_t id = 0;
    if (auto x = take(s.get_int64(0), id); !x) return x;
    auto it = rows.find(id);
    if (it == rows.end()) return {};
    if (auto x = take(s.get_text(1), it->second.name); !x) return x;
    named.push_back(std::move(it->second));
    rows.erase(it);
    return {};
  });
  if (!nr) return fail(nr.error());
  std::ranges::stable_sort(named, [](const AgingRow& a, const AgingRow& b) {
    return a.total != b.total ? a.total > b.total : a.id < b.id;
  });

  AgingReport out;
  out.as_of_date = std::string(as_of);
  for (auto& row : named) {
    for (double* v : {&row.current, &row.days_1_30, &row.days_31_60, &row.days_61_90, &row.over_90, &row.total})
      *v = money::round_cents(*v);
    out.totals.current += row.current;
    out.totals.days_1_30 += row.days_1_30;
    out.totals.days_31_60 += row.days_31_60;
    out.totals.days_61_90 += row.days_61_90;
    out.totals.over_90 += row.over_90;
    out.totals.total += row.total;
  }
  out.items = std::move(named);
  for (double* v : {&out.totals.current, &out.totals.days_1_30, &out.totals.days_31_60,
                    &out.totals.days_61_90, &out.totals.over_90, &out.totals.total})
    *v = money::round_cents(*v);
  return out;
}

Result<AgingReport> build_ap_aging(db::Database& db, std::string_view as_of) {
  // "+" before a dated column keeps its date index out: every row is read anyway, and read in
  // table order it costs no search per row.
  static const AgingSource sources[] = {
      {"SELECT MIN(id), MAX(id) FROM bills",
       // A bill kept as history (no entry) was paid in the other program's books: what it shows
       // paid is not owed, though no payment row here says so.
       "SELECT b.id, b.vendor_id, julianday(?1) - julianday(b.due_date), b.total "
       "- CASE WHEN b.journal_entry_id IS NULL THEN COALESCE(b.amount_paid, 0) ELSE 0 END FROM bills b "
       "WHERE COALESCE(b.status, '') NOT IN ('void', 'draft') AND +b.bill_date <= ?1",
       {{"SELECT bill_id, amount + COALESCE(discount_amount, 0) FROM bill_payments "
         "WHERE +payment_date <= ?1"},
        {"SELECT bill_id, amount FROM vendor_credit_applications WHERE +applied_date <= ?1"}}},
      {"SELECT MIN(id), MAX(id) FROM vendor_credits",
       "SELECT vc.id, vc.vendor_id, julianday(?1) - julianday(?1), vc.amount "
       "- CASE WHEN vc.refund_date IS NOT NULL AND vc.refund_date <= ?1 "
       "THEN COALESCE(vc.refunded_amount, 0) ELSE 0 END "
       "FROM vendor_credits vc WHERE COALESCE(vc.status, '') <> 'void' AND vc.credit_date <= ?1",
       {{"SELECT credit_id, amount FROM vendor_credit_applications WHERE +applied_date <= ?1"}},
       /*negate=*/true},
  };
  auto c = db.lock();
  return run_aging(c, sources,
                   "SELECT v.id, v.company_name FROM vendors v WHERE v.id IN (SELECT value FROM json_each(?1))",
                   as_of);
}

Result<AgingReport> build_ar_aging(db::Database& db, std::string_view as_of) {
  static const std::string names = fmt::format(
      "SELECT c.id, {} FROM customers c WHERE c.id IN (SELECT value FROM json_each(?1))", kCustomerDisplayNameSql);
  static const AgingSource sources[] = {
      {"SELECT MIN(id), MAX(id) FROM invoices",
       "SELECT i.id, i.customer_id, julianday(?1) - julianday(i.due_date), "
       "i.total - COALESCE(i.late_fee_amount, 0) "
       // Likewise an invoice kept as history, paid before it was brought in.
       "- CASE WHEN i.journal_entry_id IS NULL THEN COALESCE(i.amount_paid, 0) ELSE 0 END FROM invoices i "
       "WHERE i.status NOT IN ('void', 'draft') AND i.invoice_date <= ?1",
       {// Fees as posted by the date on the receivable account, then their reversals (a reversal
        // that is itself the invoice's fee entry is counted once, as a fee).
        {"SELECT je.source_id, l.debit_amount - l.credit_amount FROM journal_entries je "
         "CROSS JOIN journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
         "WHERE l.journal_entry_id = je.id AND je.source_type = 'late_fee' AND je.entry_date <= ?1 "
         "AND a.system_role = 'accounts_receivable'",
         /*subtract=*/false},
        {"SELECT f.source_id, l.debit_amount - l.credit_amount FROM journal_entries f "
         "CROSS JOIN journal_entries je CROSS JOIN journal_entry_lines l "
         "JOIN accounts a ON a.id = l.account_id "
         "WHERE je.reverses_entry_id = f.id AND l.journal_entry_id = je.id "
         "AND f.source_type = 'late_fee' AND je.entry_date <= ?1 "
         "AND NOT (je.source_type IS 'late_fee' AND je.source_id IS f.source_id) "
         "AND a.system_role = 'accounts_receivable'",
         /*subtract=*/false},
        {"SELECT invoice_id, amount FROM payments WHERE payment_date <= ?1"},
        {"SELECT invoice_id, amount FROM customer_credit_applications WHERE +applied_date <= ?1"}}},
      {"SELECT MIN(id), MAX(id) FROM customer_credits",
       "SELECT cc.id, cc.customer_id, julianday(?1) - julianday(?1), cc.amount "
       "- CASE WHEN cc.refund_date IS NOT NULL AND cc.refund_date <= ?1 "
       "THEN COALESCE(cc.refunded_amount, 0) ELSE 0 END "
       "FROM customer_credits cc WHERE COALESCE(cc.status, '') <> 'void' AND cc.credit_date <= ?1",
       {{"SELECT credit_id, amount FROM customer_credit_applications WHERE +applied_date <= ?1"}},
       /*negate=*/true},
  };
  auto c = db.lock();
  return run_aging(c, sources, names, as_of);
}

}  // namespace velquorn::report_service
