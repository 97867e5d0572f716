#pragma once
// A person on the payroll: one row of `employees`, with the pay lines the loader adds.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"

namespace velquorn::models {

enum class EmploymentType { FullTime, PartTime, Contractor };
inline constexpr std::array<std::string_view, 3> kEmploymentTypeWords = {"full_time", "part_time",
                                                                         "contractor"};
enum class PayType { Salary, Hourly };
inline constexpr std::array<std::string_view, 2> kPayTypeWords = {"salary", "hourly"};
enum class PayFrequency { Weekly, Biweekly, Semimonthly, Monthly };
inline constexpr std::array<std::string_view, 4> kPayFrequencyWords = {"weekly", "biweekly",
                                                                       "semimonthly", "monthly"};
enum class FilingStatus { Single, MarriedFilingJointly, MarriedFilingSeparately, HeadOfHousehold };
inline constexpr std::array<std::string_view, 4> kFilingStatusWords = {
    "single", "married_filing_jointly", "married_filing_separately", "head_of_household"};

std::string_view as_str(EmploymentType k);
std::string_view as_str(PayType k);
std::string_view as_str(PayFrequency k);
std::string_view as_str(FilingStatus k);
// Stored words, compared exactly. Unknown text gives "full_time", "salary", "biweekly" (not the
// first word of its list) and "single".
EmploymentType parse_employment_type(std::string_view stored);
PayType parse_pay_type(std::string_view stored);
PayFrequency parse_pay_frequency(std::string_view stored);
FilingStatus parse_filing_status(std::string_view stored);

void to_json(json& j, EmploymentType k);
void to_json(json& j, PayType k);
void to_json(json& j, PayFrequency k);
void to_json(json& j, FilingStatus k);
// From the page the words are strict: anything else is refused.
Status read_input(const json& j, EmploymentType& out);
Status read_input(const json& j, PayType& out);
Status read_input(const json& j, PayFrequency& out);
Status read_input(const json& j, FilingStatus& out);
void from_json(const json& j, EmploymentType& out);
void from_json(const json& j, PayType& out);
void from_json(const json& j, PayFrequency& out);
void from_json(const json& j, FilingStatus& out);

struct EmployeePayLine {
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> account_id;
};
void to_json(json& j, const EmployeePayLine& l);
Status read_input(const json& j, EmployeePayLine& out);
void from_json(const json& j, EmployeePayLine& out);

struct Employee {
  std::optional<std::int64_t> id;
  std::optional<std::string> employee_number;
  std::string first_name;
  std::string last_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> address_line1;
  std::optional<std::string> address_line2;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> postal_code;
  std::optional<std::string> country;
  std::optional<std::string> hire_date;
  std::optional<std::string> termination_date;
  EmploymentType employment_type = EmploymentType::FullTime;
  std::optional<std::string> department;
  std::optional<std::string> job_title;
  PayType pay_type = PayType::Salary;
  double pay_rate = 0;
  PayFrequency pay_frequency = PayFrequency::Biweekly;
  FilingStatus filing_status = FilingStatus::Single;
  bool multiple_jobs = false;
  double dependent_credit = 0;
  double other_income = 0;
  double deductions = 0;
  double extra_withholding = 0;
  std::optional<std::string> tax_filing_status;
  std::int32_t federal_allowances = 0;
  std::int32_t state_allowances = 0;
  double additional_withholding = 0;
  std::optional<std::string> state_filing_status;
  std::int32_t state_additional_allowances = 0;
  double state_exemption_amount = 0;
  std::optional<double> state_withholding_rate;
  bool state_withholding_exempt = false;
  std::optional<std::string> state_rate_table;
  double state_extra_withholding = 0;
  double state_reduced_withholding = 0;
  std::optional<std::string> bank_name;
  std::optional<std::string> bank_routing_number;  // input only in practice: never loaded
  std::optional<std::string> bank_account_number;  // likewise
  std::optional<std::string> bank_account_last_four;
  std::optional<std::string> bank_account_type;
  std::optional<std::string> ssn_last_four;
  bool is_shareholder_owner = false;
  double shareholder_health_insurance = 0;
  bool fica_exempt = false;
  bool futa_exempt = false;
  bool suta_exempt = false;
  std::string retirement_plan_type = "none";
  std::string retirement_contribution_type = "percent";
  double retirement_contribution_value = 0;
  double employer_match_percent = 0;
  double employer_match_limit = 0;
  double health_insurance_premium = 0;
  bool health_insurance_pretax = true;
  double dental_insurance_premium = 0;
  double vision_insurance_premium = 0;
  double hsa_contribution = 0;
  double overtime_multiplier = 1.5;
  double double_time_multiplier = 2.0;
  std::string overtime_rule = "weekly_40";
  double pto_accrual_rate = 0;
  std::string pto_accrual_period = "per_pay_period";
  double pto_balance = 0;
  double pto_max_accrual = 0;
  double sick_balance = 0;
  std::optional<std::string> work_state;
  bool is_international = false;
  std::string work_country = "US";
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> wage_account_id;
  std::vector<EmployeePayLine> pay_lines;
  bool is_active = true;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
  // Accepted from the page only; never written out and never loaded (the table keeps it
  // encrypted and its last four characters apart).
  std::optional<std::string> ssn;
};

#define VQ_EMPLOYEE_COLUMNS                                                                   \
  "id, employee_number, first_name, last_name, email, phone, address_line1, address_line2, "  \
  "city, state, postal_code, country, hire_date, termination_date, employment_type, "         \
  "department, job_title, pay_type, pay_rate, pay_frequency, tax_filing_status, "             \
  "federal_allowances, state_allowances, additional_withholding, bank_name, "                 \
  "bank_routing_number, bank_account_number, is_active, created_at, updated_at, "             \
  "filing_status, multiple_jobs, dependent_credit, other_income, deductions, "                \
  "extra_withholding, state_filing_status, state_extra_withholding, bank_account_type, "      \
  "ssn_last_four, "                                                                           \
  "COALESCE(is_shareholder_owner, 0) AS is_shareholder_owner, "                               \
  "COALESCE(shareholder_health_insurance, 0) AS shareholder_health_insurance, "               \
  "COALESCE(retirement_plan_type, 'none') AS retirement_plan_type, "                          \
  "COALESCE(retirement_contribution_type, 'percent') AS retirement_contribution_type, "       \
  "COALESCE(retirement_contribution_value, 0) AS retirement_contribution_value, "             \
  "COALESCE(employer_match_percent, 0) AS employer_match_percent, "                           \
  "COALESCE(employer_match_limit, 0) AS employer_match_limit, "                               \
  "COALESCE(health_insurance_premium, 0) AS health_insurance_premium, "                       \
  "COALESCE(health_insurance_pretax, 1) AS health_insurance_pretax, "                         \
  "COALESCE(dental_insurance_premium, 0) AS dental_insurance_premium, "                       \
  "COALESCE(vision_insurance_premium, 0) AS vision_insurance_premium, "                       \
  "COALESCE(hsa_contribution, 0) AS hsa_contribution, "                                       \
  "COALESCE(overtime_multiplier, 1.5) AS overtime_multiplier, "                               \
  "COALESCE(double_time_multiplier, 2.0) AS double_time_multiplier, "                         \
  "COALESCE(overtime_rule, 'weekly_40') AS overtime_rule, "                                   \
  "COALESCE(pto_accrual_rate, 0) AS pto_accrual_rate, "                                       \
  "COALESCE(pto_accrual_period, 'per_pay_period') AS pto_accrual_period, "                    \
  "COALESCE(pto_balance, 0) AS pto_balance, "                                                 \
  "COALESCE(pto_max_accrual, 0) AS pto_max_accrual, "                                         \
  "COALESCE(sick_balance, 0) AS sick_balance, "                                               \
  "work_state, "                                                                              \
  "COALESCE(is_international, 0) AS is_international, "                                      \
  "COALESCE(work_country, 'US') AS work_country, "                                            \
  "COALESCE(fica_exempt, 0) AS fica_exempt, "                                                 \
  "COALESCE(futa_exempt, 0) AS futa_exempt, "                                                 \
  "COALESCE(suta_exempt, 0) AS suta_exempt, "                                                 \
  "bank_account_last_four, class_id, "                                                        \
  "COALESCE(state_additional_allowances, 0) AS state_additional_allowances, "                 \
  "COALESCE(state_exemption_amount, 0) AS state_exemption_amount, "                           \
  "state_withholding_rate, "                                                                  \
  "COALESCE(state_withholding_exempt, 0) AS state_withholding_exempt, "                       \
  "state_rate_table, "                                                                        \
  "COALESCE(state_reduced_withholding, 0) AS state_reduced_withholding, "                     \
  "wage_account_id, row_version"

// The employee query, read by column name (any query selecting these names can be mapped).
inline constexpr std::string_view kEmployeeSelect = "SELECT " VQ_EMPLOYEE_COLUMNS " FROM employees";
inline constexpr std::string_view kEmployeeById =
    "SELECT " VQ_EMPLOYEE_COLUMNS " FROM employees WHERE id = ?1";
// The pay lines of one employee, after the mapping.
inline constexpr std::string_view kEmployeePayLinesSelect =
    "SELECT class_id, account_id FROM employee_pay_lines WHERE employee_id = ?1 "
    "ORDER BY sort_order, id";

// Never fills bank_routing_number, bank_account_number or ssn, whatever the row holds, and
// leaves pay_lines empty.
Result<Employee> map_employee_row(const db::Statement& st);

// Where the employee fields sit in one statement's rows: found by name from the first row mapped
// with it, then reused for that statement's later rows, since reading all the column names again
// for every row is a good part of loading hundreds of employees. Keep one beside the loop over a
// statement's rows; handed another statement it finds the positions afresh.
class EmployeeColumns {
 public:
  EmployeeColumns() = default;

