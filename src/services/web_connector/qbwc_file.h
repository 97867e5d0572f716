#pragma once
// A program's Web Connector file (.qwc): what it names (the program, its service address, the
// user name, how often to call), and the rule for the addresses the program may connect to.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "models/web_connector/qwc_file.h"

namespace velquorn::qbwc {

inline constexpr std::string_view kDefaultAppName = "Web Connector app";
// A .qwc file names one service in a handful of short fields; anything far larger is not one, and
// is refused before it is read.
inline constexpr std::size_t kMaxQwcBytes = 64 * 1024;

// Whether the program may connect to `url`: https to any host, plain http only to this computer
// (localhost, 127.0.0.1 or ::1), never with a user name or password in the address. The address
// is judged as the HTTP client will read it, so "http://localhost:80@elsewhere/" is the host
// "elsewhere". Gives the refusal for the user, quoting `url` as given.
std::optional<std::string> check_app_url(std::string_view url);

// The text of a .qwc file. Refusals are validation errors: over kMaxQwcBytes, not the file's XML,
// or a field longer than common/text_limits allows.
Result<models::QwcFile> parse_qwc_file(std::string_view content);

}  // namespace velquorn::qbwc
