// Outside files read whole, each beside a bare parse of the same bytes: a bank CSV, an OFX
// statement, a customer CSV (its front-door preview and its import into a company) and an IIF
// file, each at two sizes to show how time and memory grow, and a spreadsheet at its cell limit
// and at twice it (refused). Memory is the growth of the process's peak resident size during one
// call (the kernel's high-water mark reset before it, freed heap handed back first), so it counts
// the C libraries' allocations (libzip, pugixml, SQLite) as well as ours.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>
#include <zip.h>

#include "bench_support.h"
#include "common/zip_writer.h"
#include "db/database.h"
#include "readers/spreadsheet_reader.h"
#include "services/banking/bank_import.h"
#include "services/imports/data_import_service.h"
#include "services/imports/entity_import.h"
#include "services/imports/iif_import_service.h"

using namespace velquorn;

namespace {

using bench::require;
namespace dis = data_import_service;

// Resets the process's peak resident size to what it holds now, after handing freed heap back.
long reset_peak_kib() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return bench::status_kib("VmRSS:");
}

// Runs `call` once per iteration, reporting the file's size and the largest growth of the peak
// resident size over any one call.
template <class Call>
void measure(benchmark::State& state, const std::string& bytes, Call call) {
  long most = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const long before = reset_peak_kib();
    state.ResumeTiming();
    call();
    state.PauseTiming();
    most = std::max(most, bench::status_kib("VmHWM:") - before);
    state.ResumeTiming();
  }
  state.counters["file_MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
  state.counters["peak_MiB"] = static_cast<double>(most) / 1024;
}

std::size_t target_bytes(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)) << 20; }

// A statement of about the bytes the benchmark's argument names, at the generators' bytes a line
// (about 62 a CSV row and 150 an OFX block; the file's own size is reported).
std::string bank_csv(const benchmark::State& state) { return bench::bank_csv_text(static_cast<int>(target_bytes(state) / 62)); }
std::string ofx_file(const benchmark::State& state) { return bench::bank_ofx_text(static_cast<int>(target_bytes(state) / 150)); }

// A customer list of about `bytes`, 20 bytes a row as the measured 405,899-row file had.
std::string customer_csv(std::size_t bytes) {
  std::string out = "company_name,email\n";
  for (int i = 0; out.size() < bytes; ++i) out += fmt::format("C{},c{}@x.test\n", i, i);
  return out;
}

// An IIF file of about `bytes`: customers, then two-line invoices.
std::string iif_file(std::size_t bytes) {
  std::string out = "!CUST\tNAME\n";
  for (int i = 0; i < 200; ++i) out += fmt::format("CUST\tCustomer {}\n", i);
  out += "!TRNS\tTRNSTYPE\tDATE\tACCNT\tNAME\tAMOUNT\tDOCNUM\n!SPL\tTRNSTYPE\tDATE\tACCNT\tNAME\tAMOUNT\tDOCNUM\n!ENDTRNS\n";
  for (int i = 0; out.size() < bytes; ++i)
    out += fmt::format(
        "TRNS\tINVOICE\t{:02}/{:02}/2024\tAccounts Receivable\tCustomer {}\t{}.00\t{}\n"
        "SPL\tINVOICE\t{:02}/{:02}/2024\tSales\tCustomer {}\t-{}.00\t{}\nENDTRNS\n",
        1 + i % 12, 1 + i % 28, i % 200, 10 + i % 900, i, 1 + i % 12, 1 + i % 28, i % 200, 10 + i % 900, i);
  return out;
}

// The floor of a delimited text: one pass finding every line and field, keeping nothing.
std::size_t bare_split(std::string_view text, char separator) {
  std::size_t fields = 0;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    else if (!quoted && (c == separator || c == '\n')) ++fields;
  }
  return fields;
}

void run_statement(benchmark::State& state, const std::string& text, const char* name) {
  std::size_t lines = 0;
  measure(state, text, [&] {
    auto statement = bank_import::parse_bank_statement(text, name);
    lines = statement.transactions.size();
    benchmark::DoNotOptimize(statement.transactions.data());
  });
  require(lines > 0, "statement lines read");
  state.counters["rows"] = static_cast<double>(lines);
}

void BM_BankCsv(benchmark::State& state) { run_statement(state, bank_csv(state), "statement.csv"); }
void BM_BankCsvBareSplit(benchmark::State& state) {
  const auto text = bank_csv(state);
  measure(state, text, [&] { benchmark::DoNotOptimize(bare_split(text, ',')); });
}

void BM_Ofx(benchmark::State& state) { run_statement(state, ofx_file(state), "statement.qfx"); }
// The floor of an OFX statement: one pass over its tags, counting the blocks.
void BM_OfxBareTags(benchmark::State& state) {
  const auto text = ofx_file(state);
  measure(state, text, [&] {
    std::size_t blocks = 0;
    const std::string_view view(text);
    for (auto at = view.find('<'); at != std::string_view::npos; at = view.find('<', at + 1))
      blocks += view.compare(at, 9, "<STMTTRN>") == 0;
    benchmark::DoNotOptimize(blocks);
  });
}

