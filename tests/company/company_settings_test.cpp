// The company settings commands: how the record decodes, what the row update stores, the one
// audit entry for a change of entity type, and the accountant's-copy guard.
#include <gtest/gtest.h>

#include "company_test_support.h"
#include "services/company/company_settings_service.h"

namespace velquorn::test {
namespace {

// Tests load the record, edit the JSON and save it through the commands, then compare the reply
// with the stored row. column() and audit_rows() read the database directly, so a reply that
// merely echoes its input would not pass.
class CompanySettingsTest : public SettingsCommandsTest {
 protected:
  // The record as the settings page sends it back: what get_company_settings answered.
  json loaded() {
    // EXPECT is used because ASSERT needs a function returning void. A failed load is therefore
    // recorded, but the test carries on with whatever value came back.
    auto r = call("get_company_settings");
    EXPECT_TRUE(r.ok) << r.text;
    return r.value;
  }
  Reply save(json settings) { return call("update_company_settings", {{"settings", settings}}); }
  std::string column(std::string_view name) {
    // The column name is pasted into the SQL as text, since a bound parameter cannot stand for a
    // column. Callers pass literal names.
    return sql_value(*db, fmt::format("SELECT {} FROM company_settings WHERE id = 1", name));
  }
  std::int64_t audit_rows() { return sql_count(*db, "SELECT COUNT(*) FROM audit_log"); }
};

// Comparing the collected keys as a list checks their order along with their presence.
// accountant_copy_of closes the record and is null for a company that is no accountant's copy.
TEST_F(CompanySettingsTest, ANewCompanyAnswersItsThirtySixFieldsInOrder) {
  json s = loaded();
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected = {
      "id", "company_name", "address_line1", "address_line2", "city", "state", "postal_code",
      "country", "phone", "email", "website", "tax_id", "logo_path", "currency_code",
      "fiscal_year_start_month", "invoice_prefix", "estimate_prefix", "next_invoice_number",
      "next_estimate_number", "default_payment_terms", "late_fee_enabled", "late_fee_type",
      "late_fee_value", "late_fee_grace_days", "late_fee_repeat_days", "reminder_enabled",
      "reminder_days_before_due", "reminder_days_after_due", "reminder_auto_send", "entity_type",
      "auto_send_recurring_invoices", "default_reporting_basis", "federal_depositor_status",
      "state_employer_id", "created_at", "updated_at", "accountant_copy_of"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(s["company_name"], "My Company");
  EXPECT_EQ(s["country"], "US");
  EXPECT_EQ(s["next_invoice_number"], 1000);
  EXPECT_EQ(s["reminder_days_after_due"], "1,7,14");
  EXPECT_EQ(s["late_fee_enabled"], false);
  EXPECT_EQ(s["accountant_copy_of"], nullptr);
  EXPECT_TRUE(s["created_at"].is_string());
}

// Only a stored 1 reads as true; 2, -1 and NULL all read as false. A NULL in
// reminder_days_after_due reads as the default "1,7,14" and not as null.
TEST_F(CompanySettingsTest, StoredFlagsAreTrueOnlyForOne) {
  sql(*db,
      "UPDATE company_settings SET late_fee_enabled = 2, reminder_enabled = 1, "
      "reminder_auto_send = -1, auto_send_recurring_invoices = NULL, "
      "reminder_days_after_due = NULL");
  json s = loaded();
  EXPECT_EQ(s["late_fee_enabled"], false);
  EXPECT_EQ(s["reminder_enabled"], true);
  EXPECT_EQ(s["reminder_auto_send"], false);
  EXPECT_EQ(s["auto_send_recurring_invoices"], false);
  EXPECT_EQ(s["reminder_days_after_due"], "1,7,14");
}

TEST_F(CompanySettingsTest, TheRecordDecodesByItsRules) {
  // One edit to a freshly loaded record. With a refusal set, the save must fail with that message;
  // without one, `column` and `stored` must both be given, because the accepted branch uses them.
  struct Case {
    const char* label;
    std::function<void(json&)> edit;
    std::optional<std::string> refusal;  // the decoder's message; nullopt: accepted
    const char* column = nullptr;        // stored column to look at when accepted
    const char* stored = nullptr;
  };
  // A key left out falls back to a default for some fields, becomes NULL for an address line, and
  // is refused for company_name and id. An explicit null is not the same as a missing key:
  // late_fee_type may be absent but not null. The month 4294967296 is 2^32, which would become 0
  // if cut to 32 bits, so the range has to be tested before narrowing.
  const std::vector<Case> cases = {
      {"without company_name", [](json& s) { s.erase("company_name"); },
       "missing field `company_name`"},
      {"without id", [](json& s) { s.erase("id"); }, "missing field `id`"},
      {"late_fee_type null", [](json& s) { s["late_fee_type"] = nullptr; },
       "invalid value for field `late_fee_type`: expected a string, found null"},
      {"next_invoice_number 10.5", [](json& s) { s["next_invoice_number"] = 10.5; },
       "invalid value for field `next_invoice_number`: expected a whole number, found the "
       "number 10.5"},
      {"late_fee_enabled 1", [](json& s) { s["late_fee_enabled"] = 1; },
       "invalid value for field `late_fee_enabled`: expected true or false, found the number 1"},
      {"a number for a text", [](json& s) { s["city"] = 12; },
       "invalid value for field `city`: expected a string, found the number 12"},
      {"an empty number box", [](json& s) { s["default_payment_terms"] = ""; },
       "invalid value for field `default_payment_terms`: expected a whole number, found the "
       "string \"\""},
      {"fiscal month beyond 32 bits", [](json& s) { s["fiscal_year_start_month"] = 4294967296LL; },
       "invalid value for field `fiscal_year_start_month`: expected a whole number from "
       "-2147483648 to 2147483647, found the number 4294967296"},
      {"without entity_type", [](json& s) { s.erase("entity_type"); }, std::nullopt,
       "entity_type", "sole_proprietorship"},
      {"without reminder_days_after_due", [](json& s) { s.erase("reminder_days_after_due"); },
       std::nullopt, "reminder_days_after_due", "1,7,14"},
      {"without late_fee_type", [](json& s) { s.erase("late_fee_type"); }, std::nullopt,
       "late_fee_type", "percent"},
      {"without default_reporting_basis", [](json& s) { s.erase("default_reporting_basis"); },
       std::nullopt, "default_reporting_basis", "accrual"},
      {"without reminder_days_before_due", [](json& s) { s.erase("reminder_days_before_due"); },
       std::nullopt, "reminder_days_before_due", "3"},
      {"without late_fee_value", [](json& s) { s.erase("late_fee_value"); }, std::nullopt,
       "late_fee_value", "0.0"},
      {"an address line null", [](json& s) { s["address_line1"] = nullptr; }, std::nullopt,
       "address_line1", "NULL"},
      {"an address line absent", [](json& s) { s.erase("address_line2"); }, std::nullopt,
       "address_line2", "NULL"},
      {"an emptied box stays empty text", [](json& s) { s["logo_path"] = ""; }, std::nullopt,
       "logo_path", ""},
      {"keys the record lacks are ignored", [](json& s) { s["favourite_colour"] = "teal"; },
       std::nullopt, "company_name", "Stored Co"},
      {"id 7 still writes row 1", [](json& s) { s["id"] = 7; }, std::nullopt, "id", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Every column a case looks at for a default first gets another value, such as 'flat' against
    // "percent" or 9 against "3". Finding the default afterwards proves that the save wrote it.
    // The row is reset for each case, as accepted saves change it.
    sql(*db,
        "UPDATE company_settings SET company_name = 'Stored Co', entity_type = 'llc', "
        "reminder_days_after_due = '2,4', late_fee_type = 'flat', "
        "default_reporting_basis = 'cash', reminder_days_before_due = 9, late_fee_value = 2.5, "
        "address_line1 = 'a', address_line2 = 'b', logo_path = '/x.png'");
    json s = loaded();
    c.edit(s);
    auto r = save(s);
    if (c.refusal) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.text, "invalid args `settings` for command `update_company_settings`: " +
                            *c.refusal);
      // A refused record must leave the row alone, including fields that were valid in themselves.
      EXPECT_EQ(column("company_name"), "Stored Co");
      EXPECT_EQ(column("entity_type"), "llc");
    } else {
      ASSERT_TRUE(r.ok) << r.text;
      // SQL NULL comes back as the text "NULL" and an empty string as "", which lets the cases
      // tell a cleared address line from an emptied box.
      EXPECT_EQ(column(c.column), c.stored);
      EXPECT_EQ(r.value["id"], 1);
    }
  }
}

// Each next number ends up as the larger of the stored and the sent one: 900 against 1000 stays
// 1000, while 2000 is taken. A repeat interval of -5 is stored as 0. Neither is an error, so the
// save succeeds and the reply shows the adjusted values.
TEST_F(CompanySettingsTest, NextNumbersNeverFallAndTheRepeatIntervalIsNeverNegative) {
  json s = loaded();
  s["next_invoice_number"] = 900;
  s["next_estimate_number"] = 2000;
  s["late_fee_repeat_days"] = -5;
  auto r = save(s);
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value["next_invoice_number"], 1000);
  EXPECT_EQ(r.value["next_estimate_number"], 2000);
  EXPECT_EQ(r.value["late_fee_repeat_days"], 0);

