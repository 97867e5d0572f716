#pragma once
// The sales tax tests' company: a fresh database per test with the sales-tax commands in a
// table, and short ways to lay down jurisdictions, rates and the sales documents whose tax rows
// the report reads (hand-made rows, so the report's figures can be set to the cent).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "db/database.h"
#include "support/command_fixture.h"

namespace velquorn::test {

class SalesTaxTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A jurisdiction through create_tax_jurisdiction; `fields` override the defaults.
  std::int64_t jurisdiction(std::string_view name, json fields = json::object());
  // A tax rate row; a default when `is_default`.
  std::int64_t rate(std::string_view name, double percent, std::optional<std::int64_t> jurisdiction_id,
                    bool is_default = false, bool is_active = true);
  std::int64_t customer(std::optional<std::int64_t> tax_rate_id = std::nullopt);

  // A posted invoice (an entry row of its own, status "sent") whose net is total - tax.
  std::int64_t invoice(std::int64_t customer_id, std::string_view date, double total, double tax,
                       std::optional<std::int64_t> tax_rate_id = std::nullopt,
                       std::string_view status = "sent", bool posted = true);
  void invoice_tax(std::int64_t invoice_id, std::int64_t jurisdiction_id, double taxable, double tax,
                   std::string_view date);
  std::int64_t cash_sale(std::int64_t customer_id, std::string_view date, double amount, double tax,
                         bool voided = false);
  void cash_sale_tax(std::int64_t receipt_id, std::int64_t jurisdiction_id, double taxable,
                     double tax, std::string_view date);
  std::int64_t credit(std::int64_t customer_id, std::string_view date, double amount, double tax,
                      bool write_off = false);
  void credit_tax(std::int64_t credit_id, std::int64_t jurisdiction_id, double taxable, double tax,
                  std::string_view date);

  // Runs one statement with the given values bound to ?1, ?2, ...; answers the last row id.
  template <class... A>
  std::int64_t insert(std::string_view sql, const A&... args);

  // Set by a test whose scenario posts through the books, so that they are checked at the end.
  bool check_books = false;
  int serial = 0;
};

template <class... A>
std::int64_t SalesTaxTest::insert(std::string_view sql, const A&... args) {
  auto c = db->lock();
  auto st = c.prepare(sql);
  EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().message);
  if (!st) return 0;
  st->bind_all(args...);
  auto r = st->run();
  EXPECT_TRUE(r.has_value()) << sql << ": " << (r ? "" : r.error().message);
  return c.last_insert_rowid();
}

}  // namespace velquorn::test
