// The CSV statement reader, chosen by the file name (content holding "<OFX>" still goes to the
// OFX reader, as it does for the page).
#include "fuzz/fuzz_target.h"
#include "fuzz/statement_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return velquorn::fuzz::read_statement(data, size, "statement.csv");
}
