// Voiding the check that paid one bill, and the Pay Bills check that paid several: the reversal,
// the voiding rows, the bills owing again, and each refusal in its order.
#include <atomic>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bills/bills_fixture.h"
#include "services/banking/check_void_service.h"

namespace velquorn::test {
namespace {

using CheckVoidTest = BillsTest;

// The kind says which table the id belongs to: bill_payment for a row in bill_payments,
// vendor_payment for one in vendor_payments. The default date lies after the payment dates used
// here, 2024-06-10 and 2024-06-12, and the default memo is sent as JSON null.
json void_request(std::string_view kind, std::int64_t id, std::string_view date = "2024-06-20",
                  json memo = nullptr) {
  return {{"request", {{"kind", kind}, {"id", id}, {"void_date", date}, {"memo", memo}}}};
}

// A void adds to the records and deletes nothing: the payment of 100 stays, a second row of -100
// points back to it, and the reversal entry belongs to that second row. Paid is then 100 - 100 =
// 0, so the bill owes its 100 again.
TEST_F(CheckVoidTest, ASingleBillCheckIsReversedAndTheBillOwesAgain) {
  const auto bank = bank_account("1015");
  const auto b = create(bill(acme, {line("a", 1, 100)}));
  const std::int64_t bill_id = b["id"];
  // The spaces around the number are deliberate: the reversal's description must read #1042.
  const auto p = pay(bill_id, 100,
                     {{"payment_method", "check"}, {"reference_number", " 1042 "}, {"bank_account_id", bank}});
  ASSERT_EQ(load(bill_id)["status"], "paid");

  // One day before the payment date that pay() fills in by default. The refusal writes nothing, so
  // the same payment can be voided in the next step.
  EXPECT_EQ(refused("void_check", void_request("bill_payment", p, "2024-06-09")),
            "Validation error: A check can't be voided before it was written (2024-06-10).");
  // A memo of spaces counts as none, so the description ends with the bill number and has no
  // brackets.
  const json reversal = ok("void_check", void_request("bill_payment", p, "2024-06-20", "  "));
  ASSERT_TRUE(reversal.is_number_integer());
  const std::int64_t rev = reversal;
  const std::string bill_number = b["bill_number"];
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", rev),
            fmt::format("VOID: Check #1042 for Bill {}", bill_number));
  EXPECT_EQ(integer("SELECT vendor_id FROM journal_entries WHERE id = ?1", rev), acme);
  EXPECT_EQ(text("SELECT entry_date FROM journal_entries WHERE id = ?1", rev), "2024-06-20");
  // The check's credit of 100 and the reversal's debit cancel out in the bank account.
  EXPECT_DOUBLE_EQ(posted("1015"), 0);
  const auto after = load(bill_id);
  EXPECT_EQ(after["status"], "unpaid");
  EXPECT_DOUBLE_EQ(after["balance_due"].get<double>(), 100);
  const auto voiding = integer("SELECT id FROM bill_payments WHERE voids_payment_id = ?1", p);
  EXPECT_DOUBLE_EQ(real("SELECT amount FROM bill_payments WHERE id = ?1", voiding), -100);
  EXPECT_EQ(text("SELECT notes FROM bill_payments WHERE id = ?1", voiding), "Voided — payment of 2024-06-10");
  EXPECT_EQ(integer("SELECT journal_entry_id FROM bill_payments WHERE id = ?1", voiding), rev);
  // The original payment is logged as updated, once, although the money is carried by the new row.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE table_name = 'bill_payments' AND record_id = ?1 "
                    "AND action = 'UPDATE'",
                    p),
            1);

  // Each later attempt gets the first refusal that fits, and writes nothing.
  const auto entries = count("journal_entries");
  EXPECT_EQ(refused("void_check", void_request("bill_payment", p)),
            "Validation error: This payment has already been voided.");
  // The voiding row is itself a bill payment and could be picked by its id, so it has a refusal of
  // its own.
  EXPECT_EQ(refused("void_check", void_request("bill_payment", voiding)),
            "Validation error: This row already records a void.");
  EXPECT_EQ(count("journal_entries"), entries);
}

