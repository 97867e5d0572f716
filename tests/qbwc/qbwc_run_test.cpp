// Runs of a Web Connector connection against an outside program's service of its own on loopback
// (tests/fakes/web_connector_fake.py), which is scripted call by call and keeps every envelope
// and header it was sent.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/web_connector/qbwc_commands.h"
#include "common/https_client.h"
#include "services/web_connector/qbwc_run_service.h"
#include "services/web_connector/qbwc_soap.h"
#include "services/security/session_secrets.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"
#include "support/loopback_fake.h"

namespace velquorn::test {
namespace {

// Plays whole syncs against a scripted local service and compares three things: the calls and
// envelopes it received, the result the run returned, and what the run left in the database. A
// test first posts its script of answers for each SOAP method, then runs the connection, then
// fetches the recorded requests. The usual path is version check, sign-in, pairs of fetching a
// request and returning its answer, and closing; the tests differ in where that path is cut short.
// The due-connection tests add the timer's choice of rows, one of them with an in-process
// transport instead of the service, and the last test checks the summary rules without a database.
const std::string kEnvelopeHead =
    R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
    R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
    R"(xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)";
const std::string kEnvelopeTail = "</soap:Body></soap:Envelope>";

// The name goes into the XML as it stands, so a caller has to escape it, as in "Ada &amp; Co".
std::string customer_add(const std::string& name) {
  return R"(<?xml version="1.0"?><?qbxml version="13.0"?><QBXML><QBXMLMsgsRq onError="stopOnError">)"
         R"(<CustomerAddRq requestID="1"><CustomerAdd><Name>)" +
         name + "</Name></CustomerAdd></CustomerAddRq></QBXMLMsgsRq></QBXML>";
}

// Each test gets its own fake service and one saved connection to it, whose id is kept in id.
// Helpers script the service, start a run and read back the calls and the connection's row.
class QbwcRunTest : public CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    ASSERT_TRUE(db);
    // A port of 0 would mean there is no service to talk to, so the setup stops here instead of
    // failing later in less obvious ways.
    ASSERT_GT(fake.port(), 0);
    states.manage(session_key);
    register_qbwc_commands(table);
    table.freeze();
    // The run derives the company file name it sends from this, so the envelopes below expect
    // "Harbor Goods.QBW".
    exec("UPDATE company_settings SET company_name = 'Harbor Goods' WHERE id = 1");
    // Has to come last: it adds the connection through a command, which needs the table registered
    // and the key managed.
    id = connect(fake.url("/qbwc"));
  }

  // Saves a connection for the given address and user. Connections to one address need different
  // users, or the second add would refresh the first row instead of making a new one.
  std::int64_t connect(const std::string& url, const std::string& user = "shopuser") {
    const std::string qwc = "<QBWCXML><AppName>Shop</AppName><AppURL>" + url +
                            "</AppURL><UserName>" + user + "</UserName></QBWCXML>";
    return ok("add_qbwc_connection", {{"content", qwc}, {"password", kPassword}})["id"];
  }

  // Hands the service its answers as JSON keyed by SOAP method, each with a list that is used call
  // by call.
  void script(const json& answers) {
    https_client::CurlTransport t;
    https_client::Request r;
    r.method = https_client::Method::Post;
    r.url = fake.url("/control/script");
    r.form = answers.dump();
    auto a = t.send(r);
    ASSERT_TRUE(a && a->status == 204);
  }
  json requests() {
    https_client::CurlTransport t;
    https_client::Request r;
    r.url = fake.url("/control/requests");
    // The answer holds every recorded envelope, and the longest test here makes 4003 calls, so the
    // limit is raised to 64 MiB.
    r.max_body = std::size_t{64} << 20;
    auto a = t.send(r);
    // A failed fetch reads as no requests yet, which suits the test that polls until the first
    // call arrives.
    if (!a) return json::array();
    return json::parse(a->body);
  }
  // The SOAP methods called, in order.
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    for (const auto& r : requests()) {
      std::string action = r["soap_action"];
      out.push_back(action.substr(action.rfind('/') + 1, action.size() - action.rfind('/') - 2));
    }
    return out;
  }
  // Zero stands for the fixture's own connection.
  json run(std::int64_t which = 0) { return ok("run_qbwc_connection", {{"id", which ? which : id}}); }
  std::optional<std::string> row(const std::string& column) {
    // The column is pasted into the statement, so it must be a literal name from the test. The row
    // read is the fixture's own connection, whichever one was run.
    return text("SELECT " + column + " FROM qbwc_connections WHERE id = ?1", id);
  }

  // Holds all five characters that XML escapes, so an unescaped password would break the envelope.
  // Its start, "pw<", is what the tests search results for.
  static constexpr const char* kPassword = "pw<&\"'>";
  std::shared_ptr<security::SessionKey> session_key = std::make_shared<security::SessionKey>();
  // Declared as a member, so the service is up before SetUp asks for its port and lives until the
  // test ends.
  LoopbackFake fake{"web_connector_fake.py"};
  std::int64_t id = 0;
};

