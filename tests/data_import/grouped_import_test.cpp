// The grouped order import: rows read into documents (grouping, the kind filter, the problems
// that keep a document out), the preview, and the writing through the document services with the
// import key that makes a second run, or two runs at once, write each order once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <string>
#include <thread>
#include <vector>

#include "app/commands.h"
#include "common/abandon.h"
#include "common/clock.h"
#include "services/imports/data_import_service.h"
#include "services/imports/grouped_import.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

namespace dis = data_import_service;

// The members are filled by position, so the order here must follow FieldMapping. The separator
// matters only when several columns are joined. A test that wants attributes sets as_attributes on
// the result.
dis::FieldMapping field(std::string name, std::vector<std::string> columns, std::string separator = " ") {
  return {std::move(name), std::move(columns), std::move(separator), false};
}

// The mapping of the orders file most cases use: one column per field, named as the field.
dis::GroupedImportMapping order_grouping(dis::GroupedKind kind = dis::GroupedKind::Invoice) {
  // The kind is the only thing that differs between invoices, sales orders and purchase orders
  // here: customer and vendor columns are both mapped, so one header line serves them all. The
  // grouping column also feeds document_number, which makes an order's key and its number the same
  // unless a test remaps it.
  dis::GroupedImportMapping s;
  s.group_by = "Order #";
  s.kind = kind;
  // document_number must stay first, because a later test changes its column through
  // header_fields[0].
  s.header_fields = {field("document_number", {"Order #"}), field("document_date", {"Date"}),
                     field("customer_name", {"Customer"}), field("vendor_name", {"Vendor"}),
                     field("party_number", {"Cust No"}), field("tax_rate", {"Tax"}),
                     field("contact_name", {"Contact"}), field("shipping_company", {"Ship Co"}),
                     field("shipping_contact", {"Ship Attn"}), field("shipping_city", {"Ship City"}),
                     field("shipping_postal_code", {"Ship Zip"})};
  s.line_fields = {field("description", {"Item"}), field("quantity", {"Qty"}),
                   field("unit_price", {"Price"}), field("discount_percent", {"Disc"}),
                   field("product_sku", {"SKU"}), field("vendor_item_number", {"Vendor SKU"})};
  return s;
}

// The bodies below place their cells by counting commas against these seventeen columns. Customer
// is the third and Item the twelfth, so nine commas stand between them. Moving or adding a column
// here shifts the meaning of each of those rows.
const char* const kHeader =
    "Order #,Date,Customer,Vendor,Cust No,Tax,Contact,Ship Co,Ship Attn,Ship City,Ship Zip,Item,Qty,"
    "Price,Disc,SKU,Vendor SKU\n";

// The keys keep the order of the documents, so comparing them also checks the order of first
// sight.
std::vector<std::string> keys_of(const dis::GroupedPreview& p) {
  std::vector<std::string> out;
  for (const auto& d : p.documents) out.push_back(d.group_key);
  return out;
}

TEST(GroupedImportReading, RowsGroupByTheirKeyInOrderOfFirstSight) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> keys;
    std::vector<std::size_t> lines;
    std::size_t total, unkeyed;
  };
  // Blank and comma-only lines are left out of the total here, unlike in parse_import_file, which
  // counts them. The third case has five lines after the header: two rows of 1001, a Washer row
  // without a key, an empty line and ",,,,". That gives a total of 3, of which 1 is unkeyed.
  const Case cases[] = {
      {"repeated keys on rows far apart join one group",
       "1001,3/5/24,Acme,,,,,,,,,Bolt,1,2,,,\n1002,3/5/24,Beta,,,,,,,,,Nut,1,1,,,\n"
       "1001,,,,,,,,,,,Washer,2,1,,,\n",
       {"1001", "1002"}, {2, 1}, 3, 0},
      {"keys differ by case; spaces around a key are trimmed",
       "A1,3/5/24,Acme,,,,,,,,,Bolt,1,2,,,\n a1 ,3/5/24,Acme,,,,,,,,,Nut,1,1,,,\n"
       "\" A1 \",3/5/24,Acme,,,,,,,,,Pin,1,1,,,\n",
       {"A1", "a1"}, {2, 1}, 3, 0},
      {"a row with a blank key is left out even inside a group; blank lines are not rows",
       "1001,3/5/24,Acme,,,,,,,,,Bolt,1,2,,,\n,,,,,,,,,,,Washer,2,1,,,\n\r\n,,,,\n"
       "1001,,,,,,,,,,,Pin,1,1,,,\n",
       {"1001"}, {2}, 3, 1},
      {"a header-only file has no documents", "", {}, {}, 0, 0},
      {"quoted line breaks stay in their cells, so the key \"G\\n4\" is whole",
       "\"G\n4\",3/5/24,Acme,,,,,,,\"Dock 4\r\nRear\",,Bolt,1,2,,,\r\n\"G\n4\",,,,,,,,,,,Nut,1,1,,,\n",
       {"G\n4"}, {2}, 2, 0},
  };
  for (const auto& c : cases) {
    auto p = dis::read_grouped_documents(std::string(kHeader) + c.body, order_grouping());
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(keys_of(*p), c.keys) << c.name;
    std::vector<std::size_t> lines;
    // The number of lines per document shows which group a row joined. In the second case " A1 "
    // must land with A1 and not with a1, which gives 2 and 1.
    for (const auto& d : p->documents) lines.push_back(d.lines.size());
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(p->total_rows, c.total) << c.name;
    EXPECT_EQ(p->unkeyed_rows, c.unkeyed) << c.name;
  }
}

TEST(GroupedImportReading, AQuotedAddressOverTwoLinesIsOneCell) {
  auto p = dis::read_grouped_documents(
      std::string(kHeader) + "9,3/5/24,Acme,,,,,,,\"Dock 4\r\nRear\",,Bolt,1,2,,,\n", order_grouping());
  ASSERT_TRUE(p);
  ASSERT_EQ(p->documents.size(), 1u);
  // The line break inside the quotes is kept as one line feed, and the pair of lines counts as a
  // single row.
  EXPECT_EQ(p->documents[0].party.shipping_city, "Dock 4\nRear");
  EXPECT_EQ(p->total_rows, 1u);
}

