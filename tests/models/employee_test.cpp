/*
 * Checks how an employee is read from a table row, read from JSON input and written back as JSON.
 * The row tests insert into the test company's employees table and read back through a query and
 * the row mapping, mostly by way of the fixture's two helpers. Where a row must hold what the
 * schema refuses, the rows are added first and the table is then shadowed, so later unqualified
 * statements work on the unconstrained copy. The JSON tests need no database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "models/json_io.h"
#include "models/model_test_support.h"
#include "models/payroll/employee.h"
#include "models/row_read.h"

using namespace velquorn;
using namespace velquorn::models;
using velquorn::test::exec;
using velquorn::test::keys_of;
using velquorn::test::map_first;
using velquorn::test::shadow_table;

namespace {

class EmployeeRows : public test::CompanyDbTest {
 protected:
  // An employee with the table's defaults and the given column values.
  void add(std::int64_t id, std::string_view columns = "", std::string_view values = "") {
    // The extra columns and values are pasted straight after the fixed ones, so each text must be
    // empty or begin with a comma: ", pay_type" goes with ", 'hourly'". Both must list the same
    // number of items in the same order.
    exec(*db, fmt::format("INSERT INTO employees (id, first_name, last_name, pay_rate{}) "
                          "VALUES ({}, 'Eve', 'Stone', 52000{})",
                          columns, id, values));
  }
  Result<Employee> load(std::int64_t id) { return map_first(*db, kEmployeeById, map_employee_row, id); }
};

// The insert names only the id, the two names and the pay rate, so what the other fields hold here
// comes from the table's defaults, the query or the mapping.
TEST_F(EmployeeRows, ATableDefaultRowReadsWithTheDefaults) {
  add(1);
  auto e = load(1);
  ASSERT_TRUE(e) << e.error().message;
  EXPECT_EQ(e->id, 1);
  EXPECT_EQ(e->first_name, "Eve");
  EXPECT_EQ(e->pay_rate, 52000.0);
  EXPECT_EQ(e->employment_type, EmploymentType::FullTime);
  EXPECT_EQ(e->pay_type, PayType::Salary);
  EXPECT_EQ(e->pay_frequency, PayFrequency::Biweekly);
  EXPECT_EQ(e->filing_status, FilingStatus::Single);
  EXPECT_TRUE(e->health_insurance_pretax);
  EXPECT_EQ(e->overtime_multiplier, 1.5);
  EXPECT_EQ(e->double_time_multiplier, 2.0);
  EXPECT_EQ(e->overtime_rule, "weekly_40");
  EXPECT_EQ(e->pto_accrual_period, "per_pay_period");
  EXPECT_EQ(e->retirement_plan_type, "none");
  EXPECT_EQ(e->retirement_contribution_type, "percent");
  EXPECT_EQ(e->work_country, "US");
  EXPECT_TRUE(e->is_active);
  EXPECT_FALSE(e->state_withholding_exempt);
  // A rate that was never set stays none and isn't turned into 0, which would be a rate in its own
  // right.
  EXPECT_EQ(e->state_withholding_rate, std::nullopt);
}

// A stored word that isn't known doesn't fail the row; the field takes its default instead. The
// match is exact, so 'Weekly' reads as biweekly while 'weekly' is kept.
TEST_F(EmployeeRows, KindWordsFallBackToTheirOwnDefaults) {
  struct Case {
    const char* column;
    const char* stored;
    std::string_view expected;
  } cases[] = {
      {"pay_frequency", "'quarterly'", "biweekly"},
      {"pay_frequency", "'Weekly'", "biweekly"},
      {"pay_frequency", "'weekly'", "weekly"},
      {"pay_frequency", "'semimonthly'", "semimonthly"},
      {"employment_type", "'temporary'", "full_time"},
      {"employment_type", "'contractor'", "contractor"},
      {"pay_type", "'commission'", "salary"},
      {"pay_type", "'hourly'", "hourly"},
      {"filing_status", "NULL", "single"},
      {"filing_status", "'married filing jointly'", "single"},
      {"filing_status", "'head_of_household'", "head_of_household"},
  };
  std::int64_t id = 10;
  for (const auto& k : cases) {
    add(id, fmt::format(", {}", k.column), fmt::format(", {}", k.stored));
    auto e = load(id++);
    ASSERT_TRUE(e) << e.error().message;
    // Going through JSON lets one loop check four different enums by the word each is written as;
    // the column name serves as the JSON key too.
    const json j = *e;
    EXPECT_EQ(j[k.column], k.expected) << k.column << " = " << k.stored;
  }
}

TEST_F(EmployeeRows, FlagsWithDefaultsAndExactOne) {
  // Only a stored 1 reads as true, so 2 is false for both flags. NULL is where they differ: the
  // pretax flag falls back to true and the exemption to false.
  struct Case {
    const char* stored;
    bool pretax;      // health_insurance_pretax: NULL reads true
    bool exempt;      // fica_exempt through the shadow table: NULL reads false
  } cases[] = {{"NULL", true, false}, {"0", false, false}, {"1", true, true}, {"2", false, false}};
  std::int64_t id = 30;
  // All the rows are added before the shadowing, while the real table can still fill in its
  // defaults. The copy has no defaults, so a row added to it this way would hold NULL in every
  // column not named.
  for (std::size_t i = 0; i < std::size(cases); ++i) add(id + static_cast<std::int64_t>(i));
  shadow_table(*db, "employees");  // fica_exempt is NOT NULL in the real table
  for (const auto& k : cases) {
    // The same stored value goes into both columns at once, which is why {0} appears twice. The
    // update reaches the TEMP copy, since an unqualified name finds that before the main table.
    exec(*db, fmt::format("UPDATE employees SET health_insurance_pretax = {0}, fica_exempt = {0} "
                          "WHERE id = {1}",
                          k.stored, id));
    auto e = load(id++);
    ASSERT_TRUE(e) << e.error().message;
    EXPECT_EQ(e->health_insurance_pretax, k.pretax) << k.stored;
    EXPECT_EQ(e->fica_exempt, k.exempt) << k.stored;
  }
}

TEST_F(EmployeeRows, SecretsAreNeverLoaded) {
  // The routing and account numbers are really stored, so finding none below shows that they are
  // held back, not that they were missing. The last four digits and the bank's name do come
  // through.
  add(2, ", bank_name, bank_routing_number, bank_account_number, bank_account_last_four, "
         "ssn_encrypted, ssn_last_four",
      ", 'First Bank', '021000021', '123456789', '6789', 'ENC:abc', '4321'");
  exec(*db, "INSERT INTO employee_pay_lines (employee_id, class_id, account_id, sort_order) "
            "VALUES (2, NULL, 1, 0)");
  auto e = load(2);
  ASSERT_TRUE(e) << e.error().message;
  EXPECT_EQ(e->bank_name, "First Bank");
  EXPECT_EQ(e->bank_account_last_four, "6789");
  EXPECT_EQ(e->ssn_last_four, "4321");
  EXPECT_EQ(e->bank_routing_number, std::nullopt);
  EXPECT_EQ(e->bank_account_number, std::nullopt);
  EXPECT_EQ(e->ssn, std::nullopt);
  // The pay line inserted above exists, yet loading the employee leaves the list empty: lines are
  // read by a query of their own, as the next steps do.
  EXPECT_TRUE(e->pay_lines.empty());

  auto c = db->lock();
  auto st = c.prepare(kEmployeePayLinesSelect);
  ASSERT_TRUE(st);
  st->bind_all(std::int64_t{2});
  auto lines = db::read_all(*st, map_row<EmployeePayLine>);
  ASSERT_TRUE(lines) << lines.error().message;
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ((*lines)[0].class_id, std::nullopt);
  EXPECT_EQ((*lines)[0].account_id, 1);
}

TEST_F(EmployeeRows, RequiredColumnsFailTheRow) {
  add(3);
  shadow_table(*db, "employees");
  // The numbers sit just outside 32 bits: 2147483648 is one above the largest signed value and
  // -2147483649 one below the smallest. 4294967297 is 2^32 + 1, which would shrink to 1 and pass
  // for true if it were cut to 32 bits. The 'x' values put text where a number belongs.
  for (const char* update :
       {"first_name = NULL", "pay_rate = NULL", "employment_type = NULL", "pay_type = NULL",
        "pay_frequency = NULL", "multiple_jobs = NULL", "is_active = NULL",
        "federal_allowances = NULL", "federal_allowances = 2147483648",
        "state_additional_allowances = -2147483649", "additional_withholding = 'x'",
        "pto_balance = 'x'", "is_active = 4294967297"}) {
    // Each case starts again from the good row, still untouched in main. Otherwise the NULL left
    // by the first case would make all the later ones fail, whatever their own update did.
    exec(*db, "DELETE FROM employees");
    exec(*db, "INSERT INTO employees SELECT * FROM main.employees");
    exec(*db, std::string("UPDATE employees SET ") + update);
    auto e = load(3);
    ASSERT_FALSE(e) << update;
    EXPECT_EQ(e.error().kind, ErrorKind::Database) << update;
  }
}

TEST_F(EmployeeRows, NullsGetTheSameDefaultsWithoutTheQuerysCoalesce) {
  add(4);
  shadow_table(*db, "employees");
  // These columns may be NULL and still read, unlike those in the test above, where a NULL fails
  // the row.
  exec(*db, "UPDATE employees SET overtime_multiplier = NULL, double_time_multiplier = NULL, "
            "work_country = NULL, dependent_credit = NULL, state_reduced_withholding = NULL, "
            "state_withholding_exempt = NULL, is_shareholder_owner = NULL");
  // The plain columns, no COALESCE: the mapping applies the defaults itself.
  auto e = map_first(*db, "SELECT * FROM employees WHERE id = ?1", map_employee_row,
                     std::int64_t{4});
  ASSERT_TRUE(e) << e.error().message;
  EXPECT_EQ(e->overtime_multiplier, 1.5);
  EXPECT_EQ(e->double_time_multiplier, 2.0);
  EXPECT_EQ(e->work_country, "US");
  EXPECT_EQ(e->dependent_credit, 0.0);
  EXPECT_FALSE(e->state_withholding_exempt);
  EXPECT_FALSE(e->is_shareholder_owner);
}

// Rows mapped with the positions found from their statement's first row read as each row mapped
// on its own does: after a first row that fails late in the record, through statements whose
// columns sit in other orders, and for a statement lacking columns (every row fails the same).
TEST_F(EmployeeRows, PositionsFoundOnceReadEveryRowOfTheirStatement) {
  add(1);
  add(2, ", email, pay_type, state_withholding_rate, is_active, class_id",
      ", 'b@example.com', 'hourly', 0.05, 0, NULL");
  add(3, ", termination_date, overtime_multiplier, federal_allowances",
      ", '2026-01-01', 2.25, 3");
  shadow_table(*db, "employees");
  // In the ascending statements this broken row comes first, so the positions are looked up on a
  // row that then fails at its very end; in the descending one it comes last.
  exec(*db, "UPDATE employees SET row_version = NULL WHERE id = 1");  // the record's last field

  struct Case {
    std::string sql;
    bool any_row_maps;
  } cases[] = {
      {std::string(kEmployeeSelect) + " ORDER BY id", true},
      {"SELECT * FROM employees ORDER BY id DESC", true},
      {"SELECT 'x' AS padding, * FROM employees ORDER BY id", true},  // every column one on
      {"SELECT id, first_name, last_name FROM employees ORDER BY id", false},
  };
  EmployeeColumns columns;  // one for every statement: each must find its own positions
  for (const auto& c : cases) {
    auto conn = db->lock();
    auto st = conn.prepare(c.sql);
    ASSERT_TRUE(st) << st.error().message;
    std::vector<std::int64_t> mapped;
    // Every row is mapped twice, once with the shared positions and once from scratch, and the
    // second serves as the reference: both must succeed with the same JSON or fail with the same
    // message.
    auto walked = db::each_row(*st, [&](db::Statement& row) -> Status {
      auto reused = map_employee_row_with(row, columns);
      auto alone = map_employee_row(row);
      EXPECT_EQ(reused.has_value(), alone.has_value()) << c.sql;
      if (reused && alone) {
        EXPECT_EQ(json(*reused).dump(), json(*alone).dump()) << c.sql;
        mapped.push_back(*reused->id);
      } else if (!reused && !alone) {
        EXPECT_EQ(reused.error().message, alone.error().message) << c.sql;
      }
      // Success is returned even when the row couldn't be mapped; an error here would end the
      // walk, and the rows after a failing first row would go untested.
      return {};
    });
    ASSERT_TRUE(walked) << walked.error().message;
    if (!c.any_row_maps) {
      EXPECT_TRUE(mapped.empty()) << c.sql;
      continue;
    }
    // The descending statement yields 3 before 2, so the ids are sorted to let one expected list
    // serve every order. Row 1 is missing from it because its row_version is NULL.
    std::ranges::sort(mapped);
    EXPECT_EQ(mapped, (std::vector<std::int64_t>{2, 3})) << c.sql;
  }
}

TEST(EmployeeJson, WritesSeventySixKeysAndNeverTheSsn) {
  Employee e;
  // The number is set so that its absence from the output means something. The key is looked for
  // first, then the digits in the whole text, in case they were written under some other key.
  e.ssn = "123-45-6789";
  e.pay_lines.push_back({std::nullopt, 5});
  const json j = e;
  const auto keys = keys_of(j);
  EXPECT_EQ(keys.size(), 77u);
  EXPECT_FALSE(j.contains("ssn"));
  EXPECT_EQ(j.dump().find("123-45-6789"), std::string::npos);
  EXPECT_EQ(keys.front(), "id");
  // Positions count from zero and pin the order of writing: a key added or moved in the middle
  // shifts those after it and fails here.
  EXPECT_EQ(keys[20], "filing_status");
  EXPECT_EQ(keys[38], "bank_name");
  EXPECT_EQ(keys[39], "bank_routing_number");
  EXPECT_EQ(keys[72], "pay_lines");
  EXPECT_EQ(keys[75], "updated_at");
  EXPECT_EQ(keys.back(), "row_version");
  EXPECT_EQ(j["pay_frequency"], "biweekly");
  // A pay line without a class still writes its class_id, as null, instead of leaving the key out.
  EXPECT_EQ(j["pay_lines"].dump(), R"([{"class_id":null,"account_id":5}])");
}

TEST(EmployeeJson, InputRulesAndTheInputOnlySsn) {
  // The ssn is accepted on the way in, though the writer leaves it out and no row supplies it.
  // Fields left out of the input take the same defaults as a fresh table row.
  auto e = read_input_as<Employee>(json::parse(
      R"({"first_name":"Eve","last_name":"Stone","pay_rate":25,"ssn":"123-45-6789",
          "pay_type":"hourly"})"));
  ASSERT_TRUE(e) << e.error().message;
  EXPECT_EQ(e->ssn, "123-45-6789");
  EXPECT_EQ(e->pay_type, PayType::Hourly);
  EXPECT_EQ(e->pay_frequency, PayFrequency::Biweekly);
  EXPECT_TRUE(e->health_insurance_pretax);
  EXPECT_TRUE(e->is_active);
  EXPECT_EQ(e->overtime_multiplier, 1.5);
  EXPECT_EQ(e->work_country, "US");

  // Input is held to stricter rules than stored rows: "Weekly" is refused here, where a row
  // holding it would read as biweekly. The fragments require the message to name the missing or
  // overflowing field, or to quote the unknown word.
  struct Bad {
    const char* text;
    const char* fragment;
  } bad[] = {
      {R"({"last_name":"S","pay_rate":1})", "missing field `first_name`"},
      {R"({"first_name":"E","last_name":"S"})", "missing field `pay_rate`"},
      {R"({"first_name":"E","last_name":"S","pay_rate":1,"pay_frequency":"Weekly"})",
       "found the string \"Weekly\""},
      {R"({"first_name":"E","last_name":"S","pay_rate":1,"filing_status":"married"})",
       "found the string \"married\""},
      {R"({"first_name":"E","last_name":"S","pay_rate":1,"federal_allowances":2147483648})",
       "field `federal_allowances`"},
  };
  for (const auto& b : bad) {
    auto r = read_input_as<Employee>(json::parse(b.text));
    ASSERT_FALSE(r) << b.text;
    EXPECT_NE(r.error().message.find(b.fragment), std::string::npos) << r.error().message;
  }
}

}  // namespace
