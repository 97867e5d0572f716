#pragma once
// The arguments of a call that arrives as a request body.
#include <string>
#include <string_view>
#include <variant>

#include "common/error.h"
#include "common/json.h"

namespace velquorn::app {

// The loopback server's POST /ipc/<name>: the bytes themselves when the content type is
// "application/octet-stream", an empty object for an empty body, else the body read as one
// strict JSON document by parse_json_without_repeated_keys (no repeated key, nested at most
// kMaxJsonDepth deep). The result goes into CommandCall::payload. The refusal's message is
// "invalid JSON body: " and why.
Result<std::variant<json, std::string>> payload_from_body(std::string_view content_type,
                                                          std::string_view body);

// What the desktop window's page sends, {"cmd": name, "args": {...}} as JSON text, read as
// strictly as the loopback server reads a body (the arguments nested at most as deep). Not
// `readable` when it is no such call; `refusal` then says why when the words are more exact than
// the window's own.
struct WindowMessage {
  bool readable = false;
  std::string name;
  json args = json::object();
  std::string refusal;
};
WindowMessage read_window_message(std::string_view text);

}  // namespace velquorn::app
