// Creating invoices: numbering, totals, freight tax, currency, stock, time billing, and refusals
// that leave nothing behind.
#include "invoices/invoices_fixture.h"

namespace velquorn::test {
namespace {

// Sends invoices to the create_invoice command and checks both the returned JSON and the stored
// rows. create() is used where the invoice should be accepted, refused() returns the error text of
// one that should not be, and call() gives the raw result. Tests of refusals read row counts
// beforehand and compare them afterwards, because a refused invoice must leave no trace. Tests
// within a case build on earlier steps, so the order of the calls matters.
class InvoiceCreate : public InvoicesTest {};

TEST_F(InvoiceCreate, GeneratedNumbersSkipTakenOnesAndCallerNumbersLeaveTheCounter) {
  // The counter starts at 1000 and moves to 1001 here.
  EXPECT_EQ(create(invoice({line("A", 1, 10)}))["invoice_number"], "INV-1000");
  // Someone stored INV-1002 by hand; the counter (now 1001) must hop over it.
  create(invoice({line("B", 1, 10)}, {{"invoice_number", "INV-1002"}}));
  // 1001 is still free and is used. The next draw finds 1002 taken and gives 1003, which leaves
  // the counter at 1004.
  EXPECT_EQ(create(invoice({line("C", 1, 10)}))["invoice_number"], "INV-1001");
  EXPECT_EQ(create(invoice({line("D", 1, 10)}))["invoice_number"], "INV-1003");
  EXPECT_EQ(integer("SELECT next_invoice_number FROM company_settings"), 1004);

  // A number that the caller chooses does not move the counter, so it stays at 1004.
  create(invoice({line("E", 1, 10)}, {{"invoice_number", "A-7"}}));
  EXPECT_EQ(integer("SELECT next_invoice_number FROM company_settings"), 1004);
  const auto before = count("invoices");
  EXPECT_EQ(refused("create_invoice", {{"invoice", invoice({line("F", 1, 10)}, {{"invoice_number", "A-7"}})}}),
            "Validation error: Invoice number A-7 is already used by another invoice. Invoice numbers "
            "must be unique.");
  EXPECT_EQ(count("invoices"), before);

  // Blanks are a number of the caller's choosing: kept, not checked, not replaced.
  EXPECT_EQ(create(invoice({line("G", 1, 10)}, {{"invoice_number", "   "}}))["invoice_number"], "   ");
}

TEST_F(InvoiceCreate, TotalsAreRecomputedToCentsWhateverThePageSent) {
  // 2 x 10 less 10 % is 18.00, and with 1.44 of tax the line total is 19.44. The invoice discount
  // is 5 % of 18.00, or 0.90, so the total is 18.00 + 1.44 - 0.90 = 18.54. The 999 and the 1 that
  // were sent are ignored.
  auto inv = create(invoice({line("Widget", 2, 10, {{"discount_percent", 10}, {"tax_amount", 1.44}})},
                            {{"discount_percent", 5}, {"total", 999}, {"subtotal", 1}}));
  EXPECT_DOUBLE_EQ(inv["line_items"][0]["line_total"].get<double>(), 19.44);
  EXPECT_DOUBLE_EQ(inv["subtotal"].get<double>(), 18.00);
  EXPECT_DOUBLE_EQ(inv["tax_amount"].get<double>(), 1.44);
  EXPECT_DOUBLE_EQ(inv["discount_amount"].get<double>(), 0.90);
  EXPECT_DOUBLE_EQ(inv["total"].get<double>(), 18.54);
  EXPECT_DOUBLE_EQ(inv["balance_due"].get<double>(), 18.54);
  EXPECT_DOUBLE_EQ(real("SELECT total FROM invoices WHERE id = ?1", inv["id"].get<std::int64_t>()), 18.54);
}

TEST_F(InvoiceCreate, FreightIsTaxedOnlyWhereTheJurisdictionTaxesIt) {
  // The two rates have the same percentage and differ only in the last argument, whether freight
  // is taxed.
  const auto taxing = tax_rate("Metro", 8.25, true);
  const auto exempt = tax_rate("County", 8.25, false);
  auto taxed = create(invoice({line("Crate", 1, 100)}, {{"freight_amount", 10}, {"tax_rate_id", taxing}}));
  // The crate line carries no tax of its own, so this is the tax on freight alone: 10 x 8.25 %.
  EXPECT_DOUBLE_EQ(taxed["tax_amount"].get<double>(), 0.83);  // 0.825 away from zero
  EXPECT_DOUBLE_EQ(taxed["total"].get<double>(), 110.83);
  auto untaxed = create(invoice({line("Crate", 1, 100)}, {{"freight_amount", 10}, {"tax_rate_id", exempt}}));
  EXPECT_DOUBLE_EQ(untaxed["tax_amount"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(untaxed["total"].get<double>(), 110);
}

TEST_F(InvoiceCreate, CreditLinesMayNotTakeTheInvoiceBelowZero) {
  EXPECT_TRUE(call("create_invoice", {{"invoice", invoice({line("Goods", 1, 100), line("Credit", 1, -30)})}}).ok);
  const auto before = count("invoices");
  // 10 - 10.01 is one cent below zero, the smallest amount that is refused.
  EXPECT_EQ(refused("create_invoice", {{"invoice", invoice({line("Goods", 1, 10), line("Credit", 1, -10.01)})}}),
            "Validation error: The credit lines on this invoice come to more than the charges, so the "
            "invoice totals less than nothing. Issue a credit memo instead.");
  EXPECT_EQ(count("invoices"), before);
  // An invoice of exactly zero is allowed, and the sign is judged after rounding to cents: -0.004
  // of tax counts as nothing.
  EXPECT_TRUE(call("create_invoice",
                   {{"invoice", invoice({line("Goods", 1, 10), line("Credit", 1, -10), line("Tiny", 1, 0, {{"tax_amount", -0.004}})})}})
                  .ok);
}

TEST_F(InvoiceCreate, CurrencyCodeOfTheHomeCurrencyInAnyCaseRatesOne) {
  // The rate of 3 is dropped because the home currency is worth 1 by definition, while the code is
  // kept in the case it was sent in.
  auto inv = create(invoice({line("A", 1, 10)}, {{"currency_code", "usd"}, {"exchange_rate", 3}}));
  EXPECT_EQ(inv["currency_code"], "usd");
  EXPECT_EQ(inv["exchange_rate"].get<double>(), 1.0);
}

TEST_F(InvoiceCreate, ForeignCurrencyNeedsARateOnFileAndTakesIt) {
  const auto before = count("invoices");
  EXPECT_EQ(refused("create_invoice", {{"invoice", invoice({line("A", 1, 10)}, {{"currency_code", "EUR"}})}}),
            "Validation error: No exchange rate on file for EUR to USD on 2024-06-01. Add one under "
            "Settings \u2192 Currencies before invoicing in EUR.");
  EXPECT_EQ(count("invoices"), before);
  // The rate takes effect a month before the invoice date, so the latest earlier rate is used; no
  // rate for the day itself is needed.
  exec("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) "
       "VALUES ('EUR', 'USD', 1.1, '2024-05-01')");
  // The 1.25 sent by the caller gives way to the 1.1 on file.
  auto inv = create(invoice({line("A", 1, 10)}, {{"currency_code", "EUR"}, {"exchange_rate", 1.25}}));
  EXPECT_DOUBLE_EQ(inv["exchange_rate"].get<double>(), 1.1);
}

TEST_F(InvoiceCreate, DraftTakesStockButPostsNothing) {
  const auto widget = product("Widget", 10);
  // No status is given, so the invoice is a draft. Its stock leaves at once, 10 - 3 = 7, with one
  // sale movement that points back to the invoice.
  auto inv = create(invoice({line("Widget", 3, 10, {{"product_id", widget}})}));
  EXPECT_EQ(inv["status"], "draft");
  EXPECT_TRUE(inv["journal_entry_id"].is_null());
  EXPECT_DOUBLE_EQ(real("SELECT quantity_on_hand FROM products WHERE id = ?1", widget), 7);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM stock_adjustments WHERE adjustment_type = 'sale' AND "
                    "reference_type = 'invoice' AND reference_id = ?1",
                    inv["id"].get<std::int64_t>()),
            1);
  EXPECT_EQ(count("journal_entries"), 0);
  EXPECT_EQ(count("sales_tax_collected"), 0);
}

TEST_F(InvoiceCreate, RefusalsLeaveTheFileUnchanged) {
  const auto widget = product("Widget", 5);
  // A valid invoice from which the cases depart in one respect each. It is "sent", so that
  // accepting it would also post to the journal.
  const json good = invoice({line("Widget", 1, 10, {{"product_id", widget}})}, {{"status", "sent"}});
  struct Case {
    const char* name;
    json invoice;
    std::string message;
  };
  json zero_customer = good;
  zero_customer["customer_id"] = 0;
  json no_lines = good;
  no_lines["line_items"] = json::array();
  json ghost_product = invoice({line("Ghost", 1, 10, {{"product_id", 999}})}, {{"status", "sent"}});
  json closed = invoice({line("Widget", 1, 10, {{"product_id", widget}})}, {{"status", "sent"}, {"invoice_date", "2024-01-10"}});
  // The closing is in force for all the cases, but only the one dated 2024-01-10 falls inside it.
  close_books("2024-03-31");
  const std::vector<Case> cases = {
      {"no customer", zero_customer, "Validation error: Customer is required"},
      {"no lines", no_lines, "Invoice must have at least one line item"},
      {"unknown product", ghost_product, "Validation error"},
      {"closed period", closed, "Validation error: The books are closed through 2024-03-31, so an invoice dated 2024-01-10"},
  };
  for (const auto& c : cases) {
    const auto invoices = count("invoices"), lines = count("invoice_line_items"),
               moves = count("stock_adjustments"), entries = count("journal_entries");
    // A number drawn for a refused invoice must be given back, or the sequence would have gaps.
    const auto counter = integer("SELECT next_invoice_number FROM company_settings");
    const std::string text = refused("create_invoice", {{"invoice", c.invoice}});
    // rfind with position 0 tests for a prefix, so a case may give just the beginning of the
    // message.
    EXPECT_EQ(text.rfind(c.message, 0), 0u) << c.name << ": " << text;
    EXPECT_EQ(count("invoices"), invoices) << c.name;
    EXPECT_EQ(count("invoice_line_items"), lines) << c.name;
    EXPECT_EQ(count("stock_adjustments"), moves) << c.name;
    EXPECT_EQ(count("journal_entries"), entries) << c.name;
    EXPECT_EQ(integer("SELECT next_invoice_number FROM company_settings"), counter) << c.name;
  }
  EXPECT_DOUBLE_EQ(real("SELECT quantity_on_hand FROM products WHERE id = ?1", widget), 5);
}

TEST_F(InvoiceCreate, TimeEntriesAreBilledWithTheInvoiceOrNotAtAll) {
  // The two entries get ids 1 and 2, which the calls below use directly.
  exec("INSERT INTO time_entries (entry_date, duration_minutes, customer_id) VALUES ('2024-06-01', 60, 1)");
  exec("INSERT INTO time_entries (entry_date, duration_minutes, customer_id) VALUES ('2024-06-02', 30, 1)");
  auto first = create(invoice({line("Hours", 1, 80)}, {{"invoice_number", "INV-1004"}}), std::vector<std::int64_t>{1});
  EXPECT_EQ(integer("SELECT invoice_id FROM time_entries WHERE id = 1"), first["id"].get<std::int64_t>());
  EXPECT_EQ(integer("SELECT is_billed FROM time_entries WHERE id = 1"), 1);

  const auto before = count("invoices");
  // Entry 2 is free and stands before the billed entry 1, so the check below shows that 2 is not
  // left marked when 1 causes the refusal.
  EXPECT_EQ(refused("create_invoice", {{"invoice", invoice({line("Hours", 1, 80)})}, {"timeEntryIds", {2, 1}}}),
            "Validation error: Some of this time was already billed on invoice INV-1004.");
  EXPECT_EQ(count("invoices"), before);
  EXPECT_EQ(integer("SELECT is_billed FROM time_entries WHERE id = 2"), 0);  // rolled back with it
  EXPECT_EQ(refused("create_invoice", {{"invoice", invoice({line("Hours", 1, 80)})}, {"timeEntryIds", {77}}}),
            "Not found: One of the time entries being billed no longer exists.");
}

TEST_F(InvoiceCreate, CreationIsAudited) {
  auto inv = create(invoice({line("A", 2, 5)}));
  // The audit row holds just the number and the total, here 2 x 5 = 10.0, and the comparison is on
  // the exact JSON text, key order included.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'invoices' AND action = 'INSERT' "
                 "AND record_id = ?1",
                 inv["id"].get<std::int64_t>()),
            R"({"invoice_number":"INV-1000","total":10.0})");
}

}  // namespace
}  // namespace velquorn::test
