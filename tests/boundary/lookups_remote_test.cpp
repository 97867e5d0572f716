// The lookups every signed-in user may read, grants or none: the company settings whole, the
// active tax rates, and the jurisdictions, classes and locations with their filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/company_host_records.h"
#include "boundary/request.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

using boundary::RemoteSession;

class LookupsRemote : public CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    exec_sql(*db, "DELETE FROM tax_rates; DELETE FROM tax_jurisdictions; DELETE FROM classes; DELETE FROM locations;");
    nobody.database = db.get();
    nobody.host = &host;
    nobody.display_name = "Nobody";
  }
  json ask(std::string_view command, json args = nullptr) {
    json r = json{{"id", 1}, {"command", command}};
    if (!args.is_null()) r["args"] = std::move(args);
    const json reply = json::parse(boundary::answer_request(nobody, r.dump()));
    return reply.contains("ok") ? reply["ok"] : json{{"err", reply["err"]}};
  }
  // One member of every element, in order.
  static std::vector<std::string> names(const json& list, const char* key = "name") {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e[key].get<std::string>());
    return out;
  }
  boundary::CompanyHostRecords host;
  RemoteSession nobody;  // a user without any grant
};

using Names = std::vector<std::string>;

TEST_F(LookupsRemote, CompanySettingsWholeAndOnlyActiveTaxRates) {
  const json settings = ask("get_company_settings", "ignored");
  ASSERT_TRUE(settings.is_object() && !settings.contains("err")) << settings.dump();
  EXPECT_EQ(settings.size(), 36u) << settings.dump();
  EXPECT_EQ(settings["id"], 1);
  EXPECT_FALSE(settings.contains("period_closed_through"));
  EXPECT_FALSE(settings.contains("accountant_copy_of")) << "the page's own addition is not the record";

  exec_sql(*db,
           "INSERT INTO tax_rates (name, rate, is_active) VALUES ('Metro', 1.5, 1), ('Old', 6, 0), ('County', 7.25, 1)");
  const json rates = ask("get_tax_rates");
  EXPECT_EQ(names(rates), (Names{"County", "Metro"}));
  std::vector<std::string> keys;
  for (auto it = rates[0].begin(); it != rates[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Names{"id", "name", "rate", "description", "is_default", "is_active", "jurisdiction_id",
                         "created_at", "updated_at"}));
}

TEST_F(LookupsRemote, JurisdictionsWithTheirWordsAndFilters) {
  exec_sql(*db,
           "INSERT INTO tax_jurisdictions (name, jurisdiction_type, state_code, is_active, filing_frequency) VALUES "
           "('Bexar', 'County', 'TX', 1, 'Quarterly'), ('Austin', 'city', 'TX', 0, 'annual'), "
           "('Texas', 'state', 'TX', 1, 'monthly'), ('Odd', 'borough', 'NY', 1, 'weekly')");
  const json all = ask("get_tax_jurisdictions", json::object());
  EXPECT_EQ(names(all), (Names{"Austin", "Bexar", "Odd", "Texas"}));
  EXPECT_EQ(names(all, "jurisdiction_type"), (Names{"city", "county", "state", "state"}));
  EXPECT_EQ(names(all, "filing_frequency"), (Names{"annual", "quarterly", "monthly", "monthly"}));
  std::vector<std::string> keys;
  for (auto it = all[0].begin(); it != all[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Names{"id", "name", "jurisdiction_type", "state_code", "tax_rate", "is_active", "filing_frequency",
                         "next_filing_date", "rate_updated_at", "freight_taxable"}));

  struct Case {
    json filter;
    Names want;
  };
  const Case cases[] = {
      {{{"is_active", false}}, {"Austin"}},
      {{{"is_active", nullptr}, {"state_code", "TX"}}, {"Austin", "Bexar", "Texas"}},
      {{{"jurisdiction_type", "County"}}, {"Bexar"}},
      {{{"jurisdiction_type", "county"}}, {}},
      {{{"state_code", "tx"}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(ask("get_tax_jurisdictions", {{"filter", c.filter}})), c.want) << c.filter.dump();
}

TEST_F(LookupsRemote, ClassesByFullNameAndLocationsBySearch) {
  exec_sql(*db,
           "INSERT INTO classes (id, name, parent_id, is_active) VALUES (1, 'Fundraising', NULL, 1), (2, 'Events', NULL, 1), "
           "(3, 'Gala', 2, 0)");
  const json classes = ask("get_classes", json::object());
  EXPECT_EQ(names(classes, "full_name"), (Names{"Events", "Events > Gala", "Fundraising"}));
  EXPECT_EQ(classes[1]["parent_name"], "Events");
  EXPECT_EQ(classes[1]["depth"], 1);
  EXPECT_EQ(names(ask("get_classes", {{"filter", {{"parent_id", 2}}}})), (Names{"Gala"}));
  EXPECT_EQ(names(ask("get_classes", {{"filter", {{"is_active", false}}}})), (Names{"Gala"}));

  exec_sql(*db,
           "INSERT INTO locations (name, description, address, is_active) VALUES ('North', 'Shop 1', '5 Elm St', 1), "
           "('South_2', NULL, NULL, 0), ('Depot', 'warehouse', '9 Oak Rd', 1)");
  struct Case {
    json args;
    Names want;
  };
  const Case cases[] = {
      {nullptr, {"Depot", "North", "South_2"}},
      {{{"filter", {{"search", ""}}}}, {"Depot", "North", "South_2"}},
      {{{"filter", {{"search", "OAK"}}}}, {"Depot"}},
      {{{"filter", {{"search", "S_uth"}}}}, {"South_2"}},
      {{{"filter", {{"search", "%1"}}}}, {"North"}},
      {{{"filter", {{"is_active", false}}}}, {"South_2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(ask("get_locations", c.args)), c.want) << c.args.dump();
  const json one = ask("get_locations", {{"filter", {{"search", "Depot"}}}})[0];
  EXPECT_EQ(one.dump(), json::parse(R"({"id":3,"name":"Depot","description":"warehouse","address":"9 Oak Rd","is_active":true})").dump());
}

TEST_F(LookupsRemote, UnreadableFiltersAreRefused) {
  struct Case {
    const char* command;
    json args;
    const char* message;
  };
  const Case cases[] = {
      {"get_locations", {{"filter", 5}}, "invalid type: integer `5`, expected struct LocationFilter"},
      {"get_classes", {{"filter", "all"}}, "invalid type: string \"all\", expected struct ClassFilter"},
      {"get_classes", {{"filter", {{"parent_id", "2"}}}}, "invalid type: string \"2\", expected i64"},
      {"get_tax_jurisdictions", {{"filter", {{"is_active", 1}}}}, "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& c : cases) {
    const json got = ask(c.command, c.args);
    EXPECT_EQ(got.dump(), json({{"err", {{"code", "invalid_args"}, {"message", c.message}}}}).dump()) << c.command;
  }
}

}  // namespace
}  // namespace velquorn::test
