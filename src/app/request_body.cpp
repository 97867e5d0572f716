/*
 * Turns the raw text of a call into its arguments, with one depth-limited JSON parser behind both
 * entry points; a body that fails to parse comes back as an error, a bad message as a result left
 * unreadable.
 */
#include "app/request_body.h"

#include <fmt/format.h>

#include <utility>

#include "common/json_depth.h"
#include "common/json_long_texts.h"

namespace velquorn::app {

Result<std::variant<json, std::string>> payload_from_body(std::string_view content_type,
                                                          std::string_view body) {
  using Payload = std::variant<json, std::string>;
  // Tested before the blank check, so an empty or all-whitespace upload stays bytes instead of
  // becoming an empty object.
  if (content_type.starts_with("application/octet-stream")) return Payload(std::string(body));
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return Payload(json::object());
  auto parsed = parse_json_setting_long_texts_apart(body, kMaxJsonDepth);
  if (!parsed.value)
    return fail(AppError::validation(fmt::format("invalid JSON body: {}", parsed.problem)));
  return Payload(std::move(*parsed.value));
}

WindowMessage read_window_message(std::string_view text) {
  WindowMessage out;
  // The message wraps the arguments in one object more than a body does.
  auto parsed = parse_json_setting_long_texts_apart(text, kMaxJsonDepth + 1);
  // The words give the limit for the arguments alone, one less than the limit parsed with.
  if (refused_as_too_deep(parsed, kMaxJsonDepth + 1))
    out.refusal = fmt::format("The page sent a call whose arguments hold {}.", json_words::too_deep(kMaxJsonDepth));
  if (!parsed.value) return out;
  json& m = *parsed.value;
  auto cmd = m.find("cmd");
  if (cmd == m.end() || !cmd->is_string()) return out;
  auto a = m.find("args");
  // Absent or null arguments leave the default empty object; a list or text, as in
  // {"cmd":"x","args":[1]}, leaves the message unreadable and its name empty.
  if (a == m.end() || a->is_null()) {
    out.readable = true;
  } else if (a->is_object()) {
    out.readable = true;
    // Moved, not copied: the arguments may hold a whole file.
    out.args = std::move(*a);
  }
  if (out.readable) out.name = cmd->get<std::string>();
  return out;
}

}  // namespace velquorn::app
