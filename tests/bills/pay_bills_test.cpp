// Pay Bills: one payment per vendor with check numbers and discounts, its refusals, removing a
// payment again, the bills still to pay and their discount offers.
#include <fmt/format.h>

#include "bills/bills_fixture.h"

namespace velquorn::test {
namespace {

using PayBillsTest = BillsTest;

// Merges extra last, key by key at the top level, so a test can add fields or replace a default; a
// refusal case below swaps payment_date for "June" this way.
json request(std::vector<json> bills, json extra = json::object()) {
  json r = {{"payment_date", "2024-06-12"}, {"bills", bills}};
  r.update(extra);
  return r;
}

TEST_F(PayBillsTest, ThreeVendorsGetConsecutiveChecksAndOnePaymentCanBeRemoved) {
  // Account 1015 is named explicitly so its postings stand apart from 1010, which takes the money
  // when a request names no bank account.
  const auto bank = bank_account("1015");
  const auto zeta = vendor("Zeta Tools");
  const auto beta = vendor("Beta Parts");
  const auto b1 = create(bill(zeta, {line("a", 1, 100)}));
  const auto b2 = create(bill(acme, {line("b", 1, 50)}));
  const auto b3 = create(bill(acme, {line("c", 1, 30)}));
  const auto b4 = create(bill(beta, {line("d", 1, 80)}));
  // Acme's two bills make one payment of 48 + 10 = 58 with a discount of 2. Beta's 80 and Zeta's
  // 100 bring the cash to 238. No payment_method is given, and the payments still receive check
  // numbers.
  auto paid = ok("pay_bills", {{"request", request({{{"bill_id", b1["id"]}, {"amount", 100}},
                                                    {{"bill_id", b2["id"]}, {"amount", 48}, {"discount", 2}},
                                                    {{"bill_id", b3["id"]}, {"amount", 10}},
                                                    {{"bill_id", b4["id"]}, {"amount", 80}}},
                                                   {{"bank_account_id", bank}, {"first_check_number", "0099"}})}});
  // Stops the test here on a wrong count, because the lines below index up to paid[2].
  ASSERT_EQ(paid.size(), 3u);
  // Vendors in name order: Acme, Beta, Zeta.
  EXPECT_EQ(paid[0]["vendor_name"], "Acme Supply");
  // The number is text with a width to keep: "0099" stays four characters and its successor is
  // "0100", not "100".
  EXPECT_EQ(paid[0]["check_number"], "0099");
  EXPECT_EQ(paid[1]["check_number"], "0100");
  EXPECT_EQ(paid[2]["check_number"], "0101");
  // Payment numbers run in the same vendor order as the checks, and count separately from them.
  EXPECT_EQ(paid[0]["payment_number"], "BP-1000");
  EXPECT_EQ(paid[2]["payment_number"], "BP-1002");
  // The amount is the cash alone. The discount is kept beside it, so 60 of debt is settled by a
  // check for 58.
  EXPECT_DOUBLE_EQ(paid[0]["amount"].get<double>(), 58);
  EXPECT_DOUBLE_EQ(paid[0]["discount_total"].get<double>(), 2);
  EXPECT_EQ(paid[0]["lines"].size(), 2u);
  // The discount counts towards settling a bill: 48 + 2 covers all 50. The next bill got 10 of its
  // 30 and so stays partial.
  EXPECT_EQ(load(b2["id"])["status"], "paid");
  EXPECT_EQ(load(b3["id"])["status"], "partial");
  // Money leaving the bank posts as a negative: 58 + 80 + 100 = 238. The discount of 2 goes to
  // 5100 with the same sign, as a credit.
  EXPECT_DOUBLE_EQ(posted("1015"), -238);
  EXPECT_DOUBLE_EQ(posted("5100"), -2);
  // Acme's two bills share one journal entry. Two of its lines are the 58 from the bank and the
  // discount of 2; for the entry to balance, the third carries 60.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1",
                    paid[0]["journal_entry_id"].get<std::int64_t>()),
            3);
  // The description lists the bills in the order requested, so a change to how bills are grouped
  // under a vendor can show up here.
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", paid[0]["journal_entry_id"].get<std::int64_t>()),
            fmt::format("Check #0099 — Acme Supply: {}, {}", b2["bill_number"].get<std::string>(),
                        b3["bill_number"].get<std::string>()));
  // The bill's own removal refuses a Pay Bills row and names the check.
  const auto row = integer("SELECT id FROM bill_payments WHERE bill_id = ?1", b2["id"].get<std::int64_t>());
  EXPECT_EQ(refused("delete_bill_payment", {{"paymentId", row}}),
            "Validation error: This is part of check #0099, which paid more than one bill. Remove it from "
            "Pay Bills instead.");
  // The same check number again on this account is refused whole.
  const auto b5 = create(bill(acme, {line("e", 1, 5)}));
  // 0100 went to Beta and this bill is Acme's, so the clash is judged by bank account and not by
  // vendor. The count that follows shows that no fourth payment was kept.
  EXPECT_EQ(refused("pay_bills", {{"request", request({{{"bill_id", b5["id"]}, {"amount", 5}}},
                                                     {{"bank_account_id", bank}, {"first_check_number", "0100"}})}}),
            "Validation error: Check #0100 has already been written on this account. Start from a different number.");
  EXPECT_EQ(count("vendor_payments"), 3);

  // Undoes Acme's whole check: both bills, the discount and the bank posting. The assertions below
  // take these one by one.
  ok("delete_vendor_payment", {{"id", paid[0]["id"]}});
  EXPECT_EQ(count("vendor_payments"), 2);
  // Back to unpaid and not partial, which shows that the discount of 2 was taken back along with
  // the 48.
  EXPECT_EQ(load(b2["id"])["status"], "unpaid");
  EXPECT_DOUBLE_EQ(load(b3["id"])["balance_due"].get<double>(), 30);
  EXPECT_DOUBLE_EQ(posted("5100"), 0);
  // -238 + 58 = -180, leaving just Beta's 80 and Zeta's 100.
  EXPECT_DOUBLE_EQ(posted("1015"), -180);
  EXPECT_EQ(refused("get_vendor_payment", {{"id", paid[0]["id"]}}),
            fmt::format("Not found: Bill payment {} not found", paid[0]["id"].get<std::int64_t>()));
  // A null vendor means all vendors, and two payments remain. One row comes back, so a limit of -5
  // acts as a limit of one and neither fails nor lifts the limit.
  EXPECT_EQ(ok("get_vendor_payments", {{"vendorId", nullptr}, {"limit", -5}}).size(), 1u);
}

