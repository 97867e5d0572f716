// Every way an invoice, bill, estimate or vendor comes into the company, side by side: each is
// held to the page's own check, so bad input is refused with the page's text and stores nothing,
// and each good one leaves exactly one audit row of its table, stamped with the caller's user
// (none at the desktop).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "common/clock.h"
#include "services/web_connector/qbwc_handler.h"
#include "services/web_connector/qbwc_xml.h"
#include "services/imports/grouped_import.h"
#include "services/security/audit_service.h"
#include "services/security/session_secrets.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

namespace dis = data_import_service;

// The remote run opens its scope with this id, and expect_one_audit_row looks for it again as text
// in the user_id column.
constexpr std::int64_t kRemoteUser = 42;

// A line as the page would send it, with no line total and no order. Bills don't use it, because
// their lines also carry an account and a total.
json line(std::string_view description, double quantity, double price) {
  return {{"description", description}, {"quantity", quantity}, {"unit_price", price}};
}

// One way of creating a record. `prepare` makes what run `n` needs (not measured); `make` creates
// the record from what it answered.
struct Creator {
  // Goes into the failure trace next to "desktop" or "remote", since one loop drives all the
  // creators of a table.
  const char* name;
  // The run number is 1 at the desktop and 2 for the remote user. Creators whose document numbers
  // or names must differ between the two runs build them from it.
  std::function<json(int)> prepare;
  std::function<void(const json&)> make;
};
// A creator that needs nothing made first: `make` is handed the run's number.
Creator direct(const char* name, std::function<void(int)> make) {
  // The run number travels as the prepared JSON value and is unpacked again before the call. The
  // inner lambda holds its own copy of `make`, because it is called long after this function has
  // returned.
  return {name, [](int n) { return json(n); }, [make](const json& n) { make(n.get<int>()); }};
}

// A creator handed bad input: `make` answers what it reported.
struct Refusal {
  const char* name;
  // The answer may be a command's full error text, an import's listed message or a Web Connector
  // status message. expect_refused therefore searches it for the message instead of comparing the
  // whole.
  std::function<std::string()> make;
};

// The whole result is printed on failure, so a skipped row's own error shows up in the test
// output.
void one_imported(const json& result) { EXPECT_EQ(result["imported"], 1) << result; }

