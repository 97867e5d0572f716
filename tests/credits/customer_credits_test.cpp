// Issuing, reading, printing, applying, refunding and voiding customer credit memos.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "credits/credits_fixture.h"
#include "support/pdf_reading.h"

namespace velquorn::test {
namespace {

// Supplies the two shapes of credit the commands accept, both for acme and dated 2024-06-05 unless
// extra says otherwise, and reads single columns of a stored credit back. plain() states its
// amount outright; itemised() leaves it to be worked out from the lines.
class CustomerCreditsTest : public CreditsTest {
 protected:
  json plain(double amount, json extra = json::object()) {
    json c = {{"customer_id", acme}, {"credit_date", "2024-06-05"}, {"amount", amount}};
    c.update(extra);
    return c;
  }
  json itemised(json lines, json extra = json::object()) {
    // The amount of 0 is only a placeholder: the stored amount comes from the lines and their tax.
    // Lines that add up to nothing are therefore refused just like a plain credit of zero.
    json c = {{"customer_id", acme}, {"credit_date", "2024-06-05"}, {"amount", 0}, {"lines", std::move(lines)}};
    c.update(extra);
    return c;
  }
  double field(std::int64_t id, std::string_view column) {
    // A column name can't be a bound parameter, so it is formatted into the statement while the id
    // is bound.
    return real(fmt::format("SELECT {} FROM customer_credits WHERE id = ?1", column), id);
  }
  std::string word(std::int64_t id, std::string_view column) {
    // A NULL column reads as the word NULL, which lets a test assert that something was left
    // unset.
    return text(fmt::format("SELECT {} FROM customer_credits WHERE id = ?1", column), id).value_or("NULL");
  }
};

TEST_F(CustomerCreditsTest, IssueRefusalsWriteNothing) {
  const auto service = integer(
      "INSERT INTO services (name, default_price, is_active) VALUES ('Setup', 10, 1) RETURNING id");
  struct Case {
    const char* name;
    json credit;
    // Matched as a substring, so a case may give just the telling part of the error, as the
    // closed-period one does.
    std::string message;
  };
  const std::vector<Case> cases = {
      {"zero amount", plain(0), "Validation error: Credit amount must be positive"},
      {"negative amount", plain(-5), "Validation error: Credit amount must be positive"},
      {"below half a cent", plain(0.004), "Validation error: Credit amount must be positive"},
      {"zero quantity",
       itemised(json::array({{{"description", "A"}, {"quantity", 1}, {"unit_price", 2}},
                             {{"description", "B"}, {"quantity", 0}, {"unit_price", 2}}})),
       "Validation error: Line 2 needs a quantity above zero and a price that isn't negative."},
      {"negative price", itemised(json::array({{{"description", "A"}, {"quantity", 1}, {"unit_price", -1}}})),
       "Validation error: Line 1 needs a quantity above zero and a price that isn't negative."},
      {"blank description",
       itemised(json::array({{{"description", "A"}, {"quantity", 1}, {"unit_price", 2}},
                             {{"description", "   "}, {"quantity", 1}, {"unit_price", 2}}})),
       "Validation error: Line 2 needs a description."},
      {"restock on a service",
       itemised(json::array(
           {{{"description", " Setup "}, {"quantity", 1}, {"unit_price", 2}, {"service_id", service}, {"restock", true}}})),
       "Validation error: \"Setup\": only a product can go back into stock."},
      {"all lines free", itemised(json::array({{{"description", "A"}, {"quantity", 2}, {"unit_price", 0}}})),
       "Validation error: Credit amount must be positive"},
      {"unknown customer, itemised",
       itemised(json::array({{{"description", "A"}, {"quantity", 1}, {"unit_price", 2}}}), {{"customer_id", 9999}}),
       "Not found: customer 9999 not found"},
      {"closed period", plain(10, {{"credit_date", "2024-01-10"}}), "a customer credit dated 2024-01-10"},
  };
  // Closes the books through March before the loop, which affects only the case dated 2024-01-10.
  // The other cases are dated in June, so each still fails for its own reason.
  exec("UPDATE company_settings SET period_closed_through = '2024-03-31' WHERE id = 1");
  const auto before = footprint();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto err = refused("issue_customer_credit", {{"credit", c.credit}});
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(footprint(), before);
  }
  // A number already in use fails on the column's uniqueness and leaves no entry behind.
  customer_credit(plain(10, {{"credit_number", "CC-1"}}));
  // The credit just issued changed the footprint, so the duplicate needs a new baseline.
  const auto after_one = footprint();
  EXPECT_NE(refused("issue_customer_credit", {{"credit", plain(5, {{"credit_number", "CC-1"}})}}).find("Another record already has this"),
            std::string::npos);
  EXPECT_EQ(footprint(), after_one);
}

TEST_F(CustomerCreditsTest, AmountOnlyCreditIsRoundedOnceAndNumberedByTheBooks) {
  const auto first = customer_credit(plain(12.345));
  // A number made only of spaces counts as none given, so this credit takes the next one in the
  // sequence, CC-1002.
  const auto second = customer_credit(plain(1, {{"credit_number", "  "}}));
  EXPECT_EQ(word(first, "credit_number"), "CC-1001");
  EXPECT_EQ(word(second, "credit_number"), "CC-1002");
  EXPECT_DOUBLE_EQ(field(first, "amount"), 12.35);
  EXPECT_EQ(word(first, "status"), "open");
  // The entries use the rounded amounts: 12.345 becomes 12.35, and 12.35 + 1.00 = 13.35. The same
  // sum appears on both accounts with opposite signs, so the entries balance.
  EXPECT_DOUBLE_EQ(posted("1100"), -13.35);
  EXPECT_DOUBLE_EQ(posted("4000"), 13.35);
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = (SELECT journal_entry_id FROM "
                 "customer_credits WHERE id = ?1)",
                 first),
            "Customer credit CC-1001");
}