// A complete session with two requests, checked byte for byte wherever the content is fixed and by
// its start and end where a generated document sits in the middle.
TEST_F(QbwcRunTest, ASessionSendsTheEnvelopesAndHeadersTheServiceExpects) {
  // The 50 after the first answer asks for another cycle and the 100 after the second ends the
  // work. With no error reported, the run closes without asking for the last error.
  script({{"clientVersion", {{{"result", "O:2.3.0.215"}}}},
          {"authenticate", {{{"strings", {"ticket-7", ""}}}}},
          {"sendRequestXML", {{{"result", customer_add("Ada &amp; Co")}}, {{"result", customer_add("Bo")}}}},
          {"receiveResponseXML", {{{"result", "50"}}, {{"result", "100"}}}}});
  const auto result = run();

  EXPECT_EQ(methods(), (std::vector<std::string>{"clientVersion", "authenticate", "sendRequestXML",
                                                 "receiveResponseXML", "sendRequestXML",
                                                 "receiveResponseXML", "closeConnection"}));
  // The positions used below follow the call order just checked: 0 is the version check, 1 the
  // sign-in, 2 and 4 the fetches, 3 and 5 the answers, and 6 the closing.
  const auto sent = requests();
  for (const auto& r : sent) {
    EXPECT_EQ(r["path"], "/qbwc");
    EXPECT_EQ(r["content_type"], "text/xml; charset=utf-8");
    EXPECT_EQ(r["user_agent"], "Velquorn QuickBooks Web Connector client");
  }
  EXPECT_EQ(sent[0]["soap_action"], "\"http://developer.intuit.com/clientVersion\"");
  EXPECT_EQ(sent[1]["soap_action"], "\"http://developer.intuit.com/authenticate\"");
  EXPECT_EQ(sent[0]["body"], kEnvelopeHead +
                                 R"(<clientVersion xmlns="http://developer.intuit.com/">)"
                                 "<strVersion>2.3.0.215</strVersion></clientVersion>" +
                                 kEnvelopeTail);
  // The password is escaped in its element, and goes nowhere else.
  EXPECT_EQ(sent[1]["body"], kEnvelopeHead +
                                 R"(<authenticate xmlns="http://developer.intuit.com/">)"
                                 "<strUserName>shopuser</strUserName>"
                                 "<strPassword>pw&lt;&amp;&quot;&apos;&gt;</strPassword>"
                                 "</authenticate>" +
                                 kEnvelopeTail);
  // The first request carries the host, company and preferences answer; later ones do not.
  const std::string first = sent[2]["body"];
  const std::string second = sent[4]["body"];
  // The ticket from the sign-in is repeated in each later call. The document inside strHCPResponse
  // is carried as escaped text, which is why it begins with &lt; and not with an element.
  EXPECT_TRUE(first.starts_with(kEnvelopeHead +
                                R"(<sendRequestXML xmlns="http://developer.intuit.com/">)"
                                "<ticket>ticket-7</ticket><strHCPResponse>&lt;"))
      << first;
  EXPECT_NE(first.find("HostQueryRs"), std::string::npos);
  EXPECT_TRUE(first.ends_with("</strHCPResponse><strCompanyFileName>Harbor Goods.QBW"
                              "</strCompanyFileName><qbXMLCountry>US</qbXMLCountry><qbXMLMajorVers>"
                              "13</qbXMLMajorVers><qbXMLMinorVers>0</qbXMLMinorVers>"
                              "</sendRequestXML>" +
                              kEnvelopeTail))
      << first;
  // The strHCPResponse element stays in place when it is empty, while the company file, country
  // and version are sent again.
  EXPECT_EQ(second, kEnvelopeHead +
                        R"(<sendRequestXML xmlns="http://developer.intuit.com/">)"
                        "<ticket>ticket-7</ticket><strHCPResponse></strHCPResponse>"
                        "<strCompanyFileName>Harbor Goods.QBW</strCompanyFileName>"
                        "<qbXMLCountry>US</qbXMLCountry><qbXMLMajorVers>13</qbXMLMajorVers>"
                        "<qbXMLMinorVers>0</qbXMLMinorVers></sendRequestXML>" +
                        kEnvelopeTail);
  const std::string answer = sent[3]["body"];
  EXPECT_TRUE(answer.starts_with(kEnvelopeHead +
                                 R"(<receiveResponseXML xmlns="http://developer.intuit.com/">)"
                                 "<ticket>ticket-7</ticket><response>&lt;"))
      << answer;
  // For a request that was processed, hresult and message are sent as empty elements and not left
  // out.
  EXPECT_TRUE(answer.ends_with("</response><hresult></hresult><message></message>"
                               "</receiveResponseXML>" +
                               kEnvelopeTail));
  EXPECT_EQ(sent[6]["body"], kEnvelopeHead +
                                 R"(<closeConnection xmlns="http://developer.intuit.com/">)"
                                 "<ticket>ticket-7</ticket></closeConnection>" +
                                 kEnvelopeTail);

  EXPECT_EQ(result["status"], "ok");
  EXPECT_EQ(result["message"], "2 brought in.");
  ASSERT_EQ(result["outcomes"].size(), 2u);
  for (const auto& o : result["outcomes"]) {
    EXPECT_EQ(o["request"], "CustomerAddRq");
    // A status code of 0 means the request was carried out.
    EXPECT_EQ(o["status_code"], 0) << o;
    EXPECT_EQ(o["kind"], "customer") << o;
  }
  // Looks in the company, first and last name columns, so it does not matter which of them a
  // one-word name is stored in. "Ada & Co" is the unescaped form of what the service sent.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM customers WHERE company_name = 'Ada & Co' OR "
                    "company_name = 'Bo' OR last_name = 'Bo' OR first_name = 'Bo'"),
            2);
  // The row must hold the same status and message that the run returned, since that is what the
  // list of connections shows afterwards.
  EXPECT_EQ(row("last_status"), result["status"].get<std::string>());
  EXPECT_EQ(row("last_message"), result["message"].get<std::string>());
  EXPECT_TRUE(row("last_run_at").has_value());
  // The result goes back to the page, so no part of it may quote the password.
  EXPECT_EQ(result.dump().find("pw<"), std::string::npos);
}

