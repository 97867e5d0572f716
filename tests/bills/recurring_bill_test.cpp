// Bills raised from a recurring template: the due date, the recomputed lines, the template moved
// on, and a refusal that leaves nothing behind.
#include <fmt/format.h>

#include "bills/bills_fixture.h"
#include "services/purchases/bill_service.h"

namespace velquorn::test {
namespace {

using RecurringBillTest = BillsTest;

// Builds the template in memory and hands it straight to the service, past the command's own
// checks. That is how an unreadable next date can reach the service at all.
models::RecurringBill template_for(std::int64_t id, std::int64_t vendor_id, std::int64_t account,
                                   std::optional<std::int32_t> due_days, std::string next) {
  models::RecurringBill r;
  // Must be the id of a stored row: the raise moves that row's dates, and the new bill links to
  // it.
  r.id = id;
  r.name = "Office rent";
  r.vendor_id = vendor_id;
  r.frequency = models::RecurrenceFrequency::Monthly;
  r.interval_count = 1;
  r.next_run_date = std::move(next);
  r.due_days = due_days;
  r.tax_amount = 1;
  models::BillLineItem l;
  l.account_id = account;
  l.description = "Rent";
  // 3 x 1.111 = 3.333, rounded to 3.33; with the tax of 1 the bill comes to 4.33.
  l.quantity = 3;
  l.unit_price = 1.111;
  l.line_total = 999;  // what the template stored does not count
  r.lines.push_back(l);
  return r;
}

TEST_F(RecurringBillTest, DueDatesLinesAndTheTemplatesNextRun) {
  const auto termed = vendor("Landlord", {{"payment_terms", 45}});
  const auto plain = vendor("Plain", {{"payment_terms", nullptr}});
  struct Case {
    std::int64_t vendor_id;
    std::optional<std::int32_t> due_days;
    std::string due;
  };
  // The template's own days come first, then the vendor's terms, then 30. From January 31 in a
  // leap year, 15 days reach February 15, 45 reach March 16 and 30 reach March 1.
  const Case cases[] = {
      {acme, 15, "2024-02-15"},
      {termed, std::nullopt, "2024-03-16"},
      {plain, std::nullopt, "2024-03-01"},
  };
  for (const auto& c : cases) {
    // The stored template_data holds no lines, so the line on the bill can come only from the
    // object passed in. Doubled braces are fmt's escape for {}.
    exec(fmt::format("INSERT INTO recurring_bills (name, vendor_id, next_run_date, template_data) VALUES "
                     "('Office rent', {}, '2024-01-31', '{{}}')",
                     c.vendor_id));
    // The newest row is the one just inserted, as earlier cases leave theirs in the table.
    const auto id = integer("SELECT MAX(id) FROM recurring_bills");
    auto made = bill_service::create_bill_from_recurring(
        *db, template_for(id, c.vendor_id, account("6200"), c.due_days, "2024-01-31"));
    // Stops before made is dereferenced, which is not allowed when it holds an error.
    ASSERT_TRUE(made.has_value()) << made.error().message;
    const auto bill = load(made->bill_id);
    EXPECT_EQ(bill["due_date"], c.due) << c.vendor_id;
    EXPECT_EQ(bill["bill_date"], "2024-01-31");
    EXPECT_DOUBLE_EQ(bill["line_items"][0]["line_total"].get<double>(), 3.33);
    EXPECT_DOUBLE_EQ(bill["total"].get<double>(), 4.33);
    EXPECT_DOUBLE_EQ(made->total, 4.33);
    EXPECT_EQ(integer("SELECT recurring_bill_id FROM bills WHERE id = ?1", made->bill_id), id);
    // January 31 moves to the last day of February, the 29th in 2024, and the date just billed
    // becomes the last run.
    EXPECT_EQ(text("SELECT next_run_date FROM recurring_bills WHERE id = ?1", id), "2024-02-29");
    EXPECT_EQ(text("SELECT last_run_date FROM recurring_bills WHERE id = ?1", id), "2024-01-31");
  }
  EXPECT_EQ(count("bills"), 3);
}

TEST_F(RecurringBillTest, RefusalsLeaveNeitherABillNorMovedDates) {
  exec(fmt::format("INSERT INTO recurring_bills (name, vendor_id, next_run_date, template_data) VALUES "
                   "('Office rent', {}, '2024-01-31', '{{}}')",
                   acme));
  const auto id = integer("SELECT MAX(id) FROM recurring_bills");
  auto unreadable = bill_service::create_bill_from_recurring(*db, template_for(id, acme, account("6200"), 10, "Jan 31"));
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().to_string(), "Validation error: \"Office rent\" has an unreadable next date");
  // Closed only after the first refusal, so that one comes from the date alone. January 31 lies
  // inside the closed period, so the second, with a readable date, is refused for that.
  close_books("2024-03-31");
  auto closed = bill_service::create_bill_from_recurring(*db, template_for(id, acme, account("6200"), 10, "2024-01-31"));
  // Checks that it was refused, without tying the test to the wording.
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(count("bills"), 0);
  // The dates stay put, so the same period can still be raised later.
  EXPECT_EQ(text("SELECT next_run_date FROM recurring_bills WHERE id = ?1", id), "2024-01-31");
  EXPECT_EQ(text("SELECT last_run_date FROM recurring_bills WHERE id = ?1", id), std::nullopt);
  // A refused raise uses up no bill number.
  EXPECT_EQ(ok("get_next_bill_number"), "BILL-0001");
}

}  // namespace
}  // namespace velquorn::test