// Follows one credit through its whole life, then a second one that is voided unused. The steps
// depend on each other: stock, balances and postings carry over from one to the next.
TEST_F(CustomerCreditsTest, ItemisedCreditWithTaxAndRestockAppliedRefundedAndVoided) {
  const auto widget = product("Widget", true, 5);
  const auto plain_item = product("Sticker", false, 0);
  const auto rate = tax_rate("County 10%", 10);
  const auto id = customer_credit(itemised(json::array(
      {{{"product_id", widget}, {"description", " Widget "}, {"quantity", 2}, {"unit_price", 50},
        {"tax_rate_id", rate}, {"restock", true}},
       {{"product_id", plain_item}, {"description", "Sticker"}, {"quantity", 1}, {"unit_price", 0.125},
        {"tax_rate_id", rate}, {"restock", true}},
       {{"description", "Allowance"}, {"quantity", 1}, {"unit_price", 20}}})));
  // 100.00 + 0.13 + 20.00, tax 10.00 + 0.01.
  EXPECT_DOUBLE_EQ(field(id, "amount"), 130.14);
  EXPECT_DOUBLE_EQ(field(id, "tax_amount"), 10.01);
  // Restocking adds the 2 returned widgets to the 5 on hand. The sticker also asks to be restocked
  // but isn't tracked, so its quantity stays at 0.
  EXPECT_EQ(on_hand(widget), 7);
  EXPECT_EQ(on_hand(plain_item), 0);
  // The allowance has no tax rate, so its 20.00 is left out: 100.00 + 0.13.
  EXPECT_DOUBLE_EQ(real("SELECT taxable_amount FROM customer_credit_tax WHERE credit_id = ?1", id), 100.13);
  EXPECT_DOUBLE_EQ(posted("2200"), 10.01);
  EXPECT_DOUBLE_EQ(posted("1100"), -130.14);
  auto read = ok("get_customer_credit", {{"creditId", id}});
  ASSERT_EQ(read["lines"].size(), 3u);
  EXPECT_EQ(read["lines"][0]["description"], "Widget");
  EXPECT_DOUBLE_EQ(read["lines"][1]["amount"].get<double>(), 0.13);

  const auto inv = invoice(acme, 100);
  // Uses 60.00 of 130.14, which leaves exactly the 70.14 refunded below. That refund empties the
  // credit and moves it to refunded.
  ok("apply_customer_credit", {{"creditId", id}, {"invoiceId", inv}, {"amount", 60}});
  EXPECT_DOUBLE_EQ(invoice_balance(inv), 40);
  EXPECT_EQ(invoice_status(inv), "partial");
  // Once part of a credit has been used it can't be voided, and the message says how much was
  // applied.
  EXPECT_NE(refused("void_customer_credit", {{"creditId", id}}).find("has been applied or refunded (60.00 applied"),
            std::string::npos);
  ok("refund_customer_credit", {{"refund",
                                 {{"credit_id", id}, {"amount", 70.14}, {"refund_date", "2024-06-10"},
                                  {"bank_account_id", bank}, {"method", "check"}, {"reference", " 1042 "}}}});
  EXPECT_EQ(word(id, "status"), "refunded");
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE source_type = 'customer_credit_refund'"),
            fmt::format("Refund of customer credit {} by check (1042)", word(id, "credit_number")));
  // The reference is stored as it was typed, spaces included; only the journal description trims
  // it.
  EXPECT_EQ(word(id, "refund_reference"), " 1042 ");
  EXPECT_DOUBLE_EQ(posted("1020"), -70.14);

  // A second credit of the same shape is voided unused: entry reversed, stock out again, tax gone.
  const auto other = customer_credit(itemised(json::array(
      {{{"product_id", widget}, {"description", "Widget"}, {"quantity", 1}, {"unit_price", 50},
        {"tax_rate_id", rate}, {"restock", true}}})));
  EXPECT_EQ(on_hand(widget), 8);
  // The void takes back the one widget this credit had restocked, so stock goes from 8 to 7. The 2
  // from the first credit stay in.
  ok("void_customer_credit", {{"creditId", other}});
  EXPECT_EQ(on_hand(widget), 7);
  EXPECT_EQ(word(other, "status"), "void");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM customer_credit_tax WHERE credit_id = ?1", other), 0);
  const auto voided_at = word(other, "voided_at");
  // Voiding a second time is accepted and leaves the first timestamp in place. A refund of a
  // voided credit, by contrast, is refused.
  ok("void_customer_credit", {{"creditId", other}});
  EXPECT_EQ(word(other, "voided_at"), voided_at);
  EXPECT_EQ(refused("refund_customer_credit",
                    {{"refund", {{"credit_id", other}, {"amount", 1}, {"refund_date", "2024-06-10"}}}}),
            "Validation error: That credit has been voided.");
}

