// A first frame from an unknown machine: it reads as one of the two hellos or is refused with a
// description, and a hello read is written back to a text that reads as the same hello.
#include <cstdlib>
#include <string_view>

#include "boundary/wire.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace wire = velquorn::boundary::wire;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto hello = wire::read_client_hello(body);
  if (!hello) {
    if (hello.error().empty()) std::abort();
    return 0;
  }
  const std::string text = wire::write_client_hello(*hello);
  auto again = wire::read_client_hello(text);
  if (!again || wire::write_client_hello(*again) != text) std::abort();
  return 0;
}
