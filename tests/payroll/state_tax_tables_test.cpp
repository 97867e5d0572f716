// The state withholding table store: lookups by state and year and by the active flag, the
// upsert, the bracket writer, and the reading of records and stored type words.
#include <gtest/gtest.h>

#include <vector>

#include "models/json_io.h"
#include "payroll/payroll_fixture.h"
#include "services/payroll/state_tax_service.h"

namespace velquorn::test {
namespace {

namespace sts = state_tax_service;
using models::StateTaxBracket;
using models::StateTaxTable;
using models::StateTaxType;

// Tests write through the service and then check either through it or with plain SQL, which shows
// the row as it is stored. The record builders work in memory only, so a test can change any field
// before stored() writes the record.
class StateTaxTables : public PayrollTest {
 protected:
  // Passes the code on exactly as given, so raising it to capitals is left to the service. Fields
  // not set here keep the defaults of StateTaxTable.
  StateTaxTable table(std::string code, std::int32_t year, bool active = true) {
    StateTaxTable t;
    t.state_code = std::move(code);
    t.tax_year = year;
    t.tax_type = StateTaxType::Bracketed;
    t.standard_deduction_single = 1000;
    t.is_active = active;
    return t;
  }
  // A fatal ASSERT cannot be used in a function that returns a value, so a failed upsert is
  // recorded, 0 is returned and the test runs on.
  std::int64_t stored(const StateTaxTable& t) {
    auto id = sts::upsert_state_tax_table(*db, t);
    EXPECT_TRUE(id) << id.error().message;
    return id.value_or(0);
  }
  // base_tax follows from the threshold, so it tells brackets apart when read back: 20000 gives
  // 300. claimed_table is the table id the record itself carries, which may differ from the table
  // it is written under.
  static StateTaxBracket bracket(std::string status, double threshold, std::int32_t order,
                                 std::int64_t claimed_table = 0) {
    StateTaxBracket b;
    b.state_tax_table_id = claimed_table;
    b.filing_status = std::move(status);
    b.threshold = threshold;
    b.rate = 0.02;
    b.base_tax = threshold * 0.015;
    b.bracket_order = order;
    return b;
  }
};

TEST_F(StateTaxTables, CodesAreStoredUpperCaseAndFoundInAnyCase) {
  stored(table("oh", 2026));
  // Reads the column directly, because a lookup that raised the code on reading would hide a
  // lower-case value in the row.
  EXPECT_EQ(text("SELECT state_code FROM state_tax_tables"), "OH");
  for (const char* asked : {"OH", "oh", "Oh"}) {
    auto found = sts::load_state_tax_table(*db, asked, 2026);
    // The outer test is whether the query worked, the inner one whether a row was found. Both must
    // hold before the record is dereferenced below.
    ASSERT_TRUE(found && *found) << asked;
    EXPECT_EQ((*found)->state_code, "OH");
    auto active = sts::load_active_state_tax_table(*db, asked);
    ASSERT_TRUE(active && *active) << asked;
  }
  auto other_year = sts::load_state_tax_table(*db, "OH", 2025);
  ASSERT_TRUE(other_year);
  EXPECT_FALSE(*other_year) << "no row is none, not an error";
}

TEST_F(StateTaxTables, TheActiveLookupTakesTheLatestActiveYear) {
  const auto y2025 = stored(table("MD", 2025));
  const auto y2026 = stored(table("MD", 2026));
  struct Case {
    bool active_2025, active_2026;
    std::optional<std::int64_t> expected;
  };
  // Every case sets both flags, so none depends on what the one before it left. In the second case
  // 2026 exists but is inactive, and the lookup must fall back to 2025.
  for (const Case& c : std::vector<Case>{{true, true, y2026},
                                         {true, false, y2025},
                                         {false, false, std::nullopt}}) {
    exec(fmt::format("UPDATE state_tax_tables SET is_active = {} WHERE id = {}",
                     c.active_2025 ? 1 : 0, y2025));
    exec(fmt::format("UPDATE state_tax_tables SET is_active = {} WHERE id = {}",
                     c.active_2026 ? 1 : 0, y2026));
    auto active = sts::load_active_state_tax_table(*db, "md");
    ASSERT_TRUE(active);
    // The id is itself optional, so finding no row can be compared directly with an expected
    // nullopt.
    EXPECT_EQ(*active ? (*active)->id : std::nullopt, c.expected);
    // The lookup by year still finds either, active or not.
    EXPECT_TRUE(*sts::load_state_tax_table(*db, "MD", 2025));
    EXPECT_TRUE(*sts::load_state_tax_table(*db, "MD", 2026));
  }
}

TEST_F(StateTaxTables, StoredTypeWordsAreReadLeniently) {
  const auto id = stored(table("NY", 2026));
  struct Case {
    const char* stored;
    StateTaxType reads_as;
  };
  // Case does not matter for a known word, and an unknown one such as "graduated" falls back to
  // FlatRate instead of failing the load. Request records are stricter and refuse that same word.
  for (const Case& c : std::vector<Case>{{"Bracketed", StateTaxType::Bracketed},
                                         {"NO_TAX", StateTaxType::NoTax},
                                         {"federal_percentage", StateTaxType::FederalPercentage},
                                         {"", StateTaxType::FlatRate},
                                         {"graduated", StateTaxType::FlatRate}}) {
    // Written with SQL because the record holds the type as an enum, which cannot express an
    // unknown word.
    exec(fmt::format("UPDATE state_tax_tables SET tax_type = '{}' WHERE id = {}", c.stored, id));
    auto t = sts::load_state_tax_table(*db, "NY", 2026);
    ASSERT_TRUE(t && *t);
    EXPECT_EQ((*t)->tax_type, c.reads_as) << c.stored;
  }
}

TEST_F(StateTaxTables, AnUpsertRewritesTheRowOfItsStateAndYearInPlace) {
  auto first = table("CA", 2026);
  first.notes = "first";
  first.flat_rate = 0.01;
  const auto id = stored(first);
  // Backdating both stamps lets the test see which one the upsert touches without waiting for the
  // clock: created_at must stay and updated_at must move.
  exec("UPDATE state_tax_tables SET created_at = '2020-01-01 00:00:00', "
       "updated_at = '2020-01-01 00:00:00'");
  auto second = table("ca", 2026, false);
  second.id = 999;  // the record's own id plays no part
  second.notes = "second";
  // An unset rate has to clear the stored 0.01; an upsert that skipped unset fields would leave
  // the old rate in force.
  second.flat_rate = std::nullopt;
  second.tax_type = StateTaxType::NoTax;
  // The result is the id of the row already there, not the 999 in the record, so callers can rely
  // on the returned id.
  EXPECT_EQ(stored(second), id);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables"), 1);
  auto t = sts::load_state_tax_table(*db, "CA", 2026);
  ASSERT_TRUE(t && *t);
  EXPECT_EQ((*t)->notes, "second");
  EXPECT_FALSE((*t)->flat_rate);
  EXPECT_FALSE((*t)->is_active);
  EXPECT_EQ((*t)->tax_type, StateTaxType::NoTax);
  EXPECT_EQ((*t)->created_at, "2020-01-01 00:00:00");
  EXPECT_NE((*t)->updated_at, "2020-01-01 00:00:00");
}

TEST_F(StateTaxTables, InsertAndModifyKeepTheirBoundaries) {
  stored(table("TX", 2026));
  // Unlike the upsert, a plain insert refuses a state and year already stored. "tx" collides with
  // "TX" because the code is raised first.
  auto again = sts::insert_state_tax_table(*db, table("tx", 2026));
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().to_string().find("Another record already has this"), std::string::npos);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables"), 1);

