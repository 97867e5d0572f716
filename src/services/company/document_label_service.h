#pragma once
// The wording printed on documents, one JSON text per document type in `document_labels`: the
// invoice's `InvoiceLabels` under "invoice" (the giving statements keep their own row, "giving").
// A missing row means the standard wording.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "models/company/document_labels.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::document_label_service {

using models::InvoiceLabels;
using models::InvoiceLabelsArgs;
using models::LabelSlot;

inline constexpr std::string_view kInvoiceDocumentType = "invoice";

// Stored wording text as JSON, refusing a key given twice and anything but white space after the
// value.
Result<json> parse_stored_labels(std::string_view text);

InvoiceLabels default_invoice_labels();

// The first character of the text and of every word (after any Unicode white space) in upper
// case, every other character in lower case, by the full mappings ("ß" at a word's start gives
// "SS"); white space is kept as it is.
std::string title_case(std::string_view text);

// The label without leading and trailing Unicode white space, or the default when nothing is left.
std::string normalize_label(std::string_view label, std::string_view fallback);

// Every caption through normalize_label with its default; intro and footer only trimmed.
// Normalising a normalised record changes nothing.
InvoiceLabels normalize_invoice_labels(InvoiceLabels labels);

// The JSON form's compact text.
std::string invoice_labels_text(const InvoiceLabels& labels);

// Reads stored text by the same rules, refusing also a key given twice and anything but white
// space after the value.
Result<InvoiceLabels> parse_invoice_labels_text(std::string_view text);

// The stored `labels` text of a document type, or none without a row.
Result<std::optional<std::string>> load_document_labels(db::Database& db,
                                                        std::string_view document_type);
// Creates or replaces a document type's row in one statement. Writes no audit entry.
Status store_document_labels(db::Database& db, std::string_view document_type,
                             std::string_view labels_text);
// Removes a document type's row; a missing row is no error. Writes no audit entry.
Status delete_document_labels(db::Database& db, std::string_view document_type);

// The invoice wording ready to print: the stored record, or the defaults when there is no row or
// its text cannot be read (silently), always normalised. Fails only when the read fails.
Result<InvoiceLabels> load_invoice_labels(db::Database& db);

// Normalises, stores the record whole under "invoice" (creating or replacing the row) and answers
// exactly what was stored.
Result<InvoiceLabels> upsert_invoice_labels(db::Database& db, const InvoiceLabels& labels);

// Deletes the "invoice" row and answers the default record.
Result<InvoiceLabels> restore_default_invoice_labels(db::Database& db);

}  // namespace velquorn::document_label_service
