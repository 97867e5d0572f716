#pragma once
// The grouped order import: a CSV export with one row per line item, the document's own details
// repeated on every row, turned into invoices, sales orders or purchase orders (one per run of rows
// sharing a value in the grouping column). The reading side touches no company; the writing side
// commits each document on its own, with its import key, so a run can be repeated (or two run at
// once) and every order is written once.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/imports/import_results.h"
#include "models/sales/invoice.h"
#include "services/imports/import_profile_service.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::data_import_service {

using models::GroupedDocument;
using models::GroupedImportResult;
using models::GroupedLine;
using models::GroupedParty;
using models::GroupedPreview;

// From a normalised column name to its 0-based position; of two equal names the later wins.
using HeaderMap = std::map<std::string, std::size_t, std::less<>>;

// Trimmed, lower-cased (full Unicode) and stripped of every space, "_" and "-".
std::string normalize_column_name(std::string_view name);
// An ISO date-time's date, a month/day/year date as YYYY-MM-DD (two-digit years in 2000s), else
// the first word unchanged.
std::string normalize_import_date(std::string_view text);
// The date normalize_import_date makes of the text when it is a real calendar day, else none.
std::optional<std::string> read_import_date(std::string_view text);
// The problem an unreadable date cell gives, naming the field and quoting the cell.
std::string unreadable_date_problem(std::string_view what, std::string_view text);

const FieldMapping* find_field_mapping(const std::vector<FieldMapping>& mappings, std::string_view field);
// The mapping's non-blank cells of the row, trimmed, joined with its separator.
std::string mapped_field_value(const std::vector<FieldMapping>& mappings, std::string_view field,
                               const HeaderMap& header, const std::vector<std::string>& row);
// The mapped text with all but digits, "-" and "." dropped, read as a number; 0 when it does not read.
double mapped_number(const std::vector<FieldMapping>& mappings, std::string_view field,
                     const HeaderMap& header, const std::vector<std::string>& row);
std::vector<models::LineAttribute> mapped_attributes(const std::vector<FieldMapping>& line_fields,
                                                     const HeaderMap& header,
                                                     const std::vector<std::string>& row);

// The documents (none marked imported) and the row counts. Whole-file refusals are Validation:
// the size cap, "The file is empty", "No columns found in the header row" and the grouping column
// missing from the header.
Result<GroupedPreview> read_grouped_documents(std::string_view content, const GroupedImportMapping& grouping);

// The key a document is remembered by: "{group_by}:{group key}", both trimmed.
std::string external_ref_key(const GroupedImportMapping& grouping, std::string_view group_key);
std::string_view grouped_kind_table(GroupedKind kind);
Result<bool> is_already_imported(db::Database& db, GroupedKind kind, std::string_view key);

// read_grouped_documents with each document's already-imported test.
Result<GroupedPreview> build_grouped_documents(db::Database& db, std::string_view content,
                                               const GroupedImportMapping& grouping);

// The ship-to lines from the party's shipping fields, none when all are blank.
std::optional<std::string> ship_to_block(const GroupedParty& party);

// Writes every document that has no problem and is not imported yet, each in a transaction of
// its own with the customer, vendor and items made for it and its import key; a refused
// document leaves nothing of itself and the rest go on. Fails only on the reading's refusals.
Result<GroupedImportResult> import_grouped_documents(db::Database& db, std::string_view content,
                                                     const GroupedImportMapping& grouping);

}  // namespace velquorn::data_import_service
