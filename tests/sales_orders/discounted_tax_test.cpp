// An estimate or a sales order with a discount of its own: each rated line is taxed after its
// share of that discount, as an invoice's is, and the invoice made from the document carries the
// document's figures to the cent and files the discounted amount as taxable.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/database.h"
#include "models/sales/invoice.h"
#include "sales_orders/sales_orders_fixture.h"
#include "services/sales/invoice_service.h"

namespace velquorn::test {
namespace {

class DiscountedDocumentTax : public SalesOrdersTest {
 protected:
  void SetUp() override {
    SalesOrdersTest::SetUp();
    exec("INSERT INTO tax_jurisdictions (name, tax_rate, freight_taxable) VALUES ('Metro area', 8.25, 0)");
    metro = tax_rate("Metro", 8.25);
    exec("UPDATE tax_rates SET jurisdiction_id = (SELECT MAX(id) FROM tax_jurisdictions) WHERE id = " +
         std::to_string(metro));
  }

  // 123.51 taxed at 8.25% and 35.00 untaxed under a 10% discount: the discount is 15.85 (not the
  // 15.851 it comes to), 12.35 of it on the taxed line, which leaves 111.16 taxed 9.17 (10.19 on
  // the amount before the discount). The taxes are the ones the page sends: the core's rule's.
  std::vector<json> taxed_lines() {
    models::Invoice figured;
    figured.discount_percent = 10;
    for (const auto& [quantity, price, rate] :
         std::vector<std::tuple<double, double, std::optional<std::int64_t>>>{{3, 41.17, metro}, {1, 35, std::nullopt}}) {
      models::InvoiceLineItem l;
      l.quantity = quantity;
      l.unit_price = price;
      l.tax_rate_id = rate;
      figured.line_items.push_back(l);
    }
    EXPECT_TRUE(invoice_service::tax_lines_at_active_rates(*db, figured));
    return {line("Panels", 3, 41.17, {{"tax_rate_id", metro}, {"tax_amount", figured.line_items[0].tax_amount}}),
            line("Set-up", 1, 35, {{"tax_amount", figured.line_items[1].tax_amount}})};
  }

  // The stored document's figures, then the invoice's: equal, and the tax on the discounted amount.
  void expect_invoiced_as_stored(std::string_view table, std::int64_t document_id, std::int64_t invoice_id) {
    for (const auto* column : {"subtotal", "discount_amount", "tax_amount", "total"}) {
      const double stored = real(fmt::format("SELECT {} FROM {} WHERE id = ?1", column, table), document_id);
      EXPECT_DOUBLE_EQ(real(fmt::format("SELECT {} FROM invoices WHERE id = ?1", column), invoice_id), stored)
          << column;
    }
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT subtotal FROM {} WHERE id = ?1", table), document_id), 158.51);
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT discount_amount FROM {} WHERE id = ?1", table), document_id), 15.85);
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT tax_amount FROM {} WHERE id = ?1", table), document_id), 9.17);
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT total FROM {} WHERE id = ?1", table), document_id), 151.83);
    EXPECT_DOUBLE_EQ(real("SELECT tax_amount FROM invoice_line_items WHERE invoice_id = ?1 AND description = 'Panels'",
                          invoice_id),
                     9.17);
    EXPECT_DOUBLE_EQ(real("SELECT taxable_amount FROM sales_tax_collected WHERE invoice_id = ?1", invoice_id), 111.16);
    EXPECT_DOUBLE_EQ(real("SELECT tax_amount FROM sales_tax_collected WHERE invoice_id = ?1", invoice_id), 9.17);
  }

  std::int64_t metro = 0;
};

TEST_F(DiscountedDocumentTax, AnEstimateConvertsToAnInvoiceOfItsFigures) {
  const auto made = create_estimate(estimate(taxed_lines(), {{"discount_percent", 10}}));
  const auto id = made["id"].get<std::int64_t>();
  auto invoice = ok("convert_to_invoice", {{"estimateId", id}});
  invoice["status"] = "sent";
  ok("update_invoice", {{"invoice", invoice}});
  expect_invoiced_as_stored("estimates", id, invoice["id"].get<std::int64_t>());
}

TEST_F(DiscountedDocumentTax, ASalesOrderInvoicedWholeCarriesItsFigures) {
  const auto placed = create_order(order(taxed_lines(), {{"discount_percent", 10}, {"freight_amount", 0}}));
  const auto id = placed["id"].get<std::int64_t>();
  const auto invoice = invoice_order(id);
  expect_invoiced_as_stored("sales_orders", id, invoice["id"].get<std::int64_t>());
}

}  // namespace
}  // namespace velquorn::test
