// The lookups every signed-in user may read, grants or none: the company settings whole, the
// active tax rates, and the jurisdictions, classes and locations with their filters.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "boundary/company_host_records.h"
#include "boundary/request.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

using boundary::RemoteSession;

// Checks the lookup commands from request text to reply, asked by a session that is given no
// grants. Each test inserts a few rows by SQL into the emptied tables, sends commands through ask,
// and compares one column of the list, single members or the whole refusal. ask folds both kinds
// of reply into one value, the payload itself or an object holding err, and names cuts a list down
// to the strings of one member. Because SetUp empties the tables first, the expected lists need to
// hold just the rows a test inserted itself.
class LookupsRemote : public CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    // Rows already in the company would show up in the expected lists and shift the ids, such as
    // the 3 expected for Depot, so these tables start empty.
    exec_sql(*db, "DELETE FROM tax_rates; DELETE FROM tax_jurisdictions; DELETE FROM classes; DELETE FROM locations;");
    // The session points at the fixture's database and at the host member below; it owns neither,
    // and both outlive it because members are destroyed in reverse order and before those of the
    // base class.
    nobody.database = db.get();
    nobody.host = &host;
    nobody.display_name = "Nobody";
  }
  // Returns the ok payload bare, or {"err": ...} with the host's code and message. Callers tell
  // the two apart with contains("err"), which is false for a list since an array has no members.
  json ask(std::string_view command, json args = nullptr) {
    json r = json{{"id", 1}, {"command", command}};
    // Null arguments are left out of the request altogether, so a nullptr case tests a client that
    // sends no args.
    if (!args.is_null()) r["args"] = std::move(args);
    const json reply = json::parse(boundary::answer_request(nobody, r.dump()));
    return reply.contains("ok") ? reply["ok"] : json{{"err", reply["err"]}};
  }
  // One member of every element, in order.
  static std::vector<std::string> names(const json& list, const char* key = "name") {
    std::vector<std::string> out;
    // get throws if the member is not a string, so a null name fails the test instead of passing
    // as empty text.
    for (const auto& e : list) out.push_back(e[key].get<std::string>());
    return out;
  }
  boundary::CompanyHostRecords host;
  RemoteSession nobody;  // a user without any grant
};

using Names = std::vector<std::string>;

TEST_F(LookupsRemote, CompanySettingsWholeAndOnlyActiveTaxRates) {
  // The command takes no arguments, and a string sent in their place is passed over rather than
  // refused.
  const json settings = ask("get_company_settings", "ignored");
  // Asserts, because the lines below index into settings by name and need an object that is not a
  // refusal.
  ASSERT_TRUE(settings.is_object() && !settings.contains("err")) << settings.dump();
  // The exact count catches a member added or lost anywhere in the record; the two absences below
  // name members that must not be the cause, as either one on top would make 37.
  EXPECT_EQ(settings.size(), 36u) << settings.dump();
  EXPECT_EQ(settings["id"], 1);
  EXPECT_FALSE(settings.contains("period_closed_through"));
  EXPECT_FALSE(settings.contains("accountant_copy_of")) << "the page's own addition is not the record";

  exec_sql(*db,
           "INSERT INTO tax_rates (name, rate, is_active) VALUES ('Metro', 1.5, 1), ('Old', 6, 0), ('County', 7.25, 1)");
  const json rates = ask("get_tax_rates");
  // Old is inactive and is left out. County stands before Metro although it was inserted after it,
  // so the list does not follow the order of insertion.
  EXPECT_EQ(names(rates), (Names{"County", "Metro"}));
  std::vector<std::string> keys;
  for (auto it = rates[0].begin(); it != rates[0].end(); ++it) keys.push_back(it.key());
  // Compares the keys as a sequence, so both a missing member and a changed order fail.
  EXPECT_EQ(keys, (Names{"id", "name", "rate", "description", "is_default", "is_active", "jurisdiction_id",
                         "created_at", "updated_at"}));
}

