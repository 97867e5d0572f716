#include "models/payroll/employee.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

std::string_view as_str(EmploymentType k) { return word_of(k, kEmploymentTypeWords); }
std::string_view as_str(PayType k) { return word_of(k, kPayTypeWords); }
std::string_view as_str(PayFrequency k) { return word_of(k, kPayFrequencyWords); }
std::string_view as_str(FilingStatus k) { return word_of(k, kFilingStatusWords); }

EmploymentType parse_employment_type(std::string_view stored) {
  return match_word(stored, kEmploymentTypeWords, EmploymentType::FullTime);
}
PayType parse_pay_type(std::string_view stored) {
  return match_word(stored, kPayTypeWords, PayType::Salary);
}
PayFrequency parse_pay_frequency(std::string_view stored) {
  return match_word(stored, kPayFrequencyWords, PayFrequency::Biweekly);
}
FilingStatus parse_filing_status(std::string_view stored) {
  return match_word(stored, kFilingStatusWords, FilingStatus::Single);
}

void to_json(json& j, EmploymentType k) { j = as_str(k); }
void to_json(json& j, PayType k) { j = as_str(k); }
void to_json(json& j, PayFrequency k) { j = as_str(k); }
void to_json(json& j, FilingStatus k) { j = as_str(k); }

Status read_input(const json& j, EmploymentType& out) {
  return read_word_strict(j, kEmploymentTypeWords, out);
}
Status read_input(const json& j, PayType& out) { return read_word_strict(j, kPayTypeWords, out); }
Status read_input(const json& j, PayFrequency& out) {
  return read_word_strict(j, kPayFrequencyWords, out);
}
Status read_input(const json& j, FilingStatus& out) {
  return read_word_strict(j, kFilingStatusWords, out);
}
VQ_JSON_FROM_INPUT(EmploymentType)
VQ_JSON_FROM_INPUT(PayType)
VQ_JSON_FROM_INPUT(PayFrequency)
VQ_JSON_FROM_INPUT(FilingStatus)

void to_json(json& nlohmann_json_j, const EmployeePayLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(class_id, account_id)
}
Status read_input(const json& j, EmployeePayLine& l) {
  return FieldReader(j).optional("class_id", l.class_id).optional("account_id", l.account_id)
      .status();
}
VQ_JSON_FROM_INPUT(EmployeePayLine)

Result<EmployeePayLine> map_employee_pay_line_row(const db::Statement& st) {
  using namespace rows;
  EmployeePayLine l;
  VQ_READ(l.class_id, opt_int64(st, "class_id"));
  VQ_READ(l.account_id, opt_int64(st, "account_id"));
  return l;
}

// The positions of a row's columns by name: the record has about 75 fields, and finding each
// through the statement by name would read every column's name again for each field. With an
// EmployeeColumns of this statement already filled, the positions it holds are handed back in
// turn and no name is read; otherwise they are found from the row's names (read at the first
// field looked for, and SQLite's own, which stay put while the row is read) and, when an
// EmployeeColumns is given, recorded in it.
class EmployeeColumnFinder {
 public:
  EmployeeColumnFinder(const db::Statement& st, EmployeeColumns* known) : st_(st), known_(known) {
    if (!known_) return;
    if (known_->found_ && known_->stmt_ == st.raw()) {
      replaying_ = true;
      return;
    }
    known_->stmt_ = st.raw();
    known_->found_ = false;
    known_->at_.clear();
    recording_ = true;
  }

  // The column's position, or its name when the row has no such column (read by name, it then
  // fails as a missing column does).
  rows::Col operator()(std::string_view name) {
    if (replaying_) {
      const auto& at = known_->at_;
      if (next_field_ < at.size() && at[next_field_].first == name) {
        const int i = at[next_field_++].second;
        return i >= 0 ? rows::Col(i) : rows::Col(name);
      }
      replaying_ = false;  // asked out of the recorded order: search this row's names instead
    }
    const int i = search(name);
    if (recording_) known_->at_.emplace_back(name, i);
    return i >= 0 ? rows::Col(i) : rows::Col(name);
  }

