/*
 * Loads the chart of accounts and the ledger sums that reports are built from, and offers small
 * helpers for finished report lines. The loaders take an open connection and hand a failure back
 * through their Result, so a caller gets either a full answer or an error. Sums come back keyed by
 * account id, some as amounts and some still in cents.
 */
#include "services/reports/report_reads.h"

#include "db/all_rows.h"
#include "db/month_balances.h"
#include "db/totals_build_steps.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::report_service::detail {

Result<std::vector<AccountInfo>> load_accounts(db::Connection& c) {
  std::vector<AccountInfo> out;
  // Columns are read by position, so the SELECT list and the indices below must change together.
  // The order is bytewise: "1000" comes before "200".
  auto r = db::query_each(
      c,
      "SELECT a.id, a.account_type_id, a.account_number, a.name, at.name, at.category, "
      "at.normal_balance, a.system_role FROM accounts a "
      // In SQLite's order rather than sorted here: the numbers are unique and compared as bytes
      // either way, and the reports read the chart many times over.
      "JOIN account_types at ON at.id = a.account_type_id ORDER BY a.account_number COLLATE BINARY",
      [&](const db::Statement& row) -> Status {
        AccountInfo a;
        if (auto x = take(row.get_int64(0), a.id); !x) return x;
        if (auto x = take(row.get_int64(1), a.type_id); !x) return x;
        if (auto x = take(row.get_text(2), a.number); !x) return x;
        if (auto x = take(row.get_text(3), a.name); !x) return x;
        if (auto x = take(row.get_text(4), a.type_name); !x) return x;
        if (auto x = take(row.get_text(5), a.category); !x) return x;
        if (auto x = take(row.get_text(6), a.normal_balance); !x) return x;
        if (auto x = take(row.get_opt_text(7), a.role); !x) return x;
        out.push_back(std::move(a));
        return {};
      });
  if (!r) return fail(r.error());
  return out;
}

Result<SumsByAccount> sums_between(db::Connection& c, std::string_view from, std::string_view to,
                                   bool to_inclusive) {
  auto found = ledger_service::balances(c, {std::string(from), std::string(to), to_inclusive});
  if (!found) return fail(found.error());
  SumsByAccount out;
  // Debit and credit are converted separately, not netted, so a caller can still show both sides.
  for (const auto& [id, cents] : *found)
    out[id] = Sums{db::amount_of(cents.debit), db::amount_of(cents.credit)};
  return out;
}

Result<std::unordered_map<std::int64_t, double>> nets_through(db::Connection& c, std::string_view date,
                                                               bool inclusive) {
  auto found = ledger_service::balances(
      c, inclusive ? ledger_service::DateSpan::through(date) : ledger_service::DateSpan::before(date));
  if (!found) return fail(found.error());
  std::unordered_map<std::int64_t, double> out;
  // Zero is tested in cents, before conversion to double. An account with debits of 500 and
  // credits of 500 gets no entry, so callers must read a missing id as zero.
  for (const auto& [id, cents] : *found)
    if (cents.net() != 0) out[id] = db::amount_of(cents.net());
  return out;
}

Result<std::vector<db::KeptCentsByAccount>> cents_of_spans(db::Connection& c, std::span<const db::DaySpan> spans) {
  // Ready totals answer all spans in one call; otherwise the ledger is queried once per span.
  if (db::account_totals_ready(c)) return db::account_cents_by_span(c, spans);
  // Sized up front so that out[i] belongs to spans[i]; a span without balances keeps an empty map.
  std::vector<db::KeptCentsByAccount> out(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    auto found = ledger_service::balances(c, ledger_service::DateSpan::between(spans[i].from, spans[i].to));
    if (!found) return fail(found.error());
    for (const auto& [id, cents] : *found) out[i][id] = {cents.debit, cents.credit};
  }
  return out;
}

double sum_balances(const std::vector<ReportLine>& lines) {
  double t = 0;
  for (const auto& l : lines) t += l.balance;
  return t;
}

void sort_lines_by_account_number(std::vector<ReportLine>& lines) {
  // Stable, so lines sharing an account number keep their incoming order.
  std::stable_sort(lines.begin(), lines.end(), [](const ReportLine& a, const ReportLine& b) {
    return a.account_number < b.account_number;
  });
}

}  // namespace velquorn::report_service::detail
