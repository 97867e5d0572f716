// Payment reminders: the schedule of the next one, who is due, what one reminder sends and
// records, the run over all due invoices, and the commands through a real SMTP peer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/dates.h"
#include "sales_documents.h"
#include "services/sales/reminder_service.h"
#include "smtp_peer.h"

namespace velquorn::test {
namespace {

namespace rs = reminder_service;

// Noon UTC sits twelve hours from either end of the day, so the calendar date stays the same under
// any offset smaller than that.
void pin_reminders_day(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  clock::set_fixed(sys_days{year{y} / month{m} / day{d}} + hours{12});
}

// Every test here starts on 2024-06-15, so the due dates and next reminder dates below are to be
// read against that day.
class PaymentRemindersTest : public SalesDocumentsTest {
 protected:
  void SetUp() override {
    SalesDocumentsTest::SetUp();
    // Pinned after the base set-up, so this day stands whatever the base did with the clock.
    pin_reminders_day(2024, 6, 15);
  }
  // The pinned time lives outside the fixture; without this release it would carry over into later
  // tests of the same process.
  void TearDown() override { clock::set_fixed(std::nullopt); }

  // A sender that records each request and answers as told.
  rs::ReminderSender recorder(bool success = true) {
    // The lambda holds `this`, so a sender must not outlive its test. A refused send comes back as
    // a value with success false, not as an error Result.
    return [this, success](const models::EmailSettings&, const email_service::SendEmailRequest& r)
               -> Result<email_service::EmailResult> {
      requests.push_back(r);
      return email_service::EmailResult{success, success ? "sent" : "Failed to send email: no", 1};
    };
  }
  // Grows over the whole test and is never cleared; failed sends are recorded too, so indexes
  // count from the test's first send.
  std::vector<email_service::SendEmailRequest> requests;
  models::EmailSettings settings;
};

TEST(ReminderSchedule, TheExampleDatesOfTheSchedule) {
  // The date before the due date (June 27) is chosen only while it lies ahead. After that
  // count_after indexes the list from zero: on July 2 a count of 1 picks 7, giving June 30 + 7 =
  // July 7, and a count of 3 runs off the end, giving none.
  const struct {
    const char* today;
    int count_after;
    const char* days_after;
    std::optional<std::string> next;
  } cases[] = {
      // Due 2024-06-30, 3 days before, "1,7,14" after.
      {"2024-06-01", 1, "1,7,14", "2024-06-27"},
      {"2024-06-27", 2, "1,7,14", "2024-07-14"},
      {"2024-07-14", 3, "1,7,14", std::nullopt},
      {"2024-07-02", 1, "1,7,14", "2024-07-07"},
      {"2024-07-07", 2, "1,7,14", "2024-07-14"},
      {"2024-07-10", 1, "1,7,14", "2024-07-10"},  // already past: due again at once
      {"2024-07-10", 2, "1,7,14", "2024-07-14"},
      {"2024-07-01", 1, "1, x, 7", "2024-07-07"},
      {"2024-07-01", 1, "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto d = dates::parse(c.today);
    ASSERT_TRUE(d);
    // The function takes no "today" argument, so each row has to move the clock itself.
    clock::set_fixed(std::chrono::sys_days(*d) + std::chrono::hours(12));
    EXPECT_EQ(rs::compute_next_reminder_date("2024-06-30", c.count_after, 3, c.days_after), c.next)
        << c.today << " #" << c.count_after << " " << c.days_after;
  }
  EXPECT_EQ(rs::compute_next_reminder_date("30/06/2024", 1, 3, "1,7,14"), std::nullopt);
  // 99999999 still fits a 32-bit integer and is picked by count 1; it is the resulting year, some
  // 270,000 ahead, that has no date.
  EXPECT_EQ(rs::compute_next_reminder_date("2024-06-30", 1, 3, "1,99999999"), std::nullopt)
      << "a date beyond the calendar is no date";
  // A plain TEST has no TearDown to release the clock.
  clock::set_fixed(std::nullopt);
  EXPECT_EQ(rs::parse_reminder_days("1, x, 7"), (std::vector<std::int32_t>{1, 7}));
  // Blanks and a plus sign are accepted and negatives kept; empty, fractional and over-large
  // entries are dropped without disturbing their neighbours.
  EXPECT_EQ(rs::parse_reminder_days(" +3,-2,,4.5,99999999999"), (std::vector<std::int32_t>{3, -2}));
  EXPECT_TRUE(rs::parse_reminder_days("").empty());
}

TEST_F(PaymentRemindersTest, OneReminderSendsAndRecordsOrSaysWhyNot) {
  // The padding around the address must be gone by the time the request is built.
  const std::int64_t cust = customer("company_name, email", "'Acme Supply', '  ann@example.org '");
  const std::int64_t no_mail = customer("first_name, email", "'Bo', '   '");
  const auto owed = invoice("R-1", cust, 1, "status = 'sent', due_date = '2024-06-30'");
  const auto draft = invoice("R-2", cust, 1);
  // Less than half a cent counts as nothing owed, even on a sent invoice.
  const auto paid = invoice("R-3", cust, 1, "status = 'sent', balance_due = 0.004");
  const auto mute = invoice("R-4", no_mail, 1, "status = 'sent'");

  auto r = rs::send_invoice_reminder(*db, draft, settings, recorder());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->message, "Invoice R-2 has nothing owed to remind about.");
  r = rs::send_invoice_reminder(*db, paid, settings, recorder());
  EXPECT_EQ(r->message, "Invoice R-3 has nothing owed to remind about.");
  r = rs::send_invoice_reminder(*db, mute, settings, recorder());
  EXPECT_FALSE(r->success);
  EXPECT_EQ(r->message, "Bo has no email address on file.");
  // All three refusals are decided before the sender is called.
  EXPECT_TRUE(requests.empty());

  // A failed send leaves the invoice due.
  r = rs::send_invoice_reminder(*db, owed, settings, recorder(false));
  EXPECT_FALSE(r->success);
  EXPECT_EQ(r->message, "Failed to send email: no");
  EXPECT_EQ(integer("SELECT reminder_count FROM invoices WHERE id = ?1", owed), 0);
  EXPECT_FALSE(text("SELECT next_reminder_date FROM invoices WHERE id = ?1", owed));

  r = rs::send_invoice_reminder(*db, owed, settings, recorder());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->success);
  EXPECT_EQ(r->message, "Reminder emailed to ann@example.org.");
  EXPECT_EQ(r->customer_name, "Acme Supply");
  // Index 0 is the failed attempt above, index 1 the successful one.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].entity_type, "payment_reminder");
  EXPECT_EQ(requests[1].recipient_email, "ann@example.org");
  EXPECT_EQ(requests[1].recipient_name, "Acme Supply");
  EXPECT_TRUE(requests[1].attach_pdf);
  EXPECT_FALSE(requests[1].subject || requests[1].body_html || requests[1].body_text);
  EXPECT_EQ(integer("SELECT reminder_count FROM invoices WHERE id = ?1", owed), 1);
  // With one reminder counted on June 15, the date three days before June 30 is still ahead.
  EXPECT_EQ(text("SELECT next_reminder_date FROM invoices WHERE id = ?1", owed), "2024-06-27");
  EXPECT_TRUE(text("SELECT last_reminder_sent_at FROM invoices WHERE id = ?1", owed));