  // `s` still holds the values sent the first time, so the estimate number 2000 is sent again and
  // stays as it is.
  s["next_invoice_number"] = 1500;
  s["late_fee_repeat_days"] = 30;
  r = save(s);
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value["next_invoice_number"], 1500);
  EXPECT_EQ(r.value["next_estimate_number"], 2000);
  EXPECT_EQ(r.value["late_fee_repeat_days"], 30);
}

TEST_F(CompanySettingsTest, AnUpdateKeepsCreationAndTheClosedPeriodAndStampsUpdatedAt) {
  // period_closed_through is not part of the record, so the page can't send it back; an update
  // that replaced the whole row would lose it.
  sql(*db,
      "UPDATE company_settings SET created_at = '2020-01-01 00:00:00', "
      "updated_at = '2020-01-01 00:00:00', period_closed_through = '2024-12-31'");
  json s = loaded();
  // Timestamps sent by the page are ignored: created_at keeps its stored value and updated_at is
  // set by the save.
  s["created_at"] = "1999-09-09 09:09:09";
  s["updated_at"] = "1999-09-09 09:09:09";
  auto r = save(s);
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(column("created_at"), "2020-01-01 00:00:00");
  EXPECT_EQ(column("period_closed_through"), "2024-12-31");
  EXPECT_NE(column("updated_at"), "2020-01-01 00:00:00");
  EXPECT_EQ(r.value["updated_at"], column("updated_at"));
}

