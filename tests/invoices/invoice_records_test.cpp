// The invoice record's reading rules, the stored line attributes and the field check of a
// submitted invoice.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "models/json_io.h"
#include "models/sales/invoice.h"
#include "services/sales/invoice_service.h"

namespace velquorn::test {
namespace {

using models::Invoice;
using models::LineAttribute;

// Holds just the keys an invoice can't be read without, and builds a new object on each call, so a
// test can erase or add keys without changing what the next one starts from.
json minimal() {
  return {{"invoice_number", "A-1"},
          {"customer_id", 3},
          {"invoice_date", "2024-06-01"},
          {"due_date", "2024-07-01"}};
}

TEST(InvoiceRecord, LeftOutFieldsTakeTheirDefaultsAndRequiredOnesAreNamed) {
  auto inv = models::read_input_as<models::Invoice>(minimal());
  // ASSERT, not EXPECT: the lines below read through inv, which holds no invoice when the reading
  // failed.
  ASSERT_TRUE(inv) << inv.error().message;
  EXPECT_EQ(inv->currency_code, "USD");
  EXPECT_EQ(inv->exchange_rate, 1.0);
  EXPECT_EQ(inv->status, models::InvoiceStatus::Draft);
  EXPECT_EQ(inv->total, 0);
  EXPECT_TRUE(inv->line_items.empty());

  // Each pass drops one key from a full set, so the other three are present and the message can
  // only be about the key left out.
  for (const char* key : {"invoice_number", "customer_id", "invoice_date", "due_date"}) {
    json j = minimal();
    j.erase(key);
    auto r = models::read_input_as<models::Invoice>(j);
    ASSERT_FALSE(r) << key;
    EXPECT_NE(r.error().message.find(std::string("missing field `") + key + "`"), std::string::npos)
        << r.error().message;
  }
}

TEST(InvoiceRecord, LineDefaultsAndRefusals) {
  json j = minimal();
  // The braces nest as list, object, pair: this is an array of one line whose only field is its
  // description.
  j["line_items"] = json::array({{{"description", "Widget"}}});
  auto inv = models::read_input_as<models::Invoice>(j);
  ASSERT_TRUE(inv);
  EXPECT_EQ(inv->line_items[0].quantity, 1.0);  // one unit, not zero
  EXPECT_TRUE(inv->line_items[0].attributes.empty());

  j["line_items"] = json::array({{{"quantity", 2}}});
  EXPECT_FALSE(models::read_input_as<models::Invoice>(j));  // no description
  j["line_items"] = json::array({{{"description", "W"}, {"attributes", nullptr}}});
  EXPECT_FALSE(models::read_input_as<models::Invoice>(j));  // attributes may be left out, not null
  j = minimal();
  j["status"] = "Sent";
  EXPECT_FALSE(models::read_input_as<models::Invoice>(j));  // status words are exact
}

// Text already in the books is read leniently: "Sent" becomes Draft here, while the same word in
// submitted JSON is refused by the test above.
TEST(InvoiceRecord, StoredStatusOtherThanTheSevenWordsReadsAsDraft) {
  EXPECT_EQ(models::parse_invoice_status("Sent"), models::InvoiceStatus::Draft);
  EXPECT_EQ(models::parse_invoice_status(""), models::InvoiceStatus::Draft);
  EXPECT_EQ(models::parse_invoice_status("overdue"), models::InvoiceStatus::Overdue);
}

TEST(InvoiceRecord, NonFiniteTotalIsWrittenAsNull) {
  Invoice inv;
  // JSON has no way to write NaN, so the field must still be there with null as its value, not be
  // dropped.
  inv.total = std::numeric_limits<double>::quiet_NaN();
  const json j = inv;
  EXPECT_NE(j.dump().find(R"("total":null)"), std::string::npos);
  // Pins the number of top-level keys written for an otherwise empty invoice. A field added to or
  // removed from the JSON form changes this count, so the two must be changed together.
  EXPECT_EQ(j.size(), 42u);
}

TEST(LineAttributes, OnlyPairsWithSomethingInThemAreStored) {
  // The first pair is blank on both sides and is dropped; the second has a label, which is enough
  // to keep it with its empty value.
  EXPECT_EQ(models::serialize_line_attributes({{"", "  "}, {"Colour", ""}}),
            std::optional<std::string>(R"([{"label":"Colour","value":""}])"));
  // A no-break space counts as blank too, so a trim that knows only ASCII whitespace would store
  // this pair. With no pair left the result is nullopt, not the text of an empty array.
  EXPECT_EQ(models::serialize_line_attributes({{" ", "\u00a0"}}), std::nullopt);
  EXPECT_EQ(models::serialize_line_attributes({}), std::nullopt);
}

TEST(LineAttributes, UnreadableStoredTextReadsAsNone) {
  // In turn: no JSON, an object in place of the array, elements that aren't objects, blanks, a
  // pair without its value, and a good array with text after it. One bad part gives up the whole
  // list, without an error.
  for (const char* stored : {"not json", R"({"label":"a","value":"b"})", "[1,2]", "   ",
                             R"([{"label":"a"}])", R"([{"label":"a","value":"b"}] x)"})
    EXPECT_TRUE(models::parse_line_attributes(std::string(stored)).empty()) << stored;
  // Blanks around the array and a key the reader doesn't know are no reason to refuse it.
  auto read = models::parse_line_attributes(std::string(R"( [{"label":"Size","value":"L","x":1}] )"));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].label, "Size");
  EXPECT_EQ(read[0].value, "L");
}

