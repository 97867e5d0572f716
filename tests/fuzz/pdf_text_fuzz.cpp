// The PDF text wrapper and the tax-table heuristics on its text, on any bytes.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "services/payroll/state_tax_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto parsed = velquorn::state_tax_import::extract_tax_table_from_pdf(bytes, "oh", 2026);
  // Every reader ends at its first error.
  if (parsed.errors.size() > 1) std::abort();
  return 0;
}
