// The shared table of invoices (tests/data/invoice_totals.json) created through the core: what the
// books store must be what the table expects, and the page's test holds the invoice form's figures
// to the same table, so the form shows what is saved.
#include <fstream>
#include <map>

#include <fmt/format.h>

#include "common/money.h"
#include "invoices/invoices_fixture.h"
#include "models/sales/invoice.h"
#include "services/catalog/service_item_service.h"
#include "services/reports/report_service.h"
#include "services/sales/invoice_service.h"
#include "support/test_paths.h"

namespace velquorn::test {
namespace {

class InvoiceTotalsTable : public InvoicesTest {
 protected:
  // A service saved with the flag, as the service list then gives it to the lines that pick it.
  std::int64_t service(const std::string& name, double price, bool taxable) {
    models::Service s;
    s.name = name;
    s.default_price = price;
    s.is_taxable = taxable;
    auto id = service_item_service::insert_service(*db, s);
    EXPECT_TRUE(id) << (id ? "" : id.error().to_string());
    if (!id) return 0;
    auto listed = service_item_service::query_services(*db, {.search = name});
    EXPECT_TRUE(listed && listed->size() == 1u && (*listed)[0].is_taxable == taxable) << name;
    return *id;
  }

  static json table() {
    std::ifstream in(std::string(test_data_dir()) + "/invoice_totals.json");
    EXPECT_TRUE(in) << "cannot read invoice_totals.json";
    return json::parse(in, nullptr, false);
  }