TEST_F(PayBillsTest, RefusalsWriteNothing) {
  rate("EUR", "USD", 1.1, "2024-01-01");
  const auto b = create(bill(acme, {line("a", 1, 100)}));
  const auto v = create(bill(acme, {line("v", 1, 10)}));
  // The voided bill still exists, so its refusal must differ from the one for the unknown id 999.
  ok("void_bill", {{"id", v["id"]}});
  const auto eur = create(bill(acme, {line("e", 1, 10)}, {{"currency_code", "EUR"}}));
  // Lone has a single bill, so a discount without cash leaves its check at zero. The rule works
  // per vendor: the next test accepts the same entry where another bill of that vendor is paid.
  const auto lone = vendor("Lone");
  const auto lb = create(bill(lone, {line("l", 1, 10)}));
  struct Case {
    json req;
    std::string message;
  };
  // Amounts are rounded to cents before they are judged: 0.004 becomes 0, and the request then
  // counts as having no bills. 100.01 against 100.00 is refused for a single cent. The "June" row
  // fails while the arguments are read, hence its different opening.
  const Case cases[] = {
      {request({}), "Validation error: Choose at least one bill to pay"},
      {request({{{"bill_id", b["id"]}, {"amount", 0.004}}}), "Validation error: Choose at least one bill to pay"},
      {request({{{"bill_id", b["id"]}, {"amount", -1}}}), "Validation error: A payment or discount can't be negative"},
      {request({{{"bill_id", b["id"]}, {"amount", 1}}, {{"bill_id", b["id"]}, {"amount", 1}}}),
       "Validation error: The same bill is listed twice"},
      {request({{{"bill_id", 999}, {"amount", 1}}}), "Validation error: Bill 999 no longer exists"},
      {request({{{"bill_id", v["id"]}, {"amount", 1}}}),
       fmt::format("Validation error: Bill {} is void", v["bill_number"].get<std::string>())},
      {request({{{"bill_id", eur["id"]}, {"amount", 1}}}),
       fmt::format("Validation error: Bill {} is in EUR. Pay it from the bill, so the exchange difference posts.",
                   eur["bill_number"].get<std::string>())},
      {request({{{"bill_id", b["id"]}, {"amount", 100.01}}}),
       fmt::format("Validation error: 100.01 is more than the 100.00 still owed on bill {}",
                   b["bill_number"].get<std::string>())},
      {request({{{"bill_id", lb["id"]}, {"amount", 0}, {"discount", 1}}}),
       "Validation error: Nothing would be paid to Lone — only discounts. Enter what's being paid."},
      {request({{{"bill_id", b["id"]}, {"amount", 1}}}, {{"first_check_number", "12a"}}),
       "Validation error: Enter the number printed on the first check (digits only)."},
      {request({{{"bill_id", b["id"]}, {"amount", 1}}}, {{"first_check_number", "1234567890123"}}),
       "Validation error: Enter the number printed on the first check (digits only)."},
      {request({{{"bill_id", b["id"]}, {"amount", 1}}}, {{"payment_date", "June"}}),
       "invalid args `request` for command `pay_bills`: Payment date must be a date written YYYY-MM-DD, not \"June\"."},
  };
  // Taken after the setup, since the bills and the void may have posted entries of their own. The
  // check is therefore against this count and not zero.
  const auto entries = count("journal_entries");
  // All cases run against the same data, so a request that got through would also upset the counts
  // below. The dumped request tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(refused("pay_bills", {{"request", c.req}}), c.message) << c.req.dump();
  EXPECT_EQ(count("vendor_payments"), 0);
  EXPECT_EQ(count("bill_payments"), 0);
  EXPECT_EQ(count("journal_entries"), entries);
}

