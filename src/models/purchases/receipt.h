#pragma once
// A receipt of the inbox (one row of `receipts`, its file kept in the company's `receipts`
// folder), the inbox list's filter and rows, and what reading a receipt's text found.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "common/text_limits.h"
#include "db/statement.h"
#include "models/record_fields.h"
#include "models/kind_words.h"

namespace velquorn::models {

// The file's size and kind and what the inbox knows of the receipt, as it is stored and as the
// list shows it. The size and the status are required; the status only as one of the four words
// exactly.
struct ReceiptFacts {
  std::int64_t file_size = 0;
  std::optional<std::string> mime_type;
  ReceiptStatus status = ReceiptStatus::Pending;
  std::optional<std::string> vendor_name;
  std::optional<double> amount;
  std::optional<Date> receipt_date;
};
VQ_FIELDS(ReceiptFacts,
          VQ_REQ(file_size), VQ_OPT(mime_type), VQ_REQ(status), VQ_OPT(vendor_name), VQ_OPT(amount),
          VQ_OPT(receipt_date));

struct Receipt : ReceiptFacts {
  std::optional<std::int64_t> id;
  std::string file_name;
  std::string original_name;
  std::string file_path;
  std::optional<std::string> category;
  std::optional<std::string> notes;
  std::optional<std::int64_t> bill_id;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};
// file_name, original_name and file_path are required too.
VQ_RECORD(Receipt, table("receipts"),
          VQ_OPT(id), VQ_REQ(file_name), VQ_REQ(original_name), VQ_REQ(file_path),
          VQ_GROUP(ReceiptFacts), VQ_OPT(category), VQ_OPT(notes), VQ_OPT(bill_id),
          VQ_OPT(created_at), VQ_OPT(updated_at));

// Each condition is off when its field is absent.
struct ReceiptFilter {
  std::optional<std::string> status;
  std::optional<std::string> vendor_name;
  std::optional<Date> date_from;
  std::optional<Date> date_to;
};
// `vendor_name` is the list's search, refused past its length in the lists' own words.
VQ_RECORD(ReceiptFilter, no_rows,
          VQ_OPT(status), VQ_OPT(vendor_name).at_most(text_limits::kBoundWhereRead),
          VQ_OPT(date_from), VQ_OPT(date_to));

struct ReceiptListRow : ReceiptFacts {
  std::int64_t id = 0;
  std::string original_name;
  std::optional<std::int64_t> bill_id;
  std::string created_at;
};
// A row reads by column name; a NULL creation time is "".
VQ_REPLY(ReceiptListRow, query_rows,
         VQ_OUT(id), VQ_OUT(original_name), VQ_GROUP(ReceiptFacts), VQ_OUT(bill_id),
         VQ_OUT(created_at).row_or(""));

// What reading a receipt's text found; an empty scan has no text and no facts.
struct ReceiptScan {
  std::string raw_text;
  std::optional<std::string> vendor_name;
  std::optional<double> amount;
  std::optional<Date> date;
  bool is_available = true;
};
VQ_REPLY(ReceiptScan, no_rows,
         VQ_OUT(raw_text), VQ_OUT(vendor_name), VQ_OUT(amount), VQ_OUT(date), VQ_OUT(is_available));

}  // namespace velquorn::models
