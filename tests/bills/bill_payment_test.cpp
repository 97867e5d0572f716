// Payments on one bill, their discount and exchange difference, removing them, and voiding a
// bill with what settled it.
#include <fmt/format.h>

#include "bills/bills_fixture.h"

namespace velquorn::test {
namespace {

using BillPaymentTest = BillsTest;

// A payment settles its amount plus its discount. The sum may exceed the balance by up to a cent,
// to allow for rounding; beyond that the payment is refused and the bill stays as it was.
TEST_F(BillPaymentTest, PaymentsUpToOneCentOverTheBalanceAreTakenAndMoreIsRefused) {
  struct Case {
    double amount;
    double discount;
    std::optional<std::string> refusal;
    double balance_after;
    std::string status_after;
  };
  // 100.005 is half a cent over, so it is taken, leaves -0.005 and still counts as paid. 100.02 is
  // two cents over and is refused. With 90 and a discount of 10 the bill is settled in full.
  const Case cases[] = {
      {100, 0, std::nullopt, 0, "paid"},
      {100.005, 0, std::nullopt, -0.005, "paid"},
      {40, 0, std::nullopt, 60, "partial"},
      {90, 10, std::nullopt, 0, "paid"},
      {100.02, 0, "Validation error: Payment of 100.02 plus a discount of 0.00 settles 100.02, which is "
                  "more than the 100.00 still owed on this bill.",
       100, "unpaid"},
      {0, 0, "Validation error: Payment amount must be greater than zero", 100, "unpaid"},
      {10, -1, "Validation error: An early-payment discount cannot be negative.", 100, "unpaid"},
  };
  for (const auto& c : cases) {
    // Each case gets a new bill for 100, so one case's payment cannot change the balance of the
    // next.
    const auto b = create(bill(acme, {line("Paper", 1, 100)}));
    const auto id = b["id"].get<std::int64_t>();
    // Counted after the bill is created, so a refused payment has to leave this number exactly as
    // it is.
    const auto entries = count("journal_entries");
    json p = {{"bill_id", id}, {"payment_date", "2024-06-10"}, {"amount", c.amount}, {"discount_amount", c.discount}};
    if (c.refusal) {
      EXPECT_EQ(refused("record_bill_payment", {{"payment", p}}), *c.refusal) << c.amount;
      EXPECT_EQ(count("journal_entries"), entries);
      EXPECT_EQ(integer("SELECT COUNT(*) FROM bill_payments WHERE bill_id = ?1", id), 0);
    } else {
      ok("record_bill_payment", {{"payment", p}});
    }
    const auto after = load(id);
    // Compared with a tolerance because 100 - 100.005 has no exact binary value.
    EXPECT_NEAR(after["balance_due"].get<double>(), c.balance_after, 1e-9) << c.amount;
    EXPECT_EQ(after["status"], c.status_after) << c.amount;
  }
}

TEST_F(BillPaymentTest, DiscountAndBankSidesOfThePaymentEntry) {
  const auto bank = bank_account("1015");
  const auto b = create(bill(acme, {line("Paper", 1, 100)}));
  // The bill put 100 on account 2000. The payment clears it with 90 from the chosen bank's account
  // 1015 and 10 on the discount account 5100; credits show as negative here.
  pay(b["id"], 90, {{"discount_amount", 10}, {"bank_account_id", bank}});
  EXPECT_DOUBLE_EQ(posted("2000"), 0);
  EXPECT_DOUBLE_EQ(posted("1015"), -90);
  EXPECT_DOUBLE_EQ(posted("5100"), -10);
  // Without a bank account the money leaves checking; a discount under half a cent posts no line
  // although it still counts against the balance.
  const auto c = create(bill(acme, {line("Ink", 1, 50)}));
  // The balance becomes 50 - 20 - 0.004 = 29.996, while the entry keeps two lines, one for the
  // payable and one for checking.
  pay(c["id"], 20, {{"discount_amount", 0.004}});
  EXPECT_DOUBLE_EQ(posted("1010"), -20);
  EXPECT_NEAR(load(c["id"])["balance_due"].get<double>(), 29.996, 1e-9);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines l JOIN journal_entries e ON e.id = "
                    "l.journal_entry_id WHERE e.source_type = 'bill_payment' AND e.source_id = "
                    "(SELECT MAX(id) FROM bill_payments)"),
            2);
}

TEST_F(BillPaymentTest, ForeignBillPaidAtAnotherRatePostsTheExchangeDifference) {
  rate("EUR", "USD", 1.10, "2024-05-01");
  const auto b = create(bill(acme, {line("Goods", 1, 100)}, {{"currency_code", "EUR"}}));
  // Added after the bill is booked, so the bill keeps 1.10 and the payment settles at 1.05. That
  // is 110 owed against 105 paid, and the 5 left over is credited to 4900 as a gain.
  rate("EUR", "USD", 1.05, "2024-06-05");
  pay(b["id"], 100);
  EXPECT_DOUBLE_EQ(posted("2000"), 0);       // 110 booked, 110 taken off
  EXPECT_DOUBLE_EQ(posted("1010"), -105);
  EXPECT_DOUBLE_EQ(posted("4900"), -5);
  EXPECT_EQ(text("SELECT description FROM journal_entry_lines WHERE line_order = 4"),
            fmt::format("Exchange difference on Bill {} (EUR at 1.100000, settled at 1.050000)",
                        b["bill_number"].get<std::string>()));
  EXPECT_DOUBLE_EQ(load(b["id"])["balance_due"].get<double>(), 0);
  // A bill whose rate is unusable refuses every payment.
  const auto bad = create(bill(acme, {line("Goods", 1, 10)}, {{"currency_code", "EUR"}}));
  // The rate is zeroed directly in the table, to reach a state in which the payable cannot be
  // converted for posting.
  exec("UPDATE bills SET exchange_rate = 0 WHERE id = " + std::to_string(bad["id"].get<std::int64_t>()));
  EXPECT_EQ(refused("record_bill_payment",
                    {{"payment", {{"bill_id", bad["id"]}, {"payment_date", "2024-06-10"}, {"amount", 5}}}}),
            fmt::format("Validation error: Bill {} has no usable exchange rate (0), so it cannot be posted.",
                        bad["bill_number"].get<std::string>()));
  // The one payment counted is the first bill's; the refused one left no row behind.
  EXPECT_EQ(count("bill_payments"), 1);
  // Gives the bill a usable rate again, so that the test does not end with a zero one in the
  // books.
  exec("UPDATE bills SET exchange_rate = 1.1 WHERE id = " + std::to_string(bad["id"].get<std::int64_t>()));
}

