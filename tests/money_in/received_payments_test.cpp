/*
 * Runs customer payments through their whole life: received, split over invoices, left partly on
 * account, listed, refused and deleted. Most steps go through the command table, but using a
 * credit on its own calls the service directly. After a write the tests read invoices, credits and
 * posted account balances from the database, so an answer that differs from what was stored is
 * caught. Several tests insert or alter rows by hand to reach states the commands would not
 * produce, and those that would upset the closing books check are put back first.
 */
#include <string>
#include <vector>

#include <fmt/format.h>

#include "money_in/money_in_fixture.h"
#include "services/sales/received_payment_service.h"

namespace velquorn::test {
namespace {

// The books checks see a money-in record that disagrees with the ledger, each fault on its own.
TEST_F(MoneyInTest, BooksChecksCatchMoneyInThatDisagreesWithTheLedger) {
  const auto a = invoice(acme, 100);
  const auto b = invoice(acme, 80);
  // 100 and 30 are applied out of 150, so 20 stays on account as a credit and invoice b still owes
  // 50. The tampering below relies on these figures.
  auto p = receive(payment(150, json::array({{{"invoice_id", a}, {"amount", 100}},
                                             {{"invoice_id", b}, {"amount", 30}}})));
  // The books must agree before anything is altered, otherwise a failed check below would prove
  // nothing about the tampering.
  ASSERT_TRUE(books_invariants(*db, nullptr));
  const auto pid = p["id"].get<std::int64_t>();
  // One SQL statement that spoils a single record, and a fragment of the message the books check
  // must then give.
  struct Case {
    std::string tamper;
    std::string expected;
  };
  // The first case moves b from 50 owed and 30 paid to 55 and 25. That still adds up to its total
  // of 80, so only a comparison with the ledger can find it. The second leaves shares of 90 and 30
  // plus 20 on account, 140 against a payment of 150. The third takes the 150 out of what waits
  // for deposit while the ledger still holds it. The fourth marks 25 as used of a credit of 20.
  const std::vector<Case> cases = {
      // An invoice owes more than the receivables invoicing and payments left on the books.
      {fmt::format("UPDATE invoices SET balance_due = balance_due + 5, amount_paid = amount_paid - 5, "
                   "total = total + 0 WHERE id = {}", b),
       "receivables from invoicing"},
      // A share moved off the payment without its entry changing.
      {fmt::format("UPDATE payments SET amount = 90 WHERE received_payment_id = {} AND invoice_id = {}", pid, a),
       "received payment PMT-1000"},
      // Undeposited Funds no longer matches what waits for a deposit.
      {fmt::format("UPDATE received_payments SET to_undeposited_funds = 0 WHERE id = {}", pid),
       "Undeposited Funds holds"},
      // A credit used beyond its amount.
      {fmt::format("UPDATE customer_credits SET applied_amount = 25 WHERE id = {}", p["credit_id"].get<std::int64_t>()),
       "credit PMT-1000"},
  };
  for (const auto& c : cases) {
    auto held = db->lock();  // the tampering stays this thread's until it is rolled back
    exec("SAVEPOINT tamper");
    exec(c.tamper);
    const auto verdict = books_invariants(*db, nullptr);
    // EXPECT rather than ASSERT, because a fatal failure would return here and skip the rollback
    // below.
    EXPECT_FALSE(verdict) << c.tamper;
    EXPECT_NE(std::string(verdict.message()).find(c.expected), std::string::npos)
        << c.tamper << "\n" << verdict.message();
    // In SQLite, ROLLBACK TO undoes the changes but keeps the savepoint open, so RELEASE is needed
    // to close it before the next case opens its own.
    exec("ROLLBACK TO tamper");
    exec("RELEASE tamper");
  }
  // Passing again shows that every rollback restored the books.
  EXPECT_TRUE(books_invariants(*db, nullptr));
}

// 375 is received and 100, 150 and 50 are applied, 300 in all, which leaves 75 on account.
// Deleting the payment must then undo the shares, the credit and the posting together.
TEST_F(MoneyInTest, PaymentOverThreeInvoicesLeavesTheRestOnAccountAndComesOffWhole) {
  const auto a = invoice(acme, 100, "2024-06-01", "2024-06-20");
  const auto b = invoice(acme, 200, "2024-06-02", "2024-06-20");
  const auto c = invoice(acme, 50, "2024-06-03", "2024-06-10");
  // Taken after the invoices are posted, so later differences show the effect of payments alone.
  const double ar_before = posted("1100");
  auto p = receive(payment(375,
                           json::array({{{"invoice_id", a}, {"amount", 100}},
                                        {{"invoice_id", b}, {"amount", 150}},
                                        {{"invoice_id", c}, {"amount", 50}}}),
                           {{"reference_number", "  1187 "}}));
  EXPECT_EQ(p["receipt_number"], "PMT-1000");
  // The spaces around the reference number are trimmed before it is stored.
  EXPECT_EQ(p["reference_number"], "1187");
  EXPECT_EQ(p["unapplied_amount"], 75.0);
  EXPECT_EQ(p["credit_remaining"], 75.0);
  ASSERT_EQ(p["lines"].size(), 3u);
  EXPECT_EQ(p["lines"][1]["invoice_id"], b);
  EXPECT_EQ(balance_due(a), 0);
  EXPECT_EQ(status(a), "paid");
  // 150 of 200 was paid, so 50 is still owed and the invoice counts as partial.
  EXPECT_EQ(balance_due(b), 50);
  EXPECT_EQ(status(b), "partial");
  // Receivables fall by the full 375, not by the 300 applied: the 75 on account is posted there as
  // well. The tolerance allows for rounding in doubles.
  EXPECT_NEAR(posted("1100") - ar_before, -375, 1e-9);
  EXPECT_NEAR(posted("1050"), 375, 1e-9);
  const auto id = p["id"].get<std::int64_t>();
  // The credit for the unapplied part carries the number of the payment it came from, which is why
  // credits count when the next number is chosen.
  EXPECT_EQ(text("SELECT credit_number FROM customer_credits WHERE id = ?1", p["credit_id"].get<std::int64_t>()),
            "PMT-1000");
  auto inv_numbers = [&](std::int64_t inv) {
    return text("SELECT invoice_number FROM invoices WHERE id = ?1", inv).value_or("");
  };
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE source_type = 'received_payment' AND source_id = ?1", id),
            fmt::format("PMT-1000 from Acme Supply (1187): {}, {}, {}, 75.00 on account", inv_numbers(a),
                        inv_numbers(b), inv_numbers(c)));

