/*
 * Follows customer payments from waiting in Undeposited Funds, through a bank deposit, to a check
 * that the bank returns, and back again. The tests call the application's commands and then
 * compare the answers with the database and with the amounts posted to the accounts. Each step
 * depends on the one before: a payment must be waiting to be deposited, deposited to be returned,
 * and returned to be undone. Refused commands are also checked for leaving no trace, by comparing
 * a footprint taken before and after.
 */
#include <fmt/format.h>

#include <atomic>
#include <thread>

#include "money_in/money_in_fixture.h"
#include "services/banking/deposit_service.h"
#include "services/sales/returned_check_service.h"

namespace velquorn::test {
namespace {

TEST_F(MoneyInTest, DepositWithAFeeThenDeleted) {
  const auto a = invoice(acme, 100);
  const auto b = invoice(acme, 60);
  // One payment of 150 covers invoice a in full and 50 of the 60 on invoice b, yet it waits as a
  // single item.
  auto p = receive(payment(150, json::array({{{"invoice_id", a}, {"amount", 100}}, {{"invoice_id", b}, {"amount", 50}}})));
  const auto pid = p["id"].get<std::int64_t>();
  auto waiting = ok("get_undeposited_items");
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0]["source_type"], "received_payment");
  const auto na = text("SELECT invoice_number FROM invoices WHERE id = ?1", a).value_or("");
  const auto nb = text("SELECT invoice_number FROM invoices WHERE id = ?1", b).value_or("");
  EXPECT_EQ(waiting[0]["document_number"], fmt::format("PMT-1000 ({}, {})", na, nb));
  const auto fees = expense_account("6710", "Merchant Fees");
  // The second fee of 0.004 rounds to nothing and is dropped, so one fee row remains. The account
  // name sent with the first fee is ignored in favour of the real one, and the memo is trimmed.
  json deposit = {{"bank_account_id", bank},
                  {"deposit_date", "2024-06-12"},
                  {"memo", "  Friday  "},
                  {"items", json::array({{{"source_type", "received_payment"}, {"source_id", pid}}})},
                  {"fees", json::array({{{"account_id", fees}, {"amount", 4.5}, {"memo", "Card fee"}, {"account_name", "ignored"}},
                                        {{"account_id", fees}, {"amount", 0.004}}})}};
  auto d = ok("create_deposit", {{"deposit", deposit}});
  EXPECT_EQ(d["deposit_number"], "DEP-1000");
  // The total is what reaches the bank: 150 less the 4.50 fee.
  EXPECT_EQ(d["total"], 145.5);
  EXPECT_EQ(d["fee_total"], 4.5);
  EXPECT_EQ(d["memo"], "Friday");
  ASSERT_EQ(d["fees"].size(), 1u);
  EXPECT_EQ(d["fees"][0]["account_name"], "6710 - Merchant Fees");
  // The bank gets the net amount and the fee account the rest, while the full 150 leaves account
  // 1050, where the payment had been waiting.
  EXPECT_NEAR(posted("1020"), 145.5, 1e-9);
  EXPECT_NEAR(posted("6710"), 4.5, 1e-9);
  EXPECT_NEAR(posted("1050"), 0, 1e-9);
  const auto did = d["id"].get<std::int64_t>();
  // The payment is stored as one row per invoice, and both rows must carry the deposit's id.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM payments WHERE received_payment_id = ?1 AND deposit_id = ?2", pid, did), 2);
  EXPECT_EQ(ok("get_undeposited_items"), json::array());
  // The list gives the number of items but leaves the items themselves empty.
  EXPECT_EQ(ok("get_deposits")[0]["items"], json::array());
  EXPECT_EQ(ok("get_deposits")[0]["item_count"], 1);
  // While deposited the payment cannot be removed.
  EXPECT_NE(refused("delete_received_payment", {{"id", pid}}).find("was taken to the bank in deposit DEP-1000"),
            std::string::npos);

