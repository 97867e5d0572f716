#pragma once
// A receipt of the inbox (one row of `receipts`, its file kept in the company's `receipts`
// folder), the inbox list's filter and rows, and what reading a receipt's text found.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/kind_words.h"

namespace velquorn::models {

struct Receipt {
  std::optional<std::int64_t> id;
  std::string file_name;
  std::string original_name;
  std::string file_path;
  std::int64_t file_size = 0;
  std::optional<std::string> mime_type;
  ReceiptStatus status = ReceiptStatus::Pending;
  std::optional<std::string> vendor_name;
  std::optional<double> amount;
  std::optional<std::string> receipt_date;
  std::optional<std::string> category;
  std::optional<std::string> notes;
  std::optional<std::int64_t> bill_id;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};
void to_json(json& j, const Receipt& r);
// file_name, original_name, file_path, file_size and status are required; the status only as one
// of the four words exactly.
Status read_input(const json& j, Receipt& out);
void from_json(const json& j, Receipt& out);
Result<Receipt> map_receipt_row(const db::Statement& st);

// Each condition is off when its field is absent.
struct ReceiptFilter {
  std::optional<std::string> status;
  std::optional<std::string> vendor_name;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
};
Status read_input(const json& j, ReceiptFilter& out);
void from_json(const json& j, ReceiptFilter& out);

struct ReceiptListRow {
  std::int64_t id = 0;
  std::string original_name;
  std::int64_t file_size = 0;
  std::optional<std::string> mime_type;
  ReceiptStatus status = ReceiptStatus::Pending;
  std::optional<std::string> vendor_name;
  std::optional<double> amount;
  std::optional<std::string> receipt_date;
  std::optional<std::int64_t> bill_id;
  std::string created_at;
};
void to_json(json& j, const ReceiptListRow& r);
Result<ReceiptListRow> map_receipt_list_row(const db::Statement& st);

// What reading a receipt's text found; an empty scan has no text and no facts.
struct ReceiptScan {
  std::string raw_text;
  std::optional<std::string> vendor_name;
  std::optional<double> amount;
  std::optional<std::string> date;
  bool is_available = true;
};
void to_json(json& j, const ReceiptScan& s);

}  // namespace velquorn::models
