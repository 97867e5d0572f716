// A sole proprietor gives a social security number as a vendor's tax ID: kept as employees'
// numbers are (sealed while encryption is on, carried along when it is turned off or its
// password changes) and shown masked to its last four digits everywhere but the 1099 itself,
// while an employer number stays as it was given.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/backup/data_export_commands.h"
#include "commands/purchases/vendor_commands.h"
#include "security_support.h"

namespace velquorn::test {
namespace {

namespace cs = credential_service;

constexpr std::string_view kSsn = "234-56-7890";
const std::string kShown = "\u2022\u2022\u2022-\u2022\u2022-7890";
const std::string kSealedShown = "\u2022\u2022\u2022-\u2022\u2022-\u2022\u2022\u2022\u2022";
constexpr std::string_view kEin = "98-7654321";

class VendorTaxIdTest : public CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    states.manage(shared_db_view());
    states.manage(session_key);
    states.manage(std::make_shared<security::AuthSession>());
    register_encryption_commands(table);
    register_vendor_commands(table);
    register_data_export_commands(table);
    table.freeze();
  }

  Reply call(std::string_view name, json args = json::object()) {
    return call_command(table, states, name, std::move(args));
  }
  std::int64_t create(std::string_view name, std::string_view type, std::string_view tax_id) {
    auto r = call("create_vendor", {{"vendor", {{"company_name", name}, {"is_active", true},
                                                {"is_1099_eligible", true}, {"tax_id_type", type},
                                                {"tax_id", tax_id}}}});
    EXPECT_TRUE(r.ok) << r.text;
    return r.ok ? r.value.get<std::int64_t>() : 0;
  }
  std::string stored(std::int64_t id) {
    return sql_text(*db, fmt::format("SELECT tax_id FROM vendors WHERE id = {}", id)).value_or("");
  }
  json shown(std::int64_t id) {
    auto r = call("get_vendor", {{"id", id}});
    EXPECT_TRUE(r.ok) << r.text;
    return r.value["tax_id"];
  }
  // The company file and its log as bytes.
  std::string file_bytes() {
    std::string all;
    for (const char* name : {"accounting.db", "accounting.db-wal"}) {
      std::ifstream in(dir / name, std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }
  // Everything that leaves the books as text: the JSON export, the vendors table's CSV and the
  // audit rows.
  std::string outside_texts() {
    auto document = call("export_data_json");
    EXPECT_TRUE(document.ok) << document.text;
    auto csv = call("export_table_csv", {{"tableName", "vendors"}});
    EXPECT_TRUE(csv.ok) << csv.text;
    return document.value.dump() + "\n" + csv.value.get<std::string>() + "\n" +
           sql_text(*db, "SELECT group_concat(COALESCE(old_values, '') || COALESCE(new_values, ''), ' ') "
                         "FROM audit_log")
               .value_or("");
  }

  std::shared_ptr<security::SessionKey> session_key = std::make_shared<security::SessionKey>();
  app::StateRegistry states;
  app::CommandTable table;
};

TEST_F(VendorTaxIdTest, ASocialSecurityNumberIsSealedAndShownAsItsLastFour) {
  ASSERT_TRUE(call("enable_encryption", {{"password", "first-password"}}).ok);
  const auto sole = create("Pat Sole", "ssn", kSsn);
  const auto corp = create("Corp Inc", "ein", kEin);
  (void)call("get_vendor", {{"id", sole}});  // a read leaves nothing clear behind either

  EXPECT_TRUE(stored(sole).starts_with("ENC:"));
  EXPECT_EQ(cs::decrypt_if_encrypted(*db, *session_key, stored(sole)), kSsn);
  EXPECT_EQ(stored(corp), kEin);
  for (const std::string& clear : {std::string(kSsn), std::string("234567890")})
    EXPECT_EQ(file_bytes().find(clear), std::string::npos) << clear;

  EXPECT_EQ(shown(sole), kShown);
  EXPECT_EQ(shown(corp), kEin);
  const std::string outside = outside_texts();
  EXPECT_EQ(outside.find(kSsn), std::string::npos);
  EXPECT_NE(outside.find(kSealedShown), std::string::npos);  // a sealed number shows nothing of itself
  EXPECT_NE(outside.find(kEin), std::string::npos);

  // The record as the page got it, sent back with another name: the number on file is kept.
  auto page = call("get_vendor", {{"id", sole}}).value;
  page["company_name"] = "Pat Sole Repairs";
  auto saved = call("update_vendor", {{"vendor", page}});
  ASSERT_TRUE(saved.ok) << saved.text;
  EXPECT_EQ(cs::decrypt_if_encrypted(*db, *session_key, stored(sole)), kSsn);

  // A new password and encryption turned off carry it along, readable throughout.
  ASSERT_TRUE(call("change_encryption_password",
                   {{"currentPassword", "first-password"}, {"newPassword", "second-password"}})
                  .ok);
  EXPECT_TRUE(stored(sole).starts_with("ENC:"));
  EXPECT_EQ(shown(sole), kShown);
  ASSERT_TRUE(call("disable_encryption", {{"password", "second-password"}}).ok);
  EXPECT_EQ(stored(sole), kSsn);
  EXPECT_EQ(stored(corp), kEin);
  EXPECT_EQ(shown(sole), kShown);
  // In the clear by choice, it still leaves the books masked, now with its last four.
  const std::string later = outside_texts();
  EXPECT_EQ(later.find(kSsn), std::string::npos);
  EXPECT_NE(later.find(kShown), std::string::npos);
  ASSERT_TRUE(call("enable_encryption", {{"password", "third-password"}}).ok);
  EXPECT_EQ(cs::decrypt_if_encrypted(*db, *session_key, stored(sole)), kSsn);
}

TEST_F(VendorTaxIdTest, WithoutThePasswordNothingIsStoredInTheClearAndTheMaskKeepsTheNumber) {
  ASSERT_TRUE(call("enable_encryption", {{"password", "first-password"}}).ok);
  const auto sole = create("Pat Sole", "ssn", kSsn);
  cs::clear_session_password(*session_key);

  // Locked: nothing opens, so nothing of the number shows; a new number is refused, not kept
  // clear; the record sent back with its mask keeps the sealed number.
  EXPECT_EQ(shown(sole), kSealedShown);
  auto refused = call("create_vendor", {{"vendor", {{"company_name", "Lee Sole"}, {"is_active", true},
                                                    {"tax_id_type", "ssn"}, {"tax_id", "345-67-8901"}}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(file_bytes().find("345-67-8901"), std::string::npos);
  const std::string sealed = stored(sole);
  auto page = call("get_vendor", {{"id", sole}}).value;
  page["phone"] = "555-0100";
  ASSERT_TRUE(call("update_vendor", {{"vendor", page}}).ok);
  EXPECT_EQ(stored(sole), sealed);

  // Unlocked, the same number named an employer number is kept as employer numbers are.
  ASSERT_TRUE(call("verify_encryption_password", {{"password", "first-password"}}).ok);
  page = call("get_vendor", {{"id", sole}}).value;
  page["tax_id_type"] = "ein";
  ASSERT_TRUE(call("update_vendor", {{"vendor", page}}).ok);
  EXPECT_EQ(stored(sole), kSsn);
  EXPECT_EQ(shown(sole), kSsn);
}

}  // namespace
}  // namespace velquorn::test