  // The whole row was mapped: the positions recorded are complete.
  void done() {
    if (recording_) known_->found_ = true;
  }

 private:
  // The search starts after the last column found, since the fields are mostly read in the order
  // they are selected.
  int search(std::string_view name) {
    if (!names_loaded_) {
      const int n = st_.column_count();
      names_.reserve(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) names_.push_back(st_.column_name(i));
      names_loaded_ = true;
    }
    const std::size_t n = names_.size();
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = (next_column_ + k) % n;
      if (names_[i] != name) continue;
      next_column_ = i + 1;
      return static_cast<int>(i);
    }
    return -1;
  }

  const db::Statement& st_;
  EmployeeColumns* known_;
  bool replaying_ = false;
  bool recording_ = false;
  std::size_t next_field_ = 0;
  bool names_loaded_ = false;
  std::vector<std::string_view> names_;
  std::size_t next_column_ = 0;
};

namespace {

Result<Employee> map_with_finder(const db::Statement& st, EmployeeColumnFinder& col) {
  using namespace rows;
  Employee e;
  std::string word;
  VQ_READ(e.id, int64(st, col("id")));
  VQ_READ(e.employee_number, opt_text(st, col("employee_number")));
  VQ_READ(e.first_name, text(st, col("first_name")));
  VQ_READ(e.last_name, text(st, col("last_name")));
  VQ_READ(e.email, opt_text(st, col("email")));
  VQ_READ(e.phone, opt_text(st, col("phone")));
  VQ_READ(e.address_line1, opt_text(st, col("address_line1")));
  VQ_READ(e.address_line2, opt_text(st, col("address_line2")));
  VQ_READ(e.city, opt_text(st, col("city")));
  VQ_READ(e.state, opt_text(st, col("state")));
  VQ_READ(e.postal_code, opt_text(st, col("postal_code")));
  VQ_READ(e.country, opt_text(st, col("country")));
  VQ_READ(e.hire_date, opt_text(st, col("hire_date")));
  VQ_READ(e.termination_date, opt_text(st, col("termination_date")));
  VQ_READ(word, text(st, col("employment_type")));
  e.employment_type = parse_employment_type(word);
  VQ_READ(e.department, opt_text(st, col("department")));
  VQ_READ(e.job_title, opt_text(st, col("job_title")));
  VQ_READ(word, text(st, col("pay_type")));
  e.pay_type = parse_pay_type(word);
  VQ_READ(e.pay_rate, amount(st, col("pay_rate")));
  VQ_READ(word, text(st, col("pay_frequency")));
  e.pay_frequency = parse_pay_frequency(word);
  std::optional<std::string> filing;
  VQ_READ(filing, opt_text(st, col("filing_status")));
  e.filing_status = parse_filing_status(filing.value_or(""));
  VQ_READ(e.multiple_jobs, flag32_exact(st, col("multiple_jobs")));
  VQ_READ(e.dependent_credit, amount_or(st, col("dependent_credit"), 0));
  VQ_READ(e.other_income, amount_or(st, col("other_income"), 0));
  VQ_READ(e.deductions, amount_or(st, col("deductions"), 0));
  VQ_READ(e.extra_withholding, amount_or(st, col("extra_withholding"), 0));
  VQ_READ(e.tax_filing_status, opt_text(st, col("tax_filing_status")));
  VQ_READ(e.federal_allowances, int32(st, col("federal_allowances")));
  VQ_READ(e.state_allowances, int32(st, col("state_allowances")));
  VQ_READ(e.additional_withholding, amount(st, col("additional_withholding")));
  VQ_READ(e.state_filing_status, opt_text(st, col("state_filing_status")));
  VQ_READ(e.state_additional_allowances, int32_or(st, col("state_additional_allowances"), 0));
  VQ_READ(e.state_exemption_amount, amount_or(st, col("state_exemption_amount"), 0));
  VQ_READ(e.state_withholding_rate, opt_amount(st, col("state_withholding_rate")));
  VQ_READ(e.state_withholding_exempt, flag64_exact_or(st, col("state_withholding_exempt"), false));
  VQ_READ(e.state_rate_table, opt_text(st, col("state_rate_table")));
  VQ_READ(e.state_extra_withholding, amount_or(st, col("state_extra_withholding"), 0));
  VQ_READ(e.state_reduced_withholding, amount_or(st, col("state_reduced_withholding"), 0));
  VQ_READ(e.bank_name, opt_text(st, col("bank_name")));
  // bank_routing_number and bank_account_number stay none: a loaded employee carries only the
  // bank's name, the last four digits and the account type.
  VQ_READ(e.bank_account_last_four, opt_text(st, col("bank_account_last_four")));
  VQ_READ(e.bank_account_type, opt_text(st, col("bank_account_type")));
  VQ_READ(e.ssn_last_four, opt_text(st, col("ssn_last_four")));
  VQ_READ(e.is_shareholder_owner, flag32_exact_or(st, col("is_shareholder_owner"), false));
  VQ_READ(e.shareholder_health_insurance, amount_or(st, col("shareholder_health_insurance"), 0));
  VQ_READ(e.fica_exempt, flag32_exact_or(st, col("fica_exempt"), false));
  VQ_READ(e.futa_exempt, flag32_exact_or(st, col("futa_exempt"), false));
  VQ_READ(e.suta_exempt, flag32_exact_or(st, col("suta_exempt"), false));
  VQ_READ(e.retirement_plan_type, text_or(st, col("retirement_plan_type"), "none"));
  VQ_READ(e.retirement_contribution_type,
          text_or(st, col("retirement_contribution_type"), "percent"));
  VQ_READ(e.retirement_contribution_value, amount_or(st, col("retirement_contribution_value"), 0));
  VQ_READ(e.employer_match_percent, amount_or(st, col("employer_match_percent"), 0));
  VQ_READ(e.employer_match_limit, amount_or(st, col("employer_match_limit"), 0));
  VQ_READ(e.health_insurance_premium, amount_or(st, col("health_insurance_premium"), 0));
  VQ_READ(e.health_insurance_pretax, flag32_exact_or(st, col("health_insurance_pretax"), true));
  VQ_READ(e.dental_insurance_premium, amount_or(st, col("dental_insurance_premium"), 0));
  VQ_READ(e.vision_insurance_premium, amount_or(st, col("vision_insurance_premium"), 0));
  VQ_READ(e.hsa_contribution, amount_or(st, col("hsa_contribution"), 0));
  VQ_READ(e.overtime_multiplier, amount_or(st, col("overtime_multiplier"), 1.5));
  VQ_READ(e.double_time_multiplier, amount_or(st, col("double_time_multiplier"), 2.0));
  VQ_READ(e.overtime_rule, text_or(st, col("overtime_rule"), "weekly_40"));
  VQ_READ(e.pto_accrual_rate, amount_or(st, col("pto_accrual_rate"), 0));
  VQ_READ(e.pto_accrual_period, text_or(st, col("pto_accrual_period"), "per_pay_period"));
  VQ_READ(e.pto_balance, amount_or(st, col("pto_balance"), 0));
  VQ_READ(e.pto_max_accrual, amount_or(st, col("pto_max_accrual"), 0));
  VQ_READ(e.sick_balance, amount_or(st, col("sick_balance"), 0));
  VQ_READ(e.work_state, opt_text(st, col("work_state")));
  VQ_READ(e.is_international, flag32_exact_or(st, col("is_international"), false));
  VQ_READ(e.work_country, text_or(st, col("work_country"), "US"));
  VQ_READ(e.class_id, opt_int64(st, col("class_id")));
  VQ_READ(e.wage_account_id, opt_int64(st, col("wage_account_id")));
  VQ_READ(e.is_active, flag32_exact(st, col("is_active")));
  VQ_READ(e.created_at, opt_text(st, col("created_at")));
  VQ_READ(e.updated_at, opt_text(st, col("updated_at")));
  VQ_READ(e.row_version, int64(st, col("row_version")));
  col.done();
  return e;
}

}  // namespace

