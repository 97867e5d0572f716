// Opening invoices and bills: open documents for what was owed at the start date, posted against
// Opening Balance Equity (3900).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "credits/credits_fixture.h"

namespace velquorn::test {
namespace {

// Builds opening invoice and bill requests as JSON and sends them through the fixture's command
// helpers, then reads the results back by command and by SQL. The request builders hold valid
// defaults, so a test names just the fields it changes. One test compares a database footprint
// around refused requests. The other is one long sequence whose equity balance accumulates from
// step to step, so inserting or reordering a step changes the later expected totals.
class OpeningDocumentsTest : public CreditsTest {
 protected:
  // update() overwrites a default when the key matches, so {"amount", 0} replaces 250. The null
  // number leaves the numbering to the command.
  json invoice_request(json extra = json::object()) {
    json r = {{"customer_id", acme}, {"number", nullptr}, {"date", "2023-12-31"}, {"amount", 250}};
    r.update(extra);
    return {{"request", r}};
  }
  json bill_request(json extra = json::object()) {
    json r = {{"vendor_id", supplier}, {"number", nullptr}, {"date", "2023-12-31"}, {"amount", 90}};
    r.update(extra);
    return {{"request", r}};
  }
  // Read through the command, where equity is positive when more is owed to the books than by
  // them. The posted() helper shows the same account with the opposite sign.
  double equity() { return ok("get_opening_balances")["equity_balance"].get<double>(); }
};

TEST_F(OpeningDocumentsTest, RefusalsWriteNothing) {
  struct Case {
    const char* command;
    json args;
    std::string error;
  };
  // 0.004 rounds to 0.00 and so meets the same refusal as zero. A badly written date fails
  // earlier, while the arguments are decoded, which is why its text names the command and the
  // argument.
  const std::vector<Case> cases = {
      {"add_opening_invoice", invoice_request({{"amount", 0}}), "Validation error: Enter what was still owed on the invoice"},
      {"add_opening_invoice", invoice_request({{"amount", -3}}), "Validation error: Enter what was still owed on the invoice"},
      {"add_opening_invoice", invoice_request({{"amount", 0.004}}),
       "Validation error: Enter what was still owed on the invoice"},
      {"add_opening_invoice", invoice_request({{"date", "12/31/2023"}}),
       "invalid args `request` for command `add_opening_invoice`: Date must be a date written YYYY-MM-DD, not \"12/31/2023\"."},
      {"add_opening_bill", bill_request({{"amount", 0.004}}), "Validation error: Enter what was still owed on the bill"},
      {"add_opening_bill", bill_request({{"date", ""}}),
       "invalid args `request` for command `add_opening_bill`: Date must be a date written YYYY-MM-DD, not \"\"."},
  };
  // Taken once before the loop, so a case that wrote something would also fail the comparison in
  // the cases after it.
  const auto before = footprint();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(refused(c.command, c.args), c.error);
    EXPECT_EQ(footprint(), before);
  }
}

TEST_F(OpeningDocumentsTest, InvoicesAndBillsMoveOpeningBalanceEquity) {
  // 10.456 is stored to the cent as 10.46, and the equity moves by the rounded amount.
  const auto inv = ok("add_opening_invoice", invoice_request({{"amount", 10.456}})).get<std::int64_t>();
  EXPECT_DOUBLE_EQ(invoice_balance(inv), 10.46);
  EXPECT_EQ(invoice_status(inv), "overdue");  // open, and due long before today
  EXPECT_DOUBLE_EQ(equity(), 10.46);
  // No due date was sent; the one stored is 30 days after 2023-12-31.
  EXPECT_EQ(text("SELECT due_date FROM invoices WHERE id = ?1", inv), "2024-01-30");
  EXPECT_EQ(text("SELECT notes FROM invoices WHERE id = ?1", inv), "Owed when the books started here");
  // The service item exists, points at 3900 and is inactive, so ordinary invoices never offer it.
  EXPECT_EQ(integer("SELECT income_account_id FROM services WHERE code = 'OPENING-BALANCE'"), account("3900"));
  EXPECT_EQ(integer("SELECT is_active FROM services WHERE code = 'OPENING-BALANCE'"), 0);
  // Spoils the service item on purpose. The next opening invoice has to set the account and both
  // flags back before it posts, or its amount would land on 4000.
  exec("UPDATE services SET income_account_id = (SELECT id FROM accounts WHERE account_number = '4000'), "
       "is_taxable = 1, is_active = 1 WHERE code = 'OPENING-BALANCE'");

  const auto second = ok("add_opening_invoice", invoice_request({{"number", "  OLD-77 "}, {"memo", "Unpaid job"},
                                                                 {"due_date", "2024-02-15"}}))
                          .get<std::int64_t>();
  EXPECT_EQ(text("SELECT invoice_number FROM invoices WHERE id = ?1", second), "OLD-77");
  EXPECT_EQ(text("SELECT due_date FROM invoices WHERE id = ?1", second), "2024-02-15");
  EXPECT_EQ(text("SELECT description FROM invoice_line_items WHERE invoice_id = ?1", second), "Unpaid job");
  EXPECT_EQ(integer("SELECT income_account_id FROM services WHERE code = 'OPENING-BALANCE'"), account("3900"));
  // The two flags are added, so a sum of 0 shows that both were cleared.
  EXPECT_EQ(integer("SELECT is_taxable + is_active FROM services WHERE code = 'OPENING-BALANCE'"), 0);
  // 10.46 from the first invoice plus the default 250.
  EXPECT_DOUBLE_EQ(equity(), 260.46);
  const auto before = footprint();
  EXPECT_EQ(refused("add_opening_invoice", invoice_request({{"number", "OLD-77"}})),
            "Validation error: Invoice number OLD-77 is already used");
  EXPECT_EQ(footprint(), before);

  // With no number sent the bill gets a generated one starting with BILL-. Unlike the invoice, it
  // falls due on its own date.
  const auto b = ok("add_opening_bill", bill_request()).get<std::int64_t>();
  EXPECT_EQ(text("SELECT bill_number FROM bills WHERE id = ?1", b).value_or("").substr(0, 5), "BILL-");
  EXPECT_EQ(text("SELECT due_date FROM bills WHERE id = ?1", b), "2023-12-31");
  EXPECT_EQ(bill_status(b), "unpaid");
  // A bill works against the invoices: 260.46 - 90 = 170.46.
  EXPECT_DOUBLE_EQ(equity(), 170.46);
  ok("add_opening_bill", bill_request({{"number", " V-88 "}, {"memo", "Old order"}}));
  EXPECT_EQ(text("SELECT description FROM bill_line_items WHERE bill_id = (SELECT id FROM bills WHERE bill_number "
                 "= 'V-88')"),
            "Old order");
  EXPECT_NE(refused("add_opening_bill", bill_request({{"number", "V-88"}})).find("Another record already has this"), std::string::npos);

  const auto listing = ok("get_opening_balances");
  EXPECT_EQ(listing["invoices"].size(), 2u);
  EXPECT_EQ(listing["bills"].size(), 2u);
  // The second bill brings equity to 80.46; posted() gives the credit balance as a negative
  // number.
  EXPECT_DOUBLE_EQ(posted("3900"), -80.46);

  // Moving the equity leaves 3900 at zero, and the documents are ordinary ones afterwards.
  ok("close_opening_balance_equity", {{"toAccountId", account("3000")}, {"date", "2023-12-31"}});
  EXPECT_DOUBLE_EQ(equity(), 0);
  // 10.46 is the whole balance of the first invoice, so one application takes it from overdue to
  // paid.
  ok("apply_customer_credit", {{"creditId", customer_credit_memo()}, {"invoiceId", inv}, {"amount", 10.46}});
  EXPECT_EQ(invoice_status(inv), "paid");
}

}  // namespace
}  // namespace velquorn::test
