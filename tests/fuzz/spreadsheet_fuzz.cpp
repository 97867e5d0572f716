// The spreadsheet reader on any bytes: XLSX, ODS and XLS told apart by content, their caps, and
// the rows turned into lines for the tax-table readers.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "services/payroll/state_tax_import.h"

// FreeXL 1.0.6 loses one small block inside freexl_open on some damaged workbooks even when
// freexl_close follows (a plain open and close of corpus/spreadsheet/freexl_lost_block.xls shows
// it). The reader closes every handle it opens; the loss is the library's, so LeakSanitizer passes
// over blocks FreeXL allocated, both here and when the test build replays the corpus.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfreexl.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto parsed = velquorn::state_tax_import::parse_tax_table_spreadsheet(bytes, "oh", 2026);
  // Every reader ends at its first error.
  if (parsed.errors.size() > 1) std::abort();
  return 0;
}
