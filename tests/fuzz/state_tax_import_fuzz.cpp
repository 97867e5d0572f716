// What import_state_tax_table reads: the parsed table as the page sends it back (JSON text read
// strictly into the record) and the brackets it would store. Input beginning with "{" is that
// text; any other input is first read as a file by the reader its name chooses (the first byte
// picks the name), and the record that reader gives goes the same way, as it does through the
// page.
#include <array>
#include <cstdlib>
#include <string_view>

#include "common/json.h"
#include "fuzz/fuzz_target.h"
#include "models/json_io.h"
#include "services/payroll/state_tax_import.h"

namespace {

namespace sti = velquorn::state_tax_import;
using velquorn::json;
using velquorn::models::ParsedTaxTableFile;

void import_record(const json& value) {
  ParsedTaxTableFile parsed;
  if (!velquorn::models::read_input(value, parsed)) return;
  const auto brackets = sti::brackets_to_store(parsed);
  if (brackets.size() > parsed.rows.size()) std::abort();
  for (const auto& b : brackets)
    if (b.bracket_order < 1 || b.filing_status.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.starts_with('{')) {
    const auto request = velquorn::parse_json_without_repeated_keys(input);
    if (request.value) import_record(*request.value);
    return 0;
  }
  if (input.empty()) return 0;
  static constexpr std::array<std::string_view, 6> kNames = {
      "table.csv", "table.xlsx", "table.xls", "table.ods", "table.pdf", "table.txt"};
  const auto file = sti::parse_tax_table_file(input.substr(1), kNames[data[0] % kNames.size()],
                                              "oh", 2026);
  if (!file) {
    if (file.error().message.empty()) std::abort();
    return 0;
  }
  // The reply the page receives and sends back; text that is not UTF-8 cannot make that trip.
  try {
    import_record(json::parse(json(*file).dump()));
  } catch (const json::exception&) {
  }
  return 0;
}