 private:
  friend class EmployeeColumnFinder;
  const void* stmt_ = nullptr;  // the statement the positions were found in
  bool found_ = false;          // set once a whole row has been mapped with them
  // In the order the mapping reads the fields; -1 for a column the rows lack. The names are the
  // mapping's own literals.
  std::vector<std::pair<std::string_view, int>> at_;
};
Result<Employee> map_employee_row_with(const db::Statement& st, EmployeeColumns& columns);
Result<EmployeePayLine> map_employee_pay_line_row(const db::Statement& st);

// Every field but `ssn`, in declaration order.
void to_json(json& j, const Employee& e);
// Requires first_name, last_name and pay_rate; `ssn` is accepted.
Status read_input(const json& j, Employee& out);
Result<Employee> parse_employee_input(const json& j);
void from_json(const json& j, Employee& out);

// One row of the employee list.
struct EmployeeListRow {
  std::int64_t id = 0;
  std::optional<std::string> employee_number;
  std::string full_name;
  std::optional<std::string> email;
  std::optional<std::string> department;
  std::optional<std::string> job_title;
  PayType pay_type = PayType::Salary;
  double pay_rate = 0;
  bool is_active = true;
  std::string pay_frequency;
  std::string employment_type;
  std::optional<std::string> termination_date;
};
// Reads by column name: id, employee_number, full_name, email, department, job_title, pay_type,
// pay_rate, is_active, pay_frequency, employment_type, termination_date.
Result<EmployeeListRow> map_employee_list_row(const db::Statement& st);
void to_json(json& j, const EmployeeListRow& r);

}  // namespace velquorn::models
