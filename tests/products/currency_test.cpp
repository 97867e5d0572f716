// The exchange rate that applies between two currencies on a day, and the company's home currency.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "products/products_fixture.h"
#include "services/currency/currency_service.h"

namespace velquorn::test {
namespace {

class ExchangeRateTest : public ProductsTest {
 protected:
  void SetUp() override {
    ProductsTest::SetUp();
    // The stored zeros are damaged rows no writer makes (the books' rules would name them): the
    // look-up must pass over them all the same.
    check_books_after = false;
    exec("INSERT INTO exchange_rates (id, from_currency_code, to_currency_code, rate, effective_date, source) VALUES "
         "(1, 'EUR', 'USD', 1.10, '2024-01-01', 'manual'),"
         "(2, 'EUR', 'USD', 1.12, '2024-03-01', 'bank'),"
         "(3, 'USD', 'GBP', 0.8, '2024-01-01', 'manual'),"
         "(4, 'USD', 'EUR', 0.5, '2024-06-01', 'api'),"
         "(5, 'USD', 'JPY', 0, '2024-01-01', 'manual'),"
         "(6, 'CHF', 'USD', 1.05, '2024-01-01', 'manual'),"
         "(7, 'CHF', 'USD', 0, '2024-02-01', 'manual')");
  }
};

TEST_F(ExchangeRateTest, RateForADay) {
  struct Case {
    const char* from;
    const char* to;
    const char* date;
    std::optional<std::int64_t> id;  // none: the identity answer
    double rate;
    const char* effective;
    const char* source;
  } cases[] = {
      {"USD", "USD", "whenever", std::nullopt, 1.0, "whenever", "identity"},
      {"EUR", "USD", "2024-01-01", 1, 1.10, "2024-01-01", "manual"},
      {"EUR", "USD", "2024-02-29", 1, 1.10, "2024-01-01", "manual"},
      {"EUR", "USD", "2024-03-01", 2, 1.12, "2024-03-01", "bank"},
      {"EUR", "USD", "2030-01-01", 2, 1.12, "2024-03-01", "bank"},
      // The stored pair the other way round, inverted, with the codes as asked.
      {"GBP", "USD", "2024-05-05", 3, 1.25, "2024-01-01", "inverse:manual"},
      // The direct pair wins over a newer reversed one.
      {"EUR", "USD", "2024-07-01", 2, 1.12, "2024-03-01", "bank"},
      {"USD", "EUR", "2024-02-01", 1, 1 / 1.10, "2024-01-01", "inverse:manual"},
      {"USD", "EUR", "2024-06-01", 4, 0.5, "2024-06-01", "api"},
      // A newer stored zero is passed over for the usable rate before it, either way round.
      {"CHF", "USD", "2024-03-01", 6, 1.05, "2024-01-01", "manual"},
      {"USD", "CHF", "2024-03-01", 6, 1 / 1.05, "2024-01-01", "inverse:manual"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "->" + c.to + " " + c.date);
    auto r = currency_service::find_exchange_rate_for_date(*db, c.from, c.to, c.date);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(r->id, c.id);
    EXPECT_EQ(r->from_currency_code, c.from);
    EXPECT_EQ(r->to_currency_code, c.to);
    EXPECT_DOUBLE_EQ(r->rate, c.rate);
    EXPECT_EQ(r->effective_date, c.effective);
    EXPECT_EQ(r->source, c.source);
    EXPECT_EQ(r->created_at.has_value(), c.id.has_value());
  }

  struct Missing {
    const char* from;
    const char* to;
    const char* date;
  } missing[] = {
      {"EUR", "USD", "2023-12-31"},  // before the first rate
      {"eur", "USD", "2024-05-01"},  // codes are compared exactly
      {"usd", "USD", "2024-05-01"},  // not the same code either
      {"CAD", "USD", "2024-05-01"},
      {"EUR", "USD", ""},
      // A stored zero converts nothing either way: passed over, not inverted to infinity.
      {"JPY", "USD", "2024-02-01"},
      {"USD", "JPY", "2024-02-01"},
  };
  for (const auto& m : missing) {
    auto r = currency_service::find_exchange_rate_for_date(*db, m.from, m.to, m.date);
    ASSERT_FALSE(r.has_value()) << m.from << m.to << m.date;
    EXPECT_EQ(r.error().to_string(), std::string("Not found: No exchange rate found for ") + m.from + " to " + m.to +
                                         " on or before " + m.date);
  }
}

// A rate that cannot be read is the failure it is: reporting "no rate" would send the user off
// to enter one that is already there.
TEST_F(ExchangeRateTest, AFailingReadIsADatabaseErrorNotAMissingRate) {
  exec("ALTER TABLE exchange_rates RENAME TO exchange_rates_away");
  auto r = currency_service::find_exchange_rate_for_date(*db, "EUR", "USD", "2024-05-01");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(),
            "Database error: The action could not be finished because of a fault inside Velquorn.");
  // The identity answer never reads the table.
  auto same = currency_service::find_exchange_rate_for_date(*db, "USD", "USD", "2024-05-01");
  ASSERT_TRUE(same.has_value()) << same.error().to_string();
  EXPECT_EQ(same->rate, 1.0);
  EXPECT_EQ(same->source, "identity");
  exec("ALTER TABLE exchange_rates_away RENAME TO exchange_rates");
}

TEST_F(ExchangeRateTest, TheRecordAsJson) {
  auto identity = currency_service::find_exchange_rate_for_date(*db, "USD", "USD", "2024-05-01");
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(json(*identity).dump(),
            R"({"id":null,"from_currency_code":"USD","to_currency_code":"USD","rate":1.0,)"
            R"("effective_date":"2024-05-01","source":"identity","created_at":null})");
  currency_service::ExchangeRate infinite = *identity;
  infinite.rate = 1.0 / 0.0;
  EXPECT_TRUE(json(infinite)["rate"].is_null());

  const auto read = json::parse(R"({"from_currency_code":"CHF","to_currency_code":"USD","rate":1.1,)"
                                R"("effective_date":"2024-01-01","source":"manual","extra":1})")
                        .get<currency_service::ExchangeRate>();
  EXPECT_EQ(read.from_currency_code, "CHF");
  EXPECT_FALSE(read.id.has_value());
  const auto positional =
      json::parse(R"([7,"CHF","USD",1.1,"2024-01-01","manual",null])").get<currency_service::ExchangeRate>();
  EXPECT_EQ(positional.id, 7);
  EXPECT_EQ(positional.source, "manual");
  EXPECT_THROW(json::parse(R"({"from_currency_code":"CHF","to_currency_code":"USD","rate":1.1,)"
                           R"("effective_date":"2024-01-01"})")
                   .get<currency_service::ExchangeRate>(),
               std::exception);
}

using HomeCurrencyTest = ProductsTest;

TEST_F(HomeCurrencyTest, TheSettingsCodeOrUsd) {
  struct Case {
    const char* setup;
    const char* expected;
  } cases[] = {
      {"UPDATE company_settings SET currency_code = 'CAD' WHERE id = 1", "CAD"},
      {"UPDATE company_settings SET currency_code = 'EUR' WHERE id = 1", "EUR"},
      {"UPDATE company_settings SET currency_code = '' WHERE id = 1", "USD"},
      {"UPDATE company_settings SET currency_code = NULL WHERE id = 1", "USD"},
      {"DELETE FROM company_settings", "USD"},
  };
  for (const auto& c : cases) {
    exec(c.setup);
    EXPECT_EQ(currency_service::get_home_currency_code(*db), c.expected) << c.setup;
  }
}

}  // namespace
}  // namespace velquorn::test
