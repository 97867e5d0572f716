#include "services/reports/tax_summary_service.h"

#include <map>
#include <optional>
#include <unordered_map>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/report_service.h"
#include "services/reports/tax_line_service.h"

namespace velquorn::tax_summary_service {

// This file's private pieces; the folder's sources are compiled in batches, so they keep a name.
namespace tax_summary {

namespace rows = models::rows;

// One account's activity in the period on its normal side.
struct AccountPeriodTotal {
  std::int64_t account_id = 0;
  std::string label;
  std::string category;
  double amount = 0;
};

// The revenue and expense accounts, inactive ones too, in id order.
constexpr std::string_view kAccountsSql =
    "SELECT a.id, a.account_number || ' ' || a.name, at.category, at.normal_balance"
    " FROM accounts a JOIN account_types at ON at.id = a.account_type_id"
    " WHERE at.category IN ('revenue', 'expense') ORDER BY a.id";

// The period's lines, whatever their source, read through the ledger's balances like the profit
// and loss, so the two agree to the cent and a year costs a few months' lines, not a year's.
Result<std::vector<AccountPeriodTotal>> accrual_totals(db::Database& db, const std::string& start,
                                                       const std::string& end) {
  // Dates compare as text: a start after the end matches no line (the balances would answer the
  // span backwards, as a negative).
  if (start > end) return std::vector<AccountPeriodTotal>{};
  auto c = db.lock();
  auto sums = ledger_service::balances(c, ledger_service::DateSpan::between(start, end));
  if (!sums) return fail(sums.error());
  std::vector<AccountPeriodTotal> totals;
  auto walked = db::query_each(c, kAccountsSql, [&](db::Statement& s) -> Status {
    AccountPeriodTotal t;
    VQ_READ(t.account_id, rows::int64(s, 0));
    const auto it = sums->find(t.account_id);
    if (it == sums->end()) return {};
    std::string normal;
    VQ_READ(t.label, rows::text_or(s, 1, ""));
    VQ_READ(t.category, rows::text(s, 2));
    VQ_READ(normal, rows::text_or(s, 3, ""));
    const std::int64_t cents = normal == "credit" ? -it->second.net() : it->second.net();
    t.amount = db::amount_of(cents);
    totals.push_back(std::move(t));
    return {};
  });
  if (!walked) return fail(walked.error());
  return totals;
}

// The cash statement's lines, matched to accounts by number; a number no account holds drops out.
Result<std::vector<AccountPeriodTotal>> cash_totals(db::Database& db, const std::string& start,
                                                    const std::string& end) {
  auto pl = report_service::load_cash_basis_pl(db, start, end);
  if (!pl) return fail(pl.error());
  std::unordered_map<std::string, std::int64_t> ids;
  {
    auto c = db.lock();
    auto walked =
        db::query_each(c, "SELECT account_number, id FROM accounts", [&](db::Statement& s) -> Status {
          std::optional<std::string> number;
          std::int64_t id = 0;
          VQ_READ(number, rows::opt_text(s, 0));
          VQ_READ(id, rows::int64(s, 1));
          if (number) ids.emplace(std::move(*number), id);
          return {};
        });
    if (!walked) return fail(walked.error());
  }
  std::vector<AccountPeriodTotal> totals;
  const auto take = [&](const std::vector<report_service::ReportLine>& lines, const char* category) {
    for (const auto& l : lines) {
      const auto it = ids.find(l.account_number);
      if (it == ids.end()) continue;
      totals.push_back({it->second, l.account_number + " " + l.account_name, category, l.balance});
    }
  };
  take(pl->revenue, "revenue");
  take(pl->expenses, "expense");
  return totals;
}

}  // namespace tax_summary

using namespace tax_summary;

Result<TaxSummary> compute_tax_summary(db::Database& db, const std::string& form,
                                       const std::string& start_date, const std::string& end_date,
                                       const std::string& basis) {
  auto described = tax_line_service::describe_tax_form(form);
  if (!described) return fail(described.error());
  const tax_line_service::TaxForm& tax_form = *described;

  auto totals = report_service::is_cash_basis(basis) ? cash_totals(db, start_date, end_date)
                                                     : accrual_totals(db, start_date, end_date);
  if (!totals) return fail(totals.error());

  std::unordered_map<std::int64_t, std::string> stored;
  {
    auto c = db.lock();
    auto walked = db::query_each(
        c, "SELECT account_id, line FROM account_tax_lines WHERE form = ?1",
        [&](db::Statement& s) -> Status {
          std::int64_t id = 0;
          std::string line;
          VQ_READ(id, rows::int64(s, 0));
          VQ_READ(line, rows::text(s, 1));
          stored.emplace(id, std::move(line));
          return {};
        },
        form);
    if (!walked) return fail(walked.error());
  }

  TaxSummary summary;
  summary.form = form;
  summary.form_name = std::string(tax_form.name);
  summary.start_date = start_date;
  summary.end_date = end_date;
  summary.basis = basis;

  // Per code: the unrounded sum, so that accounts of 10.004 and 10.004 make 20.01, not 20.00.
  struct Filed {
    double sum = 0;
    std::vector<TaxLineAccount> accounts;
  };
  std::map<std::string, Filed, std::less<>> filed;
  for (const auto& t : *totals) {
    if (money::is_zero(t.amount)) continue;
    const auto it = stored.find(t.account_id);
    if (it == stored.end()) {
      summary.unmapped.push_back({t.account_id, t.label, money::round_cents(t.amount)});
      continue;
    }
    const auto* line = tax_form.line(it->second);
    const bool income = line && line->kind == tax_line_service::TaxLineKind::income;
    // A line reports its own kind's amounts as they stand; the other kind's reduce it.
    const bool negate = income ? t.category == "expense" : t.category == "revenue";
    const double signed_amount = negate ? -t.amount : t.amount;
    auto& f = filed[it->second];
    f.sum += signed_amount;
    f.accounts.push_back({t.label, money::round_cents(signed_amount)});
  }

  double income = 0, deductions = 0;
  for (const auto& line : tax_form.lines) {
    const auto it = filed.find(line.code);
    if (it == filed.end()) continue;
    const bool is_income = line.kind == tax_line_service::TaxLineKind::income;
    TaxSummaryLine out{std::string(line.code), std::string(line.label), line.kind,
                       money::round_cents(it->second.sum), std::move(it->second.accounts)};
    if (is_income)
      income += out.amount;
    else if (line.code != "none")
      deductions += out.amount;
    summary.lines.push_back(std::move(out));
  }
  summary.total_income = money::round_cents(income);
  summary.total_deductions = money::round_cents(deductions);
  return summary;
}

}  // namespace velquorn::tax_summary_service
