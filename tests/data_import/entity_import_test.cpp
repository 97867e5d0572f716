// The spreadsheet import through its command: the whole-file refusals, the list kinds' line
// loop and row rules, and bills, invoices and estimates grouped from lines: what is still owed on
// them is posted, what was paid in full stays history without an entry.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#include "app/commands.h"
#include "common/clock.h"
#include "db/database.h"
#include "services/imports/entity_import.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

namespace dis = data_import_service;

// Runs imports through execute_import with the full command set registered, so a test can import a
// document and then pay it with the ordinary commands. Teardown checks the books after each test,
// including those that expect refusals.
class EntityImportTest : public CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    ASSERT_TRUE(db);
    pin_clock_to_mid_june_2024();
    app::register_all_commands(table);
    table.freeze();
  }
  void TearDown() override {
    if (db) { EXPECT_TRUE(books_invariants(*db)); }
    clock::set_fixed(std::nullopt);
  }

  // Every column of the header mapped to the field of the same name.
  static json mappings_for(const std::vector<std::string>& fields) {
    // Columns are matched by position. The source_header is filled with the field's own name
    // whatever the file says, which is why the tests can write short headers such as "n,c,d" above
    // the data.
    json out = json::array();
    for (std::size_t i = 0; i < fields.size(); ++i)
      out.push_back({{"source_index", i}, {"source_header", fields[i]}, {"target_field", fields[i]}});
    return out;
  }
  json run(std::string_view type, std::string content, const std::vector<std::string>& fields) {
    // The command itself must succeed here. Rows it turns down come back inside the result's
    // errors, while refusals of the whole file are tested through refused instead.
    return ok("execute_import", {{"entityType", type}, {"content", content}, {"mappings", mappings_for(fields)}});
  }
  // Pairs of row and message in the order reported. The row is the file's line for list kinds, and
  // 0 for a grouped document refused without a particular line.
  static std::vector<std::pair<std::size_t, std::string>> errors_of(const json& result) {
    std::vector<std::pair<std::size_t, std::string>> out;
    for (const auto& e : result["errors"]) out.emplace_back(e["row"].get<std::size_t>(), e["message"].get<std::string>());
    return out;
  }
  // For list kinds the total counts the lines after the header, blank ones included. For bills,
  // invoices and estimates it counts the grouped documents, not their lines.
  static void expect_counts(const json& r, std::size_t total, std::size_t imported, std::size_t skipped) {
    EXPECT_EQ(r["total_rows"], total) << r.dump();
    EXPECT_EQ(r["imported"], imported) << r.dump();
    EXPECT_EQ(r["skipped"], skipped) << r.dump();
  }
};

