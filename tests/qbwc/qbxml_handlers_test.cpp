// The qbXML handlers against a real company: lists queried and added, transactions stored through
// the program's own services, and requests sent again recognised.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "db/database.h"
#include "services/web_connector/qbwc_handler.h"
#include "services/web_connector/qbwc_xml.h"
#include "support/books_invariants.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::qbwc {
namespace {

// Sends qbXML requests one at a time through process_qbxml_request against a company database,
// then checks the response element, the rows stored and the outcomes noted. A test usually adds
// the customers, vendors or services it needs first, because later requests refer to them by name.
// ask carries the request and hands back the response, code and message read its status, and sql
// looks at the tables behind it. The database and the outcomes list are shared by all requests of
// one test, which is how repeats and taken numbers can be provoked.
class QbxmlHandlers : public test::CompanyDbTest {
 protected:
  // The one response element of a document holding the one request, kept apart from its tree.
  XmlTree ask(std::string_view request, std::int64_t connection = 7) {
    // The context works on the fixture's own outcomes, so entries pile up over the requests of a
    // test. The connection number becomes part of the key a stored transaction is recognised by.
    ProcessorContext context{outcomes, *db, connection};
    const auto answer = process_qbxml_request(
        context, fmt::format("<?qbxml version=\"13.0\"?><QBXML><QBXMLMsgsRq "
                             "onError=\"stopOnError\">{}</QBXMLMsgsRq></QBXML>",
                             request));
    std::string error;
    auto tree = parse_xml_tree(answer, &error);
    EXPECT_TRUE(tree) << error;
    // ask returns a value, so the fatal ASSERT macros can't be used in it. A document that doesn't
    // parse or holds no response gives an empty tree instead, and the caller's check of the status
    // code then fails on "?".
    if (!tree || !find_descendant(*tree, "QBXMLMsgsRs") ||
        find_descendant(*tree, "QBXMLMsgsRs")->children.empty())
      return {};
    // The parsed document is local and ends with this call, so a pointer or reference into it
    // would dangle in the caller.
    return XmlTree(find_descendant(*tree, "QBXMLMsgsRs")->children.front());
  }
  // A missing attribute reads as "?", which makes a comparison fail with a readable value instead
  // of dereferencing an empty optional.
  static std::string code(const XmlNode& rs) { return attribute_value(rs, "statusCode").value_or("?"); }
  static std::string message(const XmlNode& rs) {
    return attribute_value(rs, "statusMessage").value_or("?");
  }
  // Gives the first column of the first row as text: "NULL" for a null, the text itself, or else
  // the integer written out. A query that can't be prepared or has no row gives "". Tests that
  // look at real columns join them to a string in SQL, as in unit_price || '', so that they arrive
  // as text.
  std::string sql(std::string_view query) {
    auto c = db->lock();
    auto st = c.prepare(query);
    EXPECT_TRUE(st);
    if (!st) return "";
    auto row = st->step();
    if (!row || !*row) return "";
    if (st->is_null(0)) return "NULL";
    if (auto text = st->get_text(0)) return *text;
    auto number = st->get_int64(0);
    return number ? std::to_string(*number) : std::string("?");
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on and
  // may report further failures that follow from the first.
  void add_customer(std::string_view name) {
    const auto rs = ask(fmt::format("<CustomerAddRq><CustomerAdd><Name>{}</Name></CustomerAdd>"
                                    "</CustomerAddRq>",
                                    name));
    ASSERT_EQ(code(rs), "0") << message(rs);
  }
  // The price is written in its shortest form, so 40 goes out as "40". Invoice and order lines
  // that name the service without a rate later fall back on this price.
  void add_service(std::string_view name, double price) {
    const auto rs = ask(fmt::format(
        "<ItemServiceAddRq><ItemServiceAdd><Name>{}</Name><SalesOrPurchase><Price>{}</Price>"
        "<AccountRef><FullName>Service Revenue</FullName></AccountRef></SalesOrPurchase>"
        "</ItemServiceAdd></ItemServiceAddRq>",
        name, price));
    ASSERT_EQ(code(rs), "0") << message(rs);
  }
  // Tests read the last entry with back() to see what the latest request noted, since earlier
  // requests, including those of the add helpers, have left theirs too.
  std::vector<QbwcOutcome> outcomes;
};

TEST_F(QbxmlHandlers, CustomerAddsAreRefusedOrStoredAndQueriedBack) {
  add_customer("Acme Corp");
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].label, "Customer Acme Corp");
  EXPECT_EQ(outcomes[0].kind, "customer");

  // Names are compared without regard to case, so "ACME CORP" collides with the stored "Acme
  // Corp". The message quotes the name as it was sent, not as it is stored.
  const auto taken = ask("<CustomerAddRq><CustomerAdd><Name>ACME CORP</Name></CustomerAdd></CustomerAddRq>");
  EXPECT_EQ(code(taken), "3100");
  EXPECT_EQ(message(taken), "The name \"ACME CORP\" of the list element is already in use.");

  // No company name is sent, so the column stays null. Addr1 only repeats the customer's name and
  // is dropped, which moves "12 Main St" from Addr2 up to the first stored address line.
  const auto person = ask(
      "<CustomerAddRq><CustomerAdd><Name>Jane Smith</Name><FirstName>Jane</FirstName>"
      "<LastName>Smith</LastName><BillAddress><Addr1>Jane Smith</Addr1><Addr2>12 Main St</Addr2>"
      "<City>Reno</City></BillAddress></CustomerAdd></CustomerAddRq>");
  ASSERT_EQ(code(person), "0") << message(person);
  EXPECT_EQ(sql("SELECT company_name FROM customers WHERE last_name = 'Smith'"), "NULL");
  EXPECT_EQ(sql("SELECT billing_address_line1 FROM customers WHERE last_name = 'Smith'"),
            "12 Main St");

