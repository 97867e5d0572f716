#pragma once
// NATURALSORT: 'Item 2' before 'Item 10', 'INV-999' before 'INV-1000', ASCII case folded.
#include <string_view>

struct sqlite3;

namespace velquorn::db {

// -1, 0 or 1. Digit runs compare as numbers of any length; ill-formed UTF-8 reads as U+FFFD.
int natural_compare(std::string_view a, std::string_view b) noexcept;

// Registers the collation on a connection; returns SQLite's result code.
int register_natural_sort(sqlite3* conn) noexcept;

}  // namespace velquorn::db
