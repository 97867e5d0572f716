// The bank feed's answer reader: any text is either read into records whose every transaction and
// account has its required texts, or refused with a description; it never throws or crashes.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "models/banking/simplefin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto set = velquorn::models::read_account_set(text);
  if (!set) {
    if (set.error().message.empty()) std::abort();
    return 0;
  }
  // What was read came from the text: no record can hold more than the text had.
  std::size_t lines = 0;
  for (const auto& account : set->accounts)
    if (account.transactions) lines += account.transactions->size();
  if (set->accounts.size() + lines > size) std::abort();
  return 0;
}
