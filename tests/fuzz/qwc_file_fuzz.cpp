// A program's .qwc file: whatever the bytes, reading gives a file or a validation error, and a
// file read has its address and user name, and an address that passes the address rule.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "services/web_connector/qbwc_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto file = velquorn::qbwc::parse_qwc_file(text);
  if (!file) {
    if (file.error().kind != velquorn::ErrorKind::Validation) std::abort();
    return 0;
  }
  if (file->app_url.empty() || file->username.empty() || file->app_name.empty()) std::abort();
  if (velquorn::qbwc::check_app_url(file->app_url)) std::abort();
  // The same text reads the same way again.
  const auto again = velquorn::qbwc::parse_qwc_file(text);
  if (!again || again->app_url != file->app_url || again->run_every_minutes != file->run_every_minutes)
    std::abort();
  return 0;
}
