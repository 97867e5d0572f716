#pragma once
// How many cells the worksheets of an XLS workbook say they hold, read from the file's own
// records without loading any cell. FreeXL sets aside room for every cell of the size each
// worksheet declares (its DIMENSION record) as it opens the workbook, before a single cell can be
// asked for, so a few KiB that declare a sheet of 65536 rows by 256 columns cost it about 268 MB.
// The reader asks this first and refuses such a workbook without opening it.
//
// Only the container (the compound file's sector tables and directory) and the workbook stream's
// record headers are followed, each bounded by the file's size, and every sector is visited at
// most once. Where a value can be read more than one way the larger count is taken: a damaged
// file may be refused, a well-formed one is counted exactly.
#include <cstdint>
#include <optional>
#include <string_view>

namespace velquorn::xls_declared {

struct Declared {
  // The sum, over the DIMENSION records of the workbook streams, of last row times last column
  // (the room FreeXL takes).
  std::uint64_t cells = 0;
  // The workbook is damaged in a way that costs FreeXL without bound: a DIMENSION record shorter
  // than its fields, which FreeXL reads all the same from bytes that are not the record's (so the
  // room it takes cannot be told), or a workbook stream whose sector chain comes round again
  // before the stream's declared size, or a chain of sector table lists that comes round again
  // before the header's count of them (whatever the workbook stream declares).
  bool damaged = false;
};

// Nothing when the file is not a compound file with a workbook stream this can follow, which
// FreeXL then refuses or reads as it would.
std::optional<Declared> declared_cells(std::string_view file);

}  // namespace velquorn::xls_declared