  // A later payment continues the series past a credit numbered higher.
  exec("INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount, applied_amount, status) "
       "VALUES ('PMT-1500', " + std::to_string(acme) + ", '2024-06-01', 1, 0, 'open')");
  // This payment stays in the books after the first one is deleted, and its 10 is also posted
  // against receivables.
  EXPECT_EQ(receive(payment(10, json::array()))["receipt_number"], "PMT-1501");
  exec("DELETE FROM customer_credits WHERE credit_number = 'PMT-1500'");  // made by hand, never posted

  // Removal is allowed here because none of the 75 credit has been used.
  ok("delete_received_payment", {{"id", id}});
  EXPECT_EQ(integer("SELECT COUNT(*) FROM received_payments WHERE id = ?1", id), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM payments WHERE received_payment_id = ?1", id), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM customer_credits WHERE credit_number = 'PMT-1000'"), 0);
  EXPECT_EQ(balance_due(a), 100);
  EXPECT_EQ(status(a), "sent");
  // The 375 has come back, and the 10 that remains belongs to PMT-1501.
  EXPECT_NEAR(posted("1100") - ar_before, -10, 1e-9);
  // The payment's rows are gone, but the audit log keeps one record of the deletion.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE table_name = 'received_payments' AND action = 'DELETE' "
                    "AND record_id = ?1",
                    id),
            1);
  EXPECT_NE(refused("get_received_payment", {{"id", id}}).find(fmt::format("Payment {} not found", id)),
            std::string::npos);
}

