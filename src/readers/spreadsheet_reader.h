#pragma once
// Reading the first worksheet of an outside workbook from bytes in memory: XLSX and ODS (ZIP
// archives of XML parts), and XLS (the older binary format). The format is told apart by the
// content, never by a file name.
//
// Outside files are bounded before they are parsed: the file itself, each ZIP part once inflated
// (read in pieces and stopped at the cap, whatever the archive declares), and the worksheet's
// cells. ODS rows and cells repeated by count are expanded only while they stay inside the cell
// cap, and repeats of empty rows or cells at the end of a sheet or row are dropped without being
// expanded. An XLS workbook is read by the reader of outside files, in a process of its own
// within its memory and time limits (reader_process.h).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "readers/reader_process.h"

namespace velquorn::spreadsheet {

enum class CellKind { Empty, Integer, Float, Text, Boolean, DateTime, Error };

struct Cell {
  CellKind kind = CellKind::Empty;
  std::int64_t integer = 0;
  double number = 0;
  bool boolean = false;
  std::string text;  // Text cells only
};

// The used area of a sheet (the rectangle around its non-empty cells), row by row.
struct CellRange {
  std::uint32_t first_row = 0;
  std::uint32_t last_row = 0;
  std::uint32_t first_column = 0;
  std::uint32_t last_column = 0;
  std::vector<Cell> cells;
  std::size_t width() const { return cells.empty() ? 0 : last_column - first_column + 1; }
};

struct Limits {
  std::size_t max_file_bytes = std::size_t{16} << 20;
  std::size_t max_part_bytes = std::size_t{32} << 20;
  std::size_t max_cells = 250'000;
  // The reader of XLS workbooks, a process of its own.
  reader_process::Limits process;
};

enum class Format { Unknown, Xlsx, Ods, Xls };
Format detect_format(std::string_view bytes);

struct ReadError {
  // True when the message tells the user why (the file broke one of the limits, or the reader
  // could not be started); false when it is no workbook we can read.
  bool explained = false;
  std::string message;
};

std::expected<CellRange, ReadError> read_first_sheet(std::string_view bytes,
                                                     const Limits& limits = {});

}  // namespace velquorn::spreadsheet
