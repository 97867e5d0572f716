// Sales tax returns: draft, filed and paid; the payment's one entry (Dr 2200, Cr the bank) and
// its refusals; the upcoming deadlines by today's local date; an accountant's copy.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <fmt/format.h>

#include "common/clock.h"
#include "db/database.h"
#include "sales_tax/sales_tax_fixture.h"
#include "services/sales_tax/sales_tax_filing_service.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

// Helpers shared by the filing tests. Filings are made and paid through the commands, while
// payment_entries and status_of read the tables directly, so a test can compare a reply with what
// was stored.
class Filings : public SalesTaxTest {
 protected:
  // The period is always May 2024, and tax_due also fills tax_collected. A jurisdiction may hold
  // several filings for that same period; RefusedPaymentsChangeNothing makes two. Without an
  // integer id in the reply the result is 0.
  std::int64_t filing(std::int64_t j, double tax_due, std::string_view status = "draft") {
    auto id = ok("create_sales_tax_filing",
                 {{"filing", {{"jurisdiction_id", j}, {"period_start", "2024-05-01"},
                              {"period_end", "2024-05-31"}, {"gross_sales", 1000},
                              {"taxable_sales", 800}, {"exempt_sales", 200},
                              {"tax_collected", tax_due}, {"tax_due", tax_due},
                              {"adjustments", 0}, {"status", status}}}});
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }
  // Returns the reply unjudged, so the caller can expect success or a refusal. The id is written
  // into the function's own copy of the payment.
  Reply pay(std::int64_t id, json payment) {
    payment["id"] = id;
    return call("mark_sales_tax_filing_paid", payment);
  }
  // Counts over the whole company rather than one filing, so a second posting for any filing would
  // show.
  std::int64_t payment_entries() {
    return integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'sales_tax_payment'");
  }
  std::string status_of(std::int64_t id) {
    return text(fmt::format("SELECT status FROM sales_tax_filings WHERE id = {}", id)).value_or("?");
  }
};

TEST_F(Filings, StoredAsGivenListedLatestFirstAndOnlyDraftsDeleted) {
  check_books = true;
  const auto a = jurisdiction("A");
  const auto b = jurisdiction("B");
  // B's filing is made before A's, so the order expected below, by jurisdiction name, differs from
  // the order of creation.
  const auto f1 = filing(b, 10);
  const auto f2 = filing(a, 20);
  const auto later = ok("create_sales_tax_filing",
                        {{"filing", {{"jurisdiction_id", a}, {"period_start", "2024-06-01"},
                                     {"period_end", "2024-06-30"}, {"gross_sales", 0},
                                     {"taxable_sales", 0}, {"exempt_sales", 0},
                                     {"tax_collected", 0}, {"tax_due", 0}, {"adjustments", 0},
                                     {"status", "draft"}, {"notes", "June"}}}});
  // The filing in later ends on June 30 and leads; the two May filings share their end date and
  // fall back on the name.
  auto list = ok("get_sales_tax_filings", {{"filter", json::object()}});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], later);
  EXPECT_EQ(list[1]["id"], f2);  // equal ends: by jurisdiction name
  EXPECT_EQ(list[2]["id"], f1);
  EXPECT_EQ(keys_of(list[0]), (std::vector<std::string>{
                                  "id", "jurisdiction_id", "jurisdiction_name", "period_start",
                                  "period_end", "gross_sales", "taxable_sales", "tax_collected",
                                  "tax_due", "status", "filed_at", "paid_at"}));
  EXPECT_EQ(ok("get_sales_tax_filings", {{"filter", {{"jurisdiction_id", b}}}}).size(), 1u);
  EXPECT_EQ(ok("get_sales_tax_filings", {{"filter", {{"period_end", "2024-05-31"}}}}).size(), 2u);
  EXPECT_EQ(ok("get_sales_tax_filing", {{"id", later}})["notes"], "June");

  // The dates are looked at before the jurisdiction is.
  EXPECT_EQ(refused("create_sales_tax_filing",
                    {{"filing", {{"jurisdiction_id", 999}, {"period_start", "x"}, {"period_end", "y"},
                                 {"gross_sales", 0}, {"taxable_sales", 0}, {"exempt_sales", 0},
                                 {"tax_collected", 0}, {"tax_due", 0}, {"adjustments", 0},
                                 {"status", "draft"}}}}),
            "invalid args `filing` for command `create_sales_tax_filing`: Period start must be a date written YYYY-MM-DD, not \"x\".");
  EXPECT_NE(refused("create_sales_tax_filing",
                    {{"filing", {{"jurisdiction_id", a}, {"period_start", "2024-07-01"},
                                 {"period_end", "2024-07-31"}, {"gross_sales", 0}, {"taxable_sales", 0},
                                 {"exempt_sales", 0}, {"tax_collected", 0}, {"tax_due", 0},
                                 {"adjustments", 0}, {"status", "Draft"}}}})
                .find("status"),
            std::string::npos);

  ok("mark_sales_tax_filing_filed", {{"id", f1}, {"confirmationNumber", "C-1"}});
  EXPECT_EQ(status_of(f1), "filed");
  EXPECT_EQ(text(fmt::format("SELECT confirmation_number FROM sales_tax_filings WHERE id = {}", f1)), "C-1");
  // Filing again is allowed. Leaving out the number clears C-1 instead of keeping it.
  ok("mark_sales_tax_filing_filed", {{"id", f1}});
  EXPECT_EQ(text(fmt::format("SELECT confirmation_number FROM sales_tax_filings WHERE id = {}", f1)), std::nullopt);
  EXPECT_EQ(refused("delete_sales_tax_filing", {{"id", f1}}),
            "Validation error: Cannot delete a filed or paid tax filing");
  EXPECT_EQ(refused("delete_sales_tax_filing", {{"id", 999}}), "Not found: Filing 999 not found");
  EXPECT_EQ(refused("get_sales_tax_filing", {{"id", 999}}), "Not found: Sales tax filing 999 not found");
  ok("delete_sales_tax_filing", {{"id", f2}});
  // Three filings were made and only the draft f2 went, leaving the filed f1 and the June draft.
  EXPECT_EQ(count("sales_tax_filings"), 2);
}

