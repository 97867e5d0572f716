/*
 * Runs mappers, word readers and JSON writers over small inputs and checks the values or the
 * failure that comes back. The row tests insert into the fixture's database, fetch through
 * map_first with a query and a mapper, and look at the result's fields or its error kind. Fixed
 * assets and connector connections then go on to JSON, where key order and left-out keys matter.
 * The word tests need no database, and the bank balance tests use bare SELECTs with no table
 * behind them.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include "models/fixed_assets/fixed_asset.h"
#include "models/kind_words.h"
#include "models/sales_tax/sales_tax.h"
#include "models/web_connector/qbwc_connection.h"
#include "models/model_test_support.h"

using namespace velquorn;
using namespace velquorn::models;
using velquorn::test::exec;
using velquorn::test::keys_of;
using velquorn::test::map_first;
using velquorn::test::scalar_int;
using velquorn::test::shadow_table;

namespace {

class AssetRows : public test::CompanyDbTest {
 protected:
  // The base set-up has to run first, because it provides db and the accounts 1500 and 1510 looked
  // up here. Asset 1 gets two depreciation postings and asset 2 gets none, so the tests cover both
  // a sum over postings and a bare prior amount. The journal entries go in before the depreciation
  // rows that refer to them.
  void SetUp() override {
    CompanyDbTest::SetUp();
    const auto equipment = scalar_int(*db, "SELECT id FROM accounts WHERE account_number = '1500'");
    const auto accumulated =
        scalar_int(*db, "SELECT id FROM accounts WHERE account_number = '1510'");
    exec(*db, fmt::format("INSERT INTO fixed_assets (id, name, asset_account_id, "
                          "accumulated_account_id, expense_account_id, acquired_date, "
                          "in_service_date, cost, useful_life_months, prior_depreciation) VALUES "
                          "(1, 'Press', {0}, {1}, {1}, '2023-01-01', '2023-01-15', 1000.00, 60, "
                          "100.25), (2, 'Van', {0}, {1}, {1}, '2023-02-01', '2023-02-01', 500, 36, "
                          "10.005)",
                          equipment, accumulated));
    exec(*db, "INSERT INTO journal_entries (id, entry_number, entry_date) VALUES "
              "(1, 'JE-1', '2023-01-31'), (2, 'JE-2', '2023-02-28')");
    exec(*db, "INSERT INTO fixed_asset_depreciation (asset_id, period_end, amount, "
              "journal_entry_id) VALUES (1, '2023-01-31', 50.10, 1), (1, '2023-02-28', 25.20, 2)");
  }
};

// Accumulated is the prior depreciation plus the postings: 100.25 + 50.10 + 25.20 = 175.55, which
// leaves 1000 - 175.55 = 824.45. The comparison is exact, so leftover binary fractions from the
// sum would fail it. Asset 2 shows the rounding: 10.005 becomes 10.01, and the book value is 500 -
// 10.01 = 489.99, so the two still add up to the cost. With no postings, depreciated_through is
// empty while the prior amount still counts.
TEST_F(AssetRows, AccumulatedAndBookValueAreInCents) {
  auto a = map_first(*db, kFixedAssetById, map_fixed_asset_row, std::int64_t{1});
  ASSERT_TRUE(a) << a.error().message;
  EXPECT_EQ(a->accumulated, 175.55);
  EXPECT_EQ(a->book_value, 824.45);
  EXPECT_EQ(a->depreciated_through, "2023-02-28");
  EXPECT_EQ(a->method, "straight_line");
  EXPECT_EQ(a->status, "active");

  auto nothing_posted = map_first(*db, kFixedAssetById, map_fixed_asset_row, std::int64_t{2});
  ASSERT_TRUE(nothing_posted) << nothing_posted.error().message;
  EXPECT_EQ(nothing_posted->accumulated, 10.01);
  EXPECT_EQ(nothing_posted->book_value, 489.99);
  EXPECT_EQ(nothing_posted->depreciated_through, std::nullopt);

  const json j = *a;
  EXPECT_EQ(keys_of(j).size(), 21u);
  EXPECT_EQ(keys_of(j)[18], "accumulated");
  EXPECT_EQ(keys_of(j).back(), "depreciated_through");
}

TEST_F(AssetRows, RequiredColumnsFail) {
  shadow_table(*db, "fixed_assets");
  for (const char* update :
       {"name = NULL", "cost = NULL", "useful_life_months = 12.5", "status = NULL",
        "asset_account_id = NULL", "in_service_date = NULL", "disposal_proceeds = 'x'"}) {
    // Refilling the shadow copy from main before each update means a row carries one defect at a
    // time. Without it, the first NULL would stay and make the later cases fail for the wrong
    // reason.
    exec(*db, "DELETE FROM fixed_assets");
    exec(*db, "INSERT INTO fixed_assets SELECT * FROM main.fixed_assets");
    exec(*db, std::string("UPDATE fixed_assets SET ") + update + " WHERE id = 2");
    auto a = map_first(*db, kFixedAssetById, map_fixed_asset_row, std::int64_t{2});
    ASSERT_FALSE(a) << update;
    EXPECT_EQ(a.error().kind, ErrorKind::Database);
  }
}

class ConnectionRows : public test::CompanyDbTest {};

// An empty password and a NULL one both read as no password. The flag here is true for anything
// but zero, unlike the customer flags, where 2 reads as false. Connection 3 holds 2147483648, one
// more than a signed 32-bit integer can take.
TEST_F(ConnectionRows, PasswordPresenceAndNonZeroFlags) {
  exec(*db, "INSERT INTO qbwc_connections (id, app_name, app_url, username, password, "
            "run_every_minutes, is_active) VALUES "
            "(1, 'Sync', 'https://a.test', 'u', '', NULL, 2), "
            "(2, 'Sync 2', 'https://b.test', 'u', NULL, 15, 0), "
            "(3, 'Sync 3', 'https://c.test', 'u', 'ENC:secret', 2147483648, 1)");
  auto one = map_first(*db, kQbwcConnectionById, map_row<QbwcConnection>, std::int64_t{1});
  ASSERT_TRUE(one) << one.error().message;
  EXPECT_FALSE(one->has_password);
  EXPECT_TRUE(one->is_active);  // 2 is active
  EXPECT_EQ(one->run_every_minutes, std::nullopt);

  auto two = map_first(*db, kQbwcConnectionById, map_row<QbwcConnection>, std::int64_t{2});
  ASSERT_TRUE(two) << two.error().message;
  EXPECT_FALSE(two->has_password);
  EXPECT_FALSE(two->is_active);
  EXPECT_EQ(two->run_every_minutes, 15);

  // A run interval beyond 32 bits fails the row.
  auto three = map_first(*db, kQbwcConnectionById, map_row<QbwcConnection>, std::int64_t{3});
  ASSERT_FALSE(three);
  EXPECT_EQ(three.error().kind, ErrorKind::Database);
  // Only the interval changes, so the row loading now shows that the interval alone made it fail
  // before.
  exec(*db, "UPDATE qbwc_connections SET run_every_minutes = 60 WHERE id = 3");
  three = map_first(*db, kQbwcConnectionById, map_row<QbwcConnection>, std::int64_t{3});
  ASSERT_TRUE(three) << three.error().message;
  EXPECT_TRUE(three->has_password);

  // Neither the key nor the stored password text may reach the JSON; has_password is all a reader
  // learns.
  const json j = *three;
  EXPECT_EQ(keys_of(j).size(), 15u);
  EXPECT_FALSE(j.contains("password"));
  EXPECT_EQ(j.dump().find("secret"), std::string::npos);
}

TEST(KindWords, ReadersCompareExactlyOrLowerCasedAndFallBack) {
  using Reader = std::function<std::string_view(std::string_view)>;
  // Turns a parser for one enum into a text-to-text function, so parsers with different result
  // types fit in one table. The view is compared after the call has returned, so as_str has to
  // hand out text that outlives the enum value.
  auto via = [](auto parse) -> Reader {
    return [parse](std::string_view t) { return as_str(parse(t)); };
  };
  // Some readers match exactly and others lower-case first: "Closed" as a sales order gives
  // "open", while "RECEIVED" as a purchase order gives "received". An unknown word is no error but
  // gives that reader's fallback, such as "draft", "unpaid" or "other". Lower-casing goes beyond
  // ASCII, yet accents are not stripped, so a C with a cedilla does not match "checking".
  struct Case {
    Reader read;
    const char* text;
    const char* expected;
  } cases[] = {
      {via(parse_sales_order_status), "closed", "closed"},
      {via(parse_sales_order_status), "Closed", "open"},
      {via(parse_sales_order_status), "canceled", "open"},
      {via(parse_sales_order_status), "", "open"},
      {via(parse_purchase_order_status), "RECEIVED", "received"},
      {via(parse_purchase_order_status), "canceled", "draft"},
      {via(parse_purchase_order_status), "", "draft"},
      {via(parse_bill_status), "Paid", "paid"},
      {via(parse_bill_status), "settled", "unpaid"},
      {via(parse_bill_status), "PA\u0130D", "paid"},  // CAPITAL I WITH DOT ABOVE lower-cases to i
      {via(parse_bank_account_type), "Credit", "credit_card"},
      {via(parse_bank_account_type), "CreditCard", "credit_card"},
      {via(parse_bank_account_type), "credit_card", "credit_card"},
      {via(parse_bank_account_type), "brokerage", "other"},
      {via(parse_bank_account_type), "CHEC\u212AING", "checking"},  // KELVIN SIGN lower-cases to k
      {via(parse_bank_account_type), "\u00C7hecking", "other"},
      {via(parse_bank_account_type), "\u017Favings", "other"},  // LONG S is lower-case already
      {via(parse_reconciliation_status), "Matched", "matched"},
      {via(parse_reconciliation_status), "cleared", "unreconciled"},
      {via(parse_mileage_status), "Approved", "pending"},
      {via(parse_mileage_status), "reimbursed", "reimbursed"},
      {via(parse_receipt_status), "DISCARDED", "discarded"},
      {via(parse_sales_tax_filing_status), "Filed", "filed"},
      {via(parse_jurisdiction_type), "County", "county"},
      {via(parse_jurisdiction_type), "district", "state"},
      {via(parse_filing_frequency), "Annual", "annual"},
      {via(parse_filing_frequency), "yearly", "monthly"},
      {via(parse_state_tax_type), "flat rate", "flat_rate"},
      {via(parse_state_tax_type), "none", "flat_rate"},
      {via(parse_state_tax_type), "No_Tax", "no_tax"},
      {via(parse_state_tax_type), "BRAC\u212AETED", "bracketed"},
  };
  for (const auto& k : cases) EXPECT_EQ(k.read(k.text), k.expected) << k.text;
}

TEST(KindWords, JsonFormsAreTheWords) {
  EXPECT_EQ(json(BankAccountType::CreditCard), "credit_card");
  BankAccountType t{};
  ASSERT_TRUE(read_input(json("CreditCard"), t));  // the page's text goes through the reader
  EXPECT_EQ(t, BankAccountType::CreditCard);
  // A number is refused outright, whereas an unknown text would get the fallback.
  EXPECT_FALSE(read_input(json(3), t));
}

class BankBalance : public test::CompanyDbTest {};

// A live balance that is absent, NULL or text gives way to current_balance. The last check has an
// unreadable live value and no second column, so nothing is left to fall back on and the row
// fails.
TEST_F(BankBalance, LiveBalanceWithCurrentBalanceAsFallBack) {
  struct Case {
    const char* select;
    double expected;
  } cases[] = {
      {"SELECT 12.5 AS live_balance, 3 AS current_balance", 12.5},
      {"SELECT 3 AS current_balance", 3.0},
      {"SELECT 'n/a' AS live_balance, 4.25 AS current_balance", 4.25},
      {"SELECT NULL AS live_balance, 7 AS current_balance", 7.0},
  };
  for (const auto& k : cases) {
    auto v = map_first(*db, k.select, read_bank_account_balance);
    ASSERT_TRUE(v) << k.select;
    EXPECT_EQ(*v, k.expected) << k.select;
  }
  EXPECT_FALSE(map_first(*db, "SELECT 'n/a' AS live_balance", read_bank_account_balance));
}

}  // namespace
