// Recurring invoices sent automatically: with the company's automatic sending on, an issue posts
// the invoice and mails it with its PDF once the books are committed; a customer without an
// address or a server that refuses leaves the invoice issued and says so only in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/error_log.h"
#include "sales_documents.h"
#include "services/documents/document_email.h"
#include "services/sales/recurring_invoice_service.h"
#include "smtp_peer.h"
#include "support/books_invariants.h"

namespace velquorn::test {
namespace {

namespace ris = recurring_invoice_service;

// Runs the due-invoice service against a test database and a loopback mail server, then checks
// both the stored rows and what the server received. SetUp pins the clock to noon on 3 February
// 2025 and diverts the error log into a vector. A test starts a peer, saves its port in the e-mail
// settings, stores a template with recurring() and only then calls run(), which hands the service
// the real mail sender. TearDown puts back the log sink and the clock, which are shared by the
// whole process, and checks the books.
class RecurringInvoiceSendTest : public SalesDocumentsTest {
 protected:
  void SetUp() override {
    SalesDocumentsTest::SetUp();
    using namespace std::chrono;
    clock::set_fixed(sys_days{year{2025} / 2 / 3} + hours{12});
    previous_sink = error_log::replace_sink([this](std::string_view l) { log.emplace_back(l); });
  }
  void TearDown() override {
    error_log::replace_sink(previous_sink);
    clock::set_fixed(std::nullopt);
    if (db) {
      EXPECT_TRUE(books_invariants(*db));
    }
  }
  // The default date is two days before the pinned clock, so the template is due. Doubled braces
  // come out of fmt as the single braces of the JSON: one line of 1 × 250 with no discount.
  void recurring(std::int64_t customer_id, std::string_view next = "2025-02-01") {
    exec(fmt::format(
        "INSERT INTO recurring_invoices (customer_id, start_date, next_run_date, template_data) VALUES "
        "({}, '2025-01-01', '{}', '{{\"line_items\": [{{\"description\": \"Retainer\", "
        "\"quantity\": 1, \"unit_price\": 250}}], \"discount_percent\": 0}}')",
        customer_id, next));
  }
  // A failed run is recorded as a test failure and gives an empty list, so the caller's size
  // assertion stops the test before it indexes issued[0].
  std::vector<ris::GeneratedRecurringInvoice> run() {
    auto r = ris::run_due_recurring_invoices(*db, *session_key, {&email_service::send_entity_email});
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? *r : std::vector<ris::GeneratedRecurringInvoice>{};
  }

  std::vector<std::string> log;
  error_log::Sink previous_sink;
};

TEST_F(RecurringInvoiceSendTest, WithSendingOnTheInvoiceIsPostedAndMailedWithItsPdf) {
  SmtpPeer peer("plain");
  configure_email(peer.port());
  exec("UPDATE company_settings SET auto_send_recurring_invoices = 1");
  recurring(acme());
  const auto issued = run();
  ASSERT_EQ(issued.size(), 1u);
  const auto id = issued[0].invoice_id;
  EXPECT_EQ(text("SELECT status FROM invoices WHERE id = ?1", id), "sent");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM invoices WHERE id = ?1 AND journal_entry_id IS NOT NULL", id), 1)
      << "a sent invoice is posted at once";
  const auto received = peer.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["rcpt_tos"], json::array({"ann@example.org"}));
  EXPECT_EQ(received[0]["attachment"]["filename"], fmt::format("invoice_{}.pdf", issued[0].invoice_number));
  EXPECT_EQ(received[0]["attachment"]["starts"], "%PDF-");
  // One string compares three columns at once; invoice 7 would give "invoice/7/sent".
  EXPECT_EQ(text("SELECT entity_type || '/' || entity_id || '/' || status FROM email_log"),
            fmt::format("invoice/{}/sent", id));
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(RecurringInvoiceSendTest, AMissingAddressOrARefusingServerLeavesTheInvoiceIssued) {
  SmtpPeer peer("refuse-auth");
  configure_email(peer.port());
  exec("UPDATE company_settings SET auto_send_recurring_invoices = 1");
  // The address is three spaces rather than NULL. Its earlier due date goes with the order relied
  // on below: issued[0] is this customer's invoice and issued[1] is Acme's.
  recurring(customer("company_name, email", "'Blank Mail Co', '   '"), "2025-01-31");
  recurring(acme());
  const auto issued = run();
  ASSERT_EQ(issued.size(), 2u);
  // No mail got through, yet both invoices read 'sent': the status follows issuing, not delivery.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM invoices WHERE status = 'sent'"), 2);
  EXPECT_TRUE(peer.received().empty());
  EXPECT_EQ(log, std::vector<std::string>{fmt::format(
                     "Recurring invoice {}: customer has no email on file; issued but not sent",
                     issued[0].invoice_number)});
  // The refusal is the e-mail service's own result, recorded in its log and not examined here.
  EXPECT_EQ(text("SELECT status FROM email_log WHERE entity_id = ?1", issued[1].invoice_id), "failed");
  // The single row is Acme's failed attempt, so the customer without an address leaves no row.
  EXPECT_EQ(count("email_log"), 1);
}

TEST_F(RecurringInvoiceSendTest, WithSendingOffTheInvoiceIsADraftAndNothingIsSent) {
  SmtpPeer peer("plain");
  configure_email(peer.port());
  // The company switch is left at its default, while the server is up and configured, so a missing
  // message comes from the switch alone.
  recurring(acme());
  const auto issued = run();
  ASSERT_EQ(issued.size(), 1u);
  EXPECT_EQ(text("SELECT status FROM invoices"), "draft");
  EXPECT_EQ(count("journal_entries"), 0);
  EXPECT_TRUE(peer.received().empty());
  EXPECT_EQ(count("email_log"), 0);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace velquorn::test