TEST(GroupedImportReading, AnUnreadableDateIsAProblemInThePreview) {
  auto grouping = order_grouping();
  // The header line has no due date column, so the due date borrows Ship Zip. One column may feed
  // two fields: shipping_postal_code still reads it as well.
  grouping.header_fields.push_back(field("due_date", {"Ship Zip"}));
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"3/5/24,", {}},
      {"2024-03-05,4/4/2024", {}},
      {"13/05/2024,", {"the date \"13/05/2024\" is not a date (write dates as YYYY-MM-DD or M/D/YYYY)"}},
      {"2/30/2024,", {"the date \"2/30/2024\" is not a date (write dates as YYYY-MM-DD or M/D/YYYY)"}},
      {"3/5/24,next week", {"the due date \"next week\" is not a date (write dates as YYYY-MM-DD or M/D/YYYY)"}},
  };
  for (const auto& [dates, problems] : cases) {
    // Each case holds the document date and the due date with a comma between them, and needs that
    // comma even when the due date is empty. "3/5/24," splits into "3/5/24" and "", and an empty
    // due date is no problem.
    const std::string date(dates, std::string_view(dates).find(','));
    const std::string due(std::string_view(dates).substr(date.size() + 1));
    auto p = dis::read_grouped_documents(
        std::string(kHeader) + fmt::format("1,{},Acme,,,,,,,,{},Bolt,1,2,,,\n", date, due), grouping);
    ASSERT_TRUE(p);
    // The problem quotes the cell as the file wrote it. For 2/30/2024 that matters, since
    // normalize_import_date turns it into 2024-02-30, which the user would not find in the file.
    EXPECT_EQ(p->documents.at(0).problems, problems) << dates;
  }
}

TEST(GroupedImportReading, TheKindFilterKeepsOnlyRowsOfTheWantedWords) {
  // Row 3 has spaces around its type and row 4 a letter after it, so trimming and whole-word
  // comparison can be told apart.
  const std::string content =
      "Order_No,Type,Date,Customer,Item,Qty,Price\n"
      "1,11,1/2/24,Acme,Bolt,1,1\n2,13,1/2/24,Acme,Nut,1,1\n3, 11 ,1/2/24,Acme,Pin,1,1\n"
      "4,11x,1/2/24,Acme,Pin,1,1\n";
  struct Case {
    const char* name;
    std::optional<std::string> kind_column;
    std::vector<std::string> values;
    std::vector<std::string> keys;
    std::size_t skipped;
  };
  // Both the wanted word and the cell are trimmed, then compared exactly. For " 11 " rows 1 and 3
  // pass, while "13" and "11x" are skipped, which makes 2. The kind column's own name is found
  // whatever its letter case.
  const Case cases[] = {
      {"exact words after trimming pass", "type", {" 11 "}, {"1", "3"}, 2},
      {"several words", "TYPE", {"11", "13"}, {"1", "2", "3"}, 1},
      {"letter case counts", "Type", {"11X"}, {}, 4},
      {"a kind column the file lacks turns the filter off", "Kind", {"11"}, {"1", "2", "3", "4"}, 0},
      {"no words turn it off", "Type", {}, {"1", "2", "3", "4"}, 0},
  };
  for (const auto& c : cases) {
    auto grouping = order_grouping();
    grouping.group_by = "order no";  // Order_No and order no are one name
    grouping.kind_column = c.kind_column;
    grouping.kind_values = c.values;
    auto p = dis::read_grouped_documents(content, grouping);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(keys_of(*p), c.keys) << c.name;
    EXPECT_EQ(p->skipped, c.skipped) << c.name;
    // Skipped rows stay in the total, so it is 4 whether the filter is on, off or lets nothing
    // through.
    EXPECT_EQ(p->total_rows, 4u) << c.name;
  }
}

TEST(GroupedImportReading, WholeFileRefusals) {
  auto grouping = order_grouping();
  // These problems refuse the whole file, whereas a bad date only marks its own document. The size
  // in the last message is rounded up: one byte over 16 MB is told as 17 MB, so the user never
  // reads that 16 MB is more than 16 MB.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Validation error: The file is empty"},
      {"\xEF\xBB\xBF", "Validation error: The file is empty"},
      {"Order,Date\n1,2\n",
       "Validation error: The grouping column \"Order #\" is not in this file. Columns found: Order, Date"},
      {"Order #,Date\n1,\"2024-01-05\n2,2024-01-06\n",
       "Validation error: The quoted cell that begins on line 2 is never closed (its closing \" is missing), so "
       "the file was not read. Close the quote, or remove it, and try again."},
      {std::string(dis::kMaxContentBytes + 1, 'x'),
       "Validation error: The file is too large to import (17 MB). Import files can be at most 16 MB; "
       "split it into smaller files."},
  };
  for (const auto& [content, refusal] : cases) {
    auto p = dis::read_grouped_documents(content, grouping);
    ASSERT_FALSE(p) << refusal;
    EXPECT_EQ(p.error().to_string(), refusal);
  }
  // A huge header and a huge grouping name come back cut short.
  std::string wide;
  // Two hundred names of fifty letters make a header of about ten thousand characters, which the
  // refusal would otherwise list in full under "Columns found".
  for (int i = 0; i < 200; ++i) wide += (i ? "," : "") + std::string(50, 'a' + i % 26);
  grouping.group_by = std::string(5000, 'Z');
  auto p = dis::read_grouped_documents(wide + "\n1\n", grouping);
  ASSERT_FALSE(p);
  // The bound covers the whole message, so both the list of columns and the grouping name have to
  // be cut. The name keeps its first 40 letters and then an ellipsis.
  EXPECT_LT(p.error().message.size(), 800u);
  EXPECT_TRUE(p.error().message.starts_with("The grouping column \"" + std::string(40, 'Z') + "…\" is not"))
      << p.error().message.substr(0, 100);
}

