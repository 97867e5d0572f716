#pragma once
// The year-end W-2 tests' company: runs whose paychecks carry exactly the figures a case needs (see
// PayrollTest::pay_run), prior-system rows, and the report read back through the command.
#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "payroll/payroll_fixture.h"
#include "support/company_fixture.h"

namespace velquorn::test {

class W2Test : public PayrollTest {
 protected:
  void prior(std::int64_t employee_id, int year, const json& columns) {
    std::string names = "employee_id, tax_year, as_of";
    std::string values = fmt::format("{}, {}, '{}-06-30'", employee_id, year, year);
    for (const auto& [column, value] : columns.items()) {
      names += ", " + column;
      values += ", " + value.dump();
    }
    exec(fmt::format("INSERT INTO prior_payroll ({}) VALUES ({})", names, values));
  }
  json report(int year) { return ok("get_w2_report", {{"taxYear", year}}); }
  std::string path(std::string_view name) const { return (files.path() / name).string(); }
  static std::string read_file(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  TempDir files;

  // The report's employee with that last name, or null.
  static json of(const json& report, std::string_view last_name) {
    for (const auto& e : report["employees"])
      if (e["employee_last_name"] == last_name) return e;
    return nullptr;
  }
};

}  // namespace velquorn::test
