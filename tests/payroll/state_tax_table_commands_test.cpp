// The state withholding table commands as the page calls them: the single-table lookups, the
// state and year lists, the bracket readers and the bracket writer, and the refusals.
#include <gtest/gtest.h>

#include "payroll/payroll_fixture.h"

namespace velquorn::test {
namespace {

class StateTaxTableCommands : public PayrollTest {
 protected:
  // The defaults make a complete active table, and extra replaces or adds single keys, so a test
  // names only what matters to it. For example, {{"is_active", false}} changes that one field.
  json table(std::string code, int year, json extra = json::object()) {
    json t = {{"state_code", code},
              {"tax_year", year},
              {"tax_type", "bracketed"},
              {"standard_deduction_single", 1000},
              {"standard_deduction_married", 2000},
              {"standard_deduction_married_separately", 1000},
              {"standard_deduction_head_of_household", 1500},
              {"allowance_value", 0},
              {"additional_exemption", 0},
              {"minimum_withholding_threshold", 0},
              {"is_active", true}};
    t.update(extra);
    return t;
  }
  std::int64_t created(json t) { return ok("create_state_tax_table", {{"table", t}}).get<std::int64_t>(); }
  // The table id of 0 is only a filler: saving puts in the id of the table the list is saved for.
  static json bracket(std::string status, double threshold, int order) {
    return {{"state_tax_table_id", 0}, {"filing_status", status}, {"threshold", threshold},
            {"rate", 0.02},            {"base_tax", 0},           {"bracket_order", order}};
  }
};

TEST_F(StateTaxTableCommands, LookupsAndListsOfStatesAndYears) {
  // The lists below cover the whole database, so tables already there would change the expected
  // results.
  exec("DELETE FROM state_tax_tables");
  const auto oh26 = created(table("oh", 2026, {{"minimum_withholding_threshold", 150}}));
  created(table("OH", 2024, {{"is_active", false}}));
  created(table("AL", 2025));

  // The year must match exactly. Tables for 2024 and 2026 exist, but neither stands in for 2025.
  EXPECT_TRUE(ok("get_state_tax_table", {{"stateCode", "OH"}, {"taxYear", 2025}}).is_null());
  const json found = ok("get_state_tax_table", {{"stateCode", "oh"}, {"taxYear", 2026}});
  EXPECT_EQ(found["id"], oh26);
  EXPECT_EQ(found["minimum_withholding_threshold"], 150);
  // The code is matched in any case, and the inactive 2024 table is not considered.
  EXPECT_EQ(ok("get_active_state_tax_table", {{"stateCode", "Oh"}})["tax_year"], 2026);
  EXPECT_TRUE(ok("get_active_state_tax_table", {{"stateCode", "TX"}}).is_null());

  // OH has two tables but appears once, and the table created as "oh" is listed in capitals.
  EXPECT_EQ(ok("get_states_with_tax_tables"), json({"AL", "OH"}));
  EXPECT_EQ(ok("get_tax_years_for_state", {{"stateCode", "oh"}}), json({2026, 2024}))
      << "inactive tables count too, newest first";
  const json all = ok("get_state_tax_tables");
  ASSERT_EQ(all.size(), 3u);
  // Tables are sorted by state and then by year with the newest first, so OH 2026 comes before OH
  // 2024.
  EXPECT_EQ(all[0]["state_code"], "AL");
  EXPECT_EQ(all[1]["tax_year"], 2026);

  // Editing keeps what the editor does not show.
  json edited = found;
  // The record goes back whole with one field changed. The threshold of 150 survives because it is
  // sent along again.
  edited["notes"] = "from the state's 2026 circular";
  EXPECT_TRUE(ok("update_state_tax_table", {{"table", edited}}).is_null());
  EXPECT_EQ(real("SELECT minimum_withholding_threshold FROM state_tax_tables WHERE id = ?1", oh26),
            150);
}

TEST_F(StateTaxTableCommands, BracketsAreReplacedReadByStatusAndGoWithTheirTable) {
  // Saving replaces the whole list of a table and never adds to it, so each step below starts from
  // what the last successful save left.
  const auto id = created(table("ZZ", 2026));
  EXPECT_TRUE(ok("save_state_tax_brackets",
                 {{"tableId", id},
                  {"brackets", {bracket("single", 0, 1), bracket("single", 10000, 2),
                                bracket("married_filing_jointly", 0, 1)}}})
                  .is_null());
  EXPECT_EQ(ok("get_state_tax_brackets", {{"tableId", id}}).size(), 3u);
  const json single =
      ok("get_state_tax_brackets_by_status", {{"tableId", id}, {"filingStatus", "single"}});
  ASSERT_EQ(single.size(), 2u);
  EXPECT_EQ(single[1]["threshold"], 10000);
  EXPECT_EQ(single[1]["state_tax_table_id"], id);
  EXPECT_TRUE(
      ok("get_state_tax_brackets_by_status", {{"tableId", id}, {"filingStatus", "Single"}}).empty())
      << "the status is compared exactly";

  // A list that fails part-way keeps the old brackets.
  EXPECT_NE(refused("save_state_tax_brackets",
                    {{"tableId", id}, {"brackets", {bracket("single", 0, 1), bracket("single", 1, 1)}}})
                .find("Another record already has this"),
            std::string::npos);
  EXPECT_EQ(ok("get_state_tax_brackets", {{"tableId", id}}).size(), 3u);

  // An empty list is a valid save and removes the brackets, unlike the failing list above, which
  // leaves all three in place.
  EXPECT_TRUE(ok("save_state_tax_brackets", {{"tableId", id}, {"brackets", json::array()}}).is_null());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_brackets WHERE state_tax_table_id = ?1", id), 0);

  // A bracket is stored again first, since otherwise the count of 0 after the delete would prove
  // nothing.
  ok("save_state_tax_brackets", {{"tableId", id}, {"brackets", {bracket("single", 0, 1)}}});
  EXPECT_TRUE(ok("delete_state_tax_table", {{"id", id}}).is_null());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_brackets WHERE state_tax_table_id = ?1", id), 0);
  EXPECT_TRUE(ok("delete_state_tax_table", {{"id", id}}).is_null()) << "a missing id is no error";
}

TEST_F(StateTaxTableCommands, RefusalsNameTheFaultAndWriteNothing) {
  exec("DELETE FROM state_tax_tables");
  // The only table that may exist at the end. The code "nm" below means the same state, so it
  // clashes with this one for the same year.
  created(table("NM", 2026));
  EXPECT_NE(refused("create_state_tax_table", {{"table", table("nm", 2026)}}).find("Another record already has this"),
            std::string::npos);
  // The year 2027 is free, so the refusal can only come from the field and not from a duplicate.
  json cleared = table("NM", 2027);
  cleared["standard_deduction_single"] = "";  // a number field the page sent cleared
  EXPECT_NE(refused("create_state_tax_table", {{"table", cleared}}).find("standard_deduction_single"),
            std::string::npos);
  json wrong_kind = table("NM", 2027, {{"tax_type", "Flat_Rate"}});
  EXPECT_NE(refused("create_state_tax_table", {{"table", wrong_kind}}).find("tax_type"),
            std::string::npos);
  // No table has this id, so the bracket would refer to nothing and the database link between the
  // two refuses it.
  EXPECT_NE(refused("save_state_tax_brackets", {{"tableId", 999999}, {"brackets", {bracket("single", 0, 1)}}})
                .find("The record this refers to does not exist"),
            std::string::npos);
  EXPECT_EQ(count("state_tax_tables"), 1);
}

}  // namespace
}  // namespace velquorn::test
