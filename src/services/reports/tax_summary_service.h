#pragma once
// The tax summary: a period's revenue and expense activity, on either basis, filed under the
// lines of one return by the accounts' stored lines; a worksheet for the return's preparer.
// It only reads.
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::tax_summary_service {

struct TaxLineAccount {
  std::string label;  // "{number} {name}"
  double amount = 0;  // signed for the line, to cents
};
void to_json(json& j, const TaxLineAccount& a);

struct TaxSummaryLine {
  std::string code;
  std::string label;
  std::string kind;  // "income" or "deduction"
  double amount = 0;
  std::vector<TaxLineAccount> accounts;
};
void to_json(json& j, const TaxSummaryLine& l);

struct UnmappedAccount {
  std::int64_t account_id = 0;
  std::string label;
  double amount = 0;  // on the account's normal side, to cents
};
void to_json(json& j, const UnmappedAccount& a);

struct TaxSummary {
  std::string form;
  std::string form_name;
  std::string start_date;
  std::string end_date;
  std::string basis;
  std::vector<TaxSummaryLine> lines;  // catalogue order, only lines with accounts
  double total_income = 0;
  double total_deductions = 0;  // the "none" line left out
  std::vector<UnmappedAccount> unmapped;
};
void to_json(json& j, const TaxSummary& s);

// The basis is cash only for the exact text "cash"; the reply carries the text as given.
Result<TaxSummary> compute_tax_summary(db::Database& db, const std::string& form,
                                       const std::string& start_date, const std::string& end_date,
                                       const std::string& basis);

}  // namespace velquorn::tax_summary_service
