// Vendor credits and prepayments: issued, listed, applied to bills, refunded and voided.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "credits/credits_fixture.h"
#include "services/reports/report_service.h"

namespace velquorn::test {
namespace {

// Drives vendor credits and prepayments through their commands and checks the credit row, the
// bill, the stock and the journal after each step. The helpers build argument objects with June
// 2024 dates, and the two small readers fetch a single column of a credit. A credit's amount is
// used up by applications to bills and by refunds, so most expected numbers follow from amount
// less applied less refunded. Refusal tests take a footprint first and compare it after the
// refused call.
class VendorCreditsTest : public CreditsTest {
 protected:
  json plain(double amount, json extra = json::object()) {
    json c = {{"vendor_id", supplier}, {"credit_date", "2024-06-05"}, {"amount", amount}};
    c.update(extra);
    return c;
  }
  // The amount is sent as 0 because an itemised credit takes its total from the lines.
  json itemised(json lines, json extra = json::object()) {
    json c = {{"vendor_id", supplier}, {"credit_date", "2024-06-05"}, {"amount", 0}, {"lines", std::move(lines)}};
    c.update(extra);
    return c;
  }
  // Returns 0 when the reply is not an integer, so a failed command shows up in the checks that
  // follow instead of as an exception from get().
  std::int64_t prepay(double amount, json extra = json::object()) {
    json p = {{"vendor_id", supplier}, {"date", "2024-06-04"}, {"amount", amount}, {"bank_account_id", bank},
              {"payment_method", "check"}};
    p.update(extra);
    auto id = ok("record_vendor_prepayment", {{"prepayment", p}});
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }
  // The column name is put into the SQL text because a bound parameter can stand for a value but
  // not for a column; the id stays bound.
  double field(std::int64_t id, std::string_view column) {
    return real(fmt::format("SELECT {} FROM vendor_credits WHERE id = ?1", column), id);
  }
  // Turns an SQL NULL into the word "NULL", so a test can tell it from an empty string.
  std::string word(std::int64_t id, std::string_view column) {
    return text(fmt::format("SELECT {} FROM vendor_credits WHERE id = ?1", column), id).value_or("NULL");
  }
  json apply(std::int64_t credit, std::int64_t bill_id, double amount) {
    return {{"creditId", credit}, {"billId", bill_id}, {"amount", amount}};
  }
  // The null bank account leaves the choice to the command, which then uses account 1010; a test
  // that wants another account overrides it.
  json refund(std::int64_t credit, double amount, json extra = json::object()) {
    json r = {{"creditId", credit}, {"amount", amount}, {"refundDate", "2024-06-12"}, {"bankAccountId", nullptr}};
    r.update(extra);
    return r;
  }
};

TEST_F(VendorCreditsTest, IssueRefusalsWriteNothing) {
  // The product itself stays. Its id plus 50 serves below as an id that no product has.
  const auto gone = product("Gone", true, 1);
  // Closes the books up to the end of March. The default credit date in June stays open, so the
  // other cases are refused for their own reasons and not for the date.
  exec("UPDATE company_settings SET period_closed_through = '2024-03-31' WHERE id = 1");
  struct Case {
    const char* name;
    json credit;
    std::string error;
  };
  // A cost of zero is allowed on a line, so the "every cost zero" case passes the line checks and
  // is refused for its total of 0. A negative cost is refused at the line, by its description.
  const std::vector<Case> cases = {
      {"zero amount", plain(0), "Validation error: Credit amount must be positive"},
      {"zero quantity", itemised(json::array({{{"description", "Box"}, {"quantity", 0}, {"unit_cost", 2}}})),
       "Validation error: \"Box\": enter how many were sent back"},
      {"negative cost", itemised(json::array({{{"description", "Box"}, {"quantity", 1}, {"unit_cost", -2}}})),
       "Validation error: \"Box\": the cost cannot be negative"},
      {"missing product",
       itemised(json::array({{{"description", "Box"}, {"quantity", 1}, {"unit_cost", 2}, {"product_id", gone + 50}}})),
       "Validation error: \"Box\": that product no longer exists"},
      {"every cost zero", itemised(json::array({{{"description", "Box"}, {"quantity", 3}, {"unit_cost", 0}}})),
       "Validation error: Credit amount must be positive"},
      {"closed period", plain(10, {{"credit_date", "2024-02-01"}}), "a vendor credit dated 2024-02-01"},
  };
  const auto before = footprint();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto err = refused("issue_vendor_credit", {{"credit", c.credit}});
    // Searches for a part of the message, since the closed-period case lists just the words that
    // name the document and its date.
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_EQ(footprint(), before);
  }
}

TEST_F(VendorCreditsTest, PlainAndItemisedCredits) {
  // The status, applied amount and prepayment flag sent here must not reach the row: a new credit
  // starts open, with nothing applied, as an ordinary credit. The amount 12.345 is rounded to
  // 12.35.
  const auto plain_id = vendor_credit(plain(12.345, {{"status", "void"}, {"applied_amount", 5}, {"is_prepayment", true}}));
  EXPECT_EQ(word(plain_id, "credit_number"), "VC-1001");
  EXPECT_DOUBLE_EQ(field(plain_id, "amount"), 12.35);
  EXPECT_EQ(word(plain_id, "status"), "open");
  EXPECT_DOUBLE_EQ(field(plain_id, "applied_amount"), 0);
  EXPECT_EQ(integer("SELECT is_prepayment FROM vendor_credits WHERE id = ?1", plain_id), 0);
  EXPECT_EQ(integer("SELECT expense_account_id FROM vendor_credits WHERE id = ?1", plain_id), account("6400"));

  // The ream has stock tracking and an account of its own, 6000; the sample has neither, so it
  // shows the default account and the untouched stock.
  const auto tracked = product("Ream", true, 10, account("6000"));
  const auto untracked = product("Sample", false, 0);
  const auto id = vendor_credit(itemised(json::array(
      {{{"product_id", tracked}, {"description", "Ream"}, {"quantity", 2}, {"unit_cost", 4.5}},
       {{"product_id", untracked}, {"description", "Sample"}, {"quantity", 1}, {"unit_cost", 0.125}},
       {{"description", "Freight"}, {"quantity", 1}, {"unit_cost", 3}}})));
  // 2 x 4.50 + 0.125 + 3 = 12.125, kept as 12.13.
  EXPECT_DOUBLE_EQ(field(id, "amount"), 12.13);
  // Sending back 2 of 10 leaves 8. The untracked product stays at 0 instead of going to -1.
  EXPECT_EQ(on_hand(tracked), 8);
  EXPECT_EQ(on_hand(untracked), 0);
  EXPECT_EQ(text("SELECT notes FROM stock_adjustments WHERE reference_type = 'vendor_credit'"),
            "Returned to vendor \u2014 credit VC-1002");
  // 6000 for the ream, 5000 (the default) for the sample and the freight, ordered by account id.
  const auto entry = integer("SELECT journal_entry_id FROM vendor_credits WHERE id = ?1", id);
  // Lines are grouped by account: 9.00 on 6000, 3.13 on 5000 for sample and freight together, and
  // the balancing 12.13. Posting per credit line would give four.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1", entry), 3);
  EXPECT_DOUBLE_EQ(real("SELECT credit_amount FROM journal_entry_lines WHERE journal_entry_id = ?1 AND account_id = ?2",
                        entry, account("5000")),
                   3.13);

  // A null vendor lists the credits without a vendor filter, with the later one first. The size is
  // asserted before the list is indexed.
  const auto listed = ok("list_vendor_credits", {{"vendorId", nullptr}});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["id"], id);
  EXPECT_EQ(listed[0]["lines"].size(), 3u);
  EXPECT_EQ(listed[0]["vendor_name"], "Harbor Paper");
  EXPECT_TRUE(listed[1]["lines"].empty());
  EXPECT_FALSE(listed[1]["is_prepayment"].get<bool>());
}

