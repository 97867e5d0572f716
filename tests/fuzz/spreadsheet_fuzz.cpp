// The spreadsheet reader on any bytes: XLSX, ODS and XLS told apart by content, their caps, and
// the rows turned into lines for the tax-table readers.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "services/payroll/state_tax_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto parsed = velquorn::state_tax_import::parse_tax_table_spreadsheet(bytes, "oh", 2026);
  // Every reader ends at its first error.
  if (parsed.errors.size() > 1) std::abort();
  return 0;
}
