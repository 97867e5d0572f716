// Time entries through their commands: the filter and its paging, the totals over the same
// filter, the input check in its order, and what create, update and delete write with their
// audit rows.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "time_tracking/time_tracking_fixture.h"

namespace velquorn::test {
namespace {

// Filters are written as JSON and answers compared as text, so one string such as "3,2" checks
// which entries are selected and their order.
class TimeEntriesTest : public TimeTrackingTest {
 protected:
  // The ids the list answers for the filter, in its order.
  std::string ids(json filter) {
    // The ids are kept in the order of the reply and not sorted, since sorting would hide a wrong
    // order. An empty list gives an empty string.
    std::vector<std::int64_t> out;
    for (const auto& t : ok("get_time_entries", {{"filter", std::move(filter)}}))
      out.push_back(t["id"].get<std::int64_t>());
    return fmt::format("{}", fmt::join(out, ","));
  }
};

// The expected ids are written out as numbers, which works because each test has a fresh database
// and the entries are numbered in the order they are made. An entry inserted between these would
// shift every id below.
TEST_F(TimeEntriesTest, TheFilterSelectsTheSameEntriesForTheListAndItsTotals) {
  const auto acme = customer("Acme");
  const auto ann = employee("Ann", "Lee");
  const auto site = project({{"name", "Site"}});
  // ids 1..6
  entry({{"entry_date", "2024-06-01"}, {"duration_minutes", 90}, {"hourly_rate", 40}, {"project_id", site}});
  // No hourly_rate is given, so this entry adds 90 minutes to the totals and nothing to the
  // amount. That is why the Acme case expects 90 and 0.
  entry({{"entry_date", "2024-06-02"}, {"duration_minutes", 90}, {"customer_id", acme}});
  // Entries that are not billable still count towards the amount: 30 minutes at 100 an hour is 50,
  // which the is_billable false case adds to the 5 of entry 5.
  entry({{"entry_date", "2024-06-02"}, {"duration_minutes", 30}, {"hourly_rate", 100}, {"employee_id", ann},
         {"is_billable", false}});
  entry({{"entry_date", "2024-06-03"}, {"duration_minutes", 60}, {"hourly_rate", 10}, {"is_billed", true},
         {"project_id", site}});
  entry({{"entry_date", "2024-06-03"}, {"duration_minutes", 15}, {"hourly_rate", 20}, {"is_billable", false},
         {"is_billed", true}});
  // An entry of zero minutes is still listed and counted, though it changes neither sum.
  entry({{"entry_date", "2024-06-04"}, {"duration_minutes", 0}});

  struct Case {
    json filter;
    const char* ids;  // latest date first, higher id first within a date
    std::int64_t minutes;
    // The sum over the selected entries of minutes / 60 * rate. Entry 1 gives 90 / 60 * 40 = 60
    // and entry 4 gives 60 / 60 * 10 = 10, hence 70 for the Site project.
    double amount;
  };
  // Filter keys combine with "and", and both date ends are inclusive: from and to on June 2 select
  // the two entries of that day. The case with is_billable true and is_billed false also relies on
  // the defaults, since entries 1, 2 and 6 set neither flag.
  const std::vector<Case> cases = {
      {json::object(), "6,5,4,3,2,1", 285, 60 + 50 + 10 + 5},
      {{{"project_id", site}}, "4,1", 150, 70},
      {{{"customer_id", acme}}, "2", 90, 0},
      {{{"employee_id", ann}}, "3", 30, 50},
      {{{"date_from", "2024-06-02"}, {"date_to", "2024-06-02"}}, "3,2", 120, 50},
      // A cleared date is no date: either end left "" selects as if it were absent.
      {{{"date_to", ""}}, "6,5,4,3,2,1", 285, 125},
      {{{"date_from", ""}}, "6,5,4,3,2,1", 285, 125},
      {{{"is_billable", true}, {"is_billed", false}}, "6,2,1", 180, 60},
      {{{"is_billed", true}}, "5,4", 75, 15},
      {{{"is_billable", false}}, "5,3", 45, 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter.dump());
    EXPECT_EQ(ids(c.filter), c.ids);
    // The totals are asked for with a page of one row, yet must cover all entries the filter
    // selects. If paging reached the totals, the first case would sum one entry instead of six.
    auto paged = c.filter;
    paged["page"] = 2;
    paged["per_page"] = 1;
    const auto totals = ok("get_time_entry_totals", {{"filter", paged}});
    EXPECT_EQ(totals["total_minutes"].get<std::int64_t>(), c.minutes);
    // The amount is a sum of floating-point products, so it is compared within a tolerance; the
    // minutes are integers and must match exactly.
    EXPECT_NEAR(totals["total_amount"].get<double>(), c.amount, 1e-9);
    const std::string expected = c.ids;
    // The expected count is read off the id string as commas plus one: "4,1" has one comma and so
    // two entries. An empty string needs its own branch, or it would count as one.
    EXPECT_EQ(totals["count"].get<std::int64_t>(),
              expected.empty() ? 0 : std::count(expected.begin(), expected.end(), ',') + 1);
  }
  // Reading a single entry also gives the names behind its references. Entry 3 has an employee but
  // no project, so project_name must be present as null.
  const auto one = ok("get_time_entry", {{"id", 3}});
  EXPECT_EQ(one["employee_name"], "Ann Lee");
  EXPECT_TRUE(one["project_name"].is_null());
  EXPECT_EQ(ok("get_time_entry", {{"id", 2}})["customer_name"], "Acme");
}

TEST_F(TimeEntriesTest, PagesSkipWholePagesAndASmallPageSizeCountsAsOne) {
  // The day runs from 1 to 28, so each date is shared by four or five entries. Pages can only fit
  // together if entries of the same date also have a fixed order.
  for (int i = 1; i <= 120; ++i)
    entry({{"entry_date", fmt::format("2024-05-{:02}", 1 + i % 28)}, {"duration_minutes", i}});
  auto count_of = [&](json filter) { return ok("get_time_entries", {{"filter", std::move(filter)}}).size(); };
  struct Case {
    json filter;
    std::size_t rows;
  };
  // Without page and per_page all 120 rows come back. With per_page alone the first page is given,
  // and with page alone a page holds 50 rows: page 3 skips 100 and finds the last 20. Page 7 of 20
  // skips all 120 and is empty, not an error.
  const std::vector<Case> cases = {
      {json::object(), 120},
      {{{"per_page", 100}}, 100},
      {{{"page", 3}, {"per_page", 20}}, 20},
      {{{"page", 7}, {"per_page", 20}}, 0},
      {{{"per_page", 0}}, 1},
      {{{"per_page", -4}}, 1},
      {{{"page", 2}}, 50},
      {{{"page", 3}}, 20},
  };
  for (const auto& c : cases) EXPECT_EQ(count_of(c.filter), c.rows) << c.filter.dump();
  // Consecutive pages neither repeat nor skip an entry.
  std::set<std::int64_t> seen;
  // Pages 1 to 6 of 20 rows make up the 120 entries, and the set counts an id once however many
  // pages hold it. Page 0 is asked for too and must be answered like any other page.
  for (int page = 0; page <= 6; ++page)
    for (const auto& t : ok("get_time_entries", {{"filter", {{"page", page}, {"per_page", 20}}}}))
      seen.insert(t["id"].get<std::int64_t>());
  EXPECT_EQ(seen.size(), 120u);
  // Page 3 of 20 skips two whole pages, so its first row is the one at index 40 of the unpaged
  // list.
  const auto third = ok("get_time_entries", {{"filter", {{"page", 3}, {"per_page", 20}}}});
  const auto all = ok("get_time_entries", {{"filter", json::object()}});
  EXPECT_EQ(third[0], all[40]);
}

// The order checked is date, duration, then rate. A case with two faults shows it: with duration
// and rate both -1, the duration message must win.
TEST_F(TimeEntriesTest, TheInputCheckRefusesInOrderAndWritesNothing) {
  struct Case {
    json entry;
    // The start of the expected error text, or nullopt when the entry must be accepted.
    std::optional<std::string> refusal;
  };
  // Project 999 does not exist in this database, and only the "Validation error" prefix is fixed
  // for it. The two accepted cases mark the edge: a duration and a rate of 0 are allowed, and the
  // rate may be left out.
  const std::vector<Case> cases = {
      {{{"entry_date", ""}, {"duration_minutes", -1}}, "invalid args `entry` for command `create_time_entry`: Entry date must be a date written YYYY-MM-DD, not \"\"."},
      {{{"entry_date", "2024-06"}, {"duration_minutes", -1}}, "invalid args `entry` for command `create_time_entry`: Entry date must be a date written YYYY-MM-DD, not \"2024-06\"."},
      {{{"entry_date", "2024-06-01"}, {"duration_minutes", -1}, {"hourly_rate", -1}},
       "Duration minutes must be non-negative"},
      {{{"entry_date", "2024-06-01"}, {"duration_minutes", 5}, {"hourly_rate", -0.01}},
       "Validation error: Hourly rate cannot be negative"},
      {{{"entry_date", "2024-06-01"}, {"duration_minutes", 5}, {"project_id", 999}}, "Validation error"},
      {{{"entry_date", "2024-06-01"}, {"duration_minutes", 0}, {"hourly_rate", 0}}, std::nullopt},
      {{{"entry_date", "2024-06-01"}, {"duration_minutes", 5}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.dump());
    // The counts are taken again for each case, because an accepted entry adds rows that the next
    // case must start from.
    const auto entries = count("time_entries");
    const auto audits = count("audit_log");
    auto reply = call("create_time_entry", {{"entry", c.entry}});
    if (c.refusal) {
      EXPECT_FALSE(reply.ok);
      // Only as many characters as the case gives are compared, so a case may leave the end of a
      // message open.
      EXPECT_EQ(reply.text.substr(0, c.refusal->size()), *c.refusal);
      EXPECT_EQ(count("time_entries"), entries);
      EXPECT_EQ(count("audit_log"), audits);
    } else {
      ASSERT_TRUE(reply.ok) << reply.text;
      // Neither flag was sent, so these are the defaults of a new entry: billable and not yet
      // billed.
      EXPECT_EQ(reply.value["is_billable"], true);
      EXPECT_EQ(reply.value["is_billed"], false);
      EXPECT_EQ(count("audit_log"), audits + 1);
    }
  }
  // The duration has no default in the command itself, unlike in the fixture's entry(), so leaving
  // it out is refused.
  EXPECT_FALSE(call("create_time_entry", {{"entry", {{"entry_date", "2024-06-01"}}}}).ok);
  // An update checks the record before it asks for the id.
  EXPECT_EQ(refused("update_time_entry", {{"entry", {{"entry_date", "x"}, {"duration_minutes", 1}}}}),
            "invalid args `entry` for command `update_time_entry`: Entry date must be a date written YYYY-MM-DD, not \"x\".");
  // With a valid date the check passes, and only then is the absent id reported.
  EXPECT_EQ(refused("update_time_entry", {{"entry", {{"entry_date", "2024-06-01"}, {"duration_minutes", 1}}}}),
            "Time entry ID required");
}

TEST_F(TimeEntriesTest, UpdateAndDeleteWriteTheirAuditValuesAndKeepTheInvoiceReference) {
  const auto site = project({{"name", "Site"}});
  const auto id = entry({{"project_id", site}, {"duration_minutes", 45}});
  // The pair is old values, then new values; a create has nothing old. The JSON is compared as
  // text, so key order and spacing count too. Doubled braces in the pattern are how fmt writes a
  // literal brace.
  EXPECT_EQ(last_audit("time_entries"),
            std::make_pair(std::string("NULL"), fmt::format(R"({{"duration_minutes":45,"project_id":{}}})", site)));

  exec(fmt::format("UPDATE time_entries SET is_billed = 1, invoice_id = NULL WHERE id = {}", id));
  // An update replaces the record instead of merging into it: the request names no project_id, so
  // the stored one is cleared. The invoice_id is the exception, and the 77 sent here must not
  // reach the row.
  const auto updated = ok("update_time_entry",
                          {{"entry", {{"id", id}, {"entry_date", "2024-06-11"}, {"duration_minutes", 50},
                                      {"is_billed", false}, {"invoice_id", 77}}}});
  EXPECT_EQ(updated["duration_minutes"], 50);
  EXPECT_TRUE(updated["project_id"].is_null());
  EXPECT_TRUE(updated["invoice_id"].is_null());  // never written by an update
  // The old side must be the values from before the update, the same text the create logged as
  // new.
  EXPECT_EQ(last_audit("time_entries"),
            std::make_pair(fmt::format(R"({{"duration_minutes":45,"project_id":{}}})", site),
                           std::string(R"({"duration_minutes":50,"project_id":null})")));

  // An id without a row is refused and leaves no audit row.
  const auto audits = count("audit_log");
  EXPECT_EQ(refused("update_time_entry", {{"entry", {{"id", 9090}, {"entry_date", "2024-06-01"}, {"duration_minutes", 1}}}}),
            "Not found: Time entry 9090 not found");
  EXPECT_EQ(count("audit_log"), audits);

  // A delete answers null and logs the last stored values as old, with no new ones.
  EXPECT_TRUE(ok("delete_time_entry", {{"id", id}}).is_null());
  EXPECT_EQ(count("time_entries"), 0);
  EXPECT_EQ(last_audit("time_entries"),
            std::make_pair(std::string(R"({"duration_minutes":50,"project_id":null})"), std::string("NULL")));
  // Deleting it again removes nothing, so the last history row stays the real delete.
  EXPECT_TRUE(ok("delete_time_entry", {{"id", id}}).is_null());
  EXPECT_EQ(last_audit("time_entries"),
            std::make_pair(std::string(R"({"duration_minutes":50,"project_id":null})"), std::string("NULL")));
  EXPECT_EQ(refused("get_time_entry", {{"id", id}}), fmt::format("Not found: Time entry {} not found", id));
}

}  // namespace
}  // namespace velquorn::test

namespace velquorn::test {
namespace {

TEST_F(TimeEntriesTest, TheBooksInvariantsReportTimeLeftOnAVoidInvoice) {
  const auto cust = customer("Acme");
  exec(fmt::format("INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status) "
                   "VALUES ('INV-V1', {}, '2024-06-01', '2024-06-30', 'void')",
                   cust));
  const auto invoice = integer("SELECT id FROM invoices WHERE invoice_number = 'INV-V1'");
  const auto id = entry({{"customer_id", cust}});
  // The books must hold before the change; otherwise the failure below could come from something
  // else. An unbilled entry beside a void invoice is no violation.
  EXPECT_TRUE(books_invariants(*db));
  // The entry is tied to the void invoice with plain SQL, putting the books in the state the check
  // must report. It has to be undone before the test ends, because TearDown runs the same check on
  // every test.
  exec(fmt::format("UPDATE time_entries SET is_billed = 1, invoice_id = {} WHERE id = {}", invoice, id));
  const auto verdict = books_invariants(*db);
  EXPECT_FALSE(verdict);
  // The message must name both the entry and the invoice number, so that a failed check can be
  // traced to its rows.
  EXPECT_NE(std::string(verdict.message()).find(fmt::format("time entry {} is billed on void invoice INV-V1", id)),
            std::string::npos)
      << verdict.message();
  // Handed back unbilled, as voiding does, the books hold again.
  exec(fmt::format("UPDATE time_entries SET is_billed = 0, invoice_id = NULL WHERE id = {}", id));
}

}  // namespace
}  // namespace velquorn::test
