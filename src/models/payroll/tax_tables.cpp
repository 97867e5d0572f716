#include "models/payroll/tax_tables.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

// --- state withholding tables -------------------------------------------------------------------

Result<StateTaxTable> map_state_tax_table_row(const db::Statement& st) {
  using namespace rows;
  StateTaxTable t;
  std::string type;
  VQ_READ(t.id, int64(st, "id"));
  VQ_READ(t.state_code, text(st, "state_code"));
  VQ_READ(t.tax_year, int32(st, "tax_year"));
  VQ_READ(type, text(st, "tax_type"));
  t.tax_type = parse_state_tax_type(type);
  VQ_READ(t.flat_rate, opt_amount(st, "flat_rate"));
  VQ_READ(t.standard_deduction_single, amount(st, "standard_deduction_single"));
  VQ_READ(t.standard_deduction_married, amount(st, "standard_deduction_married"));
  VQ_READ(t.standard_deduction_married_separately,
          amount(st, "standard_deduction_married_separately"));
  VQ_READ(t.standard_deduction_head_of_household,
          amount(st, "standard_deduction_head_of_household"));
  VQ_READ(t.allowance_value, amount(st, "allowance_value"));
  VQ_READ(t.additional_exemption, amount(st, "additional_exemption"));
  VQ_READ(t.additional_allowance_value, amount(st, "additional_allowance_value"));
  VQ_READ(t.minimum_withholding_threshold, amount(st, "minimum_withholding_threshold"));
  VQ_READ(t.supplemental_rate, opt_amount(st, "supplemental_rate"));
  VQ_READ(t.notes, opt_text(st, "notes"));
  VQ_READ(t.is_active, flag_nonzero(st, "is_active"));
  VQ_READ(t.created_at, opt_text(st, "created_at"));
  VQ_READ(t.updated_at, opt_text(st, "updated_at"));
  return t;
}

void to_json(json& nlohmann_json_j, const StateTaxTable& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, state_code, tax_year, tax_type, flat_rate, standard_deduction_single,
              standard_deduction_married, standard_deduction_married_separately,
              standard_deduction_head_of_household, allowance_value, additional_exemption,
              additional_allowance_value, minimum_withholding_threshold, supplemental_rate, notes,
              is_active, created_at, updated_at)
}

Status read_input(const json& j, StateTaxTable& t) {
  // A request names the kind by one of its four words exactly; only the stored text is read
  // leniently.
  std::string type_word;
  auto read = FieldReader(j)
      .optional("id", t.id)
      .required("state_code", t.state_code)
      .required("tax_year", t.tax_year)
      .required("tax_type", type_word)
      .optional("flat_rate", t.flat_rate)
      .required("standard_deduction_single", t.standard_deduction_single)
      .required("standard_deduction_married", t.standard_deduction_married)
      .required("standard_deduction_married_separately", t.standard_deduction_married_separately)
      .required("standard_deduction_head_of_household", t.standard_deduction_head_of_household)
      .required("allowance_value", t.allowance_value)
      .required("additional_exemption", t.additional_exemption)
      .defaulted("additional_allowance_value", t.additional_allowance_value, 0.0)
      .required("minimum_withholding_threshold", t.minimum_withholding_threshold)
      .optional("supplemental_rate", t.supplemental_rate)
      .optional("notes", t.notes)
      .required("is_active", t.is_active)
      .optional("created_at", t.created_at)
      .optional("updated_at", t.updated_at)
      .status();
  if (!read) return read;
  if (auto word = read_word_strict(json(type_word), kStateTaxTypeWords, t.tax_type); !word)
    return input_error(fmt::format("invalid value for field `tax_type`: {}", word.error().message));
  return {};
}
VQ_JSON_FROM_INPUT(StateTaxTable)