  // Each rate of the table in a jurisdiction of its own, by the table's key.
  std::map<std::string, std::int64_t> rates_of(const json& rates) {
    std::map<std::string, std::int64_t> ids;
    for (const auto& [key, r] : rates.items())
      ids[key] = tax_rate(r["name"].get<std::string>(), r["rate"].get<double>(), r["freight_taxable"].get<bool>());
    return ids;
  }
};

json rate_or_null(const std::map<std::string, std::int64_t>& ids, const json& key) {
  return key.is_string() ? json(ids.at(key.get<std::string>())) : json(nullptr);
}

TEST_F(InvoiceTotalsTable, TheBooksStoreTheTablesFigures) {
  const json doc = table();
  ASSERT_TRUE(doc.is_object() && doc["cases"].is_array() && !doc["cases"].empty());
  const auto ids = rates_of(doc["rates"]);
  int n = 0;
  for (const auto& c : doc["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto& expected = c["expected"];
    const json& cust = c["customer"];
    json customer_fields = {{"company_name", fmt::format("Customer {}", ++n)},
                            {"tax_exempt", cust["tax_exempt"]},
                            {"tax_rate_id", rate_or_null(ids, cust["rate"])}};
    if (c.contains("due")) customer_fields["payment_terms"] = c["due"]["terms"];
    const auto customer_id = customer(customer_fields);
    // The due date the customer's terms give an invoice of the table's date.
    if (c.contains("due")) {
      auto due = invoice_service::compute_due_date(*db, customer_id, "2024-06-01");
      ASSERT_TRUE(due) << due.error().to_string();
      EXPECT_EQ(*due, c["due"]["date"].get<std::string>());
    }
    const json invoice_rate = rate_or_null(ids, c["invoice_rate"]);

    // What the page asks the core before it shows the freight's tax.
    EXPECT_EQ(ok("freight_tax_rate", {{"customerId", customer_id}, {"taxRateId", invoice_rate}}),
              expected["freight_tax_rate"]);

    // The lines as the page sends them: the tax it worked out from the line's rate, or typed.
    std::vector<json> lines;
    for (std::size_t i = 0; i < c["lines"].size(); ++i) {
      const auto& l = c["lines"][i];
      json fields = {{"discount_percent", l["discount_percent"]},
                     {"tax_rate_id", rate_or_null(ids, l["rate"])},
                     {"tax_amount", l.contains("typed_tax") ? l["typed_tax"] : expected["lines"][i]["tax_amount"]}};
      if (l.contains("service")) fields["service_id"] = service(l["description"].get<std::string>(),
                                                                 l["unit_price"].get<double>(),
                                                                 l["service"]["taxable"].get<bool>());
      lines.push_back(line(l["description"].get<std::string>(), l["quantity"].get<double>(),
                           l["unit_price"].get<double>(), fields));
    }
    json extra = {{"customer_id", customer_id},
                  {"tax_rate_id", invoice_rate},
                  {"discount_percent", c["discount_percent"]},
                  {"freight_amount", c["freight_amount"]},
                  {"status", "sent"}};
    if (c.contains("currency")) {
      exec(fmt::format("INSERT INTO exchange_rates (from_currency_code, to_currency_code, rate, effective_date) "
                       "VALUES ('{}', 'USD', {}, '2024-05-01')",
                       c["currency"]["code"].get<std::string>(), c["currency"]["exchange_rate"].get<double>()));
      extra["currency_code"] = c["currency"]["code"];
    }
    const auto id = create(invoice(lines, extra))["id"].get<std::int64_t>();

    for (const auto& [column, key] : std::vector<std::pair<std::string, std::string>>{
             {"subtotal", "subtotal"},
             {"discount_amount", "discount_amount"},
             {"tax_amount", "tax_amount"},
             {"total", "total"},
             {"balance_due", "balance_due"}})
      EXPECT_DOUBLE_EQ(real(fmt::format("SELECT {} FROM invoices WHERE id = ?1", column), id),
                       expected[key].get<double>())
          << column;
    for (std::size_t i = 0; i < expected["lines"].size(); ++i) {
      const auto order = static_cast<std::int64_t>(i);
      EXPECT_DOUBLE_EQ(real("SELECT tax_amount FROM invoice_line_items WHERE invoice_id = ?1 AND line_order = ?2", id, order),
                       expected["lines"][i]["tax_amount"].get<double>())
          << "line " << i;
      EXPECT_DOUBLE_EQ(real("SELECT line_total FROM invoice_line_items WHERE invoice_id = ?1 AND line_order = ?2", id, order),
                       expected["lines"][i]["line_total"].get<double>())
          << "line " << i;
    }
    // The core's own rule taxes the case's rated lines as the page did (a typed tax aside).
    models::Invoice typed_in;
    typed_in.discount_percent = c["discount_percent"].get<double>();
    for (const auto& l : c["lines"]) {
      models::InvoiceLineItem item;
      item.quantity = l["quantity"].get<double>();
      item.unit_price = l["unit_price"].get<double>();
      item.discount_percent = l["discount_percent"].get<double>();
      if (l["rate"].is_string()) item.tax_rate_id = ids.at(l["rate"].get<std::string>());
      typed_in.line_items.push_back(item);
    }
    ASSERT_TRUE(invoice_service::tax_lines_at_active_rates(*db, typed_in));
    for (std::size_t i = 0; i < typed_in.line_items.size(); ++i)
      if (!c["lines"][i].contains("typed_tax") && c["lines"][i]["rate"].is_string()) {
        EXPECT_DOUBLE_EQ(typed_in.line_items[i].tax_amount, expected["lines"][i]["tax_amount"].get<double>())
            << "line " << i << " by the core's rule";
      }
    // The tax filed for the invoice is the tax it charges, the freight's included or not alike, in
    // the company's currency.
    const double rate = c.contains("currency") ? c["currency"]["exchange_rate"].get<double>() : 1.0;
    EXPECT_NEAR(real("SELECT COALESCE(SUM(tax_amount), 0) FROM sales_tax_collected WHERE invoice_id = ?1", id),
                money::round_cents(expected["tax_amount"].get<double>() * rate), 0.005);
    // What it leaves owing in the company's currency, as the receivable aging counts it.
    if (c.contains("home_balance_due")) {
      auto aging = report_service::build_ar_aging(*db, "2024-06-30");
      ASSERT_TRUE(aging) << aging.error().to_string();
      double owed = 0;
      for (const auto& row : aging->items)
        if (row.id == customer_id) owed = row.total;
      EXPECT_DOUBLE_EQ(owed, c["home_balance_due"].get<double>());
    }
  }
}

}  // namespace
}  // namespace velquorn::test
