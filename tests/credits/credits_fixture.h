#pragma once
// The credits tests' company: customers with sent invoices, vendors with bills, a bank account,
// products and a tax rate, the credit, invoice, bill and opening-balance commands in one table,
// the clock pinned to 2024-06-15, and the books checked against their invariants after every
// scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/json.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn::test {

class CreditsTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::int64_t customer(std::string_view company_name, json extra = json::object());
  std::int64_t vendor(std::string_view company_name, json extra = json::object());
  // A sent invoice of one line for `amount`.
  std::int64_t invoice(std::int64_t customer_id, double amount, std::string_view date = "2024-06-01",
                       json extra = json::object());
  // An unpaid bill of one line on 6000 for `amount`.
  std::int64_t bill(std::int64_t vendor_id, double amount, std::string_view date = "2024-06-01",
                    json extra = json::object());
  std::int64_t product(std::string_view name, bool tracked, double on_hand,
                       std::optional<std::int64_t> expense_account = std::nullopt);
  std::int64_t tax_rate(std::string_view name, double rate, bool active = true);
  std::int64_t customer_credit(json credit);
  // An amount-only credit memo of 25.00 for Acme.
  std::int64_t customer_credit_memo();
  std::int64_t vendor_credit(json credit);
  double invoice_balance(std::int64_t id);
  std::string invoice_status(std::int64_t id);
  double bill_balance(std::int64_t id);
  std::string bill_status(std::int64_t id);
  double on_hand(std::int64_t product_id);
  // The rows any refused write must leave alone.
  std::string footprint();

  std::int64_t acme = 0;
  std::int64_t supplier = 0;
  std::int64_t bank = 0;
  std::int64_t jurisdiction = 0;
};

}  // namespace velquorn::test
