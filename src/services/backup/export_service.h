#pragma once
// The books taken out as plain files: which tables may leave at all, their row counts, one table as
// CSV text, every table as one JSON document, and a copy of the whole database at a path the user
// chose.
//
// A table leaves only when its name equals an entry of a fixed, compiled-in list; that name alone
// is ever put into SQL text. Settings, sign-in, connection and device tables are not on the list,
// and the few secret columns of listed tables (an employee's bank and tax numbers) are left out of
// every export, so an export holds no password, key, hash or connection address.
//
// Failures are plain sentences for the user (AppError::other).
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/backup/backup.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::export_service {

using models::TableRowCount;

// The 114 table names that may be exported, in their stored order.
std::span<const std::string_view> export_allow_list();

// The tables of the open database that are on the list, in ascending byte order of name. A
// failure while stepping ends the list with what was read.
Result<std::vector<std::string>> list_exportable_tables(db::Database& db);

// "Table '{name}' is not in the allowed export list" unless the name equals a list entry exactly.
Status ensure_table_exportable(std::string_view name);

Result<std::int64_t> count_table_rows(db::Database& db, std::string_view name);

// Every exportable table with its count; a count that fails shows 0.
std::vector<TableRowCount> exportable_table_counts(db::Database& db);

// The twelve kinds of record the export screen sums up, in its order; a count that fails shows 0.
std::vector<TableRowCount> export_summary(db::Database& db);

// Where an export's text goes, piece by piece as it is written.
using PutText = std::function<Status(std::string_view)>;

// The table as CSV: a header of column names, then one line per row, each line ended by a line
// feed. A text that a spreadsheet would run as a formula (beginning with =, +, -, @, a tab or a
// carriage return) is written behind an apostrophe; numbers stay numbers. Written to `put` in
// pieces of bounded size as the rows are read, or gathered into one text.
Status write_table_csv(db::Database& db, std::string_view name, const PutText& put);
// `text` (UTF-8) escaped as the inside of a JSON string, added to `out`: a text written in pieces
// becomes one JSON string piece by piece.
void append_json_string_body(std::string& out, std::string_view text);
Result<std::string> build_table_csv(db::Database& db, std::string_view name);

// `path` with "." and `extension` added when its file name has no extension of its own (a name
// whose only dot comes first, such as ".backup", has none).
std::string with_default_extension(std::string_view path, std::string_view extension);

enum class DocumentLayout { compact, indented };

// Every exportable table as one JSON document, written as text while the tables are read (the
// books of a large company never exist as a tree): "version", "app_version", "exported_at", then
// one array of row objects per table in name order. Read in one read of the file, beside the
// company's work, so the document is one consistent picture of the books at the time it gives.
// Written to `put` in pieces of bounded size, or gathered into one text.
Status write_export_document(db::Database& db, DocumentLayout layout, const PutText& put);
Result<std::string> build_export_document(db::Database& db, DocumentLayout layout);

// What `produce` writes, piece by piece, saved at `path` as save_export_text saves a text: the
// file is never whole in memory.
Status save_export_pieces(std::string_view path, const std::function<Status(const PutText&)>& produce);

// `text` written to `path` whole, replacing a file the user chose there only once the new one is
// complete; "Couldn't save {path}: {reason}" on failure.
Status save_export_text(std::string_view path, std::string_view text);

// A copy of the open company at `backup_path`, proved sound before it takes that name. No
// extension is added and no folder made; a file already there is never written over unless it is
// empty.
Status create_database_backup(db::Database& db, const std::string& backup_path);

}  // namespace velquorn::export_service
