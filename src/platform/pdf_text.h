#pragma once
// The whole text of an outside PDF document, read from bytes in memory: every page's text in
// page order, pages separated by a line feed. Failures are short sentences for the caller to
// place inside its own message.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace velquorn::pdf_text {

inline constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

std::expected<std::string, std::string> extract(std::string_view bytes);

}  // namespace velquorn::pdf_text