// With no reference number the description falls back on the payment's date, and the memo is
// trimmed before it goes in brackets. The second half shows a payment that can't be voided because
// voiding its bill has already refunded it.
TEST_F(CheckVoidTest, APaymentWithoutReferenceIsNamedByDateAndAVoidBillRefusesIt) {
  const auto b = create(bill(acme, {line("a", 1, 60)}));
  const std::int64_t bill_id = b["id"];
  const auto p = pay(bill_id, 20, {{"payment_method", "ach"}});
  const auto rev = ok("void_check", void_request("bill_payment", p, "2024-06-20", " bounced "));
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", rev.get<std::int64_t>()),
            fmt::format("VOID: Payment of 2024-06-10 for Bill {} (bounced)", b["bill_number"].get<std::string>()));

  // The bill still takes a payment here because voiding the first one, of 20, left it owing the
  // full 60.
  const auto q = pay(bill_id, 30, {{"payment_method", "ach"}, {"reference_number", "T-9"}});
  ok("void_bill", {{"id", bill_id}});
  EXPECT_EQ(refused("void_check", void_request("bill_payment", q)),
            fmt::format("Validation error: Bill {} was voided, which already refunded this payment.",
                        b["bill_number"].get<std::string>()));
}

// One check pays two bills of one vendor: 48 plus a discount of 2 settles the first, 30 the
// second. Voiding it must undo both shares and the discount in a single reversal.
TEST_F(CheckVoidTest, APayBillsCheckIsVoidedWholeAndEachBillOwesAgain) {
  const auto bank = bank_account("1015");
  const auto b1 = create(bill(acme, {line("a", 1, 50)}));
  const auto b2 = create(bill(acme, {line("b", 1, 30)}));
  const auto paid = ok("pay_bills", {{"request",
                                      {{"payment_date", "2024-06-12"},
                                       {"bank_account_id", bank},
                                       {"first_check_number", "0099"},
                                       {"bills", {{{"bill_id", b1["id"]}, {"amount", 48}, {"discount", 2}},
                                                  {{"bill_id", b2["id"]}, {"amount", 30}}}}}}});
  // Both bills belong to the same vendor, so they share one payment. The check must hold before
  // paid[0] is read.
  ASSERT_EQ(paid.size(), 1u);
  const std::int64_t vp = paid[0]["id"];
  const auto row = integer("SELECT id FROM bill_payments WHERE bill_id = ?1", b1["id"].get<std::int64_t>());
  // Voiding one bill's share would leave the rest of the check standing, so the request is refused
  // and the user is sent to the whole check.
  EXPECT_EQ(refused("void_check", void_request("bill_payment", row)),
            "Validation error: This is part of a check that paid several bills. Void that check from "
            "Pay Bills.");

  const auto rev = ok("void_check", void_request("vendor_payment", vp, "2024-06-20", " lost in the mail "));
  ASSERT_TRUE(rev.is_number_integer());
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", rev.get<std::int64_t>()),
            "VOID: Check #0099 to Acme Supply (lost in the mail)");
  EXPECT_EQ(text("SELECT voided_at FROM vendor_payments WHERE id = ?1", vp), "2024-06-20");
  // Two voiding rows, one for each bill, all tied to the same check and the same reversal entry.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bill_payments WHERE vendor_payment_id = ?1 AND journal_entry_id = ?2 "
                    "AND voids_payment_id IS NOT NULL",
                    vp, rev.get<std::int64_t>()),
            2);
  // The discount of 2 on the payment row is matched by -2 on its voiding row.
  EXPECT_DOUBLE_EQ(real("SELECT SUM(discount_amount) FROM bill_payments WHERE vendor_payment_id = ?1", vp), 0);
  EXPECT_EQ(load(b1["id"])["status"], "unpaid");
  // Owes 50 and not 48, because the discount is taken back along with the cash.
  EXPECT_DOUBLE_EQ(load(b1["id"])["balance_due"].get<double>(), 50);
  EXPECT_EQ(load(b2["id"])["status"], "unpaid");
  EXPECT_DOUBLE_EQ(posted("1015"), 0);
  EXPECT_DOUBLE_EQ(posted("5100"), 0);

  EXPECT_EQ(refused("void_check", void_request("vendor_payment", vp)),
            "Validation error: This check has already been voided.");
}