TEST_F(CustomerCreditsTest, ItemisedEntryGroupsByAccountClassAndLocation) {
  exec("INSERT INTO classes (name) VALUES ('East'), ('West')");
  const auto east = integer("SELECT id FROM classes WHERE name = 'East'");
  const auto west = integer("SELECT id FROM classes WHERE name = 'West'");
  const auto id = customer_credit(itemised(json::array(
      {{{"description", "A"}, {"quantity", 1}, {"unit_price", 10}, {"class_id", east}},
       {{"description", "B"}, {"quantity", 1}, {"unit_price", 5}, {"class_id", east}},
       {{"description", "C"}, {"quantity", 1}, {"unit_price", 7}, {"class_id", west}}})));
  const auto entry = integer("SELECT journal_entry_id FROM customer_credits WHERE id = ?1", id);
  // Lines A and B share a class and merge into one debit of 15, C keeps its own of 7, and a single
  // line for 22 balances them. Without grouping there would be four lines.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1", entry), 3);
  EXPECT_DOUBLE_EQ(real("SELECT debit_amount FROM journal_entry_lines WHERE journal_entry_id = ?1 AND class_id = ?2",
                        entry, east),
                   15);
  // The link runs both ways: the credit holds its entry's id, and the entry names the credit as
  // its source.
  EXPECT_EQ(integer("SELECT source_id FROM journal_entries WHERE id = ?1", entry), id);
}