TEST_F(Filings, BadDatesAndFiguresAreRefusedWritingNothing) {
  const auto a = jurisdiction("A");
  const auto stored = filing(a, 10);
  const json good = {{"jurisdiction_id", a}, {"period_start", "2024-06-01"}, {"period_end", "2024-06-30"},
                     {"gross_sales", 100}, {"taxable_sales", 80}, {"exempt_sales", 20},
                     {"tax_collected", 5}, {"tax_due", 5}, {"adjustments", -1.5}, {"status", "draft"}};
  // Starts from the valid filing each time, so a refusal can be put down to the changed fields
  // alone.
  auto with = [&](json changes) {
    json f = good;
    for (const auto& [k, v] : changes.items()) f[k] = v;
    return f;
  };
  const std::string amount_rule = " must be a number no larger than 999,999,999,999.99 either way";
  // The limit is 999,999,999,999.99 in either direction, so 1e12 and -1e12 miss it by one cent.
  // Where two fields are bad, the refusal names the first: exempt sales comes before tax due.
  struct Case {
    json changes;
    std::string refusal;
  } cases[] = {
      // A date is read before the service looks at the filing, framed by the command it came to.
      {{{"period_start", "  "}}, "Period start must be a date written YYYY-MM-DD, not \"  \"."},
      {{{"period_start", "2024-13-01"}}, "Period start must be a date written YYYY-MM-DD, not \"2024-13-01\"."},
      {{{"period_end", "06/30/2024"}}, "Period end must be a date written YYYY-MM-DD, not \"06/30/2024\"."},
      // Both dates bad: the start is named.
      {{{"period_start", "x"}, {"period_end", "y"}}, "Period start must be a date written YYYY-MM-DD, not \"x\"."},
      {{{"gross_sales", 1e15}}, "Validation error: Gross sales" + amount_rule},
      {{{"taxable_sales", -1e12}}, "Validation error: Taxable sales" + amount_rule},
      {{{"exempt_sales", 1e13}, {"tax_due", 1e13}}, "Validation error: Exempt sales" + amount_rule},
      {{{"tax_collected", 1e300}}, "Validation error: Tax collected" + amount_rule},
      {{{"tax_due", -1e13}}, "Validation error: Tax due" + amount_rule},
      {{{"adjustments", 1e12}}, "Validation error: Adjustments" + amount_rule},
  };
  // Every row is folded into one string, so an added or removed filing, or a change in these
  // columns, shows up in a single comparison.
  const auto before = text("SELECT group_concat(id || period_start || period_end || gross_sales || tax_due || "
                           "adjustments || status, ';') FROM sales_tax_filings");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changes.dump());
    // Service refusals read the same for both commands and pass through unchanged. Date refusals
    // carry the command's name, so the expected text is built for create and update separately.
    const auto framed = [&](std::string_view command) {
      return c.refusal.starts_with("Validation error: ")
                 ? c.refusal
                 : fmt::format("invalid args `filing` for command `{}`: {}", command, c.refusal);
    };
    EXPECT_EQ(refused("create_sales_tax_filing", {{"filing", with(c.changes)}}),
              framed("create_sales_tax_filing"));
    json update = with(c.changes);
    update["id"] = stored;
    EXPECT_EQ(refused("update_sales_tax_filing", {{"filing", update}}), framed("update_sales_tax_filing"));
  }
  EXPECT_EQ(refused("update_sales_tax_filing", {{"filing", with({{"period_start", "2024-01-01"}})}}),
            "Validation error: Filing ID required");
  EXPECT_EQ(refused("mark_sales_tax_filing_filed", {{"id", 999}, {"confirmationNumber", "C-9"}}),
            "Not found: Sales tax filing 999 not found");
  EXPECT_EQ(text("SELECT group_concat(id || period_start || period_end || gross_sales || tax_due || "
                 "adjustments || status, ';') FROM sales_tax_filings"),
            before);

  // The same figures within bounds, a negative adjustment included, are stored.
  const auto made = ok("create_sales_tax_filing", {{"filing", good}}).get<std::int64_t>();
  EXPECT_EQ(ok("get_sales_tax_filing", {{"id", made}})["adjustments"], -1.5);
}

