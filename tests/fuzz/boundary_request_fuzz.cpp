// A request frame from a signed-in client: it reads as a request or is refused with a
// description; a request read writes back to one with the same id, command and arguments, and
// any value it carries can be sent back in a reply that reads again.
#include <cstdlib>
#include <string_view>

#include "boundary/wire.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace wire = velquorn::boundary::wire;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto request = wire::read_boundary_request(body);
  if (!request) {
    if (request.error().empty()) std::abort();
    const std::string reply = wire::write_boundary_reply(0, std::unexpected(wire::invalid_request(request.error())));
    if (!wire::read_boundary_reply(reply)) std::abort();
    return 0;
  }
  if (request->args_fault && !request->args.is_null()) std::abort();
  auto again = wire::read_boundary_request(wire::write_boundary_request(*request));
  if (!again || again->id != request->id || again->command != request->command) std::abort();
  if (again->args != request->args) std::abort();
  auto reply = wire::read_boundary_reply(wire::write_boundary_reply(request->id, request->args));
  if (!reply || reply->id != request->id || !reply->outcome) std::abort();
  return 0;
}