TEST_F(EntityImportTest, WholeFileRefusalsWriteNothing) {
  const auto mappings = mappings_for({"company_name"});
  struct Case {
    const char* type;
    const char* content;
    const char* refusal;
  };
  // The type must match exactly: a capital letter or a leading space is enough to be refused. A
  // file holding nothing but a byte order mark counts as empty.
  const Case cases[] = {
      {"Customers", "company_name\nAcme\n", "Validation error: Unsupported import type: Customers"},
      {" bills", "x\n", "Validation error: Unsupported import type:  bills"},
      {"customers", "", "Validation error: File is empty"},
      {"customers", "\xEF\xBB\xBF", "Validation error: File is empty"},
      // The rows before a quote that never closes are not written either: the file is read
      // through before anything is.
      {"customers", "company_name\nAcme\nBeta\n\"Gamma\nDelta\n",
       "Validation error: The quoted cell that begins on line 4 is never closed (its closing \" is missing), so "
       "the file was not read. Close the quote, or remove it, and try again."},
      {"invoices", "company_name\nAcme\n\"Gamma\n",
       "Validation error: The quoted cell that begins on line 3 is never closed (its closing \" is missing), so "
       "the file was not read. Close the quote, or remove it, and try again."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refused("execute_import", {{"entityType", c.type}, {"content", c.content}, {"mappings", mappings}}),
              c.refusal);
  // Acme and Beta came before the open quote, so a count of 0 shows that the reading finished
  // before any writing began.
  EXPECT_EQ(count("customers"), 0);
  // A negative column index is refused too. The check asks for some refusal text without fixing
  // its wording.
  EXPECT_NE(refused("execute_import", {{"entityType", "customers"},
                                       {"content", "x"},
                                       {"mappings", json::array({{{"source_index", -1},
                                                                  {"source_header", "x"},
                                                                  {"target_field", "company_name"}}})}}),
            "");
}

TEST_F(EntityImportTest, CustomerLinesKeepTheirLineNumbers) {
  // The byte order mark is a literal of its own because the "c" of company_name is a hex digit and
  // would be taken into the \xBF escape. The lines end in CRLF and the last has no line ending, so
  // both forms are read.
  const std::string content =
      "\xEF\xBB\xBF" "company_name,first_name,last_name,email,payment_terms\r\n"
      "Acme Corp,,,ap@acme.test,30\r\n"
      "\r\n"
      ",,,,\r\n"
      "ACME CORP,,,,\r\n"
      ",Ann,,AP@ACME.TEST,\r\n"
      ",,Smith,,Net 30\r\n"
      ",,,,,stray text beyond the header\r\n"
      ",,,,+15\r\n"
      "Beta LLC,,,,-5";
  const auto r = run("customers", content, {"company_name", "first_name", "last_name", "email", "payment_terms"});
  // Nine lines follow the header. Acme, Smith and Beta go in; the empty line, the line of commas
  // and the line whose text lies beyond the header are skipped without an error; the remaining
  // three are skipped with one.
  expect_counts(r, 9, 3, 6);
  EXPECT_EQ(errors_of(r), (std::vector<std::pair<std::size_t, std::string>>{
                              {5, "Validation error: Duplicate: customer 'ACME CORP' already exists"},
                              {6, "Validation error: Duplicate: customer 'Ann' already exists"},
                              {9, "Validation error: Customer name is required"},
                          }));
  EXPECT_EQ(integer("SELECT payment_terms FROM customers WHERE company_name = 'Acme Corp'"), 30);
  // Terms that are not a plain number, like "Net 30", are left NULL and the customer is still
  // imported. A negative number is kept as written.
  EXPECT_EQ(integer("SELECT payment_terms IS NULL FROM customers WHERE last_name = 'Smith'"), 1);
  EXPECT_EQ(integer("SELECT payment_terms FROM customers WHERE company_name = 'Beta LLC'"), -5);
}

TEST_F(EntityImportTest, VendorsProductsAndServicesByTheirRowRules) {
  auto v = run("vendors", "company_name,email\nNorth Supply,n@s.test\nnorth supply,\n,x@y.test\n",
               {"company_name", "email"});
  // The second vendor differs from the first only in case, and the third has an email but no name.
  // Both are skipped with an error.
  expect_counts(v, 3, 1, 2);
  EXPECT_EQ(errors_of(v)[1].second, "Validation error: Vendor name is required");
  EXPECT_EQ(text("SELECT tax_id_type FROM vendors WHERE company_name = 'North Supply'"), "ein");

  // Prices and quantities are read by different rules. "$1,234.50" becomes 1234.5, while "1,000"
  // in the quantity column comes to 0, as does the reorder point "ten". A filled quantity cell
  // turns inventory tracking on even when it reads as 0; the empty one on Plain leaves it off.
  auto p = run("products",
               "name,sku,unit_price,quantity_on_hand,reorder_point\n"
               "Widget,W-1,\"$1,234.50\",\"1,000\",ten\n"
               "Gadget,,12.50 USD,12.5,10\n"
               "Other,w-1,1,,\n"
               "Plain,,n/a,,\n",
               {"name", "sku", "unit_price", "quantity_on_hand", "reorder_point"});
  expect_counts(p, 4, 3, 1);
  // Other is refused for its SKU, since w-1 equals Widget's W-1 without regard to case, though the
  // message gives the product's name. Gadget and Plain both lack a SKU and do not clash.
  EXPECT_EQ(errors_of(p)[0].second, "Validation error: Duplicate: product 'Other' already exists");
  EXPECT_DOUBLE_EQ(real("SELECT unit_price FROM products WHERE name = 'Widget'"), 1234.5);
  EXPECT_EQ(integer("SELECT quantity_on_hand = 0 AND track_inventory = 1 AND reorder_point = 0 "
                    "FROM products WHERE name = 'Widget'"),
            1);
  EXPECT_EQ(integer("SELECT quantity_on_hand = 12.5 AND track_inventory = 1 AND reorder_point = 10 "
                    "FROM products WHERE name = 'Gadget'"),
            1);
  EXPECT_EQ(integer("SELECT track_inventory = 0 AND unit_price = 0 AND unit_of_measure = 'each' "
                    "FROM products WHERE name = 'Plain'"),
            1);

  auto s = run("services", "name,default_price\nConsulting,(75.00)\nDesign,\nconsulting,1\n",
               {"name", "default_price"});
  expect_counts(s, 3, 2, 1);
  // Brackets around a price are dropped, so (75.00) is stored as 75.
  EXPECT_DOUBLE_EQ(real("SELECT default_price FROM services WHERE name = 'Consulting'"), 75);
  // The file has no code column. COUNT(DISTINCT) passes over NULL, so 2 proves that both services
  // were given a code and that the codes differ.
  EXPECT_EQ(integer("SELECT COUNT(DISTINCT code) FROM services WHERE name IN ('Consulting', 'Design')"), 2);
}

TEST(AccountTypeKeywords, TheFirstKeywordFoundDecides) {
  struct Case {
    const char* text;
    std::int64_t id;
  };
  // Keywords match inside words, so "Embankment fees" lands with the banks. Order matters where
  // keywords overlap: "Other Income" must reach 13 before the plain income rule gives 12. Spelling
  // matters as well: "Long Term" gives 9, but the hyphenated form falls to 15, the answer for text
  // with no keyword. Changing the order or the words moves accounts to other types on import.
  const Case cases[] = {
      {"BANK", 1}, {"Checking (Bank)", 1}, {"Petty Cash", 1}, {"Embankment fees", 1},
      {"Accounts Receivable", 2}, {"Other Current Asset", 5}, {"Accounts Payable", 6},
      {"Sales Tax Payable", 6}, {"Long Term Notes Payable", 9}, {"Long-term notes payable", 15},
      {"Owner's Equity", 10}, {"Other Income", 13}, {"Interest Income", 13}, {"Income", 12},
      {"Cost of Goods Sold", 14}, {"Cost of Sales", 12}, {"Payroll Expenses", 16},
      {"Payroll Liabilities", 8}, {"Property Tax", 4}, {"", 15}, {"Miscellaneous", 15},
  };
  for (const auto& c : cases) EXPECT_EQ(dis::account_type_from_text(c.text), c.id) << c.text;
}

TEST_F(EntityImportTest, AnAccountAndItsOpeningBalanceStandOrFallTogether) {
  const std::vector<std::string> fields = {"account_number", "name", "account_type", "opening_balance",
                                           "opening_balance_date"};
  auto r = run("chart_of_accounts",
               "n,name,type,balance,date\n"
               "1090,Savings,Bank,\"$1,250.00\",2024-01-31\n"
               "1090,Savings again,Bank,,\n"
               "1091,Till,Cash,0.004,\n"
               "1092,Huge,Bank,9999999999999999,\n"
               "1093,Reserve,Bank,\"(1,250.00)\",not a date\n",
               fields);
  expect_counts(r, 5, 3, 2);
  EXPECT_EQ(errors_of(r)[0], (std::pair<std::size_t, std::string>{3, "Validation error: Duplicate: account number '1090' already exists"}));
  // Only the line number is fixed for the refused balance, so the wording of that error may change
  // freely.
  EXPECT_EQ(errors_of(r)[1].first, 5u);
  // The refused balance left no account behind, so a corrected file goes in.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM accounts WHERE account_number = '1092'"), 0);
  EXPECT_DOUBLE_EQ(posted("1090"), 1250);
  // 0.004 comes to nothing in cents, so Till is imported as an account with a zero balance and is
  // not refused.
  EXPECT_DOUBLE_EQ(posted("1091"), 0);
  EXPECT_DOUBLE_EQ(posted("1093"), 1250);  // brackets are dropped, not read as a minus
  // An opening date that cannot be read does not refuse the account. Its entry is dated the last
  // day of the year before the pinned clock's.
  EXPECT_EQ(text("SELECT je.entry_date FROM journal_entries je JOIN journal_entry_lines l ON "
                 "l.journal_entry_id = je.id JOIN accounts a ON a.id = l.account_id WHERE a.account_number = '1093'"),
            "2023-12-31");
}

// A hosted write runs the whole command in one transaction of the host's and commits it once the
// command answers: a row refused part way must still leave nothing of itself in it.
TEST_F(EntityImportTest, ARefusedRowLeavesNothingInsideTheCallersTransaction) {
  const std::vector<std::string> fields = {"account_number", "name", "account_type", "opening_balance"};
  std::vector<dis::ColumnMapping> mappings;
  // import_rows is called directly here, not through run, because the test has to hold the
  // surrounding transaction itself. Each mapping is built as position, header and target field.
  for (std::size_t i = 0; i < fields.size(); ++i) mappings.push_back({i, fields[i], fields[i]});
  const std::string content =
      "n,name,type,balance\n"
      "1090,Savings,Bank,100\n"
      "1092,Huge,Bank,9999999999999999\n"
      "1094,Petty,Cash,25\n";
  {
    auto c = db->lock();
    // SQLite does not nest BEGIN, so while this transaction is open a refused row has to be undone
    // within it. BEGIN IMMEDIATE takes the write lock at once instead of at the first write.
    auto tx = db::Transaction::begin(c, "BEGIN IMMEDIATE");
    ASSERT_TRUE(tx);
    auto r = dis::import_rows(*db, "chart_of_accounts", content, mappings);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->imported, 2u);
    EXPECT_EQ(r->skipped, 1u);
    // The commit keeps whatever is left in the transaction, so an account still there from the
    // refused row would become permanent and show in the count below.
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(integer("SELECT COUNT(*) FROM accounts WHERE account_number = '1092'"), 0);
  EXPECT_DOUBLE_EQ(posted("1090"), 100);
  EXPECT_DOUBLE_EQ(posted("1094"), 25);
}

TEST(DocumentStatusWords, TheFirstWordFoundDecides) {
  struct Case {
    const char* cell;  // nullptr: no status cell
    const char* invoice;
    const char* estimate;
    const char* bill;
  };
  // The same cell is read against a different list of words for each kind of document. "rejected,
  // then sent" is sent for an invoice, which has no rejected status, but rejected for an estimate.
  // Text without a known word falls back to draft for invoices and estimates and to unpaid for
  // bills.
  const Case cases[] = {
      {"Paid in full", "paid", "draft", "paid"},  {"PAID", "paid", "draft", "paid"},
      {"Voided", "void", "draft", "unpaid"},      {"Open", "draft", "draft", "unpaid"},
      {"Sent", "sent", "sent", "unpaid"},         {"Accepted by client", "draft", "accepted", "unpaid"},
      {"Expired", "draft", "expired", "unpaid"},  {"rejected, then sent", "sent", "rejected", "unpaid"},
      {nullptr, "draft", "draft", "unpaid"},
  };
  for (const auto& c : cases) {
    // A string_view must not be built from a null pointer, so the missing cell is passed as
    // nullopt.
    const auto cell = c.cell ? std::optional<std::string_view>(c.cell) : std::nullopt;
    EXPECT_EQ(dis::invoice_status_word(cell), c.invoice) << (c.cell ? c.cell : "none");
    EXPECT_EQ(dis::estimate_status_word(cell), c.estimate) << (c.cell ? c.cell : "none");
    EXPECT_EQ(dis::bill_status_word(cell), c.bill) << (c.cell ? c.cell : "none");
  }
}

// Adds the parties that the documents name. Document imports look customers and vendors up by name
// and refuse a document whose party is missing, so these have to be in place first.
class DocumentImportTest : public EntityImportTest {
 protected:
  void SetUp() override {
    EntityImportTest::SetUp();
    // The second customer has no company name, so documents find it by first and last name
    // together, as "Jane Doe".
    run("customers", "company_name,first_name,last_name\nAcme Ltd,,\n,Jane,Doe\n",
        {"company_name", "first_name", "last_name"});
    run("vendors", "company_name\nNorth Supply\n", {"company_name"});
  }
  std::int64_t entries() { return count("journal_entries"); }
};

TEST_F(DocumentImportTest, BillsGroupByNumberElsePartyAndDate) {
  const std::vector<std::string> fields = {"bill_number", "vendor_name", "bill_date", "due_date", "quantity",
                                           "unit_price", "amount", "status", "item_description"};
  // The three B-7 lines form one bill even though the second names another vendor and date,
  // because the number decides. Without a number, vendor and date decide: the two lines of
  // 2024-02-05 join into one bill of 5 + 7 = 12, and the line of 2024-02-06 stands alone.
  auto r = run("bills",
               "n,v,d,due,q,p,a,s,desc\n"
               "B-7,North Supply,2024-01-31,,2,,$50.00,Paid in full,Paper\n"
               "B-7,Somebody Else,2024-02-01,,0,,30,,\n"
               "B-7,,,,,10,,,Ink\n"
               ",North Supply,2024-02-05,,1,5,,,\n"
               ",North Supply,2024-02-05,,1,,7,,\n"
               ",North Supply,2024-02-06,,1,,9,,\n"
               ",Nobody,2024-02-06,,1,,9,,\n"
               "B-8,North Supply,01/31/2024,,1,,9,,\n",
               fields);
  // Eight lines make five bills: B-7, two unnumbered ones for North Supply, one for Nobody, and
  // B-8.
  expect_counts(r, 5, 4, 1);
  const auto errs = errors_of(r);
  ASSERT_EQ(errs.size(), 1u);
  // A bill without a number is named in errors by its grouping key, vendor and date joined by a
  // bar. The row is 0 because the refusal concerns the whole document.
  EXPECT_EQ(errs[0], (std::pair<std::size_t, std::string>{0, "Bill 'Nobody|2024-02-06': vendor 'Nobody' not found (import vendors first)"}));
  // A month/day/year date is read into the books' form, and so is the due date made from it.
  EXPECT_EQ(text("SELECT bill_date || ' ' || due_date FROM bills WHERE bill_number = 'B-8'"), "2024-01-31 2024-03-01");
  // B-7: three lines, header from the first row; quantity 2 and amount 50 price each at 25.
  EXPECT_EQ(text("SELECT status || ' ' || due_date || ' ' || total || ' ' || amount_paid || ' ' || balance_due "
                 "FROM bills WHERE bill_number = 'B-7'"),
            "paid 2024-03-01 90.0 90.0 0.0");
  // Missing cells are filled line by line: an empty description becomes "Line item 2", an absent
  // quantity counts as 1, and an absent amount is quantity times price, 1 x 10 = 10. An amount
  // with quantity 0 is kept with a price of 0. The lines add up to the bill's total of 90.
  EXPECT_EQ(text("SELECT group_concat(description || ':' || quantity || 'x' || unit_price || '=' || line_total, ';') "
                 "FROM (SELECT * FROM bill_line_items WHERE bill_id = (SELECT id FROM bills WHERE bill_number = 'B-7') "
                 "ORDER BY line_order)"),
            "Paper:2.0x25.0=50.0;Line item 2:0.0x0.0=30.0;Ink:1.0x10.0=10.0");
  // Lines are charged to cost of goods sold, not to a bare row of the chart.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bill_line_items l JOIN accounts a ON a.id = l.account_id "
                    "WHERE a.account_number <> '5000'"),
            0);
  // The paid bill is history without an entry; the three open ones (12, 9 and 9) are posted.
  EXPECT_EQ(integer("SELECT journal_entry_id IS NULL FROM bills WHERE bill_number = 'B-7'"), 1);
  EXPECT_EQ(entries(), 3);
  // Balances are debits less credits, so what is owed to vendors shows as a negative number.
  EXPECT_DOUBLE_EQ(posted("2000"), -30);
  // B-7 carries its amount_paid on the bill itself; no payment record is made up to explain it.
  // Nor do imported bill lines move stock.
  EXPECT_EQ(count("bill_payments"), 0);
  EXPECT_EQ(count("stock_adjustments"), 0);
  // A second run refuses each numbered bill as a duplicate.
  auto again = run("bills", "n,v,d\nB-7,North Supply,2024-01-31\n", {"bill_number", "vendor_name", "bill_date"});
  EXPECT_EQ(errors_of(again)[0].second, "Duplicate: bill 'B-7' already exists");
}

