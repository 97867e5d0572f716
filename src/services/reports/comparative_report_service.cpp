/*
 * Builds both comparative statements by gathering each column's figures into maps of section and
 * line, then turning those maps into ordered sections with totals. A line holds one value per
 * column, starting at zero, so an account found in one period only still lines up with the others.
 * The balance sheet loads a whole sheet for each date. The profit and loss cuts its dates into
 * columns first, then takes accrual sums for them together or cash figures column by column.
 * Subtotals are worked out last, from section totals already rounded to cents, and the first
 * failed read ends the report with its error.
 */
#include "services/reports/comparative_report_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <unordered_map>

#include "common/dates.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "models/json_io.h"
#include "db/dimension_reads.h"
#include "db/month_balances.h"
#include "db/totals_build_steps.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/report_reads.h"
#include "services/reports/report_service.h"

namespace velquorn::comparative_report_service {

using namespace std::chrono;

year_month_day same_day_prior_year(year_month_day d) {
  // Chrono builds a date from its fields without checking that the day exists, so ok() has to
  // tell: 2024-02-29 gives 2023-02-29, which fails, and the answer becomes 2023-02-28.
  const year_month_day earlier{d.year() - years{1}, d.month(), d.day()};
  if (earlier.ok()) return earlier;
  const year_month_day feb28{d.year() - years{1}, d.month(), day{28}};
  if (d.month() == February && d.day() == day{29} && feb28.ok()) return feb28;
  // Reached by a date that is itself no calendar day, such as 31 April, which comes back
  // unchanged.
  return d;
}

namespace {

// Sections and their lines keyed by "number|name" (balance sheet) or number (profit and loss).
using LineMap = std::map<std::string, ComparativeLine>;

// Empties the lines out of the map, which must not be read for its figures afterwards. The totals
// are zeros, one per column, until total_columns fills them.
ComparativeSection make_section(const char* key, const char* title, LineMap& lines, std::size_t ncols) {
  ComparativeSection s{key, title, {}, std::vector<double>(ncols, 0.0)};
  for (auto& [k, line] : lines) s.lines.push_back(std::move(line));
  // The map's order is not enough for keys of the form "number|name": '|' sorts after the digits,
  // so "1000|Cash" comes before "100|Bank". Sorting by number puts 100 first, and being stable it
  // keeps lines that share a number in name order. Numbers compare as text, so "1000" stands
  // before "200".
  std::stable_sort(s.lines.begin(), s.lines.end(), [](const ComparativeLine& a, const ComparativeLine& b) {
    return a.account_number < b.account_number;
  });
  return s;
}

// Adds the values as shown, already in cents, so a column adds up to its printed total; the second
// rounding removes what binary fractions leave behind. Every line must hold at least as many
// values as the section has totals.
void total_columns(ComparativeSection& s) {
  for (std::size_t c = 0; c < s.totals.size(); ++c) {
    double sum = 0;
    for (const auto& l : s.lines) sum += l.values[c];
    s.totals[c] = money::round_cents(sum);
  }
}

}  // namespace

Result<ComparativeReport> build_comparative_balance_sheet(db::Database& db, std::string_view as_of_date,
                                                          std::int64_t years_back, std::string_view basis) {
  auto parsed = dates::parse_iso_date(as_of_date);
  if (!parsed) return fail(parsed.error());
  // Out-of-range requests are brought in rather than refused: 0 gives one earlier year and 9 gives
  // four, so the report has two to five columns.
  const std::size_t earlier = static_cast<std::size_t>(std::clamp<std::int64_t>(years_back, 1, 4));
  std::vector<year_month_day> when{*parsed};
  for (std::size_t i = 0; i < earlier; ++i) when.push_back(same_day_prior_year(when.back()));
  const std::size_t ncols = when.size();

  ComparativeReport out;
  out.basis = std::string(basis);
  for (const auto& d : when) {
    const auto text = dates::format(d);
    // A balance sheet column is a single day, so its start and end are the same text; the loads
    // below read the start.
    out.columns.push_back({"As of " + text, text, text});
  }
  std::map<std::string, LineMap> by_section;
  for (std::size_t i = 0; i < ncols; ++i) {
    auto sheet = basis == "cash" ? report_service::apply_cash_basis_adjustment(db, out.columns[i].start)
                                 : report_service::load_balance_sheet_accounts(db, out.columns[i].start);
    if (!sheet) return fail(sheet.error());
    for (const auto& [key, lines] : {std::pair<const char*, const std::vector<report_service::ReportLine>*>{
                                         "assets", &sheet->assets},
                                     {"liabilities", &sheet->liabilities},
                                     {"equity", &sheet->equity}}) {
      auto& map = by_section[key];
      for (const auto& l : *lines) {
        // The name is part of the key, so lines that share a number but not a name stay apart
        // instead of one overwriting the other.
        auto [it, fresh] = map.try_emplace(l.account_number + "|" + l.account_name);
        if (fresh) it->second = {l.account_number, l.account_name, std::vector<double>(ncols, 0.0), 0};
        it->second.values[i] = money::round_cents(l.balance);
      }
    }
  }
  for (const auto& [key, title] : {std::pair{"assets", "Assets"}, {"liabilities", "Liabilities"}, {"equity", "Equity"}}) {
    // The order of this list is relied on below, where liabilities and equity are found by
    // position, 1 and 2.
    auto s = make_section(key, title, by_section[key], ncols);
    total_columns(s);
    out.sections.push_back(std::move(s));
  }
  std::vector<double> le(ncols, 0.0);
  for (std::size_t c = 0; c < ncols; ++c)
    le[c] = money::round_cents(out.sections[1].totals[c] + out.sections[2].totals[c]);
  out.subtotals["liabilities_and_equity"] = std::move(le);
  return out;
}

namespace {

constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Needs a month from 1 to 12, as the array is read without a check.
const char* month_word(year_month_day d) { return kMonths[static_cast<unsigned>(d.month()) - 1]; }
std::string month_year(year_month_day d) { return fmt::format("{} {}", month_word(d), static_cast<int>(d.year())); }
std::string range_label(year_month_day a, year_month_day b) {
  return dates::format(a) + " \u2013 " + dates::format(b);
}

// Sixty columns are five years of months or fifteen years of quarters; dates beyond the last
// column are left out of the report.
constexpr std::size_t kMaxColumns = 60;

// Both ends of every column are included. By months, 2024-01-15 to 2024-03-10 gives 15 to 31
// January, 1 to 29 February and 1 to 10 March. The start must not be after the end, which the
// caller checks.
std::vector<ComparativeColumn> columns_for(year_month_day start, year_month_day end, std::string_view mode) {
  std::vector<ComparativeColumn> out;
  if (mode == "months" || mode == "quarters") {
    const months step{mode == "months" ? 1 : 3};
    // The cursor stays on the first of a month, so adding months never lands on a day that does
    // not exist.
    year_month_day cursor{start.year(), start.month(), day{1}};
    while (cursor <= end) {
      if (out.size() >= kMaxColumns) break;
      const year_month next_month = year_month{cursor.year(), cursor.month()} + step;
      const year_month_day next{next_month.year(), next_month.month(), day{1}};
      const year_month_day from = std::max(cursor, start);
      // Stepping back a day from the next column's first finds the month's end whatever its
      // length; the last column is cut at the report's end.
      const year_month_day to = std::min(year_month_day{sys_days{next} - days{1}}, end);
      // A quarter's label names the months it really reaches: from January with a report ending 10
      // February 2024, it reads "Jan – Feb 2024".
      const std::string label = mode == "months"
                                    ? month_year(cursor)
                                    : fmt::format("{} \u2013 {}", month_word(cursor), month_year(to));
      out.push_back({label, dates::format(from), dates::format(to)});
      cursor = next;
    }
    return out;
  }
  out.push_back({range_label(start, end), dates::format(start), dates::format(end)});
  if (mode == "prior_year") {
    // Each end moves back by itself, so February 2024 is set beside 1 to 28 February 2023, a day
    // shorter.
    const auto a = same_day_prior_year(start), b = same_day_prior_year(end);
    out.push_back({range_label(a, b), dates::format(a), dates::format(b)});
  } else if (mode == "prior_period") {
    // n is the distance between the ends, one less than the days covered. For 1 to 31 March 2024
    // it is 30: the earlier period ends on 29 February and starts on 30 January, again 31 days.
    const auto n = sys_days{end} - sys_days{start};
    const year_month_day b{sys_days{start} - days{1}};
    const year_month_day a{sys_days{b} - n};
    out.push_back({range_label(a, b), dates::format(a), dates::format(b)});
  }
  return out;
}

struct Amount {
  std::string name;
  std::int64_t type_id = 0;
  double amount = 0;
};
using ColumnMap = std::map<std::string, Amount>;

// The revenue and expense accounts, by id.
struct PlAccount {
  std::string number;
  std::string name;
  std::int64_t type_id = 0;
  // Decides the sign in accrual_columns: credits less debits when set, debits less credits
  // otherwise.
  bool credit_normal = false;
};
// Holds no balance sheet accounts, and accrual_columns relies on that to drop their sums.
Result<std::unordered_map<std::int64_t, PlAccount>> pl_accounts(db::Connection& c) {
  std::unordered_map<std::int64_t, PlAccount> out;
  auto walked = db::query_each(
      c,
      "SELECT a.account_number, a.name, a.account_type_id, at.normal_balance, a.id "
      "FROM accounts a JOIN account_types at ON at.id = a.account_type_id "
      "WHERE at.category IN ('revenue', 'expense')",
      [&](const db::Statement& row) -> Status {
        auto number = row.get_text(0);
        auto name = row.get_text(1);
        auto type = row.get_int64(2);
        auto normal = row.get_text(3);
        auto id = row.get_int64(4);
        if (!number) return fail(number.error());
        if (!name) return fail(name.error());
        if (!type) return fail(type.error());
        if (!normal) return fail(normal.error());
        if (!id) return fail(id.error());
        out[*id] = {std::move(*number), std::move(*name), *type, *normal == "credit"};
        return {};
      });
  if (!walked) return fail(walked.error());
  return out;
}

// Per column, per account, the cents of the column's lines. A column of one class reads the totals
// kept by class and location; the others the balances, every column's whole months read at once
// while the tables by account stand.
Result<std::vector<db::KeptCentsByAccount>> accrual_sums(db::Connection& c, const std::vector<ComparativeColumn>& cols,
                                                         std::optional<std::int64_t> class_id) {
  if (!class_id) {
    std::vector<db::DaySpan> spans;
    spans.reserve(cols.size());
    for (const auto& col : cols) spans.push_back({col.start, col.end});
    return report_service::detail::cents_of_spans(c, spans);
  }
  std::vector<db::KeptCentsByAccount> out(cols.size());
  for (std::size_t i = 0; i < cols.size(); ++i) {
    auto& sums = out[i];
    auto found = ledger_service::dimension_balances(c, cols[i].start, cols[i].end, class_id);
    if (!found) return fail(found.error());
    for (const auto& d : *found) {
      // Added rather than assigned, because an account can come back in several rows, the totals
      // being kept by location as well.
      auto& s = sums[d.account_id];
      s.debit += d.cents.debit;
      s.credit += d.cents.credit;
    }
  }
  return out;
}

Result<std::vector<ColumnMap>> accrual_columns(db::Database& db, const std::vector<ComparativeColumn>& cols,
                                               std::optional<std::int64_t> class_id) {
  // One hold on the connection covers both the chart and the sums.
  auto c = db.lock();
  auto accounts = pl_accounts(c);
  if (!accounts) return fail(accounts.error());
  auto sums = accrual_sums(c, cols, class_id);
  if (!sums) return fail(sums.error());
  std::vector<ColumnMap> out(cols.size());
  for (std::size_t i = 0; i < cols.size(); ++i) {
    for (const auto& [id, cents] : (*sums)[i]) {
      const auto it = accounts->find(id);
      if (it == accounts->end()) continue;
      const auto& a = it->second;
      // A revenue account with 500 cents of debits and 12500 of credits comes to 12000, so
      // ordinary income and ordinary costs are both positive, and a refunded cost beyond what was
      // spent is negative.
      out[i][a.number] = {a.name, a.type_id,
                          db::amount_of(a.credit_normal ? cents.credit - cents.debit : cents.debit - cents.credit)};
    }
  }
  return out;
}

Result<ColumnMap> cash_column(db::Database& db, const ComparativeColumn& col) {
  auto pl = report_service::load_cash_basis_pl(db, col.start, col.end);
  if (!pl) return fail(pl.error());
  std::map<std::string, std::int64_t> types;
  {
    // Taken only once load_cash_basis_pl, which is handed the database itself, has returned, and
    // given back at the end of this block.
    auto c = db.lock();
    auto walked = db::query_each(c, "SELECT account_number, account_type_id FROM accounts",
                                 [&](db::Statement& row) -> Status {
                                   auto number = row.get_text(0);
                                   auto type = row.get_int64(1);
                                   if (!number) return fail(number.error());
                                   if (!type) return fail(type.error());
                                   types[*number] = *type;
                                   return {};
                                 });
    if (!walked) return fail(walked.error());
  }
  ColumnMap out;
  // Revenue and expenses share one map because the account's type, not the list it came from,
  // picks the section.
  for (const auto* list : {&pl->revenue, &pl->expenses}) {
    for (const auto& l : *list) {
      const auto t = types.find(l.account_number);
      // A line whose account is not in the chart counts as an operating expense.
      out[l.account_number] = {l.account_name, t == types.end() ? 15 : t->second, l.balance};
    }
  }
  return out;
}

// The names returned must match the section keys listed in build_comparative_pl, or the amounts
// would be gathered and never shown. Types without a case, the fallback 15 of cash_column among
// them, count as expenses.
const char* section_of(std::int64_t type_id) {
  switch (type_id) {
    case 12: return "income";
    case 14: return "cogs";
    case 13: return "other_income";
    default: return "expenses";
  }
}

}  // namespace

Result<ComparativeReport> build_comparative_pl(db::Database& db, std::string_view start_date,
                                               std::string_view end_date, std::string_view mode,
                                               std::string_view basis, std::optional<std::int64_t> class_id) {
  const bool cash = basis == "cash";
  // Refused rather than ignored, so that unfiltered figures are not taken for one class's.
  if (cash && class_id)
    return fail(AppError::validation("A class filter works on the accrual basis, where every line carries its class."));
  auto start = dates::parse_iso_date(start_date);
  if (!start) return fail(start.error());
  auto end = dates::parse_iso_date(end_date);
  if (!end) return fail(end.error());
  if (*start > *end) return fail(AppError::validation("The report starts after it ends"));

  ComparativeReport out;
  out.basis = std::string(basis);
  out.class_id = class_id;
  out.columns = columns_for(*start, *end, mode);
  const std::size_t ncols = out.columns.size();

  // One map per column in the columns' order, whichever basis fills it; the loop below pairs them
  // by index.
  std::vector<ColumnMap> amounts;
  if (cash) {
    for (const auto& col : out.columns) {
      auto map = cash_column(db, col);
      if (!map) return fail(map.error());
      amounts.push_back(std::move(*map));
    }
  } else {
    auto maps = accrual_columns(db, out.columns, class_id);
    if (!maps) return fail(maps.error());
    amounts = std::move(*maps);
  }
  std::map<std::string, LineMap> by_section;
  for (std::size_t c = 0; c < ncols; ++c) {
    for (const auto& [number, a] : amounts[c]) {
      auto [it, fresh] = by_section[section_of(a.type_id)].try_emplace(number);
      if (fresh) it->second = {number, a.name, std::vector<double>(ncols, 0.0), 0};
      it->second.values[c] = money::round_cents(a.amount);
    }
  }
  std::map<std::string, std::vector<double>> totals;
  for (const auto& [key, title] : {std::pair{"income", "Income"}, {"cogs", "Cost of Goods Sold"},
                                   {"expenses", "Expenses"}, {"other_income", "Other Income"}}) {
    auto s = make_section(key, title, by_section[key], ncols);
    // Drops accounts with nothing in any column. Values are already in cents, so the threshold
    // lies below the smallest real amount. A line of 25.00 and -25.00 stays, though its total is
    // zero.
    std::erase_if(s.lines, [](const ComparativeLine& l) {
      return std::all_of(l.values.begin(), l.values.end(), [](double v) { return std::abs(v) <= 0.004; });
    });
    for (auto& l : s.lines) {
      double sum = 0;
      for (double v : l.values) sum += v;
      l.total = money::round_cents(sum);
    }
    total_columns(s);
    // Copied before the section is moved into the report, since the subtotals need it afterwards.
    totals[key] = s.totals;
    out.sections.push_back(std::move(s));
  }
  std::vector<double> gross(ncols), operating(ncols), net(ncols);
  // Each figure builds on the one before: income 1000, cost of goods 400, expenses 450 and other
  // income 25 give 600 gross, 150 operating and 175 net.
  for (std::size_t c = 0; c < ncols; ++c) {
    gross[c] = money::round_cents(totals["income"][c] - totals["cogs"][c]);
    operating[c] = money::round_cents(gross[c] - totals["expenses"][c]);
    net[c] = money::round_cents(operating[c] + totals["other_income"][c]);
  }
  out.subtotals["gross_profit"] = std::move(gross);
  out.subtotals["net_operating_income"] = std::move(operating);
  out.subtotals["net_income"] = std::move(net);
  return out;
}

}  // namespace velquorn::comparative_report_service
