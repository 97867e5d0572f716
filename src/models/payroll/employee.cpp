#include "models/payroll/employee.h"

#include "models/json_io.h"
#include "models/record_io.h"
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

VQ_ENUM_DEFINE(EmploymentType)
VQ_ENUM_DEFINE(PayType)
VQ_ENUM_DEFINE(PayFrequency)
VQ_ENUM_DEFINE(FilingStatus)
VQ_RECORD_DEFINE(EmployeePayLine)
VQ_RECORD_DEFINE(Employee)
VQ_RECORD_DEFINE(EmployeeFilter)
VQ_REPLY_DEFINE(EmployeeListRow);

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

Result<Employee> parse_employee_input(const json& j) {
  Employee e;
  if (auto r = read_input(j, e); !r) return fail(r.error());
  return e;
}

}  // namespace velquorn::models
