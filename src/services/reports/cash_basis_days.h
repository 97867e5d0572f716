#pragma once
// The cash basis's figures by day, as gathered from the settlements (cash_basis_collect.cpp) and
// kept between reports and in the company file (cash_basis.cpp).
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error.h"
#include "db/database.h"

namespace velquorn::report_service::detail {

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

using DayRange = std::pair<std::string, std::string>;  // [from, to]

// Every settlement dated within the ranges, by day, into `out`. Each step runs its statement over
// every range before the next step's: a step's statement is prepared once, not once a range.
Status collect_cash(db::Connection& c, std::span<const DayRange> ranges, CashCollector& out);

}  // namespace velquorn::report_service::detail