// One document of each kind a connected program sends, wrapped as a request of its own.
std::string request_of(const std::string& body) {
  return R"(<?xml version="1.0"?><?qbxml version="13.0"?><QBXML><QBXMLMsgsRq onError="stopOnError">)" +
         body + "</QBXMLMsgsRq></QBXML>";
}

// Sends eight documents in one session, then the same session again, to show that documents are
// recognised by their own keys and that the books balance after both runs.
TEST_F(QbwcRunTest, ARunBringsInEachKindOnceAndASecondRunAddsNothing) {
  // The order matters: the invoice, orders, bill and payment name their customer, vendor or item,
  // so those must be added earlier in the session.
  const std::vector<std::string> bodies = {
      R"(<CustomerAddRq requestID="1"><CustomerAdd><Name>Acme Corp</Name></CustomerAdd></CustomerAddRq>)",
      R"(<VendorAddRq requestID="2"><VendorAdd><Name>Parts Inc</Name></VendorAdd></VendorAddRq>)",
      R"(<ItemServiceAddRq requestID="3"><ItemServiceAdd><Name>Fitting</Name><SalesOrPurchase>)"
      R"(<Price>30</Price><AccountRef><FullName>Service Revenue</FullName></AccountRef>)"
      R"(</SalesOrPurchase></ItemServiceAdd></ItemServiceAddRq>)",
      R"(<InvoiceAddRq requestID="4"><InvoiceAdd><CustomerRef><FullName>Acme Corp</FullName></CustomerRef>)"
      R"(<TxnDate>2024-03-01</TxnDate><RefNumber>W-100</RefNumber><InvoiceLineAdd><ItemRef>)"
      R"(<FullName>Fitting</FullName></ItemRef><Quantity>4</Quantity></InvoiceLineAdd></InvoiceAdd></InvoiceAddRq>)",
      R"(<SalesOrderAddRq requestID="5"><SalesOrderAdd><CustomerRef><FullName>Acme Corp</FullName></CustomerRef>)"
      R"(<RefNumber>SO-9</RefNumber><SalesOrderLineAdd><ItemRef><FullName>Fitting</FullName></ItemRef>)"
      R"(<Quantity>2</Quantity></SalesOrderLineAdd></SalesOrderAdd></SalesOrderAddRq>)",
      R"(<PurchaseOrderAddRq requestID="6"><PurchaseOrderAdd><VendorRef><FullName>Parts Inc</FullName>)"
      R"(</VendorRef><RefNumber>PO-0007</RefNumber><PurchaseOrderLineAdd><Desc>Bolts</Desc><Quantity>3</Quantity>)"
      R"(<Cost>12.5</Cost></PurchaseOrderLineAdd></PurchaseOrderAdd></PurchaseOrderAddRq>)",
      R"(<BillAddRq requestID="7"><BillAdd><VendorRef><FullName>Parts Inc</FullName></VendorRef>)"
      R"(<TxnDate>2024-03-02</TxnDate><RefNumber>INV-9</RefNumber><ExpenseLineAdd><AccountRef>)"
      R"(<FullName>Rent Expense</FullName></AccountRef><Amount>100</Amount></ExpenseLineAdd></BillAdd></BillAddRq>)",
      R"(<ReceivePaymentAddRq requestID="8"><ReceivePaymentAdd><CustomerRef><FullName>Acme Corp</FullName>)"
      R"(</CustomerRef><TxnDate>2024-03-05</TxnDate><RefNumber>CHK-1</RefNumber><TotalAmount>50</TotalAmount>)"
      R"(</ReceivePaymentAdd></ReceivePaymentAddRq>)",
  };
  json sends = json::array(), receives = json::array();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    sends.push_back({{"result", request_of(bodies[i])}});
    // The percentages climb 10, 20 and so on up to 70, and only the last is 100. An earlier 100
    // would end the session with documents still unsent.
    receives.push_back({{"result", i + 1 == bodies.size() ? "100" : std::to_string((i + 1) * 10)}});
  }
  const json session = {{"clientVersion", {{{"result", ""}}}},
                        {"authenticate", {{{"strings", {"ticket-1", ""}}}}},
                        {"sendRequestXML", sends},
                        {"receiveResponseXML", receives}};
  const auto counts = [&] {
    // Listed in the same order as the bodies, so "kind 3" in a failure is the invoice.
    return std::vector<std::int64_t>{
        count("customers"), count("vendors"), count("services"), count("invoices"), count("sales_orders"),
        count("purchase_orders"), count("bills"), count("payments")};
  };
  const auto before = counts();

  script(session);
  const auto first = run();
  ASSERT_EQ(first["outcomes"].size(), bodies.size()) << first;
  for (const auto& o : first["outcomes"]) EXPECT_EQ(o["status_code"], 0) << o;
  EXPECT_EQ(first["status"], "ok") << first;
  auto after = counts();
  // Compared with the counts from before the run and not with 1, so rows a new company already has
  // do not matter.
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] + 1) << "kind " << i;
  // The invoice line gives only a quantity, so the total comes from the item's price: 4 × 30 =
  // 120.
  EXPECT_DOUBLE_EQ(real("SELECT total FROM invoices WHERE invoice_number = 'W-100'"), 120.0);
  // The payment names the customer but no invoice, and its 50 is applied to the one open invoice.
  EXPECT_DOUBLE_EQ(real("SELECT amount_paid FROM invoices WHERE invoice_number = 'W-100'"), 50.0);
  EXPECT_TRUE(test::books_invariants(*db));

  // The same session again: every document is known by its key and nothing more is stored.
  script(session);
  const auto second = run();
  ASSERT_EQ(second["outcomes"].size(), bodies.size()) << second;
  // Equal counts alone could also come from refused documents, so the messages are checked as
  // well.
  EXPECT_EQ(counts(), after);
  for (const char* kind : {"Invoice", "Sales order", "Purchase order", "Bill", "Payment"}) {
    const bool known = std::ranges::any_of(second["outcomes"], [&](const json& o) {
      // The label begins with the kind of document, which tells apart outcomes that share the same
      // message.
      return o["message"] == "Already added on an earlier sync." &&
             o["label"].get<std::string>().starts_with(kind);
    });
    EXPECT_TRUE(known) << kind << ": " << second;
  }
  EXPECT_TRUE(test::books_invariants(*db));
}