  // No job was ever added: the part before the colon is what finds the customer, again in any
  // case, and the answer holds the customer itself.
  const auto by_job = ask("<CustomerQueryRq><FullName>acme corp:Job 12</FullName></CustomerQueryRq>");
  ASSERT_EQ(code(by_job), "0");
  ASSERT_EQ(by_job.children.size(), 1u);
  EXPECT_EQ(child_text(by_job.children[0], {"Name"}), "Acme Corp");

  // A name that matches nothing is a warning with status 500, not an error.
  const auto unknown = ask("<CustomerQueryRq><FullName>Nobody</FullName></CustomerQueryRq>");
  EXPECT_EQ(code(unknown), "500");
  EXPECT_EQ(attribute_value(unknown, "statusSeverity"), "Warn");
}

TEST_F(QbxmlHandlers, MaxReturnedLimitsTheFilteredCustomersAndANegativeOneLiftsTheLimit) {
  for (const char* n : {"A1", "A2", "A3"}) add_customer(n);
  struct Case {
    const char* max;
    std::size_t found;
  };
  // "2" cuts three customers to two and "0" is a real limit that returns none. A negative number
  // and text that is no number both count as no limit, so all three come back.
  for (const Case& c : {Case{"2", 2}, Case{"-5", 3}, Case{"x", 3}, Case{"0", 0}}) {
    const auto rs = ask(fmt::format("<CustomerQueryRq><MaxReturned>{}</MaxReturned></CustomerQueryRq>", c.max));
    EXPECT_EQ(rs.children.size(), c.found) << c.max;
  }
}

TEST_F(QbxmlHandlers, AccountQueryFiltersByComputedType) {
  const auto banks = ask("<AccountQueryRq><AccountType>Bank</AccountType></AccountQueryRq>");
  ASSERT_EQ(code(banks), "0");
  std::vector<std::string> numbers;
  for (const auto& a : banks.children) {
    EXPECT_EQ(child_text(a, {"AccountType"}), "Bank");
    numbers.push_back(child_text(a, {"AccountNumber"}).value_or(""));
  }
  // Only the presence of account 1010 is required. The loop above has already checked that nothing
  // but bank accounts came back, so further bank accounts in the company do no harm.
  EXPECT_NE(std::find(numbers.begin(), numbers.end(), "1010"), numbers.end());

  // A payables role wins over the account's type.
  {
    // The connection is held only inside this block, so it is given back before the next ask needs
    // the database.
    auto c = db->lock();
    ASSERT_TRUE(c.exec("UPDATE accounts SET account_type_id = 8 WHERE account_number = '2000'"));
  }
  // Both filters must hold at once. The account is found as AccountsPayable although its stored
  // type was just changed, so the filter has to use the computed type and not the column.
  const auto payables = ask(
      "<AccountQueryRq><FullName>Accounts Payable</FullName><AccountType>AccountsPayable</AccountType>"
      "</AccountQueryRq>");
  ASSERT_EQ(code(payables), "0");
  ASSERT_EQ(payables.children.size(), 1u);
  EXPECT_EQ(child_text(payables.children[0], {"AccountNumber"}), "2000");
}

TEST_F(QbxmlHandlers, InvoiceLinesTakeTheirQuantityAndRateByTheRules) {
  add_customer("Acme Corp");
  add_service("Consulting", 40);
  const auto rs = ask(
      "<InvoiceAddRq><InvoiceAdd><CustomerRef><FullName>Acme Corp</FullName></CustomerRef>"
      "<TxnDate>2024-03-01</TxnDate>"
      "<InvoiceLineAdd><Desc>Only an amount</Desc><Amount>25</Amount></InvoiceLineAdd>"
      "<InvoiceLineAdd><Desc>Quantity and amount</Desc><Quantity>4</Quantity><Amount>10</Amount></InvoiceLineAdd>"
      "<InvoiceLineAdd><ItemRef><FullName>Consulting</FullName></ItemRef><Quantity>3</Quantity>"
      "</InvoiceLineAdd>"
      "<InvoiceLineAdd><ItemRef><FullName>Consulting</FullName></ItemRef></InvoiceLineAdd>"
      "</InvoiceAdd></InvoiceAddRq>");
  ASSERT_EQ(code(rs), "0") << message(rs);
  struct Line {
    std::string quantity, price;
  };
  std::vector<Line> got;
  {
    auto c = db->lock();
    // Ordering by line_order lets the rows be compared by position with the lines of the request.
    auto st = c.prepare("SELECT quantity, unit_price FROM invoice_line_items ORDER BY line_order");
    ASSERT_TRUE(st);
    while (*st->step())
      got.push_back({fmt::format("{}", *st->get_real(0)), fmt::format("{}", *st->get_real(1))});
  }
  ASSERT_EQ(got.size(), 4u);
  // An amount alone becomes one unit at that amount. With a quantity the rate is the amount
  // divided by it: 10 / 4 = 2.5.
  EXPECT_EQ(got[0].quantity + "x" + got[0].price, "1x25");
  EXPECT_EQ(got[1].quantity + "x" + got[1].price, "4x2.5");
  // With neither rate nor amount the price comes from the item, here 40. The last line has no
  // quantity either and counts as one unit.
  EXPECT_EQ(got[2].quantity + "x" + got[2].price, "3x40");
  EXPECT_EQ(got[3].quantity + "x" + got[3].price, "1x40");
  EXPECT_TRUE(test::books_invariants(*db));
}

