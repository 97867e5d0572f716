#pragma once
// State withholding tables from outside files: the downloadable CSV templates, the reading of
// CSV text, spreadsheets (XLSX, XLS, ODS) and PDF publications into a ParsedTaxTableFile, and
// the store step that turns a parsed file into the state's table and brackets.
//
// The readers touch no database, so a client machine of a hosted company runs them itself. They
// never refuse a file for its content: what is wrong comes back in the record's errors (which
// block the import) and warnings (which never do). Outside files are capped at 16 MiB before
// anything is decoded or parsed.
//
// CSV text is read as common/csv reads it (quoted cells may hold commas). Leading lines whose
// first cell starts with "#" are passed over before the first line is taken, so the
// program's own templates, used as downloaded, read as their comments say.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/payroll/tax_tables.h"
#include "readers/spreadsheet_reader.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::state_tax_import {

using models::ParsedTaxTableFile;
using models::ParsedTaxTableRow;
using models::TaxTableImportResult;

inline constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

inline constexpr std::string_view kUnsupportedFormat =
    "Unsupported file format. Please use CSV, XLSX, XLS, ODS, or PDF.";
inline constexpr std::string_view kCannotOpenWorkbook =
    "Could not open file as Excel (xlsx, xls) or ODS format";

std::string_view select_tax_table_template(models::StateTaxType kind);

// The record every reader starts from.
ParsedTaxTableFile start_record(std::string_view state_code, std::int32_t tax_year);

// Reads `content` by the file name's ending: CSV text, or base64 of a workbook or PDF. Refused
// (with a plain sentence) only for an unsupported name or undecodable base64.
Result<ParsedTaxTableFile> parse_tax_table_file(std::string_view content,
                                                std::string_view filename,
                                                std::string_view state_code,
                                                std::int32_t tax_year);

ParsedTaxTableFile parse_csv_text(std::string_view content, std::string_view state_code,
                                  std::int32_t tax_year);

// `lines` begins with the header row; each row is its cells, trimmed.
void read_bracket_rows(std::span<const std::vector<std::string>> lines, ParsedTaxTableFile& file);
void read_flat_rate(std::span<const std::vector<std::string>> lines, ParsedTaxTableFile& file);
std::optional<double> parse_rate_value(std::string_view text);

// The forgiving base64 of outside files (common/base64's decode_forgiving, capped at 16 MiB).
Result<std::string> decode_base64_text(std::string_view text);

ParsedTaxTableFile parse_tax_table_spreadsheet(std::string_view bytes, std::string_view state_code,
                                               std::int32_t tax_year);
// The sheet's rows, each its cells' texts, read as a CSV file's rows are.
void read_worksheet_rows(const spreadsheet::CellRange& range, ParsedTaxTableFile& file);
std::string cell_text(const spreadsheet::Cell& cell);

ParsedTaxTableFile extract_tax_table_from_pdf(std::string_view bytes, std::string_view state_code,
                                              std::int32_t tax_year);
// The PDF heuristics on text already extracted (also what the extractor's caller runs).
void read_pdf_text(std::string_view text, ParsedTaxTableFile& file);

// The brackets a bracketed record stores: the rows with a rate, under their filing status in the
// stored words (a row without one keeps the status before it, "single" at first), numbered from 1
// in each run of one status.
std::vector<models::StateTaxBracket> brackets_to_store(const ParsedTaxTableFile& parsed);

// Stores the table and, for a bracketed file with rows, replaces its brackets, all in one
// transaction: a failing bracket leaves the table and its old brackets as they were. A record
// carrying errors stores nothing and answers success false.
Result<TaxTableImportResult> save_parsed_state_tax_table(db::Database& db,
                                                         const ParsedTaxTableFile& parsed);

}  // namespace velquorn::state_tax_import
