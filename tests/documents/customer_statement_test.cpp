// Customer statements read from the books: which rows become lines, in what order on one day,
// what they say, the balance brought forward, the aging at the end date and the credit left, and
// which customers a period lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "sales_documents.h"
#include "services/sales/customer_statement_service.h"

namespace velquorn::test {
namespace {

namespace css = customer_statement_service;

// Checks how a statement is computed from the books, without printing or mailing it. The helpers
// write invoices, payments and received payments straight into the tables; then `statement` builds
// the result, or a command is run where refusals or the customer list matter. The helpers update
// no other row, so a test must keep totals, balances and links consistent itself. Lines come from
// the dated documents, while the aging comes from the balance stored on the invoices.
class CustomerStatementTest : public SalesDocumentsTest {
 protected:
  // A posted-looking invoice of the given total, dated and due as given, with `balance` still owed.
  std::int64_t bill(std::string_view number, std::int64_t customer_id, std::string_view date,
                    std::string_view due, double total, double balance, std::string_view status = "sent") {
    // Total and balance are given separately, and amount_paid is their difference. No payment row
    // is made, so a test that wants the payment as a line adds it with `payment` or `received`.
    return invoice(number, customer_id, 1,
                   fmt::format("status = '{}', invoice_date = '{}', due_date = '{}', total = {}, "
                               "balance_due = {}, amount_paid = {}",
                               status, date, due, total, balance, total - balance));
  }
  std::int64_t received(std::string_view number, std::int64_t customer_id, std::string_view date,
                        double amount, std::string_view set = "") {
    exec(fmt::format("INSERT INTO received_payments (receipt_number, customer_id, payment_date, amount) "
                     "VALUES ('{}', {}, '{}', {})",
                     number, customer_id, date, amount));
    // Ids grow with each insert and nothing else writes to this database, so the highest id is the
    // row just added.
    const auto id = integer("SELECT MAX(id) FROM received_payments");
    // `set` is raw SQL assignment text for the columns a case cares about; when it is empty the
    // row keeps the defaults.
    if (!set.empty()) exec(fmt::format("UPDATE received_payments SET {} WHERE id = {}", set, id));
    return id;
  }
  std::int64_t payment(std::int64_t invoice_id, std::string_view date, double amount,
                       std::string_view set = "") {
    // The invoice is left as it is: its balance_due does not go down with this row.
    exec(fmt::format("INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '{}', {})",
                     invoice_id, date, amount));
    const auto id = integer("SELECT MAX(id) FROM payments");
    if (!set.empty()) exec(fmt::format("UPDATE payments SET {} WHERE id = {}", set, id));
    return id;
  }
  css::CustomerStatement statement(std::int64_t customer_id, std::string_view start, std::string_view end) {
    auto s = css::build_customer_statement(*db, customer_id, start, end);
    EXPECT_TRUE(s) << (s ? "" : s.error().to_string());
    // A failed build is recorded above and an empty statement returned, so callers that index into
    // the lines check their number first.
    return s ? *s : css::CustomerStatement{};
  }
  static std::vector<std::string> kinds(const css::CustomerStatement& s) {
    std::vector<std::string> out;
    for (const auto& line : s.lines) out.push_back(line.kind + " " + line.number);
    return out;
  }
};

// On one day returned checks come first, then invoices, payments, credits and refunds. Payments of
// both tables are ordered by row id together, which is why RP-1, with id 1, stands between the two
// direct payments with ids 1 and 2.
TEST_F(CustomerStatementTest, EntriesOfOneDayFollowTheirRankThenTheirRowIds) {
  const auto c = acme();
  const auto inv = bill("INV-1", c, "2025-03-10", "2025-04-09", 500, 200);
  exec("INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount, refunded_amount, "
       "refund_date, refund_method, refund_reference) VALUES ('CM-1', " + std::to_string(c) +
       ", '2025-03-10', 30, 30, '2025-03-10', 'check', '881')");
  payment(inv, "2025-03-10", 100, "payment_method = 'check', reference_number = '1042'");
  payment(inv, "2025-03-10", 200);
  // One row makes two lines: the payment itself, and on the day it bounced a charge that takes it
  // back.
  received("RP-1", c, "2025-03-10", 75, "bounced_at = '2025-03-10', reference_number = '77'");
  const auto s = statement(c, "2025-03-01", "2025-03-31");
  // The direct payment of id 1 comes before the received payment of id 1: the reads' order.
  EXPECT_EQ(kinds(s), (std::vector<std::string>{"Returned check RP-1", "Invoice INV-1", "Payment INV-1",
                                               "Payment RP-1", "Payment INV-1", "Credit CM-1",
                                               "Refund CM-1"}));
  ASSERT_EQ(s.lines.size(), 7u);
  EXPECT_EQ(s.lines[0].detail, "Check 77 returned unpaid");
  EXPECT_EQ(s.lines[2].detail, "Check 1042, on INV-1");
  // RP-1 has no method, so its payment line can say no more than "Ref 77", while the line for its
  // return calls it a check. With no invoice linked to it, the money is "on account".
  EXPECT_EQ(s.lines[3].detail, "Ref 77, on account");
  EXPECT_EQ(s.lines[4].detail, "On INV-1");
  EXPECT_EQ(s.lines[6].detail, "Paid back: Check 881");
  // 75 back, 500 billed, 100 + 200 + 75 paid, 30 credited and paid back.
  EXPECT_DOUBLE_EQ(s.closing_balance, 200);
}

TEST_F(CustomerStatementTest, PaymentDetailsNameTheMethodAndWhatWasPaid) {
  const auto c = acme();
  const auto a = bill("INV-7", c, "2025-01-05", "2025-02-04", 300, 0, "paid");
  const auto b = bill("INV-8", c, "2025-01-06", "2025-02-05", 100, 0, "paid");
  const auto rp = received("RP-9", c, "2025-02-01", 400, "payment_method = 'bank_transfer'");
  // Payments that carry a received_payment_id are parts of that receipt. They get no lines of
  // their own; their invoices are listed on the one line of RP-9, whose 400 covers 300 and 100.
  payment(a, "2025-02-01", 300, fmt::format("received_payment_id = {}", rp));
  payment(b, "2025-02-01", 100, fmt::format("received_payment_id = {}", rp));
  received("RP-10", c, "2025-02-02", 50, "payment_method = 'check', reference_number = '1042'");
  const auto cash = received("RP-11", c, "2025-02-03", 20, "reference_number = 'X-9'");
  // A part that was voided later is shown as a refund on the day it was voided, and the receipt's
  // own line still names the invoice.
  const auto voided = payment(a, "2025-02-03", 20,
                              fmt::format("received_payment_id = {}, voided_at = '2025-02-04 10:00:00'", cash));
  const auto returned = payment(b, "2025-02-03", 20, fmt::format("received_payment_id = {}, voided_at = '2025-02-04 10:00:00'", cash));
  // The negative payment points at the part it returns. That gives the "Returned check" line,
  // whose kind stays the same for cash, and keeps the voided part from being shown as a refund as
  // well.
  payment(b, "2025-02-04", -20, fmt::format("returns_payment_id = {}, payment_method = 'cash'", returned));
  (void)voided;
  // Both invoices are from January, so they are part of the opening balance and the lines show
  // payments alone.
  const auto s = statement(c, "2025-02-01", "2025-02-28");
  std::vector<std::string> got;
  for (const auto& line : s.lines) got.push_back(line.kind + " " + line.number + ": " + line.detail.value_or("-"));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Payment RP-9: Transfer, on INV-7, INV-8",
                     "Payment RP-10: Check 1042, on account",
                     "Payment RP-11: Ref X-9, on INV-7, INV-8",
                     "Returned check INV-8: Cash returned unpaid",
                     "Refund RP-11: Refunded when INV-7 was voided",
                 }))
      << "a voided application that was itself returned is no refund";
}