TEST_F(PayBillsTest, MethodsOtherThanCheckGetNoNumbersAndADiscountRidesWithAPaidBill) {
  const auto b = create(bill(acme, {line("a", 1, 100)}));
  const auto c = create(bill(acme, {line("c", 1, 20)}));
  // Three rules in one request: 10.004 rounds to 10.00, a discount without cash passes because the
  // same vendor's other bill is paid, and the second entry for the last bill, all zeros, is
  // dropped instead of being refused as a duplicate.
  auto paid = ok("pay_bills", {{"request", request({{{"bill_id", b["id"]}, {"amount", 10.004}},
                                                    {{"bill_id", c["id"]}, {"amount", 0}, {"discount", 1}},
                                                    {{"bill_id", c["id"]}, {"amount", 0}}},
                                                   {{"payment_method", "Check"}, {"first_check_number", "5"}})}});
  ASSERT_EQ(paid.size(), 1u);
  // The method is matched with its case: "Check" is stored as written but is not the check method,
  // so the first_check_number sent with it is ignored.
  EXPECT_TRUE(paid[0]["check_number"].is_null());
  EXPECT_EQ(paid[0]["payment_method"], "Check");
  EXPECT_DOUBLE_EQ(paid[0]["amount"].get<double>(), 10);
  // With no bank_account_id in the request, the payment is posted to 1010.
  EXPECT_DOUBLE_EQ(posted("1010"), -10);
  // 20 less the discount of 1, with no cash paid on this bill.
  EXPECT_DOUBLE_EQ(load(c["id"])["balance_due"].get<double>(), 19);
}

