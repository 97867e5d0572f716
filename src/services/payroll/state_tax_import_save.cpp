#include "services/payroll/state_tax_import.h"

#include <utility>

#include "db/database.h"
#include "db/in_transaction.h"
#include "services/payroll/state_tax_service.h"

// The store step, apart from the readers so that the readers (and their fuzz targets) need no
// database.
namespace velquorn::state_tax_import {

using models::StateTaxType;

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

  const bool with_brackets = table.tax_type == StateTaxType::Bracketed && !parsed.rows.empty();
  const auto brackets =
      with_brackets ? brackets_to_store(parsed) : std::vector<models::StateTaxBracket>{};
  // An active table without its rate would withhold nothing for the state, and say nothing.
  const auto unusable = [&](std::string text) {
    result.errors.push_back(std::move(text));
    return result;
  };
  if (table.tax_type == StateTaxType::FlatRate && !table.flat_rate)
    return unusable("The file gives no flat rate, so no table was stored.");
  if (table.tax_type == StateTaxType::Bracketed && brackets.empty())
    return unusable("The file gives no bracket with a rate, so no table was stored.");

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