// A resent invoice must be answered as a success that carries the first one's TxnID, so the sender
// ends up with the same reference whether or not it saw the first answer.
TEST_F(QbxmlHandlers, TheSameInvoiceSentAgainIsRecognisedAndNotStoredTwice) {
  add_customer("Acme Corp");
  const std::string invoice =
      "<InvoiceAddRq><InvoiceAdd><CustomerRef><FullName>Acme Corp</FullName></CustomerRef>"
      "<RefNumber>W-100</RefNumber><InvoiceLineAdd><Desc>Widget</Desc><Quantity>2</Quantity>"
      "<Rate>10</Rate></InvoiceLineAdd></InvoiceAdd></InvoiceAddRq>";
  const auto first = ask(invoice);
  ASSERT_EQ(code(first), "0") << message(first);
  const auto again = ask(invoice);
  EXPECT_EQ(code(again), "0");
  EXPECT_EQ(message(again), "Already added on an earlier sync.");
  EXPECT_EQ(outcomes.back().label, "Invoice W-100 (already added)");
  EXPECT_EQ(child_text(again, {"InvoiceRet", "TxnID"}), child_text(first, {"InvoiceRet", "TxnID"}));
  EXPECT_EQ(sql("SELECT COUNT(*) FROM invoices"), "1");
  // The key joins the connection, the kind of document and the RefNumber. The 7 is the default
  // connection of ask.
  EXPECT_EQ(sql("SELECT external_ref FROM invoices"), "qbwc:7:invoice:W-100");

  // From another connection, or as a sales receipt, it is another document with a taken number.
  const auto other = ask(invoice, 8);
  // Connection 8 makes a different key, so the invoice isn't recognised as a repeat. Its number is
  // still taken, and the request is refused without storing anything.
  EXPECT_EQ(code(other), "3000");
  EXPECT_EQ(message(other), "Invoice number W-100 is already used in Velquorn.");
  EXPECT_EQ(sql("SELECT COUNT(*) FROM invoices"), "1");
  EXPECT_TRUE(test::books_invariants(*db));
}

TEST_F(QbxmlHandlers, PurchaseOrdersAreNumberedAfterTheHighestInUse) {
  const auto vendor = ask("<VendorAddRq><VendorAdd><Name>Parts Inc</Name></VendorAdd></VendorAddRq>");
  ASSERT_EQ(code(vendor), "0") << message(vendor);
  // Takes the whole RefNumber element rather than its value, so that an empty string sends an
  // order with no number and the program has to assign one.
  const auto order = [&](std::string_view ref) {
    return ask(fmt::format(
        "<PurchaseOrderAddRq><PurchaseOrderAdd><VendorRef><FullName>Parts Inc</FullName>"
        "</VendorRef>{}<DueDate>2024-04-01</DueDate><PurchaseOrderLineAdd><Desc>Bolts</Desc>"
        "<Quantity>3</Quantity><Cost>12.5</Cost></PurchaseOrderLineAdd></PurchaseOrderAdd>"
        "</PurchaseOrderAddRq>",
        ref));
  };
  const auto first = order("");
  ASSERT_EQ(code(first), "0") << message(first);
  // With no orders stored the numbering starts at PO-0001. The total is 3 x 12.5 = 37.50.
  EXPECT_EQ(child_text(first, {"PurchaseOrderRet", "RefNumber"}), "PO-0001");
  EXPECT_EQ(child_text(first, {"PurchaseOrderRet", "TotalAmount"}), "37.50");
  // The DueDate of the request is stored as the date the goods are expected.
  EXPECT_EQ(sql("SELECT expected_date FROM purchase_orders"), "2024-04-01");
  ASSERT_EQ(code(order("<RefNumber>PO-0041</RefNumber>")), "0");
  // Numbering goes on from the highest number in use, so after PO-0041 comes PO-0042 and the gap
  // from PO-0002 on isn't filled.
  EXPECT_EQ(child_text(order(""), {"PurchaseOrderRet", "RefNumber"}), "PO-0042");
  // PO-0001 was assigned to an order sent without a RefNumber, so sending that number now is no
  // repeat of an earlier request. It is refused as taken.
  const auto taken = order("<RefNumber>PO-0001</RefNumber>");
  EXPECT_EQ(code(taken), "3000");
  EXPECT_EQ(message(taken), "Purchase order number PO-0001 is already used in Velquorn.");
}