// Runs one script per way a session can end before any request is processed, checking status,
// message and the exact calls made.
TEST_F(QbwcRunTest, HowTheSignInAndTheVersionCheckEndARun) {
  // These sequences show when a session is closed: a sign-in that is refused, busy or failed
  // leaves no session to close, while "none" means the sign-in worked and there is no work.
  const std::vector<std::string> to_close = {"clientVersion", "authenticate", "closeConnection"};
  const std::vector<std::string> no_close = {"clientVersion", "authenticate"};
  // The fetch brings no request, so the run asks for the last error to learn why, then closes.
  const std::vector<std::string> cycle = {"clientVersion", "authenticate", "sendRequestXML",
                                          "getLastError", "closeConnection"};
  struct Case {
    json script;
    std::string status;
    std::string message;
    std::vector<std::string> calls;
  };
  // Messages about a failed HTTP answer begin with the connection's address, and its port differs
  // from run to run.
  const std::string url = fake.url("/qbwc");
  // The two opening calls differ in weight. An E: answer to the version check ends the run, but a
  // W: answer or a 404 there does not, while a 404 at the sign-in does. A sign-in answer with one
  // string or none still goes on to the fetch. The oversized answer is one byte above the 32 MiB
  // limit. For the last error, "noop" counts as no reason and gives the standard message, while
  // other text is passed on.
  const std::vector<Case> cases = {
      {{{"authenticate", {{{"strings", {"t", "nvu"}}}}}}, "error",
       "Shop refused the user name or password.", no_close},
      {{{"authenticate", {{{"strings", {"t", "busy"}}}}}}, "error",
       "Shop is busy; it will be tried again later.", no_close},
      {{{"authenticate", {{{"strings", {"t", "none"}}}}}}, "nothing", "Nothing to bring in.",
       to_close},
      // Compared exactly: an upper-case NONE is a company file path like any other.
      {{{"authenticate", {{{"strings", {"t", "NONE"}}}}}}, "nothing", "Nothing to bring in.", cycle},
      {{{"authenticate", {{{"strings", {"t"}}}}}}, "nothing", "Nothing to bring in.", cycle},
      {{{"authenticate", {{{"strings", json::array()}}}}}, "nothing", "Nothing to bring in.", cycle},
      {{{"clientVersion", {{{"result", "E:Update to version 9"}}}}}, "error",
       "Shop won't work with this connection: Update to version 9", {"clientVersion"}},
      {{{"clientVersion", {{{"result", "W:Old but fine"}}}}}, "nothing", "Nothing to bring in.",
       cycle},
      {{{"clientVersion", {{{"status", 404}}}}}, "nothing", "Nothing to bring in.", cycle},
      {{{"authenticate", {{{"status", 404}}}}}, "error", url + " answered 404 Not Found", no_close},
      {{{"authenticate", {{{"status", 401}}}}}, "error", url + " answered 401 Unauthorized",
       no_close},
      {{{"authenticate", {{{"fault", "Server is down for upgrades"}}}}}, "error",
       "The program refused authenticate: Server is down for upgrades", no_close},
      {{{"authenticate", {{{"fault", ""}}}}}, "error",
       "The program refused authenticate: no reason given", no_close},
      {{{"authenticate", {{{"raw", "<html>not soap"}}}}}, "error",
       "The program's answer to authenticate couldn't be read: ", no_close},
      {{{"authenticate", {{{"raw_bytes", (std::size_t{32} << 20) + 1}}}}}, "error",
       "The program's answer to authenticate couldn't be read: the answer is larger than 32 MiB",
       no_close},
      // A 500 without a fault is read like any answer.
      {{{"authenticate",
         {{{"status", 500},
           {"raw", "<Envelope><Body><authenticateResult><string>t</string><string>nvu</string>"
                   "</authenticateResult></Body></Envelope>"}}}}},
       "error", "Shop refused the user name or password.", no_close},
      {{{"sendRequestXML", {{{"result", ""}}}}, {"getLastError", {{{"result", "noop"}}}}},
       "nothing", "Nothing to bring in.", cycle},
      {{{"sendRequestXML", {{{"result", ""}}}}, {"getLastError", {{{"result", "No new orders"}}}}},
       "nothing", "No new orders", cycle},
  };
  for (const auto& c : cases) {
    https_client::CurlTransport t;
    // The service keeps its script and its record of calls between runs, so both are cleared;
    // otherwise the calls of earlier cases would show up in methods().
    https_client::Request reset;
    reset.method = https_client::Method::Post;
    reset.url = fake.url("/control/reset");
    reset.form = "";
    ASSERT_TRUE(t.send(reset));
    script(c.script);
    const auto result = run();
    EXPECT_EQ(result["status"], c.status) << c.script;
    // Only the start is compared, because messages about unreadable answers end with details that
    // the table leaves out.
    EXPECT_TRUE(result["message"].get<std::string>().starts_with(c.message))
        << c.script << " -> " << result["message"];
    // No request was processed in any of these cases, so the list is empty even when the run ends
    // in an error.
    EXPECT_EQ(result["outcomes"], json::array());
    EXPECT_EQ(methods(), c.calls) << c.script;
    EXPECT_EQ(row("last_status"), c.status);
    EXPECT_EQ(row("last_message"), result["message"].get<std::string>());
    EXPECT_EQ(result["message"].get<std::string>().find("pw<"), std::string::npos);
  }
}