// A plain credit with no account of its own or on the vendor falls to the office supplies
// account: by its role wherever it was renumbered, by its default number where no account holds
// the role, and refused where neither is found.
TEST_F(VendorCreditsTest, APlainCreditFindsItsAccountByRoleThenByNumber) {
  // The id is fetched before the renumbering; looking up 6400 afterwards would find the new
  // Postage account.
  const auto supplies = account("6400");
  exec("UPDATE vendors SET default_expense_account_id = NULL");
  // Renumbering the supplies account and giving 6400 to Postage makes the two lookups disagree, so
  // the result shows which one was used.
  ok("update_account", {{"account", {{"id", supplies}, {"account_number", "6410"}, {"name", "Supplies"},
                                     {"account_type_id", 15}}}});
  const auto postage = ok("create_account", {{"account", {{"account_number", "6400"}, {"name", "Postage"},
                                                           {"account_type_id", 15}}}})["id"]
                           .get<std::int64_t>();
  const auto by_role = vendor_credit(plain(10));
  EXPECT_EQ(integer("SELECT expense_account_id FROM vendor_credits WHERE id = ?1", by_role), supplies);

  // With the role gone, the number decides, and 6400 now belongs to Postage.
  exec("UPDATE accounts SET system_role = NULL WHERE system_role = 'office_supplies'");
  const auto by_number = vendor_credit(plain(10));
  EXPECT_EQ(integer("SELECT expense_account_id FROM vendor_credits WHERE id = ?1", by_number), postage);

  // Now neither the role nor the number finds an account, so the credit is refused instead of
  // being posted to some other account.
  exec("UPDATE accounts SET account_number = '6420' WHERE account_number = '6400'");
  const auto err = refused("issue_vendor_credit", {{"credit", plain(10)}});
  EXPECT_NE(err.find("Choose the expense account this credit reduces."), std::string::npos) << err;
}

