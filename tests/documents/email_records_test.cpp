// The e-mail settings, templates and log through their commands: the checks and their order,
// the stored password, the seeded templates, and the log of one record.
#include <gtest/gtest.h>

#include <memory>

#include "app/command_table.h"
#include "commands/documents/email_commands.h"
#include "services/mail/email_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/schema_versions.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

// Drives the e-mail commands by name through a command table with JSON arguments, then compares
// each reply with what SQL reads from the same database. SetUp builds the database first, hands
// its shared view and the session key to the state registry, registers the commands and freezes
// the table; ok and refused go through that table. Tests of a refused save take a text snapshot
// beforehand and require the same text afterwards. The final test calls the template renderer
// directly and needs none of this setup.
class EmailRecordsTest : public CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    // The base SetUp must have run by now, because the view handed over here is the one onto its
    // database.
    states.manage(shared_db_view());
    // The registry and the fixture hold the same session key object, so a test that unlocks or
    // clears session_key changes what the commands see on their next call.
    states.manage(session_key);
    register_email_commands(table);
    table.freeze();
  }
  json ok(std::string_view name, json args = json::object()) {
    return call_ok(table, states, name, std::move(args));
  }
  std::string refused(std::string_view name, json args = json::object()) {
    return call_refused(table, states, name, std::move(args));
  }
  // A complete settings object that passes every check.
  static json settings() {
    // A base that tests copy and spoil one field at a time. is_configured is sent as false on
    // purpose: a save of this object still answers true, which shows that the flag is worked out
    // from the other fields and not taken from the caller.
    return {{"id", 1},
            {"smtp_host", "smtp.example.com"},
            {"smtp_port", 587},
            {"smtp_username", "billing"},
            {"smtp_password", "s3cret"},
            {"smtp_encryption", "tls"},
            {"from_email", "billing@example.com"},
            {"from_name", "Billing"},
            {"reply_to_email", nullptr},
            {"is_configured", false}};
  }
  // Turns every column of every row into one text, so a comparison catches a change to any field,
  // and a row added or removed as well.
  std::string stored_row() {
    return json(query_rows(*db, "SELECT * FROM email_settings")).dump();
  }

  app::CommandTable table;
  app::StateRegistry states;
  std::shared_ptr<security::SessionKey> session_key = std::make_shared<security::SessionKey>();
};

TEST_F(EmailRecordsTest, SettingsAreCheckedInOrderAndARefusalStoresNothing) {
  // One good save first gives the refusals real values to protect; the snapshot then holds more
  // than the seeded defaults.
  ok("update_email_settings", {{"settings", settings()}});
  const std::string before = stored_row();
  // Each row spoils a single field of a valid object, so its message can only come from that
  // field. The ports 0 and 65536 lie just outside the range, "TLS" shows that the encryption names
  // are case-sensitive, and "billing@example" has an at sign but no dot in its domain.
  const struct {
    const char* key;
    json value;
    const char* message;
  } refusals[] = {
      {"smtp_port", 0, "Validation error: SMTP port must be between 1 and 65535"},
      {"smtp_port", -25, "Validation error: SMTP port must be between 1 and 65535"},
      {"smtp_port", 65536, "Validation error: SMTP port must be between 1 and 65535"},
      {"smtp_encryption", "TLS", "Validation error: SMTP encryption must be one of: none, ssl, tls"},
      {"from_email", "billing@example", "Validation error: From email is not a valid email address"},
      {"reply_to_email", "sales", "Validation error: Reply-to email is not a valid email address"},
      {"smtp_host", "   ", "Validation error: SMTP host cannot be blank"},
      {"smtp_username", "\t", "Validation error: SMTP username cannot be blank"},
  };
  for (const auto& r : refusals) {
    json s = settings();
    s[r.key] = r.value;
    // The std::string on one side makes this a comparison of text; two const char pointers would
    // compare addresses. Rows about other fields keep the valid port 587, since a bad port would
    // be reported before them.
    s["smtp_port"] = r.key == std::string("smtp_port") ? r.value : json(587);
    EXPECT_EQ(refused("update_email_settings", {{"settings", s}}), r.message) << r.key;
    EXPECT_EQ(stored_row(), before) << r.key;
  }
  // Port and encryption come first: a bad port is reported even with a bad encryption.
  json both = settings();
  // The from_email and the other fields stay valid, so just two messages are possible and the
  // port's must win.
  both["smtp_port"] = 0;
  both["smtp_encryption"] = "x";
  EXPECT_EQ(refused("update_email_settings", {{"settings", both}}),
            "Validation error: SMTP port must be between 1 and 65535");
  // A settings object without its required keys is refused before any check.
  EXPECT_NE(refused("update_email_settings", {{"settings", {{"smtp_host", "x"}}}}), "");
  EXPECT_EQ(stored_row(), before);
}

