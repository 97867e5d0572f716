// Sales tax rates (listing order, defaults of a request, validation, the jurisdiction link) and
// the application settings row.
#include <gtest/gtest.h>

#include "company_test_support.h"

namespace velquorn::test {
namespace {

// Runs the tax rate and application settings commands and checks their answers, for rates also
// against the table itself. Rates are created and listed through the commands, while row() reads
// the table directly and so also shows what a listing leaves out. A request is checked for its
// shape before its id or jurisdiction, and a refusal must leave the table as it was. The settings
// are a single row that each save writes anew and that reads as defaults when it is gone. Marking
// the file as an accountant's copy comes after the data is prepared, since writes are refused from
// then on.
class TaxRatesTest : public SettingsCommandsTest {
 protected:
  // ASSERT cannot be used in a function that returns a value, so a failure is recorded, the test
  // goes on and -1 stands in for the id.
  std::int64_t create(json rate) {
    auto r = call("create_tax_rate", {{"rate", std::move(rate)}});
    EXPECT_TRUE(r.ok) << r.text;
    return r.ok ? r.value.get<std::int64_t>() : -1;
  }
  json listed() {
    auto r = call("get_tax_rates");
    EXPECT_TRUE(r.ok) << r.text;
    return r.value;
  }
  std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (const auto& r : listed()) names.push_back(r["name"]);
    return names;
  }
  // SQLite builds one JSON text of the row, so a single comparison covers six columns. Flags
  // appear as 0 or 1 and a whole rate as "5.0".
  std::string row(std::int64_t id) {
    return sql_value(*db, fmt::format("SELECT json_array(name, rate, description, is_default, "
                                      "is_active, jurisdiction_id) FROM tax_rates WHERE id = {}",
                                      id));
  }
};

TEST_F(TaxRatesTest, ANewCompanyHasNoRates) { EXPECT_EQ(listed(), json::array()); }

TEST_F(TaxRatesTest, ActiveRatesAreListedByNameInByteOrder) {
  // The order of creation differs from the expected order, so an unsorted listing would fail.
  create({{"name", "alpha"}, {"rate", 1}});
  create({{"name", "Zeta"}, {"rate", 2.5}});
  create({{"name", "Beta"}, {"rate", 7.25}, {"is_default", true}});
  create({{"name", "Aardvark"}, {"rate", 3}, {"is_active", false}});
  // Capitals sort before small letters in byte order, so "Zeta" (0x5A) comes before "alpha"
  // (0x61). "Aardvark" would lead the list but is inactive.
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"Beta", "Zeta", "alpha"}));
  for (const auto& r : listed()) EXPECT_EQ(r["is_active"], true);

  const json beta = listed()[0];
  std::vector<std::string> keys;
  for (auto it = beta.begin(); it != beta.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "rate", "description", "is_default",
                                            "is_active", "jurisdiction_id", "created_at",
                                            "updated_at"}));
  EXPECT_EQ(beta["rate"], 7.25);
  EXPECT_EQ(beta["is_default"], true);
  EXPECT_EQ(beta["description"], nullptr);
  EXPECT_TRUE(beta["created_at"].is_string());
}

TEST_F(TaxRatesTest, ARequestsMissingFieldsTakeTheirDefaults) {
  // The id, the creation time and the unknown key are sent to show that they are ignored.
  const auto id = create({{"id", 99}, {"name", "County"}, {"rate", 150},
                          {"created_at", "1999-01-01"}, {"unknown", 1}});
  EXPECT_NE(id, 99);
  EXPECT_EQ(row(id), R"(["County",150.0,null,0,1,null])");  // out-of-range rates are the page's
  EXPECT_NE(sql_value(*db, fmt::format("SELECT created_at FROM tax_rates WHERE id = {}", id)),
            "1999-01-01");

  // An update overwrites every field: a description left out is cleared, a flag left out is
  // back to its default.
  ASSERT_TRUE(call("update_tax_rate", {{"rate", {{"id", id}, {"name", "County"}, {"rate", 6},
                                                 {"description", "x"}, {"is_active", false}}}})
                  .ok);
  EXPECT_EQ(row(id), R"(["County",6.0,"x",0,0,null])");
  ASSERT_TRUE(call("update_tax_rate", {{"rate", {{"id", id}, {"name", "County"}, {"rate", -1}}}}).ok);
  // Leaving out is_active switches the inactive rate on again, so a caller who changes one field
  // has to send the others as well.
  EXPECT_EQ(row(id), R"(["County",-1.0,null,0,1,null])");

  // An empty description is kept as empty text.
  ASSERT_TRUE(call("update_tax_rate",
                   {{"rate", {{"id", id}, {"name", "County"}, {"rate", 1}, {"description", ""}}}})
                  .ok);
  EXPECT_EQ(row(id), R"(["County",1.0,"",0,1,null])");
}

