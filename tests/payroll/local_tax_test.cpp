// Local tax definitions (list filters and pages, the type words, what goes with a deleted
// tax), their brackets, and employees' assignments.
#include <gtest/gtest.h>

#include <vector>

#include <fmt/format.h>

#include "payroll/payroll_fixture.h"

namespace velquorn::test {
namespace {

// Sends definitions, brackets and assignments through the local tax commands and checks the JSON
// that comes back, turning to direct SQL where a row count or a stored value matters. The tests
// create definitions with the fixture's `local_tax`, then read them through the get commands, so
// each check covers writing and reading together. `ok` is used where a command should succeed,
// `refused` where the exact error text matters, and `call` where the reply's `ok` flag is
// examined. Brackets and assignments hang on a definition's id, so the definition is created first
// in each test.
class LocalTaxes : public PayrollTest {
 protected:
  // Keeps the order of the reply, so one comparison with a list of names checks filter, sorting
  // and page together.
  std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (const auto& d : list) out.push_back(d["name"].get<std::string>());
    return out;
  }
  // An open-ended bracket leaves `max_income` out altogether instead of sending null.
  // `rate_percent` is derived from the rate (0.01 gives 1), and `local_tax_id` is 0 unless a test
  // wants the body to name a tax of its own.
  json bracket(double min, std::optional<double> max, double rate, double flat, int order,
               std::int64_t tax = 0) {
    json b = {{"local_tax_id", tax}, {"min_income", min}, {"rate", rate},
              {"flat_amount", flat}, {"display_order", order}, {"rate_percent", rate * 100}};
    if (max) b["max_income"] = *max;
    return b;
  }
};

// Zeta comes first although its name sorts last, which shows that display order outranks the name.
// Alpha and Beta share order 1, so there the name decides.
TEST_F(LocalTaxes, ListsFilterByFlagsAndOrderByDisplayOrderThenName) {
  local_tax("Zeta", {{"display_order", 0}});
  local_tax("Alpha", {{"display_order", 1}, {"is_active", false}});
  local_tax("Beta", {{"display_order", 1}, {"is_employer_paid", true}});
  local_tax("Gamma", {{"display_order", 2}, {"is_employer_paid", true}, {"is_active", false}});
  struct Case {
    json filter;
    std::vector<std::string> expected;
  };
  // Two flags must both match, which leaves only Beta. Page 2 of 3 skips Zeta, Alpha and Beta and
  // leaves Gamma. Page and page size below 1 act as 1: page 0 of size 0 gives the first row, and
  // page 3 of size -4 gives the third.
  for (const Case& c : std::vector<Case>{
           {json::object(), {"Zeta", "Alpha", "Beta", "Gamma"}},
           {{{"is_active", false}}, {"Alpha", "Gamma"}},
           {{{"is_employer_paid", true}}, {"Beta", "Gamma"}},
           {{{"is_active", true}, {"is_employer_paid", true}}, {"Beta"}},
           {{{"per_page", 2}}, {"Zeta", "Alpha"}},
           {{{"page", 2}, {"per_page", 3}}, {"Gamma"}},
           {{{"page", 0}, {"per_page", 0}}, {"Zeta"}},
           {{{"per_page", -4}, {"page", 3}}, {"Beta"}},
       })
    EXPECT_EQ(names(ok("get_local_tax_definitions", {{"filter", c.filter}})), c.expected)
        << c.filter.dump();
  // A filter left out or null lists every definition, as an empty one does.
  for (const json& args : {json::object(), json{{"filter", nullptr}}})
    EXPECT_EQ(names(ok("get_local_tax_definitions", args)), (std::vector<std::string>{"Zeta", "Alpha", "Beta", "Gamma"}))
        << args.dump();
}

TEST_F(LocalTaxes, PageTwoAloneStartsAtTheFiftyFirst) {
  // The number is padded to two digits because names are sorted as text: unpadded, "Tax 10" would
  // come before "Tax 2".
  for (int i = 0; i < 55; ++i) local_tax(fmt::format("Tax {:02}", i));
  const json second = ok("get_local_tax_definitions", {{"filter", {{"page", 2}}}});
  // Five of 55 rows are left for page 2, so a page holds 50 when no size is sent. Numbering starts
  // at 0, which makes the fifty-first row "Tax 50". The size is asserted first because the next
  // line indexes into the list.
  ASSERT_EQ(second.size(), 5u);
  EXPECT_EQ(second[0]["name"], "Tax 50");
}

TEST_F(LocalTaxes, RecordsCarryEveryKeyAndRefuseOtherTypeWords) {
  // The id, bracket count and creation time are sent on purpose: the checks below show that a
  // caller's values for them are not taken over.
  const auto id = local_tax("City", {{"id", 900}, {"bracket_count", 7}, {"created_at", "x"}});
  const json read = ok("get_local_tax_definition", {{"id", id}});
  EXPECT_NE(id, 900);
  // An exact key count, so a field added to or dropped from the record fails here. Empty optional
  // fields still appear, as null.
  EXPECT_EQ(read.size(), 13u);
  EXPECT_TRUE(read["description"].is_null());
  EXPECT_TRUE(read["wage_base_limit"].is_null());
  EXPECT_EQ(read["bracket_count"], 0);
  EXPECT_NE(read["created_at"], "x");

  // The words are matched exactly, case included: "Flat" is refused where "flat" is a valid type.
  for (const char* word : {"Flat", "GRADUATED", "percent"}) {
    auto reply = call("create_local_tax_definition",
                      {{"definition",
                        {{"name", "Bad"}, {"tax_type", word}, {"default_rate", 0},
                         {"is_employer_paid", false}, {"is_active", true}, {"display_order", 0}}}});
    EXPECT_FALSE(reply.ok) << word;
  }
  // Everything but `is_employer_paid` is valid here, so the refusal comes from the number 0
  // standing where a boolean is required.
  auto flag_as_number = call("create_local_tax_definition",
                             {{"definition",
                               {{"name", "Bad"}, {"tax_type", "flat"}, {"default_rate", 0},
                                {"is_employer_paid", 0}, {"is_active", true}, {"display_order", 0}}}});
  EXPECT_FALSE(flag_as_number.ok);
  // Only "City" is stored: none of the four refused creations left a row behind.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM local_tax_definitions"), 1);

  // Written straight to the table, since the create command refuses such a word. Reading is
  // lenient where writing is strict: a stored "Graduated" comes back as "flat", not as an error
  // and not as "graduated".
  exec(fmt::format("UPDATE local_tax_definitions SET tax_type = 'Graduated' WHERE id = {}", id));
  EXPECT_EQ(ok("get_local_tax_definition", {{"id", id}})["tax_type"], "flat");
}

TEST_F(LocalTaxes, UpdatesRewriteEveryFieldAndNameMissingRows) {
  const auto id = local_tax("City", {{"wage_base_limit", 50000}, {"jurisdiction", "Town"}});
  json d = ok("get_local_tax_definition", {{"id", id}});
  // An update replaces the whole record. A key missing from it clears the stored value, so a
  // caller that wants to change one field must send back all the others as read.
  d.erase("wage_base_limit");
  d.erase("jurisdiction");
  d["default_rate"] = 0.02;
  const json updated = ok("update_local_tax_definition", {{"definition", d}});
  EXPECT_TRUE(updated["wage_base_limit"].is_null());
  EXPECT_TRUE(updated["jurisdiction"].is_null());
  EXPECT_EQ(updated["default_rate"], 0.02);

  // A missing id is a validation error, while an id that matches no row is a not-found error that
  // names it.
  d.erase("id");
  EXPECT_EQ(refused("update_local_tax_definition", {{"definition", d}}),
            "Validation error: Local tax ID required");
  d["id"] = 4242;
  EXPECT_EQ(refused("update_local_tax_definition", {{"definition", d}}),
            "Not found: Local tax definition 4242 not found");
  EXPECT_EQ(refused("get_local_tax_definition", {{"id", 4242}}),
            "Not found: Local tax definition 4242 not found");
  // Deleting is more forgiving than reading or updating: an id that matches no row still succeeds
  // and answers null.
  EXPECT_TRUE(ok("delete_local_tax_definition", {{"id", 4242}}).is_null());
}

TEST_F(LocalTaxes, DeletingATaxTakesItsBracketsAssignmentsAndPaycheckLines) {
  const auto tax = local_tax("School", {{"tax_type", "graduated"}});
  const auto emp = employee();
  ok("save_local_tax_brackets",
     {{"localTaxId", tax}, {"brackets", {bracket(0, 1000, 0.01, 0, 0)}}});
  ok("assign_local_tax_to_employee",
     {{"assignment", {{"employee_id", emp}, {"local_tax_id", tax}, {"is_active", true}}}});
  // The run and the paycheck are inserted by hand, and the statements below refer to both as id 1.
  // That works only while these are the first rows in their tables.
  exec("INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date) "
       "VALUES ('PR-1', '2024-06-01', '2024-06-14', '2024-06-15')");
  exec(fmt::format("INSERT INTO payroll_items (pay_run_id, employee_id) VALUES (1, {})", emp));
  exec(fmt::format("INSERT INTO payroll_local_taxes (payroll_item_id, local_tax_id, taxable_wages, "
                   "tax_amount) VALUES (1, {}, 500, 5)",
                   tax));
  // Confirms that the bracket was stored before the deletion, so that its zero count afterwards
  // means something.
  EXPECT_EQ(ok("get_local_tax_definition", {{"id", tax}})["bracket_count"], 1);
  ok("delete_local_tax_definition", {{"id", tax}});
  for (const char* table : {"local_tax_brackets", "employee_local_taxes", "payroll_local_taxes"})
    EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM {}", table)), 0) << table;
}

TEST_F(LocalTaxes, BracketListsAreReplacedWholeInTheOrderSent) {
  const auto tax = local_tax("School", {{"tax_type", "graduated"}});
  const auto other = local_tax("Other");
  // The first bracket names another tax and the display orders sent are 7, 3 and 5. Both are
  // overruled: the tax comes from `localTaxId`, and the orders become the positions 0, 1 and 2.
  ok("save_local_tax_brackets",
     {{"localTaxId", tax},
      {"brackets",
       {bracket(10000, std::nullopt, 0.02, 5, 7, other), bracket(0, 10000, 0.01, 5, 3),
        bracket(20000, 30000, 0.03, 0, 5)}}});
  const json read = ok("get_local_tax_brackets", {{"localTaxId", tax}});
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0]["min_income"], 10000.0) << "the order sent, not by income";
  EXPECT_TRUE(read[0]["max_income"].is_null());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read[i]["display_order"], i);
    EXPECT_EQ(read[i]["local_tax_id"], tax);
    EXPECT_EQ(read[i].size(), 7u);
  }
  // A list for a tax that does not exist is refused whole, and the old list stays.
  auto missing = call("save_local_tax_brackets",
                      {{"localTaxId", 4242}, {"brackets", {bracket(0, 1, 0.01, 0, 0)}}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text, "Not found: Local tax definition 4242 not found");
  // With no brackets to store, the same unknown tax is accepted and the answer is null. Only the
  // list with a bracket in it was refused.
  EXPECT_TRUE(ok("save_local_tax_brackets", {{"localTaxId", 4242}, {"brackets", json::array()}})
                  .is_null());
  EXPECT_TRUE(ok("get_local_tax_brackets", {{"localTaxId", 4242}}).empty());

  // This bracket lacks required keys. The three brackets saved earlier must survive, so the list
  // is decoded before the old one is given up.
  auto undecodable = call("save_local_tax_brackets",
                          {{"localTaxId", tax}, {"brackets", {{{"min_income", 0}, {"rate", 0.1}}}}});
  EXPECT_FALSE(undecodable.ok);
  EXPECT_EQ(ok("get_local_tax_brackets", {{"localTaxId", tax}}).size(), 3u);

  // An empty list is the way to clear a tax's brackets.
  ok("save_local_tax_brackets", {{"localTaxId", tax}, {"brackets", json::array()}});
  EXPECT_TRUE(ok("get_local_tax_brackets", {{"localTaxId", tax}}).empty());
}

