// Outside files read whole, each beside a bare parse of the same bytes: a bank CSV, an OFX
// statement, a customer CSV (its front-door preview and its import into a company) and an IIF
// file, each at two sizes to show how time and memory grow, and a spreadsheet at its cell limit
// and at twice it (refused). Memory is the growth of the process's peak resident size during one
// call (the kernel's high-water mark reset before it, freed heap handed back first), so it counts
// the C libraries' allocations (libzip, pugixml, SQLite) as well as ours.
//
// Beside each reader, the whole command the page calls with the same file ("Command" in the
// name): the call's JSON text as the page sends it (the file inside it as a JSON string, a
// workbook as base64) read as the loopback server reads a request body, run by the program's
// dispatcher over the whole command table and answered as the reply's text. The JSON text is made
// before the measure, as a request's body has arrived before it is read; the reply is dropped
// once it is made. The imports that write a file's records into the books (customers, IIF) are
// measured as commands too, each call into a company of its own.
//
// The other two ways a call reaches the program are measured reading a call with a whole file in
// it, beside the library's own strict reading of the same text: the desktop window's message and
// the frame a signed-in machine sends its host.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>
#include <zip.h>

#include "app/commands.h"
#include "app/dispatcher.h"
#include "app/request_body.h"
#include "bench_support.h"
#include "boundary/wire.h"
#include "common/base64.h"
#include "common/json.h"
#include "common/json_depth.h"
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

// The program's command table and dispatcher over a company of its own, made once.
class Commands {
 public:
  static Commands& get() {
    static Commands commands("commands.db");
    return commands;
  }
  // A company of its own, for a command that writes the file's records into it.
  explicit Commands(const char* company) : table_(app::build_command_table()) {
    states_.manage<db::Database>(std::shared_ptr<db::Database>(bench::open_company(company)));
    dispatcher_ = std::make_unique<app::Dispatcher>(table_, states_);
  }

  // Calls `name` with `body` (the call's arguments as JSON text) and answers the reply, which the
  // measure drops: its size in bytes, or stops the run when the call is refused and `refused` is
  // not the refusal expected.
  std::size_t call(const std::string& name, std::string_view body, const char* refused = nullptr,
                   bool served = false) {
    auto payload = app::payload_from_body("application/json", body);
    require(payload.has_value(), "the call's JSON text read");
    app::CommandCall c;
    c.name = name;
    c.payload = std::move(*payload);
    std::promise<app::CommandReply> answered;
    auto reply = answered.get_future();
    c.respond = [&answered](app::CommandReply r) { answered.set_value(std::move(r)); };
    std::size_t passed = 0;
    if (served) {
      const auto dropped = [&passed](std::string_view piece) {
        passed += piece.size();
        return true;
      };
      require(dispatcher_->dispatch_command(std::move(c), dropped), "the command found");
    } else {
      require(dispatcher_->dispatch_command(std::move(c)), "the command found");
    }
    const app::CommandReply got = reply.get();
    if (refused) {
      if (got.ok || got.body.find(refused) == std::string::npos) fmt::print(stderr, "{}: {:.300}\n", name, got.body);
      require(!got.ok && got.body.find(refused) != std::string::npos, "refused as expected");
    } else {
      if (!got.ok) fmt::print(stderr, "{}: {:.300}\n", name, got.body);
      require(got.ok, "the command answered");
    }
    return passed + got.body.size();
  }

 private:
  app::CommandTable table_;
  app::StateRegistry states_;
  std::unique_ptr<app::Dispatcher> dispatcher_;
};

// Measures one whole call of `name` with the JSON text `body` made of a file of `file_bytes`.
// `served` ("Served" in the name) gives the call an outlet for its reply as the loopback server
// does, which drops each piece handed on as the server does once it is sent; the reply's size
// counts the pieces.
void measure_command(benchmark::State& state, const std::string& name, const std::string& body,
                     std::size_t file_bytes, const char* refused = nullptr, bool served = false) {
  auto& commands = Commands::get();
  long most = 0;
  std::size_t reply = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const long before = reset_peak_kib();
    state.ResumeTiming();
    reply = commands.call(name, body, refused, served);
    state.PauseTiming();
    most = std::max(most, bench::status_kib("VmHWM:") - before);
    state.ResumeTiming();
  }
  state.counters["file_MiB"] = static_cast<double>(file_bytes) / (1 << 20);
  state.counters["body_MiB"] = static_cast<double>(body.size()) / (1 << 20);
  state.counters["reply_MiB"] = static_cast<double>(reply) / (1 << 20);
  state.counters["peak_MiB"] = static_cast<double>(most) / 1024;
}