TEST(GroupedImportReading, ValuesDatesAndNumbers) {
  // Slashed and dashed dates are read month first, and a short year gets 2000 added: "5-6-7" is
  // 2007-05-06. Text that does not fit comes back unchanged. The result is not checked against the
  // calendar, as 2024-02-30 shows, so a caller has to test it before using it as a date.
  const std::pair<const char*, const char*> dates[] = {
      {"03/05/2024 14:30", "2024-03-05"}, {"2024-03-05T10:00:00", "2024-03-05"},
      {"3/5/24", "2024-03-05"},           {"2024-3-5", "2024-3-5"},
      {"13/05/2024", "13/05/2024"},       {"2/30/2024", "2024-02-30"},
      {"  ", ""},                         {"5-6-7", "2007-05-06"},
      {"1/1/5", "2005-01-01"},           {"yesterday", "yesterday"},
  };
  for (const auto& [in, out] : dates) EXPECT_EQ(dis::normalize_import_date(in), out) << in;

  // The keys of a HeaderMap are names already passed through normalize_column_name, and the values
  // are cell positions. The mapping's "V" therefore finds "v".
  const dis::HeaderMap header{{"v", 0}};
  const std::vector<dis::FieldMapping> m{field("quantity", {"V"})};
  const std::pair<const char*, double> numbers[] = {
      {"$1,234.50", 1234.5}, {"(12.00)", 12}, {"12-3", 0}, {"", 0}, {"-4.5", -4.5}, {"abc", 0}, {"1.2.3", 0},
  };
  // An empty or unreadable cell gives 0, the same as a written zero, so a caller cannot tell them
  // apart from this result. Parentheses do not make a number negative.
  for (const auto& [cell, value] : numbers)
    EXPECT_DOUBLE_EQ(dis::mapped_number(m, "QUANTITY", header, {cell}), value) << cell;

  // Letters become small, and spaces, underscores and hyphens are dropped, but "#" stays.
  // "Order_No" and "order no" thus meet as "orderno", while "Order #" remains a different column.
  EXPECT_EQ(dis::normalize_column_name("  Order_No - Ref # "), "ordernoref#");
  // Several columns join with the mapping's separator, blank ones contribute nothing.
  const dis::HeaderMap three{{"a", 0}, {"b", 1}, {"c", 2}};
  // Cells are trimmed before joining, and neither the blank B nor the missing column leaves a
  // separator behind. " Ann ", "  " and "Ltd" become "Ann, Ltd", not "Ann, , Ltd".
  EXPECT_EQ(dis::mapped_field_value({field("customer_name", {"A", "B", "missing", "C"}, ", ")},
                                    "customer_name", three, {" Ann ", "  ", "Ltd"}),
            "Ann, Ltd");
  auto attrs = field("attributes", {"a", "C"});
  attrs.as_attributes = true;
  // The label is written as the mapping has it, "C", although the header map knows the column as
  // "c". The value is trimmed.
  const auto got = dis::mapped_attributes({attrs}, three, {"Red", "x", " L "});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].label, "C");
  EXPECT_EQ(got[1].value, "L");
}

TEST(GroupedImportReading, OneDocumentFromItsRows) {
  const std::string content =
      "Order #,Date,Customer,Terms,Exempt,Item,Qty,Price,Disc\n"
      "7,1/2/24,Acme,Net 30,Yes,Bolt,2,19.99,10\n"
      "7,2/2/24,Other,,N,,0,,\n"                // header details only on a later row: ignored
      "7,,,,,Washer,\"1,000\",0.015,\n"
      "8,1/2/24,,,N,Nut,0,1,\n"                 // a described line without quantity
      "9,,Beta,,,,0,,\n";                       // no line, no date
  // Several columns that order_grouping maps, such as Vendor and Tax, are not in this header. Only
  // a missing grouping column refuses the file; these just give empty values.
  auto grouping = order_grouping();
  grouping.header_fields.push_back(field("payment_terms", {"Terms"}));
  grouping.header_fields.push_back(field("tax_exempt", {"Exempt"}));
  auto p = dis::read_grouped_documents(content, grouping);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->documents.size(), 3u);
  // The first row of a group supplies the header details, so the date 2/2/24, the customer "Other"
  // and the "N" of the second row are not read. That row also has no description and a quantity of
  // 0, so it gives no line, and the document has two lines from three rows.
  const auto& d = p->documents[0];
  EXPECT_EQ(d.customer_name, "Acme");
  EXPECT_EQ(d.document_date, "2024-01-02");
  EXPECT_EQ(d.party.payment_terms, 30);
  EXPECT_EQ(d.party.tax_exempt, true);
  ASSERT_EQ(d.lines.size(), 2u);
  // Line totals are rounded to cents after the discount: 2 × 19.99 = 39.98, less 10 % is 35.982,
  // stored as 35.98. The next line reads "1,000" as a thousand, and 1000 × 0.015 = 15.
  EXPECT_DOUBLE_EQ(d.lines[0].line_total, 35.98);
  EXPECT_DOUBLE_EQ(d.lines[1].line_total, 15);
  EXPECT_DOUBLE_EQ(d.total, 50.98);
  EXPECT_TRUE(d.problems.empty());
  // A described line with quantity 0 is kept and reported, since leaving it out silently would
  // lose an item. In the next document the row has no description either, so it is no line at all
  // and the document is left without one.
  EXPECT_EQ(p->documents[1].problems,
            (std::vector<std::string>{"no customer name", "a line has no quantity"}));
  EXPECT_EQ(p->documents[1].party.tax_exempt, false);
  EXPECT_EQ(p->documents[2].problems, (std::vector<std::string>{"no date", "no usable line items"}));
  // A blank cell leaves the exemption unset, which differs from the "N" of order 8 that sets it to
  // false.
  EXPECT_FALSE(p->documents[2].party.tax_exempt.has_value());

  // A purchase order with a vendor number but no name is whole.
  auto po = order_grouping(dis::GroupedKind::PurchaseOrder);
  auto q = dis::read_grouped_documents(std::string(kHeader) + "P1,1/2/24,,,V-9,,,,,,,Bolt,1,1,,,\n", po);
  ASSERT_TRUE(q);
  EXPECT_TRUE(q->documents[0].problems.empty());
}

