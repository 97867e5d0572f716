/*
 * Checks how customers and invoices are read from database rows, written as JSON and read back
 * from input JSON. Row tests insert with SQL and fetch through their fixture's load, which pairs a
 * query with a mapper and returns either the record or an error. Values the real tables might
 * reject go into a shadow table of the same name. The JSON tests need no database and pin key
 * order, defaults and refusal messages. Rows and input follow different rules: an unknown status
 * word in a row reads as draft, but in input it is refused.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "models/json_io.h"
#include "models/sales/customer.h"
#include "models/sales/invoice.h"
#include "models/row_read.h"
#include "models/model_test_support.h"

using namespace velquorn;
using namespace velquorn::models;
using velquorn::test::exec;
using velquorn::test::keys_of;
using velquorn::test::map_first;
using velquorn::test::shadow_table;

namespace {

class CustomerRows : public test::CompanyDbTest {
 protected:
  Result<Customer> load(std::int64_t id) {
    return map_first(*db, kCustomerById, map_row<Customer>, id);
  }
};

// Billing and shipping get different values, so a mapper that mixed up the two addresses would
// show here. The insert leaves out tax_rate_id, which therefore reads as empty.
TEST_F(CustomerRows, MapsEveryColumnByName) {
  exec(*db,
       "INSERT INTO customers (id, customer_number, company_name, first_name, last_name, email, "
       "phone, mobile, billing_address_line1, billing_address_line2, billing_city, billing_state, "
       "billing_postal_code, billing_country, shipping_address_line1, shipping_address_line2, "
       "shipping_city, shipping_state, shipping_postal_code, shipping_country, "
       "shipping_contact_name, shipping_same_as_billing, payment_terms, credit_limit, "
       "tax_exempt, notes, is_active, created_at, updated_at) VALUES (7, 'C-7', 'Acme', 'Ann', "
       "'Lee', 'a@x.test', '555', '556', 'b1', 'b2', 'Town', 'OR', '97000', 'US', 's1', 's2', "
       "'Port', 'WA', '98000', 'CA', 'Dock', 0, 45, 2500, 1, 'n', 1, '2024-01-01 00:00:00', "
       "'2024-01-02 00:00:00')");
  auto c = load(7);
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(c->id, 7);
  EXPECT_EQ(c->customer_number, "C-7");
  EXPECT_EQ(c->company_name, "Acme");
  EXPECT_EQ(c->billing_postal_code, "97000");
  EXPECT_EQ(c->shipping_country, "CA");
  EXPECT_EQ(c->shipping_contact_name, "Dock");
  EXPECT_FALSE(c->shipping_same_as_billing);
  EXPECT_EQ(c->payment_terms, 45);
  EXPECT_EQ(c->credit_limit, 2500.0);  // stored as an INTEGER, read as an amount
  EXPECT_EQ(c->tax_rate_id, std::nullopt);
  EXPECT_TRUE(c->tax_exempt);
  EXPECT_TRUE(c->is_active);
  EXPECT_EQ(c->updated_at, "2024-01-02 00:00:00");
}

// One stored number feeds all three flags in each pass. Only 1 is true; 2 and -1 are false without
// failing the row, so a test for non-zero would break this.
TEST_F(CustomerRows, FlagsAreTrueOnlyForExactlyOne) {
  struct Case {
    const char* stored;
    bool expected;
  } cases[] = {{"1", true}, {"0", false}, {"2", false}, {"-1", false}};
  std::int64_t id = 100;
  for (const auto& k : cases) {
    exec(*db, fmt::format("INSERT INTO customers (id, company_name, is_active, tax_exempt, "
                          "shipping_same_as_billing) VALUES ({0}, 'X', {1}, {1}, {1})",
                          id, k.stored));
    auto c = load(id++);
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(c->is_active, k.expected) << k.stored;
    EXPECT_EQ(c->tax_exempt, k.expected) << k.stored;
    EXPECT_EQ(c->shipping_same_as_billing, k.expected) << k.stored;
  }
}

TEST_F(CustomerRows, BadValuesFailTheRowAsDatabaseErrors) {
  // 4294967297 is 2^32 + 1, whose low 32 bits are 1, so a read that merely cut the value down
  // would report an active customer instead of an error. 3000000000 likewise exceeds the signed
  // limit of 2147483647. The email case shows that a text column holding bytes fails the row
  // rather than reading as empty.
  struct Case {
    const char* name;
    const char* update;
  } cases[] = {
      {"NULL is_active", "is_active = NULL"},
      {"NULL tax_exempt", "tax_exempt = NULL"},
      {"NULL shipping flag", "shipping_same_as_billing = NULL"},
      {"flag beyond 32 bits", "is_active = 4294967297"},
      {"payment terms beyond 32 bits", "payment_terms = 3000000000"},
      {"text in an amount", "credit_limit = 'lots'"},
      {"bytes in a text", "email = X'01'"},
  };
  shadow_table(*db, "customers");  // no constraints, so a row can hold anything
  for (const auto& k : cases) {
    // Each pass starts from a fresh valid row, so the failure can only come from that pass's
    // update.
    exec(*db, "DELETE FROM customers");
    exec(*db, "INSERT INTO customers (id, company_name, shipping_same_as_billing, tax_exempt, "
              "is_active) VALUES (1, 'X', 1, 0, 1)");
    exec(*db, std::string("UPDATE customers SET ") + k.update);
    auto c = load(1);
    ASSERT_FALSE(c) << k.name;
    EXPECT_EQ(c.error().kind, ErrorKind::Database) << k.name;
  }
}

// The row itself is fine; the query just doesn't select the other columns. A column missing from
// the result is an error for this mapper, not a reason to use the default.
TEST_F(CustomerRows, AQueryWithoutAColumnFails) {
  exec(*db, "INSERT INTO customers (id, company_name) VALUES (1, 'X')");
  auto c = map_first(*db, "SELECT id, company_name FROM customers", map_row<Customer>);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().kind, ErrorKind::Database);
}

// Key order is part of what is checked, so moving a field in the writer breaks this test. Empty
// optional fields are written as null rather than left out. On reading, an absent is_active means
// true while the other two flags default to false, and an unknown key is ignored.
TEST(CustomerJson, WritesEveryKeyInOrderAndReadsWithDefaults) {
  const json j = Customer{};
  const std::vector<std::string> expected = {
      "id", "customer_number", "company_name", "first_name", "last_name", "email", "phone",
      "mobile", "billing_address_line1", "billing_address_line2", "billing_city",
      "billing_state", "billing_postal_code", "billing_country", "shipping_address_line1",
      "shipping_address_line2", "shipping_city", "shipping_state", "shipping_postal_code",
      "shipping_country", "shipping_contact_name", "shipping_same_as_billing", "payment_terms",
      "credit_limit", "tax_rate_id", "tax_exempt", "notes", "is_active", "created_at",
      "updated_at", "row_version"};
  EXPECT_EQ(keys_of(j), expected);
  EXPECT_TRUE(j["email"].is_null());

  auto empty = read_input_as<Customer>(json::object());
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_TRUE(empty->is_active);
  EXPECT_FALSE(empty->shipping_same_as_billing);
  EXPECT_FALSE(empty->tax_exempt);

  auto back = read_input_as<Customer>(json::parse(R"({"company_name":"Acme","payment_terms":15,
      "credit_limit":100,"is_active":false,"unknown":true})"));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->company_name, "Acme");
  EXPECT_EQ(back->payment_terms, 15);
  EXPECT_EQ(back->credit_limit, 100.0);
  EXPECT_FALSE(back->is_active);
}

// Absent keys take defaults, but a key that is present must have the right type. An empty array is
// refused too, although an empty object is accepted.
TEST(CustomerJson, RefusesValuesOfTheWrongType) {
  const char* bad[] = {
      R"({"is_active": 1})",                // a flag is a boolean, not 0/1
      R"({"payment_terms": 10.5})",         // a whole number
      R"({"payment_terms": 3000000000})",   // beyond 32 bits
      R"({"company_name": 5})",             // a text
      R"({"is_active": null})",             // null only for optional fields
      R"([])",
  };
  for (const char* text : bad) {
    auto c = read_input_as<Customer>(json::parse(text));
    EXPECT_FALSE(c) << text;
  }
}

class InvoiceRows : public test::CompanyDbTest {
 protected:
  void SetUp() override {
    CompanyDbTest::SetUp();
    exec(*db, "INSERT INTO customers (id, company_name, first_name, last_name) "
              "VALUES (1, 'Acme Ltd', 'Ann', 'Lee')");
  }
  // Adds an invoice with just the basic columns, plus whatever the caller appends. Both extra
  // strings are pasted into the SQL as they are, so each has to begin with a comma and list its
  // entries in the same order as the other. The values need their own SQL quotes. The customer
  // defaults to the one made in SetUp.
  void add_invoice(std::int64_t id, std::string_view extra_columns = "",
                   std::string_view extra_values = "", std::int64_t customer = 1) {
    exec(*db, fmt::format("INSERT INTO invoices (id, invoice_number, customer_id, invoice_date, "
                          "due_date{}) VALUES ({}, 'INV-{}', {}, '2024-01-05', '2024-02-04'{})",
                          extra_columns, id, id, customer, extra_values));
  }
  // The shared select ends without a WHERE clause, so each caller adds its own filter or ordering,
  // using the alias i for invoices.
  Result<Invoice> load(std::int64_t id) {
    return map_first(*db, std::string(kInvoiceSelect) + " WHERE i.id = ?1", map_invoice_row, id);
  }
};

// The stored amounts agree with each other: 100 + 8.25 - 5 = 103.25, and less the 50 paid that
// leaves 53.25. The customer name is not an invoice column; it comes from the joined customer.
TEST_F(InvoiceRows, MapsTheQueryByPositionAndByName) {
  add_invoice(3,
              ", estimate_id, status, subtotal, tax_amount, discount_amount, discount_percent, "
              "total, amount_paid, balance_due, notes, terms, footer, sent_at, reminder_count, "
              "late_fee_amount, currency_code, exchange_rate, ship_via, freight_amount, "
              "customer_po_number, bill_to, ship_to, expected_date",
              ", NULL, 'partial', 100, 8.25, 5, 5, 103.25, 50, 53.25, 'n', 'Net 30', 'f', "
              "'2024-01-06', 2, 12.5, 'EUR', 1.1, 'UPS', 7, 'PO-9', 'bill', 'ship', '2024-01-20'");
  auto inv = load(3);
  ASSERT_TRUE(inv) << inv.error().message;
  EXPECT_EQ(inv->id, 3);
  EXPECT_EQ(inv->invoice_number, "INV-3");
  EXPECT_EQ(inv->customer_id, 1);
  EXPECT_EQ(inv->status, InvoiceStatus::Partial);
  EXPECT_DOUBLE_EQ(inv->tax_amount, 8.25);
  EXPECT_DOUBLE_EQ(inv->total, 103.25);
  EXPECT_DOUBLE_EQ(inv->balance_due, 53.25);
  EXPECT_EQ(inv->terms, "Net 30");
  EXPECT_EQ(inv->sent_at, "2024-01-06");
  EXPECT_EQ(inv->customer_name, "Acme Ltd");
  EXPECT_EQ(inv->reminder_count, 2);
  EXPECT_DOUBLE_EQ(inv->late_fee_amount, 12.5);
  EXPECT_EQ(inv->currency_code, "EUR");
  EXPECT_DOUBLE_EQ(inv->exchange_rate, 1.1);
  EXPECT_EQ(inv->ship_via, "UPS");
  EXPECT_DOUBLE_EQ(inv->freight_amount, 7.0);
  EXPECT_EQ(inv->customer_po_number, "PO-9");
  EXPECT_EQ(inv->expected_date, "2024-01-20");
  EXPECT_EQ(inv->bill_to, "bill");
  EXPECT_EQ(inv->ship_to, "ship");
  EXPECT_TRUE(inv->line_items.empty());
}

// Words are matched exactly, with no trimming or lower-casing, so "Paid" and " paid" both read as
// draft. Unknown words don't fail the row, whereas a NULL status does, as a later test shows.
TEST_F(InvoiceRows, StoredStatusWordsAreExactElseDraft) {
  struct Case {
    const char* stored;
    InvoiceStatus expected;
  } cases[] = {
      {"draft", InvoiceStatus::Draft},     {"sent", InvoiceStatus::Sent},
      {"viewed", InvoiceStatus::Viewed},   {"partial", InvoiceStatus::Partial},
      {"paid", InvoiceStatus::Paid},       {"overdue", InvoiceStatus::Overdue},
      {"void", InvoiceStatus::Void},       {"Paid", InvoiceStatus::Draft},
      {"cancelled", InvoiceStatus::Draft}, {"", InvoiceStatus::Draft},
      {" paid", InvoiceStatus::Draft},
  };
  std::int64_t id = 10;
  for (const auto& k : cases) {
    add_invoice(id, ", status", fmt::format(", '{}'", k.stored));
    auto inv = load(id++);
    ASSERT_TRUE(inv) << inv.error().message;
    EXPECT_EQ(inv->status, k.expected) << "'" << k.stored << "'";
  }
}

TEST_F(InvoiceRows, CustomerNameFallsBackFromCompanyToPersonToNone) {
  // The name parts are complete SQL literals with their quotes, which lets a case pass a bare
  // NULL. Names are trimmed, and a company of blanks counts as none. For '' with no first name and
  // ' Lee ', the result is "Lee", with no space left from the missing part. When nothing remains,
  // the name is empty as an optional, not an empty string.
  struct Case {
    const char* company;
    const char* first;
    const char* last;
    std::optional<std::string> expected;
  } cases[] = {
      {"'  Acme  '", "'Ann'", "'Lee'", "Acme"},
      {"'   '", "'Ann'", "NULL", "Ann"},
      {"NULL", "'Ann'", "'Lee'", "Ann Lee"},
      {"''", "NULL", "' Lee '", "Lee"},
      {"' '", "''", "NULL", std::nullopt},
      {"NULL", "NULL", "NULL", std::nullopt},
  };
  std::int64_t id = 20;
  for (const auto& k : cases) {
    exec(*db, fmt::format("INSERT INTO customers (id, company_name, first_name, last_name) "
                          "VALUES ({}, {}, {}, {})",
                          id, k.company, k.first, k.last));
    // Customer and invoice share one id per case, and the customer has to be passed because the
    // default would join the SetUp customer instead.
    add_invoice(id, "", "", id);
    auto inv = load(id);
    ASSERT_TRUE(inv) << inv.error().message;
    EXPECT_EQ(inv->customer_name, k.expected) << k.company << "/" << k.first << "/" << k.last;
    ++id;
  }
}

// NULL is replaced by a default only in certain columns; a NULL total, for instance, fails the
// row.
TEST_F(InvoiceRows, NullCurrencyAndRateReadAsUsdAndOne) {
  add_invoice(4, ", currency_code, exchange_rate, reminder_count, late_fee_amount",
              ", NULL, NULL, NULL, NULL");
  auto inv = load(4);
  ASSERT_TRUE(inv) << inv.error().message;
  EXPECT_EQ(inv->currency_code, "USD");
  EXPECT_EQ(inv->exchange_rate, 1.0);
  EXPECT_EQ(inv->reminder_count, 0);
  EXPECT_EQ(inv->late_fee_amount, 0.0);
}

TEST_F(InvoiceRows, LaterColumnsFallBackOnlyWhereAllowed) {
  // The invoice has to exist before the shadow table is made, because the shadow takes over the
  // rows present at that moment and later statements work on it.
  add_invoice(5, ", currency_code, exchange_rate, sales_order_id, tax_rate_id, bill_to",
              ", 'GBP', 1.3, NULL, NULL, 'bill'");
  shadow_table(*db, "invoices");
  // Unreadable values quietly give the defaults for these fields.
  exec(*db, "UPDATE invoices SET currency_code = X'00', exchange_rate = 'abc', "
            "sales_order_id = 'so', tax_rate_id = 'tr', bill_to = X'01'");
  auto inv = load(5);
  ASSERT_TRUE(inv) << inv.error().message;
  EXPECT_EQ(inv->currency_code, "USD");
  EXPECT_EQ(inv->exchange_rate, 1.0);
  EXPECT_EQ(inv->sales_order_id, std::nullopt);
  EXPECT_EQ(inv->tax_rate_id, std::nullopt);
  EXPECT_EQ(inv->bill_to, std::nullopt);

  // A query written before the later columns existed: positions 0-29 plus the two required.
  const std::string head(kInvoiceSelect.substr(0, kInvoiceSelect.find("i.sales_order_id")));
  // Cutting the select just before i.sales_order_id also cuts off its FROM clause, so the tail
  // puts the join back. The head still ends in a comma, which is why a column can follow it
  // directly. The two columns added keep their aliases because the mapper finds them by name.
  const std::string tail =
      " FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id WHERE i.id = ?1";
  const std::string ship_via = "i.ship_via AS ship_via";
  const std::string freight = "COALESCE(i.freight_amount, 0) AS freight_amount";
  // This shorter query still maps: customer_po_number is not among its columns and simply reads as
  // empty.
  auto old = map_first(*db, head + ship_via + ", " + freight + tail, map_invoice_row, 5);
  ASSERT_TRUE(old) << old.error().message;
  EXPECT_EQ(old->currency_code, "USD");
  EXPECT_EQ(old->customer_po_number, std::nullopt);

  // Without freight or carrier the row fails.
  for (const std::string& only : {ship_via, freight}) {
    auto r = map_first(*db, head + only + tail, map_invoice_row, 5);
    ASSERT_FALSE(r) << only;
    EXPECT_EQ(r.error().kind, ErrorKind::Database);
  }
}

// One bad row fails the whole list. Invoice 6 stays valid and comes first in the ordering, yet
// read_all returns an error and not a shortened list. A reminder_count of 2147483648 fails as
// well, although NULL in that column reads as 0.
TEST_F(InvoiceRows, NullInARequiredColumnFailsTheRowAndTheList) {
  add_invoice(6);
  add_invoice(7);
  shadow_table(*db, "invoices");
  for (const char* update : {"invoice_number = NULL", "status = NULL", "total = NULL",
                             "total = 'x'", "customer_id = NULL", "due_date = NULL",
                             "reminder_count = 2147483648"}) {
    // Both rows are copied afresh from the real table, so earlier damage to invoice 7 doesn't
    // carry over.
    exec(*db, "DELETE FROM invoices");
    exec(*db, "INSERT INTO invoices SELECT * FROM main.invoices");
    exec(*db, std::string("UPDATE invoices SET ") + update + " WHERE id = 7");
    auto one = load(7);
    ASSERT_FALSE(one) << update;
    EXPECT_EQ(one.error().kind, ErrorKind::Database) << update;

    // The lock is taken only after load(7) has finished, and the statement and then the lock are
    // released at the end of the pass, before the next exec uses the database.
    auto c = db->lock();
    auto st = c.prepare(std::string(kInvoiceSelect) + " ORDER BY i.id");
    ASSERT_TRUE(st);
    auto all = db::read_all(*st, map_invoice_row);
    EXPECT_FALSE(all) << update;
  }
}

TEST(InvoiceJson, WritesAllFortyOneKeysInOrder) {
  Invoice inv;
  inv.status = InvoiceStatus::Overdue;
  // The line and its attribute are there so that the nested key order can be checked too; an
  // invoice without lines would give an empty array.
  inv.line_items.push_back(InvoiceLineItem{});
  inv.line_items[0].attributes.push_back({"Colour", "Red"});
  const json j = inv;
  const std::vector<std::string> expected = {
      "id", "invoice_number", "customer_id", "currency_code", "exchange_rate", "estimate_id",
      "sales_order_id", "project_id", "tax_rate_id", "invoice_date", "due_date", "status",
      "subtotal", "tax_amount", "discount_amount", "discount_percent", "total", "amount_paid",
      "balance_due", "freight_amount", "notes", "terms", "ship_via", "customer_po_number",
      "expected_date", "bill_to", "ship_to", "footer", "sent_at", "viewed_at", "paid_at",
      "journal_entry_id", "line_items", "customer_name", "last_reminder_sent_at",
      "reminder_count", "next_reminder_date", "late_fee_amount", "late_fee_applied_at",
      "created_at", "updated_at", "row_version"};
  EXPECT_EQ(keys_of(j), expected);
  EXPECT_EQ(j["status"], "overdue");
  const std::vector<std::string> line_keys = {
      "id", "invoice_id", "product_id", "service_id", "line_order", "description", "quantity",
      "unit_price", "discount_percent", "tax_rate_id", "attributes", "sales_order_line_item_id",
      "class_id", "location_id", "tax_amount", "line_total"};
  EXPECT_EQ(keys_of(j["line_items"][0]), line_keys);
  EXPECT_EQ(j["line_items"][0]["attributes"].dump(), R"([{"label":"Colour","value":"Red"}])");
}

// The required keys are checked in a fixed order and only the first one missing is named, so an
// empty object complains about invoice_number alone. Changing the order of those checks changes
// the messages.
TEST(InvoiceJson, InputRequiresFourKeysInOrderAndDefaultsTheRest) {
  struct Missing {
    const char* text;
    const char* message;
  } missing[] = {
      {R"({})", "missing field `invoice_number`"},
      {R"({"invoice_number":"A","invoice_date":"2024-01-01","due_date":"2024-01-02"})",
       "missing field `customer_id`"},
      {R"({"invoice_number":"A","customer_id":1,"due_date":"2024-01-02"})",
       "missing field `invoice_date`"},
      {R"({"invoice_number":"A","customer_id":1,"invoice_date":"2024-01-01"})",
       "missing field `due_date`"},
  };
  for (const auto& m : missing) {
    auto r = read_input_as<Invoice>(json::parse(m.text));
    ASSERT_FALSE(r) << m.text;
    EXPECT_EQ(r.error().message, m.message);
  }

  auto inv = read_input_as<Invoice>(json::parse(
      R"({"invoice_number":"A","customer_id":1,"invoice_date":"2024-01-01",
          "due_date":"2024-01-31","line_items":[{"description":"Work"}]})"));
  ASSERT_TRUE(inv) << inv.error().message;
  EXPECT_EQ(inv->currency_code, "USD");
  EXPECT_EQ(inv->exchange_rate, 1.0);
  EXPECT_EQ(inv->status, InvoiceStatus::Draft);
  EXPECT_EQ(inv->total, 0.0);
  EXPECT_EQ(inv->reminder_count, 0);
  ASSERT_EQ(inv->line_items.size(), 1u);
  // A line given only a description counts as one unit, because a default of zero would make its
  // quantity wipe out any price.
  EXPECT_EQ(inv->line_items[0].quantity, 1.0);  // one unit, not zero
  EXPECT_TRUE(inv->line_items[0].attributes.empty());
}

TEST(InvoiceJson, RefusesBadStatusesAndLines) {
  // The head is an unfinished object ending in a comma, and each tail supplies one more key and
  // the closing brace. With the required keys present, the tail alone causes the refusal.
  const std::string head =
      R"({"invoice_number":"A","customer_id":1,"invoice_date":"2024-01-01","due_date":"2024-01-31",)";
  // Input statuses are strict: "Paid" is refused with a list of the allowed words, and null is
  // refused as well. Absent attributes are fine, but an explicit null is not. Errors inside lines
  // and attributes surface through the invoice's own result, and only a fragment is compared
  // because the message may hold more text.
  struct Case {
    const char* tail;
    const char* fragment;
  } cases[] = {
      {R"("status":"Paid"})", "expected one of `draft`, `sent`"},
      {R"("status":null})", "field `status`"},
      {R"("line_items":[{"quantity":2}]})", "missing field `description`"},
      {R"("line_items":[{"description":"x","attributes":null}]})", "field `attributes`"},
      {R"("line_items":[{"description":"x","attributes":[{"label":"a"}]}]})",
       "missing field `value`"},
      {R"("reminder_count":1.5})", "field `reminder_count`"},
  };
  for (const auto& k : cases) {
    auto r = read_input_as<Invoice>(json::parse(head + k.tail));
    ASSERT_FALSE(r) << k.tail;
    EXPECT_NE(r.error().message.find(k.fragment), std::string::npos) << r.error().message;
  }
}

// The library's get has no result type to carry an error, so the refusal arrives as an exception.
// The comparison is exact, so the message has to come through with no prefix added. With only
// invoice_number given, customer_id is the next required key.
TEST(InvoiceJson, FromJsonThrowsWithTheReadersMessage) {
  try {
    (void)json::parse(R"({"invoice_number":"A"})").get<Invoice>();
    FAIL() << "expected a refusal";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "missing field `customer_id`");
  }
}

}  // namespace
