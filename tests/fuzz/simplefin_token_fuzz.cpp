// A pasted setup token: any text either decodes to well-formed UTF-8 no longer than the text, or
// is refused with one of the two token messages.
#include <cstdlib>
#include <string_view>

#include "common/text.h"
#include "fuzz/fuzz_target.h"
#include "models/banking/simplefin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto address = velquorn::models::decode_setup_token(text);
  if (address) {
    if (address->size() > size || !velquorn::unicode::is_valid_utf8(*address)) std::abort();
    return 0;
  }
  const auto& message = address.error().message;
  if (!message.starts_with("Invalid setup token: ") &&
      !message.starts_with("Invalid setup token encoding: "))
    std::abort();
  return 0;
}
