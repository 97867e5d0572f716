// Bad-debt write-offs: made, reversed, listed with an invoice's credits, and undone by the
// invoice's void.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "credits/credits_fixture.h"

namespace velquorn::test {
namespace {

// Writes off what customers still owe and checks the invoice balance and status, the bad-debt
// account 6750 and the credit row that stands for the write-off. A write-off is stored among the
// customer credits and applied to its invoice, so it is addressed by a credit id, but it has its
// own command for reversal. Invoices come from the shared fixture, and the helpers add the request
// around them. Reversing removes the credit row, while the journal keeps the original entry and
// its reversal.
class WriteOffsTest : public CreditsTest {
 protected:
  // Without an amount the command writes off whatever is still owed, so tests pass one just for a
  // partial write-off.
  json request(std::int64_t invoice_id, json extra = json::object()) {
    json r = {{"invoice_id", invoice_id}, {"write_off_date", "2024-06-14"}};
    r.update(extra);
    return {{"request", r}};
  }
  std::int64_t write_off(std::int64_t invoice_id, json extra = json::object()) {
    auto id = ok("write_off_invoice", request(invoice_id, std::move(extra)));
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }
  std::string number_of(std::int64_t credit_id) {
    return text("SELECT credit_number FROM customer_credits WHERE id = ?1", credit_id).value_or("");
  }
};

TEST_F(WriteOffsTest, RefusalsWriteNothing) {
  const auto inv = invoice(acme, 100);
  const auto draft = invoice(acme, 40, "2024-06-01", {{"status", "draft"}});
  const auto voided = invoice(acme, 40);
  ok("void_invoice", {{"id", voided}});
  const auto paid = invoice(acme, 40);
  // Writing off the full 40 is what leaves this invoice with nothing owed.
  write_off(paid);
  // The expected messages contain generated invoice numbers, so they are read from the database
  // after the invoices exist.
  const auto number = [&](std::int64_t id) { return text("SELECT invoice_number FROM invoices WHERE id = ?1", id).value_or(""); };
  struct Case {
    const char* name;
    json args;
    std::string error;
  };
  // 2024-13-01 has the right shape but no such month, so decoding refuses it. 0.004 rounds to
  // 0.00, and 100.01 is one cent above the balance.
  const std::vector<Case> cases = {
      {"bad date", request(inv, {{"write_off_date", "2024-13-01"}}),
       "invalid args `request` for command `write_off_invoice`: Write off date must be a date written YYYY-MM-DD, not \"2024-13-01\"."},
      {"missing invoice", request(9999), "Not found: Invoice 9999 not found"},
      {"draft", request(draft),
       fmt::format("Validation error: Invoice {} is a draft \u2014 it was never owed. Delete it instead.", number(draft))},
      {"void", request(voided), fmt::format("Validation error: Invoice {} is void.", number(voided))},
      {"nothing owed", request(paid), fmt::format("Validation error: Nothing is owed on invoice {}.", number(paid))},
      {"rounds to nothing", request(inv, {{"amount", 0.004}}),
       "Validation error: The amount to write off must be positive."},
      {"a cent too much", request(inv, {{"amount", 100.01}}),
       fmt::format("Validation error: 100.01 is more than the 100.00 still owed on invoice {}.", number(inv))},
  };
  const auto before = footprint();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refused("write_off_invoice", c.args), c.error);
    EXPECT_EQ(footprint(), before);
  }
}

