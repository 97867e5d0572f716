// The import front door on any text: line splitting, the cell splitter, the preview and the
// suggestion from the header.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/csv.h"
#include "fuzz/fuzz_target.h"
#include "services/imports/data_import_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace dis = velquorn::data_import_service;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = dis::parse_import_file(text);
  if (!parsed) return 0;
  // Every preview row is as wide as the header, at most 100 are kept, and a suggestion points
  // at a header cell.
  if (parsed->rows.size() > 100 || parsed->rows.size() > parsed->total_rows) std::abort();
  for (const auto& row : parsed->rows)
    if (row.size() != parsed->headers.size()) std::abort();
  for (const auto& m : parsed->suggested_mappings)
    if (m.source_index >= parsed->headers.size() || parsed->headers[m.source_index] != m.source_header)
      std::abort();
  velquorn::csv::Reader reader(text);
  std::vector<std::string> cells;
  while (reader.next(cells).value_or(false))
    if (cells.empty()) std::abort();
  return 0;
}
