#pragma once
// What the statements share: the chart with its types, the ledger's sums over a span and the
// totals of a list of report lines. The caller holds the lock for every read.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "db/dimension_reads.h"
#include "services/reports/report_service.h"

namespace velquorn::report_service::detail {

// A report line whose balance is within this of nothing is left out.
inline constexpr double kCent = 0.01;

// Moves a read value into `out`, or hands on its failure: the readers of a row's columns.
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
Result<std::vector<AccountInfo>> load_accounts(db::Connection& c);

struct Sums {
  double debits = 0;
  double credits = 0;
  double net() const { return debits - credits; }
};
using SumsByAccount = std::unordered_map<std::int64_t, Sums>;

// Per account, the sums of the lines of entries dated from `from` through `to` (or before `to`
// when `to_inclusive` is false), from the ledger's balances.
Result<SumsByAccount> sums_between(db::Connection& c, std::string_view from, std::string_view to,
                                   bool to_inclusive = true);

// Per account, debit minus credit of every line dated before `date` (on or before it when
// `inclusive`); accounts that net to nothing are left out.
Result<std::unordered_map<std::int64_t, double>> nets_through(db::Connection& c, std::string_view date,
                                                               bool inclusive);

// Per span (strict dates, both inclusive), per account, the debit and credit cents of its lines:
// every span's months read in one pass while the tables by account stand, else each span by the
// ledger's balances from its lines.
Result<std::vector<db::KeptCentsByAccount>> cents_of_spans(db::Connection& c, std::span<const db::DaySpan> spans);

double sum_balances(const std::vector<ReportLine>& lines);
void sort_lines_by_account_number(std::vector<ReportLine>& lines);

}  // namespace velquorn::report_service::detail