Result<Employee> map_employee_row(const db::Statement& st) {
  EmployeeColumnFinder col(st, nullptr);
  return map_with_finder(st, col);
}

Result<Employee> map_employee_row_with(const db::Statement& st, EmployeeColumns& columns) {
  EmployeeColumnFinder col(st, &columns);
  return map_with_finder(st, col);
}

void to_json(json& nlohmann_json_j, const Employee& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  // Two runs: the field-pasting macro stops at 63 names. `ssn` is never written.
  VQ_JSON_PUT(id, employee_number, first_name, last_name, email, phone, address_line1,
              address_line2, city, state, postal_code, country, hire_date, termination_date,
              employment_type, department, job_title, pay_type, pay_rate, pay_frequency,
              filing_status, multiple_jobs, dependent_credit, other_income, deductions,
              extra_withholding, tax_filing_status, federal_allowances, state_allowances,
              additional_withholding, state_filing_status, state_additional_allowances,
              state_exemption_amount, state_withholding_rate, state_withholding_exempt,
              state_rate_table, state_extra_withholding, state_reduced_withholding, bank_name)
  VQ_JSON_PUT(bank_routing_number, bank_account_number, bank_account_last_four, bank_account_type,
              ssn_last_four, is_shareholder_owner, shareholder_health_insurance, fica_exempt,
              futa_exempt, suta_exempt, retirement_plan_type, retirement_contribution_type,
              retirement_contribution_value, employer_match_percent, employer_match_limit,
              health_insurance_premium, health_insurance_pretax, dental_insurance_premium,
              vision_insurance_premium, hsa_contribution, overtime_multiplier,
              double_time_multiplier, overtime_rule, pto_accrual_rate, pto_accrual_period,
              pto_balance, pto_max_accrual, sick_balance, work_state, is_international,
              work_country, class_id, wage_account_id, pay_lines, is_active, created_at,
              updated_at, row_version)
}

