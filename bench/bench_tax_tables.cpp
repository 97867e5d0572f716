// Reading outside tax-table files: 5 MiB workbooks of 100,000 cells in each format and a
// 200-page PDF (time per read, and the peak memory a read adds), and the refusals of a ZIP bomb
// (one part of 1 GiB) and of an ODS whose row repeats 2^20 times, which must come within 100 ms
// and 64 MiB.
//
// The peak memory of one read is measured in a child process of its own: its highest resident
// size (getrusage) less what it held before reading, plus the rise of any process the read
// started (the XLS reader's). The files are made once per run by
// tax_table_files.py (openpyxl, odfpy, xlwt) beside this source, into the scratch folder.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "bench_support.h"
#include "services/documents/pdf_service.h"
#include "services/payroll/state_tax_import.h"

namespace velquorn::bench {
namespace {

namespace sti = state_tax_import;

const std::filesystem::path& files_dir() {
  static const std::filesystem::path dir = [] {
    // Files made by an earlier run may be named instead of made again.
    if (const char* made = std::getenv("VELQUORN_TAX_TABLE_FILES")) return std::filesystem::path(made);
    auto d = scratch_dir() / "tax_table_files";
    // Beside this source; `make bench` runs the programs from the checkout's root.
    std::filesystem::path script = std::filesystem::path(__FILE__).parent_path() / "tax_table_files.py";
    if (!std::filesystem::exists(script)) script = "bench/tax_table_files.py";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + d.string() + "'";
    require(std::system(command.c_str()) == 0, "tax_table_files.py could not make the files");
    return d;
  }();
  return dir;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  require(static_cast<bool>(in), "a benchmark file is missing");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string pdf_pages(int pages) {
  auto ctx = pdf_service::new_document("State withholding");
  for (int p = 0; p < pages; ++p) {
    if (p > 0) pdf_service::new_page(ctx);
    float y = 270;
    for (int line = 0; line < 40; ++line, y -= 6) {
      const auto text = fmt::format("${},000 to ${},000 {}.{}% of the excess over ${},000", p + line,
                                    p + line + 1, 1 + line % 9, line % 10, p + line);
      pdf_service::draw_text(pdf_service::current_layer(ctx), text, 9, 15, y, ctx.font);
    }
  }
  auto bytes = pdf_service::finish_document(std::move(ctx));
  require(static_cast<bool>(bytes), "the PDF could not be drawn");
  return *bytes;
}

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `read` once in a child process; answers the KiB its peak resident size rose by.
template <class Read>
double peak_added_kib(Read read) {
  int pipe_fds[2];
  require(::pipe(pipe_fds) == 0, "no pipe");
  const pid_t child = ::fork();
  require(child >= 0, "no fork");
  if (child == 0) {
    const long before = resident_kib();
    read();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    long added = usage.ru_maxrss - before;
    // The XLS reader leaves FreeXL to a process of its own, which is alive while this one holds
    // what it sent: its rise counts too (its resident size starts from this process's at fork).
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    if (children.ru_maxrss > before) added += children.ru_maxrss - before;
    (void)!::write(pipe_fds[1], &added, sizeof added);
    ::_exit(0);
  }
  long added = 0;
  (void)!::read(pipe_fds[0], &added, sizeof added);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<double>(added);
}

void report_file(benchmark::State& state, const std::string& bytes, double peak_kib) {
  state.counters["file_MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
  state.counters["peak_added_MiB"] = peak_kib / 1024;
}

void BM_ReadWorkbook(benchmark::State& state, const char* name, std::size_t want_rows) {
  const std::string bytes = read_file(files_dir() / name);
  for (auto _ : state) {
    auto parsed = sti::parse_tax_table_spreadsheet(bytes, "OH", 2026);
    require(parsed.errors.empty() && parsed.rows.size() == want_rows, name);
    benchmark::DoNotOptimize(parsed);
  }
  report_file(state, bytes, peak_added_kib([&] { (void)sti::parse_tax_table_spreadsheet(bytes, "OH", 2026); }));
  report_count(state, "cells", 100'000.0 * static_cast<double>(state.iterations()));
}
BENCHMARK_CAPTURE(BM_ReadWorkbook, xlsx, "large.xlsx", 9'999)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWorkbook, ods, "large.ods", 9'999)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWorkbook, xls, "large.xls", 9'999)->Unit(benchmark::kMillisecond);

void BM_ReadPdf200Pages(benchmark::State& state) {
  const std::string bytes = pdf_pages(200);
  for (auto _ : state) {
    auto parsed = sti::extract_tax_table_from_pdf(bytes, "OH", 2026);
    require(parsed.errors.empty() && !parsed.rows.empty(), "the PDF gave no rows");
    benchmark::DoNotOptimize(parsed);
  }
  report_file(state, bytes, peak_added_kib([&] { (void)sti::extract_tax_table_from_pdf(bytes, "OH", 2026); }));
}
BENCHMARK(BM_ReadPdf200Pages)->Unit(benchmark::kMillisecond);

// Refusals: the time of one refusal and the memory it adds, checked against 100 ms and 64 MiB.
// The fastest refusal of the run is the one checked, so a busy machine's pauses do not count.
void BM_Refuse(benchmark::State& state, const char* name, const char* error) {
  const std::string bytes = read_file(files_dir() / name);
  auto fastest = std::chrono::steady_clock::duration::max();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto parsed = sti::parse_tax_table_spreadsheet(bytes, "OH", 2026);
    fastest = std::min(fastest, std::chrono::steady_clock::now() - start);
    require(parsed.errors.size() == 1 && parsed.errors[0] == error, name);
  }
  state.counters["fastest_ms"] = std::chrono::duration<double, std::milli>(fastest).count();
  require(fastest < std::chrono::milliseconds(100), "a refusal took 100 ms or more");
  const double peak = peak_added_kib([&] { (void)sti::parse_tax_table_spreadsheet(bytes, "OH", 2026); });
  require(peak < 64 * 1024, "a refusal took 64 MiB or more");
  report_file(state, bytes, peak);
}
BENCHMARK_CAPTURE(BM_Refuse, zip_bomb_1GiB_part, "bomb.xlsx",
                  "The part xl/workbook.xml is larger than 32 MiB once unpacked.")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Refuse, ods_rows_repeated_2pow20, "repeats.ods",
                  "The worksheet has more than 250000 cells.")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velquorn::bench