  // Deleting puts the payment back among the waiting items and its 150 back on account 1050. The
  // books keep an entry that names the deletion.
  ok("delete_deposit", {{"id", did}});
  EXPECT_EQ(count("deposits"), 0);
  EXPECT_EQ(count("deposit_fees"), 0);
  EXPECT_EQ(ok("get_undeposited_items").size(), 1u);
  EXPECT_NEAR(posted("1020"), 0, 1e-9);
  EXPECT_NEAR(posted("1050"), 150, 1e-9);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE description LIKE '%Delete DEP-1000%'"), 1);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM payments WHERE deposit_id IS NOT NULL"), 0);
  // The freed number is handed out again.
  deposit["fees"] = json::array();
  EXPECT_EQ(ok("create_deposit", {{"deposit", deposit}})["deposit_number"], "DEP-1000");
}

TEST_F(MoneyInTest, RefusedDepositsWriteNothing) {
  // None of this payment is applied to an invoice, but its full 100 is still waiting and can be
  // deposited.
  auto p = receive(payment(100, json::array()));
  const auto pid = p["id"].get<std::int64_t>();
  const auto fees = expense_account("6710", "Merchant Fees");
  const auto bank_ledger = account_id(*db, "1020");
  const auto undeposited = integer("SELECT id FROM accounts WHERE system_role = 'undeposited_funds'");
  auto item = json::array({{{"source_type", "received_payment"}, {"source_id", pid}}});
  // The defaults describe a good deposit, so each case below changes one thing and is refused for
  // that reason.
  auto deposit = [&](json items, json fee_rows = json::array(), std::string date = "2024-06-12") {
    return json{{"bank_account_id", bank}, {"deposit_date", date}, {"items", items}, {"fees", fee_rows}};
  };
  struct Case {
    json deposit;
    std::string text;
  };
  // The receipt 77 and the payment 78 were not created here. In the last case the fee equals the
  // deposit, so the limit is strict: with 100 waiting, a fee of exactly 100 is already too much.
  const std::vector<Case> cases = {
      {deposit(item, json::array(), "2024-6-12"), "Deposit date must be a date written YYYY-MM-DD, not \"2024-6-12\"."},
      {deposit(json::array()), "Choose at least one item to deposit"},
      {deposit(json::array({item[0], item[0]})), "The same item is listed twice"},
      {deposit(json::array({{{"source_type", "sales_receipt"}, {"source_id", 77}}})),
       "Receipt 77 is not waiting in Undeposited Funds"},
      {deposit(json::array({{{"source_type", "payment"}, {"source_id", 78}}})), "Payment 78 is not waiting"},
      {deposit(item, json::array({{{"account_id", fees}, {"amount", -5}}})), "enter it as a positive amount"},
      {deposit(item, json::array({{{"account_id", bank_ledger}, {"amount", 5}}})), "not to the bank or Undeposited Funds"},
      {deposit(item, json::array({{{"account_id", undeposited}, {"amount", 5}}})), "not to the bank or Undeposited Funds"},
      {deposit(item, json::array({{{"account_id", 987654}, {"amount", 5}}})), "The fee's account no longer exists"},
      {deposit(item, json::array({{{"account_id", fees}, {"amount", 100}}})),
       "The fees (100.00) take the whole deposit (100.00); nothing would reach the bank"},
  };
  for (const auto& c : cases) {
    // The footprint is taken again for each case, so a refusal that wrote something is pinned on
    // the case that did it.
    const auto before = footprint();
    const auto text = refused("create_deposit", {{"deposit", c.deposit}});
    EXPECT_NE(text.find(c.text), std::string::npos) << c.deposit.dump() << " -> " << text;
    EXPECT_EQ(footprint(), before);
  }
  EXPECT_NE(refused("get_deposit", {{"id", 5}}).find("deposit 5 not found"), std::string::npos);
}

