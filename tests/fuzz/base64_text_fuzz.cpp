// The forgiving base64 of outside files: any text either decodes within its bound or is refused
// with its one message.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "services/payroll/state_tax_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto bytes = velquorn::state_tax_import::decode_base64_text(text);
  if (bytes && bytes->size() > size) std::abort();
  if (!bytes && bytes.error().message != "Invalid base64 character") std::abort();
  return 0;
}