  // Modifying a record that has no id reports success but changes no row, even though its state
  // and year match one. The notes therefore stay NULL, which text() gives as nullopt.
  auto without_id = table("TX", 2026);
  without_id.notes = "changed";
  EXPECT_TRUE(sts::modify_state_tax_table(*db, without_id));
  EXPECT_EQ(text("SELECT notes FROM state_tax_tables"), std::nullopt);
}

TEST_F(StateTaxTables, BracketsAreReplacedUnderTheGivenTableAndGoWithIt) {
  const auto ca = stored(table("CA", 2026));
  const auto ny = stored(table("NY", 2026));
  // The list is out of order on purpose, and its first bracket claims the New York table while
  // being written under California's. Reading back must show sorted rows that all belong to the
  // table argument.
  std::vector<StateTaxBracket> list = {bracket("single", 20000, 2, ny), bracket("single", 0, 1),
                                       bracket("married_filing_jointly", 0, 1)};
  ASSERT_TRUE(sts::replace_state_tax_brackets(*db, ca, list));
  auto read = sts::load_state_tax_brackets(*db, ca);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 3u);
  // Filing status in text order, then bracket order; all under the table argument.
  EXPECT_EQ((*read)[0].filing_status, "married_filing_jointly");
  EXPECT_EQ((*read)[1].threshold, 0);
  EXPECT_EQ((*read)[2].threshold, 20000);
  EXPECT_EQ((*read)[2].base_tax, 300);
  for (const auto& b : *read) EXPECT_EQ(b.state_tax_table_id, ca);