TEST_F(QbxmlHandlers, BillsTakeExpenseThenItemLinesAndFallDueByTerms) {
  // The price of zero makes sure that the 25 checked below can come only from the amount and
  // quantity of the bill line.
  add_service("Repairs", 0);
  ASSERT_EQ(code(ask("<VendorAddRq><VendorAdd><Name>Fixit</Name></VendorAdd></VendorAddRq>")), "0");
  const auto bill = ask(
      "<BillAddRq><BillAdd><VendorRef><FullName>Fixit</FullName></VendorRef>"
      "<TxnDate>2024-01-31</TxnDate><RefNumber>INV-9</RefNumber>"
      "<ItemLineAdd><ItemRef><FullName>Repairs</FullName></ItemRef><Quantity>2</Quantity>"
      "<Amount>50</Amount></ItemLineAdd>"
      "<ExpenseLineAdd><AccountRef><FullName>Rent Expense</FullName></AccountRef>"
      "<Amount>100</Amount></ExpenseLineAdd></BillAdd></BillAddRq>");
  ASSERT_EQ(code(bill), "0") << message(bill);
  // The due date lies thirty days after 2024-01-31. February has 29 days in 2024, so day 29 is the
  // last of February and day 30 is the first of March.
  EXPECT_EQ(child_text(bill, {"BillRet", "DueDate"}), "2024-03-01");
  EXPECT_EQ(child_text(bill, {"BillRet", "AmountDue"}), "150.00");
  // The expense line is stored first although the request sends it second. It has no text of its
  // own and is described as "Expense", with quantity 1 at its amount. The item line takes the
  // item's name and the rate 50 / 2 = 25.
  EXPECT_EQ(sql("SELECT group_concat(description || ':' || quantity || ':' || unit_price, ', ') "
                "FROM (SELECT * FROM bill_line_items ORDER BY line_order)"),
            "Expense:1.0:100.0, Repairs:2.0:25.0");

  // This repeat has no lines at all and is still answered as already added, so the check for an
  // earlier bill has to come before the check for lines.
  const auto again = ask(
      "<BillAddRq><BillAdd><VendorRef><FullName>Fixit</FullName></VendorRef>"
      "<RefNumber>INV-9</RefNumber></BillAdd></BillAddRq>");
  EXPECT_EQ(message(again), "Already added on an earlier sync.");
  EXPECT_EQ(outcomes.back().label, "Bill for their INV-9 (already added)");
  // Without a RefNumber there is nothing to recognise the bill by. Its one line names no item and
  // no amount, and such a line doesn't count.
  const auto empty = ask(
      "<BillAddRq><BillAdd><VendorRef><FullName>Fixit</FullName></VendorRef>"
      "<ItemLineAdd><Quantity>1</Quantity></ItemLineAdd></BillAdd></BillAddRq>");
  EXPECT_EQ(message(empty), "The bill has no lines.");
  EXPECT_TRUE(test::books_invariants(*db));
}

TEST_F(QbxmlHandlers, APaymentIsSpreadOverTheOldestOpenInvoicesAndNeverPastThem) {
  add_customer("Acme Corp");
  add_customer("Other Co");
  // The February invoice is stored before the January one, so spreading a payment by id instead of
  // by date would give a different result and fail below.
  for (const auto& [date, amount] : {std::pair{"2024-02-01", "80"}, std::pair{"2024-01-05", "100"}}) {
    const auto rs = ask(fmt::format(
        "<InvoiceAddRq><InvoiceAdd><CustomerRef><FullName>Acme Corp</FullName></CustomerRef>"
        "<TxnDate>{}</TxnDate><InvoiceLineAdd><Desc>Work</Desc><Amount>{}</Amount>"
        "</InvoiceLineAdd></InvoiceAdd></InvoiceAddRq>",
        date, amount));
    ASSERT_EQ(code(rs), "0") << message(rs);
  }
  const std::string newer = sql("SELECT id FROM invoices WHERE invoice_date = '2024-02-01'");
  const auto payment = [&](std::string_view customer, std::string_view body) {
    return ask(fmt::format(
        "<ReceivePaymentAddRq><ReceivePaymentAdd><CustomerRef><FullName>{}</FullName>"
        "</CustomerRef><TxnDate>2024-03-01</TxnDate>{}</ReceivePaymentAdd></ReceivePaymentAddRq>",
        customer, body));
  };
  // The open invoices come to 80 + 100 = 180. A payment of 200 is refused as a whole rather than
  // applied up to 180.
  const auto too_much = payment("Acme Corp", "<TotalAmount>200</TotalAmount>");
  EXPECT_EQ(code(too_much), "3000");
  EXPECT_EQ(message(too_much),
            "The payment of 200.00 is more than the customer's open invoices; record the rest in "
            "Velquorn.");
  const auto nothing = payment("Acme Corp", "");
  EXPECT_EQ(message(nothing), "The payment applies nothing.");
  // The invoice exists but belongs to Acme Corp. Naming it in another customer's payment is
  // answered as an invalid reference.
  const auto foreign = payment("Other Co", fmt::format("<AppliedToTxnAdd><TxnID>VQ-INV-{}</TxnID>"
                                                       "<PaymentAmount>5</PaymentAmount>"
                                                       "</AppliedToTxnAdd>",
                                                       newer));
  EXPECT_EQ(code(foreign), "3140");
  EXPECT_EQ(message(foreign), fmt::format("There is an invalid reference to QuickBooks transaction "
                                          "\"VQ-INV-{}\" in the payment.",
                                          newer));
  // None of the three refused payments may leave a row behind, not even a part of the 200 that
  // would have fitted.
  EXPECT_EQ(sql("SELECT COUNT(*) FROM payments"), "0");

  // The oldest invoice is filled first: 100 goes to January and the remaining 50 to February,
  // stored as two payment rows.
  const auto paid = payment("Acme Corp", "<RefNumber>P-1</RefNumber><TotalAmount>150</TotalAmount>");
  ASSERT_EQ(code(paid), "0") << message(paid);
  // The outcome names the whole 150 that was received, while the total read from the answer is
  // 100.00, the share of the oldest invoice.
  EXPECT_EQ(outcomes.back().label, "Payment 150.00");
  EXPECT_EQ(child_text(paid, {"ReceivePaymentRet", "TotalAmount"}), "100.00");
  EXPECT_EQ(sql("SELECT group_concat(i.invoice_date || '=' || p.amount, ', ') FROM (SELECT * FROM "
                "payments ORDER BY id) p JOIN invoices i ON i.id = p.invoice_id"),
            "2024-01-05=100.0, 2024-02-01=50.0");
  // One request stored two rows, and its repeat must be recognised as a whole and add neither of
  // them again.
  EXPECT_EQ(message(payment("Acme Corp", "<RefNumber>P-1</RefNumber><TotalAmount>150</TotalAmount>")),
            "Already added on an earlier sync.");
  EXPECT_EQ(sql("SELECT COUNT(*) FROM payments"), "2");
  EXPECT_TRUE(test::books_invariants(*db));
}

