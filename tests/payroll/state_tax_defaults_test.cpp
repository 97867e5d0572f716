// The built-in 2026 tables: what a new company is given, that nothing is seeded over a table
// set that has anything in it, that a failed seed leaves nothing behind, and what the "Import
// Defaults" button writes again.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/setup.h"
#include "payroll/payroll_fixture.h"
#include "services/company/company_service.h"
#include "services/payroll/state_tax_defaults.h"

namespace velquorn::test {
namespace {

namespace defaults = state_tax_defaults;

// Writes the built-in state tax tables into the fixture's database and reads them back with SQL.
// Three routes are covered: the default seed, which writes nothing once a state table exists; the
// graduated seed, which rewrites its states over existing rows; and the import command, which
// rewrites Kentucky and the no-tax states and reports what it wrote. Most tests call seed() first
// and then compare counts or single figures. Others plant rows or a trigger beforehand, to show
// what a write keeps, replaces or rolls back.
class BuiltInTables : public PayrollTest {
 protected:
  // A failed ASSERT here returns from this helper but not from the test that called it, so the
  // checks after it still run and fail in their turn.
  void seed() {
    auto r = defaults::seed_default_state_tax_tables(*db);
    ASSERT_TRUE(r) << r.error().to_string();
  }
  // An empty status counts the brackets of all filing statuses together. A state without brackets
  // gives 0, not an error.
  std::int64_t brackets_of(std::string_view code, std::string_view status = "") {
    return integer(fmt::format("SELECT COUNT(*) FROM state_tax_brackets b JOIN state_tax_tables t "
                               "ON t.id = b.state_tax_table_id WHERE t.state_code = '{}'{}",
                               code,
                               status.empty() ? "" : fmt::format(" AND filing_status = '{}'", status)));
  }
  // The column name goes into the SQL as it stands, so it has to be a real column of
  // state_tax_tables.
  double field(std::string_view code, std::string_view column) {
    return real(fmt::format("SELECT {} FROM state_tax_tables WHERE state_code = '{}'", column, code));
  }
  // Looks the bracket up by exact equality on its lower limit, so the threshold must be one the
  // table lists, not an income that falls inside a bracket.
  double base_tax(std::string_view code, std::string_view status, double threshold) {
    return real(fmt::format("SELECT b.base_tax FROM state_tax_brackets b JOIN state_tax_tables t "
                            "ON t.id = b.state_tax_table_id WHERE t.state_code = '{}' AND "
                            "b.filing_status = '{}' AND b.threshold = {}",
                            code, status, threshold));
  }
};

TEST_F(BuiltInTables, ANewCompanyGetsEveryStateAndTheMarylandCountyTax) {
  seed();
  // Fifty states and DC, each with one active table for 2026.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables"), 51);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables WHERE tax_year = 2026 AND is_active = 1"),
            51);
  EXPECT_EQ(integer("SELECT COUNT(DISTINCT state_code) FROM state_tax_tables"), 51);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_brackets"), 312);
  // The three types add up to the whole set: 9 + 14 + 28 = 51.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables WHERE tax_type = 'no_tax'"), 9);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables WHERE tax_type = 'flat_rate'"), 14);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables WHERE tax_type = 'bracketed'"), 28);
  // Married people filing separately get the single deduction in the seeded tables.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables WHERE "
                    "standard_deduction_married_separately <> standard_deduction_single"),
            0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM local_tax_definitions"), 1);
  EXPECT_EQ(text("SELECT name FROM local_tax_definitions"), "MD County Income Tax (resident)");
  EXPECT_DOUBLE_EQ(real("SELECT default_rate FROM local_tax_definitions"), 0.033);
  // Reads two columns in one go: the type flat and the jurisdiction Maryland.
  EXPECT_EQ(text("SELECT tax_type || jurisdiction FROM local_tax_definitions"), "flatMaryland");
  // The graduated tables are written in their listed order: Alabama first, Wisconsin last.
  EXPECT_LT(integer("SELECT id FROM state_tax_tables WHERE state_code = 'AL'"),
            integer("SELECT id FROM state_tax_tables WHERE state_code = 'AR'"));
  // The highest id belongs to the row written last.
  EXPECT_EQ(text("SELECT state_code FROM state_tax_tables ORDER BY id DESC LIMIT 1"), "WI");
}

