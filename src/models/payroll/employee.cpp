#include "models/payroll/employee.h"

#include "models/json_io.h"
#include "models/record_io.h"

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

Result<Employee> map_employee_row(const db::Statement& st) { return record::map_row<Employee>(st); }

Result<Employee> map_employee_row_with(const db::Statement& st, EmployeeColumns& columns) {
  return record::map_row<Employee>(st, &columns);
}

Result<Employee> parse_employee_input(const json& j) {
  Employee e;
  if (auto r = read_input(j, e); !r) return fail(r.error());
  return e;
}

}  // namespace velquorn::models