// Covers answers to receiveResponseXML that stop the run: text that is no whole number, a negative
// number and a fault.
TEST_F(QbwcRunTest, PercentagesThatEndTheCycles) {
  const std::string request = customer_add("Ada");
  struct Case {
    json receive;
    std::optional<std::string> last_error;
    std::string message;
  };
  // 2147483648 is one more than a 32-bit signed integer can hold, so it is refused like any other
  // text. Blanks are trimmed before they are quoted, which gives the empty quotes. A negative
  // number makes the run ask for the last error; if that is empty, a general message naming the
  // program is used.
  const std::vector<Case> cases = {
      {{{"result", "abc"}}, std::nullopt,
       "The program answered \"abc\" where a percentage was expected."},
      {{{"result", "12%"}}, std::nullopt,
       "The program answered \"12%\" where a percentage was expected."},
      {{{"result", "2147483648"}}, std::nullopt,
       "The program answered \"2147483648\" where a percentage was expected."},
      {{{"result", "  "}}, std::nullopt, "The program answered \"\" where a percentage was expected."},
      {{{"result", "-1"}}, "", "Shop reported an error."},
      {{{"result", "-1"}}, "The order has no lines", "The order has no lines"},
      {{{"fault", "Bad ticket"}}, std::nullopt, "The program refused receiveResponseXML: Bad ticket"},
  };
  // The service is not reset between these cases, which is fine because only the run's own result
  // is checked and not the recorded calls.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    json s = {{"sendRequestXML", {{{"result", request}}}}, {"receiveResponseXML", {c.receive}}};
    // Scripted only for the negative answers, the cases where the last error supplies the message.
    if (c.last_error) s["getLastError"] = {{{"result", *c.last_error}}};
    script(s);
    const auto result = run();
    EXPECT_EQ(result["status"], "error") << i;
    EXPECT_EQ(result["message"], c.message) << i;
    // The request was answered before the program's answer failed, and is listed.
    EXPECT_EQ(result["outcomes"].size(), 1u) << i;
  }
}