  // An unknown id is an error Result, unlike the refusals above, which are values carrying a
  // message.
  EXPECT_EQ(rs::send_invoice_reminder(*db, 999, settings, recorder()).error().kind, ErrorKind::NotFound);
}

TEST_F(PaymentRemindersTest, TheRunTakesEveryDueInvoiceInDueDateOrder) {
  const std::int64_t cust = acme();
  const std::int64_t no_mail = customer("company_name", "'Quiet Co'");
  const auto later = invoice("D-1", cust, 1, "status = 'overdue', due_date = '2024-06-20'");
  const auto sooner = invoice("D-2", no_mail, 1, "status = 'sent', due_date = '2024-06-10'");
  invoice("D-3", cust, 1, "status = 'sent', next_reminder_date = '2024-06-16'");  // not yet
  invoice("D-4", cust, 1, "status = 'void'");
  invoice("D-5", cust, 1);  // draft
  // A next reminder date equal to today is already due, while D-3's, one day later, is not.
  const auto today = invoice("D-6", cust, 1, "status = 'partial', next_reminder_date = '2024-06-15', due_date = '2024-06-25'");

  auto listed = rs::list_invoices_needing_reminders(*db);
  ASSERT_TRUE(listed);
  std::vector<std::int64_t> ids;
  for (const auto& inv : *listed) ids.push_back(*inv.id);
  // No next reminder date also means due, even for D-1, whose due date is still ahead. The order
  // is June 10, 20, 25, not that of creation.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{sooner, later, today}));

  // Until the company setting is switched on the run does nothing and reports zeros, though the
  // list above is not empty.
  auto off = rs::send_pending_reminders(*db, settings, recorder());
  ASSERT_TRUE(off);
  EXPECT_EQ(off->processed, 0);
  EXPECT_TRUE(off->results.empty());
  EXPECT_TRUE(requests.empty());

  exec("UPDATE company_settings SET reminder_enabled = 1");
  auto run = rs::send_pending_reminders(*db, settings, recorder());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->processed, 3);
  EXPECT_EQ(run->sent, 2);
  // The invoice without an address comes first in the run, so this also shows that a failure does
  // not stop the ones after it.
  EXPECT_EQ(run->failed, 1);
  ASSERT_EQ(run->results.size(), 3u);
  EXPECT_EQ(run->results[0].message, "Quiet Co has no email address on file.");
  json j = *run;
  // Keys must keep the order they were written in; sorted by name, "failed" would come first.
  EXPECT_EQ(j.begin().key(), "processed");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM invoices WHERE reminder_count = 1"), 2);
  // Sent ones are not due again today.
  EXPECT_EQ(rs::list_invoices_needing_reminders(*db)->size(), 1u);
}