// The same for a command that writes the file into the books: each call into a new company, made
// and closed outside the time and the measure.
void measure_writing_command(benchmark::State& state, const std::string& name, const std::string& body,
                             std::size_t file_bytes) {
  long most = 0;
  std::size_t reply = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto commands = std::make_unique<Commands>(
        fmt::format("{}-{}-{}.db", name, state.range(0), round++).c_str());
    const long before = reset_peak_kib();
    state.ResumeTiming();
    reply = commands->call(name, body);
    state.PauseTiming();
    most = std::max(most, bench::status_kib("VmHWM:") - before);
    commands.reset();
    state.ResumeTiming();
  }
  state.counters["file_MiB"] = static_cast<double>(file_bytes) / (1 << 20);
  state.counters["body_MiB"] = static_cast<double>(body.size()) / (1 << 20);
  state.counters["reply_MiB"] = static_cast<double>(reply) / (1 << 20);
  state.counters["peak_MiB"] = static_cast<double>(most) / 1024;
}

std::size_t target_bytes(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)) << 20; }

// A statement of about the bytes the benchmark's argument names, at the generators' bytes a line
// (about 62 a CSV row and 150 an OFX block; the file's own size is reported).
std::string bank_csv(const benchmark::State& state) { return bench::bank_csv_text(static_cast<int>(target_bytes(state) / 62)); }
std::string ofx_file(const benchmark::State& state) { return bench::bank_ofx_text(static_cast<int>(target_bytes(state) / 150)); }

// A customer list of at most `bytes` (within the import's bound at 16 MiB), 20 bytes a row as the
// measured 405,899-row file had.
std::string customer_csv(std::size_t bytes) {
  std::string out = "company_name,email\n";
  for (int i = 0;; ++i) {
    const std::string row = fmt::format("C{},c{}@x.test\n", i, i);
    if (out.size() + row.size() > bytes) break;
    out += row;
  }
  return out;
}