TEST_F(Filings, PayingFromABankPostsOneEntryDebitingSalesTaxPayable) {
  check_books = true;
  const auto a = jurisdiction("Ohio");
  const auto bank = bank_account("1010");
  // 0.125 is an exact tie in binary, so it tells rounding up from rounding to even: the payment
  // must be 0.13, not 0.12.
  const auto id = filing(a, 0.125);
  ok("mark_sales_tax_filing_filed", {{"id", id}});
  ASSERT_TRUE(pay(id, {{"bankAccountId", bank}, {"paymentDate", "2024-06-10"}, {"amount", 0.125}}).ok);
  EXPECT_EQ(status_of(id), "paid");
  EXPECT_DOUBLE_EQ(real(fmt::format("SELECT paid_amount FROM sales_tax_filings WHERE id = {}", id)), 0.13);
  EXPECT_EQ(text(fmt::format("SELECT paid_at FROM sales_tax_filings WHERE id = {}", id)), "2024-06-10");
  EXPECT_TRUE(text(fmt::format("SELECT filed_at FROM sales_tax_filings WHERE id = {}", id)).has_value());
  EXPECT_EQ(payment_entries(), 1);
  EXPECT_EQ(integer("SELECT source_id FROM journal_entries WHERE source_type = 'sales_tax_payment'"), id);
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE source_type = 'sales_tax_payment'"),
            "Sales tax payment \u2014 Ohio, 2024-05-01 to 2024-05-31");
  // posted gives debits less credits: the payable is debited 0.13 and the bank credited the same.
  EXPECT_DOUBLE_EQ(posted("2200"), 0.13);
  EXPECT_DOUBLE_EQ(posted("1010"), -0.13);

  // Paid again, or marked filed and paid again: refused, nothing posted twice. Filing it again
  // sets the status back to filed but keeps the payment's columns.
  EXPECT_EQ(pay(id, {{"bankAccountId", bank}}).text, "Business rule violation: This filing is already marked paid.");
  ok("mark_sales_tax_filing_filed", {{"id", id}, {"confirmationNumber", "C-2"}});
  EXPECT_EQ(status_of(id), "filed");
  EXPECT_EQ(text(fmt::format("SELECT confirmation_number FROM sales_tax_filings WHERE id = {}", id)), "C-2");
  EXPECT_EQ(text(fmt::format("SELECT paid_at FROM sales_tax_filings WHERE id = {}", id)), "2024-06-10");
  // The status reads filed at this point, so the refusal cannot rest on the status; the payment
  // recorded earlier still decides, even for a different amount.
  EXPECT_EQ(pay(id, {{"bankAccountId", bank}, {"amount", 5}}).text,
            "Business rule violation: This filing is already marked paid.");
  EXPECT_EQ(payment_entries(), 1);
  EXPECT_DOUBLE_EQ(posted("2200"), 0.13);
}