// The next number follows the highest of either series by value, not by text ("PMT-999" sorts
// after "PMT-1000"), and numbers outside the series are passed over.
TEST_F(MoneyInTest, NextPaymentNumberIsOneAboveTheHighestByValue) {
  // Numbers already in use in each series, and the one the next payment must get.
  struct Case {
    std::vector<std::string> payments, credits;
    const char* next;
  };
  // In the second case the highest number is a payment's, in the third a credit's: 1500 beats 1200
  // and 998, giving PMT-1501. In the last nothing starts with PMT-, so the series begins at
  // PMT-1000.
  const Case cases[] = {
      {{"PMT-999", "PMT-1000"}, {}, "PMT-1001"},
      {{"PMT-2000"}, {"PMT-1500"}, "PMT-2001"},
      {{"PMT-1200"}, {"PMT-1500", "PMT-998"}, "PMT-1501"},
      {{"R-5000"}, {"CM-7000"}, "PMT-1000"},
  };
  const std::string who = std::to_string(acme);
  for (const auto& c : cases) {
    // Made by hand, never posted, and taken out again before the books are checked.
    for (const auto& n : c.payments)
      exec("INSERT INTO received_payments (receipt_number, customer_id, payment_date, amount) VALUES ('" + n +
           "', " + who + ", '2024-06-01', 1)");
    for (const auto& n : c.credits)
      exec("INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount, applied_amount, "
           "status) VALUES ('" + n + "', " + who + ", '2024-06-01', 1, 0, 'open')");
    // Nothing is applied, so this payment also leaves a credit under its own number.
    const auto made = receive(payment(10, json::array()));
    EXPECT_EQ(made["receipt_number"], c.next) << c.payments.size() << " payments, " << c.credits.size() << " credits";
    // Both the new payment with its credit and the rows made by hand must go before the next case,
    // or their numbers would raise its result. Rows made by hand are recognised by having no
    // journal entry.
    ok("delete_received_payment", {{"id", made["id"]}});
    exec("DELETE FROM received_payments WHERE journal_entry_id IS NULL");
    exec("DELETE FROM customer_credits WHERE journal_entry_id IS NULL");
  }
}

