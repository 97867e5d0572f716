/*
 * Turns text and rows sent by the page into files on disk, and offers both operations as commands.
 * A spreadsheet goes through three steps: the JSON rows are decoded strictly into OdsRow values,
 * an archive is built from them in memory, and the finished archive goes to the file writer. Plain
 * text goes to the writer directly.
 */
#include "commands/desktop/export_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/file_io.h"
#include "common/text.h"
#include "services/documents/ods_file.h"

namespace velquorn {

namespace ods {

void from_json(const nlohmann::json& j, OdsRow& row) {
  using nlohmann::detail::type_error;
  if (!j.is_object()) throw type_error::create(302, "a row must be an object", &j);
  const auto cells = j.find("cells");
  if (cells == j.end()) throw nlohmann::detail::out_of_range::create(403, "key 'cells' not found", &j);
  if (!cells->is_array()) throw type_error::create(302, "cells must be a list", &j);
  // Filled aside and moved into the target last, so a throw part way through leaves the caller's
  // row unchanged.
  OdsRow out;
  out.cells.reserve(cells->size());
  for (const auto& cell : *cells) {
    if (!cell.is_string()) throw type_error::create(302, "every cell must be a string", &j);
    const auto& text = cell.get_ref<const std::string&>();
    // A JSON string value can hold arbitrary bytes, so passing is_string does not prove the text
    // is UTF-8.
    if (!unicode::is_valid_utf8(text))
      throw type_error::create(316, "a cell is not valid UTF-8", &j);
    out.cells.push_back(text);
  }
  // A missing key keeps the default of OdsRow; a present null is refused, since null is not a
  // boolean.
  if (const auto bold = j.find("bold"); bold != j.end()) {
    if (!bold->is_boolean()) throw type_error::create(302, "bold must be true or false", &j);
    out.bold = bold->get<bool>();
  }
  row = std::move(out);
}

}  // namespace ods

namespace export_commands {

Status write_text_file(std::string path, std::string content) {
  return file_io::replace_file_contents(path, content);
}

Status write_ods_file(std::string path, std::string sheet_name, std::vector<OdsRow> rows) {
  auto archive = ods::build_ods(sheet_name, rows);
  // A failed build returns before the path is used, so a file already there stays untouched.
  if (!archive) return fail(archive.error());
  return file_io::replace_file_contents(path, *archive);
}

}  // namespace export_commands

void register_export_commands(app::CommandTable& table) {
  using namespace export_commands;
  using namespace registering;
  // File writes wait on the disk: they run on the task pool, never on the page's thread.
  constexpr auto Async = app::CommandKind::Async;
  table.add("write_text_file", {Area::none, Effect::local}, Async, &write_text_file,
            arg<std::string>("path"), arg<LongText>("content"));
  table.add("write_ods_file", {Area::none, Effect::local}, Async, &write_ods_file,
            arg<std::string>("path"), arg<std::string>("sheetName"),
            arg<std::vector<OdsRow>>("rows"));
}

}  // namespace velquorn