TEST_F(LocalTaxes, AssignmentsAreUpsertedRemovedAndBroughtBack) {
  const auto emp = employee();
  const auto city = local_tax("City", {{"display_order", 2}, {"jurisdiction", "Town"}});
  const auto county = local_tax("County", {{"display_order", 1}, {"is_active", false}});
  const auto school = local_tax("School", {{"display_order", 0}});
  // Keys in `extra` override the base assignment, which is how a test sends an inactive one. A
  // rate or date not given is left out of the request.
  auto assign = [&](std::int64_t tax, json extra = json::object()) {
    json a = {{"employee_id", emp}, {"local_tax_id", tax}, {"is_active", true}};
    for (auto& [k, v] : extra.items()) a[k] = v;
    return ok("assign_local_tax_to_employee", {{"assignment", a}});
  };
  auto listed = [&] { return ok("get_employee_local_taxes", {{"employeeId", emp}}); };

  // The three cover different cases: a start date far in the future, a definition that is itself
  // inactive, and an assignment that is inactive. Only the last drops out of the list, and County
  // (order 1) precedes City (order 2).
  assign(city, {{"rate_override", 0.0225}, {"effective_date", "2099-01-01"}});
  assign(county);
  assign(school, {{"is_active", false}});
  json list = listed();
  ASSERT_EQ(list.size(), 2u) << "a removed assignment is stored but not listed";
  EXPECT_EQ(list[0]["tax_name"], "County") << "an inactive tax's assignment is still listed";
  EXPECT_EQ(list[1]["tax_jurisdiction"], "Town");
  EXPECT_EQ(list[1]["rate_override"], 0.0225);
  // The override is reported beside the definition's own rate and does not replace it.
  EXPECT_EQ(list[1]["default_rate"], 0.01);
  EXPECT_EQ(list[1].size(), 11u);
  // Kept so that the id and creation time can be compared after the assignment is removed and made
  // again.
  const json city_row = list[1];

  assign(city);  // again without a rate: the rate and date are cleared
  EXPECT_EQ(integer("SELECT COUNT(*) FROM employee_local_taxes WHERE local_tax_id = ?1", city), 1);
  EXPECT_TRUE(listed()[1]["rate_override"].is_null());
  EXPECT_TRUE(listed()[1]["effective_date"].is_null());

  ok("remove_local_tax_from_employee", {{"employeeId", emp}, {"localTaxId", city}});
  // Removing an assignment that was never made succeeds and changes nothing, so only County is
  // left in the list.
  ok("remove_local_tax_from_employee", {{"employeeId", emp}, {"localTaxId", 4242}});
  EXPECT_EQ(listed().size(), 1u);
  assign(city, {{"rate_override", 0.03}});
  const json back = listed()[1];
  // The same id and creation time show that removal keeps the row and a new assignment revives it.
  EXPECT_EQ(back["id"], city_row["id"]);
  EXPECT_EQ(back["created_at"], city_row["created_at"]);
  EXPECT_EQ(back["rate_override"], 0.03);

  auto missing = call("assign_local_tax_to_employee",
                      {{"assignment", {{"employee_id", 4242}, {"local_tax_id", city}, {"is_active", true}}}});
  EXPECT_EQ(missing.text, "Not found: Employee 4242 not found");
  // `is_active` has no default: an assignment without it is refused.
  EXPECT_FALSE(call("assign_local_tax_to_employee",
                    {{"assignment", {{"employee_id", emp}, {"local_tax_id", city}}}})
                   .ok);
}

}  // namespace
}  // namespace velquorn::test
