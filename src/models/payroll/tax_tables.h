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
Result<StateTaxTable> map_state_tax_table_row(const db::Statement& st);
void to_json(json& j, const StateTaxTable& t);
Status read_input(const json& j, StateTaxTable& out);
void from_json(const json& j, StateTaxTable& out);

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
Result<StateTaxBracket> map_state_tax_bracket_row(const db::Statement& st);
void to_json(json& j, const StateTaxBracket& b);
Status read_input(const json& j, StateTaxBracket& out);
void from_json(const json& j, StateTaxBracket& out);

// --- unemployment tax ---------------------------------------------------------------------------

struct EmployerSutaRate {
  std::optional<std::int64_t> id;
  std::string state_code;
  std::int32_t tax_year = 0;
  double rate = 0;
  double wage_base = 0;
};
Result<EmployerSutaRate> map_employer_suta_rate_row(const db::Statement& st);
void to_json(json& j, const EmployerSutaRate& r);
Status read_input(const json& j, EmployerSutaRate& out);
void from_json(const json& j, EmployerSutaRate& out);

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
Result<StateSutaTable> map_state_suta_table_row(const db::Statement& st);
void to_json(json& j, const StateSutaTable& t);
Status read_input(const json& j, StateSutaTable& out);
void from_json(const json& j, StateSutaTable& out);

// --- local taxes --------------------------------------------------------------------------------

enum class LocalTaxType { Flat, Graduated };
inline constexpr std::array<std::string_view, 2> kLocalTaxTypeWords = {"flat", "graduated"};
std::string_view as_str(LocalTaxType k);
void to_json(json& j, LocalTaxType k);
Status read_input(const json& j, LocalTaxType& out);
void from_json(const json& j, LocalTaxType& out);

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
// Reads by column name; the select must name bracket_count.
Result<LocalTaxDefinition> map_local_tax_definition_row(const db::Statement& st);
void to_json(json& j, const LocalTaxDefinition& d);
Status read_input(const json& j, LocalTaxDefinition& out);
void from_json(const json& j, LocalTaxDefinition& out);

struct LocalTaxBracket {
  std::optional<std::int64_t> id;
  std::int64_t local_tax_id = 0;
  double min_income = 0;
  std::optional<double> max_income;
  double rate = 0;
  double flat_amount = 0;
  std::int32_t display_order = 0;
};
Result<LocalTaxBracket> map_local_tax_bracket_row(const db::Statement& st);
void to_json(json& j, const LocalTaxBracket& b);
Status read_input(const json& j, LocalTaxBracket& out);
void from_json(const json& j, LocalTaxBracket& out);

struct EmployeeLocalTax {
  std::optional<std::int64_t> id;
  std::int64_t employee_id = 0;
  std::int64_t local_tax_id = 0;
  std::optional<double> rate_override;
  bool is_active = true;
  std::optional<std::string> effective_date;
  std::optional<std::string> end_date;
  std::optional<std::string> created_at;
  std::optional<std::string> tax_name;
  std::optional<std::string> tax_jurisdiction;
  std::optional<double> default_rate;
};
// Reads by column name: the assignment's columns with the tax's name, jurisdiction and
// default_rate.
Result<EmployeeLocalTax> map_employee_local_tax_row(const db::Statement& st);
void to_json(json& j, const EmployeeLocalTax& a);
Status read_input(const json& j, EmployeeLocalTax& out);
void from_json(const json& j, EmployeeLocalTax& out);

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
void to_json(json& j, const ParsedTaxTableRow& r);
Status read_input(const json& j, ParsedTaxTableRow& out);
void from_json(const json& j, ParsedTaxTableRow& out);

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
void to_json(json& j, const ParsedTaxTableFile& f);
Status read_input(const json& j, ParsedTaxTableFile& out);
void from_json(const json& j, ParsedTaxTableFile& out);

struct TaxTableImportResult {
  bool success = false;
  std::string state_code;
  std::int32_t tax_year = 0;
  std::optional<std::int64_t> table_id;
  std::int32_t brackets_imported = 0;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};
void to_json(json& j, const TaxTableImportResult& r);

}  // namespace velquorn::models