// Builds each creator's input with the helpers below and hands lists of creators to
// expect_one_audit_row or expect_refused, which do the measuring. Most creators go through the
// command table; the Web Connector's requests go straight to its processor.
class Creators : public CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    ASSERT_TRUE(db);
    // The recurring templates below fall due on 2024-06-15, so the date must not depend on the day
    // the tests run.
    pin_clock_to_mid_june_2024();
    states.manage(key);
    // All registration comes before the freeze, and the first command is called only after it.
    app::register_all_commands(table);
    table.freeze();
    // create_customer answers a record whose id is picked out, while create_vendor answers the
    // bare id. Both names matter as well as the ids: the imports and the Web Connector find these
    // two by "Acme Supply" and "North Supply".
    acme = ok("create_customer", {{"customer", {{"company_name", "Acme Supply"}}}})["id"].get<std::int64_t>();
    supplier = ok("create_vendor", {{"vendor", {{"company_name", "North Supply"}, {"is_active", true}}}})
                   .get<std::int64_t>();
    // The returned-check case deposits its payment here.
    bank = bank_account("1015");
  }
  void TearDown() override {
    // Whatever mix of creators a test ran, the books must still hold together at its end. The
    // guard is needed because TearDown also runs when SetUp stopped at its check of `db`.
    if (db) { EXPECT_TRUE(books_invariants(*db)); }
    // The pinned clock is not part of the fixture and would carry over into the next test.
    clock::set_fixed(std::nullopt);
  }

  // --- what the page sends ---

  json invoice(json lines) const {
    // The number is sent blank and the totals are left out, so both runs can send the same record.
    // A test that needs particular totals adds them to what this returns.
    return {{"invoice_number", ""}, {"customer_id", acme},  {"invoice_date", "2024-06-01"},
            {"due_date", "2024-07-01"}, {"status", "sent"}, {"line_items", std::move(lines)}};
  }
  json estimate(json lines) const {
    // Stays a draft, and the conversion to an invoice is expected to take it as it is.
    return {{"estimate_number", ""}, {"customer_id", acme}, {"estimate_date", "2024-06-01"},
            {"expiry_date", "2024-07-01"}, {"status", "draft"}, {"line_items", std::move(lines)}};
  }
  json bill(std::string number, double quantity, double price) {
    // One product fills the subtotal, total, balance and line total, so the figures always agree
    // with each other. A quantity of 2 at 10 gives 20 throughout; -1 at 10 gives -10, which is
    // what the refusal test needs.
    const double total = quantity * price;
    return {{"bill_number", std::move(number)}, {"vendor_id", supplier},  {"bill_date", "2024-06-01"},
            {"due_date", "2024-07-01"},        {"status", "unpaid"},     {"subtotal", total},
            {"tax_amount", 0},                 {"total", total},         {"amount_paid", 0},
            {"balance_due", total},
            {"line_items", json::array({{{"account_id", account("6400")}, {"description", "Paper"},
                                         {"quantity", quantity}, {"unit_price", price},
                                         {"line_total", total}, {"line_order", 0}}})}};
  }

  // --- the other creators' inputs ---

  std::int64_t recurring_invoice(json lines) {
    // The template is stored as JSON text inside the record, hence the dump below. Creating it
    // must succeed even with a quantity of -1: the refusal under test belongs to the run that
    // makes the invoice, not to the template.
    json tmpl = {{"line_items", std::move(lines)}, {"discount_percent", 0}, {"tax_rate_id", nullptr}};
    json r = {{"customer_id", acme}, {"start_date", "2024-06-01"}, {"next_run_date", "2024-06-15"},
              {"template_data", tmpl.dump()}};
    return ok("create_recurring_invoice", {{"recurring", r}})["id"].get<std::int64_t>();
  }
  std::int64_t recurring_bill(double quantity) {
    // The line total is sent as 0, so the bill's amount has to come from quantity times price. A
    // quantity of 1 makes 1200, and -1 makes -1200, which the generated bill must be refused for.
    json l = {{"account_id", account("6400")}, {"description", "Rent"}, {"quantity", quantity},
              {"unit_price", 1200}, {"line_total", 0}, {"line_order", 0}};
    json r = {{"name", "Office rent"}, {"vendor_id", supplier}, {"next_run_date", "2024-06-15"},
              {"lines", json::array({l})}};
    return ok("create_recurring_bill", {{"recurring", r}})["id"].get<std::int64_t>();
  }
  // The Web Connector's answer to one request: its status message, "0" codes answered as "ok".
  std::string web_connector(const std::string& request) {
    // Must outlive the context, which is built on it.
    std::vector<qbwc::QbwcOutcome> outcomes;
    qbwc::ProcessorContext context{outcomes, *db, 7};
    const auto answer = qbwc::process_qbxml_request(
        context, fmt::format("<?qbxml version=\"13.0\"?><QBXML><QBXMLMsgsRq onError=\"stopOnError\">{}"
                             "</QBXMLMsgsRq></QBXML>",
                             request));
    std::string error;
    auto tree = qbwc::parse_xml_tree(answer, &error);
    // A failed expectation does not leave the function, so the next lines still have to cope with
    // a missing tree. They answer "no answer", which is neither "ok" nor any check's message, so
    // the caller fails too.
    EXPECT_TRUE(tree) << error;
    const auto* replies = tree ? qbwc::find_descendant(*tree, "QBXMLMsgsRs") : nullptr;
    if (!replies || replies->children.empty()) return "no answer";
    // Each call wraps a single request, so the first reply is the one wanted.
    const auto& rs = replies->children.front();
    if (qbwc::attribute_value(rs, "statusCode") == "0") return "ok";
    return qbwc::attribute_value(rs, "statusMessage").value_or("?");
  }
  json iif(const std::string& transaction, json options = json::object()) {
    std::string text =
        "!TRNS|TRNSTYPE|DATE|ACCNT|NAME|AMOUNT|DOCNUM|MEMO\n"
        "!SPL|TRNSTYPE|DATE|ACCNT|AMOUNT|PRICE|QNTY|EXTRA|TAXABLE|MEMO|INVITEM\n"
        "!ENDTRNS\n" + transaction;
    // IIF is tab-separated; the bars only keep the rows readable here. No value may contain a bar
    // of its own, and each row must follow the column order of the headers above, blanks included.
    for (auto& c : text)
      if (c == '|') c = '\t';
    return ok("run_iif_import", {{"content", text}, {"options", std::move(options)}});
  }
  // One mapping serves both kinds. Invoice rows leave Vendor and Email blank, and purchase-order
  // rows leave Customer blank, so a row always has eight cells in the order of the header line
  // below.
  json grouped(dis::GroupedKind kind, const std::string& row) {
    dis::GroupedImportMapping m;
    // Rows with the same No make up one document; each test here sends a single row.
    m.group_by = "No";
    m.kind = kind;
    m.create_missing_customers = true;
    m.header_fields = {{"document_number", {"No"}, " ", false},   {"document_date", {"Date"}, " ", false},
                       {"customer_name", {"Customer"}, " ", false}, {"vendor_name", {"Vendor"}, " ", false},
                       {"email", {"Email"}, " ", false}};
    m.line_fields = {{"description", {"Item"}, " ", false},
                     {"quantity", {"Qty"}, " ", false},
                     {"unit_price", {"Price"}, " ", false}};
    json mapping = m;
    return ok("run_grouped_import", {{"content", "No,Date,Customer,Vendor,Email,Item,Qty,Price\n" + row},
                                     {"mapping", mapping},
                                     {"profileId", nullptr}});
  }
  // Each field name serves as both the column's header and its target, so the mapping is one to
  // one by position: {"company_name", "email"} gives the header "company_name,email" with indexes
  // 0 and 1. Cells in `rows` must come in the same order, and since nothing is quoted they cannot
  // contain commas.
  json entity_import(std::string_view type, const std::vector<std::string>& fields, const std::string& rows) {
    json mappings = json::array();
    std::string header;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      mappings.push_back({{"source_index", i}, {"source_header", fields[i]}, {"target_field", fields[i]}});
      header += (i ? "," : "") + fields[i];
    }
    return ok("execute_import", {{"entityType", type}, {"content", header + "\n" + rows}, {"mappings", mappings}});
  }
  static std::string first_error(const json& result) {
    // An import that reported nothing answers "no error", which does not contain the expected
    // message and so fails the refusal check.
    if (!result.contains("errors") || result["errors"].empty()) return "no error";
    const auto& e = result["errors"][0];
    // An error may be listed as plain text or as an object with a message; both are accepted.
    return e.is_string() ? e.get<std::string>() : e["message"].get<std::string>();
  }

  // --- what a creator leaves ---

  std::int64_t last_id(std::string_view table_name) {
    // An empty table counts as 0, so its first row still registers as newer.
    return integer(fmt::format("SELECT COALESCE(MAX(id), 0) FROM {}", table_name));
  }

  // Runs each creator at the desktop and then for a remote user: each run adds one row to
  // `table_name` and exactly one audit row of that table, an INSERT naming the new row, with the
  // caller's user.
  void expect_one_audit_row(std::string_view table_name, const std::vector<Creator>& creators) {
    for (const auto& c : creators)
      for (const bool remote : {false, true}) {
        // Names the creator and the caller in any failure inside this pass.
        SCOPED_TRACE(fmt::format("{} {}", c.name, remote ? "remote" : "desktop"));
        // Runs before the marks below are taken, and outside the remote scope. Otherwise its rows
        // would count: the returned-check case stores an invoice of its own here, which would show
        // up as a second audit row.
        const json prepared = c.prepare(remote ? 2 : 1);
        const auto row_before = last_id(table_name);
        const auto audit_before = last_id("audit_log");
        {
          // Left empty for the desktop run. The block closes the remote scope before the results
          // are read.
          std::optional<audit_service::RemoteRequestScope> scope;
          if (remote) scope.emplace(audit_service::RemoteUser{kRemoteUser, "Remote clerk"});
          c.make(prepared);
        }
        const auto made = last_id(table_name);
        // Leaves the whole function, so creators later in the list are not tried once one has
        // stored nothing.
        ASSERT_GT(made, row_before) << "nothing was stored";
        // Narrowed to the one table because a creator may rightly audit others on the way, such as
        // the bill that brings a new vendor with it.
        const std::string rows = fmt::format("FROM audit_log WHERE id > {} AND table_name = '{}'",
                                             audit_before, table_name);
        EXPECT_EQ(integer("SELECT COUNT(*) " + rows), 1);
        // Reads as "INSERT 5 42" for a remote run that made row 5, or "INSERT 5 none" at the
        // desktop. Without the COALESCE a null user would turn the whole text null.
        EXPECT_EQ(text("SELECT action || ' ' || record_id || ' ' || COALESCE(user_id, 'none') " + rows),
                  fmt::format("INSERT {} {}", made, remote ? std::to_string(kRemoteUser) : "none"));
      }
  }

  // Each refusal's report carries the check's message and leaves `table_name` and the audit log
  // as they were.
  void expect_refused(std::string_view table_name, std::string_view message,
                      const std::vector<Refusal>& refusals) {
    for (const auto& r : refusals) {
      SCOPED_TRACE(r.name);
      // The counts span all of `make`, including any setup done inside it. Setup that writes an
      // audit row, such as creating an estimate, has to happen before this function is called.
      const auto rows = count(table_name);
      const auto audits = count("audit_log");
      const std::string said = r.make();
      EXPECT_NE(said.find(message), std::string::npos) << said;
      EXPECT_EQ(count(table_name), rows);
      EXPECT_EQ(count("audit_log"), audits);
    }
  }

  // A Web Connector request that must be taken.
  void synced(const std::string& request) { EXPECT_EQ(web_connector(request), "ok"); }

  std::shared_ptr<security::SessionKey> key = std::make_shared<security::SessionKey>();
  // The ids are 0 until SetUp has stored the records.
  std::int64_t acme = 0;
  std::int64_t supplier = 0;
  std::int64_t bank = 0;
};