TEST_F(PayBillsTest, BillsToPayCarryTheVendorsDiscountOffer) {
  rate("EUR", "USD", 1.1, "2024-01-01");
  const auto termed = vendor("Termed", {{"discount_percent", 2}, {"discount_days", 10}});
  // Owes 1000 + 80 tax = 1080, but the offer is 2% of the 1000 before tax, which is 20. Ten days
  // from 2024-06-10 gives 2024-06-20.
  const auto fresh = create(bill(termed, {line("x", 1, 1000)}, {{"tax_amount", 80}, {"bill_date", "2024-06-10"}}));
  const auto stale = create(bill(termed, {line("y", 1, 1000)}, {{"tax_amount", 80}, {"bill_date", "2024-06-01"}, {"due_date", "2024-06-20"}}));
  // Leaves 1080 - 1065 = 15 owed, less than the 20 that the terms would give.
  pay(stale["id"], 1065);
  const auto eur = create(bill(termed, {line("z", 1, 10)}, {{"currency_code", "EUR"}, {"due_date", "2024-06-25"}}));
  const auto paid = create(bill(acme, {line("p", 1, 5)}));
  pay(paid["id"], 5);

  auto rows = ok("get_bills_to_pay", {{"vendorId", nullptr}});
  // The fully paid bill is missing. The rows come by due date: June 20, June 25, then the bill
  // created without one.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["id"], stale["id"]);
  EXPECT_DOUBLE_EQ(rows[0]["discount"]["amount"].get<double>(), 15);  // capped at what is owed
  EXPECT_EQ(rows[0]["discount"]["pay_by"], "2024-06-11");
  EXPECT_EQ(rows[0]["discount"]["still_available"], false);  // the clock reads 2024-06-15
  EXPECT_EQ(rows[1]["foreign_currency"], "EUR");
  // The bill in EUR is listed, but carries no offer although its vendor has discount terms.
  EXPECT_TRUE(rows[1]["discount"].is_null());
  EXPECT_EQ(rows[2]["id"], fresh["id"]);
  EXPECT_DOUBLE_EQ(rows[2]["discount"]["amount"].get<double>(), 20);
  EXPECT_EQ(rows[2]["discount"]["pay_by"], "2024-06-20");
  EXPECT_EQ(rows[2]["discount"]["still_available"], true);
  EXPECT_EQ(ok("get_bills_to_pay", {{"vendorId", acme}}).size(), 0u);

  struct Case {
    json terms;
    bool offered;
  };
  // Both terms must be set and the percentage above zero. Zero days is a real term, not a missing
  // one: the offer then ends on the bill date itself.
  const Case cases[] = {
      {{{"discount_percent", 2}, {"discount_days", nullptr}}, false},
      {{{"discount_percent", nullptr}, {"discount_days", 10}}, false},
      {{{"discount_percent", 0}, {"discount_days", 10}}, false},
      {{{"discount_percent", 2}, {"discount_days", 0}}, true},
  };
  for (const auto& c : cases) {
    // Each case sets both fields on a freshly read record, so nothing carries over from the case
    // before it.
    auto v = ok("get_vendor", {{"id", termed}});
    v.update(c.terms);
    ok("update_vendor", {{"vendor", v}});
    // The offer follows the vendor's terms as they are now, not as they were when the bill was
    // made: this bill's pay_by was 2024-06-20 above and is 2024-06-10 under zero days. It is still
    // returned although the clock is past that date.
    auto offer = ok("get_bill_discount_offer", {{"billId", fresh["id"]}});
    EXPECT_EQ(!offer.is_null(), c.offered) << c.terms.dump();
    if (!offer.is_null()) {
      EXPECT_EQ(offer["pay_by"], "2024-06-10");
    }
  }
  // For a bill with nothing left to pay the answer is null, not a refusal.
  EXPECT_TRUE(ok("get_bill_discount_offer", {{"billId", paid["id"]}}).is_null());
}

}  // namespace
}  // namespace velquorn::test
