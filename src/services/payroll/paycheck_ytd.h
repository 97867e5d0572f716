#pragma once
// The year-to-date wages a paycheck is figured from: what processed runs and the prior payroll
// already paid the employee in the year.
#include <cstdint>
#include <map>
#include <string_view>

#include "common/error.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::paycheck_service {

// The employee's wages of the year (four-character year text) on processed runs and in prior
// payroll: gross less pre-tax premiums and HSA, and Medicare wages; read in one statement.
struct YtdWages {
  double gross = 0;
  double medicare = 0;
};
Result<YtdWages> query_ytd_wages(db::Database& db, std::int64_t employee_id,
                                 std::string_view year);
// Every employee's wages of the year in two statements, each sum added up in the order of the
// rows' ids, as the one employee's statement adds them; an employee without wages has no entry.
Result<std::map<std::int64_t, YtdWages>> query_ytd_wages_of_year(db::Database& db,
                                                                 std::string_view year);

}  // namespace velquorn::paycheck_service