// The check's message without its kind, as the imports list it.
std::string message_of(std::string_view page_text) {
  // "Validation error: Subtotal cannot be negative" becomes "Subtotal cannot be negative". Text
  // without the prefix comes back whole, so the search stays just as strict.
  constexpr std::string_view kPrefix = "Validation error: ";
  return std::string(page_text.starts_with(kPrefix) ? page_text.substr(kPrefix.size()) : page_text);
}

// The page's refusal is taken first and pinned word for word; the other ways in are then held to
// that same message.
TEST_F(Creators, AnInvoiceLineOfQuantityMinusOneIsRefusedWithThePagesText) {
  // The totals as the page figures them: the line's fault is still the one named.
  json sent = invoice(json::array({line("Widget", -1, 10)}));
  sent["subtotal"] = sent["total"] = sent["balance_due"] = -10;
  const std::string page = refused("create_invoice", {{"invoice", sent}});
  EXPECT_EQ(page, "Validation error: Line item 1 quantity must be greater than zero");
  const std::string message = message_of(page);
  // An estimate stored before its lines were checked as they are now.
  const auto stored_estimate =
      ok("create_estimate", {{"estimate", estimate(json::array({line("Widget", 1, 10)}))}})["id"].get<std::int64_t>();
  // create_estimate itself refuses -1, so a good estimate is stored and then altered by SQL. This
  // comes before expect_refused because creating an estimate leaves an audit row, which would
  // upset the unchanged count.
  exec(fmt::format("UPDATE estimate_line_items SET quantity = -1 WHERE estimate_id = {}", stored_estimate));

  expect_refused("invoices", message, {
      {"recurring run",
       [&] {
         return refused("generate_single_recurring_invoice",
                        {{"id", recurring_invoice(json::array({line("Widget", -1, 10)}))}});
       }},
      {"estimate conversion", [&] { return refused("convert_to_invoice", {{"estimateId", stored_estimate}}); }},
      {"Web Connector",
       [&] {
         return web_connector(
             "<InvoiceAddRq><InvoiceAdd><CustomerRef><FullName>Acme Supply</FullName></CustomerRef>"
             "<TxnDate>2024-06-01</TxnDate><InvoiceLineAdd><Desc>Widget</Desc><Quantity>-1</Quantity>"
             "<Rate>10</Rate></InvoiceLineAdd></InvoiceAdd></InvoiceAddRq>");
       }},
      {"entity import",
       [&] {
         // The customer exists and the amount is positive, so the quantity is the only thing to
         // object to.
         return first_error(entity_import("invoices", {"invoice_number", "customer_name", "invoice_date", "amount", "quantity"},
                                          "I-9,Acme Supply,2024-06-01,10,-1\n"));
       }},
  });
}

