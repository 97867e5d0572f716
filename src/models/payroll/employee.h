/*
 * Describes an employee once for three uses: reading the database row, accepting the page's JSON
 * and writing the record back out. A row from kEmployeeSelect or kEmployeeById is matched to the
 * fields by column name, and its stored words become the four kinds. The pay lines need a second
 * query, run with the employee's id after the mapping. The employee list has its own filter and a
 * lighter row type. Field names, column aliases and defaults are repeated between the struct, its
 * field list and the SQL, so they have to change together.
 */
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
#include "models/postal_address.h"
#include "models/record_fields.h"

namespace velquorn::models {

// Enumerators count from 0 and line up with the words below by position: PartTime is 1, and so is
// "part_time". Reordering one list without the other breaks that pairing.
enum class EmploymentType { FullTime, PartTime, Contractor };
// The size is spelled out. A word too many fails to compile, but a word too few leaves an empty
// string_view at the end, so raise the 3 together with the list.
inline constexpr std::array<std::string_view, 3> kEmploymentTypeWords = {"full_time", "part_time",
                                                                         "contractor"};
enum class PayType { Salary, Hourly };
inline constexpr std::array<std::string_view, 2> kPayTypeWords = {"salary", "hourly"};
// Value 0 is Weekly while the fall-back is Biweekly, so a bare `PayFrequency{}` does not give the
// default; the fields below name theirs explicitly.
enum class PayFrequency { Weekly, Biweekly, Semimonthly, Monthly };
inline constexpr std::array<std::string_view, 4> kPayFrequencyWords = {"weekly", "biweekly",
                                                                       "semimonthly", "monthly"};
enum class FilingStatus { Single, MarriedFilingJointly, MarriedFilingSeparately, HeadOfHousehold };
inline constexpr std::array<std::string_view, 4> kFilingStatusWords = {
    "single", "married_filing_jointly", "married_filing_separately", "head_of_household"};

// Stored words, compared exactly. Unknown text gives "full_time", "salary", "biweekly" (not the
// first word of its list) and "single".

// From the page the words are strict: anything else is refused.
VQ_ENUM(EmploymentType, kEmploymentTypeWords, EmploymentType::FullTime);
// The lenient reading, for stored text. Case counts: "Contractor" with a capital matches no word
// and so reads as FullTime.
inline constexpr auto parse_employment_type = record::stored_kind<EmploymentType>;
VQ_ENUM(PayType, kPayTypeWords, PayType::Salary);
inline constexpr auto parse_pay_type = record::stored_kind<PayType>;
VQ_ENUM(PayFrequency, kPayFrequencyWords, PayFrequency::Biweekly);
// A stored "quarterly" comes back as Biweekly, and after that it cannot be told from a real
// "biweekly".
inline constexpr auto parse_pay_frequency = record::stored_kind<PayFrequency>;
VQ_ENUM(FilingStatus, kFilingStatusWords, FilingStatus::Single);
inline constexpr auto parse_filing_status = record::stored_kind<FilingStatus>;

// One class and account pair of an employee. It carries neither the employee's id nor sort_order,
// so the place in the vector is the only trace of the order the query gave.
struct EmployeePayLine {
  // Either id may be absent without the other; nothing here demands a complete pair.
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> account_id;
};
// The row: kEmployeePayLinesSelect's, by column name.
VQ_RECORD(EmployeePayLine, query_rows, VQ_OPT(class_id), VQ_OPT(account_id));

// The address fields are inherited, and VQ_GROUP(PostalAddress) places them between phone and
// hire_date in the field list. A new field needs a member here, an entry in that list and, to be
// loaded, a column in VQ_EMPLOYEE_COLUMNS.
struct Employee : PostalAddress {
  std::optional<std::int64_t> id;
  std::optional<std::string> employee_number;
  std::string first_name;
  std::string last_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  // The address lines: PostalAddress.
  std::optional<Date> hire_date;
  std::optional<Date> termination_date;
  EmploymentType employment_type = EmploymentType::FullTime;
  std::optional<std::string> department;
  std::optional<std::string> job_title;
  PayType pay_type = PayType::Salary;
  // Required from the page, so the 0 is only what a freshly constructed Employee holds.
  double pay_rate = 0;
  PayFrequency pay_frequency = PayFrequency::Biweekly;
  // The only one of the four kinds whose entry in the field list lacks not_null().
  FilingStatus filing_status = FilingStatus::Single;
  bool multiple_jobs = false;
  // This amount, the next three and state_extra_withholding are selected without COALESCE; their
  // row_or(0.0) is what turns a NULL into 0.
  double dependent_credit = 0;
  double other_income = 0;
  double deductions = 0;
  double extra_withholding = 0;
  // Plain text, separate from filing_status: an unknown word such as "married" stays as it is
  // here, while in filing_status it would read as Single.
  std::optional<std::string> tax_filing_status;
  std::int32_t federal_allowances = 0;
  std::int32_t state_allowances = 0;
  double additional_withholding = 0;
  std::optional<std::string> state_filing_status;
  std::int32_t state_additional_allowances = 0;
  double state_exemption_amount = 0;
  // Kept optional on purpose of meaning: NULL stays absent instead of becoming 0, so "no rate
  // given" and "a rate of zero" remain different. The query leaves it without COALESCE for the
  // same result.
  std::optional<double> state_withholding_rate;
  // Read with flag64(), unlike the other flags of this record; a NULL counts as not exempt.
  bool state_withholding_exempt = false;
  std::optional<std::string> state_rate_table;
  double state_extra_withholding = 0;
  double state_reduced_withholding = 0;
  std::optional<std::string> bank_name;
  // Empty on a loaded employee whatever the table holds, so an empty value does not show that no
  // number is stored. Code that saves a loaded employee has to allow for that.
  std::optional<std::string> bank_routing_number;  // input only in practice: never loaded
  std::optional<std::string> bank_account_number;  // likewise
  // Comes from its own column. It is not cut from bank_account_number during mapping, since that
  // field is not filled from the row.
  std::optional<std::string> bank_account_last_four;
  std::optional<std::string> bank_account_type;
  std::optional<std::string> ssn_last_four;
  bool is_shareholder_owner = false;
  double shareholder_health_insurance = 0;
  bool fica_exempt = false;
  bool futa_exempt = false;
  bool suta_exempt = false;
  // Text, not a kind: a word other than "none" is kept unchanged and no list here checks it. The
  // same holds for the contribution type, overtime_rule and pto_accrual_period.
  std::string retirement_plan_type = "none";
  std::string retirement_contribution_type = "percent";
  double retirement_contribution_value = 0;
  double employer_match_percent = 0;
  double employer_match_limit = 0;
  double health_insurance_premium = 0;
  // One of the few defaults that is not zero or false: a NULL reads as true, through COALESCE(...,
  // 1) in the query and row_or(true) in the mapping.
  bool health_insurance_pretax = true;
  double dental_insurance_premium = 0;
  double vision_insurance_premium = 0;
  double hsa_contribution = 0;
  // The default 1.5 stands in three places: here, in the field list (for the page and for NULL)
  // and in the query's COALESCE. Changing only one would make a new employee and a loaded one
  // differ. A stored 0 is not NULL and stays 0.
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
  // Nothing in this record ties the country to is_international; either can be set without the
  // other, and a missing country reads as "US".
  std::string work_country = "US";
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> wage_account_id;
  // Empty after mapping, until the rows of kEmployeePayLinesSelect are added. An empty vector
  // therefore means either that there are no lines or that they have not been loaded yet.
  std::vector<EmployeePayLine> pay_lines;
  // Neither row_or nor COALESCE covers this column, unlike most flags above; the true here and in
  // VQ_DEF is not a stated reading of NULL.
  bool is_active = true;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  // Marked VQ_OUT, as the fields of reply types are, where the fields around it use VQ_OPT or
  // VQ_DEF.
  std::int64_t row_version = 0;
  // Accepted from the page only; never written out and never loaded (the table keeps it
  // encrypted and its last four characters apart).
  std::optional<std::string> ssn;
};
// Every field but `ssn` is written, in declaration order. Requires first_name, last_name and
// pay_rate; `ssn` is accepted. The row never fills bank_routing_number, bank_account_number or
// ssn, whatever it holds (a loaded employee carries only the bank's name, the last four digits
// and the account type), and leaves pay_lines empty. The kinds' columns must hold a word (any
// other word reads as the kind's fall-back); the later columns read NULL as the table's default,
// as the employee query's COALESCE does.
VQ_RECORD(Employee, table("employees"),
          VQ_OPT(id), VQ_OPT(employee_number), VQ_REQ(first_name), VQ_REQ(last_name),
          VQ_OPT(email), VQ_OPT(phone), VQ_GROUP(PostalAddress), VQ_OPT(hire_date),
          VQ_OPT(termination_date), VQ_DEF(employment_type, EmploymentType::FullTime).not_null(),
          VQ_OPT(department), VQ_OPT(job_title), VQ_DEF(pay_type, PayType::Salary).not_null(),
          VQ_REQ(pay_rate), VQ_DEF(pay_frequency, PayFrequency::Biweekly).not_null(),
          VQ_DEF(filing_status, FilingStatus::Single), VQ_DEF(multiple_jobs, false),
          VQ_DEF(dependent_credit, 0.0).row_or(0.0), VQ_DEF(other_income, 0.0).row_or(0.0),
          VQ_DEF(deductions, 0.0).row_or(0.0), VQ_DEF(extra_withholding, 0.0).row_or(0.0),
          VQ_OPT(tax_filing_status), VQ_DEF(federal_allowances, 0), VQ_DEF(state_allowances, 0),
          VQ_DEF(additional_withholding, 0.0), VQ_OPT(state_filing_status),
          VQ_DEF(state_additional_allowances, 0).row_or(0),
          VQ_DEF(state_exemption_amount, 0.0).row_or(0.0), VQ_OPT(state_withholding_rate),
          VQ_DEF(state_withholding_exempt, false).flag64().row_or(false),
          VQ_OPT(state_rate_table), VQ_DEF(state_extra_withholding, 0.0).row_or(0.0),
          VQ_DEF(state_reduced_withholding, 0.0).row_or(0.0), VQ_OPT(bank_name),
          VQ_OPT(bank_routing_number).no_row(), VQ_OPT(bank_account_number).no_row(),
          VQ_OPT(bank_account_last_four), VQ_OPT(bank_account_type), VQ_OPT(ssn_last_four),
          VQ_DEF(is_shareholder_owner, false).row_or(false),
          VQ_DEF(shareholder_health_insurance, 0.0).row_or(0.0),
          VQ_DEF(fica_exempt, false).row_or(false), VQ_DEF(futa_exempt, false).row_or(false),
          VQ_DEF(suta_exempt, false).row_or(false),
          VQ_DEF(retirement_plan_type, "none").row_or("none"),
          VQ_DEF(retirement_contribution_type, "percent").row_or("percent"),
          VQ_DEF(retirement_contribution_value, 0.0).row_or(0.0),
          VQ_DEF(employer_match_percent, 0.0).row_or(0.0),
          VQ_DEF(employer_match_limit, 0.0).row_or(0.0),
          VQ_DEF(health_insurance_premium, 0.0).row_or(0.0),
          VQ_DEF(health_insurance_pretax, true).row_or(true),
          VQ_DEF(dental_insurance_premium, 0.0).row_or(0.0),
          VQ_DEF(vision_insurance_premium, 0.0).row_or(0.0),
          VQ_DEF(hsa_contribution, 0.0).row_or(0.0), VQ_DEF(overtime_multiplier, 1.5).row_or(1.5),
          VQ_DEF(double_time_multiplier, 2.0).row_or(2.0),
          VQ_DEF(overtime_rule, "weekly_40").row_or("weekly_40"),
          VQ_DEF(pto_accrual_rate, 0.0).row_or(0.0),
          VQ_DEF(pto_accrual_period, "per_pay_period").row_or("per_pay_period"),
          VQ_DEF(pto_balance, 0.0).row_or(0.0), VQ_DEF(pto_max_accrual, 0.0).row_or(0.0),
          VQ_DEF(sick_balance, 0.0).row_or(0.0), VQ_OPT(work_state),
          VQ_DEF(is_international, false).row_or(false), VQ_DEF(work_country, "US").row_or("US"),
          VQ_OPT(class_id), VQ_OPT(wage_account_id), VQ_DEF(pay_lines, empty),
          VQ_DEF(is_active, true), VQ_OPT(created_at), VQ_OPT(updated_at), VQ_OUT(row_version),
          VQ_OPT(ssn).input_only().no_row(), skip_column("bank_routing_number"),
          skip_column("bank_account_number"), skip_column("ssn_encrypted"),
          skip_column("created_by"), skip_column("updated_by"));

// A macro and not a string_view, because the queries below join it to other literals at compile
// time. Every piece but the last ends in a comma and a space; without them two names would run
// together. Each COALESCE needs its AS, since the mapping looks columns up by name. The order is
// free for the same reason: filing_status comes after updated_at here but much earlier in the
// struct. A `//` comment inside would swallow the rest, as the backslashes join the lines first.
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
// Shares the column list with kEmployeeSelect, so both feed the same mapping. The id is bound as
// parameter 1.
inline constexpr std::string_view kEmployeeById =
    "SELECT " VQ_EMPLOYEE_COLUMNS " FROM employees WHERE id = ?1";
// The pay lines of one employee, after the mapping.
inline constexpr std::string_view kEmployeePayLinesSelect =
    "SELECT class_id, account_id FROM employee_pay_lines WHERE employee_id = ?1 "
    "ORDER BY sort_order, id";

// The declared row map, by column name.
Result<Employee> map_employee_row(const db::Statement& st);

// The same, with the columns' positions kept from row to row of one statement: keep one
// EmployeeColumns beside the loop over a statement's rows.
using EmployeeColumns = record::ColumnPositions;
// Positions belong to one select list: last_name is fourth in kEmployeeSelect but may stand
// elsewhere in another query, so begin each statement with a fresh EmployeeColumns. The object is
// changed through the reference and must outlive the loop.
Result<Employee> map_employee_row_with(const db::Statement& st, EmployeeColumns& columns);

// The employee list's filter, written with every member, null when not given: a host reads the
// filter as a record of these members.
struct EmployeeFilter {
  std::optional<std::string> search;  // in first name, last name or e-mail
  std::optional<std::string> department;
  // Three states: true, false and not given. Test for presence first, as a plain truth test on the
  // optional would take a given false for true.
  std::optional<bool> is_active;
  // No default page or page size is set here; whoever runs the query has to handle their absence.
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
// Declared no_rows: the filter is a request, not something read from a table.
VQ_RECORD(EmployeeFilter, no_rows,
          VQ_OPT(search), VQ_OPT(department), VQ_OPT(is_active), VQ_OPT(page), VQ_OPT(per_page));

// One row of the employee list.
struct EmployeeListRow {
  // These names must be the result's column names. kEmployeeSelect cannot supply this row, as it
  // has no full_name; the list query has to produce that column itself.
  std::int64_t id = 0;
  std::optional<std::string> employee_number;
  std::string full_name;
  std::optional<std::string> email;
  std::optional<std::string> department;
  std::optional<std::string> job_title;
  PayType pay_type = PayType::Salary;
  double pay_rate = 0;
  bool is_active = true;
  // Text here, though Employee holds a kind. A stored "quarterly" can reach the list as it stands,
  // while Employee would show Biweekly; employment_type differs in the same way, but pay_type
  // above is still a kind.
  std::string pay_frequency;
  std::string employment_type;
  // Absent when the column is NULL. It is carried beside is_active, and nothing in this type makes
  // the two agree.
  std::optional<Date> termination_date;
};
// Read by column name.
VQ_REPLY(EmployeeListRow, query_rows,
         VQ_OUT(id), VQ_OUT(employee_number), VQ_OUT(full_name), VQ_OUT(email),
         VQ_OUT(department), VQ_OUT(job_title), VQ_OUT(pay_type), VQ_OUT(pay_rate),
         VQ_OUT(is_active), VQ_OUT(pay_frequency), VQ_OUT(employment_type),
         VQ_OUT(termination_date));

}  // namespace velquorn::models
