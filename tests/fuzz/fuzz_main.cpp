// libFuzzer's entry into the fuzz targets, all of them in one program: run as `fuzz_<target>` (a
// link the build makes for each) or with VELQUORN_FUZZ_TARGET=<target>, it hands every input to
// that target's entry point, renamed velquorn_fuzz_<target> when it was compiled. An unknown or
// missing name stops it at once, so a mistyped target cannot run as another. Outside files go to
// the reader's code in process rather than to its program (reader_in_process.h).
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/reader_in_process.h"
#include "fuzz/target_table.h"
#include "readers/reader_stand_in.h"
#include "services/banking/register_rules.h"

namespace {

velquorn::fuzz::EntryPoint chosen = nullptr;

// The target a program name "…/fuzz_<target>" names, or the environment's.
std::string_view wanted_target(const char* program) {
  if (const char* named = std::getenv("VELQUORN_FUZZ_TARGET"); named && *named) return named;
  std::string_view name = program ? program : "";
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.starts_with("fuzz_")) name.remove_prefix(5);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string_view wanted = wanted_target(*argc > 0 ? (*argv)[0] : nullptr);
  const auto* target = velquorn::fuzz::find_target(wanted);
  if (!target) {
    std::fprintf(stderr, "no fuzz target named \"%.*s\": run it as fuzz_<target> or set VELQUORN_FUZZ_TARGET\n",
                 static_cast<int>(wanted.size()), wanted.data());
    std::exit(2);
  }
  chosen = target->run;
  // As the program's start sets them, before a target opens a company.
  velquorn::bank_register_service::use_register_rules();
  velquorn::reader_process::answer_with(&velquorn::fuzz::read_in_process);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return chosen(data, size);
}
