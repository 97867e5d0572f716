#include "services/reports/report_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "common/money.h"
#include "db/one_row.h"
#include "models/json_io.h"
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
  // Driven by the entries' date index, so only the period's lines are read.
  auto st = c.prepare(
      "SELECT jel.account_id, COALESCE(SUM(jel.debit_amount - jel.credit_amount), 0) "
      "FROM journal_entries je CROSS JOIN journal_entry_lines jel "
      "JOIN accounts a ON a.id = jel.account_id "
      "JOIN account_types at ON at.id = a.account_type_id "
      "WHERE jel.journal_entry_id = je.id AND je.entry_date >= ?1 AND je.entry_date <= ?2 "
      "AND at.category IN ('revenue', 'expense') GROUP BY jel.account_id");
  if (!st) return fail(st.error());
  st->bind_all(out.fiscal_year_start, as_of);
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto id = st->get_int64(0);
    auto sum = st->get_real(1);
    if (!id) return fail(id.error());
    if (!sum) return fail(sum.error());
    out.balances.push_back({*id, money::round_cents(*sum)});
  }
  return out;
}

}  // namespace velquorn::report_service
