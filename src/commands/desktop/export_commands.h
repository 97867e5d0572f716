#pragma once
// Files the page composes itself: CSV text and OpenDocument spreadsheets of a report as shown.
//
// Neither command touches the company database, and in a hosted company both run on this machine
// so the file lands on the user's own disk. Both write through file_io::replace_file_contents: the
// path is checked, the file written whole beside it and renamed over it, so a failed write never
// leaves the user's earlier file emptied or half replaced. Failures reach the page as plain
// sentences.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_header.h"
#include "common/error.h"
#include "services/documents/ods_file.h"

namespace velquorn {

void register_export_commands(app::CommandTable& table);

namespace export_commands {

// One spreadsheet row as the page sends it. Keys other than these two are ignored.
using ods::OdsRow;

}  // namespace export_commands

namespace ods {
// Strict: a cell that is not a string, or `bold` that is not true or false, is refused.
void from_json(const nlohmann::json& j, OdsRow& row);
}  // namespace ods

namespace export_commands {

Status write_text_file(std::string path, std::string content);
Status write_ods_file(std::string path, std::string sheet_name, std::vector<OdsRow> rows);

}  // namespace export_commands
}  // namespace velquorn