TEST_F(Filings, RefusedPaymentsChangeNothing) {
  check_books = true;
  const auto a = jurisdiction("A");
  const auto bank = bank_account("1010");
  const auto id = filing(a, 12.5);
  // A filing without tax due has no amount to fall back on when the payment names none.
  const auto nothing_due = filing(a, 0);
  struct Case {
    const char* what;
    std::int64_t filing;
    json payment;
    std::string refusal;
  };
  const std::string amount_refusal = "Validation error: The amount paid must be more than zero.";
  // The first case is wrong in date and amount and expects the date refusal, so the date is
  // checked first. 0.004 rounds to 0.00 and is refused like a zero. The amount cases after it name
  // no bank account, so the rule holds for payments that post nothing too.
  const std::vector<Case> cases = {
      {"an eight-character date, the amount wrong too", id,
       {{"paymentDate", "2024-6-9"}, {"amount", -1}, {"bankAccountId", bank}},
       "invalid args `paymentDate` for command `mark_sales_tax_filing_paid`: Payment date must be a date written YYYY-MM-DD, not \"2024-6-9\"."},
      {"a zero amount", id, {{"paymentDate", "2024-06-10"}, {"amount", 0}}, amount_refusal},
      {"a negative amount", id, {{"paymentDate", "2024-06-10"}, {"amount", -3}}, amount_refusal},
      {"an amount that rounds to no cents", id, {{"paymentDate", "2024-06-10"}, {"amount", 0.004}}, amount_refusal},
      {"nothing due and no amount", nothing_due, {{"paymentDate", "2024-06-10"}}, amount_refusal},
      {"a bank account that does not exist", id,
       {{"paymentDate", "2024-06-10"}, {"bankAccountId", 999}}, "Not found: bank account 999 not found"},
      {"a filing that does not exist", 999, {{"paymentDate", "2024-06-10"}},
       "Not found: Sales tax filing 999 not found"},
  };
  const auto before = stored_rows(*db);
  for (const auto& c : cases) {
    EXPECT_EQ(pay(c.filing, c.payment).text, c.refusal) << c.what;
    // Compared after every case, so the one that wrote something is named.
    EXPECT_EQ(stored_rows(*db), before) << c.what;
  }

  // Inside the closed period: refused from a bank, recorded without one (nothing is posted).
  exec("UPDATE company_settings SET period_closed_through = '2024-05-31' WHERE id = 1");
  // May 20 lies before the closing date of May 31, and a bank account means a journal entry, so
  // this payment is refused.
  const auto closed = pay(id, {{"paymentDate", "2024-05-20"}, {"bankAccountId", bank}});
  EXPECT_FALSE(closed.ok);
  EXPECT_NE(closed.text.find("a sales tax payment"), std::string::npos) << closed.text;
  EXPECT_EQ(status_of(id), "draft");
  EXPECT_EQ(payment_entries(), 0);
  // Same date without a bank account: no entry is due, so the closed period does not stand in the
  // way. The filing goes from draft to paid without having been marked filed.
  ASSERT_TRUE(pay(id, {{"paymentDate", "2024-05-20"}}).ok);
  EXPECT_EQ(status_of(id), "paid");
  EXPECT_EQ(payment_entries(), 0);
  EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM sales_tax_filings WHERE id = {} AND "
                                "paid_bank_account_id IS NULL AND payment_journal_entry_id IS NULL", id)), 1);
}

