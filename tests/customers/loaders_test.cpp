// Reading one customer the way the sales documents do, an invoice's due date from the customer's
// terms, and the company settings as the sales documents read them.
#include <gtest/gtest.h>

#include <string>

#include "customers/customers_fixture.h"
#include "services/company/company_settings_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_service.h"

namespace velquorn::test {
namespace {

using LoadersTest = CustomersTest;

TEST_F(LoadersTest, OnlyAMissingCustomerIsNotFound) {
  auto missing = customer_service::load_customer(*db, 31);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), AppError::not_found("Customer 31 not found"));

  // A row that does not map (a NULL flag from another writer) is a database fault, not a
  // missing customer.
  exec("INSERT INTO customers (id, company_name, is_active) VALUES (32, 'Broken', NULL)");
  auto broken = customer_service::load_customer(*db, 32);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind, ErrorKind::Database);

  exec("INSERT INTO customers (id, company_name, payment_terms) VALUES (33, 'Fine', 2)");
  auto fine = customer_service::load_customer(*db, 33);
  ASSERT_TRUE(fine.has_value()) << fine.error().message;
  EXPECT_EQ(fine->payment_terms, 2);
  EXPECT_EQ(fine->billing_country, "US");  // the table's default, written by another writer
}

TEST_F(LoadersTest, TheDueDateCountsTheCustomersTermsInCalendarDays) {
  struct Case {
    std::optional<int> terms;  // nullopt: the customer has none
    const char* invoice_date;
    const char* due;
  };
  // The clock stands at 2024-06-15.
  const Case cases[] = {
      {30, "2024-01-31", "2024-03-01"},  // across a leap February
      {30, "2023-01-31", "2023-03-02"},
      {0, "2024-01-31", "2024-01-31"},
      {std::nullopt, "2024-12-15", "2025-01-14"},
      {-10, "2024-03-05", "2024-02-24"},
      {365, "2024-02-29", "2025-02-28"},
      {15, "", "2024-06-30"},
      {15, "2024-13-01", "2024-06-30"},
      {15, "June 1st", "2024-06-30"},
      {std::nullopt, "2024-02-30", "2024-07-15"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.invoice_date);
    json fields = {{"company_name", "Terms"}};
    // Negative terms only come in through set_customer_payment_terms.
    if (k.terms && *k.terms >= 0) fields["payment_terms"] = *k.terms;
    const auto id = customer(fields);
    if (k.terms && *k.terms < 0) ok("set_customer_payment_terms", {{"customerId", id}, {"terms", *k.terms}});
    auto due = invoice_service::compute_due_date(*db, id, k.invoice_date);
    ASSERT_TRUE(due.has_value()) << due.error().message;
    EXPECT_EQ(*due, k.due);
  }
  auto missing = invoice_service::compute_due_date(*db, 9999, "2024-01-01");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().to_string(), "Not found: Customer 9999 not found");
}

TEST_F(LoadersTest, CompanySettingsWithoutAHomeCurrencyDoNotLoad) {
  exec("UPDATE company_settings SET late_fee_repeat_days = 14, late_fee_grace_days = NULL");
  auto s = company_settings_service::load_company_settings(*db);
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(s->late_fee_repeat_days, 14);
  EXPECT_EQ(s->late_fee_grace_days, 0);

  exec("UPDATE company_settings SET currency_code = NULL");
  auto r = company_settings_service::load_company_settings(*db);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::Database);
}

}  // namespace
}  // namespace velquorn::test