Status read_input(const json& j, Employee& e) {
  return FieldReader(j)
      .optional("id", e.id)
      .optional("employee_number", e.employee_number)
      .required("first_name", e.first_name)
      .required("last_name", e.last_name)
      .optional("email", e.email)
      .optional("phone", e.phone)
      .optional("address_line1", e.address_line1)
      .optional("address_line2", e.address_line2)
      .optional("city", e.city)
      .optional("state", e.state)
      .optional("postal_code", e.postal_code)
      .optional("country", e.country)
      .optional("hire_date", e.hire_date)
      .optional("termination_date", e.termination_date)
      .defaulted("employment_type", e.employment_type, EmploymentType::FullTime)
      .optional("department", e.department)
      .optional("job_title", e.job_title)
      .defaulted("pay_type", e.pay_type, PayType::Salary)
      .required("pay_rate", e.pay_rate)
      .defaulted("pay_frequency", e.pay_frequency, PayFrequency::Biweekly)
      .defaulted("filing_status", e.filing_status, FilingStatus::Single)
      .defaulted("multiple_jobs", e.multiple_jobs, false)
      .defaulted("dependent_credit", e.dependent_credit, 0.0)
      .defaulted("other_income", e.other_income, 0.0)
      .defaulted("deductions", e.deductions, 0.0)
      .defaulted("extra_withholding", e.extra_withholding, 0.0)
      .optional("tax_filing_status", e.tax_filing_status)
      .defaulted("federal_allowances", e.federal_allowances, 0)
      .defaulted("state_allowances", e.state_allowances, 0)
      .defaulted("additional_withholding", e.additional_withholding, 0.0)
      .optional("state_filing_status", e.state_filing_status)
      .defaulted("state_additional_allowances", e.state_additional_allowances, 0)
      .defaulted("state_exemption_amount", e.state_exemption_amount, 0.0)
      .optional("state_withholding_rate", e.state_withholding_rate)
      .defaulted("state_withholding_exempt", e.state_withholding_exempt, false)
      .optional("state_rate_table", e.state_rate_table)
      .defaulted("state_extra_withholding", e.state_extra_withholding, 0.0)
      .defaulted("state_reduced_withholding", e.state_reduced_withholding, 0.0)
      .optional("bank_name", e.bank_name)
      .optional("bank_routing_number", e.bank_routing_number)
      .optional("bank_account_number", e.bank_account_number)
      .optional("bank_account_last_four", e.bank_account_last_four)
      .optional("bank_account_type", e.bank_account_type)
      .optional("ssn_last_four", e.ssn_last_four)
      .defaulted("is_shareholder_owner", e.is_shareholder_owner, false)
      .defaulted("shareholder_health_insurance", e.shareholder_health_insurance, 0.0)
      .defaulted("fica_exempt", e.fica_exempt, false)
      .defaulted("futa_exempt", e.futa_exempt, false)
      .defaulted("suta_exempt", e.suta_exempt, false)
      .defaulted("retirement_plan_type", e.retirement_plan_type, "none")
      .defaulted("retirement_contribution_type", e.retirement_contribution_type, "percent")
      .defaulted("retirement_contribution_value", e.retirement_contribution_value, 0.0)
      .defaulted("employer_match_percent", e.employer_match_percent, 0.0)
      .defaulted("employer_match_limit", e.employer_match_limit, 0.0)
      .defaulted("health_insurance_premium", e.health_insurance_premium, 0.0)
      .defaulted("health_insurance_pretax", e.health_insurance_pretax, true)
      .defaulted("dental_insurance_premium", e.dental_insurance_premium, 0.0)
      .defaulted("vision_insurance_premium", e.vision_insurance_premium, 0.0)
      .defaulted("hsa_contribution", e.hsa_contribution, 0.0)
      .defaulted("overtime_multiplier", e.overtime_multiplier, 1.5)
      .defaulted("double_time_multiplier", e.double_time_multiplier, 2.0)
      .defaulted("overtime_rule", e.overtime_rule, "weekly_40")
      .defaulted("pto_accrual_rate", e.pto_accrual_rate, 0.0)
      .defaulted("pto_accrual_period", e.pto_accrual_period, "per_pay_period")
      .defaulted("pto_balance", e.pto_balance, 0.0)
      .defaulted("pto_max_accrual", e.pto_max_accrual, 0.0)
      .defaulted("sick_balance", e.sick_balance, 0.0)
      .optional("work_state", e.work_state)
      .defaulted("is_international", e.is_international, false)
      .defaulted("work_country", e.work_country, "US")
      .optional("class_id", e.class_id)
      .optional("wage_account_id", e.wage_account_id)
      .defaulted("pay_lines", e.pay_lines, std::vector<EmployeePayLine>{})
      .defaulted("is_active", e.is_active, true)
      .optional("created_at", e.created_at)
      .optional("updated_at", e.updated_at)
      .optional("ssn", e.ssn)
      .status();
}

