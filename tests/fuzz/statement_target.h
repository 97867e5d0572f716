#pragma once
// What the statement targets check of one input, as the command receives it: valid UTF-8 text
// (other inputs are not a statement the page can send), read through the reader the file name
// chooses. The reader must not fail or crash, and its answer must serialise to JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json.h"
#include "common/text.h"
#include "models/banking/bank_statement.h"
#include "services/banking/bank_import.h"

namespace velquorn::fuzz {

inline int read_statement(const std::uint8_t* data, std::size_t size, std::string_view filename) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  if (!unicode::is_valid_utf8(content)) return 0;
  const auto statement = bank_import::parse_bank_statement(content, filename);
  const json reply = statement;
  // A non-finite amount would be written as null, which the import would then refuse.
  for (const auto& line : reply["transactions"])
    if (!line["amount"].is_number()) std::abort();
  (void)reply.dump();
  return 0;
}

}  // namespace velquorn::fuzz
