// What an invoice posts: its entry (income split by account, class and location, freight, tax,
// foreign currency), keeping the entry in step with edits, the sales tax collected, and entry
// numbers that collide.
#include "invoices/invoices_fixture.h"

#include <fmt/format.h>

#include "services/ledger/ledger_service.h"

namespace velquorn::test {
namespace {

// The tests compare the stored journal lines with amounts worked out by hand, and rely on line
// order: the receivable comes first, then income, freight and tax.
class InvoicePosting : public InvoicesTest {
 protected:
  // One stored journal line. class_id is empty for a line without a class, and a missing
  // description is read as an empty string.
  struct Line {
    std::string account;
    double debit;
    double credit;
    std::optional<std::int64_t> class_id;
    std::string description;
  };
  // The fixture's query helpers return one value at a time, so each line is fetched column by
  // column, using its position in line_order. The order is the stored one, which lets tests refer
  // to lines by index.
  std::vector<Line> entry_lines(std::int64_t entry_id) {
    std::vector<Line> out;
    const auto n = integer("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = ?1", entry_id);
    for (std::int64_t k = 0; k < n; ++k) {
      // The shared tail of every query below: the same join, order and offset, so that all the
      // columns of one Line come from the same row.
      const std::string at = fmt::format(" FROM journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
                                         "WHERE l.journal_entry_id = ?1 ORDER BY l.line_order LIMIT 1 OFFSET {}",
                                         k);
      Line l;
      l.account = *text("SELECT a.account_number" + at, entry_id);
      l.debit = real("SELECT l.debit_amount" + at, entry_id);
      l.credit = real("SELECT l.credit_amount" + at, entry_id);
      // Read as text because text() can return nothing, which keeps a line without a class apart
      // from one with an id.
      if (auto c = text("SELECT CAST(l.class_id AS TEXT)" + at, entry_id)) l.class_id = std::stoll(*c);
      l.description = text("SELECT l.description" + at, entry_id).value_or("");
      out.push_back(l);
    }
    return out;
  }
  // Adds a class and returns its id, the highest in the table straight after the insert.
  std::int64_t klass(std::string_view name) {
    exec(fmt::format("INSERT INTO classes (name) VALUES ('{}')", name));
    return integer("SELECT MAX(id) FROM classes");
  }
};

TEST_F(InvoicePosting, SentInvoicePostsReceivableIncomeFreightAndTax) {
  new_account("4010", "4000");
  const auto rate = tax_rate("Metro", 8.25, true);
  const auto gadget = product("Gadget", 5, "4010");
  auto inv = create(invoice({line("Gadget", 1, 100, {{"product_id", gadget}, {"tax_amount", 8.25}})},
                            {{"status", "sent"}, {"freight_amount", 10}, {"tax_rate_id", rate}}));
  ASSERT_TRUE(inv["journal_entry_id"].is_number_integer());
  // 100 + 8.25 line tax + 10 freight + 0.83 tax on the freight, where 8.25% of 10 is 0.825 and
  // rounds up.
  EXPECT_DOUBLE_EQ(inv["total"].get<double>(), 119.08);
  const auto lines = entry_lines(inv["journal_entry_id"].get<std::int64_t>());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].account, "1100");
  EXPECT_DOUBLE_EQ(lines[0].debit, 119.08);
  EXPECT_EQ(lines[0].description, "Invoice INV-1000");
  // Income goes to the account set on the product, not to its parent 4000.
  EXPECT_EQ(lines[1].account, "4010");
  EXPECT_DOUBLE_EQ(lines[1].credit, 100);
  EXPECT_EQ(lines[2].account, "4300");
  EXPECT_DOUBLE_EQ(lines[2].credit, 10);
  EXPECT_EQ(lines[2].description, "Invoice INV-1000 freight");
  // The tax on the line and on the freight is credited as one amount, 8.25 + 0.83.
  EXPECT_EQ(lines[3].account, "2200");
  EXPECT_DOUBLE_EQ(lines[3].credit, 9.08);

  // One collected-tax row for the jurisdiction: the line and the freight.
  EXPECT_EQ(count("sales_tax_collected"), 1);
  EXPECT_DOUBLE_EQ(real("SELECT taxable_amount FROM sales_tax_collected"), 110);
  EXPECT_DOUBLE_EQ(real("SELECT tax_amount FROM sales_tax_collected"), 9.08);
}