TEST_F(BuiltInTables, EachStateHasItsListedBrackets) {
  seed();
  // The 28 states with brackets add up to the 312 rows of the whole seed. The last five entries
  // have none, being flat-rate or no-tax states.
  const std::map<std::string, std::int64_t> expected = {
      {"AL", 6},  {"AR", 7}, {"CA", 30}, {"CT", 14}, {"DE", 6},  {"DC", 7},  {"HI", 16},
      {"ID", 4},  {"KS", 4}, {"ME", 6},  {"MD", 21}, {"MN", 10}, {"MS", 4},  {"MO", 8},
      {"MT", 6},  {"NE", 14}, {"NJ", 37}, {"NM", 21}, {"NY", 28}, {"ND", 9},  {"OK", 8},
      {"OR", 8},  {"RI", 3}, {"SC", 3},  {"VT", 10}, {"VA", 4},  {"WV", 10}, {"WI", 8},
      {"GA", 0},  {"MI", 0}, {"OH", 0},  {"TX", 0},  {"KY", 0}};
  for (const auto& [code, count] : expected) EXPECT_EQ(brackets_of(code), count) << code;
  // New Jersey uses its own table names beside the usual statuses. Its five lists make up the 37
  // above: 7 + 8 + 8 + 8 + 6.
  for (const auto& [status, count] : std::vector<std::pair<std::string, std::int64_t>>{
           {"single", 7}, {"married_filing_jointly", 8}, {"table_c", 8}, {"table_d", 8},
           {"table_e", 6}})
    EXPECT_EQ(brackets_of("NJ", status), count) << status;
  // Orders count from 1 within each filing status.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM (SELECT state_tax_table_id, filing_status, "
                    "MIN(bracket_order) AS lo, MAX(bracket_order) AS hi, COUNT(*) AS n "
                    "FROM state_tax_brackets GROUP BY 1, 2) WHERE lo <> 1 OR hi <> n"),
            0);
}

TEST_F(BuiltInTables, PublishedFiguresAreKeptAsListed) {
  seed();
  struct Case {
    const char* code;
    const char* status;
    double threshold;
    double base;
  };
  // The base tax is compared as a stored figure, not worked out from the brackets below it. A
  // listed amount must therefore go in unchanged, cents included, such as 57.48 for Oklahoma.
  for (const Case& c : std::vector<Case>{{"HI", "single", 9600, 134},
                                         {"OK", "married_filing_jointly", 22500, 57.48},
                                         {"ME", "single", 27400, 1589},
                                         {"NY", "single", 5000000, 555000},
                                         {"AR", "single", 94700, 3273.34}})
    EXPECT_DOUBLE_EQ(base_tax(c.code, c.status, c.threshold), c.base) << c.code;
  // Delaware's lowest bracket starts at 2,000, so wages below that fall in no bracket. The next
  // query leaves Delaware out and expects the other bracketed states to start at 0.
  EXPECT_DOUBLE_EQ(real("SELECT MIN(b.threshold) FROM state_tax_brackets b JOIN state_tax_tables t "
                        "ON t.id = b.state_tax_table_id WHERE t.state_code = 'DE'"),
                   2000);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM (SELECT t.state_code, MIN(b.threshold) AS lo FROM "
                    "state_tax_brackets b JOIN state_tax_tables t ON t.id = b.state_tax_table_id "
                    "WHERE t.state_code <> 'DE' GROUP BY 1) WHERE lo <> 0"),
            0);
  for (const auto& [code, threshold] : std::vector<std::pair<std::string, double>>{
           {"OH", 26050}, {"CA", 13190}, {"MD", 1600}})
    EXPECT_DOUBLE_EQ(field(code, "minimum_withholding_threshold"), threshold) << code;
  // The three states just checked are the only ones with a threshold other than zero.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables WHERE minimum_withholding_threshold <> 0"),
            3);
  // Louisiana gives heads of household the same deduction as married couples.
  EXPECT_DOUBLE_EQ(field("LA", "standard_deduction_head_of_household"), 25750);
  EXPECT_DOUBLE_EQ(field("LA", "standard_deduction_married"), 25750);
  EXPECT_DOUBLE_EQ(field("IL", "additional_allowance_value"), 1000);
  EXPECT_DOUBLE_EQ(field("IN", "allowance_value"), 1000);
  EXPECT_EQ(text("SELECT notes FROM state_tax_tables WHERE state_code = 'TX'"),
            "No state income tax");
  // A state without a flat rate holds NULL, not 0, whether it has no income tax or uses brackets.
  EXPECT_EQ(text("SELECT flat_rate FROM state_tax_tables WHERE state_code = 'TX'"), std::nullopt);
  EXPECT_EQ(text("SELECT flat_rate FROM state_tax_tables WHERE state_code = 'CA'"), std::nullopt);
  EXPECT_DOUBLE_EQ(field("GA", "flat_rate"), 0.0499);
}

