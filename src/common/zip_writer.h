#pragma once
// ZIP archives made in memory through libzip, for the documents that are ZIP containers (the
// OpenDocument spreadsheet of an export).
//
// Every entry carries the same fixed time, 1980-01-01 00:00 (the earliest a ZIP can state), and
// no extra field, so the bytes depend on the entries alone: the same entries give a
// byte-identical archive whenever they are written, and an export can be compared with the last.
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::zip {

enum class Method { Stored, Deflated };

struct Entry {
  std::string_view name;  // the path inside the archive, "/" between folders
  std::string_view data;
  Method method = Method::Deflated;
};

// The archive of the entries, in the order given (a format that wants one entry first, stored,
// gets it so). A failure is Other with libzip's reason; no entries at all is Other "A ZIP archive
// needs at least one entry" (libzip writes nothing for an empty archive).
Result<std::string> write_archive(std::span<const Entry> entries);

}  // namespace velquorn::zip