// An IIF file of at most `bytes` (within the import's bound at 16 MiB): customers, then two-line
// invoices.
std::string iif_file(std::size_t bytes) {
  std::string out = "!CUST\tNAME\n";
  for (int i = 0; i < 200; ++i) out += fmt::format("CUST\tCustomer {}\n", i);
  out += "!TRNS\tTRNSTYPE\tDATE\tACCNT\tNAME\tAMOUNT\tDOCNUM\n!SPL\tTRNSTYPE\tDATE\tACCNT\tNAME\tAMOUNT\tDOCNUM\n!ENDTRNS\n";
  for (int i = 0;; ++i) {
    const std::string invoice = fmt::format(
        "TRNS\tINVOICE\t{:02}/{:02}/2024\tAccounts Receivable\tCustomer {}\t{}.00\t{}\n"
        "SPL\tINVOICE\t{:02}/{:02}/2024\tSales\tCustomer {}\t-{}.00\t{}\nENDTRNS\n",
        1 + i % 12, 1 + i % 28, i % 200, 10 + i % 900, i, 1 + i % 12, 1 + i % 28, i % 200, 10 + i % 900, i);
    if (out.size() + invoice.size() > bytes) break;
    out += invoice;
  }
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

void BM_BankCsvCommand(benchmark::State& state) {
  const auto text = bank_csv(state);
  measure_command(state, "parse_bank_file", json{{"content", text}, {"filename", "statement.csv"}}.dump(), text.size());
}

void BM_BankCsvCommandServed(benchmark::State& state) {
  const auto text = bank_csv(state);
  measure_command(state, "parse_bank_file", json{{"content", text}, {"filename", "statement.csv"}}.dump(), text.size(),
                  nullptr, true);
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

void BM_OfxCommand(benchmark::State& state) {
  const auto text = ofx_file(state);
  measure_command(state, "parse_bank_file", json{{"content", text}, {"filename", "statement.qfx"}}.dump(), text.size());
}

void BM_OfxCommandServed(benchmark::State& state) {
  const auto text = ofx_file(state);
  measure_command(state, "parse_bank_file", json{{"content", text}, {"filename", "statement.qfx"}}.dump(), text.size(),
                  nullptr, true);
}

void BM_CustomerCsvPreview(benchmark::State& state) {
  const auto text = customer_csv(target_bytes(state));
  measure(state, text, [&] {
    auto parsed = dis::parse_import_file(text);
    require(parsed.has_value(), "customer file previewed");
    benchmark::DoNotOptimize(parsed->total_rows);
  });
}
void BM_CustomerCsvPreviewCommand(benchmark::State& state) {
  const auto text = customer_csv(target_bytes(state));
  measure_command(state, "parse_import_file", json{{"content", text}}.dump(), text.size());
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
// The whole import as the page calls it: the call's JSON text read, every row written as a
// customer, and the reply.
void BM_CustomerCsvImportCommand(benchmark::State& state) {
  const auto text = customer_csv(target_bytes(state));
  const json mappings = json::array({{{"source_index", 0}, {"source_header", "company_name"}, {"target_field", "company_name"}},
                                     {{"source_index", 1}, {"source_header", "email"}, {"target_field", "email"}}});
  measure_writing_command(state, "execute_import",
                          json{{"entityType", "customers"}, {"content", text}, {"mappings", mappings}}.dump(), text.size());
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
void BM_IifPreviewCommand(benchmark::State& state) {
  const auto text = iif_file(target_bytes(state));
  measure_command(state, "preview_iif_import", json{{"content", text}, {"options", json::object()}}.dump(), text.size());
}
void BM_IifPreviewCommandServed(benchmark::State& state) {
  const auto text = iif_file(target_bytes(state));
  measure_command(state, "preview_iif_import", json{{"content", text}, {"options", json::object()}}.dump(), text.size(),
                  nullptr, true);
}
// The whole import as the page calls it, every name the file uses made where the books lack it.
void BM_IifImportCommand(benchmark::State& state) {
  const auto text = iif_file(target_bytes(state));
  const json options{{"create_missing_accounts", true}, {"create_missing_customers", true},
                     {"create_missing_vendors", true}, {"create_missing_items", true}};
  measure_writing_command(state, "run_iif_import", json{{"content", text}, {"options", options}}.dump(), text.size());
}
void BM_IifBareSplit(benchmark::State& state) {
  const auto text = iif_file(target_bytes(state));
  measure(state, text, [&] { benchmark::DoNotOptimize(bare_split(text, '\t')); });
}

// The desktop window's page sends a call as one JSON text, {"cmd": name, "args": {...}}, which
// the window reads into the call's name and arguments before the call runs; the library's own
// strict reading of the same text beside it (which the window used to do, then copying the
// arguments out).
std::string window_message(const benchmark::State& state) {
  const auto text = bank_csv(state);
  return json{{"cmd", "parse_bank_file"}, {"args", {{"content", text}, {"filename", "statement.csv"}}}}.dump();
}
void BM_WindowMessage(benchmark::State& state) {
  const auto message = window_message(state);
  measure(state, message, [&] {
    auto call = app::read_window_message(message);
    require(call.readable, "the window's message read");
    benchmark::DoNotOptimize(call.args);
  });
}
void BM_WindowMessageLibraryParse(benchmark::State& state) {
  const auto message = window_message(state);
  measure(state, message, [&] {
    auto parsed = parse_json_nested_at_most(message, kMaxJsonDepth + 1);
    require(parsed.value.has_value(), "the window's message read");
    json args = parsed.value->at("args");
    benchmark::DoNotOptimize(args);
  });
}

// A machine signed in to a host sends a call as a frame, {"id", "command", "args"}, which the host
// reads into the request its operation runs with; the library's strict reading of the same frame
// beside it.
std::string hosted_request(const benchmark::State& state) {
  const auto text = bank_csv(state);
  return json{{"id", 1}, {"command", "parse_bank_file"}, {"args", {{"content", text}, {"filename", "statement.csv"}}}}.dump();
}
void BM_HostedRequest(benchmark::State& state) {
  const auto frame = hosted_request(state);
  measure(state, frame, [&] {
    auto request = boundary::wire::read_boundary_request(frame);
    require(request.has_value(), "the host's request read");
    benchmark::DoNotOptimize(request->args);
  });
}
void BM_HostedRequestLibraryParse(benchmark::State& state) {
  const auto frame = hosted_request(state);
  measure(state, frame, [&] {
    auto parsed = parse_json_without_repeated_keys(frame);
    require(parsed.value.has_value(), "the host's request read");
    benchmark::DoNotOptimize(parsed.value);
  });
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

// An ODS workbook of the same rows as workbook(rows), in content.xml's one table.
std::string ods_workbook(int rows) {
  std::string content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
      "<table:table table:name=\"S\">";
  for (int r = 1; r <= rows; ++r)
    content += fmt::format(
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Customer {0}</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"{0}\"><text:p>{0}</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"{1}.25\"><text:p>{1}.25</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>Springfield</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"0.04\"><text:p>0.04</text:p></table:table-cell>"
        "</table:table-row>",
        r, r % 1000);
  content += "</table:table></office:spreadsheet></office:body></office:document-content>";
  const zip::Entry entries[] = {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                {"content.xml", content}};
  auto archive = zip::write_archive(entries);
  require(archive.has_value(), "ODS workbook written");
  return std::move(*archive);
}

// The rows of a sheet at the reader's cell limit, then of twice as many rows (refused at the limit).
int sheet_rows(const benchmark::State& state) {
  return static_cast<int>(spreadsheet::Limits{}.max_cells / 5 * static_cast<std::size_t>(state.range(0)));
}

void run_spreadsheet(benchmark::State& state, const std::string& bytes, int rows) {
  bool read = false;
  measure(state, bytes, [&] {
    auto range = spreadsheet::read_first_sheet(bytes);
    read = range.has_value();
    benchmark::DoNotOptimize(range);
  });
  require(read == (state.range(0) == 1), "read at the limit, refused beyond it");
  state.counters["rows"] = rows;
}
void BM_Spreadsheet(benchmark::State& state) { run_spreadsheet(state, workbook(sheet_rows(state)), sheet_rows(state)); }
// ODS rows are three times as long as XLSX rows, so twice the limit would pass the part's own
// bound (32 MiB unpacked) and be refused before a row is read: the sheet beyond the limit has a
// fifth more rows (the argument is in percent of the limit).
int ods_rows(const benchmark::State& state) {
  return static_cast<int>(spreadsheet::Limits{}.max_cells / 5 * static_cast<std::size_t>(state.range(0)) / 100);
}
void BM_Ods(benchmark::State& state) {
  bool read = false;
  const auto bytes = ods_workbook(ods_rows(state));
  measure(state, bytes, [&] {
    auto range = spreadsheet::read_first_sheet(bytes);
    read = range.has_value();
    benchmark::DoNotOptimize(range);
  });
  require(read == (state.range(0) == 100), "read at the limit, refused beyond it");
  state.counters["rows"] = ods_rows(state);
}

// The floor: the sheet's part inflated by libzip and parsed by pugixml alone.
void bare_zip_xml(benchmark::State& state, const std::string& bytes, const char* part_name) {
  measure(state, bytes, [&] {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    require(archive != nullptr, "archive opened");
    zip_file_t* part = zip_fopen(archive, part_name, 0);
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
void BM_SpreadsheetBareZipXml(benchmark::State& state) {
  bare_zip_xml(state, workbook(sheet_rows(state)), "xl/worksheets/sheet1.xml");
}
void BM_OdsBareZipXml(benchmark::State& state) { bare_zip_xml(state, ods_workbook(ods_rows(state)), "content.xml"); }

// A state's tax table sent up as a workbook of `rows` rows (its argument, in thousands): the page
// sends its bytes as base64. Beyond the cell limit the reply is the table's refusal in its errors.
void workbook_command(benchmark::State& state, const std::string& bytes) {
  const std::string body =
      json{{"bytesBase64", base64::encode(bytes)}, {"stateCode", "CA"}, {"taxYear", 2024}}.dump();
  measure_command(state, "parse_state_tax_excel_bytes", body, bytes.size());
  state.counters["rows"] = static_cast<double>(state.range(0)) * 1000;
}
void BM_SpreadsheetCommand(benchmark::State& state) {
  workbook_command(state, workbook(static_cast<int>(state.range(0)) * 1000));
}
void BM_OdsCommand(benchmark::State& state) {
  workbook_command(state, ods_workbook(static_cast<int>(state.range(0)) * 1000));
}

#define SIZES(name) BENCHMARK(name)->ArgName("MiB")->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)
// The bank files and IIF also at the readers' 16 MiB bound, where the 100 MB ceiling applies.
#define TO_BOUND(name) SIZES(name)->Arg(16)
TO_BOUND(BM_BankCsv);
TO_BOUND(BM_BankCsvBareSplit);
TO_BOUND(BM_BankCsvCommand);
TO_BOUND(BM_BankCsvCommandServed);
TO_BOUND(BM_Ofx);
TO_BOUND(BM_OfxBareTags);
TO_BOUND(BM_OfxCommand);
TO_BOUND(BM_OfxCommandServed);
SIZES(BM_CustomerCsvPreview);
SIZES(BM_CustomerCsvBareSplit);
SIZES(BM_CustomerCsvPreviewCommand);
BENCHMARK(BM_CustomerCsvImportCommand)->ArgName("MiB")->Arg(1)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
TO_BOUND(BM_Iif);
TO_BOUND(BM_IifBareSplit);
TO_BOUND(BM_IifPreviewCommand);
TO_BOUND(BM_IifPreviewCommandServed);
BENCHMARK(BM_IifImportCommand)->ArgName("MiB")->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
TO_BOUND(BM_WindowMessage);
TO_BOUND(BM_WindowMessageLibraryParse);
TO_BOUND(BM_HostedRequest);
TO_BOUND(BM_HostedRequestLibraryParse);
BENCHMARK(BM_CustomerCsvImport)->ArgName("MiB")->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Spreadsheet)->ArgName("limits")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpreadsheetBareZipXml)->ArgName("limits")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ods)->ArgName("percent")->Arg(100)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OdsBareZipXml)->ArgName("percent")->Arg(100)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpreadsheetCommand)->ArgName("krows")->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OdsCommand)->ArgName("krows")->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
