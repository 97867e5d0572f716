// What import_bank_transactions reads: the statement's lines as the page sends them back (a JSON
// list read strictly into records), and, for input that is no JSON list, the statement readers
// reached by a name that neither ends in .csv nor .ofx/.qfx, where the content alone chooses the
// reader (the csv and ofx targets name their reader). Every line read must make the trip back.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/text.h"
#include "fuzz/fuzz_target.h"
#include "models/banking/bank_statement.h"
#include "models/json_io.h"
#include "services/banking/bank_import.h"

namespace {

using velquorn::json;
using velquorn::models::ParsedTransaction;

// Whether the import reads the list; each element is one line.
bool import_lines(const json& value) {
  std::vector<ParsedTransaction> lines;
  if (!velquorn::models::read_input(value, lines)) return false;
  if (lines.size() != value.size()) std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.starts_with('[')) {
    const auto request = velquorn::parse_json_without_repeated_keys(input);
    if (request.value) (void)import_lines(*request.value);
    return 0;
  }
  if (!velquorn::unicode::is_valid_utf8(input)) return 0;
  const auto statement = velquorn::bank_import::parse_bank_statement(input, "download.txt");
  const json reply = statement;
  if (!import_lines(json::parse(reply["transactions"].dump()))) std::abort();
  return 0;
}