TEST_F(Creators, EveryInvoiceCreatorLeavesOneAuditRow) {
  expect_one_audit_row("invoices", {
      direct("page", [&](int) { ok("create_invoice", {{"invoice", invoice(json::array({line("Widget", 2, 10)}))}}); }),
      {"recurring run", [&](int) { return json(recurring_invoice(json::array({line("Bookkeeping", 1, 100)}))); },
       [&](const json& id) { ok("generate_single_recurring_invoice", {{"id", id}}); }},
      {"estimate conversion",
       [&](int) { return ok("create_estimate", {{"estimate", estimate(json::array({line("Widget", 1, 10)}))}})["id"]; },
       [&](const json& id) { ok("convert_to_invoice", {{"estimateId", id}}); }},
      {"sales-order conversion",
       [&](int) {
         json order = {{"order_number", ""}, {"customer_id", acme}, {"order_date", "2024-06-01"},
                       {"line_items", json::array({line("Crates", 2, 5)})}};
         return ok("create_sales_order", {{"order", order}})["id"];
       },
       [&](const json& id) {
         // No lines are picked out, and the order must still come out as an invoice.
         ok("create_invoice_from_sales_order",
            {{"request", {{"sales_order_id", id}, {"invoice_date", "2024-06-10"}, {"lines", json::array()}}}});
       }},
      {"returned-check fee",
       [&](int) {
         // A returned check needs a payment, and the payment needs an invoice: 1 at 100, paid in
         // full with 100. The invoice under test is the further one that the return adds.
         const auto inv = ok("create_invoice", {{"invoice", invoice(json::array({line("Widget", 1, 100)}))}})["id"];
         return ok("record_payment", {{"payment", {{"invoice_id", inv}, {"payment_date", "2024-06-10"}, {"amount", 100},
                                                   {"bank_account_id", bank}}}})["id"];
       },
       [&](const json& payment) {
         // The request is a positional array, not an object, so the order of its values matters.
         ok("record_returned_check", {{"request", json::array({"payment", payment, "2024-06-14", 0, nullptr, 25})}});
       }},
      direct("opening invoice",
             [&](int) {
               ok("add_opening_invoice", {{"request", {{"customer_id", acme}, {"number", nullptr},
                                                       {"date", "2023-12-31"}, {"amount", 250}}}});
             }),
      direct("Web Connector",
             [&](int n) {
               synced(fmt::format("<InvoiceAddRq><InvoiceAdd><CustomerRef><FullName>Acme Supply</FullName>"
                                  "</CustomerRef><RefNumber>W-{}</RefNumber><InvoiceLineAdd><Desc>Widget</Desc>"
                                  "<Quantity>2</Quantity><Rate>10</Rate></InvoiceLineAdd></InvoiceAdd></InvoiceAddRq>",
                                  n));
             }),
      direct("IIF",
             [&](int n) {
               // The two rows must cancel out: 50 to receivables against -50 to revenue. The
               // trailing bars stand for the six columns left blank.
               one_imported(iif(fmt::format("TRNS|INVOICE|6/1/2024|Accounts Receivable|Acme Supply|50|F-{}|\n"
                                            "SPL|INVOICE|6/1/2024|Sales Revenue|-50||||||\nENDTRNS\n",
                                            n)));
             }),
      direct("grouped import",
             [&](int n) {
               one_imported(grouped(dis::GroupedKind::Invoice,
                                    fmt::format("G-{},2024-06-01,Acme Supply,,,Widget,1,10\n", n)));
             }),
      direct("entity import",
             [&](int n) {
               one_imported(entity_import("invoices", {"invoice_number", "customer_name", "invoice_date", "amount"},
                                          fmt::format("E-{},Acme Supply,2024-06-01,10\n", n)));
             }),
  });
}