TEST_F(CustomerCreditsTest, TaxExemptCustomerAndInactiveRateGiveNoTax) {
  const auto exempt = customer("Church", {{"tax_exempt", true}});
  const auto active = tax_rate("County 10%", 10);
  const auto inactive = tax_rate("Old 5%", 5, false);
  // The same taxable line is issued twice, once with a live rate for an exempt customer and once
  // with an inactive rate for acme. Either condition alone is enough to drop the tax, and no tax
  // row is written.
  const auto a = customer_credit(itemised(
      json::array({{{"description", "A"}, {"quantity", 1}, {"unit_price", 10}, {"tax_rate_id", active}}}),
      {{"customer_id", exempt}}));
  const auto b = customer_credit(
      itemised(json::array({{{"description", "A"}, {"quantity", 1}, {"unit_price", 10}, {"tax_rate_id", inactive}}})));
  for (auto id : {a, b}) {
    EXPECT_DOUBLE_EQ(field(id, "amount"), 10);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM customer_credit_tax WHERE credit_id = ?1", id), 0);
  }
  EXPECT_DOUBLE_EQ(posted("2200"), 0);
}

TEST_F(CustomerCreditsTest, RefundEdgesAndAccounts) {
  struct Case {
    double amount;
    std::string error;  // empty: accepted
  };
  const auto id = customer_credit(plain(50));
  // The cases run in order against one credit of 50.00, so their order matters. 50.006 rounds to
  // 50.01 and is one cent too much; it has to come before the accepted refunds because its message
  // expects 0.00 refunded. The 20 then leaves 30.00, and 30.004 rounds to exactly that.
  const std::vector<Case> cases = {
      {0, "Validation error: Refund amount must be positive"},
      {50.006, "Validation error: Only 50.00 of this credit is still available \u2014 0.00 has been applied to "
               "invoices and 0.00 already refunded."},
      {20, ""},
      {30.004, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    json r = {{"refund", {{"credit_id", id}, {"amount", c.amount}, {"refund_date", "2024-06-12"}}}};
    if (c.error.empty()) {
      ok("refund_customer_credit", r);
    } else {
      // Taken inside the loop because accepted refunds change the footprint between cases.
      const auto before = footprint();
      EXPECT_EQ(refused("refund_customer_credit", r), c.error);
      EXPECT_EQ(footprint(), before);
    }
  }
  EXPECT_EQ(word(id, "status"), "refunded");
  EXPECT_DOUBLE_EQ(field(id, "refunded_amount"), 50);
  // No bank account was given, so the column stays NULL and the money is posted to 1010 instead.
  EXPECT_EQ(word(id, "refund_account_id"), "NULL");
  EXPECT_DOUBLE_EQ(posted("1010"), -50);
  // Two entries, one for each accepted refund; the refused ones posted nothing.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'customer_credit_refund' AND "
                    "source_id = ?1",
                    id),
            2);
  EXPECT_EQ(refused("refund_customer_credit",
                    {{"refund", {{"credit_id", 999}, {"amount", 1}, {"refund_date", "2024-06-12"}}}}),
            "Not found: Customer credit 999 not found");
  // Nothing is left on this credit by now, yet the error is about the date: arguments are checked
  // before the available amount.
  EXPECT_EQ(refused("refund_customer_credit", {{"refund", {{"credit_id", id}, {"amount", 1}, {"refund_date", ""}}}}),
            "invalid args `refund` for command `refund_customer_credit`: Refund date must be a date written YYYY-MM-DD, not \"\".");
}

