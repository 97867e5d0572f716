// E-mailing sales documents through a real SMTP peer on loopback: the message as received, the
// log row, the status change; and everything that must send nothing.
#include <gtest/gtest.h>

#include <string>

#include "sales_documents.h"
#include "services/documents/document_email.h"
#include "services/mail/email_service.h"
#include "services/security/credential_service.h"
#include "smtp_peer.h"
#include "support/test_certificate.h"

namespace velquorn::test {
namespace {

// The fixture tests send documents by the "send_entity_email" command or, when they need their own
// settings or kind, by calling send_document_email directly. The outcome is then read from the
// reply, from the messages SmtpPeer captured, and from email_log and the document's own row. A
// peer must exist before configure_email, which needs its port. The two DocumentEmailVariables
// tests use neither peer nor database and check only the values and rendering that templates
// receive. The helper here answers false for JSON that is not a string, so a null body part fails
// an expectation instead of throwing.
bool has(const json& text, std::string_view what) {
  return text.is_string() && text.get<std::string>().find(what) != std::string::npos;
}

class DocumentEmailTest : public SalesDocumentsTest {
 protected:
  // The fields sit one level down, under "request", so a test that alters one goes through that
  // key. The recipient name differs from the customer names in most tests, which lets them tell
  // whose name a message carries.
  json request(std::string_view kind, std::int64_t id, std::string_view to = "ann@example.org") {
    return {{"request",
             {{"entity_type", kind}, {"entity_id", id}, {"recipient_email", to},
              {"recipient_name", "Ann Buyer"}, {"attach_pdf", true}}}};
  }
  // An absent value becomes "", which matches no expected status, so the comparison fails without
  // dereferencing an empty optional.
  std::string invoice_status(std::int64_t id) {
    return text("SELECT status FROM invoices WHERE id = ?1", id).value_or("");
  }
};

TEST_F(DocumentEmailTest, AnInvoiceGoesOutAsOneMessageWithItsPdfAndIsMarkedSent) {
  SmtpPeer peer("plain");
  configure_email(peer.port());
  // The name holds &, < and > because these read differently in the plain and HTML bodies, so
  // escaping in the wrong part shows up.
  const std::int64_t cust = customer("company_name, email", "'Fish & Chips <Ltd>', 'ann@example.org'");
  const auto id = invoice("INV-1001", cust, 2);

  const json reply = ok("send_entity_email", request("invoice", id));
  EXPECT_EQ(reply["success"], true) << reply;
  EXPECT_EQ(reply["message"], "Email sent successfully to ann@example.org");
  const auto received = peer.received();
  // Stops the test here, since taking element 0 of an empty result would be invalid.
  ASSERT_EQ(received.size(), 1u);
  const json& msg = received[0];
  EXPECT_EQ(msg["rcpt_tos"], json::array({"ann@example.org"}));
  // Indentation shows nesting: the two bodies are alternatives of each other, while the PDF sits
  // beside that pair in the outer mixed part.
  EXPECT_EQ(msg["tree"], json::array({"multipart/mixed", "  multipart/alternative", "    text/plain",
                                      "    text/html", "  application/pdf"}));
  // The file name joins the kind and the document number: "invoice" and "INV-1001" give
  // invoice_INV-1001.pdf.
  EXPECT_EQ(msg["attachment"]["filename"], "invoice_INV-1001.pdf");
  EXPECT_EQ(msg["attachment"]["starts"], "%PDF-");
  EXPECT_EQ(msg["has_message_id"], false);
  EXPECT_EQ(msg["seven_bit"], true);
  // The subject and the plain text carry the names as written; only the HTML escapes them.
  EXPECT_EQ(msg["headers"]["Subject"], "Invoice INV-1001 from Smith & Sons");
  // The greeting takes the customer's company name, not the recipient name "Ann Buyer" from the
  // request.
  EXPECT_TRUE(has(msg["text"], "Dear Fish & Chips <Ltd>,")) << msg["text"];
  EXPECT_TRUE(has(msg["text"], "$50.00"));
  EXPECT_TRUE(has(msg["html"], "Dear Fish &amp; Chips &lt;Ltd&gt;,")) << msg["html"];

  // The next queries read a single value without a WHERE clause, so they mean something only while
  // the table holds one row.
  ASSERT_EQ(count("email_log"), 1);
  EXPECT_EQ(integer("SELECT id FROM email_log"), reply["log_id"].get<std::int64_t>());
  // Joining the columns checks them in one comparison. In SQL a NULL operand makes the whole
  // result NULL, so a column left unset fails here too.
  EXPECT_EQ(text("SELECT entity_type || '/' || entity_id || '/' || status || '/' || template_type "
                 "|| '/' || subject FROM email_log"),
            fmt::format("invoice/{}/sent/invoice/Invoice INV-1001 from Smith & Sons", id));
  EXPECT_EQ(invoice_status(id), "sent");
  const auto first_sent = text("SELECT sent_at FROM invoices WHERE id = ?1", id);
  ASSERT_TRUE(first_sent);

  // Again: another message and log row; the status and the first sent time stay.
  exec(fmt::format("UPDATE invoices SET sent_at = '2024-01-01 00:00:00' WHERE id = {}", id));
  EXPECT_EQ(ok("send_entity_email", request("invoice", id))["success"], true);
  // received() accumulates over the peer's life, so 2 means the repeat added one message.
  EXPECT_EQ(peer.received().size(), 2u);
  EXPECT_EQ(count("email_log"), 2);
  // The planted 2024 time makes an overwrite visible. Two real sends within the same second could
  // store equal times and hide it.
  EXPECT_EQ(text("SELECT sent_at FROM invoices WHERE id = ?1", id), "2024-01-01 00:00:00");
}

TEST_F(DocumentEmailTest, AFailedSendChangesNothingButItsLogRow) {
  // This peer turns the login down, so the failure arises in the SMTP exchange, after the request
  // itself has passed its checks.
  SmtpPeer peer("refuse-auth");
  configure_email(peer.port());
  const auto id = invoice("INV-2", acme(), 1);
  // If either column were NULL, this would hold "" while the later query yields an empty optional.
  // The two compare unequal, so the check cannot pass on missing data.
  const std::string before = text("SELECT status || updated_at FROM invoices WHERE id = ?1", id).value_or("");
  // A failed delivery is still a completed command: ok() applies, and the failure is told by
  // "success" in the reply. Requests turned down beforehand go through refused() instead.
  const json reply = ok("send_entity_email", request("invoice", id));
  EXPECT_EQ(reply["success"], false);
  // The prefixes stack up: the reply's own wording, the error kind, then the mail layer's wording,
  // followed by the cause.
  EXPECT_TRUE(has(reply["message"], "Failed to send email: Validation error: Failed to send email: "))
      << reply;
  EXPECT_TRUE(reply["log_id"].is_number());
  EXPECT_TRUE(peer.received().empty());
  EXPECT_EQ(count("email_log"), 1);
  EXPECT_EQ(text("SELECT status FROM email_log"), "failed");
  const auto logged_error = text("SELECT error_message FROM email_log");
  ASSERT_TRUE(logged_error);
  // The log keeps the error without the reply's leading words, so the logged text has to be the
  // tail of the message.
  EXPECT_TRUE(reply["message"].get<std::string>().ends_with(*logged_error));
  EXPECT_EQ(text("SELECT status || updated_at FROM invoices WHERE id = ?1", id), before);
}

TEST_F(DocumentEmailTest, RefusedRequestsSendAndMarkNothing) {
  SmtpPeer peer("plain");
  const auto id = invoice("INV-3", acme(), 1);
  // Not configured: answered without a log row, before the kind is even looked at.
  for (const char* kind : {"invoice", "quote"}) {
    // Default-constructed settings count as not configured, and passing them directly leaves the
    // stored settings out of the matter.
    models::EmailSettings unset;
    // The fields are given by position and must follow the struct's order. The sixth is the custom
    // HTML body and the last asks for the PDF.
    email_service::SendEmailRequest r{kind, id, "ann@example.org", std::nullopt, std::nullopt,
                                      std::nullopt, std::nullopt, true};
    const auto answer = email_service::send_document_email(*db, r, unset);
    // Two levels of result: the outer one says the call ran, and success inside it says whether
    // mail went out.
    ASSERT_TRUE(answer) << kind;
    EXPECT_FALSE(answer->success);
    EXPECT_EQ(answer->message, "Email is not configured. Please configure SMTP settings first.");
    EXPECT_FALSE(answer->log_id);
  }
  // With a working peer configured, the refusals below can come only from the requests themselves.
  configure_email(peer.port());
  // The "bogus" row has two faults and expects the address message, which fixes the order: address
  // first, then kind. Three spaces count as empty, a domain without a dot is refused, and kinds
  // are case-sensitive. The command also refuses "payment_reminder", although send_document_email
  // accepts it in the pay-online test.
  const struct {
    const char* kind;
    const char* to;
    const char* refusal;
  } cases[] = {
      {"invoice", "   ", "Validation error: Recipient email cannot be empty"},
      {"bogus", "   ", "Validation error: Recipient email cannot be empty"},
      {"invoice", "ann@@example.org", "Validation error: Recipient email is not a valid email address"},
      {"invoice", "ann@example", "Validation error: Recipient email is not a valid email address"},
      {"payment_reminder", "ann@example.org",
       "Validation error: Entity type must be one of: invoice, estimate, credit_memo"},
      {"Invoice", "ann@example.org",
       "Validation error: Entity type must be one of: invoice, estimate, credit_memo"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refused("send_entity_email", request(c.kind, id, c.to)), c.refusal) << c.kind << " " << c.to;
  EXPECT_TRUE(refused("send_entity_email", request("invoice", 999)).starts_with("Not found: "));
  EXPECT_TRUE(refused("send_entity_email", request("estimate", 999)).starts_with("Not found: "));
  json no_attach = request("invoice", id);
  // The flag is required: leaving it out makes the call fail rather than fall back to a default.
  no_attach["request"].erase("attach_pdf");
  EXPECT_FALSE(call("send_entity_email", no_attach).ok);
  // A line break in the recipient name cannot start a header of its own.
  json crlf = request("invoice", id);
  crlf["request"]["recipient_name"] = "Ann\r\nBcc: eve@example.net";
  EXPECT_EQ(ok("send_entity_email", crlf)["success"], true);
  const auto got = peer.received();
  // This one message is the CRLF request's. The count therefore also proves that no refused
  // request above reached the peer.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0]["headers"].contains("Bcc"));
  EXPECT_EQ(got[0]["rcpt_tos"], json::array({"ann@example.org"}));
  // Likewise a single log row: refusals are not logged, unlike a failed delivery, which leaves a
  // "failed" row.
  EXPECT_EQ(count("email_log"), 1);
}

TEST_F(DocumentEmailTest, WhileEncryptionIsLockedNothingIsSent) {
  SmtpPeer peer("plain");
  // The order matters: encryption is enabled first, the settings with their password are saved
  // while the session is unlocked, and only then is the session password dropped. Clearing it
  // earlier would lock the session before there were settings to save.
  ASSERT_TRUE(credential_service::enable_encryption(*db, *session_key, "correct horse"));
  models::EmailSettings s;
  s.id = 1;
  s.smtp_host = "127.0.0.1";
  s.smtp_port = peer.port();
  s.smtp_username = "billing";
  s.smtp_password = "s3cret";
  s.smtp_encryption = "none";
  s.from_email = "billing@example.com";
  ASSERT_TRUE(email_service::save_email_settings(*db, *session_key, s));
  credential_service::clear_session_password(*session_key);
  const auto id = invoice("INV-4", acme(), 1);
  // The send is refused before any delivery attempt, which is why the log stays empty below.
  const std::string refusal = refused("send_entity_email", request("invoice", id));
  EXPECT_NE(refusal.find("Unlock encryption first"), std::string::npos) << refusal;
  EXPECT_TRUE(peer.received().empty());
  EXPECT_EQ(count("email_log"), 0);
  EXPECT_EQ(invoice_status(id), "draft");
}

TEST_F(DocumentEmailTest, ThePayOnlineButtonIsOnlyForSecureLinksOfInvoices) {
  SmtpPeer peer("plain");
  configure_email(peer.port());
  const std::int64_t cust = acme();
  // The button needs both the kind "invoice" and an https address. A custom HTML body does not
  // suppress it, and a reminder goes without it even with an https link.
  const struct {
    const char* kind;
    const char* url;
    std::optional<std::string> body_html;
    bool button;
  } cases[] = {
      {"invoice", "https://pay.example.com/a?x=1&y=\"2\"", std::nullopt, true},
      {"invoice", "https://pay.example.com/b", "<p>Custom</p>", true},
      {"invoice", "http://pay.example.com/c", std::nullopt, false},
      {"invoice", "javascript:alert(1)", std::nullopt, false},
      {"payment_reminder", "https://pay.example.com/d", std::nullopt, false},
  };
  // Numbers the invoices PAY-1 to PAY-5 so they stay distinct, and names the failing case in the
  // output.
  int n = 0;
  for (const auto& c : cases) {
    const auto id = invoice(fmt::format("PAY-{}", ++n), cust, 1, "status = 'sent'");
    // The address goes straight into a single-quoted SQL literal. The double quotes in the first
    // case are harmless there, but an apostrophe in a new case would end the literal.
    exec(fmt::format("INSERT INTO invoice_payment_links (invoice_id, link_url, amount) "
                     "VALUES ({}, '{}', 25)", id, std::string(c.url)));
    // Called directly because the command would refuse the "payment_reminder" case.
    email_service::SendEmailRequest r{c.kind, id, "ann@example.org", std::nullopt, std::nullopt,
                                      c.body_html, std::nullopt, false};
    auto settings = email_service::load_email_settings(*db);
    ASSERT_TRUE(settings);
    const auto answer = email_service::send_document_email(*db, r, *settings);
    ASSERT_TRUE(answer && answer->success) << n;
    // Each pass sends one message, so the last one received belongs to the current case.
    const json msg = peer.received().back();
    const std::string html = msg["html"];
    EXPECT_EQ(html.find("Pay this invoice online") != std::string::npos, c.button) << n << html;
    // Nor does the template's own link offer an address that is not secure.
    EXPECT_EQ(html.find(c.url) != std::string::npos && std::string_view(c.url).starts_with("http:"), false) << n;
    // The custom body stays untouched at the front, and the button's block is appended after it.
    if (c.body_html) { EXPECT_TRUE(html.starts_with("<p>Custom</p><div style=")) << html; }
    EXPECT_FALSE(msg.contains("attachment")) << "no PDF was asked for";
  }
  const json first = peer.received()[0];
  // Escaping turns = into &#x3D;, & into &amp; and the quote into &quot;, so a quote within the
  // address cannot close the href attribute.
  EXPECT_TRUE(has(first["html"], "href=\"https://pay.example.com/a?x&#x3D;1&amp;y&#x3D;&quot;2&quot;\""))
      << first["html"];
  // The reminder offers its link through the template only.
  EXPECT_TRUE(has(peer.received().back()["text"], "Pay online: https://pay.example.com/d"));
}

TEST_F(DocumentEmailTest, ACreditMemoCarriesItsRemainingCreditAndPdf) {
  SmtpPeer peer("plain");
  configure_email(peer.port());
  const std::int64_t cust = acme();
  // The remaining credit is 100 - 60 - 30 = 10, shown as $10.00. For CM-8 it is 100 - 60 - 40 = 0,
  // and the sentence is left out rather than showing $0.00.
  const auto open = credit("CM-7", cust, 100, "applied_amount = 60, refunded_amount = 30");
  const auto used = credit("CM-8", cust, 100, "applied_amount = 60, refunded_amount = 40");
  EXPECT_EQ(ok("send_entity_email", request("credit_memo", open))["success"], true);
  EXPECT_EQ(ok("send_entity_email", request("credit_memo", used))["success"], true);
  const auto got = peer.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["headers"]["Subject"], "Credit Memo CM-7 from Smith & Sons");
  EXPECT_EQ(got[0]["attachment"]["filename"], "credit_memo_CM-7.pdf");
  EXPECT_TRUE(has(got[0]["text"], "$10.00 of it is still available")) << got[0]["text"];
  EXPECT_FALSE(has(got[1]["text"], "still available"));
  // Both rows read the same, so the result does not depend on the order in which group_concat
  // visits them.
  EXPECT_EQ(text("SELECT group_concat(entity_type || ':' || status) FROM email_log"),
            "credit_memo:sent,credit_memo:sent");
}

TEST_F(DocumentEmailTest, AnEstimateGoesOutWithItsPdfAndADraftIsMarkedSent) {
  SmtpPeer peer("plain");
  configure_email(peer.port());
  // A company name stored empty still wins over the person's names.
  const std::int64_t cust = customer("company_name, first_name, last_name", "'', 'Ann', 'Buyer'");
  // EST-0008 has no expiry date and gets no line items, so its send also covers an estimate with
  // those left empty.
  exec(fmt::format("INSERT INTO estimates (estimate_number, customer_id, estimate_date, expiry_date, "
                   "status, subtotal, total) VALUES ('EST-0007', {0}, '2024-06-01', '2099-07-01', "
                   "'draft', 80, 80), ('EST-0008', {0}, '2024-06-02', NULL, 'accepted', 5, 5)",
                   cust));
  // One line of 2 x 40 = 80 agrees with the stored total of EST-0007.
  exec("INSERT INTO estimate_line_items (estimate_id, line_order, description, quantity, unit_price, "
       "line_total) SELECT id, 0, 'Survey', 2, 40, 80 FROM estimates WHERE estimate_number = 'EST-0007'");
  const auto draft = integer("SELECT id FROM estimates WHERE estimate_number = 'EST-0007'");
  const auto accepted = integer("SELECT id FROM estimates WHERE estimate_number = 'EST-0008'");

  EXPECT_EQ(ok("send_entity_email", request("estimate", draft))["success"], true);
  EXPECT_EQ(ok("send_entity_email", request("estimate", accepted))["success"], true);
  const auto got = peer.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["attachment"]["filename"], "estimate_EST-0007.pdf");
  EXPECT_EQ(got[0]["attachment"]["starts"], "%PDF-");
  EXPECT_TRUE(has(got[0]["headers"]["Subject"], "EST-0007")) << got[0]["headers"];
  EXPECT_TRUE(has(got[0]["text"], "$80.00")) << got[0]["text"];
  EXPECT_TRUE(has(got[0]["text"], "Valid until: Jul 1, 2099")) << got[0]["text"];
  // "Ann Buyer" is both the customer's personal name and the request's recipient name, so this
  // rules out both as a fallback for the empty company name.
  EXPECT_FALSE(has(got[0]["text"], "Ann Buyer")) << got[0]["text"];
  // A draft moves to sent; an accepted estimate keeps its status.
  EXPECT_EQ(text("SELECT status FROM estimates WHERE id = ?1", draft), "sent");
  EXPECT_TRUE(text("SELECT sent_at FROM estimates WHERE id = ?1", draft));
  EXPECT_EQ(text("SELECT status FROM estimates WHERE id = ?1", accepted), "accepted");
  EXPECT_EQ(text("SELECT group_concat(entity_type || ':' || status) FROM email_log"),
            "estimate:sent,estimate:sent");
}

TEST(DocumentEmailVariables, MoneyAndInvoiceFields) {
  // No currency and no customer name are set: amounts then come out in dollars, and customer_name
  // is present but empty, whereas payment_link has no entry at all.
  models::Invoice inv;
  inv.invoice_number = "INV-5";
  inv.total = 1234.5;
  inv.balance_due = -12.5;
  inv.due_date = "2024-07-01";
  inv.invoice_date = "2024-06-01";
  const auto vars = email_service::build_invoice_variables(inv, "A & B");
  EXPECT_EQ(vars.at("total_amount"), "$1,234.50");
  // The minus sign goes before the currency symbol.
  EXPECT_EQ(vars.at("balance_due"), "-$12.50");
  EXPECT_EQ(vars.at("customer_name"), "");
  EXPECT_EQ(vars.at("company_name"), "A & B");
  EXPECT_FALSE(vars.contains("payment_link"));
  EXPECT_EQ(email_service::template_money(0.125), "$0.12");  // the exact binary tie goes to even
  EXPECT_EQ(email_service::template_money(2.675), "$2.67");  // 2.67499999… below the tie
  // With escaping off, double and triple braces give the same text, as a plain-text body needs.
  // The default used in the last check escapes double braces.
  EXPECT_EQ(email_service::render_template("{{a}} | {{{a}}}", {{"a", "x<&>"}},
                                           handlebars::Escaping::none),
            "x<&> | x<&>");
  EXPECT_EQ(email_service::render_template("{{a}}", {{"a", "x<&>"}}), "x&lt;&amp;&gt;");
}

// What a message's reader sees of each invoice variable: dates as the documents write them, money
// in the invoice's own currency, a date that does not read left as it is.
TEST(DocumentEmailVariables, EachInvoiceVariableReadsAsOnTheDocuments) {
  models::Invoice home;
  home.invoice_number = "INV-5";
  home.customer_name = "Ann & Co";
  home.total = 1234.5;
  home.balance_due = 1000;
  home.due_date = "2024-07-01";
  home.invoice_date = "2024-06-01";
  // Copies of the base invoice change only the fields under test, so the other values stay
  // comparable.
  models::Invoice euro = home;
  euro.currency_code = "EUR";
  euro.due_date = "2025-12-31";
  models::Invoice unread = home;
  unread.due_date = "soon";
  const struct {
    const char* what;
    // A reference, so the invoices must be named objects that outlive the table; a temporary would
    // not be a sound entry to copy from.
    const models::Invoice& invoice;
    const char* variable;
    const char* shown;
  } cases[] = {
      {"number", home, "invoice_number", "INV-5"},
      {"customer", home, "customer_name", "Ann & Co"},
      {"company", home, "company_name", "A & B"},
      {"total", home, "total_amount", "$1,234.50"},
      {"balance", home, "balance_due", "$1,000.00"},
      {"due date", home, "due_date", "Jul 1, 2024"},
      {"invoice date", home, "invoice_date", "Jun 1, 2024"},
      {"total in euros", euro, "total_amount", "\u20ac1,234.50"},
      {"balance in euros", euro, "balance_due", "\u20ac1,000.00"},
      {"due date of the euro invoice", euro, "due_date", "Dec 31, 2025"},
      {"a due date that is no date", unread, "due_date", "soon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto vars = email_service::build_invoice_variables(c.invoice, "A & B");
    // Guards the at() below, which throws on an absent key and would end the test before the
    // remaining cases ran.
    ASSERT_TRUE(vars.contains(c.variable));
    EXPECT_EQ(vars.at(c.variable), c.shown);
  }
}

}  // namespace
}  // namespace velquorn::test
