#pragma once
// The product tests' company: a fresh database per test with the product commands registered as
// the dispatcher runs them, the clock pinned, and the books checked against their invariants
// after every scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/command_table.h"
#include "common/json.h"
#include "models/catalog/product.h"
#include "support/books_invariants.h"
#include "support/command_call.h"
#include "support/command_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

class ProductsTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a command through its table entry: arguments decoded by key, reply as JSON text.
  app::CommandReply call(std::string_view name, json args) {
    return run_command(table, states, name, std::move(args));
  }
  // The rejection text of a command that must fail.
  std::string rejected(std::string_view name, json args) {
    return call_refused(table, states, name, std::move(args));
  }

  // Creates a product through create_product; answers its id.
  std::int64_t add_product(std::string name, double quantity = 0, double cost = 0,
                           bool tracked = true, std::optional<std::string> sku = std::nullopt);

  std::int64_t scalar_int(std::string_view sql, std::optional<std::int64_t> param = std::nullopt) {
    return query_int(*db, sql, param);
  }
  double scalar_real(std::string_view sql, std::optional<std::int64_t> param = std::nullopt) {
    return query_real(*db, sql, param);
  }
  std::optional<std::string> scalar_text(std::string_view sql,
                                         std::optional<std::int64_t> param = std::nullopt) {
    return query_text(*db, sql, param);
  }
  std::int64_t account_id(std::string_view number) { return test::account_id(*db, number); }

  // Makes the product's stock history look recorded at the given UTC time.
  void date_history(std::int64_t product_id, std::string_view adjusted_at);
  // Turns the company into an accountant's copy.
  void mark_accountant_copy();

  bool check_books_after = true;
};

}  // namespace velquorn::test