  // An empty list is a valid replacement and clears the table's brackets. It also matters further
  // down, where the count covers the brackets of all tables.
  ASSERT_TRUE(sts::replace_state_tax_brackets(*db, ca, {}));
  EXPECT_TRUE(sts::load_state_tax_brackets(*db, ca)->empty());

  ASSERT_TRUE(sts::replace_state_tax_brackets(*db, ny, list));
  // Removing the table takes its three brackets along. The count can reach 0 only because
  // California's were cleared before.
  ASSERT_TRUE(sts::remove_state_tax_table(*db, ny));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_brackets"), 0);
  EXPECT_TRUE(sts::remove_state_tax_table(*db, 4242)) << "no row is no error";
}

TEST_F(StateTaxTables, AFailedReplacementKeepsTheOldList) {
  const auto ca = stored(table("CA", 2026));
  ASSERT_TRUE(sts::replace_state_tax_brackets(*db, ca, std::vector{bracket("single", 0, 1)}));
  // Two brackets of one status and order: the second insert fails on the unique key.
  auto r = sts::replace_state_tax_brackets(
      *db, ca, std::vector{bracket("single", 5, 1), bracket("single", 9, 1)});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("Another record already has this"), std::string::npos);
  auto kept = sts::load_state_tax_brackets(*db, ca);
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ((*kept)[0].threshold, 0);

  // No table has id 777, so the brackets have nothing to refer to and the replacement is refused
  // instead of leaving orphans.
  auto missing = sts::replace_state_tax_brackets(*db, 777, std::vector{bracket("single", 0, 1)});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("The record this refers to does not exist"), std::string::npos);
}

TEST(StateTaxRecords, RequestRecordsAreReadStrictly) {
  // The accepted baseline for the cases below. It leaves out additional_allowance_value, which may
  // be absent, and carries a key the reader does not know, which must not cause a refusal.
  const json full = {{"state_code", "ky"},
                     {"tax_year", 2026},
                     {"tax_type", "flat_rate"},
                     {"flat_rate", 0.035},
                     {"standard_deduction_single", 3360},
                     {"standard_deduction_married", 3360},
                     {"standard_deduction_married_separately", 3360},
                     {"standard_deduction_head_of_household", 3360},
                     {"allowance_value", 0},
                     {"additional_exemption", 0},
                     {"minimum_withholding_threshold", 0},
                     {"is_active", true},
                     {"unknown_key", "ignored"}};
  StateTaxTable t;
  ASSERT_TRUE(models::read_input(full, t));
  EXPECT_EQ(t.additional_allowance_value, 0) << "absent reads as 0";
  struct Case {
    const char* what;
    const char* key;
    // A present but null json differs from no value at all: json() writes a null under the key,
    // while nullopt erases the key.
    std::optional<json> value;  // none removes the key
    bool accepted;
  };
  // Each case changes one key of the baseline, so a refusal has a single cause. Null is accepted
  // for flat_rate but refused for additional_allowance_value, although that key may be left out
  // altogether.
  for (const Case& c : std::vector<Case>{
           {"no threshold", "minimum_withholding_threshold", std::nullopt, false},
           {"type in capitals", "tax_type", json("FLAT_RATE"), false},
           {"a word outside the four", "tax_type", json("graduated"), false},
           {"null extra allowance value", "additional_allowance_value", json(), false},
           {"rate as text", "flat_rate", json("0.035"), false},
           {"null optional rate", "flat_rate", json(), true},
       }) {
    json record = full;
    if (c.value) record[c.key] = *c.value;
    else record.erase(c.key);
    StateTaxTable out;
    EXPECT_EQ(static_cast<bool>(models::read_input(record, out)), c.accepted) << c.what;
  }
  // The kind's word is checked once every field is read: a field missing after it is named first.
  json both = full;
  // Two faults at once show which is reported. The absent threshold wins at first; once it is
  // restored, the same record is refused for its type word.
  both["tax_type"] = "FLAT_RATE";
  both.erase("minimum_withholding_threshold");
  StateTaxTable out;
  auto refused = models::read_input(both, out);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "missing field `minimum_withholding_threshold`");
  both["minimum_withholding_threshold"] = 0;
  refused = models::read_input(both, out);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "invalid value for field `tax_type`: expected one of `no_tax`, `flat_rate`, "
            "`bracketed`, `federal_percentage`, found the string \"FLAT_RATE\"");
}

}  // namespace
}  // namespace velquorn::test
