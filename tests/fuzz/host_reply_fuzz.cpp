// What a host sends back, as this machine reads it: a greeting reads as one of the three or gives
// the sentence the user sees; a reply to request 1 gives exactly one of `ok` and `err`, an `err`
// with a textual code and message only, and a reply that cannot be trusted ends the connection.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "net/client_connection.h"
#include "net/client_session.h"
#include "support/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace client = velquorn::net::client;
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  const auto reply = client::read_reply(body, 1);
  const auto& result = reply.result;
  if (!result.is_object() || result.size() != 1) std::abort();
  if (const auto err = result.find("err"); err != result.end()) {
    if (!err->is_object() || err->size() != 2 || !(*err)["code"].is_string() || !(*err)["message"].is_string())
      std::abort();
    if (reply.transport != ((*err)["code"] == "transport")) std::abort();
  } else if (!result.contains("ok") || reply.transport) {
    std::abort();
  }

  // The same bytes as the greeting frame of a fresh connection.
  std::string frame;
  const auto n = static_cast<std::uint32_t>(size);
  frame.push_back(static_cast<char>(n >> 24));
  frame.push_back(static_cast<char>(n >> 16));
  frame.push_back(static_cast<char>(n >> 8));
  frame.push_back(static_cast<char>(n));
  frame.append(body);
  velquorn::test::MemoryStream stream(frame);
  const auto greeting = client::read_greeting(stream);
  if (!greeting && greeting.error().empty()) std::abort();
  return 0;
}