// A service that keeps answering 0 would hold the run forever, so the run gives up after a fixed
// number of cycles and still closes the session.
TEST_F(QbwcRunTest, AProgramThatNeverFinishesIsLeftAfterTwoThousandCycles) {
  // One answer is scripted for each method and it serves all the cycles, since the service repeats
  // it.
  script({{"sendRequestXML", {{{"result", customer_add("Loop")}}}},
          {"receiveResponseXML", {{{"result", "0"}}}}});
  const auto result = run();
  const auto calls = methods();
  // Two opening calls, 2000 pairs of fetch and answer, and one closing make 4003.
  ASSERT_EQ(calls.size(), 2u + 2 * 2000 + 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "sendRequestXML"), 2000);
  EXPECT_EQ(calls.back(), "closeConnection");
  // Every cycle leaves its own outcome, although each one carries the same customer.
  EXPECT_EQ(result["outcomes"].size(), 2000u);
  // Only the agreement between row and result is checked here, not which status such a run ends
  // with.
  EXPECT_EQ(row("last_status"), result["status"].get<std::string>());
}

// A connection may have one run at a time. A second one is turned away at once instead of waiting,
// and leaves no trace in the row.
TEST_F(QbwcRunTest, TwoRunsOfOneConnectionAtOnceGiveOneBusy) {
  // The first version check is held for 1.5 seconds, which keeps the first run busy while the
  // second starts. Later version checks are answered without delay.
  script({{"clientVersion", {{{"result", ""}, {"delay", 1.5}}, {{"result", ""}}}}});
  // Written by the other thread and read only after the join, so it needs no lock.
  std::optional<json> first;
  std::thread runner([&] { first = run(); });
  // Wait until the first run is talking to the program.
  for (int i = 0; i < 200 && requests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Starts once a request has been recorded, so the first run is by then inside its delayed call
  // and holds the connection.
  const auto second = run();
  runner.join();
  EXPECT_EQ(second, (json{{"status", "busy"},
                          {"message", "This connection is already syncing."},
                          {"outcomes", json::array()}}));
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["status"], "nothing");
  EXPECT_EQ(row("last_status"), "nothing");  // the busy answer stored nothing over it
  // Once the first has ended, the next run proceeds.
  EXPECT_EQ(run()["status"], "nothing");
}

