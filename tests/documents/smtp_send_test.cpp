// Sending through real SMTP peers on loopback: a Python server (aiosmtpd) in each connection mode,
// whose received messages are parsed by Python's own email package, and the settings page's test
// message through its command.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "common/json.h"

#include "app/command_table.h"
#include "commands/documents/email_commands.h"
#include "services/mail/email_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"
#include "support/test_certificate.h"
#include "smtp_peer.h"

namespace velquorn::test {
namespace {

namespace fs = std::filesystem;

// Sends mail to loopback servers and compares what each server parsed with what was asked for. A
// test starts an SmtpPeer first, because its port goes into the complete settings built here;
// send() then supplies a default message and the options that accept the test certificate, so a
// test spells out only what it varies. The last two tests go through the database as well, with
// saved settings, a session key and the registered e-mail command.
models::EmailSettings settings_for(int port, std::string mode) {
  models::EmailSettings s;
  s.id = 1;
  s.smtp_host = "127.0.0.1";
  s.smtp_port = port;
  s.smtp_username = "billing";
  s.smtp_password = "s3cret";
  s.smtp_encryption = std::move(mode);
  s.from_email = "billing@example.com";
  s.from_name = "Smith & Sons Billing";
  return s;
}

// Adds the test certificate to those the client accepts, without which the TLS modes could not
// connect. It is initialised at namespace scope, so test_certificate() must not depend on anything
// a test sets up.
const email_service::SmtpOptions kTrustTestAuthority{.trusted_certificates = test_certificate().certificate,
                                                     .deadline = std::nullopt};

// Passing std::nullopt for a part leaves that part out, while leaving the argument off uses the
// default shown. The options are fixed, so a test of certificate checking has to call send_email
// itself.
Status send(const models::EmailSettings& s, std::optional<std::string> pdf = "%PDF-1.4 test",
            std::optional<std::string> filename = "INV-1001.pdf",
            std::optional<std::string> text = "Plain body", std::string to = "ann@example.org") {
  return email_service::send_email(s, to, std::string("Ann Buyer"), "Invoice INV-1001",
                                   "<p>Hello</p>", text, std::move(pdf), filename, kTrustTestAuthority);
}

TEST(SmtpSend, EachModeDeliversOneMultipartMessage) {
  // Each row pairs a server mode with the stored encryption word and says whether the message
  // should arrive over TLS.
  const struct {
    const char* server;
    const char* encryption;
    bool tls;
  } modes[] = {
      {"plain", "none", false},
      {"starttls", "tls", true},
      {"starttls", "SSL", true},  // only the exact "ssl" means TLS from the start
      {"starttls", "", true},
      {"implicit", "ssl", true},
      {"offers-starttls", "none", false},  // "none" never upgrades, even when offered
  };
  for (const auto& m : modes) {
    // A new peer for each row keeps the count at exactly one message; the previous server is
    // stopped when its iteration ends.
    SmtpPeer peer(m.server);
    ASSERT_GT(peer.port(), 0) << m.server;
    const auto sent = send(settings_for(peer.port(), m.encryption));
    ASSERT_TRUE(sent.has_value()) << m.server << "/" << m.encryption << ": " << sent.error().message;
    const auto got = peer.received();
    ASSERT_EQ(got.size(), 1u) << m.server;
    const json& msg = got[0];
    EXPECT_EQ(msg["tls"], m.tls) << m.server << "/" << m.encryption;
    EXPECT_EQ(msg["mail_from"], "billing@example.com");
    EXPECT_EQ(msg["rcpt_tos"], json::array({"ann@example.org"}));
    EXPECT_EQ(msg["mechanisms"], json::array({"PLAIN"}));
    EXPECT_EQ(msg["headers"]["From"], "Smith & Sons Billing <billing@example.com>");
    EXPECT_EQ(msg["headers"]["To"], "Ann Buyer <ann@example.org>");
    EXPECT_EQ(msg["headers"]["Subject"], "Invoice INV-1001");
    EXPECT_EQ(msg["headers"]["MIME-Version"], "1.0");
    EXPECT_TRUE(msg["headers"].contains("Date"));
    EXPECT_FALSE(msg["headers"].contains("Reply-To"));
    EXPECT_FALSE(msg["has_message_id"]);
    EXPECT_TRUE(msg["seven_bit"]);
    // Two spaces of indent mean one level of nesting. The PDF sits beside the alternative part,
    // not inside it, and the plain text precedes the HTML because mail readers prefer the last
    // alternative they can show.
    EXPECT_EQ(msg["tree"], json::array({"multipart/mixed", "  multipart/alternative",
                                        "    text/plain", "    text/html", "  application/pdf"}));
    EXPECT_EQ(msg["text"], "Plain body");
    EXPECT_EQ(msg["html"], "<p>Hello</p>");
    EXPECT_EQ(msg["attachment"]["filename"], "INV-1001.pdf");
    EXPECT_EQ(msg["attachment"]["starts"], "%PDF-");
  }
}

TEST(SmtpSend, TextsAttachmentAndAddressesAsTheSettingsSay) {
  SmtpPeer peer("plain");
  auto s = settings_for(peer.port(), "none");
  s.from_name = "   ";            // a blank name gives no display name
  s.reply_to_email = "   ";       // a blank reply-to adds no header
  // Has a file name but no bytes, no text part, and a recipient padded with spaces, which reaches
  // the server trimmed.
  ASSERT_TRUE(send(s, std::nullopt, std::string("ignored.pdf"), std::nullopt, "  ann@example.org  "));
  s.from_name = "Zoë Ünlü";
  s.reply_to_email = "sales@example.com";
  // The reverse case: bytes without a file name. The text is present but empty, which differs from
  // absent: got[1] carries an empty text, not the fixed sentence that got[0] received. The subject
  // holds a line break followed by something shaped like a header.
  ASSERT_TRUE(email_service::send_email(s, "ann@example.org", std::nullopt,
                                        "Rechnung für März\r\nBcc: evil@example.com", "<p>x</p>",
                                        std::string(""), std::string("%PDF-"), std::nullopt,
                                        kTrustTestAuthority));
  const auto got = peer.received();
  ASSERT_EQ(got.size(), 2u);
  // No attachment without both bytes and name; the fixed text stands in for an absent text part.
  EXPECT_EQ(got[0]["tree"], json::array({"multipart/alternative", "  text/plain", "  text/html"}));
  EXPECT_EQ(got[0]["text"], "Please view this email in an HTML-capable client.");
  EXPECT_EQ(got[0]["headers"]["From"], "billing@example.com");
  EXPECT_FALSE(got[0]["headers"].contains("Reply-To"));
  EXPECT_EQ(got[0]["rcpt_tos"], json::array({"ann@example.org"}));
  // Non-ASCII names and subjects arrive intact; a line break in a subject never starts a header.
  EXPECT_EQ(got[1]["headers"]["From"], "Zoë Ünlü <billing@example.com>");
  EXPECT_EQ(got[1]["headers"]["Reply-To"], "sales@example.com");
  EXPECT_FALSE(got[1]["headers"].contains("Bcc"));
  // Only the words before the line break are looked for, so the test does not fix how the rest of
  // the subject is rendered.
  EXPECT_NE(got[1]["headers"]["Subject"].get<std::string>().find("Rechnung für März"), std::string::npos);
  EXPECT_EQ(got[1]["text"], "");
  // The accented name and subject must have been encoded, since the whole message still travels as
  // seven-bit text.
  EXPECT_TRUE(got[1]["seven_bit"]);
}

TEST(SmtpSend, RefusalsComeInTheirOrderAndSendNothing) {
  SmtpPeer peer("plain");
  // Success is turned into the word "sent", so an unexpected delivery shows up in the string
  // comparison. to_string() includes the "Validation error: " prefix, which error().message lacks.
  const auto refusal = [&](models::EmailSettings s, std::string to = "ann@example.org") {
    const auto sent = send(s, std::nullopt, std::nullopt, std::nullopt, to);
    return sent ? std::string("sent") : sent.error().to_string();
  };
  EXPECT_EQ(refusal(models::EmailSettings{}), "Validation error: SMTP host not configured");
  auto s = settings_for(peer.port(), "none");
  auto no_user = s;
  // Each copy loses exactly one field, so the message can only be about that field.
  no_user.smtp_username.reset();
  EXPECT_EQ(refusal(no_user), "Validation error: SMTP username not configured");
  auto no_password = s;
  no_password.smtp_password.reset();
  EXPECT_EQ(refusal(no_password), "Validation error: SMTP password not configured");
  auto no_from = s;
  no_from.from_email.reset();
  EXPECT_EQ(refusal(no_from), "Validation error: From email not configured");
  auto bad_from = s;
  bad_from.from_email = "billing";
  // The recipient is invalid too, but the From address is reported, which shows that it is checked
  // first.
  EXPECT_EQ(refusal(bad_from, "also bad"),
            "Validation error: The From address in your email settings is not a valid email "
            "address: Missing domain or user");
  // The space is in the domain here and the double dot is in the user part below, so the two
  // reasons differ.
  EXPECT_EQ(refusal(s, "ann@exa mple.org"),
            "Validation error: The recipient address is not a valid email address: Invalid email domain");
  EXPECT_EQ(refusal(s, "a..b@example.org"),
            "Validation error: The recipient address is not a valid email address: Invalid email user");
  auto bad_reply = s;
  bad_reply.reply_to_email = "sales";
  // A Reply-To of spaces is accepted and adds no header, but one with content must be a valid
  // address.
  EXPECT_EQ(refusal(bad_reply),
            "Validation error: The Reply-To address in your email settings is not a valid email "
            "address: Missing domain or user");
  auto wrong_password = s;
  wrong_password.smtp_password = "nope";
  // This attempt gets as far as the server. Only the prefix is compared, because the rest
  // describes the failed exchange.
  EXPECT_TRUE(refusal(wrong_password).starts_with("Validation error: Failed to send email: "));
  // Has to come before the successful send at the end of this test, which uses the same peer.
  EXPECT_TRUE(peer.received().empty());

  SmtpPeer refusing("refuse-auth");
  EXPECT_TRUE(refusal(settings_for(refusing.port(), "none")).starts_with("Validation error: Failed to send email: "));
  // A separate peer, so that its empty list speaks for this one attempt.
  SmtpPeer no_starttls("plain");
  // STARTTLS is required for any word but "ssl" and "none".
  EXPECT_TRUE(refusal(settings_for(no_starttls.port(), "tls")).starts_with("Validation error: Failed to send email: "));
  EXPECT_TRUE(no_starttls.received().empty());
  // An internationalised domain travels in its ASCII form.
  auto sent = send(s, std::nullopt, std::nullopt, std::nullopt, "ann@bücher.example");
  // The first peer still accepts mail after the refusals, so they were not caused by a dead
  // server. Punycode turns "bücher" into "xn--bcher-kva".
  ASSERT_TRUE(sent.has_value()) << sent.error().message;
  EXPECT_EQ(peer.received().back()["rcpt_tos"], json::array({"ann@xn--bcher-kva.example"}));
}

TEST(SmtpSend, TheServerCertificateIsAlwaysVerified) {
  SmtpPeer peer("implicit");
  // Default options do not include the test certificate. The same server mode delivers in the
  // first test, where the certificate is accepted, so the refusal here comes from verification.
  const auto sent = email_service::send_email(settings_for(peer.port(), "ssl"), "ann@example.org",
                                              std::nullopt, "s", "h", std::nullopt, std::nullopt,
                                              std::nullopt, email_service::SmtpOptions{});
  ASSERT_FALSE(sent.has_value());
  EXPECT_TRUE(sent.error().message.starts_with("Failed to send email: ")) << sent.error().message;
  EXPECT_TRUE(peer.received().empty());
}

// The command and the test body work on the same database and session key, so settings saved or a
// password cleared directly by a test are what the command sees next.
class TestEmailCommandTest : public CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    states.manage(shared_db_view());
    states.manage(session_key);
    register_email_commands(table);
    table.freeze();
  }
  app::CommandTable table;
  app::StateRegistry states;
  std::shared_ptr<security::SessionKey> session_key = std::make_shared<security::SessionKey>();
};

