// The CSV tax-table reader: the kind decision, the bracket and flat readers and their value
// readers, on any text.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "services/payroll/state_tax_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = velquorn::state_tax_import::parse_csv_text(text, "oh", 2026);
  // A row needs at least one character of its own.
  if (parsed.rows.size() > size) std::abort();
  return 0;
}