TEST_F(QbxmlHandlers, HostCompanyAndPreferencesAnswerTheFixedShape) {
  const auto host = ask("<HostQueryRq/>");
  ASSERT_EQ(code(host), "0");
  std::vector<std::string> versions;
  for (const auto& c : host.children.front().children)
    if (c.name == "SupportedQBXMLVersion") versions.emplace_back(c.text);
  // The versions are listed in order with 13.0 last, the same version that ask declares in its
  // requests.
  EXPECT_EQ(versions.size(), 15u);
  EXPECT_EQ(versions.back(), "13.0");
  const auto company = ask("<CompanyQueryRq/>");
  EXPECT_EQ(child_text(company, {"CompanyRet", "CompanyName"}), "My Company");
  EXPECT_FALSE(find_descendant(company, "Address"));
  const auto prefs = ask("<PreferencesQueryRq/>");
  const XmlNode* tax = find_descendant(prefs, "SalesTaxPreferences");
  ASSERT_TRUE(tax);
  // PaySalesTax comes first only while no active rate is marked as default. With one, a
  // DefaultItemSalesTaxRef stands before it, as the QbxmlSalesTax tests check.
  EXPECT_EQ(tax->children.front().name, "PaySalesTax");
  // The name is trimmed at both ends, then each inner space becomes an underscore of its own, so
  // three spaces give three underscores and aren't merged into one.
  const auto ack = ask("<ClassAddRq><ClassAdd><Name>  North   East </Name></ClassAdd></ClassAddRq>");
  EXPECT_EQ(child_text(ack, {"ClassRet", "ListID"}), "VQ-X-North___East");
}

TEST_F(QbxmlHandlers, ModsChangeOnlyWhatTheyNameAndFindRowsByListIdAlone) {
  add_customer("Acme Corp");
  // A customer's ListID is the prefix VQ-C- followed by the row id.
  const std::string id = "VQ-C-" + sql("SELECT id FROM customers");
  // The name matches a stored customer exactly, yet a change without a ListID finds nothing. Names
  // are accepted in queries and references but not here.
  const auto by_name = ask(
      "<CustomerModRq><CustomerMod><FullName>Acme Corp</FullName><Phone>1</Phone></CustomerMod>"
      "</CustomerModRq>");
  EXPECT_EQ(code(by_name), "3120");
  EXPECT_EQ(message(by_name), "That customer can't be found in Velquorn.");
  // The tax code "Non" sets tax_exempt to 1. The company name isn't in the request and must
  // survive the update.
  const auto moved = ask(fmt::format(
      "<CustomerModRq><CustomerMod><ListID>{}</ListID><Phone>555-0100</Phone>"
      "<SalesTaxCodeRef><FullName>Non</FullName></SalesTaxCodeRef></CustomerMod></CustomerModRq>",
      id));
  ASSERT_EQ(code(moved), "0") << message(moved);
  EXPECT_EQ(sql("SELECT phone || '/' || tax_exempt || '/' || company_name FROM customers"),
            "555-0100/1/Acme Corp");
  EXPECT_EQ(child_text(moved, {"CustomerRet", "EditSequence"}), "1");

  ASSERT_EQ(code(ask("<VendorAddRq><VendorAdd><Name>Parts Inc</Name></VendorAdd></VendorAddRq>")), "0");
  const std::string vendor = "VQ-V-" + sql("SELECT id FROM vendors");
  // Both flags are sent with a capital letter and neither takes effect: the vendor stays active
  // despite "False" and isn't eligible despite "True". Reading these flags without regard to case
  // would change this result.
  const auto flags = ask(fmt::format(
      "<VendorModRq><VendorMod><ListID>{}</ListID><IsActive>False</IsActive>"
      "<IsVendorEligibleFor1099>True</IsVendorEligibleFor1099></VendorMod></VendorModRq>",
      vendor));
  ASSERT_EQ(code(flags), "0") << message(flags);
  EXPECT_EQ(sql("SELECT is_active || '/' || is_1099_eligible FROM vendors"), "1/0");
}

TEST_F(QbxmlHandlers, ItemQueriesListProductsBeforeServicesAndNamedItemsExplicitly) {
  // The price "abc" is no number. The item is stored all the same, with a price of zero.
  for (const char* name : {"Bolt", "Nut"}) {
    const auto rs = ask(fmt::format(
        "<ItemNonInventoryAddRq><ItemNonInventoryAdd><Name>{}</Name><SalesOrPurchase>"
        "<Desc>{} each</Desc><Price>abc</Price></SalesOrPurchase></ItemNonInventoryAdd>"
        "</ItemNonInventoryAddRq>",
        name, name));
    ASSERT_EQ(code(rs), "0") << message(rs);
  }
  add_service("Fitting", 30);
  add_service("Survey", 90);
  EXPECT_EQ(sql("SELECT unit_price || '' FROM products WHERE sku = 'Bolt'"), "0.0");
  // The limit counts over both kinds together: two products use up two of the three places, and
  // only the first service still fits.
  const auto three = ask("<ItemQueryRq><MaxReturned>3</MaxReturned></ItemQueryRq>");
  std::vector<std::string> names;
  for (const auto& ret : three.children) names.push_back(std::string(ret.name) + ":" + child_text(ret, {"Name"}).value_or(""));
  EXPECT_EQ(names, (std::vector<std::string>{"ItemNonInventoryRet:Bolt", "ItemNonInventoryRet:Nut",
                                             "ItemServiceRet:Fitting"}));
  // Both goods were added as non-inventory items, and the inventory query lists them too.
  const auto goods = ask("<ItemInventoryQueryRq/>");
  EXPECT_EQ(goods.children.size(), 2u);
  // Products and services share one set of names, compared in any case, so the service "bolt"
  // collides with the product "Bolt".
  const auto taken = ask("<ItemServiceAddRq><ItemServiceAdd><Name>bolt</Name></ItemServiceAdd></ItemServiceAddRq>");
  EXPECT_EQ(code(taken), "3100");
  // A ListID that has none of the program's own prefixes is answered like an item that isn't
  // there.
  const auto missing = ask("<ItemQueryRq><ListID>ABC</ListID></ItemQueryRq>");
  EXPECT_EQ(code(missing), "500");
}

