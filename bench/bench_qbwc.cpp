// The qbXML processor: invoices added through InvoiceAddRq next to create_invoice storing the
// same invoices (the processor's own cost is reading, lookups, the duplicate key and the answer),
// a customer query of 1,000 over 20,000 customers, and the element tree on 1 MiB and 16 MiB
// documents (its time per byte should not grow with the size), each pair also measured round by
// round in one run.
//
// Both pairs are dominated, on a machine where giving memory back is dear, by the allocator: above
// its trim threshold freed memory goes back to the system and the next statement or parse takes it
// again page by page. Running with
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=1073741824
// keeps the memory and leaves the code's own cost.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "db/database.h"
#include "models/sales/customer.h"
#include "models/sales/invoice.h"
#include "services/web_connector/qbwc_handler.h"
#include "services/web_connector/qbwc_xml.h"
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
      require(invoice_service::create_invoice(*db, same_invoice(1, i)).has_value(), "record");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  bench::report_count(state, "invoices", static_cast<double>(state.iterations()) * kInvoiceBatch);
}


// The two above round by round in one run. Measured apart, each meets the allocator as the
// benchmarks before it left it: SQLite's short-lived temporary tables free their page caches at
// the top of the heap, and whether that gives memory back to the system (and takes it again on
// the next statement) depends on the largest block freed earlier, which made the second of the
// two several times cheaper than the first. Alternating gives both the same history and the same
// load. Ratio: create_invoice's time over the processor's, the median of the rounds'.
void BM_QbxmlAgainstRecordInvoice(benchmark::State& state) {
  bench::Span processor, record;
  std::vector<double> cpu, wall;
  int run = 0;
  for (auto _ : state) {
    auto added = company_with_customer(fmt::format("qbxml_pair_add_{}.db", run));
    auto recorded = company_with_customer(fmt::format("qbxml_pair_record_{}.db", run));
    ++run;
    std::vector<std::string> requests;
    for (int i = 0; i < kInvoiceBatch; ++i) requests.push_back(invoice_request(i));
    std::vector<qbwc::QbwcOutcome> outcomes;
    qbwc::ProcessorContext context{outcomes, *added, 1};
    const bench::Span p = bench::measured([&] {
      for (const auto& r : requests) benchmark::DoNotOptimize(qbwc::process_qbxml_request(context, r));
    });
    require(outcomes.size() == kInvoiceBatch && outcomes.back().status_code == 0, "invoices added");
    const bench::Span r = bench::measured([&] {
      for (int i = 0; i < kInvoiceBatch; ++i)
        require(invoice_service::create_invoice(*recorded, same_invoice(1, i)).has_value(), "record");
    });
    processor.cpu_ms += p.cpu_ms, processor.wall_ms += p.wall_ms;
    record.cpu_ms += r.cpu_ms, record.wall_ms += r.wall_ms;
    cpu.push_back(100 * r.cpu_ms / p.cpu_ms);
    wall.push_back(100 * r.wall_ms / p.wall_ms);
  }
  const double n = run;
  state.counters["processor_cpu_ms"] = processor.cpu_ms / n;
  state.counters["record_cpu_ms"] = record.cpu_ms / n;
  state.counters["processor_wall_ms"] = processor.wall_ms / n;
  state.counters["record_wall_ms"] = record.wall_ms / n;
  state.counters["pct_cpu"] = bench::median(cpu);
  state.counters["pct_wall"] = bench::median(wall);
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

// Time per byte at 1 MiB and 16 MiB of the same records, like with like: both documents are made
// first, each is parsed once before anything is measured (the first parse of a size meets fresh
// pages), then the two sizes take turns, sixteen 1 MiB parses to one 16 MiB parse so that both
// cover the same bytes under the same load. CPU per byte is the median of the rounds'.
void BM_ParseXmlTreePerByte(benchmark::State& state) {
  const std::string small = sized_document(std::size_t{1} << 20);
  const std::string large = sized_document(std::size_t{16} << 20);
  const auto parse = [](const std::string& text) {
    std::string error;
    auto tree = qbwc::parse_xml_tree(text, &error);
    require(tree.has_value(), "parse");
    benchmark::DoNotOptimize(tree);
  };
  parse(small);
  parse(large);
  std::vector<double> small_ns, large_ns, small_wall, large_wall;
  for (auto _ : state) {
    const bench::Span s = bench::measured([&] {
      for (int i = 0; i < 16; ++i) parse(small);
    });
    const bench::Span l = bench::measured([&] { parse(large); });
    small_ns.push_back(s.cpu_ms * 1e6 / (16.0 * static_cast<double>(small.size())));
    large_ns.push_back(l.cpu_ms * 1e6 / static_cast<double>(large.size()));
    small_wall.push_back(s.wall_ms * 1e6 / (16.0 * static_cast<double>(small.size())));
    large_wall.push_back(l.wall_ms * 1e6 / static_cast<double>(large.size()));
  }
  state.counters["cpu_ns_per_byte_1MiB"] = bench::median(small_ns);
  state.counters["cpu_ns_per_byte_16MiB"] = bench::median(large_ns);
  state.counters["cpu_16_over_1"] = bench::median(large_ns) / bench::median(small_ns);
  state.counters["wall_16_over_1"] = bench::median(large_wall) / bench::median(small_wall);
}

}  // namespace

BENCHMARK(BM_QbxmlInvoiceAdd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecordInvoiceSame)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QbxmlCustomerQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QbxmlAgainstRecordInvoice)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ParseXmlTree)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseXmlTreePerByte)->Unit(benchmark::kMillisecond)->Iterations(7);