// The four known methods must match exactly in lower case, so "Check" counts as unknown and leaves
// just its reference, "Ref 7". References are trimmed, no-break spaces included, and a blank one
// counts as missing. With neither a known method nor a reference there is no phrase at all.
TEST_F(CustomerStatementTest, MethodPhrases) {
  struct Case {
    std::optional<std::string> method, reference, phrase;
  };
  const std::vector<Case> cases{
      {"cash", std::nullopt, "Cash"},          {"check", " 1042\t", "Check 1042"},
      {"credit_card", "  ", "Card"},           {"bank_transfer", "T-1", "Transfer T-1"},
      {"Check", "7", "Ref 7"},                 {"wire", std::nullopt, std::nullopt},
      {std::nullopt, "\u00a0R9\u00a0", "Ref R9"}, {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(css::payment_method_text(c.method, c.reference), c.phrase)
        << c.method.value_or("(none)") << " / " << c.reference.value_or("(none)");
}

TEST_F(CustomerStatementTest, ACreditPartlyRefundedShowsTwiceAndLeavesTheRestUnapplied) {
  const auto c = acme();
  // 100 less the 40 paid back leaves 60 unapplied. The notes are printed with their outer spaces.
  credit("CM-4", c, 100, "credit_date = '2025-03-05', notes = '  Damaged crate ', refunded_amount = 40, "
                         "refund_date = '2025-03-20', refund_method = 'check', refund_reference = '77'");
  // Without a refund date the refund falls on the day of the credit. Blank notes, and an unknown
  // method without a reference, give no detail.
  credit("CM-5", c, 10, "credit_date = '2025-03-06', notes = '   ', refunded_amount = 10, "
                        "refund_method = 'wire'");
  credit("WO-1", c, 5, "credit_date = '2025-03-07', is_write_off = 1");
  // A void credit appears neither in the lines nor in the credit left, so the 999 would stand out
  // in either.
  credit("CM-6", c, 999, "credit_date = '2025-03-08', status = 'void'");
  const auto rp = received("RP-2", c, "2025-03-09", 50);
  const auto overpaid = credit("CM-7", c, 50, "credit_date = '2025-03-09'");
  // The link marks the credit as the rest of this payment. It gets no line, since the 50 would
  // then be counted twice in the balance, but it still counts as credit left.
  exec(fmt::format("UPDATE received_payments SET credit_id = {} WHERE id = {}", overpaid, rp));
  const auto s = statement(c, "2025-03-01", "2025-03-31");
  std::vector<std::string> got;
  for (const auto& line : s.lines)
    got.push_back(fmt::format("{} {} {} {} {} {}", line.date, line.kind, line.number,
                              line.detail.value_or("-"), line.charge, line.credit));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "2025-03-05 Credit CM-4   Damaged crate  0 100",
                     "2025-03-06 Credit CM-5 - 0 10",
                     "2025-03-06 Refund CM-5 - 10 0",
                     "2025-03-07 Write-off WO-1 - 0 5",
                     "2025-03-09 Payment RP-2 on account 0 50",
                     "2025-03-20 Refund CM-4 Paid back: Check 77 40 0",
                 }))
      << "a credit made by an overpayment is the payment's own line";
  // The credits of 100, 10, 5 and 50 come to 165; the refunds of 10 and 40 take 50 back, which
  // leaves 115 in the customer's favour.
  EXPECT_DOUBLE_EQ(s.closing_balance, -115);
  EXPECT_DOUBLE_EQ(s.unapplied_credits, 60 + 5 + 50);
  // On March 5 only CM-4 exists. Its refund is dated March 20, yet the answer is 60 and not 100,
  // because the refunded amount is taken off without regard to its date.
  EXPECT_DOUBLE_EQ(css::load_unapplied_credits(*db, c, "2025-03-05").value(), 60)
      << "the refund made later already counts";
}