TEST_F(EmailRecordsTest, ConfiguredFollowsTheFourFieldsAndBoundsAreAccepted) {
  // With no password stored, a save without one leaves the settings not configured.
  json no_password = settings();
  // A null password means "keep what is stored", and at this point nothing is stored, so the reply
  // shows null instead of a mask.
  no_password["smtp_password"] = nullptr;
  auto reply = ok("update_email_settings", {{"settings", no_password}});
  EXPECT_EQ(reply["is_configured"], false);
  EXPECT_TRUE(reply["smtp_password"].is_null());

  // The two ends of the accepted range; their neighbours 0 and 65536 are refused in the test
  // above.
  for (int port : {1, 65535}) {
    json s = settings();
    s["smtp_port"] = port;
    EXPECT_EQ(ok("update_email_settings", {{"settings", s}})["smtp_port"], port);
  }
  reply = ok("update_email_settings", {{"settings", settings()}});
  EXPECT_EQ(reply["is_configured"], true);
  // "s3cret" comes back as the bare mask with no tail. The 16-character password used further down
  // shows its last four characters instead.
  EXPECT_EQ(reply["smtp_password"], credential_service::kSecretMask);

  json blank_sender = settings();
  blank_sender["from_email"] = "   ";  // not checked, and counts as present
  EXPECT_EQ(ok("update_email_settings", {{"settings", blank_sender}})["is_configured"], true);

  // Leaving the host out is accepted, while a host of blanks is refused. Every other field is as
  // in the configured save, so the absent host alone turns the flag off.
  json no_host = settings();
  no_host.erase("smtp_host");
  EXPECT_EQ(ok("update_email_settings", {{"settings", no_host}})["is_configured"], false);

  // NULL port and encryption read as 587 and "tls".
  exec_sql(*db, "UPDATE email_settings SET smtp_port = NULL, smtp_encryption = NULL");
  reply = ok("get_email_settings");
  EXPECT_EQ(reply["smtp_port"], 587);
  EXPECT_EQ(reply["smtp_encryption"], "tls");
  // Keys in field order.
  std::vector<std::string> keys;
  for (const auto& [k, v] : reply.items()) keys.push_back(k);
  // Sorted keys would begin with "from_email", so "id" in front shows that the reply keeps the
  // order in which its fields were written.
  EXPECT_EQ(keys.front(), "id");
}

TEST_F(EmailRecordsTest, APasswordIsStoredEncryptedWhileEncryptionIsOnAndRefusedWhileLocked) {
  // Encryption has to be on before the save, as the password is encrypted when it is written. The
  // passphrase goes into the same session key that the commands use.
  ASSERT_TRUE(credential_service::enable_encryption(*db, *session_key, "correct horse"));
  auto reply = ok("update_email_settings", {{"settings", settings()}});
  EXPECT_EQ(reply["smtp_password"], credential_service::kSecretMask);
  // Reads the column itself, because the commands answer only with the masked form.
  const auto stored = query_text(*db, "SELECT smtp_password FROM email_settings WHERE id = 1");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->starts_with("ENC:")) << *stored;
  EXPECT_EQ(ok("get_email_settings")["smtp_password"], credential_service::kSecretMask);

  // Dropping the session password locks the store without turning encryption off. Reading still
  // works, since showing the mask does not need the plain password.
  credential_service::clear_session_password(*session_key);
  EXPECT_EQ(ok("get_email_settings")["smtp_password"], credential_service::kSecretMask);
  const std::string before = stored_row();
  json changed = settings();
  // A new password would have to be encrypted, which is impossible while locked. The save must
  // fail as a whole and leave the row alone, not fall back to storing plain text.
  changed["smtp_password"] = "new password";
  EXPECT_NE(refused("update_email_settings", {{"settings", changed}}), "");
  EXPECT_EQ(stored_row(), before);
  // The mask sent back keeps the encrypted password as it is, locked or not.
  json kept = settings();
  kept["smtp_password"] = credential_service::kSecretMask;
  kept["from_name"] = "Accounts";
  ok("update_email_settings", {{"settings", kept}});
  // Compares the stored text itself with the value read before locking. The save succeeds while
  // locked because it has nothing new to encrypt.
  EXPECT_EQ(query_text(*db, "SELECT smtp_password FROM email_settings WHERE id = 1"), stored);
}

