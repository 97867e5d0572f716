#pragma once
// The invoice tests' company: a fresh database per test with the customer, invoice and late-fee
// commands in a table, the clock pinned to 2024-06-15, a customer ready to bill, and the books
// checked against their invariants after every scenario.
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
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

class InvoicesTest : public CompanyDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  Reply call(std::string_view name, json args = json::object()) {
    return call_command(table, states, name, std::move(args));
  }
  json ok(std::string_view name, json args = json::object()) {
    return call_ok(table, states, name, std::move(args));
  }
  std::string refused(std::string_view name, json args = json::object()) {
    return call_refused(table, states, name, std::move(args));
  }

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

  void exec(std::string_view sql) { exec_sql(*db, sql); }
  std::int64_t integer(std::string_view sql, std::optional<std::int64_t> p1 = std::nullopt,
                       std::optional<std::int64_t> p2 = std::nullopt) {
    return query_int(*db, sql, p1, p2);
  }
  double real(std::string_view sql, std::optional<std::int64_t> p1 = std::nullopt,
              std::optional<std::int64_t> p2 = std::nullopt) {
    return query_real(*db, sql, p1, p2);
  }
  std::optional<std::string> text(std::string_view sql, std::optional<std::int64_t> p1 = std::nullopt) {
    return query_text(*db, sql, p1);
  }
  // The net (debit - credit) posted to an account by number.
  double posted(std::string_view account_number);
  // Rows of a table, for "nothing was written" checks.
  std::int64_t count(std::string_view table_name);

  // Closes the books through the date and remembers what the closed period held.
  void close_books(std::string_view date);

  app::StateRegistry states;
  app::CommandTable table;
  std::optional<ClosedPeriodSnapshot> closed_snapshot;
  std::int64_t acme = 0;  // the customer the invoices bill
};

}  // namespace velquorn::test
