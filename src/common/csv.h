#pragma once
// CSV text as spreadsheet programs and banks write it, read one record at a time and written one
// cell at a time. Every reader of comma-separated text in the program goes through this one, so a
// file splits the same way whichever import reads it.
//
// Reading: commas separate cells and a line feed ends a record (a carriage return just before it
// goes with it; a lone one is text). A cell whose first character other than spaces and tabs is
// a double quote is quoted: inside it a doubled quote is one quote, commas and line breaks are
// text (a quoted CR LF reads as LF), and a single quote closes it; anything after the closing
// quote up to the next comma is kept as written. A quote inside an unquoted cell is text. A
// byte-order mark at the very start is dropped, and a final line feed makes no empty record after
// it. A quote that is never closed, or a record longer than its bound, is refused with the file
// line it begins on: the reader never guesses where such a record ends.
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace velquorn::csv {

// The longest record the reader takes by default: as much as an import file may hold, so only a
// stream without a size of its own meets it.
inline constexpr std::size_t kMostRecordBytes = std::size_t{16} << 20;

struct ReadOptions {
  // Each cell trimmed of Unicode white space after unquoting (quoted spaces too), as every import
  // reads its cells.
  bool trim = true;
  std::size_t most_record_bytes = kMostRecordBytes;
};

class Reader {
 public:
  // Reads `bytes` in place: they must outlive the reader.
  explicit Reader(std::string_view bytes, ReadOptions options = {});
  // Reads the stream in pieces, holding no more than a piece and the record being read.
  explicit Reader(std::istream& in, ReadOptions options = {});

  // The next record's cells into `cells` (its old contents replaced; at least one cell, an empty
  // line giving one empty cell). False once every record has been read.
  Result<bool> next(std::vector<std::string>& cells);

  // The file line (from 1) the record last read begins on.
  std::size_t line() const noexcept { return record_line_; }

 private:
  // At least `n` unread bytes in the window when the content holds them.
  bool have(std::size_t n);
  void skip_byte_order_mark();

  std::istream* in_ = nullptr;
  std::string piece_;  // a stream's bytes not yet read
  std::string_view window_;
  std::size_t at_ = 0;
  bool started_ = false;
  std::size_t next_line_ = 1;
  std::size_t record_line_ = 0;
  ReadOptions options_;
};

// True for the one cell of an empty line (or of a line of white space, trimmed).
bool blank(const std::vector<std::string>& cells);

// The cells joined by `separator`, as a message or a word search shows a row.
std::string joined(const std::vector<std::string>& cells, std::string_view separator);

// --- writing -------------------------------------------------------------------------------------

enum class Formulas {
  kept,     // the text as it is
  guarded,  // a cell a spreadsheet would run as a formula (=, +, -, @, tab or CR first) gets a ' before it
};

// One cell onto `out`: quoted when it holds a comma, a quote or a line feed, its quotes doubled.
// A lone carriage return stays bare: the reader above takes it as text, and the table exports are
// read by programs that expect their cells written that way.
void append_cell(std::string& out, std::string_view text, Formulas formulas = Formulas::kept);

// One record onto `out`: its cells separated by commas and ended by a line feed.
void append_record(std::string& out, const std::vector<std::string>& cells,
                   Formulas formulas = Formulas::kept);

}  // namespace velquorn::csv