// How a mapping's columns are found in the header, through a whole read: each case maps the
// description (and the customer) differently over the same two-row order.
TEST(GroupedImportReading, AMappingsColumnsAreFoundInTheHeaderAsNamed) {
  // Colour appears twice on purpose, at positions 4 and 7. The name leads to the later one, so the
  // first row gives Blue and not Red.
  const std::string content =
      "Order #,Date,Customer,Item_Name,Colour,Size,qty,Colour\n"
      "7,1/2/24,Acme,Bolt,Red,L,2,Blue\n"
      "7,,,Nut,,S,1,Green\n";
  struct Case {
    const char* what;
    std::vector<dis::FieldMapping> lines;
    std::vector<std::string> descriptions;
    std::vector<std::size_t> attributes;  // per line
  };
  auto attributes = field("attributes", {"Size", "missing", "Colour"});
  attributes.as_attributes = true;
  auto not_attributes = field("attributes", {"Size"});
  // Each case changes the line mappings alone and reads the same two rows. In the join with "/",
  // the two missing columns vanish and "Bolt" and "L" become "Bolt/L". Where one field is mapped
  // twice the second mapping is not a fallback: the description comes from Size even though
  // Item_Name has text.
  const Case cases[] = {
      {"spelt otherwise, the name still finds its column", {field("Description", {"item name"}), field("QUANTITY", {"QTY"})},
       {"Bolt", "Nut"}, {0, 0}},
      {"columns missing from the header give nothing, the others join",
       {field("description", {"missing", "Item_Name", "nowhere", "Size"}, "/"), field("quantity", {"qty"})},
       {"Bolt/L", "Nut/S"}, {0, 0}},
      {"a column named twice is taken twice; of two equal headers the later",
       {field("description", {"Colour", "Colour"}, "+"), field("quantity", {"qty"})},
       {"Blue+Blue", "Green+Green"}, {0, 0}},
      {"the first of two mappings of one field is the one read",
       {field("description", {"Size"}), field("description", {"Item_Name"}), field("quantity", {"qty"}),
        field("quantity", {"missing"})},
       {"L", "S"}, {0, 0}},
      {"attributes take their columns' names and leave blank cells out",
       {field("description", {"Item_Name"}), field("quantity", {"qty"}), attributes},
       {"Bolt", "Nut"}, {2, 2}},
      {"a mapping of attributes not marked as such gives none",
       {field("description", {"Item_Name"}), field("quantity", {"qty"}), not_attributes},
       {"Bolt", "Nut"}, {0, 0}},
  };
  for (const auto& c : cases) {
    auto grouping = order_grouping();
    // The field's name is matched as loosely as a column's, so "Customer_Name" fills
    // customer_name. "Acme & Blue" also shows that header fields pick the later Colour, just as
    // line fields do.
    grouping.header_fields = {field("document_date", {"Date"}), field("Customer_Name", {"customer", "Colour"}, " & ")};
    grouping.line_fields = c.lines;
    auto p = dis::read_grouped_documents(content, grouping);
    ASSERT_TRUE(p) << c.what;
    ASSERT_EQ(p->documents.size(), 1u) << c.what;
    const auto& d = p->documents[0];
    EXPECT_EQ(d.customer_name, "Acme & Blue") << c.what;
    std::vector<std::string> descriptions;
    std::vector<std::size_t> counts;
    for (const auto& l : d.lines) {
      descriptions.push_back(l.description);
      counts.push_back(l.attributes.size());
    }
    EXPECT_EQ(descriptions, c.descriptions) << c.what;
    EXPECT_EQ(counts, c.attributes) << c.what;
    // This has to stop the test before the two quantities are read by index. It comes after the
    // comparisons so that a wrong number of lines is first shown with its descriptions.
    ASSERT_EQ(d.lines.size(), 2u) << c.what;
    EXPECT_DOUBLE_EQ(d.lines[0].quantity, 2) << c.what;
    EXPECT_DOUBLE_EQ(d.lines[1].quantity, 1) << c.what;
  }
  // The attributes' labels are the mapping's own spelling, in its order.
  auto grouping = order_grouping();
  // Size, a missing column and Colour are mapped in that order. The missing one takes no place
  // among the attributes, so Colour is the second entry.
  grouping.line_fields = {field("description", {"Item_Name"}), field("quantity", {"qty"}), attributes};
  auto p = dis::read_grouped_documents(content, grouping);
  ASSERT_TRUE(p);
  const auto& first = p->documents.at(0).lines.at(0).attributes;
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].label, "Size");
  EXPECT_EQ(first[0].value, "L");
  EXPECT_EQ(first[1].label, "Colour");
  EXPECT_EQ(first[1].value, "Blue");
}

TEST(GroupedImportReading, TheShipToBlock) {
  struct Case {
    dis::GroupedParty party;
    std::optional<std::string> block;
  };
  // Separators appear only between parts that are there. A city without a state is followed by a
  // space and the postal code, a city with a state by a comma, and a state or postal code alone
  // has nothing before it.
  std::vector<Case> cases(5);
  cases[0].party.shipping_company = "Acme";
  cases[0].party.shipping_contact = "Jo";
  cases[0].party.shipping_city = "Springfield";
  cases[0].party.shipping_postal_code = "12345";
  cases[0].block = "Acme\nAttn: Jo\nSpringfield 12345";
  cases[1].party.shipping_state = "IL";
  cases[1].party.shipping_postal_code = "60601";
  cases[1].block = "IL 60601";
  cases[2].party.shipping_address_line1 = "1 Main St";
  cases[2].party.shipping_city = "Peoria";
  cases[2].party.shipping_state = "IL";
  cases[2].party.shipping_phone = "555";
  cases[2].block = "1 Main St\nPeoria, IL\nPhone: 555";
  // Spaces alone do not count as a company. With nothing else given there is no block at all,
  // rather than an empty text.
  cases[3].party.shipping_company = "  ";
  cases[4].party.shipping_postal_code = "60601";
  cases[4].block = "60601";
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(dis::ship_to_block(cases[i].party), cases[i].block) << i;
}