TEST_F(DocumentImportTest, InvoicesAndEstimatesFromRows) {
  const std::vector<std::string> fields = {"invoice_number", "customer_name", "invoice_date", "amount",
                                           "tax_amount", "status", "quantity"};
  // The two 1001 lines make one invoice of 100 + 50 plus 8 tax, 158 in total. The Acme line of
  // 2024-03-04 has quantity 0, which an invoice refuses although a bill line accepts it.
  auto r = run("invoices",
               "n,c,d,a,t,s,q\n"
               "1001,Acme Ltd,2024-03-01,100,8,Paid,\n"
               "1001,Acme Ltd,2024-03-01,50,,,\n"
               ",Jane Doe,2024-03-02,20,,Voided,\n"
               ",Jane Doe,2024-03-03,20,,Open,\n"
               ",Acme Ltd,2024-03-04,20,,,0\n"
               ",Nobody,2024-03-04,20,,,\n",
               fields);
  expect_counts(r, 5, 3, 2);
  const auto errs = errors_of(r);
  ASSERT_EQ(errs.size(), 2u);
  // rfind with position 0 tests for a prefix, so whatever follows the quantity message is left
  // open.
  EXPECT_EQ(errs[0].second.rfind("Invoice 'Acme Ltd|2024-03-04': Validation error: Line item 1 quantity must be greater than zero", 0), 0u)
      << errs[0].second;
  EXPECT_EQ(errs[1].second, "Invoice 'Nobody|2024-03-04': customer 'Nobody' not found (import customers first)");
  EXPECT_EQ(text("SELECT status || ' ' || subtotal || ' ' || tax_amount || ' ' || total || ' ' || amount_paid "
                 "|| ' ' || balance_due || ' ' || due_date FROM invoices WHERE invoice_number = '1001'"),
            "paid 150.0 8.0 158.0 158.0 0.0 2024-03-31");
  // The two unnumbered invoices must have been given numbers by the import: with a NULL number the
  // <> comparison would not be true and the row would drop out of this list.
  EXPECT_EQ(text("SELECT group_concat(status, ',') FROM (SELECT status FROM invoices "
                 "WHERE invoice_number <> '1001' ORDER BY id)"),
            "void,draft");
  // Nothing is posted here because the three imported invoices are paid, void and draft, none of
  // which is still owed. For the same reason the 8 of tax on the paid one does not reach
  // sales_tax_collected.
  EXPECT_EQ(entries(), 0);
  EXPECT_EQ(count("payments"), 0);
  EXPECT_EQ(count("sales_tax_collected"), 0);

  auto e = run("estimates", "n,c,d,a,s\nE-1,Acme Ltd,2024-03-01,100,Accepted by client\nE-2,Jane Doe,2024-03-01,5,\n",
               {"estimate_number", "customer_name", "estimate_date", "amount", "status"});
  expect_counts(e, 2, 2, 0);
  // Estimates get no default expiry date, unlike the due date that invoices and bills receive, and
  // an empty status leaves E-2 a draft.
  EXPECT_EQ(text("SELECT group_concat(status || ':' || COALESCE(expiry_date, '-'), ',') FROM "
                 "(SELECT * FROM estimates ORDER BY estimate_number)"),
            "accepted:-,draft:-");
}

