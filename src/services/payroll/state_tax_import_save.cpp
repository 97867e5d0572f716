#include "services/payroll/state_tax_import.h"

#include <utility>

#include "common/text.h"
#include "db/database.h"
#include "db/in_transaction.h"
#include "services/payroll/state_tax_service.h"

// The store step, apart from the readers so that the readers (and their fuzz targets) need no
// database.
namespace velquorn::state_tax_import {

namespace {

using models::StateTaxType;

std::string map_filing_status(std::string_view text) {
  const std::string s = unicode::to_lower(text);
  const auto contains = [&s](std::string_view word) { return s.find(word) != std::string::npos; };
  if (contains("married") && contains("joint")) return "married_filing_jointly";
  if (contains("married") && contains("separate")) return "married_filing_separately";
  if (contains("head")) return "head_of_household";
  if (contains("single")) return "single";
  std::string out = s;
  for (char& c : out)
    if (c == ' ') c = '_';
  return out;
}

}  // namespace

Result<TaxTableImportResult> save_parsed_state_tax_table(db::Database& db,
                                                         const ParsedTaxTableFile& parsed) {
  if (!parsed.state_code || parsed.state_code->empty())
    return fail(AppError::validation("State code is required"));
  TaxTableImportResult result;
  result.state_code = *parsed.state_code;
  result.tax_year = parsed.tax_year.value_or(2026);
  result.warnings = parsed.warnings;
  if (!parsed.errors.empty()) {
    result.errors = parsed.errors;
    return result;
  }

  models::StateTaxTable table;
  table.state_code = *parsed.state_code;
  table.tax_year = result.tax_year;
  table.tax_type = parsed.tax_type.value_or(StateTaxType::FlatRate);
  table.flat_rate = parsed.flat_rate;
  const double deduction = parsed.standard_deduction.value_or(0);
  table.standard_deduction_single = deduction;
  table.standard_deduction_married = deduction;
  table.standard_deduction_married_separately = deduction;
  table.standard_deduction_head_of_household = deduction;
  table.is_active = true;

  std::vector<models::StateTaxBracket> brackets;
  const bool with_brackets = table.tax_type == StateTaxType::Bracketed && !parsed.rows.empty();
  if (with_brackets) {
    std::string status = "single";
    std::int32_t order = 0;
    for (const auto& row : parsed.rows) {
      if (row.filing_status && !row.filing_status->empty()) {
        std::string mapped = map_filing_status(*row.filing_status);
        if (mapped != status) order = 0;
        status = std::move(mapped);
      }
      if (!row.rate) continue;
      models::StateTaxBracket b;
      b.filing_status = status;
      b.threshold = row.min_income.value_or(0);
      b.rate = *row.rate;
      b.base_tax = row.base_tax.value_or(0);
      b.bracket_order = ++order;
      brackets.push_back(std::move(b));
    }
  }

  // The table and its brackets are one change: a bracket that fails keeps the old table and
  // brackets rather than leaving a new table over the old brackets.
  std::int64_t table_id = 0;
  auto stored = db::in_transaction(db, [&](db::Connection&) -> Status {
    auto id = state_tax_service::upsert_state_tax_table(db, table);
    if (!id) return fail(id.error());
    table_id = *id;
    if (with_brackets) return state_tax_service::replace_state_tax_brackets(db, table_id, brackets);
    return {};
  });
  if (!stored) return fail(stored.error());
  result.success = true;
  result.table_id = table_id;
  result.brackets_imported = with_brackets ? static_cast<std::int32_t>(brackets.size()) : 0;
  return result;
}

}  // namespace velquorn::state_tax_import
