#pragma once
// The tax-form tests' company: the payroll fixture, with runs whose paychecks carry the figures a
// return needs to the cent (see PayrollTest::pay_run), tax deposits and prior-system rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "payroll/payroll_fixture.h"

namespace velquorn::test {

class TaxFormTest : public PayrollTest {
 protected:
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

};

}  // namespace velquorn::test