TEST_F(InvoicePosting, InvoiceDiscountLowersEveryIncomeAccountInProportion) {
  new_account("4010", "4000");
  new_account("4020", "4000");
  const auto a = product("A", 0, "4010");
  const auto b = product("B", 0, "4020");
  // 10% off 100 is 10, shared as 60 to 40: 6 comes off the first account and 4 off the second.
  auto inv = create(invoice({line("A", 1, 60, {{"product_id", a}}), line("B", 1, 40, {{"product_id", b}})},
                            {{"status", "sent"}, {"discount_percent", 10}}));
  const auto lines = entry_lines(inv["journal_entry_id"].get<std::int64_t>());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].account, "4010");
  EXPECT_DOUBLE_EQ(lines[1].credit, 54);
  EXPECT_EQ(lines[2].account, "4020");
  EXPECT_DOUBLE_EQ(lines[2].credit, 36);
}

TEST_F(InvoicePosting, ClassesShareAnAccountAndTheUnclassedPieceTakesTheRemainder) {
  const auto ca = klass("A"), cb = klass("B");
  // Net 20.00 over three equal lines: 6.67, 6.67 and what is left.
  auto inv = create(invoice({line("x", 1, 10, {{"class_id", ca}}), line("y", 1, 10, {{"class_id", cb}}),
                             line("z", 1, 10)},
                            {{"status", "sent"}, {"discount_percent", 100.0 / 3.0}}));
  const auto lines = entry_lines(inv["journal_entry_id"].get<std::int64_t>());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].class_id, ca);
  EXPECT_DOUBLE_EQ(lines[1].credit, 6.67);
  EXPECT_EQ(lines[2].class_id, cb);
  EXPECT_DOUBLE_EQ(lines[2].credit, 6.67);
  EXPECT_EQ(lines[3].class_id, std::nullopt);
  // 20.00 less twice 6.67. Rounded by itself this piece would also be 6.67, and credits of 20.01
  // would not match the debit of 20.00.
  EXPECT_DOUBLE_EQ(lines[3].credit, 6.66);
  EXPECT_DOUBLE_EQ(lines[0].debit, 20);
}

TEST_F(InvoicePosting, CreditLineOnAnotherIncomeAccountStillBalances) {
  new_account("4010", "4000");
  new_account("4020", "4000");
  const auto goods = product("Goods", 0, "4010");
  const auto promo = product("Promo", 0, "4020");
  auto inv = create(invoice({line("Goods", 1, 100, {{"product_id", goods}}),
                             line("Promo credit", 1, -30, {{"product_id", promo}})},
                            {{"status", "sent"}}));
  // A credit balance reads as negative here. The debits of 70 and 30 match the credit of 100, so
  // the entry balances without a negative amount on a line.
  EXPECT_DOUBLE_EQ(posted("4010"), -100);
  EXPECT_DOUBLE_EQ(posted("4020"), 30);  // the credit line comes back as a debit
  EXPECT_DOUBLE_EQ(posted("1100"), 70);
  EXPECT_DOUBLE_EQ(inv["total"].get<double>(), 70);
}

TEST_F(InvoicePosting, ForeignInvoiceConvertsEveryLineAndStillBalances) {
  exec("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) "
       "VALUES ('EUR', 'USD', 1.115, '2024-05-01')");
  // Three lines whose converted amounts each round: the receivable is their sum, not total x rate.
  auto inv = create(invoice({line("a", 1, 0.05), line("b", 1, 0.05), line("c", 1, 0.05, {{"tax_amount", 0.05}})},
                            {{"status", "sent"}, {"currency_code", "EUR"}, {"freight_amount", 0.05}}));
  // 0.05 at 1.115 is 0.05575, which rounds to 0.06, while the whole 0.25 gives 0.27875, or 0.28.
  // Amounts rounded one by one need not add up to the rounded total, so the receivable has to
  // follow the lines.
  const auto lines = entry_lines(inv["journal_entry_id"].get<std::int64_t>());
  double credits = 0;
  // Starts at 1 to leave out the receivable, and subtracts debits so that a line on the other side
  // would count against the sum.
  for (std::size_t i = 1; i < lines.size(); ++i) credits += lines[i].credit - lines[i].debit;
  EXPECT_NEAR(lines[0].debit, credits, 1e-9);
}