Result<StateTaxBracket> map_state_tax_bracket_row(const db::Statement& st) {
  using namespace rows;
  StateTaxBracket b;
  VQ_READ(b.id, int64(st, "id"));
  VQ_READ(b.state_tax_table_id, int64(st, "state_tax_table_id"));
  VQ_READ(b.filing_status, text(st, "filing_status"));
  VQ_READ(b.threshold, amount(st, "threshold"));
  VQ_READ(b.rate, amount(st, "rate"));
  VQ_READ(b.base_tax, amount(st, "base_tax"));
  VQ_READ(b.bracket_order, int32(st, "bracket_order"));
  return b;
}

void to_json(json& nlohmann_json_j, const StateTaxBracket& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, state_tax_table_id, filing_status, threshold, rate, base_tax, bracket_order)
}

Status read_input(const json& j, StateTaxBracket& b) {
  return FieldReader(j)
      .optional("id", b.id)
      .required("state_tax_table_id", b.state_tax_table_id)
      .required("filing_status", b.filing_status)
      .required("threshold", b.threshold)
      .required("rate", b.rate)
      .required("base_tax", b.base_tax)
      .required("bracket_order", b.bracket_order)
      .status();
}
VQ_JSON_FROM_INPUT(StateTaxBracket)

// --- unemployment tax ---------------------------------------------------------------------------

Result<EmployerSutaRate> map_employer_suta_rate_row(const db::Statement& st) {
  using namespace rows;
  EmployerSutaRate r;
  VQ_READ(r.id, int64(st, "id"));
  VQ_READ(r.state_code, text(st, "state_code"));
  VQ_READ(r.tax_year, int32(st, "tax_year"));
  VQ_READ(r.rate, amount(st, "rate"));
  VQ_READ(r.wage_base, amount(st, "wage_base"));
  return r;
}

void to_json(json& nlohmann_json_j, const EmployerSutaRate& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, state_code, tax_year, rate, wage_base)
}

Status read_input(const json& j, EmployerSutaRate& r) {
  return FieldReader(j)
      .optional("id", r.id)
      .required("state_code", r.state_code)
      .required("tax_year", r.tax_year)
      .required("rate", r.rate)
      .required("wage_base", r.wage_base)
      .status();
}
VQ_JSON_FROM_INPUT(EmployerSutaRate)

Result<StateSutaTable> map_state_suta_table_row(const db::Statement& st) {
  using namespace rows;
  StateSutaTable t;
  VQ_READ(t.id, int64(st, "id"));
  VQ_READ(t.state_code, text(st, "state_code"));
  VQ_READ(t.tax_year, int32(st, "tax_year"));
  VQ_READ(t.wage_base, amount(st, "wage_base"));
  VQ_READ(t.min_rate, amount(st, "min_rate"));
  VQ_READ(t.max_rate, amount(st, "max_rate"));
  VQ_READ(t.new_employer_rate, amount(st, "new_employer_rate"));
  VQ_READ(t.schedule, opt_text(st, "schedule"));
  VQ_READ(t.notes, opt_text(st, "notes"));
  VQ_READ(t.is_active, flag_nonzero(st, "is_active"));
  VQ_READ(t.created_at, opt_text(st, "created_at"));
  VQ_READ(t.updated_at, opt_text(st, "updated_at"));
  return t;
}

void to_json(json& nlohmann_json_j, const StateSutaTable& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, state_code, tax_year, wage_base, min_rate, max_rate, new_employer_rate, schedule,
              notes, is_active, created_at, updated_at)
}

Status read_input(const json& j, StateSutaTable& t) {
  return FieldReader(j)
      .optional("id", t.id)
      .required("state_code", t.state_code)
      .required("tax_year", t.tax_year)
      .required("wage_base", t.wage_base)
      .required("min_rate", t.min_rate)
      .required("max_rate", t.max_rate)
      .required("new_employer_rate", t.new_employer_rate)
      .optional("schedule", t.schedule)
      .optional("notes", t.notes)
      .required("is_active", t.is_active)
      .optional("created_at", t.created_at)
      .optional("updated_at", t.updated_at)
      .status();
}
VQ_JSON_FROM_INPUT(StateSutaTable)