Result<Employee> parse_employee_input(const json& j) {
  Employee e;
  if (auto r = read_input(j, e); !r) return fail(r.error());
  return e;
}
VQ_JSON_FROM_INPUT(Employee)

Result<EmployeeListRow> map_employee_list_row(const db::Statement& st) {
  using namespace rows;
  EmployeeListRow r;
  std::string pay_type;
  VQ_READ(r.id, int64(st, "id"));
  VQ_READ(r.employee_number, opt_text(st, "employee_number"));
  VQ_READ(r.full_name, text(st, "full_name"));
  VQ_READ(r.email, opt_text(st, "email"));
  VQ_READ(r.department, opt_text(st, "department"));
  VQ_READ(r.job_title, opt_text(st, "job_title"));
  VQ_READ(pay_type, text(st, "pay_type"));
  r.pay_type = parse_pay_type(pay_type);
  VQ_READ(r.pay_rate, amount(st, "pay_rate"));
  VQ_READ(r.is_active, flag32_exact(st, "is_active"));
  VQ_READ(r.pay_frequency, text(st, "pay_frequency"));
  VQ_READ(r.employment_type, text(st, "employment_type"));
  VQ_READ(r.termination_date, opt_text(st, "termination_date"));
  return r;
}

void to_json(json& nlohmann_json_j, const EmployeeListRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, employee_number, full_name, email, department, job_title, pay_type, pay_rate,
              is_active, pay_frequency, employment_type, termination_date)
}

}  // namespace velquorn::models