TEST_F(Creators, ABillThatComesToLessThanNothingIsRefusedWithThePagesText) {
  // -1 at 10 gives a subtotal of -10. Unlike an invoice, a bill is refused for its negative
  // subtotal and not for the line's quantity.
  const std::string page = refused("create_bill", {{"bill", bill("B-1", -1, 10)}});
  EXPECT_EQ(page, "Validation error: Subtotal cannot be negative");
  const std::string message = message_of(page);

  expect_refused("bills", message, {
      // These stored a bill with a negative total before.
      {"recurring bill", [&] { return refused("generate_next_recurring_bill", {{"id", recurring_bill(-1)}}); }},
      {"Web Connector",
       [&] {
         // The bill line below refers to this item by name, so it has to exist first. It is added
         // between the counts, which holds only as long as adding an item writes no audit row.
         synced("<ItemServiceAddRq><ItemServiceAdd><Name>Repairs</Name><SalesOrPurchase><Price>0</Price>"
                "<AccountRef><FullName>Service Revenue</FullName></AccountRef></SalesOrPurchase>"
                "</ItemServiceAdd></ItemServiceAddRq>");
         return web_connector(
             "<BillAddRq><BillAdd><VendorRef><FullName>North Supply</FullName></VendorRef>"
             "<TxnDate>2024-06-01</TxnDate><ItemLineAdd><ItemRef><FullName>Repairs</FullName></ItemRef>"
             "<Quantity>-1</Quantity><Cost>10</Cost></ItemLineAdd></BillAdd></BillAddRq>");
       }},
      {"entity import",
       [&] {
         // The -10 has to be taken as the row's total. Read as a unit price, -10 times -1 would
         // come to 10 and leave no negative subtotal to refuse.
         return first_error(entity_import("bills", {"bill_number", "vendor_name", "bill_date", "amount", "quantity"},
                                          "B-9,North Supply,2024-06-01,-10,-1\n"));
       }},
  });
}

