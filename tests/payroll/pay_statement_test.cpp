// The A4 pay statement read back as a reader sees it (pdfinfo, pdffonts, pdftotext, qpdf), saved
// to a file, and e-mailed to a real SMTP peer on loopback with its log row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "documents/smtp_peer.h"
#include "payroll/payroll_fixture.h"
#include "services/documents/pdf_service.h"
#include "support/pdf_reading.h"
#include "support/downloaded.h"

namespace velquorn::test {
namespace {

// Each test processes a small run through the payroll fixture, asks the service for an employee's
// statement and checks what comes out: the PDF's bytes, a saved file, or a message caught by a
// local SMTP peer. The pdf() helper returns the document's bytes for the reading tools. The e-mail
// tests start a peer first and then pass its port to configure_email, since sending is answered as
// not configured until that settings row is filled in.
class PayStatements : public PayrollTest {
 protected:
  std::string pdf(std::int64_t run, std::int64_t who) {
    return downloaded(ok("generate_pay_stub_pdf", {{"payRunId", run}, {"employeeId", who}}));
  }
  std::string run_number(std::int64_t run) {
    return text("SELECT pay_run_number FROM pay_runs WHERE id = ?1", run).value_or("");
  }
  void configure_email(int port) {
    // Writes the single settings row directly. is_configured = 1 is what takes email_pay_stub past
    // its "not configured" answer, and the port has to come from a peer that is already running.
    exec(fmt::format(
        "UPDATE email_settings SET smtp_host = '127.0.0.1', smtp_port = {}, smtp_username = "
        "'billing', smtp_password = 's3cret', smtp_encryption = 'none', from_email = "
        "'payroll@example.com', from_name = 'Payroll', is_configured = 1 WHERE id = 1",
        port));
  }
};

TEST_F(PayStatements, OneA4PageWithTheRunsFigures) {
  const auto who = employee({{"address_line1", "12 Elm St"}, {"city", "Austin"}, {"state", ""},
                             {"postal_code", "78701"}});
  const auto run = processed_run({who});
  const std::string bytes = pdf(run, who);
  const auto facts = pdf_facts(bytes);
  EXPECT_EQ(facts.pages, 1);
  // A4 is 210 by 297 mm, which is 595.28 by 841.89 points at 72 to the inch; half a point is
  // allowed for rounding.
  EXPECT_NEAR(facts.width_pt, 595.3, 0.5);
  EXPECT_NEAR(facts.height_pt, 841.9, 0.5);
  EXPECT_EQ(facts.title, "Pay Statement " + run_number(run));
  const std::string fonts = pdf_fonts(bytes);
  EXPECT_NE(fonts.find("Helvetica-Bold"), std::string::npos);
  // The trailing space matters: without it "Helvetica-Bold" would satisfy this search too, and a
  // missing regular face would go unnoticed.
  EXPECT_NE(fonts.find("Helvetica "), std::string::npos);
  EXPECT_TRUE(pdf_structure_ok(bytes));

  const std::string t = pdf_text(bytes);
  // No WHERE clause is needed while the database holds just this one paycheck; a second employee
  // in the run would make the figure ambiguous.
  const double net = real("SELECT net_pay FROM payroll_items");
  for (const std::string& s :
       {std::string("PAY STATEMENT"), std::string("Eve Stone"), std::string("12 Elm St"),
        std::string("Austin"), std::string("78701"), std::string("Pay Period: Feb 28, 2026 - Mar 13, 2026"),
        "Pay Run: " + run_number(run), std::string("EARNINGS"), std::string("TAXES & DEDUCTIONS"),
        std::string("Federal Income Tax"), pdf_service::format_money(net, "USD"), std::string("NET PAY")})
    EXPECT_NE(t.find(s), std::string::npos) << s << "\n" << t;
  // No direct deposit file was made for this run, so the advice wording must be absent.
  EXPECT_EQ(t.find("DIRECT DEPOSIT ADVICE"), std::string::npos);
  EXPECT_EQ(t.find("Overtime"), std::string::npos);  // zero extras are not drawn

  // With no extra earnings the taxes heading sits 15 mm below "Regular" (5 + 10).
  const auto words = pdf_words(bytes);
  const auto regular = words_named(words, "Regular");
  const auto taxes = words_named(words, "TAXES");
  // Exactly one match each is required before indexing; a second "Regular" or "TAXES" on the page
  // would make the measured distance meaningless. The difference is positive for a heading further
  // down, so y grows upwards here.
  ASSERT_EQ(regular.size(), 1u);
  ASSERT_EQ(taxes.size(), 1u);
  EXPECT_NEAR(regular[0].y_bottom_mm - taxes[0].y_bottom_mm, 15.0, 0.3);
}

TEST_F(PayStatements, DepositAdviceAfterADirectDepositFile) {
  deposit_settings();
  const auto who = depositor("Ann", "021000021", "11115678");
  const auto run = processed_run({who});
  TempDir dir;
  // The file is created after the run is processed and before the statement is drawn; this step is
  // what brings in the advice text. Of the account number 11115678 the statement shows the last
  // four digits, 5678.
  ok("create_direct_deposit_file",
     {{"request", {{"pay_run_id", run}, {"bank_account_id", bank_account()},
                   {"employee_ids", {who}}, {"effective_date", "2026-03-13"}}},
      {"filePath", (dir / "run.ach").string()}});
  const std::string t = pdf_text(pdf(run, who));
  EXPECT_NE(t.find("DIRECT DEPOSIT ADVICE"), std::string::npos) << t;
  EXPECT_NE(t.find("NON-NEGOTIABLE"), std::string::npos) << t;
  EXPECT_NE(t.find("deposited to checking account ending 5678 on Mar 13, 2026"), std::string::npos) << t;
}

TEST_F(PayStatements, SavingAndRefusals) {
  const auto who = employee();
  const auto run = processed_run({who});
  TempDir dir;
  const auto file = dir / "stub.pdf";
  ok("save_pay_stub_pdf", {{"payRunId", run}, {"employeeId", who}, {"filePath", file.string()}});
  EXPECT_GT(std::filesystem::file_size(file), 500u);
  // The folder "no" is never created, so the write fails. Only the start of the message is
  // compared, leaving whatever follows it free.
  EXPECT_TRUE(refused("save_pay_stub_pdf", {{"payRunId", run},
                                            {"employeeId", who},
                                            {"filePath", (dir / "no/stub.pdf").string()}})
                  .starts_with("Failed to save PDF: The file or folder does not exist"));
  // The two refusals differ: here the run exists but has no paycheck for employee 999, while below
  // the run itself is unknown.
  EXPECT_EQ(refused("generate_pay_stub_pdf", {{"payRunId", run}, {"employeeId", 999}}),
            "Not found: No paycheck for that employee in this pay run");
  EXPECT_EQ(refused("generate_pay_stub_pdf", {{"payRunId", 999}, {"employeeId", who}}),
            "Not found: Pay run 999 not found");
}

TEST_F(PayStatements, EmailedToTheEmployeeAndLogged) {
  const auto who = employee({{"email", "eve@example.org"}});
  // Al is given no address and shares the run, so the same processed run serves both the refusal
  // to send and the real send.
  const auto quiet = employee({{"first_name", "Al"}});
  const auto run = processed_run({who, quiet});

  // Not configured: answered without reading the run; nothing logged.
  const json off = ok("email_pay_stub", {{"payRunId", 999}, {"employeeId", 999}});
  EXPECT_EQ(off, json({{"success", false},
                       {"message", "Email is not configured. Please configure SMTP settings first."},
                       {"log_id", nullptr}}));

  SmtpPeer peer("plain");
  configure_email(peer.port());
  // A missing address is reported in an ordinary reply, not as a refused call, and leaves no log
  // row, so the count of one further down belongs to the real send alone.
  const json none = ok("email_pay_stub", {{"payRunId", run}, {"employeeId", quiet}});
  EXPECT_EQ(none["message"], "This employee has no email address on file.");
  EXPECT_EQ(count("email_log"), 0);

  const json sent = ok("email_pay_stub", {{"payRunId", run}, {"employeeId", who}});
  EXPECT_EQ(sent["success"], true) << sent;
  EXPECT_EQ(sent["message"], "Pay stub emailed to eve@example.org");
  const auto received = peer.received();
  // One message in total also shows that the attempt for Al sent nothing.
  ASSERT_EQ(received.size(), 1u);
  const json& msg = received[0];
  EXPECT_EQ(msg["rcpt_tos"], json::array({"eve@example.org"}));
  EXPECT_EQ(msg["attachment"]["filename"], fmt::format("pay_stub_{}_{}.pdf", run_number(run), who));
  EXPECT_EQ(msg["attachment"]["starts"], "%PDF-");
  const auto& tree = msg["tree"];
  // The entry is compared whole, its two leading spaces included, so a change in how the peer
  // indents its tree breaks this check.
  EXPECT_NE(std::find(tree.begin(), tree.end(), json("  application/pdf")), tree.end()) << tree;
  EXPECT_TRUE(msg["headers"]["Subject"].get<std::string>().starts_with("Pay statement from "));
  EXPECT_NE(msg["html"].get<std::string>().find("(pay date 2026-03-13)"), std::string::npos);
  ASSERT_EQ(count("email_log"), 1);
  // Joins five columns into one value; in SQL a NULL in any of them makes the whole result NULL,
  // so a column left unset fails as well. The entity id is the run's, not the paycheck's.
  EXPECT_EQ(text("SELECT entity_type || '/' || entity_id || '/' || status || '/' || template_type "
                 "|| '/' || recipient_name FROM email_log"),
            fmt::format("pay_stub/{}/sent/pay_stub/Eve Stone", run));
  EXPECT_EQ(integer("SELECT id FROM email_log"), sent["log_id"].get<std::int64_t>());
}

TEST_F(PayStatements, AFailedSendIsLoggedFailed) {
  const auto who = employee({{"email", "eve@example.org"}});
  const auto run = processed_run({who});
  SmtpPeer peer("refuse-auth");
  configure_email(peer.port());
  // The peer turns down the login, yet the call itself still succeeds: the failure is carried in
  // the reply's success flag and message, and its log row is kept with the status and an error
  // text.
  const json reply = ok("email_pay_stub", {{"payRunId", run}, {"employeeId", who}});
  EXPECT_EQ(reply["success"], false);
  EXPECT_TRUE(reply["message"].get<std::string>().starts_with("Failed to send email: ")) << reply;
  ASSERT_FALSE(reply["log_id"].is_null());
  EXPECT_EQ(text("SELECT status FROM email_log"), "failed");
  EXPECT_TRUE(text("SELECT error_message FROM email_log").has_value());
}

}  // namespace
}  // namespace velquorn::test