// Both ends of the period belong to it: INV-3 on the first day and INV-4 on the last are lines,
// even though INV-4 is for nothing. Earlier invoices go into the opening balance, later ones are
// left out, and drafts and void invoices count nowhere.
TEST_F(CustomerStatementTest, BalanceForwardAndTheEdgesOfThePeriod) {
  const auto c = acme();
  bill("INV-1", c, "2025-02-28", "2025-03-30", 100.246, 100.246);
  bill("INV-2", c, "2025-02-27", "2025-03-30", 0.003, 0.003);
  bill("INV-3", c, "2025-03-01", "2025-03-31", 10.125, 10.125);
  bill("INV-4", c, "2025-03-31", "2025-04-30", 0, 0);
  bill("INV-5", c, "2025-04-01", "2025-04-30", 1000, 1000);
  bill("INV-6", c, "2025-03-15", "2025-04-14", 50, 50, "draft");
  bill("INV-7", c, "2025-03-15", "2025-04-14", 60, 0, "void");
  const auto s = statement(c, "2025-03-01", "2025-03-31");
  // 100.246 + 0.003 = 100.249, shown as 100.25.
  EXPECT_DOUBLE_EQ(s.opening_balance, 100.25) << "rounded once from the unrounded sum";
  ASSERT_EQ(kinds(s), (std::vector<std::string>{"Invoice INV-3", "Invoice INV-4"}));
  EXPECT_DOUBLE_EQ(s.lines[0].charge, 10.13);
  // The running balance adds amounts already rounded: 100.25 + 10.13 = 110.38. The unrounded sum,
  // 110.374, would show 110.37 and no longer match the printed figures.
  EXPECT_DOUBLE_EQ(s.lines[0].balance, 110.38);
  EXPECT_DOUBLE_EQ(s.lines[1].charge, 0);
  EXPECT_DOUBLE_EQ(s.lines[1].credit, 0);
  EXPECT_DOUBLE_EQ(s.closing_balance, 110.38);
  EXPECT_EQ(s.lines[0].detail, "Due Mar 31, 2025");

  // A period may start and end on the same day. The 0.003 from the day before is brought forward
  // and rounds to zero.
  const auto one_day = statement(c, "2025-02-28", "2025-02-28");
  EXPECT_DOUBLE_EQ(one_day.opening_balance, 0);
  EXPECT_EQ(kinds(one_day), std::vector<std::string>{"Invoice INV-1"});

  const auto empty = statement(customer("first_name", "'Nobody'"), "2025-03-01", "2025-03-31");
  EXPECT_TRUE(empty.lines.empty());
  EXPECT_EQ(empty.customer_name, "Nobody");
  EXPECT_EQ(empty.email, std::nullopt);
  EXPECT_DOUBLE_EQ(empty.opening_balance + empty.closing_balance + empty.unapplied_credits +
                       empty.aging.current + empty.aging.over_90, 0);
}

