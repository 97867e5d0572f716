#pragma once
// NATURALSORT: 'Item 2' before 'Item 10', 'INV-999' before 'INV-1000', ASCII case folded.
#include <string>
#include <string_view>

struct sqlite3;

namespace velquorn::db {

// -1, 0 or 1. Digit runs compare as numbers of any length; ill-formed UTF-8 reads as U+FFFD.
int natural_compare(std::string_view a, std::string_view b) noexcept;

// The same order as a key that can be stored and indexed: natural_compare(a, b) is the sign of
// comparing natural_sort_key(a) with natural_sort_key(b) byte by byte (a key that is the start
// of another first). Equal keys are exactly the texts natural_compare calls equal.
std::string natural_sort_key(std::string_view text);

// Registers the collation, and natural_sort_key(text) as an SQL function answering the key as a
// blob (NULL for NULL), on a connection; returns SQLite's result code.
int register_natural_sort(sqlite3* conn) noexcept;

}  // namespace velquorn::db
