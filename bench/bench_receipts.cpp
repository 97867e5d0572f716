// The receipt inbox's hot paths: the searches of a receipt's text on growing amounts of text (they
// should grow linearly: compare the times per byte), and a 10 MB receipt uploaded through the
// loopback server as the page sends it (a JSON array of byte values), with the server's memory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/commands.h"
#include "app/setup.h"
#include "common/base64.h"
#include "bench_server.h"
#include "bench_support.h"
#include "services/purchases/receipt_ocr_service.h"

using namespace velquorn;

namespace {

// Receipt-like text of about `bytes` bytes: item lines with amounts, keyword lines near the end,
// and no date until the last line, so every search reads all of it.
std::string receipt_text(std::size_t bytes) {
  std::string text = "*** 123 ***\n";
  int n = 0;
  while (text.size() < bytes) {
    text += "ITEM " + std::to_string(n % 997) + " x 2 @ $" + std::to_string(n % 500) + "." +
            std::to_string(10 + n % 90) + "  ref 12-34 / 56\n";
    ++n;
  }
  text += "Subtotal 123.45\nTotal: 130.00\nMar 5, 2024\n";
  return text;
}

void BM_ReceiptHeuristics(benchmark::State& state) {
  const std::string text = receipt_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(receipt_ocr_service::extract_vendor_name(text));
    benchmark::DoNotOptimize(receipt_ocr_service::extract_total_amount(text));
    benchmark::DoNotOptimize(receipt_ocr_service::extract_receipt_date(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReceiptHeuristics)
    ->RangeMultiplier(4)
    ->Range(16 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

bench::Served& server() {
  static bench::Served* served = [] {
    const auto root = bench::scratch_dir() / "receipts-data";
    std::filesystem::create_directories(root / "company");
    return new bench::Served(app::build_command_table(), [root](app::StateRegistry& states) {
      auto set_up = app::setup_app_in(states, root / "company", root);
      bench::require(set_up.has_value(), "set-up");
    });
  }();
  return *served;
}

// One 10 MB upload per iteration: the time of the call, and the server's resident size before
// and at its high-water mark while the uploads ran.
void BM_Serve_Upload10MB(benchmark::State& state) {
  constexpr std::size_t kBytes = 10u * 1000 * 1000;
  std::string bytes(kBytes, '\0');
  for (std::size_t i = 0; i < kBytes; ++i) bytes[i] = static_cast<char>((i * 131) % 256);
  // The store keeps only what its content shows to be an image: the bytes begin as a PNG does.
  bytes.replace(0, 8, std::string("\x89PNG\r\n\x1a\n", 8));
  const std::string body = R"({"originalName":"scan.png","mimeType":"image/png","fileDataBase64":")" +
                           base64::encode(bytes) + "\"}";
  bench::Served& s = server();
  bench::Connection conn(s.port(), s.cookie());
  bench::require(conn.call("get_pending_receipts_count", "{}") == 200, "warm-up call");
  const long before = bench::status_kib("VmRSS:");
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  for (auto _ : state) {
    std::string answer;
    if (conn.call("upload_receipt", body, &answer) != 200) {
      state.SkipWithError(("upload_receipt: " + answer.substr(0, 200)).c_str());
      return;
    }
  }
  state.counters["body_MiB"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
  state.counters["before_MiB"] = static_cast<double>(before) / 1024.0;
  state.counters["peak_MiB"] = static_cast<double>(bench::status_kib("VmHWM:")) / 1024.0;
  state.counters["after_MiB"] = static_cast<double>(bench::status_kib("VmRSS:")) / 1024.0;
}
BENCHMARK(BM_Serve_Upload10MB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