// Days late are counted from the due date to the end date, and each group includes its upper
// limit: 30 days still belongs to 1-30 and 90 to 61-90. The amounts come from balance_due, not the
// total.
TEST_F(CustomerStatementTest, AgingSortsOpenInvoicesByDaysLateAtTheEndDate) {
  const auto c = acme();
  bill("A", c, "2025-01-01", "2025-06-30", 10, 10);     // 0 days: current
  bill("B", c, "2025-01-01", "2025-07-15", 1, 1);       // not due yet: current
  bill("C", c, "2025-01-01", "2025-06-29", 20, 20);     // 1 day
  bill("D", c, "2025-01-01", "2025-05-31", 30, 30.004); // 30 days
  bill("E", c, "2025-01-01", "2025-05-30", 40, 40);     // 31 days
  bill("F", c, "2025-01-01", "2025-04-01", 50, 50);     // 90 days
  bill("G", c, "2025-01-01", "2025-03-31", 60, 60);     // 91 days
  bill("H", c, "2025-01-01", "2025-01-31", 70, 0.004);  // too little to owe
  // The status decides before the balance does: a paid invoice is skipped although 80 is still
  // written on it.
  bill("I", c, "2025-01-01", "2025-01-31", 80, 80, "paid");
  bill("J", c, "2025-07-01", "2025-07-31", 90, 90);     // after the end date
  const auto aging = css::load_statement_aging(*db, c, "2025-06-30").value();
  EXPECT_DOUBLE_EQ(aging.current, 11);
  // C and D give 20 + 30.004 = 50.004, which is rounded to cents for the group.
  EXPECT_DOUBLE_EQ(aging.days_1_30, 50);
  EXPECT_DOUBLE_EQ(aging.days_31_60, 40);
  EXPECT_DOUBLE_EQ(aging.days_61_90, 50);
  EXPECT_DOUBLE_EQ(aging.over_90, 60);
}