// --- local taxes --------------------------------------------------------------------------------

std::string_view as_str(LocalTaxType k) { return word_of(k, kLocalTaxTypeWords); }
void to_json(json& j, LocalTaxType k) { j = as_str(k); }
Status read_input(const json& j, LocalTaxType& out) {
  return read_word_strict(j, kLocalTaxTypeWords, out);
}
VQ_JSON_FROM_INPUT(LocalTaxType)

Result<LocalTaxDefinition> map_local_tax_definition_row(const db::Statement& st) {
  using namespace rows;
  LocalTaxDefinition d;
  std::string type;
  VQ_READ(type, text(st, "tax_type"));
  d.tax_type = type == "graduated" ? LocalTaxType::Graduated : LocalTaxType::Flat;
  VQ_READ(d.id, int64(st, "id"));
  VQ_READ(d.name, text(st, "name"));
  VQ_READ(d.description, opt_text(st, "description"));
  VQ_READ(d.jurisdiction, opt_text(st, "jurisdiction"));
  VQ_READ(d.default_rate, amount(st, "default_rate"));
  VQ_READ(d.wage_base_limit, opt_amount(st, "wage_base_limit"));
  VQ_READ(d.is_employer_paid, flag64_exact(st, "is_employer_paid"));
  VQ_READ(d.is_active, flag64_exact(st, "is_active"));
  VQ_READ(d.display_order, int32(st, "display_order"));
  VQ_READ(d.created_at, opt_text(st, "created_at"));
  VQ_READ(d.updated_at, opt_text(st, "updated_at"));
  VQ_READ(d.bracket_count, opt_int32(st, "bracket_count"));
  return d;
}

void to_json(json& nlohmann_json_j, const LocalTaxDefinition& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, description, jurisdiction, tax_type, default_rate, wage_base_limit,
              is_employer_paid, is_active, display_order, created_at, updated_at, bracket_count)
}

Status read_input(const json& j, LocalTaxDefinition& d) {
  return FieldReader(j)
      .optional("id", d.id)
      .required("name", d.name)
      .optional("description", d.description)
      .optional("jurisdiction", d.jurisdiction)
      .required("tax_type", d.tax_type)
      .required("default_rate", d.default_rate)
      .optional("wage_base_limit", d.wage_base_limit)
      .required("is_employer_paid", d.is_employer_paid)
      .required("is_active", d.is_active)
      .required("display_order", d.display_order)
      .optional("created_at", d.created_at)
      .optional("updated_at", d.updated_at)
      .optional("bracket_count", d.bracket_count)
      .status();
}
VQ_JSON_FROM_INPUT(LocalTaxDefinition)

Result<LocalTaxBracket> map_local_tax_bracket_row(const db::Statement& st) {
  using namespace rows;
  LocalTaxBracket b;
  VQ_READ(b.id, int64(st, "id"));
  VQ_READ(b.local_tax_id, int64(st, "local_tax_id"));
  VQ_READ(b.min_income, amount(st, "min_income"));
  VQ_READ(b.max_income, opt_amount(st, "max_income"));
  VQ_READ(b.rate, amount(st, "rate"));
  VQ_READ(b.flat_amount, amount(st, "flat_amount"));
  VQ_READ(b.display_order, int32(st, "display_order"));
  return b;
}

void to_json(json& nlohmann_json_j, const LocalTaxBracket& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, local_tax_id, min_income, max_income, rate, flat_amount, display_order)
}

Status read_input(const json& j, LocalTaxBracket& b) {
  return FieldReader(j)
      .optional("id", b.id)
      .required("local_tax_id", b.local_tax_id)
      .required("min_income", b.min_income)
      .optional("max_income", b.max_income)
      .required("rate", b.rate)
      .required("flat_amount", b.flat_amount)
      .required("display_order", b.display_order)
      .status();
}
VQ_JSON_FROM_INPUT(LocalTaxBracket)