// Runs the import against a real database, mostly through the command table, so the JSON form of
// the mapping is exercised along with the services. Tests that need threads, a second connection
// or a stop flag call the service directly. The books are checked once more after each test.
class GroupedImportTest : public CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    // When the database did not open, the test body is not run, but TearDown still is; that is why
    // it looks at db before using it.
    ASSERT_TRUE(db);
    pin_clock_to_mid_june_2024();
    app::register_all_commands(table);
    table.freeze();
  }
  void TearDown() override {
    if (db) {
      // A test whose own expectations hold still fails here if its import left the books out of
      // balance with themselves.
      EXPECT_TRUE(books_invariants(*db));
    }
    // The fixed time belongs to the whole process, so leaving it set would carry June 2024 into
    // tests that run later.
    clock::set_fixed(std::nullopt);
  }
  // The body holds data rows only, as the header line is put in front here. A null profileId runs
  // the import without naming a saved profile.
  json run(const std::string& body, const dis::GroupedImportMapping& grouping = order_grouping()) {
    json s = grouping;
    return ok("run_grouped_import", {{"content", std::string(kHeader) + body}, {"mapping", s}, {"profileId", nullptr}});
  }
  // Takes the same rows and mapping as run, so a test can compare what was announced with what was
  // written.
  json preview(const std::string& body, const dis::GroupedImportMapping& grouping = order_grouping()) {
    json s = grouping;
    return ok("preview_grouped_import", {{"content", std::string(kHeader) + body}, {"mapping", s}});
  }
  std::int64_t tax_rate(std::string_view name, double percent) {
    exec(fmt::format("INSERT INTO tax_rates (name, rate, is_active) VALUES ('{}', {}, 1)", name, percent));
    return integer("SELECT MAX(id) FROM tax_rates");
  }
  std::int64_t customer(std::string_view name, std::string_view number = "") {
    // A customer without a number is stored with NULL rather than an empty text, so it has no
    // number for a file's number to be compared with.
    exec(fmt::format("INSERT INTO customers (company_name, customer_number, is_active) VALUES ('{}', {}, 1)",
                     name, number.empty() ? std::string("NULL") : fmt::format("'{}'", number)));
    return integer("SELECT MAX(id) FROM customers");
  }
  // Turns on both kinds of creation. Plain order_grouping is what the tests use when missing
  // customers and items must not be made.
  static dis::GroupedImportMapping creating(dis::GroupedKind kind = dis::GroupedKind::Invoice) {
    auto s = order_grouping(kind);
    s.create_missing_customers = true;
    s.create_missing_products = true;
    return s;
  }
};

TEST_F(GroupedImportTest, InvoicesArePostedWithTaxShipToAndTheirKey) {
  tax_rate("County", 8.25);
  // Only the first row carries a tax cell and a contact. Order 1002 names the same customer and
  // the same SKU with another description and price, to show what is reused from the first order.
  const std::string body =
      "1001,7/5/24,New Co,,,8.25%,Mary Ann Smith,Acme,Jo,Springfield,12345,Bolt,2,19.99,10,B-1,\n"
      "1001,,,,,,,,,,,Washer,1,5,,,\n"
      "1002,7/6/24,New Co,,,,,,,,,Nut,3,10,10,B-1,\n";
  const auto r = run(body, creating());
  EXPECT_EQ(r["imported"], 2) << r.dump();
  EXPECT_EQ(r["failed"], 0) << r.dump();
  EXPECT_EQ(r["warnings"], json::array());
  // The ids follow the order of the documents, so the first one belongs to 1001.
  const auto first = r["created_ids"][0].get<std::int64_t>();
  // The import key is the grouping column's name, a colon and the order's key. A second run finds
  // the order by it, so changing its form would make orders already imported look new.
  EXPECT_EQ(text("SELECT external_ref FROM invoices WHERE id = ?1", first), "Order #:1001");
  // The file gives neither a due date nor payment terms, so the invoice falls due on its own date.
  EXPECT_EQ(text("SELECT invoice_number || '|' || status || '|' || due_date FROM invoices WHERE id = ?1", first),
            "1001|sent|2024-07-05");
  EXPECT_EQ(text("SELECT ship_to FROM invoices WHERE id = ?1", first), "Acme\nAttn: Jo\nSpringfield 12345");
  // 35.98 + 5.00 at 8.25 %: 2.97 and 0.41 of tax; the second order's 27.00 carries 2.23.
  EXPECT_DOUBLE_EQ(real("SELECT tax_amount FROM invoices WHERE id = ?1", first), 3.38);
  // 35.98 + 5.00 + 3.38 = 44.36.
  EXPECT_DOUBLE_EQ(real("SELECT total FROM invoices WHERE id = ?1", first), 44.36);
  EXPECT_GT(integer("SELECT journal_entry_id FROM invoices WHERE id = ?1", first), 0);
  // Order 1002 has no rate in the file. Its tax comes from the rate the customer was given when
  // order 1001 created them: 27.00 × 8.25 % = 2.2275, rounded to 2.23.
  EXPECT_DOUBLE_EQ(real("SELECT tax_amount FROM invoices WHERE invoice_number = '1002'"), 2.23);
  // One customer made (with the rate and the contact's split name) and one item for the SKU.
  EXPECT_EQ(count("customers"), 1);
  EXPECT_EQ(text("SELECT first_name || '|' || last_name || '|' || (tax_rate_id IS NOT NULL) FROM customers"),
            "Mary|Ann Smith|1");
  // The first line with the SKU decides the item's name and price, and the price is the one before
  // the discount. The later "Nut" at 10 uses the item without changing it.
  EXPECT_EQ(text("SELECT sku || '|' || name || '|' || unit_price || '|' || track_inventory FROM products "
                 "WHERE sku = 'B-1'"),
            "B-1|Bolt|19.99|0");

  // The preview and a second run see both as imported and write nothing.
  const auto p = preview(body, creating());
  EXPECT_EQ(p["documents"][0]["already_imported"], true);
  EXPECT_EQ(p["documents"][1]["already_imported"], true);
  // A repeat counts as skipped, not as failed, and is told by the orders' keys. The customer count
  // below also shows that nobody is created for an order that is then skipped.
  const auto again = run(body, creating());
  EXPECT_EQ(again["imported"], 0);
  EXPECT_EQ(again["skipped"], 2);
  EXPECT_EQ(again["skipped_keys"], json::array({"1001", "1002"}));
  EXPECT_EQ(count("invoices"), 2);
  EXPECT_EQ(count("customers"), 1);
}