TEST_F(PaymentRemindersTest, TheCommandsSendThroughTheMailAndRefuseWithoutIt) {
  const auto id = invoice("INV-77", acme(), 1, "status = 'sent', due_date = '2024-06-14'");
  const std::string unset =
      "Email isn't set up yet \u2014 set it up under Settings \u2192 Email to send reminders.";
  EXPECT_EQ(refused("send_payment_reminder", {{"invoiceId", id}}), unset);
  // Reminders are still switched off here, yet the run refuses instead of reporting zeros: the
  // mail check comes before the switch.
  EXPECT_EQ(refused("process_pending_reminders"), unset);

  SmtpPeer peer("plain");
  configure_email(peer.port());
  // Mail now works but the switch is still off, so INV-77 is left alone although it is due.
  EXPECT_EQ(ok("process_pending_reminders"),
            (json{{"processed", 0}, {"sent", 0}, {"failed", 0}, {"results", json::array()}}));
  // A reminder asked for by invoice does not depend on that switch.
  const json one = ok("send_payment_reminder", {{"invoiceId", id}});
  EXPECT_EQ(one, (json{{"invoice_id", id}, {"invoice_number", "INV-77"}, {"customer_name", "Acme Supply"},
                       {"success", true}, {"message", "Reminder emailed to ann@example.org."}}));
  const auto got = peer.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["headers"]["Subject"], "Payment Reminder: Invoice INV-77");
  EXPECT_TRUE(got[0]["text"].get<std::string>().find("is overdue") != std::string::npos) << got[0]["text"];
  EXPECT_EQ(got[0]["attachment"]["filename"], "invoice_INV-77.pdf");
  EXPECT_EQ(text("SELECT status || ':' || template_type FROM email_log"), "sent:payment_reminder");
  // A reminder marks nothing sent; the invoice was past due and is read as overdue.
  EXPECT_EQ(text("SELECT status FROM invoices WHERE id = ?1", id), "overdue");
  EXPECT_EQ(ok("get_invoices_needing_reminders").size(), 0u);
}

}  // namespace
}  // namespace velquorn::test
