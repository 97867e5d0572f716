#pragma once
// OpenDocument spreadsheets of one sheet, as the page shows a report: a cell that reads as a
// figure is stored as a number beside its text, bold rows keep their weight, and the archive's
// bytes depend on the rows alone. The XML documents are written through pugixml, which escapes
// what markup needs; control characters other than tab, line feed and carriage return are
// dropped, since XML 1.0 cannot carry them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace velquorn::ods_writer {

// One spreadsheet row as the page sends it.
struct OdsRow {
  std::vector<std::string> cells;
  bool bold = false;
  friend bool operator==(const OdsRow&, const OdsRow&) = default;
};

// The value a trimmed, non-empty cell text holds when it reads as a figure ($1,234.50, (12),
// -$45, 45%); nothing when it is text (a date, N/A, 1e5, a lone hyphen).
std::optional<double> parse_cell_number(std::string_view text);

// The shortest decimal text that reads back as the same double, never with an exponent.
std::string format_cell_value(double value);

// The content.xml document of one sheet.
std::string ods_content_xml(std::string_view sheet_name, const std::vector<OdsRow>& rows);

// The whole .ods archive in memory; equal input gives byte-equal output.
Result<std::string> build_ods(std::string_view sheet_name, const std::vector<OdsRow>& rows);

}  // namespace velquorn::ods_writer