TEST_F(GroupedImportTest, APreviewLooksUpEveryDocumentInOneReadOfTheBooks) {
  // Between its few statements the books are free for other calls, however long the file.
  const std::string imported = "1001,7/5/24,New Co,,,,,,,,,Bolt,1,2,,,\n";
  // One order is written before counting starts, so the preview has both a known key and 500 new
  // ones to tell apart.
  run(imported, creating());
  std::string body = imported;
  for (int i = 0; i < 500; ++i) body += fmt::format("{},7/5/24,New Co,,,,,,,,,Bolt,1,2,,,\n", 2000 + i);
  int statements = 0;
  // The lock is a temporary that ends with this statement, so it is not held while the preview
  // runs. Only the raw handle is kept, for the tracing.
  sqlite3* const raw = db->lock().raw();
  // SQLite calls the function as a statement starts to run. A plain function pointer cannot
  // capture, so the counter travels through the context argument.
  sqlite3_trace_v2(
      raw, SQLITE_TRACE_STMT,
      [](unsigned, void* n, void*, void*) {
        ++*static_cast<int*>(n);
        return 0;
      },
      &statements);
  const auto p = preview(body, creating());
  // Tracing must end before the first check that can leave the test early. The connection outlives
  // this function and is used again in TearDown, when the counter no longer exists.
  sqlite3_trace_v2(raw, 0, nullptr, nullptr);
  ASSERT_EQ(p["documents"].size(), 501u);
  EXPECT_EQ(p["documents"][0]["already_imported"], true);
  for (std::size_t i = 1; i < 501; ++i) EXPECT_EQ(p["documents"][i]["already_imported"], false) << i;
  // One lookup per document would need at least 501 statements. The bound leaves room for a few
  // fixed ones without fastening the test to their exact number.
  EXPECT_LT(statements, 10);
}

TEST_F(GroupedImportTest, CustomersAndItemsAreFoundBeforeTheyAreMade) {
  const auto acme = customer("Acme Corp", "C-7");
  customer("Beta LLC");
  exec("INSERT INTO products (sku, name, unit_price, cost_price) VALUES ('W-1', 'Widget', 3, 1)");
  struct Case {
    const char* name;
    std::string row;
    bool create;
    std::string outcome;  // "imported" or the error
  };
  // The cases run one after another on the same books, so the counts at the end cover them all. A
  // refusal starts with the order's number and a colon, which tells the user where to look in the
  // file.
  const Case cases[] = {
      {"a number in another letter case finds the customer; the name is not read",
       "1,1/2/24,Nobody,,c-7,,,,,,,Widget,1,3,,W-1,\n", false, "imported"},
      {"the name finds the customer", "2,1/2/24,Beta LLC,,,,,,,,,Gizmo,1,3,,G-1,\n", false, "imported"},
      {"an unknown customer is refused without creation",
       "3,1/2/24,Gamma,,,,,,,,,Widget,1,3,,,\n", false,
       "3: Validation error: No customer named \"Gamma\". Tick \"create missing customers\" to add "
       "them during import."},
      {"a problem is reported as the document's failure", "4,,Acme Corp,,,,,,,,,Widget,1,3,,,\n", false,
       "4: no date"},
      {"an unknown rate refuses a new customer", "5,1/2/24,Delta,,,9.99,,,,,,Widget,1,3,,,\n", true,
       "5: Validation error: The file's tax rate is \"9.99\", but no Tax Rate is named that or charges "
       "that percentage. Add it under Settings → Sales Tax (a rate pointing at its jurisdiction), then "
       "import again."},
  };
  for (const auto& c : cases) {
    auto grouping = order_grouping();
    // Only the creation of customers varies here. Items are not created in any of these cases,
    // which the Gizmo line with the unknown SKU G-1 relies on.
    grouping.create_missing_customers = c.create;
    const auto r = run(c.row, grouping);
    if (c.outcome == "imported") {
      EXPECT_EQ(r["imported"], 1) << c.name << r.dump();
    } else {
      EXPECT_EQ(r["failed"], 1) << c.name;
      EXPECT_EQ(r["errors"], json::array({c.outcome})) << c.name;
    }
  }
  // The row says "Nobody" and "c-7": the number alone led to Acme Corp, whose own number is
  // written C-7.
  EXPECT_EQ(integer("SELECT customer_id FROM invoices WHERE invoice_number = '1'"), acme);
  EXPECT_EQ(integer("SELECT product_id FROM invoice_line_items WHERE description = 'Widget'"),
            integer("SELECT id FROM products WHERE sku = 'W-1'"));
  // Without item creation an unknown SKU leaves the line without a product.
  EXPECT_EQ(integer("SELECT product_id IS NULL FROM invoice_line_items WHERE description = 'Gizmo'"), 1);
  // Still the two customers from the start. Delta was allowed to be created, but the unknown rate
  // refused the order and no customer remains from it.
  EXPECT_EQ(count("customers"), 2);
  EXPECT_EQ(count("products"), 1);
}

TEST_F(GroupedImportTest, ARefusedDocumentLeavesNothingOfItselfAndTheRestGoOn) {
  customer("Acme");
  ASSERT_EQ(run("1,1/2/24,Acme,,,,,,,,,Bolt,1,5,,,\n")["imported"], 1);
  // Order 9 makes a customer and an item, then its invoice number (from the Vendor column) is
  // refused as another invoice's: the customer and the item go with it. Order 10 is written.
  auto grouping = creating();
  // The invoice number now comes from the Vendor column while the grouping stays on Order #. Order
  // 9 thus asks for number 1, which is taken, and order 10 has no number in the file.
  grouping.header_fields[0].columns = {"Vendor"};
  // Counted after Acme exists and before the run, so any customer left over from the refused order
  // shows up as a difference.
  const auto before_customers = count("customers");
  const auto r = run("9,1/2/24,Zed Ltd,1,,,,,,,,Cog,1,5,,Z-9,\n10,1/2/24,Acme,,,,,,,,,Gear,1,5,,,\n", grouping);
  EXPECT_EQ(r["imported"], 1) << r.dump();
  EXPECT_EQ(r["failed"], 1);
  // The message begins with the document's number from the file, which is 1 here, and not with its
  // key 9.
  EXPECT_EQ(r["errors"], json::array({"1: Validation error: Invoice number 1 is already used by another "
                                      "invoice. Invoice numbers must be unique."}));
  EXPECT_EQ(count("customers"), before_customers);
  // Zero covers both orders: the Z-9 item went with order 9, and order 10's Gear has no SKU, so no
  // item is made for it although creation is on.
  EXPECT_EQ(count("products"), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM invoices WHERE external_ref = 'Order #:9'"), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM invoices WHERE external_ref = 'Order #:10'"), 1);
}

