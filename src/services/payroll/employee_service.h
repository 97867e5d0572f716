#pragma once
// The employee roster's write and read side: the row writes with the state withholding
// certificate fields, the default wage split and the opening leave entries; the social security
// and bank numbers, cleaned, checked and stored in their protected form; the list.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/payroll/employee.h"

namespace velquorn::db {
class Connection;
class Database;
}  // namespace velquorn::db
namespace velquorn::security {
struct SessionKey;
}

namespace velquorn::employee_service {

using models::Employee;
using models::EmployeeListRow;

// --- certificate fields -------------------------------------------------------------------------

// Refuses (Validation) a state filing status outside its six words, negative allowances or
// exemption, a CT-W4 code or NJ-W4 letter outside its set, and an Arizona rate outside its eight.
Status validate_state_withholding_fields(const Employee& e);
// Refuses (Validation) a figure beyond its bound, naming it: the pay rate, the multipliers, the
// hours of leave and its accrual, the percentages and every amount of pay, benefit and
// withholding (common/money).
Status validate_employee_figures(const Employee& e);
// Writes the normalised certificate fields of the row; the caller holds the lock.
Status store_state_withholding_fields(db::Connection& c, std::int64_t id, const Employee& e);

// --- identifying numbers ------------------------------------------------------------------------

inline constexpr std::string_view kSsnRefused =
    "SSN must be 9 digits and cannot begin with 9, 000, or 666.";
inline constexpr std::string_view kRoutingRefused = "A bank routing number must be 9 digits.";

// The ASCII digits of each number; none when it was not given or held no digit.
struct EmployeeIdDigits {
  std::optional<std::string> ssn;
  std::optional<std::string> bank_routing_number;
  std::optional<std::string> bank_account_number;
};

// Takes the three numbers out of the record (leaving none in their place), keeps their digits
// and checks the SSN, then the routing number. A refusal is the bare sentence the user sees.
std::expected<EmployeeIdDigits, std::string> validate_employee_ids(Employee& e);

// What the numbers become in the row: each in its stored form (encrypted while encryption is
// on), with the last four digits kept plain.
struct StoredEmployeeIds {
  std::optional<std::string> ssn;
  std::optional<std::string> ssn_last_four;
  std::optional<std::string> bank_routing_number;
  std::optional<std::string> bank_account_number;
  std::optional<std::string> bank_account_last_four;
};
// Encrypts each given number with credential_service::encrypt_if_enabled; while encryption is
// on and no password is held that refuses, and nothing has been written.
Result<StoredEmployeeIds> protect_employee_ids(db::Database& db, const security::SessionKey& key,
                                               const EmployeeIdDigits& digits);
// Writes the stored numbers into the row; a number not given keeps the stored one.
Status write_employee_ids(db::Database& db, std::int64_t id, const StoredEmployeeIds& stored);
// protect_employee_ids then write_employee_ids.
Status store_employee_bank_and_ssn(db::Database& db, const security::SessionKey& key,
                                   std::int64_t id, const EmployeeIdDigits& digits);

// --- row writes ---------------------------------------------------------------------------------

// Default wage account, then the pay lines that differ from the employee's own class and
// account, without repeats, numbered 0, 1, 2 ... The caller holds the lock.
Status store_wage_account_and_pay_lines(db::Connection& c, std::int64_t id, const Employee& e);

// The row with its certificate fields, pay lines and opening leave entries; answers the new id.
// Bank numbers go in as NULL (written afterwards in their stored form).
Result<std::int64_t> insert_employee_row(db::Database& db, const Employee& e);
// Rewrites the row named by the record's id ("Employee ID required" without one), keeping the
// stored bank numbers, and records each changed leave balance in the leave ledger.
Status update_employee_row(db::Database& db, const Employee& e);

// The page's create and update: the checks, then the row and the numbers in one transaction, and
// the employee read back. Bank numbers are never in the reply.
Result<Employee> create_employee(db::Database& db, const security::SessionKey& key, Employee e);
Result<Employee> update_employee(db::Database& db, const security::SessionKey& key, Employee e);

// --- list ---------------------------------------------------------------------------------------

using models::EmployeeFilter;

// By last name, then first name; paged only when page or per_page is given.
Result<std::vector<EmployeeListRow>> query_employees(db::Database& db, const EmployeeFilter& f);

}  // namespace velquorn::employee_service