TEST_F(LookupsRemote, JurisdictionsWithTheirWordsAndFilters) {
  exec_sql(*db,
           "INSERT INTO tax_jurisdictions (name, jurisdiction_type, state_code, is_active, filing_frequency) VALUES "
           "('Bexar', 'County', 'TX', 1, 'Quarterly'), ('Austin', 'city', 'TX', 0, 'annual'), "
           "('Texas', 'state', 'TX', 1, 'monthly'), ('Odd', 'borough', 'NY', 1, 'weekly')");
  // Without a filter the inactive Austin is listed too, unlike the tax rates, which leave inactive
  // rows out.
  const json all = ask("get_tax_jurisdictions", json::object());
  EXPECT_EQ(names(all), (Names{"Austin", "Bexar", "Odd", "Texas"}));
  // The stored words are brought to a fixed set on the way out: 'County' is answered as county,
  // and the unknown 'borough' falls back to state. The values follow the order of the names, so
  // the third belongs to Odd.
  EXPECT_EQ(names(all, "jurisdiction_type"), (Names{"city", "county", "state", "state"}));
  // The same for the frequency: 'Quarterly' loses its capital, and the unknown 'weekly' becomes
  // monthly.
  EXPECT_EQ(names(all, "filing_frequency"), (Names{"annual", "quarterly", "monthly", "monthly"}));
  std::vector<std::string> keys;
  for (auto it = all[0].begin(); it != all[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Names{"id", "name", "jurisdiction_type", "state_code", "tax_rate", "is_active", "filing_frequency",
                         "next_filing_date", "rate_updated_at", "freight_taxable"}));

  struct Case {
    json filter;
    Names want;
  };
  // A filter is compared with the stored text, case included, not with the word the list answers.
  // Bexar is stored as 'County' and shown as county, so "County" finds it and "county" finds
  // nothing; "tx" misses TX the same way. A null member does not filter, which is why the inactive
  // Austin is among the three for TX.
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
  // Sorted by the whole path, not by the bare name: "Events > Gala" comes before "Fundraising",
  // while Gala alone would come after it.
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
  // The search ignores case and looks at name, description and address: OAK finds Depot by '9 Oak
  // Rd'. The signs % and _ act as SQL wildcards, so "S_uth" matches the South in South_2, and "%1"
  // finds North through 'Shop 1'. South_2 is found although its description and address are NULL.
  // An empty search keeps every row.
  const Case cases[] = {
      {nullptr, {"Depot", "North", "South_2"}},
      {{{"filter", {{"search", ""}}}}, {"Depot", "North", "South_2"}},
      {{{"filter", {{"search", "OAK"}}}}, {"Depot"}},
      {{{"filter", {{"search", "S_uth"}}}}, {"South_2"}},
      {{{"filter", {{"search", "%1"}}}}, {"North"}},
      {{{"filter", {{"is_active", false}}}}, {"South_2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(ask("get_locations", c.args)), c.want) << c.args.dump();
  // Copies the element out, as the list it comes from is a temporary that is gone after this line;
  // a reference into it would dangle.
  const json one = ask("get_locations", {{"filter", {{"search", "Depot"}}}})[0];
  EXPECT_EQ(one.dump(), json::parse(R"({"id":3,"name":"Depot","description":"warehouse","address":"9 Oak Rd","is_active":true})").dump());
}

// Values are not converted to fit: "2" is no i64 and 1 is no boolean. A filter that is no record
// is refused with the name of the filter's own record.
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
    // Compares the whole refusal, so the code and the absence of further members count as well as
    // the message.
    EXPECT_EQ(got.dump(), json({{"err", {{"code", "invalid_args"}, {"message", c.message}}}}).dump()) << c.command;
  }
}

// Every way a client may send a list's filter, answered as the host answered it while the lists
// were written by hand: the names listed, or the refusal in the reader's words. Older clients send
// no filter, a null one, one by position or one with members of the wrong type.
TEST_F(LookupsRemote, ListsReadTheirFiltersAsTheyAlwaysHave) {
  exec_sql(*db,
           "INSERT INTO classes (id, name, parent_id, is_active) VALUES (1, 'Fundraising', NULL, 1), (2, 'Events', NULL, 1), "
           "(3, 'Gala', 2, 0);"
           "INSERT INTO locations (name, description, address, is_active) VALUES ('North', 'Shop 1', '5 Elm St', 1), "
           "('Depot', 'warehouse', '9 Oak Rd', 1), ('South', NULL, NULL, 0);"
           "INSERT INTO tax_jurisdictions (name, jurisdiction_type, state_code, is_active, filing_frequency) VALUES "
           "('Bexar', 'county', 'TX', 1, 'quarterly'), ('Austin', 'city', 'TX', 0, 'annual'), "
           "('Albany', 'city', 'NY', 1, 'monthly')");
  // Builds the same shape that ask returns for a refusal, so that the two can be compared as
  // dumps.
  const auto refused = [](std::string message) {
    return json{{"err", {{"code", "invalid_args"}, {"message", std::move(message)}}}};
  };
  const auto listed = [](Names names) { return json(std::move(names)); };
  // Holds what differs between the lists, so that one set of cases can be run against all three.
  // The two record names are kept apart because a refusal names the record being read: the
  // arguments or the filter inside them.
  struct List {
    const char* command;
    const char* args_record;
    const char* filter_record;
    json inactive;       // the filter that keeps the inactive row alone
    Names all;           // every row, in the list's order
    Names inactive_rows;
  };
  const List lists[] = {
      {"get_classes", "ClassListArgs", "ClassFilter", {{"is_active", false}}, {"Events", "Gala", "Fundraising"}, {"Gala"}},
      {"get_locations", "LocationListArgs", "LocationFilter", {{"is_active", false}}, {"Depot", "North", "South"}, {"South"}},
      {"get_tax_jurisdictions", "JurisdictionListArgs", "TaxJurisdictionFilter", {{"is_active", false}},
       {"Albany", "Austin", "Bexar"}, {"Austin"}},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(l.command);
    const std::string args_record = fmt::format("struct {}", l.args_record);
    const std::string filter_record = fmt::format("struct {}", l.filter_record);
    // Built anew for each list, since the expected names and messages come from l. "IsActive"
    // differs from is_active in case only and counts as unknown, so it filters nothing. Four
    // positions are too many for each of these filters, even when all are null.
    const std::pair<json, json> cases[] = {
        // The whole list: no arguments, no filter, a null or empty one, members null or unknown.
        {nullptr, listed(l.all)},
        {json::object(), listed(l.all)},
        {json::array(), listed(l.all)},
        {{{"filter", nullptr}}, listed(l.all)},
        {json::array({nullptr}), listed(l.all)},
        {{{"filter", json::object()}}, listed(l.all)},
        {{{"filter", json::array()}}, listed(l.all)},
        {{{"filter", {{"is_active", nullptr}}}}, listed(l.all)},
        {{{"filter", {{"IsActive", false}, {"unknown", 1}}}}, listed(l.all)},
        // The filter by name, by position, beside a member the host does not know.
        {{{"filter", l.inactive}}, listed(l.inactive_rows)},
        {json::array({l.inactive}), listed(l.inactive_rows)},
        {{{"filter", l.inactive}, {"page", 2}}, listed(l.inactive_rows)},
        // Arguments that are no record.
        {"all", refused(fmt::format("invalid type: string \"all\", expected {}", args_record))},
        {7, refused(fmt::format("invalid type: integer `7`, expected {}", args_record))},
        {true, refused(fmt::format("invalid type: boolean `true`, expected {}", args_record))},
        {json::array({json::object(), 1}), refused("invalid length 2, expected fewer elements in array")},
        // A filter that is no record.
        {{{"filter", 5}}, refused(fmt::format("invalid type: integer `5`, expected {}", filter_record))},
        {{{"filter", "all"}}, refused(fmt::format("invalid type: string \"all\", expected {}", filter_record))},
        {{{"filter", false}}, refused(fmt::format("invalid type: boolean `false`, expected {}", filter_record))},
        {{{"filter", json::array({nullptr, nullptr, nullptr, nullptr})}},
         refused("invalid length 4, expected fewer elements in array")},
        // A member of the wrong type.
        {{{"filter", {{"is_active", 1}}}}, refused("invalid type: integer `1`, expected a boolean")},
        {{{"filter", {{"is_active", "yes"}}}}, refused("invalid type: string \"yes\", expected a boolean")},
    };
    for (const auto& [args, want] : cases) {
      const json got = ask(l.command, args);
      // A refusal is compared whole, a list by its names alone, so the expected value is either an
      // err object or an array of strings.
      EXPECT_EQ(got.contains("err") ? got.dump() : json(names(got)).dump(), want.dump()) << args.dump();
    }
  }
  // Members only some lists have; a search too long to run is the list's own refusal.
  const std::string too_long(4001, 'x');
  // The search is 4001 characters, one over the limit. The code is validation, not invalid_args,
  // because the filter itself could be read.
  const json searched_too_far = {
      {"err", {{"code", "validation"}, {"message", "Validation error: A search can be at most 4000 characters."}}}};
  struct Member {
    const char* command;
    json filter;
    json want;
  };
  // A member is checked only by a list that has it: parent_id "2" is refused for classes but
  // ignored for locations, and the overlong search does not trouble the jurisdictions.
  // 18446744073709551615 is an integer but above the i64 maximum of 9223372036854775807, hence
  // "invalid value" and not "invalid type". By position, search comes first for classes, and the
  // third place for jurisdictions is state_code, so "NY" leaves Albany.
  const Member members[] = {
      {"get_classes", {{"parent_id", 2}}, listed({"Gala"})},
      {"get_classes", {{"parent_id", "2"}}, refused("invalid type: string \"2\", expected i64")},
      {"get_classes", {{"parent_id", 2.5}}, refused("invalid type: floating point `2.5`, expected i64")},
      {"get_classes", {{"parent_id", 18446744073709551615ULL}},
       refused("invalid value: integer `18446744073709551615`, expected i64")},
      {"get_classes", {{"search", 5}}, refused("invalid type: integer `5`, expected a string")},
      {"get_classes", json::array({"gala"}), listed({"Gala"})},
      {"get_classes", json::array({json::object()}), refused("invalid type: map, expected a string")},
      {"get_locations", {{"search", "oak"}}, listed({"Depot"})},
      {"get_locations", {{"search", json::array()}}, refused("invalid type: sequence, expected a string")},
      {"get_locations", {{"parent_id", "2"}}, listed({"Depot", "North", "South"})},
      {"get_classes", {{"search", too_long}}, searched_too_far},
      {"get_locations", {{"search", too_long}}, searched_too_far},
      {"get_tax_jurisdictions", {{"search", too_long}}, listed({"Albany", "Austin", "Bexar"})},
      {"get_tax_jurisdictions", {{"jurisdiction_type", "city"}, {"state_code", "TX"}}, listed({"Austin"})},
      {"get_tax_jurisdictions", {{"state_code", 48}}, refused("invalid type: integer `48`, expected a string")},
      {"get_tax_jurisdictions", json::array({true, nullptr, "NY"}), listed({"Albany"})},
  };
  for (const auto& m : members) {
    // The table holds bare filters; they are wrapped in the arguments here.
    const json got = ask(m.command, {{"filter", m.filter}});
    // Cuts the filter to 60 characters in the failure text, so the 4001-character search does not
    // flood it.
    EXPECT_EQ(got.contains("err") ? got.dump() : json(names(got)).dump(), m.want.dump())
        << m.command << " " << m.filter.dump().substr(0, 60);
  }
}

}  // namespace
}  // namespace velquorn::test
