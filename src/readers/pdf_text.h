#pragma once
// The whole text of an outside PDF document, read from bytes in memory: every page's text in
// page order, pages separated by a line feed. Failures are short sentences for the caller to
// place inside its own message.
//
// A compressed PDF can unpack to far more than its size (a few hundred KiB to gigabytes), so the
// document is read by the reader of outside files in a process of its own (reader_process.h):
// within its memory and time limits, and with at most kMaxTextBytes of text taken back.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "readers/reader_process.h"

namespace velquorn::pdf_text {

inline constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxTextBytes = std::size_t{16} << 20;

// The PDF reader sizes its table of objects by what the document declares (a trailer's or a
// cross-reference stream's /Size, a table's subsection ranges, each "N G obj" header), and the
// repair of a damaged document then walks that whole table for every word of a broken stream:
// a 1 KiB file declaring 30 million objects costs seconds and a gigabyte. A document is refused
// when it declares more objects than a file of its size can hold.
inline constexpr std::uint64_t kObjectsBeyondSize = 4096;
// The largest of the counts above, read from the document's bytes as they stand (names with
// #-escapes decoded); 0 when it declares none.
std::uint64_t declared_objects(std::string_view bytes);
// The most objects a document of that many bytes may declare: one a byte, and a few thousand
// besides for the smallest files.
constexpr std::uint64_t most_objects(std::size_t bytes) { return kObjectsBeyondSize + bytes; }

std::expected<std::string, std::string> extract(std::string_view bytes,
                                                const reader_process::Limits& limits = {});

}  // namespace velquorn::pdf_text
