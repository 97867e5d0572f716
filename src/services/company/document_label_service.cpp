/*
 * Turns document wording into JSON text and back, with one database row per document type. A save
 * normalises the labels, serialises them and upserts the text; a load parses the text strictly,
 * falls back to the standard wording and normalises again. A reset deletes the row, which leads
 * the next load to that same fallback. The raw load, store and delete functions accept any
 * document type and don't look inside the text, while the invoice functions fix the type and
 * handle the content.
 */
#include "services/company/document_label_service.h"

#include <array>
#include <set>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "common/text.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/company/label_slots.h"
#include "models/json_io.h"
#include "services/company/company_registry_service.h"

namespace velquorn::document_label_service {

// Works on code points rather than bytes, so a multi-byte letter is mapped whole. Only white space
// starts a new word: "net-30 dAYS" becomes "Net-30 Days", and "o'NEIL" becomes "O'neil".
std::string title_case(std::string_view text) {
  std::string out;
  // Only a first estimate, since full case mappings can change the byte length; the string still
  // grows when needed.
  out.reserve(text.size());
  bool word_start = true;
  unicode::Utf8Reader reader(text);
  while (const auto c = reader.next()) {
    if (unicode::is_white_space(*c)) {
      unicode::append_utf8(out, *c);
      word_start = true;
    } else {
      out += word_start ? unicode::full_upper(*c) : unicode::full_lower(*c);
      word_start = false;
    }
  }
  return out;
}

// Each slot holds a pointer into `labels` beside its standard text, so writing through the slots
// fills the record itself.
InvoiceLabels default_invoice_labels() {
  InvoiceLabels labels;
  for (const auto& slot : models::label_slots(labels)) *slot.value = std::string(slot.standard);
  return labels;
}

// The result is a new string, so a caller may assign it back to the very string `label` views. The
// fallback is returned as given, without trimming.
std::string normalize_label(std::string_view label, std::string_view fallback) {
  const std::string_view trimmed = unicode::trim_white_space(label);
  return std::string(trimmed.empty() ? fallback : trimmed);
}

InvoiceLabels normalize_invoice_labels(InvoiceLabels labels) {
  // The slots point into the by-value parameter, which therefore must not be moved or replaced
  // until the loop is done.
  const auto slots = models::label_slots(labels);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    std::string& value = *slots[i].value;
    // Position decides the rule: the first kInvoiceCaptionCount slots are captions and never end
    // up blank if their standard text isn't, while the slots after them may stay empty. Reordering
    // the slots would change which texts may be blank.
    value = i < models::kInvoiceCaptionCount
                ? normalize_label(value, slots[i].standard)
                : std::string(unicode::trim_white_space(value));
  }
  return labels;
}

std::string invoice_labels_text(const InvoiceLabels& labels) {
  // Text that came from the page is valid UTF-8; replacing a stray byte keeps a store from
  // failing on text read back from somewhere older.
  return json(labels).dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<json> parse_stored_labels(std::string_view text) {
  // Stored text with a repeated key is ambiguous and so unreadable.
  StrictJson parsed = parse_json_without_repeated_keys(text);
  if (parsed.repeated_key) return models::input_error("the stored labels repeat a key");
  if (!parsed.value) return models::input_error("the stored labels are not JSON");
  return std::move(*parsed.value);
}

Result<InvoiceLabels> parse_invoice_labels_text(std::string_view text) {
  auto value = parse_stored_labels(text);
  if (!value) return fail(std::move(value.error()));
  InvoiceLabels labels;
  // Fields are read into a local record, so a failure part-way never hands out half-filled labels.
  if (auto r = read_input(*value, labels); !r) return fail(r.error());
  return labels;
}

// The two layers differ: an error means the read failed, while an empty optional means the type
// has no row.
Result<std::optional<std::string>> load_document_labels(db::Database& db,
                                                        std::string_view document_type) {
  auto c = db.lock();
  return db::query_one(c, "SELECT labels FROM document_labels WHERE document_type = ?1",
                       [](const db::Statement& st) { return st.get_text(0); }, document_type);
}

Status delete_document_labels(db::Database& db, std::string_view document_type) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM document_labels WHERE document_type = ?1", document_type);
}

Result<InvoiceLabels> load_invoice_labels(db::Database& db) {
  auto stored = load_document_labels(db, kInvoiceDocumentType);
  if (!stored) return fail(stored.error());
  // The defaults are replaced as a whole or not at all, so unreadable text cannot mix with them.
  InvoiceLabels labels = default_invoice_labels();
  if (*stored) {
    // Unreadable stored wording is not the printer's problem: the standard wording stands in
    // until the next save or reset replaces the row.
    if (auto parsed = parse_invoice_labels_text(**stored)) labels = std::move(*parsed);
  }
  // Normalising on load too means a blank caption in stored text still prints with its standard
  // wording.
  return normalize_invoice_labels(std::move(labels));
}

Status store_document_labels(db::Database& db, std::string_view document_type,
                             std::string_view labels_text) {
  auto c = db.lock();
  // The conflict clause depends on `document_type` being unique in the table; `excluded` is the
  // row the INSERT tried to add.
  return db::execute(c,
                     "INSERT INTO document_labels (document_type, labels, updated_at)\n"
                     "VALUES (?1, ?2, datetime('now'))\n"
                     "ON CONFLICT(document_type) DO UPDATE SET labels = excluded.labels, "
                     "updated_at = excluded.updated_at",
                     document_type, labels_text);
}

Result<InvoiceLabels> upsert_invoice_labels(db::Database& db, const InvoiceLabels& labels) {
  InvoiceLabels normal = normalize_invoice_labels(labels);
  if (auto r = store_document_labels(db, kInvoiceDocumentType, invoice_labels_text(normal)); !r)
    return fail(r.error());
  // The normalised copy is what was serialised, so it can be returned without reading the row
  // again.
  return normal;
}

Result<InvoiceLabels> restore_default_invoice_labels(db::Database& db) {
  // With the row gone instead of overwritten by the defaults, later loads follow whatever standard
  // wording the program then has.
  if (auto r = delete_document_labels(db, kInvoiceDocumentType); !r) return fail(r.error());
  return default_invoice_labels();
}

}  // namespace velquorn::document_label_service
