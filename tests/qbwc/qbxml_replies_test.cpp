// Every qbXML answer the processor writes, byte for byte: one document of each request kind the
// connection handles (adds, mods, queries, refusals, requests sent again), over texts holding each
// character XML escapes, is compared with the answers recorded in tests/data/qbxml_replies.txt.
// The recording was made by the answer writers as they stood before the answers were built as an
// element tree; VELQUORN_RECORD_ROWS=1 writes it again. The times a row was created and changed
// are the only texts left out.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <regex>
#include <string>
#include <vector>

#include "common/clock.h"
#include "services/web_connector/qbwc_handler.h"
#include "support/company_fixture.h"
#include "support/recorded_rows.h"
#include "support/sql_query.h"

namespace velquorn::qbwc {
namespace {

class QbxmlReplies : public test::CompanyDbTest {
 protected:
  void SetUp() override {
    test::CompanyDbTest::SetUp();
    test::pin_clock_to_mid_june_2024();
    test::exec_sql(*db,
                   "DELETE FROM tax_rates;"
                   "INSERT INTO tax_rates (id, name, rate, is_default, is_active) VALUES "
                   "(11, 'Zeta & \"Co\"', 7, 1, 1), (12, 'Metro', 8.25, 0, 1)");
  }
  void TearDown() override { clock::set_fixed(std::nullopt); }

