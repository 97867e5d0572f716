/*
 * Gathers revenue and expense amounts per account and location, from ledger cents on the accrual
 * basis or from ready-made totals on the cash basis, and spreads them into a profit and loss with
 * a column per location. Both sources are first brought to the same flat list of lines, so
 * everything after that list ignores the basis. The columns are settled next, because the width of
 * each row depends on them; then lines are added into rows, empty rows are dropped and totals are
 * taken from what remains. A failed read returns its error in place of a partial report.
 */
#include "services/reports/location_report_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/dimension_reads.h"
#include "db/month_balances.h"
#include "models/ledger/account.h"
#include "models/json_io.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/report_service.h"

namespace velquorn::location_report_service {

namespace {

// One amount for one account at one location, in currency units and not cents. An empty
// location_id means the amount is unassigned; an id with an empty location_name means the id was
// not found among the names.
struct AmountLine {
  std::optional<std::int64_t> location_id;
  std::string account_number;
  std::string account_name;
  std::optional<std::string> location_name;
  double amount = 0;
  bool revenue = false;
};

// Every location's name, by id.
Result<std::unordered_map<std::int64_t, std::string>> location_names(db::Connection& c) {
  auto read = db::query_all(c, "SELECT id, name FROM locations", models::map_row<LocationColumn>);
  if (!read) return fail(read.error());
  std::unordered_map<std::int64_t, std::string> names;
  for (auto& l : *read) names.emplace(l.location_id.value_or(0), std::move(l.name));
  return names;
}

// The standard library has no hash for a pair. Multiplying the second half before the xor keeps
// (1, 2) apart from (2, 1), and stops pairs with equal halves from all hashing to 0.
struct PairHash {
  std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& k) const noexcept {
    return std::hash<std::int64_t>{}(k.first) ^ (std::hash<std::int64_t>{}(k.second) * 0x9E3779B97F4A7C15ULL);
  }
};

// Per revenue and expense account and location, the period's amount on the account's normal
// side: from the totals kept by class and location (whole months, and the days of part months),
// or from the lines while those are being built.
Result<std::vector<AmountLine>> accrual_lines(db::Database& db, std::string_view start, std::string_view end) {
  auto c = db.lock();
  // The revenue and expense accounts, by id.
  std::unordered_map<std::int64_t, models::Account> accounts;
  {
    auto read = db::query_all(c, fmt::format("{} WHERE at.category IN ('revenue', 'expense')", models::kAccountSelect),
                              models::map_row<models::Account>);
    if (!read) return fail(read.error());
    // Calling std::move here is only a cast; the account is moved when emplace builds the entry,
    // after its id has been read.
    for (auto& a : *read) accounts.emplace(a.id.value_or(0), std::move(a));
  }
  auto locations = location_names(c);
  if (!locations) return fail(locations.error());
  // The classes folded together: one amount per account and location.
  std::unordered_map<std::pair<std::int64_t, std::int64_t>, ledger_service::AccountCents, PairHash> by_location;
  bool kept = false;
  if (db::month_totals_ready(c)) {
    auto read = db::each_location_row(
        c, start, end, [&](std::int64_t account, std::int64_t location, const db::KeptCents& row, int sign) {
          // The account map doubles as the filter, and skipping here also keeps unknown accounts
          // out of by_location.
          if (!accounts.contains(account)) return;
          auto& cents = by_location[{account, location}];
          // Rows with the same account and location add up, whatever their class. The sign lets a
          // row be taken away too: a debit of 500 with sign -1 lowers the entry by 500.
          cents.debit += sign * row.debit;
          cents.credit += sign * row.credit;
        });
    if (!read) return fail(read.error());
    kept = *read;
  }
  // Reached with kept false when the totals are not ready or when the walk over them reported
  // false.
  if (!kept) {
    auto sums = ledger_service::dimension_balances(c, start, end);
    if (!sums) return fail(sums.error());
    for (const auto& d : *sums) {
      if (!accounts.contains(d.account_id)) continue;
      auto& cents = by_location[{d.account_id, d.location_id}];
      cents.debit += d.cents.debit;
      cents.credit += d.cents.credit;
    }
  }
  std::vector<AmountLine> out;
  out.reserve(by_location.size());
  for (const auto& [key, cents] : by_location) {
    // The lookup cannot throw, since both ways of filling by_location check the account first.
    const auto& a = accounts.at(key.first);
    std::optional<std::int64_t> location;
    std::optional<std::string> location_name;
    // Location id 0 stands for no location in the sums and becomes an empty optional here.
    if (key.second != 0) {
      location = key.second;
      if (auto it = locations->find(key.second); it != locations->end()) location_name = it->second;
    }
    const bool credit_normal = a.normal_balance == "credit";
    // A credit-normal account with debits of 2000 and credits of 50000 gives 48000 cents; a
    // debit-normal one with the same sums gives -48000.
    out.push_back({location, a.account_number, a.name, location_name,
                   db::amount_of(credit_normal ? cents.credit - cents.debit : cents.debit - cents.credit),
                   a.category == "revenue"});
  }
  // By account number, then the unassigned amount before the locations in the order of their ids.
  std::stable_sort(out.begin(), out.end(), [](const AmountLine& x, const AmountLine& y) {
    // An empty optional compares less than any value, which puts the unassigned amount first. The
    // hash map has no useful order, and report rows are later created in the order the lines
    // arrive.
    return std::tie(x.account_number, x.location_id) < std::tie(y.account_number, y.location_id);
  });
  return out;
}

}  // namespace

