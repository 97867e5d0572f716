#pragma once
// The bytes of a whole file as a command takes them from the page, and as it answers them: base64
// text. A list of byte
// values, the form they once took, costs some fifty bytes of memory per byte in the JSON reader
// before any command could refuse it; a text costs four thirds of a byte, and its length alone says
// how large the file is, so an oversized file is refused before anything is decoded.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "common/base64.h"
#include "common/error.h"
#include "common/json.h"

namespace velquorn::file_bytes {

// The largest file the program takes in or keeps (attachments, receipts, outside files read for
// import): the reader of PDF text takes no more.
inline constexpr std::size_t kMaxBytes = std::size_t{16} << 20;
// The longest base64 text of such a file.
inline constexpr std::size_t kMaxBase64 = base64::encoded_size(kMaxBytes);

inline constexpr std::string_view kTooLarge = "The file is larger than 16 MB, the most Velquorn keeps";

// The bytes of canonical base64 text (common/base64's strict decode). Text longer than a file of
// kMaxBytes needs is refused with kTooLarge (a Validation error) before it is looked at.
inline Result<std::string> from_base64(std::string_view text) {
  if (text.size() > kMaxBase64) return fail(AppError::validation(std::string(kTooLarge)));
  return base64::decode(text);
}

// A file's bytes as a command argument: a text is always taken, and holds the bytes or why it
// gives none, which the command answers as it stands (an Other error: the page shows the words
// alone). Anything but a text is refused as an argument of the wrong type.
struct FileBytes {
  Result<std::string> bytes = std::string();
  // Once decoded, its base64 text is emptied in the call's payload (app/command_calls.h).
  using payload_text_emptied_once_read = void;
};
// Decodes straight from the JSON text, which is never copied.
inline void from_json(const json& j, FileBytes& file) {
  if (!j.is_string()) (void)j.get<std::string>();  // the library's own type error
  file.bytes = from_base64(j.get_ref<const std::string&>());
  if (!file.bytes) file.bytes = fail(AppError::other(std::move(file.bytes.error().message)));
}

// A file's bytes as a command answers them (a download, a drawn document): written as base64
// text, the same form the host's operations answer and the page sends bytes in.
struct Download {
  std::string bytes;
  // The bytes travel as one base64 text, which is what the page reads.
  static constexpr bool travels_as_text = true;
};
inline void to_json(json& j, const Download& file) { j = base64::encode(file.bytes); }

// Drawn bytes as a download, or the drawing's failure as it stands.
inline Result<Download> as_download(Result<std::string> bytes) {
  if (!bytes) return fail(std::move(bytes.error()));
  return Download{std::move(*bytes)};
}

}  // namespace velquorn::file_bytes
