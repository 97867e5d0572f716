#pragma once
// OpenDocument spreadsheets of a report as the page shows it: one sheet, a row per line, figures
// kept as numbers where the cell's text reads as one. The XML goes through pugixml, which escapes
// every text and attribute value; the writer only drops what XML 1.0 cannot carry at all.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace velquorn::ods {

struct OdsRow {
  std::vector<std::string> cells;
  bool bold = false;
  friend bool operator==(const OdsRow&, const OdsRow&) = default;
};

// The value a trimmed, non-empty cell text holds when it reads as a figure ($1,234.50, (12),
// -$45, 45%); nothing when it is text (a date, N/A, 1e5, a lone hyphen).
std::optional<double> parse_cell_number(std::string_view text);

// The text with the control characters XML 1.0 cannot carry dropped (tab, line feed and carriage
// return stay).
std::string xml_safe_text(std::string_view text);

// The shortest decimal text that reads back as the same double, never with an exponent.
std::string format_cell_value(double value);

// The content.xml document of one sheet.
std::string ods_content_xml(std::string_view sheet_name, std::span<const OdsRow> rows);

// The whole .ods archive in memory; equal input gives byte-equal output.
Result<std::string> build_ods(std::string_view sheet_name, std::span<const OdsRow> rows);

}  // namespace velquorn::ods