TEST_F(QbxmlHandlers, SalesReceiptsAreInvoicesPaidInFullAndQueriesReadThemBack) {
  add_customer("Acme Corp");
  const auto receipt = ask(
      "<SalesReceiptAddRq><SalesReceiptAdd><CustomerRef><FullName>Acme Corp</FullName>"
      "</CustomerRef><TxnDate>2024-03-01</TxnDate><RefNumber>SR-1</RefNumber>"
      "<ShipAddress><Addr1>1 Main St</Addr1><City>Reno</City><PostalCode>89501</PostalCode>"
      "</ShipAddress><SalesReceiptLineAdd><Desc>Widget</Desc><Quantity>2</Quantity><Rate>10</Rate>"
      "</SalesReceiptLineAdd></SalesReceiptAdd></SalesReceiptAddRq>");
  ASSERT_EQ(code(receipt), "0") << message(receipt);
  // The invoice is closed by its own payment, so nothing is left due. The shipping address is kept
  // as one text, with the city and postal code on one line and the state, which wasn't sent,
  // simply left out.
  EXPECT_EQ(sql("SELECT status || '/' || balance_due || '/' || ship_to FROM invoices"),
            "paid/0.0/1 Main St\nReno 89501");
  // The payment covers the full 2 x 10 = 20. With no deposit account named it goes to undeposited
  // funds.
  EXPECT_EQ(sql("SELECT amount || '/' || to_undeposited_funds FROM payments"), "20.0/1");
  const std::string id = sql("SELECT id FROM invoices");

  struct Case {
    std::string request;
    std::string status;
    std::size_t rets;
  };
  // One known TxnID among several is enough for status 0, while only unknown ones give 500. An id
  // of another kind, VQ-SO-1, doesn't narrow the invoice query, so the one invoice comes back. A
  // limit of zero or a customer that doesn't exist gives status 1 with no rows. The receipt also
  // answers to an invoice query, since it is stored as an invoice.
  const Case cases[] = {
      {"<InvoiceQueryRq/>", "0", 1},
      {fmt::format("<InvoiceQueryRq><TxnID>VQ-INV-{}</TxnID><TxnID>VQ-INV-999</TxnID></InvoiceQueryRq>", id), "0", 1},
      {"<InvoiceQueryRq><TxnID>VQ-INV-999</TxnID></InvoiceQueryRq>", "500", 0},
      {"<InvoiceQueryRq><TxnID>VQ-SO-1</TxnID></InvoiceQueryRq>", "0", 1},
      {"<InvoiceQueryRq><MaxReturned>0</MaxReturned></InvoiceQueryRq>", "1", 0},
      {"<SalesReceiptQueryRq><RefNumber>SR-1</RefNumber></SalesReceiptQueryRq>", "0", 1},
      {"<SalesOrderQueryRq><EntityFilter><FullName>Nobody</FullName></EntityFilter></SalesOrderQueryRq>", "1", 0},
  };
  for (const auto& c : cases) {
    const auto rs = ask(c.request);
    EXPECT_EQ(code(rs), c.status) << c.request;
    EXPECT_EQ(rs.children.size(), c.rets) << c.request;
  }
  const auto as_invoice = ask("<InvoiceQueryRq/>");
  EXPECT_EQ(child_text(as_invoice, {"InvoiceRet", "IsPaid"}), "true");
  // The applied amount is reported as a negative number, the 20 paid taken off the invoice.
  EXPECT_EQ(child_text(as_invoice, {"InvoiceRet", "AppliedAmount"}), "-20.00");
  const auto as_receipt = ask("<SalesReceiptQueryRq/>");
  // The same row read back as a sales receipt has no IsPaid element.
  EXPECT_FALSE(find_descendant(as_receipt, "IsPaid"));
  EXPECT_TRUE(test::books_invariants(*db));
}

TEST_F(QbxmlHandlers, SalesOrdersKeepServiceLinesWithoutAnItemLink) {
  add_customer("Acme Corp");
  add_service("Fitting", 30);
  const auto order = ask(
      "<SalesOrderAddRq><SalesOrderAdd><CustomerRef><FullName>Acme Corp</FullName></CustomerRef>"
      "<RefNumber>SO-9</RefNumber><SalesOrderLineAdd><ItemRef><FullName>Fitting</FullName>"
      "</ItemRef><Quantity>2</Quantity></SalesOrderLineAdd></SalesOrderAdd></SalesOrderAddRq>");
  ASSERT_EQ(code(order), "0") << message(order);
  // The line has no product id, because the item is a service, but keeps its name as description
  // and its price of 30. COALESCE is needed because joining a null in SQL would make the whole
  // result null.
  EXPECT_EQ(sql("SELECT COALESCE(product_id, 'none') || '/' || description || '/' || quantity || "
                "'/' || unit_price FROM sales_order_line_items"),
            "none/Fitting/2.0/30.0");
  EXPECT_EQ(outcomes.back().label, "Sales order SO-9");
  EXPECT_EQ(outcomes.back().kind, "sales_order");
  // The order has no lines either, but the answer is about the customer it can't find.
  const auto missing_customer = ask(
      "<SalesOrderAddRq><SalesOrderAdd><CustomerRef><FullName>Nobody</FullName></CustomerRef>"
      "</SalesOrderAdd></SalesOrderAddRq>");
  EXPECT_EQ(code(missing_customer), "3140");
  EXPECT_EQ(message(missing_customer),
            "There is an invalid reference to QuickBooks Customer \"Nobody\" in the sales order.");
  EXPECT_TRUE(test::books_invariants(*db));
}