TEST_F(Creators, EveryBillCreatorLeavesOneAuditRow) {
  expect_one_audit_row("bills", {
      direct("page", [&](int n) { ok("create_bill", {{"bill", bill(fmt::format("B-{}", n), 2, 10)}}); }),
      {"purchase-order conversion",
       [&](int) {
         // The figures agree, 2 at 10 making 20, with nothing received yet.
         json order = {{"po_number", ok("get_next_po_number")}, {"vendor_id", supplier}, {"order_date", "2024-06-01"},
                       {"status", "sent"}, {"subtotal", 20}, {"tax_amount", 0}, {"total", 20},
                       {"line_items", json::array({{{"description", "Ink"}, {"quantity", 2}, {"unit_price", 10},
                                                    {"received_quantity", 0}, {"line_total", 20}, {"line_order", 0}}})}};
         return ok("create_purchase_order", {{"order", order}});
       },
       [&](const json& id) {
         // Billed without receiving the goods, so the bill is the document this step is asked for.
         ok("bill_purchase_order", {{"request", {{"purchase_order_id", id}, {"bill_date", "2024-06-12"},
                                                 {"due_date", "2024-07-12"}, {"lines", json::array()},
                                                 {"receive", false}}}});
       }},
      {"recurring bill", [&](int) { return json(recurring_bill(1)); },
       [&](const json& id) { ok("generate_next_recurring_bill", {{"id", id}}); }},
      direct("opening bill",
             [&](int) {
               ok("add_opening_bill", {{"request", {{"vendor_id", supplier}, {"number", nullptr},
                                                    {"date", "2023-12-31"}, {"amount", 90}}}});
             }),
      direct("Web Connector",
             [&](int n) {
               synced(fmt::format("<BillAddRq><BillAdd><VendorRef><FullName>North Supply</FullName></VendorRef>"
                                  "<TxnDate>2024-06-01</TxnDate><RefNumber>R-{}</RefNumber><ExpenseLineAdd>"
                                  "<AccountRef><FullName>Rent Expense</FullName></AccountRef><Amount>100</Amount>"
                                  "</ExpenseLineAdd></BillAdd></BillAddRq>",
                                  n));
             }),
      direct("IIF",
             [&](int n) {
               // The signs run opposite to the invoice's: -200 to payables against 200 to the
               // expense.
               one_imported(iif(fmt::format("TRNS|BILL|6/1/2024|Accounts Payable|North Supply|-200|V-{}|\n"
                                            "SPL|BILL|6/1/2024|Rent Expense|200||||||\nENDTRNS\n",
                                            n)));
             }),
      direct("entity import",
             [&](int n) {
               // The desktop run imports H-1 as paid and the remote run imports H-2 with a blank
               // status, so both kinds of row must leave one audit row. H-1 is looked up again
               // below.
               one_imported(entity_import("bills", {"bill_number", "vendor_name", "bill_date", "amount", "status"},
                                          fmt::format("H-{},North Supply,2024-06-01,10,{}\n", n, n == 1 ? "Paid" : "")));
             }),
  });
  // The imported paid row is kept as history: paid in full, with no entry until money moves.
  EXPECT_EQ(text("SELECT status || ' ' || amount_paid || ' ' || balance_due || ' ' || "
                 "COALESCE(journal_entry_id, 'none') FROM bills WHERE bill_number = 'H-1'"),
            "paid 10.0 0.0 none");
}

