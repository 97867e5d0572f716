// Recurring bill templates through their commands: the checks a template passes before it is
// stored, the lines as they are stored, raising the next period, catching up missed periods one
// bill each and at most 36 a call, and deleting a template without losing its bills.
#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "bills/bills_fixture.h"
#include "common/clock.h"
#include "common/dates.h"

namespace velquorn::test {
namespace {

// Sets the clock to noon, so the date holds even if it is read some hours to either side. A day
// that does not parse fails the test and returns before the clock is touched.
void pin(std::string_view day) {
  const auto d = dates::parse(day);
  ASSERT_TRUE(d) << day;
  clock::set_fixed(std::chrono::sys_days(*d) + std::chrono::hours(12));
}

class RecurringBills : public BillsTest {
 protected:
  // The line_total of 0 and line_order of 7 are deliberately not what gets stored: the command
  // works out both again, as the stored-lines test shows.
  json template_line(std::string_view description, double quantity, double price,
                     json extra = json::object()) {
    json l = {{"account_id", account("6400")}, {"description", description}, {"quantity", quantity},
              {"unit_price", price}, {"line_total", 0}, {"line_order", 7}};
    l.update(extra);
    return l;
  }
  // A template that passes every check, so that a case fails for the one field it changes. An
  // extra "lines" replaces the whole array instead of adding to it. The spaces in the name are
  // trimmed when it is stored.
  json recurring(std::string next, json extra = json::object()) {
    json r = {{"name", "  Office rent "}, {"vendor_id", acme}, {"next_run_date", next},
              {"lines", json::array({template_line("Rent", 1, 1200)})}};
    r.update(extra);
    return r;
  }
  // Within this fixture the name create makes a template and hides the create that other tests use
  // for bills.
  json create(std::string next, json extra = json::object()) {
    return ok("create_recurring_bill", {{"recurring", recurring(std::move(next), std::move(extra))}});
  }
  // Keeps the order in which the bills were raised, so comparisons check the sequence as well as
  // the dates.
  std::vector<std::string> dates_of(const json& raised) {
    std::vector<std::string> out;
    for (const auto& g : raised) out.push_back(g["bill_date"].get<std::string>());
    return out;
  }
  // A NULL column reads as "-", which keeps it apart from an empty string. The column name is
  // formatted into the SQL because a bound parameter can't stand for an identifier; the id is
  // bound.
  std::string column(std::string_view name, std::int64_t id) {
    return text(fmt::format("SELECT COALESCE({}, '-') FROM recurring_bills WHERE id = ?1", name), id).value_or("");
  }
};

TEST_F(RecurringBills, ATemplateIsCheckedBeforeAnythingIsStored) {
  auto with = [&](json extra) { return json{{"recurring", recurring("2025-01-31", std::move(extra))}}; };
  // Badly written dates fail while the arguments are read, the other rules afterwards, hence the
  // two openings. In the largest line each factor is within its own limit, but 999,999,999 x
  // 999,999 is nearly 10^15, far above the limit for a line total. A tax of -1e308 is reported as
  // negative, not as too large. An expected text ending in ": " is just the opening of the
  // message.
  const struct {
    json args;
    std::string said;
  } cases[] = {
      {with({{"name", "   "}}), "Validation error: Give the recurring bill a name, e.g. \"Office rent\""},
      {with({{"vendor_id", 999}}), "Validation error: Choose the vendor the bill comes from"},
      {with({{"next_run_date", "  "}}), "invalid args `recurring` for command `create_recurring_bill`: Next run date must be a date written YYYY-MM-DD, not \"  \"."},
      {with({{"next_run_date", "2025/01/31"}}), "invalid args `recurring` for command `create_recurring_bill`: Next run date must be a date written YYYY-MM-DD, not \"2025/01/31\"."},
      {with({{"next_run_date", "2025-13-01"}}),
       "invalid args `recurring` for command `create_recurring_bill`: Next run date must be a date written YYYY-MM-DD, not \"2025-13-01\"."},
      {with({{"end_date", "2025-01-05-1"}}), "invalid args `recurring` for command `create_recurring_bill`: End date must be a date written YYYY-MM-DD, not \"2025-01-05-1\"."},
      {with({{"end_date", " 2025-01-05"}}), "invalid args `recurring` for command `create_recurring_bill`: End date must be a date written YYYY-MM-DD, not \" 2025-01-05\"."},
      {with({{"next_run_date", "2025-1-5"}}), "invalid args `recurring` for command `create_recurring_bill`: Next run date must be a date written YYYY-MM-DD, not \"2025-1-5\"."},
      {with({{"interval_count", 0}}), "Validation error: Repeat every 1 or more periods"},
      {with({{"lines", json::array()}}), "Validation error: A recurring bill needs at least one line"},
      {with({{"lines", json::array({template_line("Rent", 1, 5), template_line(" ", 1, 5)})}}),
       "Validation error: Every line needs an account and a description"},
      {with({{"lines", json::array({template_line("Rent", 1, 5, {{"account_id", 0}})})}}),
       "Validation error: Every line needs an account and a description"},
      {with({{"due_days", -1}}), "Validation error: Days until due cannot be negative"},
      // Figures no generated bill could carry.
      {with({{"tax_amount", 1e308}}), "Validation error: Tax amount must be a number no larger than 999,999,999,999.99 either way"},
      {with({{"tax_amount", 9.2e18}}), "Validation error: Tax amount must be a number no larger than 999,999,999,999.99 either way"},
      {with({{"tax_amount", -1e308}}), "Validation error: Tax amount cannot be negative"},
      {with({{"lines", json::array({template_line("Rent", 1e12, 1e12)})}}), "Validation error: Quantity must be a number no larger than 999,999,999 either way"},
      {with({{"lines", json::array({template_line("Rent", 1, 1e308)})}}), "Validation error: Unit price must be a number no larger than 999,999,999,999.99 either way"},
      {with({{"lines", json::array({template_line("Rent", 999'999'999, 999'999)})}}),
       "Validation error: Line total must be a number no larger than 999,999,999,999.99 either way"},
      {with({{"frequency", "Monthly"}}), "invalid args `recurring` for command `create_recurring_bill`: "},
      {with({{"lines", json::array({json{{"account_id", 1}, {"description", "x"}, {"quantity", 1}, {"unit_price", 1}}})}}),
       "invalid args `recurring` for command `create_recurring_bill`: "},
  };
  for (const auto& c : cases) {
    const std::string said = refused("create_recurring_bill", c.args);
    EXPECT_TRUE(said.starts_with(c.said)) << said;
    // Where the expected text is complete, the whole message must match. The two open-ended cases,
    // the capitalised frequency and the line without its total and order, stop at the prefix.
    if (!c.said.ends_with(": ")) {
      EXPECT_EQ(said, c.said);
    }
  }
  // One count after all the cases is enough, since any template that got through would still be
  // there.
  EXPECT_EQ(count("recurring_bills"), 0);

  // Update: no id, then a valid record with an unknown id, then an invalid one (checked first).
  EXPECT_EQ(refused("update_recurring_bill", {{"recurring", recurring("2025-01-31")}}),
            "Validation error: Recurring bill id required");
  EXPECT_EQ(refused("update_recurring_bill", {{"recurring", recurring("2025-01-31", {{"id", 99}})}}),
            "Not found: Recurring bill 99 not found");
  // Both the id and the interval are wrong here. The interval is reported, so the record is
  // checked before the row is looked up.
  EXPECT_EQ(refused("update_recurring_bill",
                    {{"recurring", recurring("2025-01-31", {{"id", 99}, {"interval_count", -2}})}}),
            "Validation error: Repeat every 1 or more periods");
}

TEST_F(RecurringBills, LinesAreStoredWithTheirTotalsAndOrderRecomputed) {
  // An end date of nothing but spaces means no end, whereas one with a space before a real date is
  // refused. 3 x 33.333 = 99.999 is rounded to 100.00.
  const json made = create("2025-03-10", {{"tax_amount", 5},
                                          {"end_date", "   "},
                                          {"lines", json::array({template_line("Rent", 1, 100), template_line("Parking", 3, 33.333)})}});
  const auto id = made["id"].get<std::int64_t>();
  EXPECT_EQ(made["name"], "Office rent");
  EXPECT_TRUE(made["end_date"].is_null());
  EXPECT_EQ(made["vendor_name"], "Acme Supply");
  // 100 + 100 + 5 tax.
  EXPECT_DOUBLE_EQ(made["total"].get<double>(), 205.0);
  // Compares the stored text exactly, so renaming or reordering a field, or writing 1 in place of
  // 1.0, fails here. The totals and the orders 0 and 1 have replaced the 0 and 7 that were sent.
  // Doubled braces are fmt's escape for a literal one, and {0} puts the same account id into both
  // lines.
  EXPECT_EQ(column("template_data", id),
            fmt::format("{{\"lines\":[{{\"id\":null,\"bill_id\":null,\"account_id\":{0},\"account_name\":null,"
                        "\"description\":\"Rent\",\"quantity\":1.0,\"unit_price\":100.0,\"line_total\":100.0,"
                        "\"line_order\":0,\"class_id\":null,\"location_id\":null,\"product_id\":null}},"
                        "{{\"id\":null,\"bill_id\":null,\"account_id\":{0},\"account_name\":null,"
                        "\"description\":\"Parking\",\"quantity\":3.0,\"unit_price\":33.333,\"line_total\":100.0,"
                        "\"line_order\":1,\"class_id\":null,\"location_id\":null,\"product_id\":null}}]}}",
                        account("6400")));
  // Goes from the stored template to a real bill, which shows that the text above can be read back
  // with its amounts intact.
  const json raised = ok("generate_next_recurring_bill", {{"id", id}});
  const json bill = load(raised["bill_id"].get<std::int64_t>());
  EXPECT_DOUBLE_EQ(bill["subtotal"].get<double>(), 200.0);
  EXPECT_DOUBLE_EQ(bill["tax_amount"].get<double>(), 5.0);
  EXPECT_DOUBLE_EQ(bill["total"].get<double>(), 205.0);
  // 21 days are left in March after the 10th, and 9 more reach April 9.
  EXPECT_EQ(bill["due_date"], "2025-04-09") << "30 days when neither template nor vendor says";

  // Text that is not the lines JSON reads as no lines, and the list still answers.
  exec("UPDATE recurring_bills SET template_data = '{\"rows\": []}'");
  const json listed = ok("list_recurring_bills");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["lines"], json::array());
  // With no lines left, the tax of 5 is the whole total.
  EXPECT_DOUBLE_EQ(listed[0]["total"].get<double>(), 5.0);
}

TEST_F(RecurringBills, ACatchUpRaisesEachMissedPeriodUpToItsEnd) {
  // The last day of a month stays the last day: January 31 goes to February 28 and then March 31,
  // and November 30 goes by way of February 28 to May 31. A bill dated on the end date is still
  // raised, and the next date moves past it. A date equal to today is due; tomorrow's is not.
  const struct {
    const char* frequency;
    const char* next;
    std::optional<const char*> end;
    const char* today;
    std::vector<std::string> bills;
    const char* next_after;
  } cases[] = {
      {"monthly", "2025-01-31", std::nullopt, "2025-04-15", {"2025-01-31", "2025-02-28", "2025-03-31"}, "2025-04-30"},
      {"monthly", "2025-01-31", "2025-02-28", "2025-04-15", {"2025-01-31", "2025-02-28"}, "2025-03-31"},
      {"quarterly", "2024-11-30", std::nullopt, "2025-03-01", {"2024-11-30", "2025-02-28"}, "2025-05-31"},
      {"weekly", "2025-03-01", std::nullopt, "2025-03-01", {"2025-03-01"}, "2025-03-08"},
      {"yearly", "2025-03-02", std::nullopt, "2025-03-01", {}, "2025-03-02"},
  };
  for (const auto& c : cases) {
    // The clock is set before the template is made and caught up, as it decides which periods
    // count as missed.
    pin(c.today);
    json extra = {{"frequency", c.frequency}};
    // The key is left out altogether when the case has no end date.
    if (c.end) extra["end_date"] = *c.end;
    const auto id = create(c.next, extra)["id"].get<std::int64_t>();
    const json raised = ok("generate_due_recurring_bills");
    EXPECT_EQ(dates_of(raised), c.bills) << c.frequency << " " << c.next;
    EXPECT_EQ(column("next_run_date", id), c.next_after) << c.frequency << " " << c.next;
    // An empty vector has no back(), and the yearly case raises nothing.
    if (!c.bills.empty()) {
      EXPECT_EQ(column("last_run_date", id), c.bills.back());
    }
    // In the case with an end date the next date, March 31, is before today, April 15. The end
    // date alone keeps the second call from raising another bill.
    EXPECT_EQ(ok("generate_due_recurring_bills"), json::array()) << "nothing is left due";
    for (const auto& g : raised) EXPECT_EQ(g["recurring_bill_id"], id);
    // Each catch-up covers all stored templates, so this one must go before the next case counts
    // its bills.
    ok("delete_recurring_bill", {{"id", id}});
  }
}

TEST_F(RecurringBills, AFarBehindTemplateIsCaughtUpThirtySixBillsACall) {
  pin("2025-10-28");
  // 300 / 7 gives 42 whole weeks, and with the first day itself that makes 43 bills, the last
  // dated 2025-10-22.
  const auto id = create("2025-01-01", {{"frequency", "weekly"}})["id"].get<std::int64_t>();  // 300 days back
  // The limit stops partway through one template. The next call carries on from the stored next
  // date, so 36 + 7 = 43 with no period raised twice.
  EXPECT_EQ(ok("generate_due_recurring_bills").size(), 36u);
  EXPECT_EQ(ok("generate_due_recurring_bills").size(), 7u);
  EXPECT_EQ(ok("generate_due_recurring_bills").size(), 0u);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bills WHERE recurring_bill_id = ?1", id), 43);
  // One week after the last bill and one day after the pinned date, which is why the third call
  // found nothing.
  EXPECT_EQ(column("next_run_date", id), "2025-10-29");
}

TEST_F(RecurringBills, PausedEndedAndFutureTemplatesAndTheRaiseOfOne) {
  pin("2025-03-20");
  // Its date has passed, so being inactive is what keeps it out of the catch-up.
  const auto paused = create("2025-03-01", {{"is_active", false}})["id"].get<std::int64_t>();
  // Starts and ends on the same day, which allows exactly one bill.
  const auto ending = create("2025-03-10", {{"end_date", "2025-03-10"}})["id"].get<std::int64_t>();
  const auto future = create("2025-04-01")["id"].get<std::int64_t>();
  const json raised = ok("generate_due_recurring_bills");
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0]["recurring_bill_id"], ending);
  EXPECT_EQ(raised[0]["name"], "Office rent");
  // Raising a single template by id ignores both the active flag and the clock: the paused one and
  // the one dated in the future each give their next bill.
  EXPECT_EQ(ok("generate_next_recurring_bill", {{"id", paused}})["bill_date"], "2025-03-01");
  EXPECT_EQ(ok("generate_next_recurring_bill", {{"id", future}})["bill_date"], "2025-04-01");
  EXPECT_EQ(column("next_run_date", future), "2025-05-01");
  // Read just before the refusal, so that an equal value afterwards shows the row was not written
  // even in passing.
  const auto version = integer("SELECT row_version FROM recurring_bills WHERE id = ?1", ending);
  // The bill for March 10 moved the next date to April 10, beyond the end. Unlike the pause, the
  // end date does bind a raise by id.
  EXPECT_EQ(refused("generate_next_recurring_bill", {{"id", ending}}),
            "Validation error: \"Office rent\" ended on 2025-03-10; there is no next bill to raise.");
  EXPECT_EQ(integer("SELECT row_version FROM recurring_bills WHERE id = ?1", ending), version);
  EXPECT_EQ(refused("generate_next_recurring_bill", {{"id", 404}}), "Not found: Recurring bill 404 not found");
  // One bill from each of the three templates.
  EXPECT_EQ(count("bills"), 3);
}

TEST_F(RecurringBills, AnUnreadableNextDateStopsTheCatchUpAfterTheBillsBeforeIt) {
  pin("2025-03-05");
  const auto first = create("2025-01-31")["id"].get<std::int64_t>();
  // Has to be created with a real date, because the command refuses one like February 30. The row
  // is changed directly afterwards.
  const auto bad = create("2025-02-28")["id"].get<std::int64_t>();
  // A row kept before next dates were read as days.
  exec("UPDATE recurring_bills SET next_run_date = '2025-02-30' WHERE id = " + std::to_string(bad));
  EXPECT_EQ(refused("generate_due_recurring_bills"),
            "Validation error: \"Office rent\" has an unreadable next date");
  // January 31 and February 28 remain although the call as a whole was refused, so a catch-up is
  // not undone as one unit.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bills WHERE recurring_bill_id = ?1", first), 2);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bills WHERE recurring_bill_id = ?1", bad), 0);
  // The bad date is left as it was and no last run is recorded, so the row can be found and
  // corrected.
  EXPECT_EQ(column("next_run_date", bad), "2025-02-30");
  EXPECT_EQ(column("last_run_date", bad), "-");
}

TEST_F(RecurringBills, DeletingATemplateKeepsItsBillsUnlinked) {
  pin("2025-03-05");
  const auto id = create("2025-01-31")["id"].get<std::int64_t>();
  const json raised = ok("generate_due_recurring_bills");
  // January 31 and February 28 are due by March 5.
  ASSERT_EQ(raised.size(), 2u);
  EXPECT_TRUE(ok("delete_recurring_bill", {{"id", id}}).is_null());
  EXPECT_EQ(count("recurring_bills"), 0);
  EXPECT_EQ(count("bills"), 2);
  // The bills survive with their link set to NULL, so none points at a template that is gone.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bills WHERE recurring_bill_id IS NOT NULL"), 0);
  // Deleting an id that no longer exists also answers null, so a repeated delete does no harm.
  EXPECT_TRUE(ok("delete_recurring_bill", {{"id", id}}).is_null());
}

}  // namespace
}  // namespace velquorn::test
