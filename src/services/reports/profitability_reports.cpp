// A project's profitability, and the margins of products and services over a period.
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

using namespace models::rows;

}  // namespace




// Income, costs and unbilled time are read one after another, and a failure in any of them ends
// the report with that error. A project id with no records is not an error: it gives zero figures
// under the fallback name.
Result<ProjectProfitability> build_project_profitability(db::Database& db,
                                                         std::int64_t project_id) {
  ProjectProfitability out;
  out.project_id = project_id;
  auto conn = db.lock();

  // The name only labels the figures: a project that cannot be read is still reported.
  auto name = db::query_one(
      conn, "SELECT name FROM projects WHERE id = ?1",
      [](const db::Statement& s) { return text(s, 0); }, project_id);
  // The first test covers a failed read and the second a missing row; both fall back to "Project".
  out.project_name = name && *name ? std::move(**name) : std::string("Project");

  // Runs a query that takes the project id as ?1 and yields an amount and a count. An aggregate
  // without GROUP BY returns one row even when nothing matches, so a project without invoices
  // reads as 0 and 0. The outputs are assigned only after a successful read.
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
  // Dividing by 60.0 keeps part hours: 90 minutes at a rate of 80 gives 120, where whole-number
  // division would count one hour. Entries without a rate add nothing.
  auto unbilled = db::one_row(db::query_one(
      conn,
      "SELECT COALESCE(SUM((duration_minutes / 60.0) * COALESCE(hourly_rate, 0)), 0) "
      "FROM time_entries WHERE project_id = ?1 AND is_billable = 1 AND is_billed = 0",
      [](const db::Statement& s) { return amount(s, 0); }, project_id));
  if (!unbilled) return fail(unbilled.error());
  out.unbilled_time = *unbilled;
  // Unbilled time is reported beside the profit and not included in it: income of 5000 and costs
  // of 3200 give 1800, whatever time is still to be billed.
  out.profit = out.income - out.costs;
  return out;
}

// Two queries with the same nine columns feed one reader, which fills a list for products and a
// list for services, each with the highest gross profit first.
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
  // No cost enters for services, so gross profit equals revenue and the margin is a constant 100.
  // The literal columns stand in for unit cost, cost and margin, so the positions line up with the
  // product query.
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
  // Reads columns by position, so both queries must keep the same order. The item type is not in
  // the result and comes from the caller's kind.
  auto read_lines = [&](db::Connection& conn, std::string_view sql, std::string_view kind,
                        std::vector<ProfitMarginLine>& lines) -> Status {
    return db::query_each(
        conn, sql,
        [&](const db::Statement& s) -> Status {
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
        },
        start, end);
  };
  {
    // One connection serves both lists and is gone before the totals are added up.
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
  // Worked out from the totals, not averaged over the lines: a product earning 200 on 500 and a
  // service earning 300 on 300 give 500 on 800, or 62.5, while the plain average of 40 and 100
  // would be 70. Without positive revenue the margin is 0.
  out.overall_margin_pct = out.total_revenue > 0 ? out.total_profit / out.total_revenue * 100 : 0;
  return out;
}

}  // namespace velquorn::report_service