// A date must have the padded form and exist in the calendar, so both "2025-1-31" and "2025-02-30"
// are refused. When both dates are bad the start date is the one named.
TEST_F(CustomerStatementTest, RefusalsNameTheField) {
  const auto c = acme();
  // The invoice makes this customer a candidate for the list, which the last check of the test
  // depends on.
  bill("INV-1", c, "2025-01-01", "2025-01-31", 10, 10);
  struct Case {
    json customer;
    std::string start, end, text;
  };
  const std::vector<Case> cases{
      {c, "2025-1-31", "2025-03-31",
       "`startDate` for command `get_customer_statement`: Start date must be a date written YYYY-MM-DD, not \"2025-1-31\"."},
      {c, "2025-03-01", "2025-02-30",
       "`endDate` for command `get_customer_statement`: End date must be a date written YYYY-MM-DD, not \"2025-02-30\"."},
      {c, "", "2025-02-30",
       "`startDate` for command `get_customer_statement`: Start date must be a date written YYYY-MM-DD, not \"\"."},
      {c, "2025-03-01", "2025/03/31",
       "`endDate` for command `get_customer_statement`: End date must be a date written YYYY-MM-DD, not \"2025/03/31\"."},
      {c, "2025-04-01", "2025-03-31", "The statement starts after it ends"},
      {999, "2025-03-01", "2025-03-31", "Customer 999 not found"},
  };
  for (const auto& k : cases) {
    const auto text = refused("get_customer_statement",
                              {{"customerId", k.customer}, {"startDate", k.start}, {"endDate", k.end}});
    EXPECT_NE(text.find(k.text), std::string::npos) << k.start << ".." << k.end << ": " << text;
  }
  EXPECT_NE(refused("get_statement_customers", {{"startDate", "2025-03-01"}, {"endDate", "2025-3-31"}}), "")
      << "with a candidate the list checks the dates through its statements";
}

// A customer is listed for having a line in the period or a balance brought forward. Zed has just
// the 5 from February. Settled's 40 was paid in January, and Later's invoice is from April, so
// both are missing.
TEST_F(CustomerStatementTest, ThePeriodListsCustomersWithActivityOrABalanceByName) {
  const auto bob = customer("company_name, email", "'Bob', 'bob@example.org'");
  // The name in lower case shows that sorting ignores case, since by bytes "Bob" would come before
  // "alice". The blank address comes back as null.
  const auto alice = customer("first_name, last_name, email", "'alice', 'Ames', '  '");
  const auto later = customer("company_name", "'Later Ltd'");
  const auto settled = customer("company_name", "'Settled'");
  const auto forward = customer("company_name", "'Zed Forward'");
  bill("B-1", bob, "2025-03-02", "2025-03-02", 75, 75);
  bill("B-0", bob, "2025-01-02", "2025-01-02", 25, 25);
  received("R-1", alice, "2025-03-03", 10);
  bill("L-1", later, "2025-04-02", "2025-05-02", 10, 10);
  bill("S-1", settled, "2025-01-10", "2025-02-10", 40, 0, "paid");
  // The highest invoice id is S-1, added just above; a bill put between these two lines would
  // receive the payment instead.
  payment(integer("SELECT MAX(id) FROM invoices"), "2025-01-20", 40);
  bill("Z-1", forward, "2025-02-10", "2025-03-10", 5, 5);

  const auto rows = ok("get_statement_customers", {{"startDate", "2025-03-01"}, {"endDate", "2025-03-31"}});
  std::vector<std::string> got;
  for (const auto& r : rows)
    got.push_back(fmt::format("{} {} {} {} {} {}", r["customer_name"].get<std::string>(),
                              r["email"].is_null() ? "-" : r["email"].get<std::string>(),
                              r["opening_balance"].get<double>(), r["closing_balance"].get<double>(),
                              r["activity"].get<int>(), r["past_due_30"].get<double>()));
  // Bob's B-0 was due on January 2 and is 88 days late at March 31, while B-1 is 29 days late, so
  // past_due_30 holds 25 of his 100. Alice's 10 has no invoice against it and leaves her at -10.
  EXPECT_EQ(got, (std::vector<std::string>{"alice Ames - 0 -10 1 0", "Bob bob@example.org 25 100 1 25",
                                           "Zed Forward - 5 5 0 0"}));
  // The end date lies before every document here, so no customer qualifies, and the start date is
  // still checked.
  EXPECT_EQ(refused("get_statement_customers", {{"startDate", "bad"}, {"endDate", "2024-01-01"}}),
            "invalid args `startDate` for command `get_statement_customers`: Start date must be a date "
            "written YYYY-MM-DD, not \"bad\".")
      << "a period that is no date is refused, candidates or none";
  (void)settled;
}

}  // namespace
}  // namespace velquorn::test