TEST_F(InvoicePosting, EntryFollowsEditsAndStatus) {
  auto inv = create(invoice({line("Service", 2, 50)}, {{"status", "sent"}}));
  const auto id = inv["id"].get<std::int64_t>();
  const auto first_entry = inv["journal_entry_id"].get<std::int64_t>();

  // Saved unchanged (even renumbered): the entry stays.
  inv["invoice_number"] = "INV-RENAMED";
  auto same = ok("update_invoice", {{"invoice", inv}});
  // The number is not part of what was posted, so a new one is no reason to reverse and post
  // again. The count below confirms that no extra entry was written.
  EXPECT_EQ(same["journal_entry_id"].get<std::int64_t>(), first_entry);
  EXPECT_EQ(integer("SELECT journal_entry_id FROM invoices WHERE id = ?1", id), first_entry);
  EXPECT_EQ(count("journal_entries"), 1);

  // A new quantity: the old entry reversed, a new one posted.
  inv = same;
  inv["line_items"][0]["quantity"] = 3;
  auto changed = ok("update_invoice", {{"invoice", inv}});
  const auto second_entry = changed["journal_entry_id"].get<std::int64_t>();
  EXPECT_NE(second_entry, first_entry);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE reverses_entry_id = ?1", first_entry), 1);
  // 100 from the first entry, 100 back through its reversal and 150 from the new one, for three at
  // 50.
  EXPECT_DOUBLE_EQ(posted("1100"), 150);

  // Back to draft without payments: withdrawn and unlinked.
  changed["status"] = "draft";
  ok("update_invoice", {{"invoice", changed}});
  // The link has to be cleared as well as the amounts reversed, or the draft would still point to
  // an entry that no longer stands for it.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM invoices WHERE id = ?1 AND journal_entry_id IS NULL", id), 1);
  EXPECT_DOUBLE_EQ(posted("1100"), 0);
  EXPECT_EQ(count("sales_tax_collected"), 0);
}

TEST_F(InvoicePosting, EditInClosedPeriodIsRefusedButGoingBackToDraftReversesToday) {
  auto inv = create(invoice({line("Service", 1, 80)}, {{"status", "sent"}, {"invoice_date", "2024-02-10"}}));
  close_books("2024-03-31");
  auto bigger = inv;
  bigger["line_items"][0]["unit_price"] = 90;
  EXPECT_EQ(refused("update_invoice", {{"invoice", bigger}}).rfind("Validation error: The books are closed through", 0), 0u);
  // The refused edit must leave the invoice itself alone too, not just its entry.
  EXPECT_DOUBLE_EQ(real("SELECT total FROM invoices WHERE id = ?1", inv["id"].get<std::int64_t>()), 80);

  // Starts again from the invoice as first saved, at 80, so that the status is the only change.
  inv["status"] = "draft";
  ok("update_invoice", {{"invoice", inv}});
  // The reversal cannot carry the invoice's date of 2024-02-10, which is closed, so it takes
  // today's date and names the original one in its description.
  EXPECT_EQ(text("SELECT entry_date FROM journal_entries WHERE reverses_entry_id IS NOT NULL"), "2024-06-15");
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE reverses_entry_id IS NOT NULL"),
            "Reversal of Invoice INV-1000 (original dated 2024-02-10, in a closed period)");
}

TEST_F(InvoicePosting, LineTaxWithoutARateTakesTheCustomersRate) {
  const auto rate = tax_rate("Metro", 5, false);
  exec(fmt::format("UPDATE customers SET tax_rate_id = {} WHERE id = {}", rate, acme));
  auto inv = create(invoice({line("Taxed", 1, 100, {{"tax_amount", 5}}), line("Untaxed", 1, 50)},
                            {{"status", "sent"}}));
  const auto id = inv["id"].get<std::int64_t>();
  // Only the line that carries tax is given the customer's rate. The untaxed one keeps none, so
  // its 50 stays out of the taxable amount below.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM invoice_line_items WHERE invoice_id = ?1 AND tax_rate_id = ?2", id, rate), 1);
  EXPECT_DOUBLE_EQ(real("SELECT taxable_amount FROM sales_tax_collected WHERE invoice_id = ?1", id), 100);
}

TEST_F(InvoicePosting, ACollidingEntryNumberIsReplacedNotRefused) {
  // The first posting takes JE-CAFE0001; the next document is dealt the same number first.
  int dealt = 0;
  ledger_service::set_entry_number_source([&](std::string_view prefix) {
    ++dealt;
    // The first invoice takes draw 1. The second gets the same number on draw 2, collides, and
    // draws again: draw 3 gives CAFE0003, the number expected at the end.
    return std::string(prefix) + (dealt <= 2 ? "CAFE0001" : fmt::format("CAFE{:04}", dealt));
  });
  create(invoice({line("One", 1, 10)}, {{"status", "sent"}}));
  auto second = create(invoice({line("Two", 1, 20)}, {{"status", "sent"}}));
  EXPECT_TRUE(second["journal_entry_id"].is_number_integer());
  // Two invoices, two entries: the collision leaves no half-written entry behind.
  EXPECT_EQ(count("journal_entries"), 2);
  EXPECT_EQ(text("SELECT entry_number FROM journal_entries WHERE id = ?1", second["journal_entry_id"].get<std::int64_t>()),
            "JE-CAFE0003");
}

}  // namespace
}  // namespace velquorn::test