// Six threads race to void the same check, first a Pay Bills check and then a single payment.
// Whichever gets there first posts the reversal, and the other five must find the check already
// voided.
TEST_F(CheckVoidTest, ConcurrentVoidsOfOneCheckPostOneReversal) {
  const auto bank = bank_account("1015");
  const auto b1 = create(bill(acme, {line("a", 1, 50)}));
  const auto b2 = create(bill(acme, {line("b", 1, 40)}));
  const std::int64_t single = pay(b2["id"], 40, {{"payment_method", "check"}, {"reference_number", "77"}});
  const auto paid = ok("pay_bills", {{"request",
                                      {{"payment_date", "2024-06-12"},
                                       {"bank_account_id", bank},
                                       {"bills", {{{"bill_id", b1["id"]}, {"amount", 50}}}}}}});
  ASSERT_EQ(paid.size(), 1u);
  const std::int64_t vp = paid[0]["id"];
  for (const auto& [kind, id] : {std::pair<const char*, std::int64_t>{"vendor_payment", vp}, {"bill_payment", single}}) {
    std::atomic<int> voided = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
      threads.emplace_back([&, kind, id] {
        // Every thread builds its own request and calls the service directly, without going
        // through the command table. The shared state is the database and the counter, which is
        // atomic for that reason.
        models::VoidCheck r{kind, id, "2024-06-20", std::nullopt};
        if (check_void_service::void_written_check(*db, r)) ++voided;
      });
    // The threads use the counter by reference, so they must finish before it is read and before
    // it goes out of scope at the end of the pass.
    for (auto& t : threads) t.join();
    EXPECT_EQ(voided.load(), 1) << kind;
  }
  // Two checks with one bill each: one voiding row and one reversal apiece. A second void that got
  // through unreported would still show in these totals.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bill_payments WHERE voids_payment_id IS NOT NULL"), 2);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE reverses_entry_id IS NOT NULL"), 2);
}

// Voiding the second bill has already refunded its 30 of the check's 80. Reversing the whole check
// would refund that part twice, so the void is refused outright and not cut down to the first
// bill's 50.
TEST_F(CheckVoidTest, APayBillsCheckWithABillVoidedSinceIsRefused) {
  const auto bank = bank_account("1015");
  const auto b1 = create(bill(acme, {line("a", 1, 50)}));
  const auto b2 = create(bill(acme, {line("b", 1, 30)}));
  const auto paid = ok("pay_bills", {{"request",
                                      {{"payment_date", "2024-06-12"},
                                       {"bank_account_id", bank},
                                       {"bills", {{{"bill_id", b1["id"]}, {"amount", 50}},
                                                  {{"bill_id", b2["id"]}, {"amount", 30}}}}}}});
  ASSERT_EQ(paid.size(), 1u);
  const std::int64_t vp = paid[0]["id"];
  ok("void_bill", {{"id", b2["id"]}});
  // No check number was given for this payment, so the message names it by its payment number.
  EXPECT_EQ(refused("void_check", void_request("vendor_payment", vp)),
            fmt::format("Validation error: Bill {} was voided after {} to Acme Supply paid it, which already "
                        "refunded that part.",
                        b2["bill_number"].get<std::string>(), paid[0]["payment_number"].get<std::string>()));
  // The date is still null, so the refused void didn't mark the check.
  EXPECT_FALSE(text("SELECT voided_at FROM vendor_payments WHERE id = ?1", vp));
}

}  // namespace
}  // namespace velquorn::test