// Four threads try to deposit the same payment. The check that it is waiting and the write that
// takes it must act as one step, or two threads could both see it waiting and bank it twice.
TEST_F(MoneyInTest, TwoDepositsOfOneItemStartedTogetherOnlyOneSucceeds) {
  auto p = receive(payment(100, json::array()));
  models::NewDeposit d;
  d.bank_account_id = bank;
  d.deposit_date = "2024-06-12";
  d.items = {{"received_payment", p["id"].get<std::int64_t>()}};
  std::atomic<int> succeeded{0};
  // Holds the threads back until all have been created. Without it the first could finish before
  // the last began, and the calls would hardly overlap.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      if (deposit_service::record_deposit(*db, d)) ++succeeded;
    });
  go = true;
  // The threads use the test's local variables by reference, so they must end before the results
  // are read and those variables go away.
  for (auto& t : threads) t.join();
  EXPECT_EQ(succeeded.load(), 1);
  EXPECT_EQ(count("deposits"), 1);
  EXPECT_EQ(count("deposit_items"), 1);
}

TEST_F(MoneyInTest, ReturnedCheckWithAFeeInvoiceThenUndone) {
  const auto a = invoice(acme, 100);
  const auto b = invoice(acme, 60);
  // The invoices take 160 of the 180, and the remaining 20 becomes a credit for the customer. The
  // return has to take back both parts.
  auto p = receive(payment(180, json::array({{{"invoice_id", a}, {"amount", 100}}, {{"invoice_id", b}, {"amount", 60}}}),
                           {{"reference_number", "5521"}}));
  const auto pid = p["id"].get<std::int64_t>();
  const auto charges = expense_account("6160", "Bank Charges");
  json request = {{"source_type", "received_payment"}, {"source_id", pid}, {"return_date", "2024-06-14"},
                  {"bank_fee", 12}, {"bank_fee_account_id", charges}, {"customer_fee", 25}};
  // Still waiting in Undeposited Funds: it never reached the bank.
  EXPECT_NE(refused("record_returned_check", {{"request", request}}).find("still waiting in Undeposited Funds"),
            std::string::npos);
  auto d = ok("create_deposit", {{"deposit", {{"bank_account_id", bank}, {"deposit_date", "2024-06-12"},
                                             {"items", json::array({{{"source_type", "received_payment"}, {"source_id", pid}}})}}}});
  // The bank already holds the deposit, so later checks measure the change from this amount.
  const double bank_before = posted("1020");
  struct Refusal {
    json change;
    std::string text;
  };
  // Each change is merged into a copy of the good request. 2024-02-30 has the right form but is
  // not a real day, so checking the pattern alone would let it through.
  for (const auto& r : std::vector<Refusal>{
           {{{"bank_fee_account_id", nullptr}}, "Choose the expense account for the bank's fee"},
           {{{"bank_fee_account_id", account_id(*db, "1020")}}, "not to the bank itself"},
           {{{"source_type", "cash"}}, "Unknown payment kind: a returned check is a \"received_payment\" or a \"payment\""},
           {{{"return_date", "2024-02-30"}}, "Return date"}}) {
    json bad = request;
    bad.update(r.change);
    const auto before = footprint();
    EXPECT_NE(refused("record_returned_check", {{"request", bad}}).find(r.text), std::string::npos) << r.text;
    EXPECT_EQ(footprint(), before);
  }
  auto result = ok("record_returned_check", {{"request", request}});
  EXPECT_EQ(result["reopened_invoice_ids"], json::array({a, b}));
  ASSERT_TRUE(result["fee_invoice_number"].is_string());
  EXPECT_EQ(balance_due(a), 100);
  EXPECT_EQ(status(a), "sent");
  // The bank loses the 180 of the check and its own fee of 12, which makes 192.
  EXPECT_NEAR(posted("1020") - bank_before, -192, 1e-9);
  EXPECT_NEAR(posted("6160"), 12, 1e-9);
  // The credit came from money that did not arrive, so it can no longer be used.
  EXPECT_EQ(text("SELECT status FROM customer_credits WHERE id = ?1", p["credit_id"].get<std::int64_t>()), "void");
  const auto fee_invoice = result["fee_invoice_id"].get<std::int64_t>();
  // The 25 charged to the customer goes on an invoice of its own, apart from the two that were
  // reopened.
  EXPECT_EQ(real("SELECT total FROM invoices WHERE id = ?1", fee_invoice), 25);
  EXPECT_EQ(text("SELECT name FROM services WHERE code = 'RETURNED-CHECK'"), "Returned check fee");
  // Returned: no second return, no removal, no deleting its deposit.
  EXPECT_NE(refused("record_returned_check", {{"request", request}}).find("PMT-1000 has already been returned."),
            std::string::npos);
  EXPECT_NE(refused("delete_received_payment", {{"id", pid}}).find("was returned by the bank"), std::string::npos);
  EXPECT_NE(refused("delete_deposit", {{"id", d["id"]}}).find("A check in deposit DEP-1000 was returned by the bank"),
            std::string::npos);

  // The undo restores the payment, the bank balance and the open credit of 20. The fee invoice
  // stays, so the customer still owes that charge until it is dealt with separately.
  ok("undo_returned_check", {{"sourceType", "received_payment"}, {"sourceId", pid}});
  EXPECT_EQ(balance_due(a), 0);
  EXPECT_NEAR(posted("1020"), bank_before, 1e-9);
  EXPECT_NEAR(posted("6160"), 0, 1e-9);
  EXPECT_EQ(text("SELECT status FROM customer_credits WHERE id = ?1", p["credit_id"].get<std::int64_t>()), "open");
  EXPECT_EQ(real("SELECT amount FROM customer_credits WHERE id = ?1", p["credit_id"].get<std::int64_t>()), 20);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM invoices WHERE id = ?1", fee_invoice), 1);
  EXPECT_NE(refused("undo_returned_check", {{"sourceType", "received_payment"}, {"sourceId", pid}})
                .find("That check hasn't been returned."),
            std::string::npos);
  EXPECT_NE(refused("undo_returned_check", {{"sourceType", "cash"}, {"sourceId", pid}}).find("Unknown payment kind"),
            std::string::npos);
  // After the undo it can be returned again.
  request["customer_fee"] = 0;
  request["bank_fee"] = 0;
  // With a customer fee of zero no fee invoice is made, and its id comes back as null.
  EXPECT_EQ(ok("record_returned_check", {{"request", request}})["fee_invoice_id"], nullptr);
}