TEST_F(WriteOffsTest, PartialAndFullWriteOffsAreNumberedAndReversed) {
  const auto inv = invoice(acme, 100);
  const auto inv_number = text("SELECT invoice_number FROM invoices WHERE id = ?1", inv).value_or("");
  // A memo of blanks counts as none, so the notes get the standard text.
  const auto first = write_off(inv, {{"amount", 30}, {"memo", "   "}});
  EXPECT_EQ(number_of(first), "WO-" + inv_number);
  EXPECT_DOUBLE_EQ(invoice_balance(inv), 70);
  EXPECT_EQ(invoice_status(inv), "partial");
  EXPECT_EQ(text("SELECT notes FROM customer_credits WHERE id = ?1", first), "Written off as a bad debt");
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE source_type = 'write_off' AND source_id = ?1", first),
            "Bad debt written off \u2014 Invoice " + inv_number);
  // No amount: the remaining 70 is written off. The number gets the suffix -2 because the first
  // write-off already holds WO- plus the invoice number.
  const auto second = write_off(inv, {{"memo", " Closed shop "}});
  EXPECT_EQ(number_of(second), "WO-" + inv_number + "-2");
  EXPECT_DOUBLE_EQ(invoice_balance(inv), 0);
  EXPECT_EQ(invoice_status(inv), "paid");
  // 30 + 70, with both write-offs posted to the bad-debt account.
  EXPECT_DOUBLE_EQ(posted("6750"), 100);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE table_name = 'customer_credits' AND action = 'INSERT'"), 2);

  auto credits = ok("get_invoice_credits", {{"invoiceId", inv}});
  // The list is in the order of writing off; the size is asserted before the entries are read.
  ASSERT_EQ(credits.size(), 2u);
  EXPECT_TRUE(credits[0]["is_write_off"].get<bool>());
  EXPECT_EQ(credits[1]["notes"], "Written off: Closed shop");

  // The credit operations refuse a write-off.
  EXPECT_EQ(refused("void_customer_credit", {{"creditId", first}}),
            "Validation error: This is a bad-debt write-off; reverse it from the invoice instead.");

  // Takes back the second write-off alone, so the invoice owes 70 again and the first 30 still
  // counts.
  ok("reverse_write_off", {{"creditId", second}});
  EXPECT_DOUBLE_EQ(invoice_balance(inv), 70);
  EXPECT_EQ(invoice_status(inv), "partial");
  EXPECT_EQ(ok("get_invoice_credits", {{"invoiceId", inv}}).size(), 1u);
  // The row was removed by the reversal, so a repeat finds nothing and cannot post twice.
  EXPECT_EQ(refused("reverse_write_off", {{"creditId", second}}), "Not found: That write-off no longer exists.");
  // An ordinary credit exists under its id but is refused for its kind.
  const auto memo = customer_credit_memo();
  EXPECT_EQ(refused("reverse_write_off", {{"creditId", memo}}), "Validation error: That credit isn't a write-off.");
  ok("reverse_write_off", {{"creditId", first}});
  EXPECT_DOUBLE_EQ(invoice_balance(inv), 100);
  // With no write-off left the invoice goes back to sent, not partial, and 6750 nets to zero.
  EXPECT_EQ(invoice_status(inv), "sent");
  EXPECT_DOUBLE_EQ(posted("6750"), 0);
}

TEST_F(WriteOffsTest, VoidingTheInvoiceReversesItsWriteOffs) {
  const auto inv = invoice(acme, 80);
  const auto memo = customer_credit_memo();
  // Puts two kinds of credit on one invoice of 80: 10 from a memo and 50 written off.
  ok("apply_customer_credit", {{"creditId", memo}, {"invoiceId", inv}, {"amount", 10}});
  const auto wo = write_off(inv, {{"amount", 50}});
  ok("void_invoice", {{"id", inv}});
  // The void treats them differently. The write-off belongs to this invoice and is removed, while
  // the memo survives with its 10 free to use again.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM customer_credits WHERE id = ?1", wo), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM customer_credit_applications WHERE invoice_id = ?1", inv), 0);
  EXPECT_DOUBLE_EQ(posted("6750"), 0);
  EXPECT_DOUBLE_EQ(real("SELECT applied_amount FROM customer_credits WHERE id = ?1", memo), 0);
}

TEST_F(WriteOffsTest, ReversalAfterTheDateClosedPostsToday) {
  const auto inv = invoice(acme, 60);
  const auto wo = write_off(inv, {{"write_off_date", "2024-06-02"}});
  // Closed after the write-off was made, so the original date of 2024-06-02 can no longer take the
  // reversal.
  exec("UPDATE company_settings SET period_closed_through = '2024-06-05' WHERE id = 1");
  ok("reverse_write_off", {{"creditId", wo}});
  const auto row = text("SELECT entry_date || ' ' || description FROM journal_entries WHERE reverses_entry_id IS NOT NULL");
  ASSERT_TRUE(row);
  // The entry moves to the current day of the test, and the text keeps the original date so that
  // the two entries can be matched.
  EXPECT_EQ(row->substr(0, 10), "2024-06-15");
  EXPECT_NE(row->find("(original dated 2024-06-02, in a closed period)"), std::string::npos) << *row;
}

TEST_F(WriteOffsTest, ForeignInvoicePostsAtItsRate) {
  exec("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) VALUES ('EUR', "
       "'USD', 1.25, '2024-01-01')");
  // The invoice is in euros at 1.25. Its balance stays in euros, 100 - 40 = 60, while the ledger
  // gets 40 x 1.25 = 50 in dollars.
  const auto inv = invoice(acme, 100, "2024-06-01", {{"currency_code", "EUR"}, {"exchange_rate", 1.25}});
  write_off(inv, {{"amount", 40}});
  EXPECT_DOUBLE_EQ(invoice_balance(inv), 60);
  EXPECT_DOUBLE_EQ(posted("6750"), 50);
}

}  // namespace
}  // namespace velquorn::test