TEST_F(BuiltInTables, AnyExistingTableStopsTheSeed) {
  // One table is enough, even for another year than the one being seeded.
  exec("INSERT INTO state_tax_tables (state_code, tax_year, tax_type) VALUES ('KY', 2025, 'flat_rate')");
  seed();
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables"), 1);
  // The county tax belongs to the same seed, so it is held back along with the state tables.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM local_tax_definitions"), 0);
}

TEST_F(BuiltInTables, TheCountyTaxIsNotAddedTwice) {
  // Same name as the built-in county tax but a different rate, so an overwrite would show as
  // 0.033.
  local_tax("MD County Income Tax (resident)", {{"default_rate", 0.0225}});
  seed();
  EXPECT_EQ(integer("SELECT COUNT(*) FROM local_tax_definitions"), 1);
  EXPECT_DOUBLE_EQ(real("SELECT default_rate FROM local_tax_definitions"), 0.0225);
  // Every state table deleted: the next start seeds the whole set again.
  exec("DELETE FROM state_tax_tables");
  // The state tables come back, but the county tax outlived the delete and is neither doubled nor
  // reset.
  seed();
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables"), 51);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM local_tax_definitions"), 1);
}

TEST_F(BuiltInTables, AFailureMidSeedLeavesNothingAndTheNextStartSeedsWhole) {
  // New York's brackets are refused part-way through their list.
  exec("CREATE TRIGGER refuse_ny BEFORE INSERT ON state_tax_brackets "
       "WHEN NEW.state_tax_table_id = (SELECT id FROM state_tax_tables WHERE state_code = 'NY') "
       "AND NEW.bracket_order = 5 BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  // Calls the seed directly, because the seed() helper would count the refusal as a test failure.
  auto r = defaults::seed_default_state_tax_tables(*db);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().to_string().find("The change does not fit the records already kept"), std::string::npos);
  // The trigger fires on New York's fifth bracket, when earlier states and New York's own row are
  // already written. Finding no rows at all means those writes were undone too.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables"), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_brackets"), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM local_tax_definitions"), 0);

  // Had the failed run left even one state table, this second seed would have taken the set as
  // present and written nothing.
  exec("DROP TRIGGER refuse_ny");
  seed();
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables"), 51);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_brackets"), 312);
}

// Runs the hook twice, as two starts of the program would. The second run must succeed and add
// nothing.
TEST_F(BuiltInTables, TheStartUpHookSeedsThroughTheSameOperation) {
  ASSERT_TRUE(company_service::seed_default_data(*db));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables"), 51);
  ASSERT_TRUE(company_service::seed_default_data(*db));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables"), 51);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM local_tax_definitions"), 1);
}