Result<EmployeeLocalTax> map_employee_local_tax_row(const db::Statement& st) {
  using namespace rows;
  EmployeeLocalTax a;
  VQ_READ(a.id, int64(st, "id"));
  VQ_READ(a.employee_id, int64(st, "employee_id"));
  VQ_READ(a.local_tax_id, int64(st, "local_tax_id"));
  VQ_READ(a.rate_override, opt_amount(st, "rate_override"));
  VQ_READ(a.is_active, flag64_exact(st, "is_active"));
  VQ_READ(a.effective_date, opt_text(st, "effective_date"));
  VQ_READ(a.end_date, opt_text(st, "end_date"));
  VQ_READ(a.created_at, opt_text(st, "created_at"));
  VQ_READ(a.tax_name, opt_text(st, "name"));
  VQ_READ(a.tax_jurisdiction, opt_text(st, "jurisdiction"));
  VQ_READ(a.default_rate, opt_amount(st, "default_rate"));
  return a;
}

void to_json(json& nlohmann_json_j, const EmployeeLocalTax& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, employee_id, local_tax_id, rate_override, is_active, effective_date, end_date,
              created_at, tax_name, tax_jurisdiction, default_rate)
}

Status read_input(const json& j, EmployeeLocalTax& a) {
  return FieldReader(j)
      .optional("id", a.id)
      .required("employee_id", a.employee_id)
      .required("local_tax_id", a.local_tax_id)
      .optional("rate_override", a.rate_override)
      .required("is_active", a.is_active)
      .optional("effective_date", a.effective_date)
      .optional("end_date", a.end_date)
      .optional("created_at", a.created_at)
      .optional("tax_name", a.tax_name)
      .optional("tax_jurisdiction", a.tax_jurisdiction)
      .optional("default_rate", a.default_rate)
      .status();
}
VQ_JSON_FROM_INPUT(EmployeeLocalTax)

// --- tax table files ----------------------------------------------------------------------------

void to_json(json& nlohmann_json_j, const ParsedTaxTableRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(filing_status, min_income, max_income, base_tax, rate, plus_rate_on_excess)
}

Status read_input(const json& j, ParsedTaxTableRow& r) {
  return FieldReader(j)
      .optional("filing_status", r.filing_status)
      .optional("min_income", r.min_income)
      .optional("max_income", r.max_income)
      .optional("base_tax", r.base_tax)
      .optional("rate", r.rate)
      .optional("plus_rate_on_excess", r.plus_rate_on_excess)
      .status();
}
VQ_JSON_FROM_INPUT(ParsedTaxTableRow)

void to_json(json& nlohmann_json_j, const ParsedTaxTableFile& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(state_code, tax_year, tax_type, flat_rate, standard_deduction, rows, errors,
              warnings)
}

Status read_input(const json& j, ParsedTaxTableFile& f) {
  // The kind is named by one of its four words exactly, as in a table record.
  std::optional<std::string> type_word;
  auto read = FieldReader(j)
      .optional("state_code", f.state_code)
      .optional("tax_year", f.tax_year)
      .optional("tax_type", type_word)
      .optional("flat_rate", f.flat_rate)
      .optional("standard_deduction", f.standard_deduction)
      .required("rows", f.rows)
      .required("errors", f.errors)
      .required("warnings", f.warnings)
      .status();
  if (!read) return read;
  f.tax_type.reset();
  if (!type_word) return {};
  StateTaxType kind{};
  if (auto word = read_word_strict(json(*type_word), kStateTaxTypeWords, kind); !word)
    return input_error(fmt::format("invalid value for field `tax_type`: {}", word.error().message));
  f.tax_type = kind;
  return {};
}
VQ_JSON_FROM_INPUT(ParsedTaxTableFile)

void to_json(json& nlohmann_json_j, const TaxTableImportResult& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(success, state_code, tax_year, table_id, brackets_imported, errors, warnings)
}

}  // namespace velquorn::models
