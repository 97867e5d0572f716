// Customer statements on paper and by e-mail: the single statement and the run of many in one
// file, read back with the poppler tools; the statement message as the loopback SMTP server
// receives it, and a run that goes on past a customer the server refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "sales_documents.h"
#include "services/documents/customer_statement_pdf.h"
#include "services/sales/customer_statement_service.h"
#include "smtp_peer.h"
#include "support/pdf_reading.h"

namespace velquorn::test {
namespace {

namespace css = customer_statement_service;

// Builds customer statements from invoices and credits in a test database and checks what the
// customer gets, as a PDF or by mail. The PDF tests call the builders directly or save a run
// through a command, then read the pages back as text. The mail tests start an SmtpPeer, store its
// port with configure_email, run the mail commands and compare the reply, the mail received and
// the email_log rows. The helpers keep to March 2025, so an invoice made by `owe` falls inside the
// period and is not yet due at its end.
class StatementDocumentsTest : public SalesDocumentsTest {
 protected:
  // An open invoice of the customer, dated in March 2025.
  void owe(std::string_view number, std::int64_t customer_id, double amount, int day = 3) {
    // The last argument is SQL assignment text. The day is padded to two digits to keep the date
    // in YYYY-MM-DD form, and the balance equals the total, so the invoice is wholly unpaid.
    invoice(number, customer_id, 1,
            fmt::format("status = 'sent', invoice_date = '2025-03-{:02}', due_date = '2025-04-30', "
                        "total = {}, balance_due = {}",
                        day, amount, amount));
  }
  std::string single_pdf(std::int64_t customer_id) {
    auto s = css::build_customer_statement(*db, customer_id, "2025-03-01", "2025-03-31");
    EXPECT_TRUE(s);
    auto pdf = pdf_service::build_customer_statement_pdf(*db, *s);
    // An ASSERT macro needs a void function, so a failed build is recorded with EXPECT and comes
    // back as an empty string, on which the caller's own checks then fail.
    EXPECT_TRUE(pdf) << (pdf ? "" : pdf.error().to_string());
    return pdf ? *pdf : std::string();
  }
  static std::string read_file(const std::string& path) {
    // Binary mode keeps the PDF bytes unchanged. A file that cannot be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  json period() const { return {{"startDate", "2025-03-01"}, {"endDate", "2025-03-31"}}; }
};

// The January invoice of 80 lies before the period and becomes the balance forward, while the
// March one of 120.50 is a line of its own; together they make the $200.50 due. At March 31 the
// older one is 50 days late.
TEST_F(StatementDocumentsTest, OneStatementPrintsItsBalanceForwardLinesAndAging) {
  const auto c = acme();
  invoice("INV-0", c, 1, "status = 'sent', invoice_date = '2025-01-10', due_date = '2025-02-09', "
                          "total = 80, balance_due = 80");
  owe("INV-1", c, 120.5);
  const std::string pdf = single_pdf(c);
  // A broken file stops the test here, before its page count and text are read.
  ASSERT_TRUE(pdf_structure_ok(pdf));
  const auto facts = pdf_facts(pdf);
  EXPECT_EQ(facts.pages, 1);
  // The title travels in the document's own 8-bit encoding, so only its ends are compared here;
  // the page footers of a long statement show it whole.
  EXPECT_EQ(facts.title.rfind("Statement ", 0), 0u) << facts.title;
  EXPECT_TRUE(facts.title.ends_with(" Acme Supply")) << facts.title;
  const std::string text = pdf_text(pdf);
  for (const char* expected : {"STATEMENT", "Mar 1, 2025 to Mar 31, 2025", "To:", "Acme Supply", "5 Elm St",
                               "Peoria, IL 61602", "Statement date", "Amount due", "$200.50",
                               "Balance forward", "$80.00", "INV-1", "Due Apr 30, 2025", "$120.50",
                               "Current", "1-30 days past due", "31-60 days", "61-90 days", "Over 90 days"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  EXPECT_EQ(text.find("Page 1"), std::string::npos) << "one page carries no page number";
}

// The closing balance picks the words. With 12.50 of credit and nothing owed it is negative and
// printed as "In credit" without a sign, and the aging is left out. 0.004 rounds to $0.00 and
// still reads as an amount due. With 100 owed and 30 credited, 70 is due and the 30 appears
// separately.
TEST_F(StatementDocumentsTest, BalanceWordsAndTheCreditOnAccount) {
  struct Case {
    std::string name;
    double owed, credit;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases{
      {"In Credit Co", 0, 12.5, {"In credit", "$12.50"}, {"Amount due", "Credit on account", "Current"}},
      {"Tiny Co", 0.004, 0, {"Amount due", "$0.00"}, {"In credit", "Credit on account"}},
      {"Both Co", 100, 30, {"Amount due", "$70.00", "Credit on account", "$30.00"}, {"In credit"}},
  };
  for (const auto& k : cases) {
    const auto c = customer("company_name", "'" + k.name + "'");
    // The first four letters of the name keep the document numbers of the three customers apart,
    // such as "Tiny-1" and "Both-1".
    if (k.owed > 0) owe(k.name.substr(0, 4) + "-1", c, k.owed);
    if (k.credit > 0) credit(k.name.substr(0, 4) + "-C", c, k.credit, "credit_date = '2025-03-04'");
    const std::string text = pdf_text(single_pdf(c));
    // The search is case-sensitive, so the name "In Credit Co" cannot stand in for the words "In
    // credit".
    for (const auto& p : k.present) EXPECT_NE(text.find(p), std::string::npos) << k.name << ": " << p << "\n" << text;
    for (const auto& a : k.absent) EXPECT_EQ(text.find(a), std::string::npos) << k.name << ": " << a << "\n" << text;
  }
}

TEST_F(StatementDocumentsTest, ALongStatementRepeatsItsHeaderAndNumbersItsPages) {
  const auto c = acme();
  // 1 + i % 28 stays within 1 to 28, so each date is valid: i = 27 gives day 28 and i = 28 starts
  // again at day 1. Sixty invoices of 10 make the $600.00 looked for on the last page.
  for (int i = 1; i <= 60; ++i) owe(fmt::format("INV-{:03}", i), c, 10, 1 + i % 28);
  const std::string pdf = single_pdf(c);
  const auto facts = pdf_facts(pdf);
  ASSERT_GE(facts.pages, 2);
  for (int page = 1; page <= facts.pages; ++page) {
    const std::string text = pdf_text(pdf, page);
    EXPECT_NE(text.find(fmt::format("Statement \u2014 Acme Supply \u2014 Page {} of {}", page, facts.pages)),
              std::string::npos)
        << text;
    // The column heading has to come back on every page, not just the first.
    EXPECT_NE(text.find("Charges"), std::string::npos) << "page " << page;
  }
  EXPECT_EQ(pdf_text(pdf, 2).find("Balance forward"), std::string::npos) << "printed once";
  EXPECT_NE(pdf_text(pdf, facts.pages).find("$600.00"), std::string::npos);
}

TEST_F(StatementDocumentsTest, TheRunStartsEachCustomerOnANewPageWithoutPageNumbers) {
  const auto a = acme();
  const auto b = customer("company_name", "'Beta Stores'");
  owe("INV-A", a, 10);
  owe("INV-B", b, 20);
  TempDir dir;
  const std::string path = (dir.path() / "run.pdf").string();
  auto args = period();
  // Beta is named first although it was created second, so the page order checked below can come
  // only from the request.
  args["customerIds"] = {b, a};
  args["filePath"] = path;
  ok("save_customer_statements_pdf", args);
  const std::string pdf = read_file(path);
  const auto facts = pdf_facts(pdf);
  ASSERT_EQ(facts.pages, 2);
  EXPECT_EQ(facts.title, "Statements Mar 1, 2025 to Mar 31, 2025");
  EXPECT_NE(pdf_text(pdf, 1).find("Beta Stores"), std::string::npos);
  EXPECT_NE(pdf_text(pdf, 2).find("Acme Supply"), std::string::npos);
  EXPECT_EQ(pdf_text(pdf).find("Page 1"), std::string::npos);

  args["customerIds"] = json::array();
  EXPECT_NE(refused("save_customer_statements_pdf", args).find("No customers to print statements for."),
            std::string::npos);
  // One unknown customer refuses the whole run, even though the other could be printed.
  args["customerIds"] = {a, 999};
  // A fresh path is needed because run.pdf already exists; the later check could not tell an old
  // file from a new one.
  args["filePath"] = (dir.path() / "none.pdf").string();
  EXPECT_NE(refused("save_customer_statements_pdf", args).find("Customer 999 not found"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.pdf"));
}

// The customer's name goes unchanged into the To header and the log, and is escaped in the HTML
// body alone. The subject and the file name carry the end date, the body both dates.
TEST_F(StatementDocumentsTest, TheStatementMailCarriesThePdfAndEscapesTheNames) {
  SmtpPeer peer("plain");
  // The peer has to be running first, since its port goes into the settings.
  configure_email(peer.port());
  const auto c = customer("company_name, email", "'Tom & <Jerry>', 'tom@example.org'");
  owe("INV-T", c, 45);
  auto args = period();
  args["customerId"] = c;
  const auto reply = ok("email_customer_statement", args);
  EXPECT_EQ(reply["success"], true);
  EXPECT_EQ(reply["message"], "Emailed to tom@example.org");
  const auto received = peer.received();
  ASSERT_EQ(received.size(), 1u);
  const auto& mail = received[0];
  EXPECT_EQ(mail["headers"]["Subject"], "Statement from Smith & Sons \u2014 2025-03-31");
  EXPECT_NE(mail["headers"]["To"].get<std::string>().find("Tom & <Jerry>"), std::string::npos);
  EXPECT_EQ(mail["attachment"]["filename"], "statement-2025-03-31.pdf");
  EXPECT_EQ(mail["attachment"]["content_type"], "application/pdf");
  EXPECT_EQ(mail["attachment"]["starts"], "%PDF-");
  const std::string html = mail["html"];
  EXPECT_NE(html.find("<p>Hello Tom &amp; &lt;Jerry&gt;,</p><p>Your statement from Smith &amp; Sons for "
                      "2025-03-01 to 2025-03-31 is attached as a PDF. The balance due is $45.00.</p>"),
            std::string::npos)
      << html;
  // In SQL, joining with a NULL gives NULL, so a missing column would fail the comparison as
  // surely as a wrong one.
  EXPECT_EQ(text("SELECT entity_type || '/' || entity_id || '/' || status || '/' || recipient_name FROM email_log"),
            fmt::format("customer_statement/{}/sent/Tom & <Jerry>", c));
}

// The sentence follows the rounded closing balance: -12.50 is told as a positive amount in credit,
// and 0.004 rounds to zero and counts as paid up. The sentence for a balance due is covered by the
// test before this one.
TEST_F(StatementDocumentsTest, TheStatusSentenceFollowsTheClosingBalance) {
  SmtpPeer peer("plain");
  configure_email(peer.port());
  struct Case {
    std::string email;
    double invoice, credit;
    std::string sentence;
  };
  const std::vector<Case> cases{
      {"credit@example.org", 0, 12.5, "Your account is $12.50 in credit."},
      {"tiny@example.org", 0.004, 0, "Your account is paid up \u2014 thank you."},
  };
  std::size_t n = 0;
  for (const auto& k : cases) {
    const auto c = customer("company_name, email", fmt::format("'{}', '{}'", k.email, k.email));
    if (k.invoice > 0) owe(fmt::format("T-{}", c), c, k.invoice);
    if (k.credit > 0) credit(fmt::format("C-{}", c), c, k.credit, "credit_date = '2025-03-05'");
    auto args = period();
    args["customerId"] = c;
    EXPECT_EQ(ok("email_customer_statement", args)["success"], true);
    const auto received = peer.received();
    // The peer keeps its mails across the loop, so the count must grow by one each time and back()
    // is the mail just sent.
    ASSERT_EQ(received.size(), ++n);
    EXPECT_NE(received.back()["html"].get<std::string>().find(k.sentence), std::string::npos)
        << received.back()["html"];
  }
}

// The peer turns down Second's address and accepts the others, and the run carries on after the
// refusal. Each customer asked for gets one row, in the order of the request, whatever became of
// the mail.
TEST_F(StatementDocumentsTest, ARunGoesOnPastARefusedCustomerAndMailsEachOnce) {
  SmtpPeer peer("refuse-rcpt");
  configure_email(peer.port());
  const auto first = customer("company_name, email", "'First', 'first@example.org'");
  const auto second = customer("company_name, email", "'Second', 'refused@example.org'");
  const auto third = customer("company_name, email", "'Third', 'third@example.org'");
  const auto none = customer("company_name", "'No Address'");
  for (const auto id : {first, second, third}) owe(fmt::format("R-{}", id), id, 10);
  auto args = period();
  // Six ids with `first` in them twice make five rows. 999 does not exist, so its row has an empty
  // name, and the last customer has no address.
  args["customerIds"] = {first, second, third, first, 999, none};
  const auto rows = ok("email_customer_statements", args);
  ASSERT_EQ(rows.size(), 5u) << rows.dump();
  struct Row {
    std::string name;
    bool sent;
    std::string message_starts;
  };
  const std::vector<Row> expected{
      {"First", true, "Emailed to first@example.org"},
      {"Second", false, "Failed to send email: "},
      {"Third", true, "Emailed to third@example.org"},
      {"", false, "Not sent: Not found: Customer 999 not found"},
      {"No Address", false, "No Address has no email address on file."},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rows[i]["customer_name"], expected[i].name) << i;
    EXPECT_EQ(rows[i]["sent"], expected[i].sent) << i;
    EXPECT_EQ(rows[i]["message"].get<std::string>().rfind(expected[i].message_starts, 0), 0u)
        << i << ": " << rows[i]["message"];
  }
  EXPECT_EQ(peer.received().size(), 2u);
  // A log row is written where a send was tried, even if the server refused it. The unknown
  // customer and the one without an address leave none. The ordered subquery gives GROUP_CONCAT
  // its rows in the order they were logged.
  EXPECT_EQ(text("SELECT GROUP_CONCAT(entity_id || ':' || status, ' ') FROM (SELECT * FROM email_log ORDER BY id)"),
            fmt::format("{}:sent {}:failed {}:sent", first, second, third));
  const auto why = text("SELECT error_message FROM email_log WHERE status = 'failed'").value_or("");
  // The caller and the log get the same reason; the row just puts its own words in front. 550 is
  // the SMTP code for a refused mailbox.
  EXPECT_EQ(rows[1]["message"], "Failed to send email: " + why);
  EXPECT_NE(why.find("550"), std::string::npos) << why;
}

// With configure_email left out, missing settings are reported per customer instead of failing the
// command, and the row still carries the address on file.
TEST_F(StatementDocumentsTest, WithoutSettingsEveryCustomerIsAnUnsentRowAndNothingIsLogged) {
  const auto c = acme();
  owe("INV-1", c, 10);
  auto args = period();
  args["customerIds"] = {c};
  const auto rows = ok("email_customer_statements", args);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["sent"], false);
  EXPECT_EQ(rows[0]["message"], "Email is not configured. Please configure SMTP settings first.");
  EXPECT_EQ(rows[0]["email"], "ann@example.org");
  EXPECT_EQ(count("email_log"), 0);
  args["customerIds"] = json::array();
  // An empty list is a normal empty answer here, whereas saving a PDF for no customers is refused.
  EXPECT_EQ(ok("email_customer_statements", args), json::array());
}

}  // namespace
}  // namespace velquorn::test
