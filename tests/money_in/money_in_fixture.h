#pragma once
// The money-in tests' company: the invoice, payment and deposit commands in one table, the clock
// pinned to 2024-06-15, a customer with sent invoices to pay, a bank account, and the books
// checked against their invariants after every scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/json.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

class MoneyInTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::int64_t customer(std::string_view company_name);
  // A sent invoice of one line for `amount`, dated `date`, due 30 days later by default.
  std::int64_t invoice(std::int64_t customer_id, double amount, std::string_view date = "2024-06-01",
                       std::string_view due = "2024-07-01");
  // receive_customer_payment that must succeed.
  json receive(json payment);
  // A payment to Undeposited Funds with the applications given as (invoice, amount) pairs.
  json payment(double amount, json applications, json extra = json::object());
  std::int64_t expense_account(std::string_view number, std::string_view name);
  double balance_due(std::int64_t invoice_id);
  std::string status(std::int64_t invoice_id);
  // The rows that any refused write must leave alone.
  std::string footprint();

  std::int64_t acme = 0;
  std::int64_t bank = 0;
};

}  // namespace velquorn::test