TEST_F(BuiltInTables, GraduatedTablesRewriteTheirStatesInPlace) {
  // California is planted with the wrong type, its own id and an old creation date, so that an
  // update can be told from a delete and a fresh insert.
  exec("INSERT INTO state_tax_tables (id, state_code, tax_year, tax_type, notes, created_at) "
       "VALUES (500, 'CA', 2026, 'flat_rate', 'old', '2020-01-01 00:00:00')");
  exec("INSERT INTO state_tax_brackets (state_tax_table_id, filing_status, threshold, rate, "
       "bracket_order) VALUES (500, 'single', 1, 0.5, 1)");
  // Georgia is planted the other way round, as a bracketed state that the seed turns into a
  // flat-rate one.
  exec("INSERT INTO state_tax_tables (id, state_code, tax_year, tax_type) "
       "VALUES (600, 'GA', 2026, 'bracketed')");
  exec("INSERT INTO state_tax_brackets (state_tax_table_id, filing_status, threshold, rate, "
       "bracket_order) VALUES (600, 'single', 0, 0.01, 1)");
  // Unlike the default seed, this one does its work although state tables already exist.
  ASSERT_TRUE(defaults::seed_graduated_state_tax_tables(*db));
  EXPECT_EQ(integer("SELECT id FROM state_tax_tables WHERE state_code = 'CA'"), 500);
  EXPECT_EQ(text("SELECT created_at FROM state_tax_tables WHERE id = 500"), "2020-01-01 00:00:00");
  EXPECT_EQ(text("SELECT tax_type FROM state_tax_tables WHERE id = 500"), "bracketed");
  // The full California list and no more: the planted bracket was replaced, not added to.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_brackets WHERE state_tax_table_id = 500"), 30);
  // A flat-rate state gets no bracket write, so the brackets it had stay.
  EXPECT_EQ(text("SELECT tax_type FROM state_tax_tables WHERE id = 600"), "flat_rate");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_brackets WHERE state_tax_table_id = 600"), 1);
  // The planted California and Georgia rows are among the 31, each reused and not doubled.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables"), 31);
}

TEST_F(BuiltInTables, ImportDefaultsRewritesKentuckyAndTheNoTaxStates) {
  seed();
  // Changes the rate and the notes and switches the table off, to show that the import puts all
  // three back.
  exec("UPDATE state_tax_tables SET flat_rate = 0.04, notes = 'mine', is_active = 0 "
       "WHERE state_code = 'KY'");
  const json labels = ok("import_default_state_tables");
  // Kentucky comes first, then the nine no-tax states. The comparison covers the order as well as
  // the labels.
  EXPECT_EQ(labels, json({"KY 2026", "AK 2026", "FL 2026", "NV 2026", "SD 2026", "TX 2026",
                          "WA 2026", "WY 2026", "TN 2026", "NH 2026"}));
  EXPECT_DOUBLE_EQ(field("KY", "flat_rate"), 0.035);
  EXPECT_EQ(integer("SELECT is_active FROM state_tax_tables WHERE state_code = 'KY'"), 1);
  EXPECT_EQ(text("SELECT notes FROM state_tax_tables WHERE state_code = 'KY'"),
            "Kentucky 2026 - Flat 3.5% rate effective Jan 1, 2026");
  EXPECT_EQ(text("SELECT notes FROM state_tax_tables WHERE state_code = 'TX'"),
            "TX - No state income tax");
  // The import writes a zero rate as a number where the seed had left NULL; typeof tells the two
  // apart.
  EXPECT_EQ(text("SELECT typeof(flat_rate) FROM state_tax_tables WHERE state_code = 'TX'"), "real");
  EXPECT_DOUBLE_EQ(field("TX", "flat_rate"), 0);
  // The ten states were updated in place, so neither the tables nor the brackets grew in number.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables"), 51);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_brackets"), 312);
}

TEST_F(BuiltInTables, ImportDefaultsLeavesOutWhatItCouldNotWrite) {
  // Refuses one state in the middle of the list, with no seed run beforehand, so the import
  // inserts new rows here.
  exec("CREATE TRIGGER refuse_tx BEFORE INSERT ON state_tax_tables WHEN NEW.state_code = 'TX' "
       "BEGIN SELECT RAISE(ABORT, 'no'); END");
  // The command still succeeds as a whole: a state that cannot be written is left out of the
  // reply, and nine of the ten labels remain.
  const json labels = ok("import_default_state_tables");
  ASSERT_TRUE(labels.is_array());
  EXPECT_EQ(labels.size(), 9u);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), json("TX 2026")), 0);
  // New Hampshire comes after Texas in the list, so its label shows that the import carried on
  // past the refusal.
  EXPECT_EQ(labels.back(), "NH 2026");
}

}  // namespace
}  // namespace velquorn::test