TEST_F(TestEmailCommandTest, TheTestMessageReportsAndIsNeverLogged) {
  // A bad recipient is refused as a command error. Missing settings, further down, give a normal
  // reply with success set to false instead.
  EXPECT_EQ(call_refused(table, states, "test_email_settings", {{"request", {{"recipient_email", "   "}}}}),
            "Validation error: Recipient email cannot be empty");
  EXPECT_EQ(call_refused(table, states, "test_email_settings", {{"request", {{"recipient_email", "a@b"}}}}),
            "Validation error: Recipient email is not a valid email address");
  // Nothing saved yet: the reply says what is missing.
  auto reply = call_ok(table, states, "test_email_settings", {{"request", {{"recipient_email", "ann@example.org"}}}});
  EXPECT_EQ(reply, (json{{"success", false},
                         {"message", "Failed to send test email: Validation error: SMTP host not configured"},
                         {"log_id", nullptr}}));

  SmtpPeer peer("plain");
  auto s = settings_for(peer.port(), "none");
  ASSERT_TRUE(email_service::save_email_settings(*db, *session_key, s));
  exec_sql(*db, "UPDATE company_settings SET company_name = 'A & B <Tools>'");
  // Sending uses the settings read back from the database rather than `s`, so saving and loading
  // are exercised too.
  const auto saved = email_service::settings_for_sending(*db, *session_key);
  ASSERT_TRUE(saved);
  const auto result = email_service::send_test_email(*db, "ann@example.org", *saved, kTrustTestAuthority);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->success);
  EXPECT_EQ(result->message, "Test email sent successfully to ann@example.org");
  const auto got = peer.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["headers"]["Subject"], "Test Email from A & B <Tools>");
  // The company name is escaped in the HTML part only; the subject and the plain text carry it as
  // typed.
  EXPECT_NE(got[0]["html"].get<std::string>().find("from A &amp; B &lt;Tools&gt;."), std::string::npos);
  EXPECT_EQ(got[0]["text"],
            "Test Email\n\nThis is a test email from A & B <Tools>.\n\nIf you received this email, "
            "your SMTP settings are configured correctly.");
  // Covers both the failed attempt through the command and the delivered one.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM email_log"), 0);
}

TEST_F(TestEmailCommandTest, AnEncryptedPasswordIsNeverOfferedToTheServer) {
  ASSERT_TRUE(credential_service::enable_encryption(*db, *session_key, "correct horse"));
  SmtpPeer peer("plain");
  // The order matters: the settings are saved while the session still holds the password, and only
  // then is it cleared, leaving a stored credential that cannot be read until encryption is
  // unlocked.
  ASSERT_TRUE(email_service::save_email_settings(*db, *session_key, settings_for(peer.port(), "none")));
  credential_service::clear_session_password(*session_key);
  const std::string refusal = call_refused(table, states, "test_email_settings",
                                           {{"request", {{"recipient_email", "ann@example.org"}}}});
  EXPECT_NE(refusal.find("Unlock encryption first"), std::string::npos) << refusal;
  EXPECT_TRUE(peer.received().empty());
}

}  // namespace
}  // namespace velquorn::test