TEST_F(Filings, WithoutDateOrAmountTodaysLocalDateAndTheTaxDue) {
  check_books = true;
  const auto id = filing(jurisdiction("A"), 41.005);
  // A date of blanks counts as no date here, whereas a blank period start is refused. No amount is
  // given either, so the tax due is paid, rounded to the cent: 41.005 becomes 41.01.
  ASSERT_TRUE(pay(id, {{"paymentDate", "   "}, {"bankAccountId", bank_account("1010")}}).ok);
  EXPECT_EQ(text(fmt::format("SELECT paid_at FROM sales_tax_filings WHERE id = {}", id)),
            clock::today_text());
  EXPECT_DOUBLE_EQ(real(fmt::format("SELECT paid_amount FROM sales_tax_filings WHERE id = {}", id)), 41.01);
}

TEST_F(Filings, TwoPaymentsAtOncePostOnce) {
  check_books = true;
  const auto bank = bank_account("1010");
  const auto id = filing(jurisdiction("A"), 300);
  std::atomic<int> paid{0};
  std::vector<std::thread> threads;
  // Four threads pay the same filing in full through the service, not the command table. One must
  // win; the others must be refused rather than post again.
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      if (sales_tax_filing_service::pay_sales_tax_filing(*db, id, bank, "2024-06-10", 300)) ++paid;
    });
  // All threads must have ended before the counts are read and before the locals they hold by
  // reference go away.
  for (auto& t : threads) t.join();
  EXPECT_EQ(paid.load(), 1);
  EXPECT_EQ(payment_entries(), 1);
  EXPECT_DOUBLE_EQ(posted("2200"), 300);
}

TEST_F(Filings, EveryWriteIsRefusedInAnAccountantsCopy) {
  const auto a = jurisdiction("A");
  const auto id = filing(a, 10);
  const auto cust = customer();
  const auto inv = invoice(cust, "2024-05-02", 10, 0);
  // This row is what turns the company into an accountant's copy. It goes in after the test's own
  // records, because creating them would be refused from here on.
  exec("INSERT INTO accountant_copy (id, company_name, exported_at, app_version) "
       "VALUES (1, 'Acme Books', '2025-03-01 10:15', '2.2.3')");
  const json jur = {{"id", a}, {"name", "N"}, {"jurisdiction_type", "state"}, {"tax_rate", 1},
                    {"is_active", true}, {"filing_frequency", "monthly"}};
  const json fil = {{"id", id}, {"jurisdiction_id", a}, {"period_start", "2024-05-01"},
                    {"period_end", "2024-05-31"}, {"gross_sales", 0}, {"taxable_sales", 0},
                    {"exempt_sales", 0}, {"tax_collected", 0}, {"tax_due", 0},
                    {"adjustments", 0}, {"status", "draft"}};
  // Jurisdiction a has a filing, which would normally block its deletion with another message.
  // Expecting the copy's message shows that the copy check comes first.
  const std::vector<std::pair<const char*, json>> writes = {
      {"create_tax_jurisdiction", {{"jurisdiction", jur}}},
      {"update_tax_jurisdiction", {{"jurisdiction", jur}}},
      {"delete_tax_jurisdiction", {{"id", a}}},
      {"record_sales_tax_collected",
       {{"collected", {{"invoice_id", inv}, {"jurisdiction_id", a}, {"taxable_amount", 1},
                       {"tax_amount", 0}, {"invoice_date", "2024-05-02"}}}}},
      {"create_sales_tax_filing", {{"filing", fil}}},
      {"update_sales_tax_filing", {{"filing", fil}}},
      {"delete_sales_tax_filing", {{"id", id}}},
      {"mark_sales_tax_filing_filed", {{"id", id}}},
      {"mark_sales_tax_filing_paid", {{"id", id}, {"paymentDate", "2024-06-10"}, {"amount", 10}}},
  };
  const auto before = stored_rows(*db);
  for (const auto& [name, args] : writes)
    EXPECT_EQ(refused(name, args).rfind("Business rule violation: This is an accountant's copy of Acme Books", 0), 0u)
        << name;
  EXPECT_EQ(stored_rows(*db), before);
  EXPECT_TRUE(call("get_sales_tax_report", {{"periodStart", "2024-05-01"}, {"periodEnd", "2024-05-31"}}).ok);
}