// Sales-tax answers over a fixed set of rates: two marked default (the name that sorts first
// wins), one inactive default that never shows.
class QbxmlSalesTax : public QbxmlHandlers {
 protected:
  void SetUp() override {
    // The base SetUp has to run first because it opens the database. A fatal failure in it would
    // not stop this function, so db is checked again before it is dereferenced.
    QbxmlHandlers::SetUp();
    ASSERT_TRUE(db);
    // The rates already present are removed so that whole lists can be compared, and the ids are
    // fixed because they show up in ListIDs such as VQ-T-12.
    test::exec_sql(*db,
                   "DELETE FROM tax_rates;"
                   "INSERT INTO tax_rates (id, name, rate, is_default, is_active) VALUES "
                   "(11, 'Zeta County', 7, 1, 1), (12, 'Metro', 8.25, 1, 1), "
                   "(13, 'Aardvark', 5, 1, 0), (14, 'Basic', 6.5, 0, 1)");
  }
  // Puts each rate into one string, such as "VQ-T-12 Metro 8.25", so that a single comparison
  // covers values, order and number. A missing child shows as "?".
  static std::vector<std::string> rets(const XmlNode& rs) {
    std::vector<std::string> out;
    for (const auto& c : rs.children)
      if (c.name == "ItemSalesTaxRet")
        out.push_back(child_text(c, {"ListID"}).value_or("?") + " " +
                      child_text(c, {"Name"}).value_or("?") + " " +
                      child_text(c, {"TaxRate"}).value_or("?"));
    return out;
  }
};

TEST_F(QbxmlSalesTax, PreferencesNameTheFirstActiveDefaultRateByName) {
  const auto prefs = ask("<PreferencesQueryRq/>");
  ASSERT_EQ(code(prefs), "0") << message(prefs);
  const XmlNode* tax = find_descendant(prefs, "SalesTaxPreferences");
  ASSERT_TRUE(tax);
  ASSERT_FALSE(tax->children.empty());
  EXPECT_EQ(tax->children.front().name, "DefaultItemSalesTaxRef");
  // Zeta County has the lower id, 11, so choosing by id instead of by name would fail here.
  EXPECT_EQ(child_text(*tax, {"DefaultItemSalesTaxRef", "ListID"}), "VQ-T-12");
  EXPECT_EQ(child_text(*tax, {"DefaultItemSalesTaxRef", "FullName"}), "Metro");

  // With no active rate marked default the reference is left out and the rest stays.
  test::exec_sql(*db, "UPDATE tax_rates SET is_default = 0 WHERE is_active = 1");
  const auto plain = ask("<PreferencesQueryRq/>");
  const XmlNode* none = find_descendant(plain, "SalesTaxPreferences");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->children.front().name, "PaySalesTax");
  EXPECT_FALSE(find_descendant(*none, "DefaultItemSalesTaxRef"));
}