// Covers runs stopped before or at the first contact. Each reason has to reach both the result and
// the row, except for an unknown id, which is refused outright.
TEST_F(QbwcRunTest, RunsThatNeverReachTheProgram) {
  // Written by SQL because adding a connection with an empty password is refused.
  exec("UPDATE qbwc_connections SET password = '' WHERE id = " + std::to_string(id));
  auto result = run();
  EXPECT_EQ(result["status"], "error");
  EXPECT_EQ(result["message"], "No password is saved for this connection.");
  EXPECT_EQ(row("last_status"), "error");
  EXPECT_EQ(row("last_message"), "No password is saved for this connection.");

  exec("UPDATE qbwc_connections SET password = 'p', app_url = 'http://localhost:" +
       std::to_string(fake.port()) + "@127.0.0.2/qbwc', is_active = 0 WHERE id = " +
       std::to_string(id));
  result = run();
  EXPECT_EQ(result["status"], "error");
  // The start of the message holds the port, which varies, so only the end is compared.
  EXPECT_TRUE(result["message"].get<std::string>().ends_with(
      "@127.0.0.2/qbwc isn't secure (http://). The Web Connector only connects over https:// "
      "except on this computer, and so does Velquorn."));
  // Covers both runs so far: neither the missing password nor the refused address let a call reach
  // the service.
  EXPECT_EQ(requests(), json::array());

  // Nothing listens on port 1: the version check's failure is passed over, signing in's is the run's.
  exec("UPDATE qbwc_connections SET app_url = 'http://127.0.0.1:1/qbwc' WHERE id = " +
       std::to_string(id));
  result = run();
  EXPECT_EQ(result["status"], "error");
  // What follows the colon is the transport's own reason, which differs between systems.
  EXPECT_TRUE(result["message"].get<std::string>().starts_with(
      "Couldn't reach http://127.0.0.1:1/qbwc: "))
      << result["message"];

  EXPECT_EQ(refused("run_qbwc_connection", {{"id", 999}}),
            "Not found: Web Connector connection 999 not found");
}

TEST_F(QbwcRunTest, DueConnectionsAreRunByTheTimer) {
  // One connection per rule; only "due" names ones the timer picks.
  const auto add = [&](const std::string& user, const std::string& set) {
    // All these connections use the same address, so the user name is what makes each a row of its
    // own.
    const std::int64_t c = connect(fake.url("/qbwc"), user);
    exec("UPDATE qbwc_connections SET " + set + " WHERE id = " + std::to_string(c));
    return c;
  };
  // Has no WHERE and runs before the others are added, so it takes the fixture's own connection
  // off the timer and leaves the rest alone.
  exec("UPDATE qbwc_connections SET run_every_minutes = NULL");
  const std::int64_t never_run = add("due-new", "run_every_minutes = 15");
  // Exactly 15 minutes ago is already due at an interval of 15, while 14 minutes ago, the next
  // row, is not.
  const std::int64_t at_15 =
      add("due-15", "run_every_minutes = 15, last_run_at = datetime('now', '-15 minutes')");
  add("not-14", "run_every_minutes = 15, last_run_at = datetime('now', '-14 minutes')");
  add("off", "run_every_minutes = 15, is_active = 0");
  add("no-interval", "run_every_minutes = NULL");
  add("null-password", "run_every_minutes = 15, password = NULL");
  add("empty-password", "run_every_minutes = 15, password = ''");

  // Asks the service directly first, so a wrong choice shows up apart from a failing run.
  auto due = qbwc::due_connection_ids(*db);
  ASSERT_TRUE(due);
  // The expected ids are listed in the order they were created, so sorting makes the comparison
  // independent of the query's order.
  std::sort(due->begin(), due->end());
  EXPECT_EQ(*due, (std::vector<std::int64_t>{never_run, at_15}));

  const auto ran = ok("run_due_qbwc_connections");
  ASSERT_EQ(ran.size(), 2u);
  // Each entry is a pair of the connection's id and the result of its run.
  for (const auto& pair : ran) {
    EXPECT_TRUE(pair[0] == never_run || pair[0] == at_15) << pair;
    EXPECT_EQ(pair[1]["status"], "nothing");
  }
  // Just run: nothing is due until the interval has passed again.
  EXPECT_EQ(ok("run_due_qbwc_connections"), json::array());
}

// A service that is never reached: each call is counted, and the first one deletes a connection
// the due query has already chosen, as the page's "Remove" can between two runs of the timer.
class DeletingTransport : public qbwc::SoapTransport {
 public:
  // Keeps a reference to the database, so the transport must not outlive it.
  DeletingTransport(db::Database& db, std::int64_t victim) : db_(db), victim_(victim) {}
  std::expected<std::string, qbwc::PostFailure> post(std::string_view url, std::string_view,
                                                    std::string_view) override {
    // Deletes before recording the address, so the empty list marks the first call and the
    // deletion happens once.
    if (urls.empty()) exec_sql(db_, "DELETE FROM qbwc_connections WHERE id = " + std::to_string(victim_));
    urls.emplace_back(url);
    // Failing each call ends the first connection's run in an error, without needing a service.
    return std::unexpected(qbwc::PostFailure{"The service did not answer."});
  }
  // The address of each call in order, from which the test tells which connections were contacted.
  std::vector<std::string> urls;

