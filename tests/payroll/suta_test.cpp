// Employer SUTA rates (checked, saved by state and year), the states missing a rate, and the
// states' SUTA tables.
#include <gtest/gtest.h>

#include <vector>

#include "payroll/payroll_fixture.h"

namespace velquorn::test {
namespace {

// Requests go through the command layer by name, and the tables are then checked with SQL. Both
// helpers leave validation to the commands, so a test can send values that must be refused.
class Suta : public PayrollTest {
 protected:
  // Returns the reply instead of asserting success, since many callers expect a refusal.
  // state_code is taken as json and sent unchanged, blanks and case included.
  Reply save(json state_code, int year, double rate, double wage_base, json id = nullptr) {
    return call("save_employer_suta_rate",
                {{"rate",
                  {{"id", id},
                   {"state_code", state_code},
                   {"tax_year", year},
                   {"rate", rate},
                   {"wage_base", wage_base}}}});
  }
  // Leaves out optional fields such as notes and schedule; a test adds those it needs, and
  // schedule reads back as null.
  json suta_table(std::string code, int year, bool active, double wage_base = 9000) {
    return {{"state_code", code},  {"tax_year", year}, {"wage_base", wage_base},
            {"min_rate", 0.001},   {"max_rate", 0.1},  {"new_employer_rate", 0.027},
            {"is_active", active}};
  }
};

TEST_F(Suta, EmployerRatesAreCheckedInOrder) {
  struct Case {
    json state;
    int year;
    double rate;
    double wage_base;
    const char* refusal;  // nullptr: accepted
  };
  const char* state = "Validation error: Choose the state (two letters, e.g. TX).";
  const char* year = "Validation error: Enter the year the rate notice is for.";
  const char* rate =
      "Validation error: Enter the rate from your state's notice, as a percentage between 0 and "
      "20.";
  const char* base = "Validation error: Enter the state's taxable wage base for the year.";
  // Rows with several faults pin the order of the checks: state, year, rate, wage base. For
  // example, 2101 with rate -1 and base 0 is refused for the year. The limits themselves pass:
  // years 2000 and 2100, rates 0 and 0.2. Rates are sent as fractions, so 0.2 is the 20 percent of
  // the message, and the wage base must be above 0.
  for (const Case& c : std::vector<Case>{
           {" tx ", 2026, 0.031, 9000, nullptr},
           {"Texas", 2026, 0.031, 9000, state},
           {"T1", 2026, 0.031, 9000, state},
           {"", 1999, -1, 0, state},
           {"CA", 2000, 0, 7000, nullptr},
           {"CA", 2100, 0.2, 7000, nullptr},
           {"CA", 1999, 0.01, 7000, year},
           {"CA", 2101, -1, 0, year},
           {"CA", 2026, -0.001, 7000, rate},
           {"CA", 2026, 0.2001, 0, rate},
           {"CA", 2026, 0.01, 0, base},
           {"CA", 2026, 0.01, -5, base},
       }) {
    // All cases share one database, so the accepted rows add up: TX 2026, CA 2000 and CA 2100.
    auto reply = save(c.state, c.year, c.rate, c.wage_base);
    if (c.refusal) {
      EXPECT_FALSE(reply.ok) << c.state << c.year;
      EXPECT_EQ(reply.text, c.refusal) << c.state << " " << c.year;
    } else {
      EXPECT_TRUE(reply.ok) << c.state << ": " << reply.text;
    }
  }
  // Only one row can match, because every CA case for 2026 is refused. It also shows that " tx "
  // was trimmed and raised.
  EXPECT_EQ(text("SELECT state_code FROM employer_suta_rates WHERE tax_year = 2026"), "TX");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM employer_suta_rates"), 3);
}

TEST_F(Suta, SavingAStateAndYearAgainReplacesItsRate) {
  auto first = save("TX", 2026, 0.027, 9000);
  ASSERT_TRUE(first.ok) << first.text;
  // With an old stamp in place, the second save must visibly move updated_at, even within the same
  // second.
  exec("UPDATE employer_suta_rates SET updated_at = '2020-01-01 00:00:00'");
  // Neither the lower-case code nor the id 77 may lead to a second row; state and year alone pick
  // the row to replace.
  auto second = save("tx", 2026, 0.031, 9500, 77);
  ASSERT_TRUE(second.ok) << second.text;
  EXPECT_EQ(first.value, second.value);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM employer_suta_rates"), 1);
  EXPECT_DOUBLE_EQ(real("SELECT rate FROM employer_suta_rates"), 0.031);
  EXPECT_DOUBLE_EQ(real("SELECT wage_base FROM employer_suta_rates"), 9500);
  EXPECT_NE(text("SELECT updated_at FROM employer_suta_rates"), "2020-01-01 00:00:00");

  ASSERT_TRUE(save("CA", 2025, 0.034, 7000).ok);
  const json rates = ok("get_employer_suta_rates");
  ASSERT_EQ(rates.size(), 2u);
  EXPECT_EQ(rates[0]["state_code"], "TX") << "latest year first";
  // Comparing the dumped text is stricter than comparing json values, where 7000 and 7000.0 are
  // equal.
  EXPECT_EQ(rates[1].dump(), json({{"id", rates[1]["id"]}, {"state_code", "CA"}, {"tax_year", 2025},
                                   {"rate", 0.034}, {"wage_base", 7000.0}})
                                 .dump());
  EXPECT_TRUE(ok("delete_employer_suta_rate", {{"id", rates[1]["id"]}}).is_null());
  // Deleting an id that has no row answers just like a real deletion, and the remaining rate is
  // untouched.
  EXPECT_TRUE(ok("delete_employer_suta_rate", {{"id", 4242}}).is_null());
  EXPECT_EQ(ok("get_employer_suta_rates").size(), 1u);
}

TEST_F(Suta, MissingStatesComeFromActiveUnexemptEmployees) {
  // The values are work_state, state, is_active and suta_exempt, in that order. The first
  // employee's home state CA is passed over for NY, so CA in the result comes from the third one.
  const std::vector<std::string> employees = {
      "'NY', 'CA', 1, 0",   // works in NY
      "' ny ', NULL, 1, 0", // the same state, trimmed and raised
      "'', 'ca', 1, 0",     // no work state: the home state counts
      "NULL, 'FL', 0, 0",   // inactive
      "'WA', NULL, 1, 1",   // exempt
      "NULL, NULL, 1, 0",   // no state at all
      "'  ', '  ', 1, 0",   // blanks only
      "'TX', NULL, 1, 0",
  };
  for (const auto& values : employees)
    exec("INSERT INTO employees (first_name, last_name, pay_rate, work_state, state, is_active, "
         "suta_exempt) VALUES ('A', 'B', 1, " + values + ")");
  // A rate also covers later years but not earlier ones: the 2024 rate keeps TX off the 2026 list,
  // while for 2023 TX is reported.
  ASSERT_TRUE(save("TX", 2024, 0.027, 9000).ok);
  EXPECT_EQ(ok("get_states_missing_suta_rate", {{"taxYear", 2026}}), json({"CA", "NY"}));
  EXPECT_EQ(ok("get_states_missing_suta_rate", {{"taxYear", 2023}}), json({"CA", "NY", "TX"}));
}

TEST_F(Suta, StateTablesAreSavedByStateAndYear) {
  const json first = ok("save_state_suta_table", {{"table", suta_table("ny", 2026, true)}});
  EXPECT_EQ(text("SELECT state_code FROM state_suta_tables"), "NY");
  // Same state and year with another id, so the row is rewritten and the first reply comes back.
  // It also turns the row inactive, which leaves NY without an active table.
  auto again = suta_table("NY", 2026, false, 12300);
  again["id"] = 99;
  again["notes"] = "updated";
  EXPECT_EQ(ok("save_state_suta_table", {{"table", again}}), first);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_suta_tables"), 1);
  EXPECT_TRUE(ok("get_active_state_suta", {{"stateCode", "NY"}}).is_null());

  ok("save_state_suta_table", {{"table", suta_table("TX", 2025, true)}});
  // The newer TX table is inactive, so the active lookup must pass it over and return 2025.
  ok("save_state_suta_table", {{"table", suta_table("TX", 2026, false)}});
  const json active = ok("get_active_state_suta", {{"stateCode", "tx"}});
  ASSERT_TRUE(active.is_object());
  EXPECT_EQ(active["tax_year"], 2025);
  EXPECT_EQ(active.size(), 12u);
  EXPECT_TRUE(active["schedule"].is_null());

  const json all = ok("get_state_suta_tables");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["state_code"], "NY");
  EXPECT_EQ(all[1]["tax_year"], 2026) << "latest year first within a state";
  EXPECT_EQ(all[0]["notes"], "updated");
  EXPECT_EQ(all[0]["wage_base"], 12300.0);

  // A record with only a state code is refused; the required figures are not filled in with
  // defaults.
  auto bad = call("save_state_suta_table", {{"table", {{"state_code", "NY"}}}});
  EXPECT_FALSE(bad.ok);
}

}  // namespace
}  // namespace velquorn::test