TEST_F(DocumentImportTest, OpenDocumentsArePostedAndPaidAsAnyOther) {
  run("invoices", "n,c,d,a,s\nINV-9,Acme Ltd,2024-05-01,200,Sent\n",
      {"invoice_number", "customer_name", "invoice_date", "amount", "status"});
  // No status column is mapped, so the bill counts as unpaid and is posted.
  run("bills", "n,v,d,a\nB-9,North Supply,2024-05-02,120\n", {"bill_number", "vendor_name", "bill_date", "amount"});
  // One entry for the invoice and one for the bill, posted by the import before any payment is
  // recorded.
  EXPECT_EQ(entries(), 2);
  EXPECT_DOUBLE_EQ(posted("1100"), 200);
  EXPECT_DOUBLE_EQ(posted("2000"), -120);
  const auto invoice_id = integer("SELECT id FROM invoices WHERE invoice_number = 'INV-9'");
  const auto bill_id = integer("SELECT id FROM bills WHERE bill_number = 'B-9'");
  const auto bank = bank_account("1000");
  ok("record_payment", {{"payment", {{"invoice_id", invoice_id}, {"payment_date", "2024-06-10"}, {"amount", 50},
                                     {"bank_account_id", bank}}}});
  ok("record_bill_payment", {{"payment", {{"bill_id", bill_id}, {"payment_date", "2024-06-10"}, {"amount", 20},
                                          {"bank_account_id", bank}}}});
  EXPECT_DOUBLE_EQ(posted("1100"), 150);   // receivable: the invoice less its payment
  EXPECT_DOUBLE_EQ(posted("2000"), -100);  // payable: the bill less its payment
  // 50 of 200 has been paid, so the payment command moved the imported invoice from open to
  // partial just as it would for one entered by hand.
  EXPECT_EQ(text("SELECT status FROM invoices WHERE id = " + std::to_string(invoice_id)), "partial");
  // TearDown checks the books invariants.
}