TEST_F(GroupedImportTest, NewCustomersTaxRates) {
  // State is the only rate at 6, while Metro and Harbor share 8.25, so a percentage can point to
  // exactly one rate or to two. A rate's name still settles the second situation, as the first
  // case shows.
  tax_rate("State", 6);
  tax_rate("Metro", 8.25);
  tax_rate("Harbor", 8.25);
  struct Case {
    const char* name;
    std::string row;
    std::string outcome;
    std::optional<std::string> rate;  // the new customer's rate by name
  };
  const Case cases[] = {
      {"the rate's name in any case", "1,1/2/24,C1,,,harbor,,,,,,Bolt,1,10,,,\n", "imported", "Harbor"},
      {"one rate charges the percentage", "2,1/2/24,C2,,,6 %,,,,,,Bolt,1,10,,,\n", "imported", "State"},
      {"two rates charge it", "3,1/2/24,C3,,,8.25,,,,,,Bolt,1,10,,,\n",
       "3: Validation error: The file's tax rate is 8.25, and more than one Tax Rate charges that: "
       "\"Harbor\", \"Metro\". The number cannot say which place this customer is in. Create the "
       "customer first with the right rate (Customers → New), or put the rate's name in the file "
       "instead of the number, then import again.",
       std::nullopt},
      {"no rate warns", "4,1/2/24,C4,,,,,,,,,Bolt,1,10,,,\n",
       "4: created the customer \"C4\" with no tax rate, so this order is untaxed. Open the customer, "
       "choose their tax rate (or mark them tax-exempt), then check the order.",
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto r = run(c.row, creating());
    // There are three ways a case can end: written without a word, written with a warning, or
    // refused. The result itself chooses between the last two, so an order that ends the wrong way
    // fails because its list lacks the expected text.
    if (c.outcome == "imported") {
      EXPECT_EQ(r["imported"], 1) << c.name << r.dump();
      EXPECT_EQ(r["warnings"], json::array()) << c.name;
    } else if (r["imported"] == 1) {
      EXPECT_EQ(r["warnings"], json::array({c.outcome})) << c.name;
    } else {
      EXPECT_EQ(r["errors"], json::array({c.outcome})) << c.name;
    }
    if (c.rate) {
      // The customer's name is cut out of the row as the first capital C and the character after
      // it. Rows added here need a two-character name, with no capital C before it.
      EXPECT_EQ(text(fmt::format("SELECT t.name FROM customers c JOIN tax_rates t ON t.id = c.tax_rate_id "
                                 "WHERE c.company_name = '{}'",
                                 c.row.substr(c.row.find("C"), 2))),
                c.rate)
          << c.name;
    }
  }
  // A tax-exempt customer with an ambiguous rate is made without one and without a word.
  auto grouping = creating();
  // The exemption is read from the Contact column, where this row says "yes". The rate 8.25 would
  // refuse a taxable customer, as case 3 shows, but an exempt one needs no rate, so there is
  // nothing to ask.
  grouping.header_fields.push_back(field("tax_exempt", {"Contact"}));
  const auto r = run("5,1/2/24,C5,,,8.25,yes,,,,,Bolt,1,10,,,\n", grouping);
  EXPECT_EQ(r["imported"], 1) << r.dump();
  EXPECT_EQ(r["warnings"], json::array());
  EXPECT_EQ(integer("SELECT tax_exempt FROM customers WHERE company_name = 'C5'"), 1);
  // C1, C2, C4 and C5. The refused C3 left no customer behind.
  EXPECT_EQ(count("customers"), 4);
}

TEST_F(GroupedImportTest, SalesAndPurchaseOrders) {
  const auto rate = tax_rate("County", 8);
  const auto acme = customer("Acme");
  // The rows below have no tax cell, so the rate on the customer's record is what taxes the sales
  // order.
  exec(fmt::format("UPDATE customers SET tax_rate_id = {} WHERE id = {}", rate, acme));
  auto r = run("S1,1/2/24,Acme,,,,,,,,,Bolt,3,10.00,10,,V-100\n", order_grouping(dis::GroupedKind::SalesOrder));
  EXPECT_EQ(r["imported"], 1) << r.dump();
  // 3 × 10.00 less 10 % is 27.00, and 8 % of that is 2.16.
  EXPECT_DOUBLE_EQ(real("SELECT tax_amount FROM sales_order_line_items"), 2.16);
  // A vendor's item number that matches nothing leaves the line without a product when items are
  // not to be created.
  EXPECT_EQ(integer("SELECT product_id IS NULL FROM sales_order_line_items"), 1);
  EXPECT_EQ(text("SELECT status || '|' || external_ref FROM sales_orders"), "open|Order #:S1");

  // The switch for creating missing customers also covers the vendor of a purchase order. With the
  // SKU cell blank, the vendor's item number becomes the new item's SKU.
  r = run("P1,1/2/24,,North Supply,,,,,,,,Bolt,4,2.50,10,,V-100\n", creating(dis::GroupedKind::PurchaseOrder));
  EXPECT_EQ(r["imported"], 1) << r.dump();
  // A price on a purchase order is what the item costs, so it goes to cost_price and the selling
  // price stays 0.
  EXPECT_EQ(text("SELECT p.sku || '|' || p.cost_price || '|' || p.unit_price || '|' || v.company_name "
                 "FROM products p JOIN vendors v ON v.id = p.vendor_id"),
            "V-100|2.5|0.0|North Supply");
  EXPECT_EQ(text("SELECT status || '|' || total || '|' || external_ref FROM purchase_orders"), "draft|9.0|Order #:P1");
  // The line keeps the price before the discount, while the total above has it taken off: 4 × 2.50
  // less 10 % is 9.00.
  EXPECT_DOUBLE_EQ(real("SELECT unit_price FROM purchase_order_line_items"), 2.5);
}

TEST_F(GroupedImportTest, TwoRunsAtOnceWriteEachOrderOnce) {
  customer("Acme");
  std::string body;
  for (int n = 1; n <= 40; ++n) body += fmt::format("{},1/2/24,Acme,,,,,,,,,Bolt,1,{},,,\n", n, n);
  const std::string content = std::string(kHeader) + body;
  const auto grouping = order_grouping();
  // One run on the program's connection, one on a second connection to the same file, one more on
  // the program's connection from another thread.
  auto second = db::Database::open(dir / "accounting.db");
  ASSERT_TRUE(second);
  // The three places exist before the threads start, and each thread writes only its own, so the
  // vector needs no lock.
  std::vector<dis::GroupedImportResult> results(3);
  {
    // The threads are joined where this block closes, so the results are complete when they are
    // read below, and the second connection outlives the thread that uses it.
    std::jthread a([&] { results[0] = *dis::import_grouped_documents(*db, content, grouping); });
    std::jthread b([&] { results[1] = *dis::import_grouped_documents(**second, content, grouping); });
    std::jthread c([&] { results[2] = *dis::import_grouped_documents(*db, content, grouping); });
  }
  std::size_t imported = 0;
  for (const auto& r : results) {
    // Each run must account for all 40 orders. Which run writes a given order is left to chance,
    // so only the sum of written and skipped is fixed.
    EXPECT_EQ(r.imported + r.skipped, 40u);
    // Coming second to an order must count as a skip; a clash over its key or number may not
    // surface as a failure.
    EXPECT_EQ(r.failed, 0u) << (r.errors.empty() ? "" : r.errors.front());
    imported += r.imported;
  }
  // With the row count below, this shows that no order was written twice and that no two runs
  // claim the same one.
  EXPECT_EQ(imported, 40u);
  EXPECT_EQ(count("invoices"), 40);
}

TEST_F(GroupedImportTest, VoidingAnImportedInvoiceKeepsTheBooks) {
  customer("Acme");
  const auto r = run("1,1/2/24,Acme,,,,,,,,,Bolt,2,12.50,,,\n1,,,,,,,,,,,Nut,1,5,,,\n");
  ASSERT_EQ(r["imported"], 1) << r.dump();
  const auto id = r["created_ids"][0].get<std::int64_t>();
  // 2 × 12.50 + 5.00 = 30; the customer has no tax rate, so nothing is added.
  EXPECT_DOUBLE_EQ(real("SELECT balance_due FROM invoices WHERE id = ?1", id), 30);
  // The books are checked here as well as in TearDown, so a fault in the posting is not mistaken
  // for one in the void.
  EXPECT_TRUE(books_invariants(*db));
  ok("void_invoice", {{"id", id}});
  EXPECT_EQ(text("SELECT status FROM invoices WHERE id = ?1", id), "void");
  // A void frees the order's number and its key, so the order can be brought in again, once.
  EXPECT_EQ(text("SELECT invoice_number || '|' || COALESCE(external_ref, '-') FROM invoices WHERE id = ?1", id),
            "1-VOID|-");
  EXPECT_EQ(run("1,1/2/24,Acme,,,,,,,,,Bolt,2,12.50,,,\n")["imported"], 1);
  // The new invoice holds the key again, so the next run skips the order as usual.
  EXPECT_EQ(run("1,1/2/24,Acme,,,,,,,,,Bolt,2,12.50,,,\n")["skipped"], 1);
}

TEST_F(GroupedImportTest, AnImportWhoseCallerHasGoneStopsBeforeItsNextStep) {
  customer("Acme");
  const std::string content = std::string(kHeader) + "1,1/2/24,Acme,,,,,,,,,Bolt,1,5,,,\n2,1/2/24,Acme,,,,,,,,,Nut,1,5,,,\n";
  const auto flag = abandon::make_flag();
  // Ties the flag to the calls made from here to the end of the test. It is raised before the
  // first of them, so both the preview and the import must stop without finishing.
  const abandon::CallScope caller(flag);
  flag->store(true);
  const auto previewed = dis::build_grouped_documents(*db, content, order_grouping());
  ASSERT_FALSE(previewed);
  // Stopping has a message of its own, so it can be told apart from a refusal of the file.
  EXPECT_EQ(previewed.error().message, abandon::kStopped);
  const auto stopped = dis::import_grouped_documents(*db, content, order_grouping());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message, abandon::kStopped);
  EXPECT_EQ(integer("SELECT count(*) FROM invoices"), 0);
  // The same flag is lowered while its scope is still open. That both orders are then written
  // shows that the stopped run left no keys or numbers behind.
  flag->store(false);
  EXPECT_EQ(dis::import_grouped_documents(*db, content, order_grouping())->imported, 2u);
}

TEST_F(GroupedImportTest, ARunNamingAProfileStampsIt) {
  json s = order_grouping();
  const auto id = ok("save_import_profile", {{"profile", {{"id", nullptr}, {"name", "Shop"}, {"mapping", s}}}});
  // The content is the header line alone, so no order is written, and the profile is stamped as
  // used all the same.
  EXPECT_EQ(ok("run_grouped_import", {{"content", std::string(kHeader)}, {"mapping", s}, {"profileId", id}})["imported"], 0);
  EXPECT_EQ(integer("SELECT last_used_at IS NOT NULL FROM import_profiles WHERE id = ?1", id.get<std::int64_t>()), 1);
  // Naming a profile does not soften the checks on the file: empty content is refused as it is
  // without one.
  EXPECT_EQ(refused("run_grouped_import", {{"content", ""}, {"mapping", s}, {"profileId", id}}),
            "Validation error: The file is empty");
}

}  // namespace
}  // namespace velquorn::test
