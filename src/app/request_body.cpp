#include "app/request_body.h"

#include <fmt/format.h>

#include <utility>

namespace velquorn::app {

Result<std::variant<json, std::string>> payload_from_body(std::string_view content_type,
                                                          std::string_view body) {
  using Payload = std::variant<json, std::string>;
  if (content_type.starts_with("application/octet-stream")) return Payload(std::string(body));
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return Payload(json::object());
  auto parsed = parse_json_without_repeated_keys(body);
  if (!parsed.value)
    return fail(AppError::validation(fmt::format("invalid JSON body: {}", parsed.problem)));
  return Payload(std::move(*parsed.value));
}

}  // namespace velquorn::app
