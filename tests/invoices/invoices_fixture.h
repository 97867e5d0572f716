#pragma once
// The invoice tests' company: a fresh database per test with the customer, invoice, late-fee and
// freight-tax commands in a table, the clock pinned to 2024-06-15, a customer ready to bill, and
// the books checked against their invariants after every scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_table.h"
#include "common/json.h"
#include "support/books_invariants.h"
#include "support/command_call.h"
#include "support/command_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

class InvoicesTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::int64_t customer(json fields);

  // One line: description, quantity, unit price, and any other line fields.
  static json line(std::string_view description, double quantity, double unit_price,
                   json extra = json::object());
  // An invoice of the test customer dated 2024-06-01, due 2024-07-01, with the lines and fields.
  json invoice(std::vector<json> lines, json extra = json::object()) const;
  // create_invoice that must succeed; the created invoice.
  json create(json inv, std::optional<std::vector<std::int64_t>> time_entries = std::nullopt);
  // record_payment that must succeed; the recorded payment.
  json pay(std::int64_t invoice_id, double amount, json extra = json::object());

  // A product with its stock tracked, its price and (optionally) its income account.
  std::int64_t product(std::string_view name, double on_hand, std::optional<std::string_view> income = {});
  // A rate of `percent` in a new jurisdiction that does or does not tax freight.
  std::int64_t tax_rate(std::string_view name, double percent, bool freight_taxable,
                        bool is_default = false);
  // A new account numbered `number` of the same type as the account numbered `like`.
  std::int64_t new_account(std::string_view number, std::string_view like);
  // A bank account posting to a new ledger account numbered `number`.
  std::int64_t bank_account(std::string_view number);


  // Closes the books through the date and remembers what the closed period held.
  void close_books(std::string_view date);

  std::optional<ClosedPeriodSnapshot> closed_snapshot;
  std::int64_t acme = 0;  // the customer the invoices bill
};

}  // namespace velquorn::test
