// Updating, voiding and deleting invoices.
#include "invoices/invoices_fixture.h"

#include <fmt/format.h>

namespace velquorn::test {
namespace {

class InvoiceChange : public InvoicesTest {
 protected:
  // Reads the invoice back in the shape update_invoice takes, so a test can change a field and
  // save it, as the page does.
  json state(std::int64_t id) { return ok("get_invoice", {{"id", id}}); }
};

// Walks one invoice through two saves. It starts as 2 widgets at 50, total 100, with 20 paid and 8
// of the 10 widgets left in stock.
TEST_F(InvoiceChange, UpdateRewritesLinesAndStockAndKeepsPaymentsAndFees) {
  const auto widget = product("Widget", 10);
  auto inv = create(invoice({line("Widget", 2, 50, {{"product_id", widget}})}, {{"status", "sent"}}));
  const auto id = inv["id"].get<std::int64_t>();
  pay(id, 20);
  auto unchanged = ok("update_invoice", {{"invoice", state(id)}});
  // Saved as it was: the stock comes back and goes out again, a net change of nothing.
  EXPECT_DOUBLE_EQ(real("SELECT quantity_on_hand FROM products WHERE id = ?1", widget), 8);
  // The quantity alone can't tell a rewrite from a save that skipped the stock; the adjustment row
  // shows that the rewrite took place.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM stock_adjustments WHERE adjustment_type = 'invoice_edit'"), 1);

  auto edited = unchanged;
  // 3 at 50 makes 150, less the 20 paid leaves 130 owing, and the stock goes from 8 to 7. The new
  // quantity replaces the old 2 and isn't taken on top of them, which would leave 5.
  edited["line_items"][0]["quantity"] = 3;
  edited["amount_paid"] = 0;  // the page's figure; payments decide
  auto saved = ok("update_invoice", {{"invoice", edited}});
  EXPECT_DOUBLE_EQ(saved["total"].get<double>(), 150);
  EXPECT_DOUBLE_EQ(saved["amount_paid"].get<double>(), 20);
  EXPECT_DOUBLE_EQ(saved["balance_due"].get<double>(), 130);
  EXPECT_EQ(saved["status"], "partial");
  EXPECT_DOUBLE_EQ(real("SELECT quantity_on_hand FROM products WHERE id = ?1", widget), 7);
  // The newest history row holds the invoice as it was before this edit: 2 at 50 is 100, and
  // already partial through the payment.
  EXPECT_EQ(text("SELECT old_values FROM audit_log WHERE table_name = 'invoices' AND action = 'UPDATE' "
                 "ORDER BY id DESC LIMIT 1"),
            R"({"status":"partial","total":100.0})");
}

TEST_F(InvoiceChange, LateFeeSurvivesEditsAndIsNeverCountedTwice) {
  exec("UPDATE company_settings SET late_fee_enabled = 1, late_fee_type = 'flat', late_fee_value = 10");
  // Due on 1 June and charged as of 10 June, so the invoice is overdue when the flat fee of 10 is
  // applied to its 100.
  auto inv = create(invoice({line("Work", 1, 100)}, {{"status", "sent"}, {"due_date", "2024-06-01"}}));
  const auto id = inv["id"].get<std::int64_t>();
  ok("apply_invoice_late_fee", {{"invoiceId", id}, {"asOf", "2024-06-10"}});
  auto once = ok("update_invoice", {{"invoice", state(id)}});
  EXPECT_DOUBLE_EQ(once["total"].get<double>(), 110);
  // The answer of the first save goes back in, with the fee already inside its total of 110.
  // Adding the fee to the incoming total would give 120 here.
  auto twice = ok("update_invoice", {{"invoice", once}});
  EXPECT_DOUBLE_EQ(twice["total"].get<double>(), 110);
  EXPECT_DOUBLE_EQ(twice["late_fee_amount"].get<double>(), 10);
}

TEST_F(InvoiceChange, UpdateRefusals) {
  auto a = create(invoice({line("Work", 1, 10)}, {{"invoice_number", "A-1"}}));
  create(invoice({line("Work", 1, 10)}, {{"invoice_number", "A-2"}}));
  // Each refusal below starts from a copy of the created invoice with one thing spoiled, so the
  // message can be put down to that change.
  auto renamed = a;
  renamed["invoice_number"] = "A-2";
  EXPECT_EQ(refused("update_invoice", {{"invoice", renamed}}),
            "Validation error: Invoice number A-2 is already used by another invoice. Invoice numbers must be unique.");
  EXPECT_TRUE(call("update_invoice", {{"invoice", a}}).ok);  // its own number is fine

  auto empty = a;
  empty["line_items"] = json::array();
  EXPECT_EQ(refused("update_invoice", {{"invoice", empty}}), "Invoice must have at least one line item");
  auto ghost = a;
  ghost["id"] = 777;
  // A number nobody uses: with A-1 kept, id 777 would clash with the real invoice, and the refusal
  // could be about the number in place of the missing id.
  ghost["invoice_number"] = "A-9";
  EXPECT_EQ(refused("update_invoice", {{"invoice", ghost}}), "Not found: Invoice 777 not found");

  // Void is its own action, in either direction.
  auto to_void = a;
  to_void["status"] = "void";
  EXPECT_EQ(refused("update_invoice", {{"invoice", to_void}}),
            "Validation error: To void an invoice, use Void: saving can't make it void.");
  ok("void_invoice", {{"id", a["id"]}});
  // Read again after the void, then sent back with status "sent". The refusal must therefore rest
  // on the stored status, since the submitted one no longer says void.
  auto revived = state(a["id"].get<std::int64_t>());
  revived["status"] = "sent";
  EXPECT_EQ(refused("update_invoice", {{"invoice", revived}}), "Validation error: A void invoice can't be edited.");
  EXPECT_EQ(text("SELECT status FROM invoices WHERE id = ?1", a["id"].get<std::int64_t>()), "void");
}

TEST_F(InvoiceChange, DraftWithPaymentsStaysDraftAndPaidStaysPaid) {
  auto inv = create(invoice({line("Work", 1, 100)}, {{"status", "sent"}}));
  const auto id = inv["id"].get<std::int64_t>();
  pay(id, 100);
  auto as_sent = state(id);
  // With all 100 paid, the payments outweigh the submitted "sent" and the invoice is stored as
  // paid. Draft, tried next, is the status that payments don't override.
  as_sent["status"] = "sent";
  EXPECT_EQ(ok("update_invoice", {{"invoice", as_sent}})["status"], "paid");
  auto as_draft = state(id);
  as_draft["status"] = "draft";
  EXPECT_EQ(ok("update_invoice", {{"invoice", as_draft}})["status"], "draft");
  EXPECT_TRUE(state(id)["journal_entry_id"].is_number_integer());  // a payment rests on it
}

TEST_F(InvoiceChange, VoidingAPaidInvoiceRefundsWhereTheMoneyWent) {
  const auto widget = product("Widget", 10);
  const auto bank = bank_account("1019");
  auto inv = create(invoice({line("Widget", 1, 100, {{"product_id", widget}})}, {{"status", "sent"}}));
  const auto id = inv["id"].get<std::int64_t>();
  // The 100 is received in two places, 60 in undeposited funds and 40 in the bank account, so the
  // refund has to be split the same way.
  pay(id, 60, {{"to_undeposited_funds", true}});
  pay(id, 40, {{"bank_account_id", bank}});

  ok("void_invoice", {{"id", id}});
  const auto now = state(id);
  EXPECT_EQ(now["status"], "void");
  EXPECT_EQ(now["invoice_number"], "INV-1000-VOID");
  EXPECT_DOUBLE_EQ(now["amount_paid"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(now["balance_due"].get<double>(), 0);
  EXPECT_TRUE(now["journal_entry_id"].is_null());
  // One widget was sold from 10, and voiding puts it back.
  EXPECT_DOUBLE_EQ(real("SELECT quantity_on_hand FROM products WHERE id = ?1", widget), 10);
  // Voided payments stay as rows with a date in voided_at, and get_invoice_payments still lists
  // them, so nothing may take a row in payments for money held.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM payments WHERE voided_at IS NOT NULL"), 2);
  // Each account must net to zero by itself. Taking the whole 100 from the bank, for example,
  // would leave 1019 short by 60, even with the entries in balance.
  EXPECT_DOUBLE_EQ(posted("1100"), 0);
  EXPECT_DOUBLE_EQ(posted("1050"), 0);
  EXPECT_DOUBLE_EQ(posted("1019"), 0);
  EXPECT_DOUBLE_EQ(posted("4000"), 0);
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE source_type = 'refund'"),
            "Refund for voided Invoice INV-1000");
  EXPECT_EQ(ok("get_invoice_payments", {{"invoiceId", id}})[0]["voided_at"].is_string(), true);

  // A second void changes nothing, not even the history.
  const auto entries = count("journal_entries");
  ok("void_invoice", {{"id", id}});
  EXPECT_EQ(count("journal_entries"), entries);
  // The journal count can't show a second history row, so the audit log is counted as well.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE table_name = 'invoices' AND record_id = ?1 AND "
                    "new_values LIKE '%void%'",
                    id),
            1);
}

TEST_F(InvoiceChange, VoidNumbersAvoidTakenOnes) {
  // The plain suffix and the first numbered one are both taken beforehand, so the search has to go
  // past VOID and VOID2 to reach VOID3.
  create(invoice({line("x", 1, 1)}, {{"invoice_number", "INV-1001-VOID"}}));
  create(invoice({line("x", 1, 1)}, {{"invoice_number", "INV-1001-VOID2"}}));
  const auto id = create(invoice({line("x", 1, 1)}, {{"invoice_number", "INV-1001"}}))["id"].get<std::int64_t>();
  ok("void_invoice", {{"id", id}});
  EXPECT_EQ(text("SELECT invoice_number FROM invoices WHERE id = ?1", id), "INV-1001-VOID3");
}

TEST_F(InvoiceChange, VoidReleasesCreditsAndTimeAndReopensSalesOrders) {
  // The rows written by hand here are later addressed as id 1, so each must be the first in its
  // table. The order starts closed with 5 of 5 invoiced, the state the void has to undo.
  exec(fmt::format("INSERT INTO sales_orders (order_number, customer_id, order_date, status) VALUES "
                   "('SO-1', {}, '2024-05-01', 'closed')", acme));
  exec("INSERT INTO sales_order_line_items (sales_order_id, description, quantity, quantity_invoiced) "
       "VALUES (1, 'Widget', 5, 5)");
  exec("INSERT INTO time_entries (entry_date, duration_minutes, customer_id) VALUES ('2024-06-01', 60, 1)");
  auto inv = create(invoice({line("Widget", 5, 10, {{"sales_order_line_item_id", 1}})}, {{"status", "sent"}}),
                    std::vector<std::int64_t>{1});
  const auto id = inv["id"].get<std::int64_t>();
  // A credit of 20 issued to the customer, 15 of it applied to this invoice.
  exec(fmt::format("INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount, applied_amount, status) "
                   "VALUES ('CR-1', {}, '2024-06-02', 20, 15, 'applied')", acme));
  exec(fmt::format("INSERT INTO customer_credit_applications (credit_id, invoice_id, amount, applied_date) "
                   "VALUES (1, {}, 15, '2024-06-02')", id));
  // The credit was written straight into the tables, so this save is what makes the invoice take
  // it into account: 5 at 10 is 50, less 15 leaves 35 owing, hence partial.
  ok("update_invoice", {{"invoice", state(id)}});
  EXPECT_EQ(state(id)["status"], "partial");

  ok("void_invoice", {{"id", id}});
  // Unlike payments, credit applications are removed outright. The credit's applied amount falls
  // from 15 to 0 and it opens again, so the full 20 can be used elsewhere.
  EXPECT_EQ(count("customer_credit_applications"), 0);
  EXPECT_DOUBLE_EQ(real("SELECT applied_amount FROM customer_credits"), 0);
  EXPECT_EQ(text("SELECT status FROM customer_credits"), "open");
  EXPECT_EQ(integer("SELECT is_billed FROM time_entries WHERE id = 1"), 0);
  EXPECT_DOUBLE_EQ(real("SELECT quantity_invoiced FROM sales_order_line_items WHERE id = 1"), 0);
  EXPECT_EQ(text("SELECT status FROM sales_orders WHERE id = 1"), "open");
}

TEST_F(InvoiceChange, VoidWaitsForAReceivedPaymentStillUndeposited) {
  const auto id = create(invoice({line("Work", 1, 100)}, {{"status", "sent"}}))["id"].get<std::int64_t>();
  const auto p = pay(id, 50)["id"].get<std::int64_t>();
  exec(fmt::format("INSERT INTO received_payments (receipt_number, customer_id, payment_date, amount, "
                   "to_undeposited_funds) VALUES ('PMT-9', {}, '2024-06-10', 50, 1)", acme));
  // Ties the invoice's payment to the received payment PMT-9, the first row of its table. This
  // link is what makes the void refuse.
  exec(fmt::format("UPDATE payments SET received_payment_id = 1 WHERE id = {}", p));
  EXPECT_EQ(refused("void_invoice", {{"id", id}}),
            "Validation error: Payment PMT-9 paid this invoice and is still waiting in Undeposited Funds. "
            "Deposit it first, or remove PMT-9 and record it again without this invoice.");
  // Still partial, with 50 of 100 paid: the refusal came before the status was touched.
  EXPECT_EQ(text("SELECT status FROM invoices WHERE id = ?1", id), "partial");
  // The received payment was written without its entry; the payment stands alone again so the
  // books' rules hold.
  exec(fmt::format("UPDATE payments SET received_payment_id = NULL WHERE id = {}", p));
  // Deleted after the payment has let go of it, so no payment is left pointing at a row that is
  // gone.
  exec("DELETE FROM received_payments");
}

TEST_F(InvoiceChange, OnlyInvoicesThatNeverReachedTheBooksAreDeleted) {
  const auto widget = product("Widget", 10);
  // Stock leaves for a draft as well, so this one takes 4 of the 10 widgets and deleting it has to
  // bring them back.
  const auto draft = create(invoice({line("Widget", 4, 10, {{"product_id", widget}})}))["id"].get<std::int64_t>();
  const auto sent = create(invoice({line("Work", 1, 10)}, {{"status", "sent"}}))["id"].get<std::int64_t>();
  // Voided while still a draft: it was never sent, yet being void is enough to refuse the
  // deletion, with a message of its own.
  const auto voided = create(invoice({line("Widget", 2, 10, {{"product_id", widget}})}))["id"].get<std::int64_t>();
  ok("void_invoice", {{"id", voided}});

  const std::string issued =
      "This invoice has been issued or has payments and can't be deleted. Void it instead \u2014 that "
      "reverses its accounting entries.";
  EXPECT_EQ(refused("delete_invoice", {{"id", sent}}), issued);
  EXPECT_EQ(refused("delete_invoice", {{"id", voided}}),
            "This invoice is void and can't be deleted: voiding already undid it.");
  // 10 less the draft's 4. The voided invoice's 2 came back with the void, and a refused deletion
  // must not return them a second time.
  EXPECT_DOUBLE_EQ(real("SELECT quantity_on_hand FROM products WHERE id = ?1", widget), 6);

  EXPECT_TRUE(ok("delete_invoice", {{"id", draft}}).is_null());
  EXPECT_DOUBLE_EQ(real("SELECT quantity_on_hand FROM products WHERE id = ?1", widget), 10);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM invoices WHERE id = ?1", draft), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM invoice_line_items WHERE invoice_id = ?1", draft), 0);
  // An id that names no invoice: nothing to delete, no error, and no history.
  EXPECT_TRUE(ok("delete_invoice", {{"id", 9999}}).is_null());
  // The one row belongs to the draft; neither the two refusals nor the unknown id may add to it.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE table_name = 'invoices' AND action = 'DELETE'"), 1);
}

