#pragma once
// The cash basis's figures by day, as gathered from the settlements (cash_basis_collect.cpp) and
// kept between reports and in the company file (cash_basis.cpp).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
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

using DayRange = std::pair<std::string, std::string>;  // [from, to]

// Gathers a stretch's pieces by day, each account number under one index of the ledger's.
class CashCollector {
 public:
  enum class Into {
    gather,   // days the ledger has not yet
    refresh,  // the days gathered replace the ledger's own (their stretch is already covered)
    // What was gathered (of entries the ledger's days never counted) is added to the days the
    // ledger covers, except those within `leave` (gathered again whole, so already counting it).
    add,
  };
  explicit CashCollector(CashLedger& ledger, Into into = Into::gather, std::span<const DayRange> leave = {})
      : ledger_(ledger), into_(into), leave_(leave) {
    for (std::uint32_t i = 0; i < ledger_.accounts.size(); ++i) ids_.emplace(ledger_.accounts[i].first, i);
  }
  CashDay& day(const std::string& d) { return days_[d]; }
  void add(CashDay& d, bool revenue, const std::string& number, const std::string& name,
           std::optional<std::int64_t> location, double amount) {
    const auto [it, added] = ids_.try_emplace(number, static_cast<std::uint32_t>(ledger_.accounts.size()));
    if (added) ledger_.accounts.emplace_back(number, name);
    d.pieces.push_back({it->second, revenue, location, amount});
  }
  // One piece per account, side and location on each day; the days written into the ledger.
  std::vector<std::string> finish() {
    std::vector<std::string> written;
    for (auto& [date, d] : days_) {
      if (into_ == Into::gather && ledger_.covers(date)) continue;
      if (into_ == Into::add) {
        if (!ledger_.covers(date) ||
            std::ranges::any_of(leave_, [&](const DayRange& r) { return r.first <= date && date <= r.second; }))
          continue;
        if (const auto kept = ledger_.days.find(date); kept != ledger_.days.end()) {
          const CashDay& k = *kept->second;
          d.pieces.insert(d.pieces.begin(), k.pieces.begin(), k.pieces.end());
          d.gross_pay += k.gross_pay;
          d.employer_taxes += k.employer_taxes;
          d.undated_settlements += k.undated_settlements;
        }
      }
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
      written.push_back(date);
    }
    return written;
  }

 private:
  CashLedger& ledger_;
  Into into_ = Into::gather;
  std::span<const DayRange> leave_;
  std::unordered_map<std::string, std::uint32_t> ids_;
  std::map<std::string, CashDay, std::less<>> days_;
};

// Every settlement dated within the ranges, by day, into `out`. Each step runs its statement over
// every range before the next step's: a step's statement is prepared once, not once a range.
Status collect_cash(db::Connection& c, std::span<const DayRange> ranges, CashCollector& out);

// The same gathering over `range` read by several readers of the company's file at once, in
// stretches of days (each day read whole by one reader, so its figures are those `collect_cash`
// finds), when the books are large enough for it to pay: none of the company's connection's time
// but the look at the bounds. `begun`, when given, is called on the caller's thread once every
// reader's read has begun: false there gives up, as does a file with no readers or books too
// small. Gave up: false, nothing gathered, and the caller gathers on
// its own connection. Each reader reads the file as last committed: the caller makes sure that
// is the state it means (`begun` looking that no other connection committed since).
// `c` is the connection whose state is meant (it reads the bounds); `readers` the file's.
// `stop`, when given, ends every reader's read at once once set (the gathering then fails).
Result<bool> collect_cash_at_once(db::Connection& c, const db::ReaderSource& readers, const DayRange& range,
                                  CashCollector& out, const std::function<bool()>& begun = {},
                                  const std::atomic<bool>* stop = nullptr);

// What the entries named settle by themselves, on their own days, into `out`: the money they
// move through the bank and the refunds they are. What an entry moves through a document that
// reads its lines (a bill's cost, a credit's, a pay run's) is not theirs to tell: the caller
// leaves such entries to the gathering of their days.
Status collect_entries_cash(db::Connection& c, std::span<const std::int64_t> entries, CashCollector& out);

}  // namespace velquorn::report_service::detail