TEST_F(EmailRecordsTest, ThePasswordIsShownMaskedAndTheMaskOrABlankKeepsIt) {
  const std::string mask(credential_service::kSecretMask);
  // A lambda and not a value, so each use reads the column again after the latest save.
  const auto stored = [&] { return query_text(*db, "SELECT smtp_password FROM email_settings WHERE id = 1"); };
  json s = settings();
  s["smtp_password"] = "abcdefgh1234WXYZ";
  // The last four of the 16 characters are shown after the mask: "abcdefgh1234WXYZ" reads as the
  // mask followed by "WXYZ".
  EXPECT_EQ(ok("update_email_settings", {{"settings", s}})["smtp_password"], mask + "WXYZ");
  EXPECT_EQ(ok("get_email_settings")["smtp_password"], mask + "WXYZ");
  // Null, empty, blanks, the bare mask and the mask with its tail all mean "unchanged". The last
  // one is exactly what get_email_settings shows, so a form that sends back what it was given must
  // not overwrite the real password.
  for (const json& sent : {json(nullptr), json(""), json("  "), json(mask), json(mask + "WXYZ")}) {
    s["smtp_password"] = sent;
    const auto reply = ok("update_email_settings", {{"settings", s}});
    EXPECT_EQ(stored(), "abcdefgh1234WXYZ") << sent.dump();
    // The flag stays true even when null or blanks are sent, so it follows the stored password and
    // not the one in the request.
    EXPECT_EQ(reply["is_configured"], true) << sent.dump();
  }
  // Anything else is a new password, a mask with five characters after it included.
  for (const std::string& sent : {mask + "12345", std::string("new"), "x" + mask}) {
    s["smtp_password"] = sent;
    ok("update_email_settings", {{"settings", s}});
    // Encryption is off in this test, so the column holds the sent text as it is. Each pass
    // replaces the password of the pass before. A kept tail has four characters, so five after the
    // mask make a new password, as does text in front of it.
    EXPECT_EQ(stored(), sent);
  }
}

TEST_F(EmailRecordsTest, AMissingSettingsRowReadsAsTheEmptyRecord) {
  exec_sql(*db, "DELETE FROM email_settings");
  // Both commands must succeed without a row and answer the same empty record. Its port is 0 and
  // its encryption is empty, not the 587 and "tls" that stand in for NULL columns.
  for (const char* command : {"get_email_settings", "update_email_settings"}) {
    const auto reply = std::string(command) == "get_email_settings"
                           ? ok(command)
                           : ok(command, {{"settings", settings()}});
    EXPECT_EQ(reply["id"], 0) << command;
    EXPECT_EQ(reply["smtp_port"], 0) << command;
    EXPECT_EQ(reply["smtp_encryption"], "") << command;
    EXPECT_EQ(reply["is_configured"], false) << command;
  }
  // The update only changes an existing row: saving into an empty table reports no error and
  // creates nothing.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM email_settings"), 0);
}

TEST_F(EmailRecordsTest, TemplatesAreSeededListedAndSavedWithTheirChecks) {
  const auto all = ok("get_email_templates");
  std::vector<std::string> types;
  for (const auto& t : all) types.push_back(t["template_type"]);
  // Compares the set and the order, which is alphabetical by kind. A newly seeded template has to
  // be added here at its sorted place.
  EXPECT_EQ(types, (std::vector<std::string>{"credit_memo", "estimate", "giving_statement",
                                             "invoice", "payment_receipt", "payment_reminder"}));
  auto invoice = ok("get_email_template", {{"templateType", "invoice"}});
  // The stored text comes back with its placeholders still in it; this command does not render.
  EXPECT_EQ(invoice["subject"], "Invoice {{invoice_number}} from {{company_name}}");
  EXPECT_EQ(refused("get_email_template", {{"templateType", "Invoice"}}),
            "Not found: No e-mail template of the kind Invoice");

  const std::string before = json(query_rows(*db, "SELECT * FROM email_templates")).dump();
  json blank = invoice;
  blank["subject"] = "   ";
  EXPECT_EQ(refused("update_email_template", {{"template", blank}}),
            "Validation error: Subject cannot be empty");
  // The object now has three faults: an empty kind, the blank subject from above and an empty
  // body. The message about the kind shows that it is checked first.
  blank["template_type"] = "";
  blank["body_html"] = "";
  EXPECT_EQ(refused("update_email_template", {{"template", blank}}),
            "Validation error: Template type cannot be empty");
  json nbsp = invoice;
  // These two bytes are a no-break space in UTF-8. It counts as blank, so the check looks beyond
  // ASCII spaces and tabs.
  nbsp["body_html"] = "\xC2\xA0";
  EXPECT_EQ(refused("update_email_template", {{"template", nbsp}}),
            "Validation error: Body HTML cannot be empty");
  json unknown = invoice;
  unknown["template_type"] = "quote";
  // An unknown kind passes the checks and answers null like a successful save, yet no row is
  // added. A caller cannot tell from the reply that nothing was updated.
  EXPECT_TRUE(ok("update_email_template", {{"template", unknown}}).is_null());
  EXPECT_EQ(json(query_rows(*db, "SELECT * FROM email_templates")).dump(), before);

  json changed = invoice;
  // The blanks around the text are kept: the emptiness check ignores them, but the value is stored
  // as sent.
  changed["subject"] = " Your invoice ";
  changed["is_active"] = false;
  // A key left out is saved as null and does not keep the old text, so callers must send the whole
  // template.
  changed.erase("body_text");
  EXPECT_TRUE(ok("update_email_template", {{"template", changed}}).is_null());
  invoice = ok("get_email_template", {{"templateType", "invoice"}});
  EXPECT_EQ(invoice["subject"], " Your invoice ");
  EXPECT_EQ(invoice["is_active"], false);
  EXPECT_TRUE(invoice["body_text"].is_null());
}