TEST_F(Creators, EstimatesFromThePageAndTheImportAreCheckedAndAuditedAlike) {
  const std::string page =
      refused("create_estimate", {{"estimate", estimate(json::array({line("Widget", -1, 10)}))}});
  EXPECT_EQ(page, "Validation error: Line item 1 quantity must be greater than zero");
  expect_refused("estimates", message_of(page),
                 {{"entity import", [&] {
                     // Q-9 stays clear of the Q-1 and Q-2 imported later in this test.
                     return first_error(entity_import("estimates",
                                                      {"estimate_number", "customer_name", "estimate_date", "amount", "quantity"},
                                                      "Q-9,Acme Supply,2024-06-01,10,-1\n"));
                   }}});

  expect_one_audit_row("estimates", {
      direct("page",
             [&](int) { ok("create_estimate", {{"estimate", estimate(json::array({line("Widget", 1, 10)}))}}); }),
      direct("entity import",
             [&](int n) {
               one_imported(entity_import("estimates", {"estimate_number", "customer_name", "estimate_date", "amount"},
                                          fmt::format("Q-{},Acme Supply,2024-06-01,10\n", n)));
             }),
  });
}

TEST_F(Creators, AVendorWithABadEmailIsRefusedWithThePagesText) {
  // Only the start of the text is pinned, so the wording may change; the other ways in must still
  // carry the whole message.
  const std::string page =
      refused("create_vendor", {{"vendor", {{"company_name", "Bad Mail"}, {"email", "not-an-email"}, {"is_active", true}}}});
  EXPECT_TRUE(page.starts_with("Validation error: Email")) << page;
  const std::string message = message_of(page);

  expect_refused("vendors", message, {
      {"Web Connector",
       [&] {
         return web_connector("<VendorAddRq><VendorAdd><Name>Bad Mail</Name><Email>not-an-email</Email>"
                              "</VendorAdd></VendorAddRq>");
       }},
      {"grouped import",
       [&] {
         // The vendor is not on file, so the import has to create it, and that is where the bad
         // email is caught.
         return first_error(grouped(dis::GroupedKind::PurchaseOrder, "P-9,2024-06-01,,Bad Mail,not-an-email,Ink,1,10\n"));
       }},
      {"entity import",
       [&] { return first_error(entity_import("vendors", {"company_name", "email"}, "Bad Mail,not-an-email\n")); }},
      {"contractor moved to vendors",
       [&] {
         // Payroll keeps what it was given; the vendor list holds it to the vendor's check.
         exec("INSERT INTO employees (first_name, last_name, pay_rate, employment_type, email) "
              "VALUES ('Bad', 'Mail', 0, 'contractor', 'not-an-email')");
         // The row just inserted has the highest id.
         return refused("move_contractor_to_vendors", {{"employeeId", last_id("employees")}});
       }},
  });
}

