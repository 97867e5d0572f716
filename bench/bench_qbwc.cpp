// The qbXML processor: invoices added through InvoiceAddRq next to record_invoice storing the
// same invoices (the processor's own cost is reading, lookups, the duplicate key and the answer),
// a customer query of 1,000 over 20,000 customers, and the element tree on 1 MiB and 16 MiB
// documents (its time per byte should not grow with the size).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "db/database.h"
#include "models/sales/customer.h"
#include "models/sales/invoice.h"
#include "services/company/qbwc_handler.h"
#include "services/company/qbwc_xml.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_service.h"

using namespace velquorn;
using bench::require;

namespace {

constexpr int kInvoiceBatch = 1000;

std::unique_ptr<db::Database> company_with_customer(const std::string& name) {
  auto db = bench::open_company(name.c_str());
  models::Customer c;
  c.company_name = "Acme Corp";
  require(customer_service::insert_customer(*db, c).has_value(), "customer");
  return db;
}

std::string invoice_request(int i) {
  return fmt::format(
      "<?qbxml version=\"13.0\"?><QBXML><QBXMLMsgsRq onError=\"stopOnError\"><InvoiceAddRq "
      "requestID=\"{0}\"><InvoiceAdd><CustomerRef><FullName>Acme Corp</FullName></CustomerRef>"
      "<TxnDate>2024-03-01</TxnDate><RefNumber>W-{0}</RefNumber>"
      "<InvoiceLineAdd><Desc>Widget</Desc><Quantity>2</Quantity><Rate>10.5</Rate></InvoiceLineAdd>"
      "<InvoiceLineAdd><Desc>Gadget</Desc><Quantity>1</Quantity><Rate>99</Rate></InvoiceLineAdd>"
      "<InvoiceLineAdd><Desc>Shipping</Desc><Amount>7.25</Amount></InvoiceLineAdd>"
      "</InvoiceAdd></InvoiceAddRq></QBXMLMsgsRq></QBXML>",
      i);
}

models::Invoice same_invoice(std::int64_t customer_id, int i) {
  models::Invoice inv;
  inv.invoice_number = fmt::format("W-{}", i);
  inv.customer_id = customer_id;
  inv.invoice_date = "2024-03-01";
  inv.due_date = "2024-03-31";
  inv.status = models::InvoiceStatus::Sent;
  inv.currency_code = "";
  const struct {
    const char* desc;
    double qty, price;
  } lines[] = {{"Widget", 2, 10.5}, {"Gadget", 1, 99}, {"Shipping", 1, 7.25}};
  std::int32_t order = 0;
  for (const auto& l : lines) {
    models::InvoiceLineItem item;
    item.description = l.desc;
    item.quantity = l.qty;
    item.unit_price = l.price;
    item.line_order = order++;
    inv.line_items.push_back(item);
  }
  return inv;
}

void BM_QbxmlInvoiceAdd(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = company_with_customer(fmt::format("qbxml_add_{}.db", run++));
    std::vector<std::string> requests;
    for (int i = 0; i < kInvoiceBatch; ++i) requests.push_back(invoice_request(i));
    std::vector<qbwc::QbwcOutcome> outcomes;
    qbwc::ProcessorContext context{outcomes, *db, 1};
    state.ResumeTiming();
    for (const auto& r : requests) benchmark::DoNotOptimize(qbwc::process_qbxml_request(context, r));
    state.PauseTiming();
    require(outcomes.size() == kInvoiceBatch && outcomes.back().status_code == 0, "invoices added");
    db.reset();
    state.ResumeTiming();
  }
  bench::report_count(state, "invoices", static_cast<double>(state.iterations()) * kInvoiceBatch);
}

void BM_RecordInvoiceSame(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = company_with_customer(fmt::format("qbxml_record_{}.db", run++));
    state.ResumeTiming();
    for (int i = 0; i < kInvoiceBatch; ++i)
      require(invoice_service::record_invoice(*db, same_invoice(1, i)).has_value(), "record");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  bench::report_count(state, "invoices", static_cast<double>(state.iterations()) * kInvoiceBatch);
}

void BM_QbxmlCustomerQuery(benchmark::State& state) {
  static std::unique_ptr<db::Database> db = [] {
    auto made = bench::open_company("qbxml_customers.db");
    auto c = made->lock();
    require(c.exec("BEGIN").has_value(), "begin");
    for (int i = 0; i < 20000; ++i) {
      models::Customer customer;
      customer.company_name = fmt::format("Customer {:05}", i);
      customer.billing_address_line1 = "1 Main St";
      customer.billing_city = "Reno";
      customer.email = fmt::format("c{}@example.com", i);
      require(customer_service::insert_customer(*made, customer).has_value(), "customer");
    }
    require(c.exec("COMMIT").has_value(), "commit");
    return made;
  }();
  const std::string request =
      "<?qbxml version=\"13.0\"?><QBXML><QBXMLMsgsRq><CustomerQueryRq><MaxReturned>1000"
      "</MaxReturned></CustomerQueryRq></QBXMLMsgsRq></QBXML>";
  for (auto _ : state) {
    std::vector<qbwc::QbwcOutcome> outcomes;
    qbwc::ProcessorContext context{outcomes, *db, 1};
    const auto answer = qbwc::process_qbxml_request(context, request);
    require(answer.size() > 100000, "customers answered");
  }
  bench::report_count(state, "customers", static_cast<double>(state.iterations()) * 1000);
}

// A document of customer records of about the asked size.
std::string sized_document(std::size_t bytes) {
  std::string out = "<QBXML><QBXMLMsgsRs>";
  for (int i = 0; out.size() < bytes; ++i)
    out += fmt::format(
        "<CustomerRet><ListID>VQ-C-{0}</ListID><Name>Customer &amp; Sons {0}</Name>"
        "<BillAddress><Addr1>{0} Main St</Addr1><City>Reno</City></BillAddress>"
        "<Balance>12.50</Balance></CustomerRet>",
        i);
  out += "</QBXMLMsgsRs></QBXML>";
  return out;
}

void BM_ParseXmlTree(benchmark::State& state) {
  const std::string text = sized_document(static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) {
    std::string error;
    auto tree = qbwc::parse_xml_tree(text, &error);
    require(tree.has_value(), "parse");
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_QbxmlInvoiceAdd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecordInvoiceSame)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QbxmlCustomerQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseXmlTree)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
