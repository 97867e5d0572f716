#include "models/purchases/receipt.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_ENUM_DEFINE(ReceiptStatus)

Result<ReceiptStatus> read_receipt_status_column(const db::Statement& st, const rows::Col& c) {
  auto stored = rows::text_or(st, c, "");
  if (!stored) return fail(std::move(stored.error()));
  return parse_receipt_status(*stored);
}

VQ_RECORD_DEFINE(Receipt)
VQ_RECORD_DEFINE(ReceiptFilter)
VQ_REPLY_DEFINE(ReceiptListRow);
VQ_REPLY_DEFINE(ReceiptScan);

}  // namespace velquorn::models