TEST_F(InvoiceChange, AnInvoiceWhoseChecksCannotBeReadIsNotDeleted) {
  const auto draft = create(invoice({line("Work", 1, 10)}))["id"].get<std::int64_t>();
  // Its payments cannot be counted, then the invoice itself cannot be loaded: either way an error,
  // never leave to delete.
  const std::pair<const char*, const char*> unreadable[] = {
      {"ALTER TABLE payments RENAME TO payments_away", "ALTER TABLE payments_away RENAME TO payments"},
      {"ALTER TABLE invoice_line_items RENAME TO lines_away", "ALTER TABLE lines_away RENAME TO invoice_line_items"},
  };
  // Renaming a table makes the queries on it fail, which stands in for a database that can't be
  // read. Each pass hides one table, so each failed read is tested by itself.
  for (const auto& [hide, restore] : unreadable) {
    exec(hide);
    // Taken after the table is hidden, so both snapshots see the same tables and a difference can
    // only come from the delete.
    const std::string before = stored_rows(*db);
    // rfind with position 0 matches only at the start of the text. The rest of the message isn't
    // compared.
    EXPECT_EQ(refused("delete_invoice", {{"id", draft}}).rfind("Database error: ", 0), 0u) << hide;
    EXPECT_EQ(stored_rows(*db), before) << hide;
    // Put back before the count and the next pass, which need the tables under their own names.
    exec(restore);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM invoices WHERE id = ?1", draft), 1) << hide;
  }
  // With both tables readable again the same draft can be deleted, so it was the failed reads that
  // held it back.
  EXPECT_TRUE(ok("delete_invoice", {{"id", draft}}).is_null());
}

}  // namespace
}  // namespace velquorn::test