// Each request breaks one rule and must be refused with its own message, leaving the footprint
// unchanged.
TEST_F(MoneyInTest, RefusedPaymentsWriteNothing) {
  const auto a = invoice(acme, 100);
  const auto other = invoice(customer("Other Co"), 40);
  json draft = {{"invoice_number", ""}, {"customer_id", acme}, {"invoice_date", "2024-06-01"},
                {"due_date", "2024-07-01"}, {"status", "draft"},
                {"line_items", json::array({{{"description", "x"}, {"quantity", 1}, {"unit_price", 5}, {"line_order", 0}}})}};
  const auto d = ok("create_invoice", {{"invoice", draft}})["id"].get<std::int64_t>();
  exec("INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount, applied_amount, status) "
       "VALUES ('CM-1', " + std::to_string(acme) + ", '2024-06-01', 30, 0, 'void')");
  // The voided credit is the only one so far, so the highest id is its own.
  const auto void_credit = integer("SELECT MAX(id) FROM customer_credits");
  struct Case {
    json payment;
    std::string text;
  };
  // Figures are chosen so that just one limit is crossed. 0.004 rounds to no cents at all. 100.01
  // is one cent over what invoice a owes, while the 200 received would cover it. 60 is within the
  // invoice's 100 but over the 50 received. In the last case the payment is valid and the voided
  // credit has 30 unused, so its status alone must stop the whole request, payment included.
  const std::vector<Case> cases = {
      {payment(10, json::array(), {{"payment_date", "2024-13-01"}}), "Payment date must be a date written YYYY-MM-DD, not \"2024-13-01\"."},
      {payment(0.004, json::array()), "Payment amount must be positive"},
      {payment(10, json::array(), {{"customer_id", 999}}), "Choose the customer who paid"},
      {payment(10, json::array({{{"invoice_id", a}, {"amount", -5}}})), "can't be negative"},
      {payment(20, json::array({{{"invoice_id", a}, {"amount", 10}}, {{"invoice_id", a}, {"amount", 5}}})),
       "The same invoice is listed twice"},
      {payment(10, json::array({{{"invoice_id", 9999}, {"amount", 5}}})), "Invoice 9999 no longer exists"},
      {payment(10, json::array({{{"invoice_id", other}, {"amount", 5}}})), "belongs to another customer"},
      {payment(10, json::array({{{"invoice_id", d}, {"amount", 5}}})), "is still a draft"},
      {payment(200, json::array({{{"invoice_id", a}, {"amount", 100.01}}})), "100.01 is more than the 100.00 still owed"},
      {payment(50, json::array({{{"invoice_id", a}, {"amount", 60}}})), "The invoices take 60.00, more than the 50.00 received"},
      {payment(10, json::array({{{"invoice_id", a}, {"amount", 10}}}),
               {{"credit_uses", json::array({{{"credit_id", void_credit}, {"invoice_id", a}, {"amount", 5}}})}}),
       "That credit has been voided."},
  };
  for (const auto& c : cases) {
    // Taken anew for each case, so a write is blamed on the request that made it.
    const auto before = footprint();
    const auto text = refused("receive_customer_payment", {{"payment", c.payment}});
    EXPECT_NE(text.find(c.text), std::string::npos) << c.payment.dump() << " -> " << text;
    EXPECT_EQ(footprint(), before) << c.payment.dump();
  }
  // A dropped share of 0.004 counts for nothing, also not as a second listing.
  auto p = receive(payment(10, json::array({{{"invoice_id", a}, {"amount", 0.004}}, {{"invoice_id", a}, {"amount", 10}}})));
  // One line remains, and it takes the whole 10, so there is nothing to put on account and no
  // credit is made.
  EXPECT_EQ(p["lines"].size(), 1u);
  EXPECT_TRUE(p["credit_id"].is_null());
}

TEST_F(MoneyInTest, CreditsUsedWithAPaymentAndOnTheirOwn) {
  const auto a = invoice(acme, 100);
  const auto b = invoice(acme, 80);
  // 40 left on account by a first payment.
  auto first = receive(payment(40, json::array()));
  const auto credit = first["credit_id"].get<std::int64_t>();
  // Invoice a gets 60 from the payment and 30 from the credit, leaving 10 of its 100. The credit
  // keeps 10 of its 40 and therefore stays open.
  auto second = receive(payment(60, json::array({{{"invoice_id", a}, {"amount", 60}}}),
                                {{"credit_uses", json::array({{{"credit_id", credit}, {"invoice_id", a}, {"amount", 30}}})}}));
  EXPECT_EQ(balance_due(a), 10);
  EXPECT_EQ(real("SELECT applied_amount FROM customer_credits WHERE id = ?1", credit), 30);
  EXPECT_EQ(text("SELECT status FROM customer_credits WHERE id = ?1", credit), "open");
  // The first payment's credit is partly used: it can no longer be removed.
  EXPECT_NE(refused("delete_received_payment", {{"id", first["id"]}}).find("has since been applied"),
            std::string::npos);
  // Two uses of one credit beyond what remains: all or none.
  const auto before = footprint();
  // Together the uses come to 11 against the 10 remaining. The 6 for invoice b fits, then the 5
  // for invoice a exceeds the 4 left, so the error names a. The unchanged footprint shows that the
  // 6 was taken back too.
  auto r = received_payment_service::apply_credit_uses(
      *db, acme, {{credit, b, 6}, {credit, a, 5}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, fmt::format("PMT-1000 on invoice {}: Amount exceeds the credit's remaining balance",
                                           text("SELECT invoice_number FROM invoices WHERE id = ?1", a).value_or("")));
  EXPECT_EQ(footprint(), before);
  // Using exactly the remaining 10 is allowed and turns the credit from open to applied. Invoice b
  // goes from 80 to 70.
  ASSERT_TRUE(received_payment_service::apply_credit_uses(*db, acme, {{credit, b, 10}}));
  EXPECT_EQ(text("SELECT status FROM customer_credits WHERE id = ?1", credit), "applied");
  EXPECT_EQ(balance_due(b), 70);
  // Another customer's invoice is refused.
  const auto other = invoice(customer("Other Co"), 40);
  auto third = receive(payment(5, json::array()));
  // The credit is Acme's and large enough, so the refusal can only come from the invoice belonging
  // to someone else.
  auto wrong = received_payment_service::apply_credit_uses(*db, acme, {{third["credit_id"].get<std::int64_t>(), other, 5}});
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().message.find("aren't the same customer's"), std::string::npos);
  (void)second;
}

