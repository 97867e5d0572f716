#pragma once
// The year-end W-2 tests' company: processed runs and paychecks written by hand with exactly the
// figures a case needs (the pay-run rules of the invariants are off for them), prior-system
// rows, local-tax rows, and the report read back through the command.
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
  std::int64_t run(std::string_view pay_date, std::string_view status = "processed") {
    invariant_scope.pay_run_documents = false;
    exec(fmt::format("INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, "
                     "pay_date, status) VALUES ('H-{}', '{}', '{}', '{}', '{}')",
                     ++runs_, pay_date, pay_date, pay_date, status));
    return integer("SELECT MAX(id) FROM pay_runs");
  }
  // A paycheck with the given numeric columns; everything else at its default.
  std::int64_t paycheck(std::int64_t run_id, std::int64_t employee_id, const json& columns) {
    std::string names = "pay_run_id, employee_id";
    std::string values = fmt::format("{}, {}", run_id, employee_id);
    for (const auto& [column, value] : columns.items()) {
      names += ", " + column;
      values += ", " + value.dump();
    }
    exec(fmt::format("INSERT INTO payroll_items ({}) VALUES ({})", names, values));
    return integer("SELECT MAX(id) FROM payroll_items");
  }
  void prior(std::int64_t employee_id, int year, const json& columns) {
    std::string names = "employee_id, tax_year, as_of";
    std::string values = fmt::format("{}, {}, '{}-06-30'", employee_id, year, year);
    for (const auto& [column, value] : columns.items()) {
      names += ", " + column;
      values += ", " + value.dump();
    }
    exec(fmt::format("INSERT INTO prior_payroll ({}) VALUES ({})", names, values));
  }
  void local_tax_row(std::int64_t paycheck_id, std::int64_t tax_id, double wages, double tax,
                     bool employer_paid = false) {
    exec(fmt::format("INSERT INTO payroll_local_taxes (payroll_item_id, local_tax_id, taxable_wages, "
                     "tax_amount, is_employer_paid) VALUES ({}, {}, {}, {}, {})",
                     paycheck_id, tax_id, wages, tax, employer_paid ? 1 : 0));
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

 private:
  int runs_ = 0;
};

}  // namespace velquorn::test