TEST_F(BillPaymentTest, PaymentWithDiscountThenVoidRefundsEverything) {
  const auto widget = product("Widget");
  const auto b = create(bill(acme, {line("Widget", 5, 20, "6400", {{"product_id", widget}})}));
  const auto id = b["id"].get<std::int64_t>();
  // 95 paid and 5 discount settle the full 5 × 20 = 100, so the void has both a payment and a
  // discount to undo.
  pay(id, 95, {{"discount_amount", 5}});
  EXPECT_EQ(load(id)["status"], "paid");
  ok("void_bill", {{"id", id}});
  const auto after = load(id);
  EXPECT_EQ(after["status"], "void");
  EXPECT_TRUE(after["journal_entry_id"].is_null());
  EXPECT_DOUBLE_EQ(after["amount_paid"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(after["balance_due"].get<double>(), 0);
  // The bill, the payment and the discount must all cancel out. The tolerance covers sums of
  // floating-point amounts.
  for (const auto* acct : {"2000", "6400", "1010", "5100"}) EXPECT_NEAR(posted(acct), 0, 1e-9) << acct;
  // The bill's five units are taken out of stock again.
  EXPECT_DOUBLE_EQ(real("SELECT quantity_on_hand FROM products WHERE id = ?1", widget), 0);
  // The refund in the audit entry is 100, the cash and the discount together, not just the 95 that
  // left the bank.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'bills' AND action = 'UPDATE' "
                 "ORDER BY id DESC LIMIT 1"),
            R"({"action":"void","refunded":100.0})");
  // A second void succeeds and changes nothing.
  const auto entries = count("journal_entries");
  ok("void_bill", {{"id", id}});
  EXPECT_EQ(count("journal_entries"), entries);
  EXPECT_EQ(refused("record_bill_payment",
                    {{"payment", {{"bill_id", id}, {"payment_date", "2024-06-10"}, {"amount", 5}}}}),
            "Validation error: Cannot record a payment against a void bill");
}

TEST_F(BillPaymentTest, VoidReleasesAppliedVendorCredits) {
  const auto b = create(bill(acme, {line("Paper", 1, 100)}));
  const auto id = b["id"].get<std::int64_t>();
  // The credit and its application are written straight to the tables and must agree on 30, since
  // the void takes the application's amount back off the credit: 30 - 30 = 0, and the status
  // returns to "open".
  exec(fmt::format("INSERT INTO vendor_credits (credit_number, vendor_id, credit_date, amount, applied_amount, "
                   "status) VALUES ('VC-1', {}, '2024-06-01', 100, 30, 'applied')",
                   acme));
  exec(fmt::format("INSERT INTO vendor_credit_applications (credit_id, bill_id, amount, applied_date) VALUES "
                   "((SELECT MAX(id) FROM vendor_credits), {}, 30, '2024-06-02')",
                   id));
  ok("void_bill", {{"id", id}});
  EXPECT_DOUBLE_EQ(real("SELECT applied_amount FROM vendor_credits"), 0);
  EXPECT_EQ(text("SELECT status FROM vendor_credits"), "open");
  EXPECT_EQ(count("vendor_credit_applications"), 0);
}

TEST_F(BillPaymentTest, RemovingAPaymentPutsTheBalanceBackUnderItsGuards) {
  const auto b = create(bill(acme, {line("Paper", 1, 100)}));
  const auto id = b["id"].get<std::int64_t>();
  // pay() gives back the id of the payment, which the removal needs.
  const auto payment = pay(id, 100);
  EXPECT_EQ(refused("delete_bill_payment", {{"paymentId", 9999}}), "Not found: Bill payment 9999 not found");
  ok("delete_bill_payment", {{"paymentId", payment}});
  auto after = load(id);
  EXPECT_EQ(after["status"], "unpaid");
  EXPECT_DOUBLE_EQ(after["balance_due"].get<double>(), 100);
  // The removal also undoes the ledger side, so checking is back at zero and not just the bill's
  // balance.
  EXPECT_DOUBLE_EQ(posted("1010"), 0);
  // Dated inside the period closed on the next line, so removing this payment would change closed
  // books.
  const auto late = pay(id, 10, {{"payment_date", "2024-06-12"}});
  close_books("2024-06-30");
  // The refusal names the action it stopped, and the payment row has to remain.
  EXPECT_NE(refused("delete_bill_payment", {{"paymentId", late}}).find("deleting a payment"), std::string::npos);
  EXPECT_EQ(count("bill_payments"), 1);
  auto listed = ok("get_bill_payments", {{"billId", id}});
  ASSERT_EQ(listed.size(), 1u);
  // Fixes the number of members in a listed payment, so adding or dropping one fails here.
  EXPECT_EQ(listed[0].size(), 14u);
}

}  // namespace
}  // namespace velquorn::test
