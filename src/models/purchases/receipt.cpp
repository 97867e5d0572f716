#include "models/purchases/receipt.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

namespace {
// The status a caller sends: only the four words, exactly; the column's reader takes any text.
struct StrictReceiptStatus {
  ReceiptStatus value = ReceiptStatus::Pending;
};
Status read_input(const json& j, StrictReceiptStatus& out) {
  return read_word_strict(j, kReceiptStatusWords, out.value);
}
}  // namespace

void to_json(json& nlohmann_json_j, const Receipt& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, file_name, original_name, file_path, file_size, mime_type, status, vendor_name,
              amount, receipt_date, category, notes, bill_id, created_at, updated_at)
}

Status read_input(const json& j, Receipt& r) {
  StrictReceiptStatus status;
  auto read = FieldReader(j)
                  .optional("id", r.id)
                  .required("file_name", r.file_name)
                  .required("original_name", r.original_name)
                  .required("file_path", r.file_path)
                  .required("file_size", r.file_size)
                  .optional("mime_type", r.mime_type)
                  .required("status", status)
                  .optional("vendor_name", r.vendor_name)
                  .optional("amount", r.amount)
                  .optional("receipt_date", r.receipt_date)
                  .optional("category", r.category)
                  .optional("notes", r.notes)
                  .optional("bill_id", r.bill_id)
                  .optional("created_at", r.created_at)
                  .optional("updated_at", r.updated_at)
                  .status();
  r.status = status.value;
  return read;
}
VQ_JSON_FROM_INPUT(Receipt)

Result<Receipt> map_receipt_row(const db::Statement& st) {
  using namespace rows;
  Receipt r;
  VQ_READ(r.id, int64(st, "id"));
  VQ_READ(r.file_name, text(st, "file_name"));
  VQ_READ(r.original_name, text(st, "original_name"));
  VQ_READ(r.file_path, text(st, "file_path"));
  VQ_READ(r.file_size, int64(st, "file_size"));
  VQ_READ(r.mime_type, opt_text(st, "mime_type"));
  std::string status;
  VQ_READ(status, text_or(st, "status", ""));
  r.status = parse_receipt_status(status);
  VQ_READ(r.vendor_name, opt_text(st, "vendor_name"));
  VQ_READ(r.amount, opt_amount(st, "amount"));
  VQ_READ(r.receipt_date, opt_text(st, "receipt_date"));
  VQ_READ(r.category, opt_text(st, "category"));
  VQ_READ(r.notes, opt_text(st, "notes"));
  VQ_READ(r.bill_id, opt_int64(st, "bill_id"));
  VQ_READ(r.created_at, opt_text(st, "created_at"));
  VQ_READ(r.updated_at, opt_text(st, "updated_at"));
  return r;
}

Status read_input(const json& j, ReceiptFilter& f) {
  return FieldReader(j)
      .optional("status", f.status)
      .optional("vendor_name", f.vendor_name)
      .optional("date_from", f.date_from)
      .optional("date_to", f.date_to)
      .status();
}
VQ_JSON_FROM_INPUT(ReceiptFilter)

void to_json(json& nlohmann_json_j, const ReceiptListRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, original_name, file_size, mime_type, status, vendor_name, amount, receipt_date,
              bill_id, created_at)
}

Result<ReceiptListRow> map_receipt_list_row(const db::Statement& st) {
  using namespace rows;
  ReceiptListRow r;
  VQ_READ(r.id, int64(st, "id"));
  VQ_READ(r.original_name, text(st, "original_name"));
  VQ_READ(r.file_size, int64(st, "file_size"));
  VQ_READ(r.mime_type, opt_text(st, "mime_type"));
  std::string status;
  VQ_READ(status, text_or(st, "status", ""));
  r.status = parse_receipt_status(status);
  VQ_READ(r.vendor_name, opt_text(st, "vendor_name"));
  VQ_READ(r.amount, opt_amount(st, "amount"));
  VQ_READ(r.receipt_date, opt_text(st, "receipt_date"));
  VQ_READ(r.bill_id, opt_int64(st, "bill_id"));
  VQ_READ(r.created_at, text_or(st, "created_at", ""));
  return r;
}

void to_json(json& nlohmann_json_j, const ReceiptScan& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(raw_text, vendor_name, amount, date, is_available)
}

}  // namespace velquorn::models
