#pragma once
// The payroll tax tables: state withholding tables and their brackets, the employer's SUTA rate
// notices and the states' SUTA parameters, local tax definitions with their brackets, and the
// assignment of a local tax to an employee.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/kind_words.h"
#include "models/record_fields.h"

namespace velquorn::models {

// --- state withholding tables -------------------------------------------------------------------

// StateTaxType, its words and its lenient stored-text reader live with the other kind words.
struct StateTaxTable {
  std::optional<std::int64_t> id;
  std::string state_code;
  std::int32_t tax_year = 0;
  StateTaxType tax_type = StateTaxType::FlatRate;
  std::optional<double> flat_rate;
  double standard_deduction_single = 0;
  double standard_deduction_married = 0;
  double standard_deduction_married_separately = 0;
  double standard_deduction_head_of_household = 0;
  double allowance_value = 0;
  double additional_exemption = 0;
  double additional_allowance_value = 0;
  double minimum_withholding_threshold = 0;
  std::optional<double> supplemental_rate;
  std::optional<std::string> notes;
  bool is_active = true;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};

inline constexpr std::string_view kStateTaxTableColumns =
    "id, state_code, tax_year, tax_type, flat_rate, standard_deduction_single, "
    "standard_deduction_married, standard_deduction_married_separately, "
    "standard_deduction_head_of_household, allowance_value, additional_exemption, "
    "minimum_withholding_threshold, supplemental_rate, notes, is_active, created_at, updated_at, "
    "COALESCE(additional_allowance_value, 0) AS additional_allowance_value";

// A request names the kind by one of its four words exactly, checked once the other fields are
// read; only the stored text is read leniently. The row: kStateTaxTableColumns, by name.
VQ_RECORD(StateTaxTable, query_rows,
          VQ_OPT(id), VQ_REQ(state_code), VQ_REQ(tax_year),
          VQ_REQ(tax_type).then_check(&record::strict_word<StateTaxType>),
          VQ_OPT(flat_rate),
          VQ_REQ(standard_deduction_single), VQ_REQ(standard_deduction_married),
          VQ_REQ(standard_deduction_married_separately),
          VQ_REQ(standard_deduction_head_of_household), VQ_REQ(allowance_value),
          VQ_REQ(additional_exemption), VQ_DEF(additional_allowance_value, 0.0),
          VQ_REQ(minimum_withholding_threshold), VQ_OPT(supplemental_rate), VQ_OPT(notes),
          VQ_REQ(is_active).nonzero(), VQ_OPT(created_at), VQ_OPT(updated_at));

struct StateTaxBracket {
  std::optional<std::int64_t> id;
  std::int64_t state_tax_table_id = 0;
  std::string filing_status;
  double threshold = 0;
  double rate = 0;
  double base_tax = 0;
  std::int32_t bracket_order = 0;
};
inline constexpr std::string_view kStateTaxBracketColumns =
    "id, state_tax_table_id, filing_status, threshold, rate, base_tax, bracket_order";
VQ_RECORD(StateTaxBracket, query_rows,
          VQ_OPT(id), VQ_REQ(state_tax_table_id), VQ_REQ(filing_status), VQ_REQ(threshold),
          VQ_REQ(rate), VQ_REQ(base_tax), VQ_REQ(bracket_order));

// --- unemployment tax ---------------------------------------------------------------------------

struct EmployerSutaRate {
  std::optional<std::int64_t> id;
  std::string state_code;
  std::int32_t tax_year = 0;
  double rate = 0;
  double wage_base = 0;
};
VQ_RECORD(EmployerSutaRate, query_rows,
          VQ_OPT(id), VQ_REQ(state_code), VQ_REQ(tax_year), VQ_REQ(rate), VQ_REQ(wage_base));

struct StateSutaTable {
  std::optional<std::int64_t> id;
  std::string state_code;
  std::int32_t tax_year = 0;
  double wage_base = 0;
  double min_rate = 0;
  double max_rate = 0;
  double new_employer_rate = 0;
  std::optional<std::string> schedule;
  std::optional<std::string> notes;
  bool is_active = true;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};
inline constexpr std::string_view kStateSutaTableColumns =
    "id, state_code, tax_year, wage_base, min_rate, max_rate, new_employer_rate, schedule, notes, "
    "is_active, created_at, updated_at";
VQ_RECORD(StateSutaTable, query_rows,
          VQ_OPT(id), VQ_REQ(state_code), VQ_REQ(tax_year), VQ_REQ(wage_base), VQ_REQ(min_rate),
          VQ_REQ(max_rate), VQ_REQ(new_employer_rate), VQ_OPT(schedule), VQ_OPT(notes),
          VQ_REQ(is_active).nonzero(), VQ_OPT(created_at), VQ_OPT(updated_at));

// --- local taxes --------------------------------------------------------------------------------

enum class LocalTaxType { Flat, Graduated };
inline constexpr std::array<std::string_view, 2> kLocalTaxTypeWords = {"flat", "graduated"};
// From a row: "graduated" is graduated, any other text flat.
VQ_ENUM(LocalTaxType, kLocalTaxTypeWords, LocalTaxType::Flat);

struct LocalTaxDefinition {
  std::optional<std::int64_t> id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> jurisdiction;
  LocalTaxType tax_type = LocalTaxType::Flat;
  double default_rate = 0;
  std::optional<double> wage_base_limit;
  bool is_employer_paid = false;
  bool is_active = true;
  std::int32_t display_order = 0;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::optional<std::int32_t> bracket_count;
};
// Read by column name; the select must name bracket_count.
VQ_RECORD(LocalTaxDefinition, query_rows,
          VQ_OPT(id), VQ_REQ(name), VQ_OPT(description), VQ_OPT(jurisdiction), VQ_REQ(tax_type),
          VQ_REQ(default_rate), VQ_OPT(wage_base_limit), VQ_REQ(is_employer_paid).flag64(),
          VQ_REQ(is_active).flag64(), VQ_REQ(display_order), VQ_OPT(created_at),
          VQ_OPT(updated_at), VQ_OPT(bracket_count));

struct LocalTaxFilter {
  std::optional<bool> is_active;
  std::optional<bool> is_employer_paid;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
VQ_RECORD(LocalTaxFilter, no_rows,
          VQ_OPT(is_active), VQ_OPT(is_employer_paid), VQ_OPT(page), VQ_OPT(per_page));

struct LocalTaxBracket {
  std::optional<std::int64_t> id;
  std::int64_t local_tax_id = 0;
  double min_income = 0;
  std::optional<double> max_income;
  double rate = 0;
  double flat_amount = 0;
  std::int32_t display_order = 0;
};
VQ_RECORD(LocalTaxBracket, query_rows,
          VQ_OPT(id), VQ_REQ(local_tax_id), VQ_REQ(min_income), VQ_OPT(max_income), VQ_REQ(rate),
          VQ_REQ(flat_amount), VQ_REQ(display_order));

struct EmployeeLocalTax {
  std::optional<std::int64_t> id;
  std::int64_t employee_id = 0;
  std::int64_t local_tax_id = 0;
  std::optional<double> rate_override;
  bool is_active = true;
  std::optional<Date> effective_date;
  std::optional<Date> end_date;
  std::optional<std::string> created_at;
  std::optional<std::string> tax_name;
  std::optional<std::string> tax_jurisdiction;
  std::optional<double> default_rate;
};
// Read by column name: the assignment's columns with the tax's name, jurisdiction and
// default_rate.
VQ_RECORD(EmployeeLocalTax, query_rows,
          VQ_OPT(id), VQ_REQ(employee_id), VQ_REQ(local_tax_id), VQ_OPT(rate_override),
          VQ_REQ(is_active).flag64(), VQ_OPT(effective_date), VQ_OPT(end_date),
          VQ_OPT(created_at), VQ_OPT(tax_name).col("name"),
          VQ_OPT(tax_jurisdiction).col("jurisdiction"), VQ_OPT(default_rate));

// --- tax table files ----------------------------------------------------------------------------

// One bracket row as read from a file, before anything is stored.
struct ParsedTaxTableRow {
  std::optional<std::string> filing_status;
  std::optional<double> min_income;
  std::optional<double> max_income;
  std::optional<double> base_tax;
  std::optional<double> rate;
  std::optional<double> plus_rate_on_excess;
};
VQ_RECORD(ParsedTaxTableRow, no_rows,
          VQ_OPT(filing_status), VQ_OPT(min_income), VQ_OPT(max_income), VQ_OPT(base_tax),
          VQ_OPT(rate), VQ_OPT(plus_rate_on_excess));

// A table as read from a CSV, spreadsheet or PDF file; errors block its import, warnings never do.
struct ParsedTaxTableFile {
  std::optional<std::string> state_code;
  std::optional<std::int32_t> tax_year;
  std::optional<StateTaxType> tax_type;
  std::optional<double> flat_rate;
  std::optional<double> standard_deduction;
  std::vector<ParsedTaxTableRow> rows;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};
// The kind, when given, is one of its four words exactly, as in a table record.
VQ_RECORD(ParsedTaxTableFile, no_rows,
          VQ_OPT(state_code), VQ_OPT(tax_year),
          VQ_OPT(tax_type).then_check(&record::strict_word<StateTaxType>),
          VQ_OPT(flat_rate),
          VQ_OPT(standard_deduction), VQ_REQ(rows), VQ_REQ(errors), VQ_REQ(warnings));

struct TaxTableImportResult {
  bool success = false;
  std::string state_code;
  std::int32_t tax_year = 0;
  std::optional<std::int64_t> table_id;
  std::int32_t brackets_imported = 0;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};
VQ_REPLY(TaxTableImportResult, no_rows,
         VQ_OUT(success), VQ_OUT(state_code), VQ_OUT(tax_year), VQ_OUT(table_id),
         VQ_OUT(brackets_imported), VQ_OUT(errors), VQ_OUT(warnings));

}  // namespace velquorn::models