TEST_F(VendorCreditsTest, ApplyingChecksTheBillInsideOneTransaction) {
  const auto credit = vendor_credit(plain(100));
  const auto other_vendor = vendor("Elsewhere");
  const auto theirs = bill(other_vendor, 50);
  // Dated after the credit on purpose, for the check of the application date further down.
  const auto small = bill(supplier, 40, "2024-06-09");
  const auto paid = bill(supplier, 10);
  // Uses 10 of the 100, so 90 is left for the cases below.
  ok("apply_vendor_credit", apply(credit, paid, 10));
  ASSERT_EQ(bill_status(paid), "paid");
  struct Case {
    const char* name;
    json args;
    std::string error;
  };
  // 40.006 rounds to 40.01, one cent above the bill's 40. The 500 bill is large enough that 90.01
  // can fail just on the credit's remaining 90. That bill is created while this list is built, so
  // the footprint has to be taken after it.
  const std::vector<Case> cases = {
      {"zero", apply(credit, small, 0), "Validation error: Apply amount must be positive"},
      {"missing credit", apply(999, small, 1), "Not found: Vendor credit 999 not found"},
      {"another vendor's bill", apply(credit, theirs, 5), "aren't the same vendor's."},
      {"paid bill", apply(credit, paid, 1), "isn't open to take a credit."},
      {"above the bill", apply(credit, small, 40.006), "Validation error: Amount exceeds the bill's balance"},
      {"above the credit", apply(credit, bill(supplier, 500), 90.01),
       "Validation error: Amount exceeds the credit's remaining balance"},
  };
  const auto before = footprint();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto err = refused("apply_vendor_credit", c.args);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_EQ(footprint(), before);
  }
  // 40.004 rounds to 40.00 and is accepted, the counterpart of the refused 40.006.
  ok("apply_vendor_credit", apply(credit, small, 40.004));
  EXPECT_DOUBLE_EQ(bill_balance(small), 0);
  EXPECT_EQ(bill_status(small), "paid");
  // The application carries the bill's date, which is later than the credit's 2024-06-05.
  EXPECT_EQ(text("SELECT applied_date FROM vendor_credit_applications WHERE bill_id = ?1", small), "2024-06-09");
  // 10 + 40 applied out of 100; the credit stays open because 50 is left.
  EXPECT_DOUBLE_EQ(field(credit, "applied_amount"), 50);
  EXPECT_EQ(word(credit, "status"), "open");
}

