#pragma once
// The spreadsheet import: one kind of record from a CSV text, the columns sent to fields by the
// page's mappings. The list kinds write one record per line; bills, invoices and estimates group
// their lines into documents by number (else party and date). A refused record or document is
// reported with its line number (0 for a document) and leaves nothing of itself; the rest goes on.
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
#include "services/imports/import_vocabulary.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::data_import_service {

using models::DataImportResult;
using models::ImportRowError;

// The non-empty cells of one line, by target field.
using MappedRow = std::map<std::string, std::string, std::less<>>;

// Validation "Unsupported import type: {}" and "File is empty" (and the size cap) fail the whole
// call before anything is written.
Result<DataImportResult> import_rows(db::Database& db, std::string_view entity_type,
                                     std::string_view content,
                                     const std::vector<ColumnMapping>& mappings);

// The first customer whose company name, or first name, a space and last name, is `name`
// exactly; none when there is none or the look-up fails.
std::optional<std::int64_t> find_customer_by_name(db::Database& db, std::string_view name);
// The first vendor whose company name is `name` exactly; none when there is none or the look-up fails.
std::optional<std::int64_t> find_vendor_by_company_name(db::Database& db, std::string_view name);

// The account type id a free-text type names, by the first keyword it contains; 15 (operating
// expenses) when none.
std::int64_t account_type_from_text(std::string_view text);

// The row's "opening_balance_date" when it is a date, else 31 December of last year.
std::string opening_balance_date_for_row(const MappedRow& row);

// The status a document's status cell names, by the first of the kind's words it contains.
std::string invoice_status_word(std::optional<std::string_view> cell);
std::string estimate_status_word(std::optional<std::string_view> cell);
std::string bill_status_word(std::optional<std::string_view> cell);

}  // namespace velquorn::data_import_service
