#include "services/company/document_label_service.h"

#include <array>
#include <set>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "common/text.h"
#include "db/database.h"
#include "db/one_row.h"
#include "db/execute.h"
#include "models/json_io.h"
#include "services/company/company_registry_service.h"

namespace velquorn::document_label_service {

namespace {

struct Field {
  std::string_view key;
  std::string InvoiceLabels::*member;
  std::string_view standard;
};

// In the record's order, which is also the order of the JSON keys and of the array form.
constexpr std::array<Field, 14> kFields = {{
    {"title", &InvoiceLabels::title, "INVOICE"},
    {"number", &InvoiceLabels::number, "Invoice #"},
    {"date", &InvoiceLabels::date, "Invoice Date"},
    {"due_date", &InvoiceLabels::due_date, "Due Date"},
    {"bill_to", &InvoiceLabels::bill_to, "Bill To"},
    {"ship_to", &InvoiceLabels::ship_to, "Ship To"},
    {"subtotal", &InvoiceLabels::subtotal, "Subtotal"},
    {"total", &InvoiceLabels::total, "Total"},
    {"amount_paid", &InvoiceLabels::amount_paid, "Amount Paid"},
    {"balance_due", &InvoiceLabels::balance_due, "Balance Due"},
    {"notes", &InvoiceLabels::notes, "Notes"},
    {"terms", &InvoiceLabels::terms, "Terms & Conditions"},
    {"intro", &InvoiceLabels::intro, ""},
    {"footer", &InvoiceLabels::footer, ""},
}};
constexpr std::size_t kCaptionCount = 12;  // the fields before intro and footer

}  // namespace

std::string title_case(std::string_view text) {
  std::string out;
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

InvoiceLabels default_invoice_labels() {
  InvoiceLabels labels;
  for (const auto& f : kFields) labels.*f.member = std::string(f.standard);
  return labels;
}

std::string normalize_label(std::string_view label, std::string_view fallback) {
  const std::string_view trimmed = unicode::trim_white_space(label);
  return std::string(trimmed.empty() ? fallback : trimmed);
}

InvoiceLabels normalize_invoice_labels(InvoiceLabels labels) {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    std::string& value = labels.*kFields[i].member;
    value = i < kCaptionCount
                ? normalize_label(value, kFields[i].standard)
                : std::string(unicode::trim_white_space(value));
  }
  return labels;
}

void to_json(json& j, const InvoiceLabels& labels) {
  j = json::object();
  for (const auto& f : kFields) j[std::string(f.key)] = labels.*f.member;
}

std::string invoice_labels_text(const InvoiceLabels& labels) {
  // Text that came from the page is valid UTF-8; replacing a stray byte keeps a store from
  // failing on text read back from somewhere older.
  return json(labels).dump(-1, ' ', false, json::error_handler_t::replace);
}

Status read_label_slots(const json& value, std::span<const LabelSlot> slots) {
  for (const auto& slot : slots) *slot.value = std::string(slot.standard);
  if (value.is_array()) {
    if (value.size() > slots.size())
      return models::input_error(
          fmt::format("invalid length {}, expected at most {} labels", value.size(), slots.size()));
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto r = models::read_input(value[i], *slots[i].value); !r)
        return models::input_error(fmt::format("element {}: {}", i, r.error().message));
    }
    return {};
  }
  if (!value.is_object())
    return models::input_error(json_words::expected_found("an object of labels", value));
  models::FieldReader reader(value);
  for (const auto& slot : slots) reader.defaulted(slot.key, *slot.value, std::string(slot.standard));
  return reader.status();
}

Result<json> parse_stored_labels(std::string_view text) {
  // Stored text with a repeated key is ambiguous and so unreadable.
  StrictJson parsed = parse_json_without_repeated_keys(text);
  if (parsed.repeated_key) return models::input_error("the stored labels repeat a key");
  if (!parsed.value) return models::input_error("the stored labels are not JSON");
  return std::move(*parsed.value);
}

namespace {

std::vector<LabelSlot> slots_of(InvoiceLabels& labels) {
  std::vector<LabelSlot> slots;
  for (const auto& f : kFields) slots.push_back({f.key, &(labels.*f.member), f.standard});
  return slots;
}

}  // namespace

Status read_input(const json& value, InvoiceLabels& out) {
  InvoiceLabels labels;
  if (auto r = read_label_slots(value, slots_of(labels)); !r) return r;
  out = std::move(labels);
  return {};
}

void from_json(const json& value, InvoiceLabels& out) {
  models::throw_if_failed(read_input(value, out));
}

Result<InvoiceLabels> parse_invoice_labels_text(std::string_view text) {
  auto value = parse_stored_labels(text);
  if (!value) return fail(std::move(value.error()));
  InvoiceLabels labels;
  if (auto r = read_input(*value, labels); !r) return fail(r.error());
  return labels;
}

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
  InvoiceLabels labels = default_invoice_labels();
  if (*stored) {
    // Unreadable stored wording is not the printer's problem: the standard wording stands in
    // until the next save or reset replaces the row.
    if (auto parsed = parse_invoice_labels_text(**stored)) labels = std::move(*parsed);
  }
  return normalize_invoice_labels(std::move(labels));
}

Status store_document_labels(db::Database& db, std::string_view document_type,
                             std::string_view labels_text) {
  auto c = db.lock();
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
  return normal;
}

Result<InvoiceLabels> restore_default_invoice_labels(db::Database& db) {
  if (auto r = delete_document_labels(db, kInvoiceDocumentType); !r) return fail(r.error());
  return default_invoice_labels();
}

Status read_input(const json& j, InvoiceLabelsArgs& out) {
  return models::FieldReader(j).required("labels", out.labels).status();
}

void from_json(const json& j, InvoiceLabelsArgs& out) {
  models::throw_if_failed(read_input(j, out));
}

}  // namespace velquorn::document_label_service