TEST_F(EmailRecordsTest, TheLogListsOneRecordNewestFirst) {
  // The values are given by position, so they depend on the member order of EmailLogEntry.
  // Changing that order silently changes what these rows mean wherever the types still fit.
  models::EmailLogEntry sent{std::nullopt, "invoice", 7,       "a@b.example", std::nullopt,
                             "Invoice 1",  "invoice", "sent", std::nullopt, std::nullopt};
  models::EmailLogEntry failed = sent;
  failed.status = "failed";
  failed.error_message = "Validation error: SMTP host not configured";
  // Uses the same id 7 as the invoice, so a listing that filtered by id alone would mix the two.
  models::EmailLogEntry statement{std::nullopt, "customer_statement", 7, "a@b.example",
                                  "Ann",        "Statement",          std::nullopt, "sent",
                                  std::nullopt, std::nullopt};
  for (const auto& e : {sent, failed, statement}) ASSERT_TRUE(email_service::log_email(*db, e));
  // Moves one row, the sent invoice mail, into the past. Rows logged in quick succession may carry
  // the same time, and the newest-first check must not depend on the clock.
  exec_sql(*db, "UPDATE email_log SET sent_at = '2024-01-01 00:00:00' WHERE status = 'sent' AND "
                "entity_type = 'invoice'");

  const auto invoice_log = ok("get_email_logs", {{"entityType", "invoice"}, {"entityId", 7}});
  ASSERT_EQ(invoice_log.size(), 2u);
  EXPECT_EQ(invoice_log[0]["status"], "failed");
  EXPECT_EQ(invoice_log[0]["error_message"], "Validation error: SMTP host not configured");
  EXPECT_EQ(invoice_log[1]["status"], "sent");
  EXPECT_TRUE(invoice_log[1]["error_message"].is_null());
  // The record type must match in case as well, and no match gives an empty list, not an error.
  EXPECT_TRUE(ok("get_email_logs", {{"entityType", "Invoice"}, {"entityId", 7}}).empty());
  EXPECT_TRUE(ok("get_email_logs", {{"entityType", "invoice"}, {"entityId", 8}}).empty());
  const auto statements = ok("get_email_logs", {{"entityType", "customer_statement"}, {"entityId", 7}});
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_TRUE(statements[0]["template_type"].is_null());
  // Without an entityId the command is refused; it does not fall back to listing every record of
  // the type.
  EXPECT_NE(refused("get_email_logs", {{"entityType", "invoice"}}), "");
}

// Here the renderer answers plain text and has no way to report an error: an unclosed tag or an
// unknown helper gives back the template unchanged. The last case is the contrast, a good template
// whose value is HTML-escaped, so "A & B" becomes "A &amp; B".
TEST(EmailTemplatesRendering, BrokenTemplatesAreSentAsWritten) {
  EXPECT_EQ(email_service::render_template("Invoice {{invoice_number", {{"invoice_number", "1"}}),
            "Invoice {{invoice_number");
  EXPECT_EQ(email_service::render_template("{{shout x}}", {{"x", "1"}}), "{{shout x}}");
  EXPECT_EQ(email_service::render_template("Dear {{n}},", {{"n", "A & B"}}), "Dear A &amp; B,");
}

}  // namespace
}  // namespace velquorn::test