// An evening in Los Angeles is already tomorrow in UTC: the deadlines are counted from the
// local date.
class UpcomingFilings : public Filings {
 protected:
  void SetUp() override {
    // The base comes first, so the zone and the fixed clock set here are the ones the test body
    // sees.
    Filings::SetUp();
    // Copied into a string, because the pointer from getenv may not survive the setenv below.
    if (const char* tz = std::getenv("TZ")) saved_tz = tz;
    setenv("TZ", "America/Los_Angeles", 1);
    // Makes the C library take up the changed TZ.
    tzset();
    using namespace std::chrono;
    // 2024-03-10 03:30 UTC is 2024-03-09 19:30 in Los Angeles (still standard time).
    clock::set_fixed(sys_days{year{2024} / March / 10} + hours{3} + minutes{30});
  }
  void TearDown() override {
    // An unset TZ is removed again rather than set to an empty string, which would mean something
    // else. Without this, later tests in the process would run on Los Angeles time.
    if (saved_tz) setenv("TZ", saved_tz->c_str(), 1);
    else unsetenv("TZ");
    tzset();
    Filings::TearDown();
  }
  std::optional<std::string> saved_tz;
};

TEST_F(UpcomingFilings, CountedFromTheLocalDateWithTheMonthBeforeEstimated) {
  // Checks the premise: counted in UTC it would be 2024-03-10 and every number of days below would
  // be one lower.
  ASSERT_EQ(clock::today_text(), "2024-03-09");
  const auto overdue = jurisdiction("Overdue", {{"next_filing_date", "2024-03-08"}});
  jurisdiction("Today", {{"next_filing_date", "2024-03-09"}});
  jurisdiction("Tomorrow", {{"next_filing_date", "2024-03-10"}, {"filing_frequency", "quarterly"}});
  jurisdiction("In a week", {{"next_filing_date", "2024-03-16"}});
  // Due on the same day as Today, but left out of every list below because it is inactive.
  jurisdiction("Inactive", {{"next_filing_date", "2024-03-09"}, {"is_active", false}});
  jurisdiction("No date");
  const auto cust = customer();
  // The estimate covers the month before the due date, from 2024-02-08 up to but not including
  // 2024-03-08. The amounts 1, 2 and 4 differ so that a wrongly counted row can be told from the
  // total.
  const auto inv = invoice(cust, "2024-02-08", 10, 1);
  invoice_tax(inv, overdue, 10, 1, "2024-02-08");  // the first day of the month before
  invoice_tax(inv, overdue, 10, 2, "2024-03-08");  // the due date itself: not in the estimate
  invoice_tax(inv, overdue, 10, 4, "2024-02-07");  // before the month
  // A credit within the month lowers the estimate by its tax.
  credit_tax(credit(cust, "2024-02-20", 5, 0.5), overdue, 5, 0.5, "2024-02-20");

  auto names = [&](json days) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    json args = json::object();
    // Null stands for leaving the argument out, which brings in the default range.
    if (!days.is_null()) args["daysAhead"] = days;
    for (const auto& r : ok("get_upcoming_sales_tax_filings", args))
      out.emplace_back(r["jurisdiction_name"], r["days_until_due"]);
    return out;
  };
  using V = std::vector<std::pair<std::string, std::int64_t>>;
  // Zero days ahead still lists the overdue filing, counted as -1, ahead of the one due today.
  EXPECT_EQ(names(0), (V{{"Overdue", -1}, {"Today", 0}}));
  EXPECT_EQ(names(1), (V{{"Overdue", -1}, {"Today", 0}, {"Tomorrow", 1}}));
  // The default range reaches at least the seven days to March 16.
  EXPECT_EQ(names(nullptr), (V{{"Overdue", -1}, {"Today", 0}, {"Tomorrow", 1}, {"In a week", 7}}));
  const auto first = ok("get_upcoming_sales_tax_filings", {{"daysAhead", 0}})[0];
  EXPECT_EQ(keys_of(first), (std::vector<std::string>{"jurisdiction_id", "jurisdiction_name",
                                                      "filing_frequency", "next_filing_date",
                                                      "days_until_due", "estimated_tax_due"}));
  // 1 from the February 8 invoice row less 0.5 credited; with the due date's row it would be 2.5,
  // with the earlier one 4.5.
  EXPECT_NEAR(first["estimated_tax_due"].get<double>(), 1 - 0.5, 1e-9);
}

}  // namespace
}  // namespace velquorn::test