  // Sends one document of `requests` and keeps its answer, the clock's texts blanked.
  void send(std::string_view requests, std::string_view on_error = "continueOnError") {
    std::vector<QbwcOutcome> outcomes;
    ProcessorContext context{outcomes, *db, 7};
    const auto answer = process_qbxml_request(
        context, fmt::format("<?xml version=\"1.0\"?><?qbxml version=\"13.0\"?><QBXML>"
                             "<QBXMLMsgsRq onError=\"{}\">{}</QBXMLMsgsRq></QBXML>",
                             on_error, requests));
    static const std::regex kClock("<(TimeCreated|TimeModified)>[^<]*</");
    answers += std::regex_replace(answer, kClock, "<$1>-</") + "\n";
  }
  std::string answers;
};

TEST_F(QbxmlReplies, AreWrittenAsRecorded) {
  // Fixed answers, and refusals whose messages hold quotes and apostrophes.
  send("<HostQueryRq requestID=\"a&amp;b&lt;&quot;c&apos;d&gt;\"/><CompanyQueryRq/>"
       "<PreferencesQueryRq/><SalesTaxCodeQueryRq/><ItemSalesTaxQueryRq/>"
       "<ItemSalesTaxQueryRq><FullName>Nowhere</FullName></ItemSalesTaxQueryRq>"
       "<FrobnicateRq requestID=\"9\"/><TermsQueryRq/>"
       "<ClassAddRq><ClassAdd><Name>North &amp; &lt;East&gt;</Name></ClassAdd></ClassAddRq>"
       "<SalesRepAddRq><SalesRepAdd><Initial>JB</Initial></SalesRepAdd></SalesRepAddRq>");
  test::exec_sql(*db,
                 "UPDATE company_settings SET company_name = 'Harbor & \"Sons\" <O''Neil>', "
                 "address_line1 = '1 Quay', city = 'Reno', state = 'NV', postal_code = '89501', "
                 "phone = '555', email = 'a@b.c'");
  send("<CompanyQueryRq/>");

  // Lists: adds with every escaped character, a control character and non-ASCII text, then mods.
  send("<CustomerAddRq><CustomerAdd><Name>Ada &amp; &quot;Co&quot; &lt;O'Neil&gt;</Name>"
       "<BillAddress><Addr1>Ada &amp; Co</Addr1><Addr2>2 Elm\tSt</Addr2><City>Caf\xC3\xA9</City>"
       "<State>NV</State><PostalCode>89501</PostalCode></BillAddress>"
       "<ShipAddress><Addr2>Dock 4</Addr2></ShipAddress>"
       "<Phone>555-0100</Phone><Email>ada@example.com</Email><AccountNumber>A-1</AccountNumber>"
       "</CustomerAdd></CustomerAddRq>"
       "<CustomerAddRq><CustomerAdd><Name>Jane Smith</Name><FirstName>Jane</FirstName>"
       "<LastName>Smith</LastName></CustomerAdd></CustomerAddRq>"
       "<CustomerAddRq><CustomerAdd><Name>Bell\x01Co</Name></CustomerAdd></CustomerAddRq>"
       "<CustomerAddRq><CustomerAdd><Name>JANE SMITH</Name></CustomerAdd></CustomerAddRq>"
       "<CustomerAddRq><CustomerAdd/></CustomerAddRq>");
  send("<CustomerModRq><CustomerMod><ListID>VQ-C-1</ListID><Phone>555-0199</Phone>"
       "</CustomerMod></CustomerModRq>"
       "<CustomerModRq><CustomerMod><ListID>VQ-C-99</ListID></CustomerMod></CustomerModRq>");
  send("<VendorAddRq><VendorAdd><Name>Parts \"R\" Us</Name><VendorAddress><Addr1>9 Mill Rd"
       "</Addr1><City>Elko</City></VendorAddress><Contact>O'Hara</Contact>"
       "<IsVendorEligibleFor1099>true</IsVendorEligibleFor1099></VendorAdd></VendorAddRq>"
       "<VendorAddRq><VendorAdd><Name>Fixit</Name></VendorAdd></VendorAddRq>"
       "<VendorModRq><VendorMod><ListID>VQ-V-2</ListID><IsActive>false</IsActive></VendorMod>"
       "</VendorModRq>");
  send("<ItemServiceAddRq><ItemServiceAdd><Name>Consulting</Name><SalesOrPurchase>"
       "<Desc>Advice &amp; help</Desc><Price>40</Price><AccountRef><FullName>Service Revenue"
       "</FullName></AccountRef></SalesOrPurchase></ItemServiceAdd></ItemServiceAddRq>"
       "<ItemNonInventoryAddRq><ItemNonInventoryAdd><Name>Bolt</Name><SalesAndPurchase>"
       "<SalesDesc>Bolt &lt;M8&gt;</SalesDesc><SalesPrice>0.25</SalesPrice>"
       "<PurchaseCost>0.1</PurchaseCost></SalesAndPurchase></ItemNonInventoryAdd>"
       "</ItemNonInventoryAddRq>"
       "<ItemInventoryAddRq><ItemInventoryAdd><Name>Widget</Name><SalesDesc>Widget</SalesDesc>"
       "<SalesPrice>12.5</SalesPrice><PurchaseCost>7</PurchaseCost></ItemInventoryAdd>"
       "</ItemInventoryAddRq>"
       "<ItemServiceAddRq><ItemServiceAdd><Name>bolt</Name></ItemServiceAdd></ItemServiceAddRq>");

  // Transactions, each also sent again.
  const std::string invoice =
      "<InvoiceAddRq><InvoiceAdd><CustomerRef><ListID>VQ-C-1</ListID></CustomerRef>"
      "<TxnDate>2024-03-01</TxnDate><RefNumber>I-1</RefNumber>"
      "<InvoiceLineAdd><ItemRef><FullName>Consulting</FullName></ItemRef><Quantity>3</Quantity>"
      "</InvoiceLineAdd><InvoiceLineAdd><Desc>Parts</Desc><Amount>25.5</Amount></InvoiceLineAdd>"
      "</InvoiceAdd></InvoiceAddRq>";
  const std::string receipt =
      "<SalesReceiptAddRq><SalesReceiptAdd><CustomerRef><FullName>Jane Smith</FullName>"
      "</CustomerRef><TxnDate>2024-03-02</TxnDate><RefNumber>SR-1</RefNumber>"
      "<SalesReceiptLineAdd><Desc>Widget</Desc><Quantity>2</Quantity><Rate>10</Rate>"
      "</SalesReceiptLineAdd></SalesReceiptAdd></SalesReceiptAddRq>";
  const std::string order =
      "<SalesOrderAddRq><SalesOrderAdd><CustomerRef><FullName>Jane Smith</FullName></CustomerRef>"
      "<TxnDate>2024-03-03</TxnDate><RefNumber>SO-1</RefNumber><SalesOrderLineAdd><ItemRef>"
      "<FullName>Consulting</FullName></ItemRef><Quantity>2</Quantity></SalesOrderLineAdd>"
      "</SalesOrderAdd></SalesOrderAddRq>";
  const std::string purchase =
      "<PurchaseOrderAddRq><PurchaseOrderAdd><VendorRef><FullName>Fixit</FullName></VendorRef>"
      "<TxnDate>2024-03-04</TxnDate><RefNumber>PO-1</RefNumber><PurchaseOrderLineAdd>"
      "<Desc>Gaskets</Desc><Quantity>4</Quantity><Rate>2.5</Rate></PurchaseOrderLineAdd>"
      "</PurchaseOrderAdd></PurchaseOrderAddRq>";
  const std::string bill =
      "<BillAddRq><BillAdd><VendorRef><FullName>Fixit</FullName></VendorRef>"
      "<TxnDate>2024-01-31</TxnDate><RefNumber>B-9</RefNumber>"
      "<ExpenseLineAdd><AccountRef><FullName>Rent Expense</FullName></AccountRef>"
      "<Amount>100</Amount></ExpenseLineAdd></BillAdd></BillAddRq>";
  for (const std::string* request : {&invoice, &receipt, &order, &purchase, &bill})
    send(*request + *request);
  send("<ReceivePaymentAddRq><ReceivePaymentAdd><CustomerRef><ListID>VQ-C-1</ListID>"
       "</CustomerRef><TxnDate>2024-03-05</TxnDate><RefNumber>P-1</RefNumber>"
       "<TotalAmount>50</TotalAmount></ReceivePaymentAdd></ReceivePaymentAddRq>"
       "<ReceivePaymentAddRq><ReceivePaymentAdd><CustomerRef><ListID>VQ-C-1</ListID>"
       "</CustomerRef><TxnDate>2024-03-05</TxnDate><TotalAmount>5000</TotalAmount>"
       "</ReceivePaymentAdd></ReceivePaymentAddRq>"
       "<BillAddRq><BillAdd><VendorRef><FullName>Nobody</FullName></VendorRef></BillAdd>"
       "</BillAddRq>");

  // Queries over what was added.
  send("<CustomerQueryRq/><CustomerQueryRq><FullName>Nobody</FullName></CustomerQueryRq>"
       "<VendorQueryRq><ActiveStatus>All</ActiveStatus></VendorQueryRq><ItemQueryRq/>"
       "<ItemInventoryQueryRq/><ItemServiceQueryRq/>"
       "<AccountQueryRq><AccountType>Bank</AccountType></AccountQueryRq>"
       "<AccountQueryRq><FullName>Accounts Payable</FullName></AccountQueryRq>");
  send("<InvoiceQueryRq/><SalesReceiptQueryRq/><SalesOrderQueryRq/><PurchaseOrderQueryRq/>"
       "<BillQueryRq/><InvoiceQueryRq><TxnID>VQ-INV-999</TxnID></InvoiceQueryRq>"
       "<ItemSalesTaxQueryRq><FullName>metro</FullName></ItemSalesTaxQueryRq>");

  // An overlong text, and a stop on the first error.
  send(fmt::format("<CustomerAddRq><CustomerAdd><Name>{}</Name></CustomerAdd></CustomerAddRq>",
                   std::string(120, 'x')) +
           "<CustomerAddRq><CustomerAdd/></CustomerAddRq><HostQueryRq/>",
       "stopOnError");
  test::expect_recorded("qbxml_replies.txt", answers);
}

}  // namespace
}  // namespace velquorn::qbwc