TEST_F(VendorCreditsTest, PrepaymentAppliedRefundedAndVoided) {
  // 20.125 is rounded to 20.13. The blanks around the reference are trimmed before it goes into
  // the journal text as the check number.
  const auto pre = prepay(20.125, {{"reference_number", " 501 "}, {"memo", "Deposit on order 4471"}});
  EXPECT_EQ(word(pre, "credit_number"), "PRE-1001");
  EXPECT_DOUBLE_EQ(field(pre, "amount"), 20.13);
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE source_type = 'vendor_prepayment'"),
            "Check #501 \u2014 Prepayment PRE-1001 \u2014 Harbor Paper (Deposit on order 4471)");
  EXPECT_DOUBLE_EQ(posted("1020"), -20.13);
  // An ordinary credit with its own number, placed between two prepayments to show that the PRE-
  // series goes on to 1002 regardless.
  vendor_credit(plain(5, {{"credit_number", "X-9000"}}));
  // Blank reference and memo count as not given, so the notes are stored as NULL.
  const auto second = prepay(10, {{"reference_number", "  "}, {"memo", " "}, {"payment_method", "bank_transfer"}});
  EXPECT_EQ(word(second, "credit_number"), "PRE-1002");
  EXPECT_EQ(word(second, "notes"), "NULL");

  const auto b = bill(supplier, 15);
  ok("apply_vendor_credit", apply(pre, b, 15));
  EXPECT_EQ(bill_status(b), "paid");
  // The 15 already applied blocks the void, and the message states both amounts that stand in the
  // way.
  EXPECT_NE(refused("void_vendor_prepayment", {{"creditId", pre}})
                .find("Prepayment PRE-1001 has been applied to bills or refunded (15.00 applied, 0.00 refunded)."),
            std::string::npos);
  // 20.13 - 15 = 5.13, exactly what is left. A refund that uses up the credit sets its status to
  // refunded, even though most of it went to a bill.
  ok("refund_vendor_credit", refund(pre, 5.13, {{"bankAccountId", bank}}));
  EXPECT_EQ(word(pre, "status"), "refunded");
  // -20.13 for the first prepayment, -10 for the second and +5.13 for the refund.
  EXPECT_DOUBLE_EQ(posted("1020"), -25);
  EXPECT_NE(refused("refund_vendor_credit", refund(pre, 0.01)).find("Only 0.00 of this credit is still outstanding"),
            std::string::npos);

  // Voiding the bill gives the prepayment's applied part back.
  ok("void_bill", {{"id", b}});
  // Just the applied 15 comes back. The status leaves refunded for open, since that part can be
  // used again.
  EXPECT_DOUBLE_EQ(field(pre, "applied_amount"), 0);
  EXPECT_EQ(word(pre, "status"), "open");

  // The second prepayment has been neither applied nor refunded, so it may be voided.
  ok("void_vendor_prepayment", {{"creditId", second}});
  EXPECT_EQ(word(second, "status"), "void");
  const auto reversals = integer("SELECT COUNT(*) FROM journal_entries WHERE reverses_entry_id IS NOT NULL");
  // Voiding twice is accepted but must not post a second reversal, hence the count taken before
  // it.
  ok("void_vendor_prepayment", {{"creditId", second}});
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE reverses_entry_id IS NOT NULL"), reversals);
  EXPECT_EQ(refused("refund_vendor_credit", refund(second, 1)), "Validation error: That credit has been voided.");
  // An existing credit that isn't a prepayment is refused for its kind; an unknown id gets the
  // not-found text instead.
  const auto ordinary = vendor_credit(plain(3));
  EXPECT_EQ(refused("void_vendor_prepayment", {{"creditId", ordinary}}),
            "Validation error: Only a prepayment can be voided here.");
  EXPECT_EQ(refused("void_vendor_prepayment", {{"creditId", 4040}}), "Not found: vendor credit 4040 not found");
}

