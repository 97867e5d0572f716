#pragma once
// Reading an import file's text: its bound, the check that every record reads (through the one
// CSV reader, so a file previews and imports alike), and the front door's answer for a chosen file (its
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

// The content without one leading byte-order mark, refused beyond kMaxContentBytes.
Result<std::string_view> prepared_content(std::string_view content);

// Every record of the content read once through the one CSV reader (common/csv.h), so a quote
// that never closes refuses the file before an import writes anything; answers the number of
// records.
Result<std::size_t> count_records(std::string_view content);

// `cells` cut or padded with empty texts to `width`.
void fit_cells(std::vector<std::string>& cells, std::size_t width);

// Lower-cased by the full Unicode mapping, then trimmed of white space.
std::string normalise_header(std::string_view header);

// The header, up to 100 preview rows (all-empty ones dropped), the count of data lines and the
// suggestion. An empty content: Validation "File is empty".
Result<ParsedImportFile> parse_import_file(std::string_view content);

}  // namespace velquorn::data_import_service