void BM_CustomerCsvPreview(benchmark::State& state) {
  const auto text = customer_csv(target_bytes(state));
  measure(state, text, [&] {
    auto parsed = dis::parse_import_file(text);
    require(parsed.has_value(), "customer file previewed");
    benchmark::DoNotOptimize(parsed->total_rows);
  });
}
// The whole import: every row written as a customer into a new company (made outside the time).
void BM_CustomerCsvImport(benchmark::State& state) {
  const auto text = customer_csv(target_bytes(state));
  const std::vector<dis::ColumnMapping> mappings{{0, "company_name", "company_name"}, {1, "email", "email"}};
  int round = 0;
  std::size_t imported = 0;
  long most = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = bench::open_company(fmt::format("customers-{}-{}.db", state.range(0), round++).c_str());
    const long before = reset_peak_kib();
    state.ResumeTiming();
    auto result = dis::import_rows(*db, "customers", text, mappings);
    state.PauseTiming();
    most = std::max(most, bench::status_kib("VmHWM:") - before);
    require(result.has_value(), "customers imported");
    imported = result->imported;
    db.reset();
    state.ResumeTiming();
  }
  state.counters["file_MiB"] = static_cast<double>(text.size()) / (1 << 20);
  state.counters["peak_MiB"] = static_cast<double>(most) / 1024;
  state.counters["rows"] = static_cast<double>(imported);
}
void BM_CustomerCsvBareSplit(benchmark::State& state) {
  const auto text = customer_csv(target_bytes(state));
  measure(state, text, [&] { benchmark::DoNotOptimize(bare_split(text, ',')); });
}

void BM_Iif(benchmark::State& state) {
  const auto text = iif_file(target_bytes(state));
  measure(state, text, [&] {
    auto parsed = iif_import_service::parse_iif_file(text);
    require(parsed.has_value(), "IIF file read");
    benchmark::DoNotOptimize(parsed->transactions.size());
  });
}
void BM_IifBareSplit(benchmark::State& state) {
  const auto text = iif_file(target_bytes(state));
  measure(state, text, [&] { benchmark::DoNotOptimize(bare_split(text, '\t')); });
}

// A workbook of `rows` rows of five cells (numbers and inline texts) in one sheet.
std::string workbook(int rows) {
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (int r = 1; r <= rows; ++r)
    sheet += fmt::format(
        "<row r=\"{0}\"><c r=\"A{0}\" t=\"inlineStr\"><is><t>Customer {0}</t></is></c><c r=\"B{0}\"><v>{0}</v></c>"
        "<c r=\"C{0}\"><v>{1}.25</v></c><c r=\"D{0}\" t=\"inlineStr\"><is><t>Springfield</t></is></c>"
        "<c r=\"E{0}\"><v>0.04</v></c></row>",
        r, r % 1000);
  sheet += "</sheetData></worksheet>";
  const std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
  const std::string book =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
      "name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
      "Target=\"worksheets/sheet1.xml\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\"/></Relationships>";
  const zip::Entry entries[] = {{"[Content_Types].xml", types},
                                {"xl/workbook.xml", book},
                                {"xl/_rels/workbook.xml.rels", rels},
                                {"xl/worksheets/sheet1.xml", sheet}};
  auto archive = zip::write_archive(entries);
  require(archive.has_value(), "workbook written");
  return std::move(*archive);
}

// The rows of a sheet at the reader's cell limit, then of twice as many rows (refused at the limit).
int sheet_rows(const benchmark::State& state) {
  return static_cast<int>(spreadsheet::Limits{}.max_cells / 5 * static_cast<std::size_t>(state.range(0)));
}

void BM_Spreadsheet(benchmark::State& state) {
  const auto bytes = workbook(sheet_rows(state));
  bool read = false;
  measure(state, bytes, [&] {
    auto range = spreadsheet::read_first_sheet(bytes);
    read = range.has_value();
    benchmark::DoNotOptimize(range);
  });
  require(read == (state.range(0) == 1), "read at the limit, refused beyond it");
  state.counters["rows"] = sheet_rows(state);
}
// The floor: the sheet's part inflated by libzip and parsed by pugixml alone.
void BM_SpreadsheetBareZipXml(benchmark::State& state) {
  const auto bytes = workbook(sheet_rows(state));
  measure(state, bytes, [&] {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    require(archive != nullptr, "archive opened");
    zip_file_t* part = zip_fopen(archive, "xl/worksheets/sheet1.xml", 0);
    std::string text;
    char buffer[64 * 1024];
    for (zip_int64_t n; (n = zip_fread(part, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    zip_fclose(part);
    zip_discard(archive);
    pugi::xml_document doc;
    require(static_cast<bool>(doc.load_buffer(text.data(), text.size())), "sheet parsed");
    benchmark::DoNotOptimize(doc.first_child());
  });
}

#define SIZES(name) BENCHMARK(name)->ArgName("MiB")->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)
SIZES(BM_BankCsv);
SIZES(BM_BankCsvBareSplit);
SIZES(BM_Ofx);
SIZES(BM_OfxBareTags);
SIZES(BM_CustomerCsvPreview);
SIZES(BM_CustomerCsvBareSplit);
SIZES(BM_Iif);
SIZES(BM_IifBareSplit);
BENCHMARK(BM_CustomerCsvImport)->ArgName("MiB")->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Spreadsheet)->ArgName("limits")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpreadsheetBareZipXml)->ArgName("limits")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