TEST(ValidateInvoice, FirstBrokenRuleInOrder) {
  // A valid invoice with two lines, so a case can spoil either one and the message shows which
  // line was meant.
  auto base = [] {
    Invoice inv;
    inv.invoice_number = "INV-1";
    inv.customer_id = 1;
    inv.invoice_date = "2024-06-01";
    inv.due_date = "2024-07-01";
    models::InvoiceLineItem l;
    l.description = "Work";
    l.quantity = 1;
    l.unit_price = 10;
    inv.line_items = {l, l};
    return inv;
  };
  // One change to a valid invoice and the message it must give; nullopt means the check passes.
  // require_number is the one difference between the create and update cases.
  struct Case {
    const char* name;
    std::function<void(Invoice&)> change;
    bool require_number;
    std::optional<std::string> message;
  };
  // Messages count lines from 1, so spoiling line_items[1] is reported as line item 2. The
  // discount limit is inclusive: 100 passes and 100.5 doesn't. A unit price of -30 passes, as a
  // credit, though a quantity of 0 fails.
  const std::vector<Case> cases = {
      {"valid", [](Invoice&) {}, true, std::nullopt},
      {"empty number on update", [](Invoice& i) { i.invoice_number = "  "; }, true,
       "Validation error: Invoice number cannot be empty"},
      {"empty number on create", [](Invoice& i) { i.invoice_number = ""; }, false, std::nullopt},
      {"bad date", [](Invoice& i) { i.invoice_date = "2024/06/01"; }, true,
       "Validation error: Invoice date must be in YYYY-MM-DD format"},
      {"negative total", [](Invoice& i) { i.total = -1; }, true, "Validation error: Total cannot be negative"},
      {"discount over 100", [](Invoice& i) { i.discount_percent = 100.5; }, true,
       "Validation error: Discount percent must be between 0 and 100"},
      {"discount of 100", [](Invoice& i) { i.discount_percent = 100; }, true, std::nullopt},
      {"zero quantity on line 2", [](Invoice& i) { i.line_items[1].quantity = 0; }, true,
       "Validation error: Line item 2 quantity must be greater than zero"},
      {"blank description", [](Invoice& i) { i.line_items[0].description = " "; }, true,
       "Validation error: Line item 1 description cannot be empty"},
      {"credit line", [](Invoice& i) { i.line_items[1].unit_price = -30; }, true, std::nullopt},
      {"no lines", [](Invoice& i) { i.line_items.clear(); }, true,
       "Invoice must have at least one line item"},
  };
  for (const auto& c : cases) {
    Invoice inv = base();
    c.change(inv);
    const auto checked = invoice_service::check_invoice(inv, c.require_number);
    // A passed check becomes nullopt and a failed one its text, so one comparison covers both and
    // a message where none was expected fails too.
    EXPECT_EQ(checked ? std::nullopt : std::optional(checked.error().to_string()), c.message) << c.name;
  }
}

}  // namespace
}  // namespace velquorn::test