 private:
  db::Database& db_;
  std::int64_t victim_;
};

// The row vanishes between the query that chose it and its own turn. The whole timer run then
// fails with a message naming the id, instead of skipping the connection silently.
TEST_F(QbwcRunTest, AConnectionDeletedAfterTheDueQueryFailsTheTimersRunWithItsId) {
  const std::int64_t other = connect(fake.url("/second"), "second");
  // Neither connection has run yet, so giving them an interval makes both due.
  exec("UPDATE qbwc_connections SET run_every_minutes = 15");
  auto due = qbwc::due_connection_ids(*db);
  ASSERT_TRUE(due);
  ASSERT_EQ(due->size(), 2u);
  // The query's order decides which runs first, so the connection to delete is taken from the end
  // of its answer and not assumed to be the newer one.
  const std::int64_t first = due->front(), second = due->back();
  ASSERT_TRUE((first == id && second == other) || (first == other && second == id));

  // Read now because the row is gone by the time the address is needed.
  const auto second_url = text("SELECT app_url FROM qbwc_connections WHERE id = ?1", second);
  ASSERT_TRUE(second_url);
  DeletingTransport transport(*db, second);
  auto ran = qbwc::run_due_connections(transport, *db, *session_key);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().kind, ErrorKind::NotFound);
  EXPECT_EQ(ran.error().message, fmt::format("Web Connector connection {} not found", second));
  // Only the first connection was run, and its row keeps what its run ended with.
  ASSERT_FALSE(transport.urls.empty());
  // The deleted connection's address must not be among the calls, so its password is not sent
  // anywhere after it was removed.
  EXPECT_EQ(std::count(transport.urls.begin(), transport.urls.end(), *second_url), 0);
  EXPECT_EQ(count("qbwc_connections"), 1);
  // The first run had already ended and stored its status; the failure of the second must not undo
  // that.
  EXPECT_EQ(text("SELECT last_status FROM qbwc_connections WHERE id = ?1", first), "error");
}

// --- the summary of a run ------------------------------------------------------------------------

TEST(QbwcRunSummary, CountsDoneAndRefused) {
  const auto outcomes = [](std::vector<int> codes) {
    std::vector<qbwc::QbwcOutcome> out;
    // Only the status code varies, since the summary is worked out from the codes.
    for (const int c : codes) out.push_back({"CustomerAddRq", c, "m", {}, {}, {}});
    return out;
  };
  struct Case {
    std::vector<int> codes;
    std::optional<std::string> last_error;
    std::optional<std::string> nothing;
    std::string status;
    std::string message;
  };
  // A code of 0 counts as done, while 1 and 500 count as neither done nor refused, so two 500s
  // still give "ok" with 0 brought in. 1000 and 3100 are refusals, and a single one turns the
  // status to error. Of 3250, 3000 and 2999 only two are counted. A last error outranks the
  // counts, even with three requests done. With no outcomes, the program's own reason replaces the
  // standard message.
  const std::vector<Case> cases = {
      {{0, 0, 1}, {}, {}, "ok", "2 brought in."},
      {{0, 3100}, {}, {}, "error", "1 done, 1 refused \u2014 see the list for why."},
      {{0, 1000}, {}, {}, "error", "1 done, 1 refused \u2014 see the list for why."},
      {{500, 500}, {}, {}, "ok", "0 brought in."},
      {{0, 3250, 3000, 2999}, {}, {}, "error", "1 done, 2 refused \u2014 see the list for why."},
      {{0, 0, 0}, "Couldn't reach it", {}, "error", "Couldn't reach it"},
      {{}, {}, {}, "nothing", "Nothing to bring in."},
      {{}, {}, "Shop is closed", "nothing", "Shop is closed"},
  };
  for (const auto& c : cases) {
    const auto r = qbwc::summarise(outcomes(c.codes), c.last_error, c.nothing);
    EXPECT_EQ(r.status, c.status) << json(c.codes);
    EXPECT_EQ(r.message, c.message) << json(c.codes);
    EXPECT_EQ(r.outcomes.size(), c.status == "nothing" ? 0u : c.codes.size());
  }
}

}  // namespace
}  // namespace velquorn::test