TEST_F(VendorCreditsTest, RefundsOfCreditsCountOnTheCashBasisWhenTheMoneyMoves) {
  // A vendor credit of 100 on an expense, 40 of it refunded on the 12th; a customer credit of 60
  // on an income account, 25 of it refunded on the 13th.
  const auto expense = account("6400");
  // Left unapplied, so the refund is the one movement of money that the cash basis can see.
  const auto credit = vendor_credit(plain(100, {{"expense_account_id", expense}}));
  ok("refund_vendor_credit", refund(credit, 40));
  const auto memo = customer_credit({{"customer_id", acme}, {"credit_date", "2024-06-03"}, {"amount", 60},
                                     {"income_account_id", account("4100")}});
  ok("refund_customer_credit", {{"refund", {{"credit_id", memo},
                                            {"amount", 25},
                                            {"refund_date", "2024-06-13"},
                                            {"bank_account_id", bank},
                                            {"method", "check"}}}});
  // Gives 0 for an account that has no line, so a missing line fails the comparison below instead
  // of crashing.
  const auto line_of = [](const std::vector<report_service::ReportLine>& lines, const char* number) {
    for (const auto& l : lines)
      if (l.account_number == number) return l.balance;
    return 0.0;
  };
  // The last argument selects the cash basis. Both refunds show as negative amounts, since they
  // reduce the expense and the income.
  auto cash = report_service::build_profit_loss(*db, "2024-06-01", "2024-06-30", true);
  ASSERT_TRUE(cash) << cash.error().to_string();
  EXPECT_NEAR(line_of(cash->expenses, "6400"), -40, 1e-9) << "the credit itself moved no money";
  EXPECT_NEAR(line_of(cash->revenue, "4100"), -25, 1e-9);
  // On the accrual basis the full 100 and 60 count at the credit dates, and the refunds add
  // nothing: counting them too would give -140 and -85.
  auto accrual = report_service::build_profit_loss(*db, "2024-06-01", "2024-06-30", false);
  ASSERT_TRUE(accrual);
  EXPECT_NEAR(line_of(accrual->expenses, "6400"), -100, 1e-9);
  EXPECT_NEAR(line_of(accrual->revenue, "4100"), -60, 1e-9);
  // A refund dated outside the period counts in its own.
  auto may = report_service::build_profit_loss(*db, "2024-05-01", "2024-05-31", true);
  ASSERT_TRUE(may);
  EXPECT_TRUE(may->expenses.empty() && may->revenue.empty());
}

TEST_F(VendorCreditsTest, RefundsAddUpAndDefaultToChecking) {
  const auto credit = vendor_credit(plain(100));
  // No bank account given, so this 30 goes to 1010; the next refund names its account.
  ok("refund_vendor_credit", refund(credit, 30));
  ok("refund_vendor_credit", refund(credit, 20, {{"bankAccountId", bank}, {"refundDate", "2024-06-13"}}));
  // Refunded amounts add up on the credit row, but its date and account hold just the latest
  // refund. The history of both is in the journal, with one entry for each refund.
  EXPECT_DOUBLE_EQ(field(credit, "refunded_amount"), 50);
  EXPECT_EQ(word(credit, "refund_date"), "2024-06-13");
  EXPECT_EQ(integer("SELECT refund_account_id FROM vendor_credits WHERE id = ?1", credit), bank);
  EXPECT_DOUBLE_EQ(posted("1010"), 30);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'vendor_credit_refund' AND source_id = ?1",
                    credit),
            2);
  // 100 with 50 refunded: 50 more can be applied, and the credit stays open with nothing left.
  const auto b = bill(supplier, 80);
  // 100 - 50 refunded - 50 applied leaves 0. Using up the credit by an application keeps it open,
  // whereas a refund that uses it up marks it refunded.
  ok("apply_vendor_credit", apply(credit, b, 50));
  EXPECT_EQ(word(credit, "status"), "open");
  // The amount is checked before what is left, so a refund of 0 gets this text even though the
  // credit is used up.
  EXPECT_EQ(refused("refund_vendor_credit", refund(credit, 0)), "Validation error: Refund amount must be positive");
  exec("UPDATE company_settings SET period_closed_through = '2024-06-30' WHERE id = 1");
  // Dated after the closed period so that it can be issued; its refund keeps the default date of
  // 2024-06-12, which lies inside.
  const auto fresh = vendor_credit(plain(10, {{"credit_date", "2024-07-02"}}));
  const auto mid = footprint();
  EXPECT_NE(refused("refund_vendor_credit", refund(fresh, 5)).find("a vendor credit refund dated 2024-06-12"),
            std::string::npos);
  EXPECT_EQ(footprint(), mid);
}

}  // namespace
}  // namespace velquorn::test