Result<LocationProfitLossReport> build_pl_by_location(db::Database& db, std::string_view start,
                                                      std::string_view end, bool cash) {
  LocationProfitLossReport out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  out.basis = report_service::basis_word(cash);
  std::vector<AmountLine> lines;
  if (!cash) {
    auto l = accrual_lines(db, start, end);
    if (!l) return fail(l.error());
    lines = std::move(*l);
  } else {
    auto c = db.lock();
    auto totals = report_service::compute_cash_basis_pl_totals(c, start, end);
    if (!totals) return fail(totals.error());
    out.undated_settlement_count = totals->undated_settlement_count;
    auto names = location_names(c);
    if (!names) return fail(names.error());
    // Only the first entry spells out the pair: the list's type is deduced from it and the second
    // entry converts to it.
    for (const auto& [map, revenue] : {std::pair{&totals->revenue, true}, {&totals->expenses, false}}) {
      for (const auto& [key, value] : *map) {
        std::optional<std::string> loc_name;
        if (key.second) {
          if (auto it = names->find(*key.second); it != names->end()) loc_name = it->second;
        }
        lines.push_back({key.second, key.first, value.first, loc_name, value.second, revenue});
      }
    }
  }

  // Columns: locations with an amount, by name with case ignored, then the unassigned one.
  for (const auto& l : lines) {
    // Each line is tested by itself, so a location with 100 on one account and -100 on another
    // still gets a column.
    if (!l.location_id || money::within_half_cent(l.amount)) continue;
    // Columns are matched by id, so two locations with the same name stay apart.
    if (std::none_of(out.columns.begin(), out.columns.end(),
                     [&](const LocationColumn& c) { return c.location_id == l.location_id; }))
      out.columns.push_back({l.location_id, l.location_name.value_or(fmt::format("Location {}", *l.location_id))});
  }
  std::stable_sort(out.columns.begin(), out.columns.end(), [](const LocationColumn& a, const LocationColumn& b) {
    return unicode::to_lower(a.name) < unicode::to_lower(b.name);
  });
  // Added after the sort so that it stays last whatever the names are. Its empty id equals the
  // empty id of unassigned lines, so the search below finds it like any other column.
  if (std::any_of(lines.begin(), lines.end(),
                  [](const AmountLine& l) { return !l.location_id && !money::within_half_cent(l.amount); }))
    out.columns.push_back({std::nullopt, "No location"});
  const std::size_t ncols = out.columns.size();

  for (const auto& l : lines) {
    const auto col = std::find_if(out.columns.begin(), out.columns.end(),
                                  [&](const LocationColumn& c) { return c.location_id == l.location_id; });
    // Lines are left without a column only when every amount of their location is within half a
    // cent.
    if (col == out.columns.end()) continue;
    auto& rows = l.revenue ? out.revenue : out.expenses;
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const LocationReportRow& r) { return r.account_number == l.account_number; });
    if (row == rows.end()) {
      rows.push_back({l.account_number, l.account_name, std::vector<double>(ncols, 0.0), 0});
      // Adding a row may move the whole vector, so the old iterator cannot be used.
      row = std::prev(rows.end());
    }
    auto& cell = row->amounts[static_cast<std::size_t>(col - out.columns.begin())];
    // Rounding after each addition stops binary fractions from drifting: 0.1 + 0.2 is stored as
    // 0.30, not 0.30000000000000004.
    cell = money::round_cents(cell + l.amount);
    row->total = money::round_cents(row->total + l.amount);
  }
  for (auto* rows : {&out.revenue, &out.expenses}) {
    // A zero total is not enough to drop a row: 100 in one column and -100 in another cancel out
    // but must still show.
    std::erase_if(*rows, [](const LocationReportRow& r) {
      return money::within_half_cent(r.total) &&
             std::all_of(r.amounts.begin(), r.amounts.end(), [](double v) { return money::within_half_cent(v); });
    });
  }
  out.total_revenue.assign(ncols, 0.0);
  out.total_expenses.assign(ncols, 0.0);
  out.net_income.assign(ncols, 0.0);
  for (std::size_t c = 0; c < ncols; ++c) {
    double r = 0, e = 0;
    for (const auto& row : out.revenue) r += row.amounts[c];
    for (const auto& row : out.expenses) e += row.amounts[c];
    out.total_revenue[c] = money::round_cents(r);
    out.total_expenses[c] = money::round_cents(e);
    // Taken from the rounded totals so the column adds up as shown: 1000.00 less 400.25 is 599.75.
    out.net_income[c] = money::round_cents(out.total_revenue[c] - out.total_expenses[c]);
  }
  double r = 0, e = 0;
  for (const auto& row : out.revenue) r += row.total;
  for (const auto& row : out.expenses) e += row.total;
  out.grand_total_revenue = money::round_cents(r);
  out.grand_total_expenses = money::round_cents(e);
  out.grand_net_income = money::round_cents(out.grand_total_revenue - out.grand_total_expenses);
  return out;
}

}  // namespace velquorn::location_report_service
