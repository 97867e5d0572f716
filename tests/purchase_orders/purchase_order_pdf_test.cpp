// The printed purchase order, read back as a reader sees it.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <fmt/format.h>

#include "purchase_orders/purchase_orders_fixture.h"
#include "support/pdf_reading.h"
#include "support/downloaded.h"

namespace velquorn::test {
namespace {

// The second line asks for 1 x 20 but carries a line_total of 25, so the figures expected below
// are 40 + 25 = 65 as subtotal and 65 + 4.5 = 69.5 as total. A renderer that multiplied quantity
// by price would print $20.00 and fail.
TEST_F(PurchaseOrdersTest, ThePdfShowsVendorShipToLinesTotalsAndStatus) {
  exec("UPDATE vendors SET address_line1 = '1 Main St', city = 'Springfield', state = 'IL', "
       "postal_code = '62701', phone = '555-0100' WHERE company_name = 'Acme Supply'");
  const auto id = create(order(
      acme,
      {line("Widget", 10, 4, {{"product_id", widget}, {"vendor_item_number", "AC-1"},
                              {"attributes", {{{"label", "Colour"}, {"value", "Red"}}, {{"label", "Size"}, {"value", "L"}}}}}),
       line("Freight", 1, 20, {{"line_total", 25}})},  // the stored total is printed as it is
      {{"tax_amount", 4.5}, {"shipping_address", "Dock 4\n\n  12 Harbour Rd  \nPortsmouth"},
       {"notes", "Call before delivery"}}));
  // Taking in 3 of the 10 widgets moves the order on from the "sent" that order() gives it; the
  // page has to show the new status in words.
  receive(id, {{line_id(id, 0), 3}});
  const std::string pdf = downloaded(ok("generate_purchase_order_pdf", {{"orderId", id}}));
  // An ASSERT, because the page facts and text read below mean nothing if the bytes are not a
  // well-formed PDF.
  ASSERT_TRUE(pdf_structure_ok(pdf));
  const auto facts = pdf_facts(pdf);
  EXPECT_EQ(facts.pages, 1);
  EXPECT_NEAR(facts.width_pt, 595.3, 0.5);  // A4
  EXPECT_NEAR(facts.height_pt, 841.9, 0.5);
  EXPECT_EQ(facts.title, "Purchase Order PO-0001");
  const std::string text = pdf_text(pdf);
  // Each piece is searched for on its own, so the layout may change freely. The address was sent
  // with a blank line and padded spaces, and its three parts are looked for separately.
  for (const char* shown : {"PURCHASE ORDER", "PO-0001", "Order Date:", "Jun 1, 2024", "Status:",
                            "Partly Received", "Vendor:", "Acme Supply", "1 Main St", "Springfield, IL 62701",
                            "Phone: 555-0100", "Ship To:", "Dock 4", "12 Harbour Rd", "Portsmouth",
                            "Vendor part #: AC-1", "Colour: Red", "Size: L", "$40.00", "$25.00",
                            "Subtotal:", "$65.00", "Tax:", "$4.50", "Total:", "$69.50", "Notes:",
                            "Call before delivery"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  // Neither an expected date nor a shipping method was sent, so their labels must be left out, not
  // printed with an empty value.
  EXPECT_EQ(text.find("Expected:"), std::string::npos);
  EXPECT_EQ(text.find("Ship Method:"), std::string::npos);
  // The vendor part line comes first under its description.
  EXPECT_LT(text.find("Vendor part #"), text.find("Colour: Red"));
}

TEST_F(PurchaseOrdersTest, WithoutAShippingAddressTheCompanyReceivesTheGoods) {
  exec("UPDATE company_settings SET company_name = 'Velquorn Test Co', address_line1 = '9 Mill Lane', "
       "city = 'Albany', state = 'NY', postal_code = '12207'");
  // No tax is passed, so order() sends 0, and the page still shows the tax row as $0.00.
  const auto id = create(order(acme, {line("Widget", 1, 1)},
                               {{"expected_date", "2024-06-20"}, {"shipping_method", "Ground"},
                                {"status", "cancelled"}}));
  const std::string text = pdf_text(downloaded(ok("generate_purchase_order_pdf", {{"orderId", id}})));
  for (const char* shown : {"Velquorn Test Co", "9 Mill Lane", "Albany, NY 12207", "Expected:", "Jun 20, 2024",
                            "Ship Method:", "Ground", "Cancelled", "Tax:", "$0.00"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
}

TEST_F(PurchaseOrdersTest, SavingWritesTheFileAndAMissingFolderIsReported) {
  const auto id = create(order(acme, {line("Widget", 1, 1)}));
  // The process id in the folder name keeps test processes running at the same time out of each
  // other's files.
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("po_pdf_{}", ::getpid());
  std::filesystem::create_directories(dir);
  const auto path = (dir / "po.pdf").string();
  ok("save_purchase_order_pdf", {{"orderId", id}, {"filePath", path}});
  std::ifstream in(path, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(pdf_facts(saved.str()).pages, 1);
  // The "no" subfolder is never created, so the write must fail. Only the start of the message is
  // compared; what follows it is left open.
  EXPECT_EQ(refused("save_purchase_order_pdf", {{"orderId", id}, {"filePath", (dir / "no" / "po.pdf").string()}})
                .rfind("Failed to save PDF: ", 0),
            0u);
  EXPECT_EQ(refused("generate_purchase_order_pdf", {{"orderId", 4242}}), "Not found: Purchase order 4242 not found");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velquorn::test