// Sent, paid and part-paid invoices and open, paid and part-paid bills: what is still owed is
// what receivables and payables hold and what their agings show, before and after a payment.
TEST_F(DocumentImportTest, WhatIsStillOwedIsWhatTheBooksAndAgingsHold) {
  const std::vector<std::string> invoice_fields = {"invoice_number", "customer_name", "invoice_date", "amount",
                                                   "tax_amount", "status", "amount_paid"};
  // The amount paid decides more than the status word. H-2 says Sent but 40 of its 100 is paid,
  // leaving 60; U-1 says Unpaid but its 60 is fully paid. X-1 claims a part payment without giving
  // the amount, and X-2 gives 90 against a total of 70, so neither can be worked out and both are
  // refused.
  auto invoices = run("invoices",
                      "n,c,d,a,t,s,p\n"
                      "S-1,Acme Ltd,12/01/2023,500,8.25,Sent,\n"
                      "P-1,Acme Ltd,2024-01-05,300,,Paid,\n"
                      "H-1,Jane Doe,2024-02-01,400,,Partially paid,150\n"
                      "H-2,Jane Doe,2024-02-02,100,,Sent,\"$40.00\"\n"
                      "U-1,Jane Doe,2024-02-03,60,,Unpaid,60\n"
                      "X-1,Jane Doe,2024-02-04,70,,Partially paid,\n"
                      "X-2,Jane Doe,2024-02-05,70,,Sent,90\n",
                      invoice_fields);
  expect_counts(invoices, 7, 5, 2);
  EXPECT_EQ(errors_of(invoices),
            (std::vector<std::pair<std::size_t, std::string>>{
                {0, "Invoice 'X-1': the status says part paid, but no amount paid is given (map the file's column to "
                    "Amount Paid)"},
                {0, "Invoice 'X-2': the amount paid 90.00 is not between 0 and the total 70.00"}}));
  // B-1 is owed in full at 120, B-2 is owed 200 - 50 = 150, and B-3 is paid and stays out of the
  // ledger.
  auto bills = run("bills",
                   "n,v,d,a,s,p\n"
                   "B-1,North Supply,2024-02-10,120,Unpaid,\n"
                   "B-2,North Supply,2024-02-11,200,Part paid,50\n"
                   "B-3,North Supply,2024-02-12,80,Paid,\n",
                   {"bill_number", "vendor_name", "bill_date", "amount", "status", "amount_paid"});
  expect_counts(bills, 3, 3, 0);
  // Open (and past due on the pinned day): S-1 508.25, H-1 250 and H-2 60; U-1 says all 60 was
  // paid, so it is paid history.
  EXPECT_EQ(text("SELECT group_concat(invoice_number || ':' || status || ':' || total || ':' || balance_due || ':' || "
                 "(journal_entry_id IS NOT NULL), ' ') FROM (SELECT * FROM invoices ORDER BY invoice_number)"),
            "H-1:overdue:250.0:250.0:1 H-2:overdue:60.0:60.0:1 P-1:paid:300.0:0.0:0 S-1:overdue:508.25:508.25:1 "
            "U-1:paid:60.0:0.0:0");
  // 12/01/2023 is read month first, as 1 December, and the default due date falls 30 days later.
  EXPECT_EQ(text("SELECT invoice_date || ' ' || due_date FROM invoices WHERE invoice_number = 'S-1'"),
            "2023-12-01 2023-12-31");
  // 508.25 + 250 + 60: the open balances alone, with the amounts paid before the import left out.
  EXPECT_DOUBLE_EQ(posted("1100"), 818.25);
  EXPECT_DOUBLE_EQ(posted("2000"), -270);
  // Checked here as well as in TearDown, so a fault from the import is told apart from one caused
  // by the payments below.
  EXPECT_TRUE(books_invariants(*db));

  // The part paid before shows on the document as the line that takes it off.
  EXPECT_EQ(text("SELECT description || ' ' || line_total FROM invoice_line_items WHERE invoice_id = "
                 "(SELECT id FROM invoices WHERE invoice_number = 'H-1') ORDER BY line_order DESC LIMIT 1"),
            "Paid before it was brought in -150.0");
  const auto bank = bank_account("1000");
  // H-1 goes in at the 250 still owed, so this 100 takes receivables from 818.25 to 718.25.
  ok("record_payment", {{"payment", {{"invoice_id", integer("SELECT id FROM invoices WHERE invoice_number = 'H-1'")},
                                     {"payment_date", "2024-06-10"}, {"amount", 100}, {"bank_account_id", bank}}}});
  ok("record_bill_payment", {{"payment", {{"bill_id", integer("SELECT id FROM bills WHERE bill_number = 'B-2'")},
                                          {"payment_date", "2024-06-10"}, {"amount", 150},
                                          {"bank_account_id", bank}}}});
  EXPECT_DOUBLE_EQ(posted("1100"), 718.25);
  // 270 less the 150 just paid leaves B-1's 120.
  EXPECT_DOUBLE_EQ(posted("2000"), -120);
  // The bill was first for 200, but 150 settles it because the 50 paid earlier was taken off on
  // import.
  EXPECT_EQ(text("SELECT status FROM bills WHERE bill_number = 'B-2'"), "paid");
  // TearDown holds both agings to the accounts again.
}

