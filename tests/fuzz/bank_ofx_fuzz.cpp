// The OFX/QFX statement reader, chosen by the file name.
#include "fuzz/fuzz_target.h"
#include "fuzz/statement_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return velquorn::fuzz::read_statement(data, size, "statement.qfx");
}
