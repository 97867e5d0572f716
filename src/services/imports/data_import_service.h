#pragma once
// Reading an import file's text: the CSV line splitter every import shares (so a file previews
// and imports alike), the lines of a content, and the front door's answer for a chosen file (its
// header, a preview of its first rows, and the mapping a known export or the usual header words
// suggest). Pure text work: the company is not touched.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/imports/import_vocabulary.h"
#include "services/imports/import_vocabulary.h"

namespace velquorn::data_import_service {

using models::ParsedImportFile;

// An import file's text is held whole, so it is bounded like every outside file.
inline constexpr std::size_t kMaxContentBytes = std::size_t{16} << 20;

// The cells of one record. Commas separate; a double quote anywhere outside quoting opens it,
// inside it a doubled quote is one quote and a single one closes it, and a quoted line break
// (CR LF read as LF) is part of the cell; each cell is trimmed of Unicode white space after
// unquoting (an unclosed quote just runs to the end). Never fails and always gives at least one
// cell.
std::vector<std::string> parse_csv_line(std::string_view line);

// The content without one leading byte-order mark, refused beyond kMaxContentBytes.
Result<std::string_view> prepared_content(std::string_view content);

// The records of a content: split at line feeds, with a carriage return before one dropped, except
// inside a quoted cell, which holds its line breaks as spreadsheet programs write them (an address
// over two lines). A cell is quoted when a double quote begins it (after spaces); a quote inside a
// cell's text stays on its line. A quote that never closes spans nothing: from it on, the
// content splits at every line feed. A lone carriage return stays in its record, and a final
// line feed makes no extra empty record.
std::vector<std::string_view> split_records(std::string_view content);
// The file line (from 1) each of split_records' records begins on, counting the line breaks
// quoted cells hold.
std::vector<std::size_t> record_first_lines(const std::vector<std::string_view>& records);

// `cells` cut or padded with empty texts to `width`.
void fit_cells(std::vector<std::string>& cells, std::size_t width);

// Lower-cased by the full Unicode mapping, then trimmed of white space.
std::string normalise_header(std::string_view header);

// The header, up to 100 preview rows (all-empty ones dropped), the count of data lines and the
// suggestion. An empty content: Validation "File is empty".
Result<ParsedImportFile> parse_import_file(std::string_view content);

}  // namespace velquorn::data_import_service