TEST_F(CustomerCreditsTest, ApplyingSeveralCreditsIsAllOrNothing) {
  const auto a = customer_credit(plain(30));
  const auto b = customer_credit(plain(30));
  const auto inv = invoice(acme, 100);
  const auto draft = invoice(acme, 50, "2024-06-01", {{"status", "draft"}});
  const auto before = footprint();
  // The first two uses are valid on their own, and credit b is asked for only 20 of its 30. The
  // third targets a draft invoice and fails, so the unchanged footprint proves that the earlier
  // two were undone as well.
  const auto err = refused(
      "apply_customer_credits",
      {{"customerId", acme},
       {"uses", json::array({{{"credit_id", a}, {"invoice_id", inv}, {"amount", 10}},
                             {{"credit_id", b}, {"invoice_id", inv}, {"amount", 10}},
                             {{"credit_id", b}, {"invoice_id", draft}, {"amount", 10}}})}});
  EXPECT_NE(err.find("isn't open to take a credit."), std::string::npos) << err;
  EXPECT_EQ(footprint(), before);
  // An empty list of uses is accepted as nothing to do.
  ok("apply_customer_credits", {{"customerId", acme}, {"uses", json::array()}});
  ok("apply_customer_credits",
     {{"customerId", acme}, {"uses", json::array({{{"credit_id", a}, {"invoice_id", inv}, {"amount", 10.006}}})}});
  // 10.006 is rounded once to 10.01, and the invoice drops by the same figure: 100 - 10.01 =
  // 89.99. It also shows that the refused batch left no trace on either side.
  EXPECT_DOUBLE_EQ(field(a, "applied_amount"), 10.01);
  EXPECT_DOUBLE_EQ(invoice_balance(inv), 89.99);
}

TEST_F(CustomerCreditsTest, ForeignCurrencyInvoiceRefusesACredit) {
  // Goes in first, with a date before the invoice's, so a rate for EUR already exists when the
  // invoice is created.
  exec("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) VALUES ('EUR', "
       "'USD', 1.1, '2024-01-01')");
  const auto euro = invoice(acme, 100, "2024-06-01", {{"currency_code", "EUR"}});
  const auto credit = customer_credit(plain(20));
  // Taken after the invoice and the credit exist, so it covers only the refused application.
  const auto before = footprint();
  const auto err = refused("apply_customer_credit", {{"creditId", credit}, {"invoiceId", euro}, {"amount", 10}});
  EXPECT_NE(err.find("a credit carries no currency"), std::string::npos) << err;
  EXPECT_EQ(footprint(), before);
}

TEST_F(CustomerCreditsTest, ListingAndTheCreditMemoReadBack) {
  const auto older = customer_credit(plain(10, {{"credit_date", "2024-06-01"}}));
  const auto newer = customer_credit(plain(20, {{"credit_date", "2024-06-09"}, {"notes", "Damaged crate"}}));
  const auto all = ok("list_customer_credits", {{"customerId", nullptr}});
  ASSERT_EQ(all.size(), 2u);
  // The list runs from the latest credit date to the earliest.
  EXPECT_EQ(all[0]["id"], newer);
  EXPECT_EQ(all[1]["id"], older);
  // An amount-only credit has no lines, and it reads back as an empty list, not as an invented
  // line.
  EXPECT_TRUE(all[0]["lines"].empty());
  EXPECT_EQ(refused("get_customer_credit", {{"creditId", 77}}), "Not found: credit 77 not found");

  const auto path = std::filesystem::temp_directory_path() / fmt::format("credit-memo-{}.pdf", newer);
  ok("save_credit_memo_pdf", {{"creditId", newer}, {"filePath", path.string()}});
  // Binary mode keeps the PDF bytes unaltered on platforms that translate line endings. The whole
  // file is in memory before it is removed, so the checks below don't need it on disk.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  const auto shown = pdf_text(bytes);
  // The credit dated later was issued second, so it carries CC-1002.
  EXPECT_NE(shown.find("CC-1002"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Acme Supply"), std::string::npos) << shown;
  EXPECT_NE(shown.find("20.00"), std::string::npos) << shown;
  // The directory doesn't exist, so writing fails, and the command has to report that as a
  // refusal.
  EXPECT_NE(refused("save_credit_memo_pdf", {{"creditId", newer}, {"filePath", "/nonexistent/dir/x.pdf"}})
                .find("Failed to save PDF: "),
            std::string::npos);
}

}  // namespace
}  // namespace velquorn::test
