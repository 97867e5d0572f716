#pragma once
// The tax-form tests' company: the payroll fixture with paychecks written as plain rows, so a
// return's figures can be set to the cent. Such runs carry no entry of their own, so the books'
// pay-run and bill rules (which judge documents made by their services) are left out at the end;
// every other rule, the tax-form ones included, still runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/clock.h"
#include "payroll/payroll_fixture.h"

namespace velquorn::test {

class TaxFormTest : public PayrollTest {
 protected:
  void TearDown() override {
    if (db) {
      EXPECT_TRUE(books_invariants(*db, nullptr,
                                   {.bill_documents = false, .pay_run_documents = false}));
    }
    clock::set_fixed(std::nullopt);
  }

  // A pay run dated `pay_date` in `status`, without paychecks; its id.
  std::int64_t run(std::string_view pay_date, std::string_view status = "processed") {
    exec(fmt::format("INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, "
                     "pay_date, status) VALUES ('T-{}', '{}', '{}', '{}', '{}')",
                     ++runs_, pay_date, pay_date, pay_date, status));
    return integer("SELECT MAX(id) FROM pay_runs");
  }
  // A paycheck of the run with these payroll_items columns set (every other one at its default).
  std::int64_t paycheck(std::int64_t run_id, std::int64_t employee_id, const json& columns) {
    std::string names = "pay_run_id, employee_id", values = fmt::format("{}, {}", run_id, employee_id);
    for (const auto& [name, value] : columns.items()) {
      names += ", " + name;
      values += ", " + (value.is_string() ? "'" + value.get<std::string>() + "'" : value.dump());
    }
    exec(fmt::format("INSERT INTO payroll_items ({}) VALUES ({})", names, values));
    return integer("SELECT MAX(id) FROM payroll_items");
  }
  // A run of one paycheck.
  std::int64_t paid(std::string_view pay_date, std::int64_t employee_id, const json& columns,
                    std::string_view status = "processed") {
    return paycheck(run(pay_date, status), employee_id, columns);
  }
  void deposit(std::string_view type, double amount, std::string_view paid_on,
               std::string_view period_end) {
    exec(fmt::format("INSERT INTO tax_payments (tax_type, payment_date, amount, period_start, "
                     "period_end) VALUES ('{}', '{}', {}, '{}', '{}')",
                     type, paid_on, amount, paid_on, period_end));
  }
  void prior_payroll(std::int64_t employee_id, int year, std::string_view as_of) {
    exec(fmt::format("INSERT INTO prior_payroll (employee_id, tax_year, as_of) VALUES ({}, {}, '{}')",
                     employee_id, year, as_of));
  }

  int runs_ = 0;
};

}  // namespace velquorn::test