TEST_F(Creators, EveryVendorCreatorLeavesOneAuditRow) {
  expect_one_audit_row("vendors", {
      direct("page",
             [&](int n) {
               // Each run uses a new name, so it adds a vendor and does not meet the one from the
               // run before.
               ok("create_vendor", {{"vendor", {{"company_name", fmt::format("Page {}", n)}, {"is_active", true}}}});
             }),
      direct("IIF",
             [&](int n) {
               // The vendor comes in as a side effect of a bill, with the option below asking for
               // it. The bill's own audit row belongs to another table and is not counted.
               one_imported(iif(fmt::format("TRNS|BILL|6/1/2024|Accounts Payable|Iif Vendor {0}|-20|I-{0}|\n"
                                            "SPL|BILL|6/1/2024|Rent Expense|20||||||\nENDTRNS\n",
                                            n),
                                {{"create_missing_vendors", true}}));
             }),
      direct("grouped import",
             [&](int n) {
               one_imported(grouped(dis::GroupedKind::PurchaseOrder,
                                    fmt::format("P-{0},2024-06-01,,Grouped Vendor {0},,Ink,1,10\n", n)));
             }),
      direct("entity import",
             [&](int n) {
               one_imported(entity_import("vendors", {"company_name"}, fmt::format("Listed Vendor {}\n", n)));
             }),
      direct("Web Connector",
             [&](int n) {
               synced(fmt::format("<VendorAddRq><VendorAdd><Name>Synced {}</Name></VendorAdd></VendorAddRq>", n));
             }),
      {"contractor moved to vendors",
       [&](int n) {
         // Written straight to the table, because the move to vendors is what is measured and not
         // how the contractor got into payroll.
         exec(fmt::format("INSERT INTO employees (first_name, last_name, pay_rate, employment_type) "
                          "VALUES ('Cy', 'Hale {}', 0, 'contractor')",
                          n));
         return json(last_id("employees"));
       },
       [&](const json& id) { ok("move_contractor_to_vendors", {{"employeeId", id}}); }},
  });
}

}  // namespace
}  // namespace velquorn::test