TEST_F(CompanySettingsTest, OnlyAChangeOfEntityTypeIsAudited) {
  sql(*db, "UPDATE company_settings SET entity_type = 'llc'");
  json s = loaded();
  // The same record is used for all three saves, so each differs from the stored row in one
  // respect only: first the name, then the entity type, then the missing key.
  s["company_name"] = "Renamed Only";
  ASSERT_TRUE(save(s).ok);
  EXPECT_EQ(audit_rows(), 0);

  s["entity_type"] = "nonprofit";
  ASSERT_TRUE(save(s).ok);
  ASSERT_EQ(audit_rows(), 1);
  // The row is joined into one string for a single comparison. COALESCE is needed because joining
  // a NULL user_id with || would turn the whole result into NULL.
  EXPECT_EQ(sql_value(*db, "SELECT table_name || '|' || record_id || '|' || action || '|' || "
                           "old_values || '|' || new_values || '|' || COALESCE(user_id, 'none') "
                           "FROM audit_log"),
            "company_settings|1|UPDATE|{\"entity_type\":\"llc\"}|{\"entity_type\":\"nonprofit\"}|none");

  // Leaving the key out stores the default, which is a change like any other.
  s.erase("entity_type");
  // The stored type is "nonprofit" by now, so falling back to "sole_proprietorship" is a change
  // and adds the second audit row.
  ASSERT_TRUE(save(s).ok);
  EXPECT_EQ(audit_rows(), 2);
  EXPECT_EQ(column("entity_type"), "sole_proprietorship");
}

TEST_F(CompanySettingsTest, AnAccountantsCopyRefusesTheSaveAndKeepsEverything) {
  mark_as_accountant_copy(*db);
  json s = loaded();
  EXPECT_EQ(s["accountant_copy_of"], "Acme Books, exported 2025-03-01 10:15");
  // json_array packs the columns into one string to compare before and after. updated_at is among
  // them, so a save that only stamped the row would also be noticed.
  const std::string before = sql_value(*db, "SELECT json_array(company_name, entity_type, "
                                            "next_invoice_number, updated_at) FROM company_settings");
  s["company_name"] = "Changed";
  s["entity_type"] = "nonprofit";
  s["next_invoice_number"] = 5000;
  auto r = save(s);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, kCopyRefusal);
  EXPECT_EQ(sql_value(*db, "SELECT json_array(company_name, entity_type, next_invoice_number, "
                           "updated_at) FROM company_settings"),
            before);
  EXPECT_EQ(audit_rows(), 0);
}

TEST_F(CompanySettingsTest, AMissingRowIsADatabaseErrorForBothCommands) {
  // The record is loaded while the row still exists, because the save below needs a complete one
  // to get past decoding.
  json s = loaded();
  sql(*db, "DELETE FROM company_settings");
  auto got = call("get_company_settings");
  EXPECT_FALSE(got.ok);
  const std::string missing =
      "Database error: " + std::string(company_settings_service::kSettingsMissing);
  EXPECT_EQ(got.text, missing);
  // In SQL an UPDATE that matches no row is not an error, so the command has to notice the missing
  // row itself. The count below shows that it does not insert a new one.
  auto saved = save(s);
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.text, missing);
  EXPECT_EQ(sql_count(*db, "SELECT COUNT(*) FROM company_settings"), 0);
}

TEST_F(CompanySettingsTest, TheHostsArgumentRecordDecodesTheSameWay) {
  // The arguments are decoded here without the command table, straight into the struct, so the
  // defaults can be seen before anything is stored.
  company_settings_service::CompanySettingsArgs args;
  json s = loaded();
  s.erase("late_fee_type");
  ASSERT_TRUE(models::read_input(json{{"settings", s}}, args));
  EXPECT_EQ(args.settings.late_fee_type, "percent");
  // currency_code has no default. The message names the outer field `settings` first and then the
  // inner reason, where the command itself would begin with "invalid args `settings` for command".
  s.erase("currency_code");
  auto refused = models::read_input(json{{"settings", s}}, args);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "invalid value for field `settings`: missing field `currency_code`");
}

}  // namespace
}  // namespace velquorn::test