TEST_F(TaxRatesTest, SeveralRatesMayBeDefaults) {
  const auto a = create({{"name", "A"}, {"rate", 1}, {"is_default", true}});
  const auto b = create({{"name", "B"}, {"rate", 2}});
  ASSERT_TRUE(call("update_tax_rate",
                   {{"rate", {{"id", b}, {"name", "B"}, {"rate", 2}, {"is_default", true}}}})
                  .ok);
  // Making B a default did not clear the flag of A.
  EXPECT_EQ(row(a), R"(["A",1.0,null,1,1,null])");
  EXPECT_EQ(row(b), R"(["B",2.0,null,1,1,null])");
}

TEST_F(TaxRatesTest, RefusalsAndWhatTheyLeave) {
  const auto id = create({{"name", "Keep"}, {"rate", 5}});
  sql(*db, "INSERT INTO tax_jurisdictions (id, name) VALUES (40, 'Springfield')");
  struct Case {
    const char* command;
    json rate;  // nullptr: the key is left out
    std::string text;
  };
  // The shape of the record is checked before its meaning: an update holding just an id is told
  // about the missing name. A null id counts as no id, the text "7" is no number, and 1 is not
  // taken for true.
  const std::vector<Case> cases = {
      {"create_tax_rate", nullptr,
       "invalid args `rate` for command `create_tax_rate`: command create_tax_rate missing "
       "required key rate"},
      {"create_tax_rate", {{"rate", 1}},
       "invalid args `rate` for command `create_tax_rate`: missing field `name`"},
      {"update_tax_rate", {{"id", id}},
       "invalid args `rate` for command `update_tax_rate`: missing field `name`"},
      {"create_tax_rate", {{"name", "N"}},
       "invalid args `rate` for command `create_tax_rate`: missing field `rate`"},
      {"create_tax_rate", {{"name", "N"}, {"rate", "7"}},
       "invalid args `rate` for command `create_tax_rate`: invalid value for field `rate`: "
       "expected a number, found the string \"7\""},
      {"create_tax_rate", {{"name", "N"}, {"rate", 1}, {"is_default", 1}},
       "invalid args `rate` for command `create_tax_rate`: invalid value for field `is_default`: "
       "expected true or false, found the number 1"},
      {"update_tax_rate", {{"name", "Changed"}, {"rate", 1}},
       "Validation error: Tax rate ID required"},
      {"update_tax_rate", {{"id", nullptr}, {"name", "Changed"}, {"rate", 1}},
       "Validation error: Tax rate ID required"},
      {"create_tax_rate", {{"name", "N"}, {"rate", 1}, {"jurisdiction_id", 41}},
       "Not found: Tax jurisdiction 41 not found"},
      {"update_tax_rate", {{"id", id}, {"name", "Changed"}, {"rate", 1}, {"jurisdiction_id", 41}},
       "Not found: Tax jurisdiction 41 not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A null rate gives an empty argument object, which differs from sending the key with null.
    auto r = call(c.command, c.rate.is_null() ? json::object() : json{{"rate", c.rate}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, c.text);
    // The count shows that nothing was added and the row that nothing was changed; each alone
    // would miss one of the two.
    EXPECT_EQ(sql_count(*db, "SELECT COUNT(*) FROM tax_rates"), 1);
    EXPECT_EQ(row(id), R"(["Keep",5.0,null,0,1,null])");
  }

  // A jurisdiction that exists is linked; an id that names no rate changes nothing.
  ASSERT_TRUE(call("update_tax_rate",
                   {{"rate", {{"id", id}, {"name", "Keep"}, {"rate", 5}, {"jurisdiction_id", 40}}}})
                  .ok);
  EXPECT_EQ(row(id), R"(["Keep",5.0,null,0,1,40])");
  // No row has this id. The update succeeds with null and adds no row, so the caller cannot tell
  // from the answer that nothing was changed.
  auto r = call("update_tax_rate", {{"rate", {{"id", 12345}, {"name", "Ghost"}, {"rate", 1}}}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value, nullptr);
  EXPECT_EQ(sql_count(*db, "SELECT COUNT(*) FROM tax_rates"), 1);
}

TEST_F(TaxRatesTest, AnAccountantsCopyListsButDoesNotWrite) {
  const auto id = create({{"name", "Keep"}, {"rate", 5}});
  mark_as_accountant_copy(*db);
  EXPECT_EQ(call("create_tax_rate", {{"rate", {{"name", "N"}, {"rate", 1}}}}).text, kCopyRefusal);
  EXPECT_EQ(call("update_tax_rate", {{"rate", {{"id", id}, {"name", "N"}, {"rate", 1}}}}).text,
            kCopyRefusal);
  EXPECT_EQ(listed_names(), std::vector<std::string>{"Keep"});
}

class AppSettingsTest : public SettingsCommandsTest {};

TEST_F(AppSettingsTest, StoredValuesComeBackUnchangedAndTheTimesRestartAtEverySave) {
  sql(*db, "UPDATE app_settings SET created_at = '2001-01-01 00:00:00'");
  // The id of 7 and the creation time are ignored, and neither the theme nor the colour is checked
  // for a sensible value: "purple" and an empty text are stored as sent.
  auto r = call("update_app_settings",
                {{"settings", {{"id", 7}, {"theme_mode", "purple"}, {"accent_color", ""},
                               {"sidebar_collapsed", true}, {"created_at", "x"}}}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value["id"], 1);
  EXPECT_EQ(r.value["theme_mode"], "purple");
  EXPECT_EQ(r.value["accent_color"], "");
  EXPECT_EQ(r.value["sidebar_collapsed"], true);
  // Both times are written anew by the save, so created_at tells the last save and not the first.
  EXPECT_EQ(r.value["created_at"], r.value["updated_at"]);
  EXPECT_NE(r.value["created_at"], "2001-01-01 00:00:00");
  EXPECT_EQ(sql_count(*db, "SELECT COUNT(*) FROM app_settings"), 1);
  EXPECT_EQ(call("get_app_settings").value, r.value);
}

TEST_F(AppSettingsTest, AMissingRowReadsAsTheDefaultsAndAFlagOfTwoAsFalse) {
  sql(*db, "UPDATE app_settings SET sidebar_collapsed = 2");
  EXPECT_EQ(call("get_app_settings").value["sidebar_collapsed"], false);
  sql(*db, "DELETE FROM app_settings");
  auto r = call("get_app_settings");
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value.dump(),
            R"({"id":1,"theme_mode":"system","accent_color":"#3b82f6","sidebar_collapsed":false,"created_at":null,"updated_at":null})");
  // Reading the defaults does not put the row back.
  EXPECT_EQ(sql_count(*db, "SELECT COUNT(*) FROM app_settings"), 0);
}

TEST_F(AppSettingsTest, TheArgumentIsCheckedFieldByFieldAndTheGuardHoldsInACopy) {
  struct Case {
    json settings;
    std::string reason;
  };
  // Each record is right up to the field it is refused for. The id has to be present although its
  // value is not used.
  const std::vector<Case> cases = {
      {{{"theme_mode", "dark"}}, "missing field `id`"},
      {{{"id", 1}, {"accent_color", "#000"}}, "missing field `theme_mode`"},
      {{{"id", 1}, {"theme_mode", "dark"}, {"accent_color", "#000"}},
       "missing field `sidebar_collapsed`"},
      {{{"id", 1}, {"theme_mode", 3}, {"accent_color", "#000"}, {"sidebar_collapsed", false}},
       "invalid value for field `theme_mode`: expected a string, found the number 3"},
      {{{"id", 1}, {"theme_mode", "d"}, {"accent_color", "#000"}, {"sidebar_collapsed", "yes"}},
       "invalid value for field `sidebar_collapsed`: expected true or false, found the string \"yes\""},
  };
  for (const auto& c : cases) {
    auto r = call("update_app_settings", {{"settings", c.settings}});
    EXPECT_EQ(r.text, "invalid args `settings` for command `update_app_settings`: " + c.reason);
  }
  mark_as_accountant_copy(*db);
  // This record is well formed, so the refusal comes from the guard and not from the check of the
  // argument.
  auto r = call("update_app_settings",
                {{"settings", {{"id", 1}, {"theme_mode", "dark"}, {"accent_color", "#000"},
                               {"sidebar_collapsed", true}}}});
  EXPECT_EQ(r.text, kCopyRefusal);
  // "system" is still the theme from the start, so neither the refused records nor the copy's save
  // got through.
  EXPECT_EQ(call("get_app_settings").value["theme_mode"], "system");
}

}  // namespace
}  // namespace velquorn::test
