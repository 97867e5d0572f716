#pragma once
// Files the page composes itself: CSV text and OpenDocument spreadsheets of a report as shown.
//
// Neither command touches the company database, and in a hosted company both run on this machine
// so the file lands on the user's own disk. Both write through file_io::replace_file_contents: the
// path is checked, the file written whole beside it and renamed over it, so a failed write never
// leaves the user's earlier file emptied or half replaced. Failures reach the page as plain
// sentences.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace velquorn::app {
class CommandTable;
}

namespace velquorn {

void register_export_commands(app::CommandTable& table);

namespace export_commands {

// One spreadsheet row as the page sends it. Keys other than these two are ignored.
struct OdsRow {
  std::vector<std::string> cells;
  bool bold = false;
  friend bool operator==(const OdsRow&, const OdsRow&) = default;
};

// Strict: a cell that is not a string, or `bold` that is not true or false, is refused.
void from_json(const nlohmann::json& j, OdsRow& row);

// The value a trimmed, non-empty cell text holds when it reads as a figure ($1,234.50, (12),
// -$45, 45%); nothing when it is text (a date, N/A, 1e5, a lone hyphen).
std::optional<double> parse_cell_number(std::string_view text);

// XML character escaping; control characters other than tab, line feed and carriage return are
// dropped, since XML 1.0 cannot carry them.
std::string escape_xml(std::string_view text);

// The shortest decimal text that reads back as the same double, never with an exponent.
std::string format_cell_value(double value);

// The content.xml document of one sheet.
std::string ods_content_xml(std::string_view sheet_name, const std::vector<OdsRow>& rows);

// The whole .ods archive in memory; equal input gives byte-equal output.
Result<std::string> build_ods(std::string_view sheet_name, const std::vector<OdsRow>& rows);

Status write_text_file(std::string path, std::string content);
Status write_ods_file(std::string path, std::string sheet_name, std::vector<OdsRow> rows);

}  // namespace export_commands
}  // namespace velquorn