TEST_F(MoneyInTest, SingleInvoicePaymentReturnedFromTheBank) {
  const auto a = invoice(acme, 100);
  // This payment goes straight to the bank account, so it can be returned without a deposit.
  auto paid = ok("record_payment", {{"payment", {{"invoice_id", a}, {"payment_date", "2024-06-10"}, {"amount", 100},
                                                 {"bank_account_id", bank}, {"reference_number", " 77 "}}}});
  const auto pay_id = paid["id"].get<std::int64_t>();
  // The request may also be an array, with the values in the order of the keys used in the test
  // above. A null fee account is accepted because the bank fee is zero.
  auto r = ok("record_returned_check", {{"request", json::array({"payment", pay_id, "2024-06-14", 0, nullptr, 0})}});
  EXPECT_EQ(balance_due(a), 100);
  // The reference was sent as " 77 " and must appear trimmed in the description.
  EXPECT_NE(text("SELECT description FROM journal_entries WHERE id = ?1", r["journal_entry_id"].get<std::int64_t>())
                .value_or("")
                .find("Returned check 77 (invoice "),
            std::string::npos);
  EXPECT_NE(refused("record_returned_check", {{"request", json::array({"payment", pay_id, "2024-06-14", 0, nullptr, 0})}})
                .find("This check has already been returned."),
            std::string::npos);
  // A return is stored as a payment row of its own that points to the original. That row looks
  // like a payment, so it has to be turned away when someone tries to return it.
  const auto return_row = integer("SELECT id FROM payments WHERE returns_payment_id = ?1", pay_id);
  EXPECT_NE(refused("record_returned_check", {{"request", json::array({"payment", return_row, "2024-06-14", 0, nullptr, 0})}})
                .find("This row already records a returned check."),
            std::string::npos);
  ok("undo_returned_check", {{"sourceType", "payment"}, {"sourceId", pay_id}});
  EXPECT_EQ(balance_due(a), 0);
}

}  // namespace
}  // namespace velquorn::test