// Invoices are created out of order to show the sorting: by due date, then by invoice date. `late`
// and `early` are both due on 2024-07-01, and the one dated 2024-06-01 comes first.
TEST_F(MoneyInTest, OpenInvoicesForAPayment) {
  const auto late = invoice(acme, 10, "2024-06-05", "2024-07-01");
  const auto early = invoice(acme, 10, "2024-06-01", "2024-07-01");
  const auto cad = invoice(acme, 10, "2024-06-01", "2024-06-20");
  exec(fmt::format("UPDATE invoices SET currency_code = 'CAD' WHERE id = {}", cad));
  const auto lower = invoice(acme, 10, "2024-06-01", "2024-08-01");
  // A currency code in lower case must still count as the home currency, so this invoice is listed
  // without a foreign currency.
  exec(fmt::format("UPDATE invoices SET currency_code = 'usd' WHERE id = {}", lower));
  // 0.004 rounds to nothing owed and is left out of the list, while the 0.006 set below rounds up
  // to a cent and stays in.
  const auto tiny = invoice(acme, 10);
  exec(fmt::format("UPDATE invoices SET balance_due = 0.004 WHERE id = {}", tiny));
  const auto small = invoice(acme, 10, "2024-06-01", "2024-09-01");
  exec(fmt::format("UPDATE invoices SET balance_due = 0.006 WHERE id = {}", small));
  auto list = ok("get_open_invoices_for_payment", {{"customerId", acme}});
  std::vector<std::int64_t> ids;
  for (const auto& i : list) ids.push_back(i["id"].get<std::int64_t>());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{cad, early, late, lower, small}));
  EXPECT_EQ(list[0]["foreign_currency"], "CAD");
  EXPECT_TRUE(list[3]["foreign_currency"].is_null());
  // An unknown customer gives an empty list, not an error.
  EXPECT_EQ(ok("get_open_invoices_for_payment", {{"customerId", 424242}}), json::array());
  // The foreign invoice is refused by the payment itself.
  EXPECT_NE(refused("receive_customer_payment", {{"payment", payment(5, json::array({{{"invoice_id", cad}, {"amount", 5}}}))}})
                .find("is in CAD"),
            std::string::npos);
  // The balances set by hand above go back, so the books check at the end holds.
  exec(fmt::format("UPDATE invoices SET balance_due = total WHERE id IN ({}, {})", tiny, small));
}

TEST_F(MoneyInTest, ReceivedPaymentListNewestFirstAndLimited) {
  receive(payment(1, json::array(), {{"payment_date", "2024-06-01"}}));
  receive(payment(2, json::array(), {{"payment_date", "2024-06-03"}}));
  receive(payment(3, json::array(), {{"payment_date", "2024-06-03"}}));
  auto all = ok("get_received_payments", json::object());
  ASSERT_EQ(all.size(), 3u);
  // Two payments share the date 2024-06-03, and the one entered later comes first.
  EXPECT_EQ(all[0]["amount"], 3.0);
  EXPECT_EQ(all[2]["amount"], 1.0);
  // A limit of 0 still returns one row, so it means neither "none" nor "no limit".
  EXPECT_EQ(ok("get_received_payments", {{"customerId", acme}, {"limit", 0}}).size(), 1u);
  EXPECT_EQ(ok("get_received_payments", {{"customerId", customer("Nobody")}}), json::array());
}

}  // namespace
}  // namespace velquorn::test
