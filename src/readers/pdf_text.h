#pragma once
// The whole text of an outside PDF document, read from bytes in memory: every page's text in
// page order, pages separated by a line feed. Failures are short sentences for the caller to
// place inside its own message.
//
// A compressed PDF can unpack to far more than its size (a few hundred KiB to gigabytes), so the
// document is read by the reader of outside files in a process of its own (reader_process.h):
// within its memory and time limits, and with at most kMaxTextBytes of text taken back.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "readers/reader_process.h"

namespace velquorn::pdf_text {

inline constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxTextBytes = std::size_t{16} << 20;

std::expected<std::string, std::string> extract(std::string_view bytes,
                                                const reader_process::Limits& limits = {});

}  // namespace velquorn::pdf_text