TEST_F(QbxmlSalesTax, ItemSalesTaxQueryAnswersEachStatus) {
  struct Case {
    const char* what;
    std::string request;
    std::string status;
    std::vector<std::string> rets;
  };
  // Rates come back sorted by name, not in the order asked for: the second case names Zeta County
  // first and still gets Metro first. A name that finds nothing gives status 500 and an empty
  // list.
  const std::vector<Case> cases = {
      {"every active rate, by name", "<ItemSalesTaxQueryRq/>", "0",
       {"VQ-T-14 Basic 6.5", "VQ-T-12 Metro 8.25", "VQ-T-11 Zeta County 7"}},
      {"names matched trimmed and in any case",
       "<ItemSalesTaxQueryRq><FullName>  zeta COUNTY </FullName><FullName>metro</FullName>"
       "</ItemSalesTaxQueryRq>",
       "0",
       {"VQ-T-12 Metro 8.25", "VQ-T-11 Zeta County 7"}},
      {"an inactive rate is not found by name",
       "<ItemSalesTaxQueryRq><FullName>Aardvark</FullName></ItemSalesTaxQueryRq>", "500", {}},
      {"a name matching no rate", "<ItemSalesTaxQueryRq><FullName>Nowhere</FullName></ItemSalesTaxQueryRq>",
       "500", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rs = ask(c.request);
    EXPECT_EQ(code(rs), c.status) << message(rs);
    EXPECT_EQ(rets(rs), c.rets);
    if (c.status == "500") {
      EXPECT_EQ(attribute_value(rs, "statusSeverity"), "Warn");
    }
  }

  // Without names and without any active rate the answer is information, not a warning.
  test::exec_sql(*db, "UPDATE tax_rates SET is_active = 0");
  const auto empty = ask("<ItemSalesTaxQueryRq/>");
  EXPECT_EQ(code(empty), "1");
  EXPECT_EQ(attribute_value(empty, "statusSeverity"), "Info");
  EXPECT_TRUE(rets(empty).empty());
}


TEST_F(QbxmlHandlers, ABillAddressHoldingOnlyTheCityClearsTheRestOfTheStoredAddress) {
  // Addr1 repeats the customer's name and is dropped, so Addr2 and Addr3 become the first and
  // second stored lines.
  const auto added = ask(
      "<CustomerAddRq><CustomerAdd><Name>Acme Corp</Name><BillAddress><Addr1>Acme Corp</Addr1>"
      "<Addr2>12 Main St</Addr2><Addr3>Suite 4</Addr3><City>Springfield</City><State>IL</State>"
      "<PostalCode>62701</PostalCode></BillAddress><ShipAddress><Addr1>9 Dock Rd</Addr1>"
      "<City>Peoria</City></ShipAddress></CustomerAdd></CustomerAddRq>");
  ASSERT_EQ(code(added), "0") << message(added);
  // Each column is wrapped in COALESCE so that a cleared one shows as "NULL" in its own place. One
  // bare null would turn the whole joined text into null.
  const std::string bill =
      "SELECT COALESCE(billing_address_line1, 'NULL') || '|' || COALESCE(billing_address_line2, "
      "'NULL') || '|' || COALESCE(billing_city, 'NULL') || '|' || COALESCE(billing_state, 'NULL') "
      "|| '|' || COALESCE(billing_postal_code, 'NULL') FROM customers";
  ASSERT_EQ(sql(bill), "12 Main St|Suite 4|Springfield|IL|62701");

  // A billing address that is sent replaces the stored one as a whole. Parts it leaves out are set
  // to null, not kept as fields missing from the request otherwise are.
  const auto moved = ask(fmt::format(
      "<CustomerModRq><CustomerMod><ListID>VQ-C-{}</ListID><BillAddress><City>Chicago</City>"
      "</BillAddress></CustomerMod></CustomerModRq>",
      sql("SELECT id FROM customers")));
  ASSERT_EQ(code(moved), "0") << message(moved);
  EXPECT_EQ(sql(bill), "NULL|NULL|Chicago|NULL|NULL");
  // The shipping address was not named, so it stays as it was.
  EXPECT_EQ(sql("SELECT shipping_address_line1 || '|' || shipping_city FROM customers"),
            "9 Dock Rd|Peoria");
  EXPECT_EQ(child_text(moved, {"CustomerRet", "BillAddress", "City"}), "Chicago");
  // The search starts at the billing address, so an Addr1 in the shipping address can't upset the
  // check.
  const XmlNode* address = find_descendant(moved, "BillAddress");
  ASSERT_TRUE(address);
  EXPECT_FALSE(find_descendant(*address, "Addr1"));
}


TEST_F(QbxmlHandlers, ASalesReceiptIsDepositedToTheBankAccountItsDepositReferenceNames) {
  add_customer("Acme Corp");
  const auto bank = test::add_bank_account(*db, "1015");
  // The bank account gets a name different from that of its ledger account, so the cases can tell
  // which of the two names was matched.
  test::exec_sql(*db, fmt::format("UPDATE bank_accounts SET name = 'Operating' WHERE id = {}", bank));
  struct Case {
    const char* what;
    std::string deposit;
    std::string stored;  // bank account id and undeposited flag of the payment
  };
  const std::string to_bank = fmt::format("{}/0", bank);
  // Either name leads to the bank account. A ListID without a name isn't looked up, and an unknown
  // name isn't refused: both receipts are stored with their payment in undeposited funds, as if no
  // reference had been sent.
  const std::vector<Case> cases = {
      {"the ledger account's name, trimmed and in other case",
       "<DepositToAccountRef><FullName>  BANK 1015 </FullName></DepositToAccountRef>", to_bank},
      {"the bank account's own name", "<DepositToAccountRef><FullName>operating</FullName></DepositToAccountRef>",
       to_bank},
      {"a reference by ListID alone", fmt::format("<DepositToAccountRef><ListID>VQ-A-{}</ListID></DepositToAccountRef>", bank),
       "NULL/1"},
      {"a name of no bank account", "<DepositToAccountRef><FullName>Nowhere</FullName></DepositToAccountRef>",
       "NULL/1"},
      {"no reference", "", "NULL/1"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each receipt needs its own RefNumber, since a repeated one would be answered as already
    // added and store no payment to look at.
    const auto rs = ask(fmt::format(
        "<SalesReceiptAddRq><SalesReceiptAdd><CustomerRef><FullName>Acme Corp</FullName></CustomerRef>"
        "<TxnDate>2024-03-01</TxnDate><RefNumber>SR-{}</RefNumber>{}<SalesReceiptLineAdd><Desc>Widget"
        "</Desc><Quantity>2</Quantity><Rate>10</Rate></SalesReceiptLineAdd></SalesReceiptAdd>"
        "</SalesReceiptAddRq>",
        ++n, c.deposit));
    ASSERT_EQ(code(rs), "0") << message(rs);
    // The payment is found through the invoice number of the receipt just sent, because payments
    // of the earlier cases are in the table as well.
    EXPECT_EQ(sql(fmt::format("SELECT COALESCE(p.bank_account_id, 'NULL') || '/' || p.to_undeposited_funds "
                              "FROM payments p JOIN invoices i ON i.id = p.invoice_id "
                              "WHERE i.invoice_number = 'SR-{}'",
                              n)),
              c.stored);
  }
  // Two receipts of 20 went to the bank's ledger account.
  EXPECT_DOUBLE_EQ(test::posted_to(*db, "1015"), 40.0);
  EXPECT_TRUE(test::books_invariants(*db));
}

}  // namespace
}  // namespace velquorn::qbwc