// Dates in the books' form or month/day/year are read into the books' form, the default due date
// from them; any other text refuses its document, naming the file's line.
TEST_F(DocumentImportTest, DocumentDatesReadOrAreRefusedByLine) {
  struct Case {
    const char* date;
    const char* due;  // "" for none
    const char* stored;  // invoice and due date, or the refusal
  };
  // The first three are accepted, with or without leading zeros, and a given due date replaces the
  // default of 30 days. 13/01/2024 is refused because day-first order is not tried, and 2024-02-30
  // because the form is right but the day does not exist. An unreadable due date refuses the
  // document even when its invoice date is good.
  const Case cases[] = {
      {"2024-03-05", "", "2024-03-05 2024-04-04"},
      {"3/5/2024", "", "2024-03-05 2024-04-04"},
      {"12/01/2023", "1/15/2024", "2023-12-01 2024-01-15"},
      {"13/01/2024", "", "the invoice date \"13/01/2024\" is not a date (write dates as YYYY-MM-DD or M/D/YYYY)"},
      {"2024-02-30", "", "the invoice date \"2024-02-30\" is not a date (write dates as YYYY-MM-DD or M/D/YYYY)"},
      {"March 5", "", "the invoice date \"March 5\" is not a date (write dates as YYYY-MM-DD or M/D/YYYY)"},
      {"2024-03-05", "soon", "the due date \"soon\" is not a date (write dates as YYYY-MM-DD or M/D/YYYY)"},
  };
  // One document per case after a customer whose address takes two lines of the file, so the
  // refusals name the file's lines, not the records' positions.
  std::string content = "n,c,d,due,a,s,note\nZ-0,Acme Ltd,2024-01-02,,10,Sent,\"line one\nline two\"\n";
  // Each case has its own number, D-0 onward, so no two of them are grouped into one invoice.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    content += fmt::format("D-{},Acme Ltd,{},{},10,Sent,\n", i, cases[i].date, cases[i].due);
  const auto r = run("invoices", content,
                     {"invoice_number", "customer_name", "invoice_date", "due_date", "amount", "status", "notes"});
  std::map<std::string, std::pair<std::size_t, std::string>> refused;
  for (const auto& [row, message] : errors_of(r)) refused[message.substr(0, message.find(':'))] = {row, message};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string number = fmt::format("D-{}", i);
    const std::size_t line = i + 4;  // header, then Z-0 over lines 2 and 3
    // COALESCE turns a missing invoice into an empty string, so a case that was neither stored nor
    // refused fails the comparison below.
    const auto stored = text(fmt::format("SELECT COALESCE((SELECT invoice_date || ' ' || due_date FROM invoices "
                                         "WHERE invoice_number = '{}'), '')",
                                         number));
    // The line is part of the key looked up. A refusal that names another line is not found, and
    // the case then fails with the empty stored text.
    const auto it = refused.find(fmt::format("Invoice '{}' (line {})", number, line));
    // For a refusal, the part up to and including the first ": " is cut off, leaving the reason to
    // compare with the case.
    const auto got = it == refused.end() ? stored : it->second.second.substr(it->second.second.find(": ") + 2);
    EXPECT_EQ(got, cases[i].stored) << number;
    // The row field must agree with the line written in the message.
    if (it != refused.end()) { EXPECT_EQ(it->second.first, line) << number; }
  }
  // The line break inside the quoted cell is kept in the stored note, although it also moved the
  // later line numbers by one.
  EXPECT_EQ(text("SELECT notes FROM invoices WHERE invoice_number = 'Z-0'"), "line one\nline two");
}

}  // namespace
}  // namespace velquorn::test
