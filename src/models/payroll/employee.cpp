/*
 * Expands the definitions for the employee kinds and records, and turns database rows into
 * employees through record::map_row.
 */
#include "models/payroll/employee.h"

#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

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
  // Passed by address, so the caller's object carries the positions on to the next row.
  return record::map_row<Employee>(st, &columns);
}

}  // namespace velquorn::models
