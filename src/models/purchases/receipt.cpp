/*
 * Defines the status words and record conversions for inbox receipts, their filter, list rows and
 * scans.
 */
#include "models/purchases/receipt.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_ENUM_DEFINE(ReceiptStatus)

VQ_RECORD_DEFINE(Receipt)
VQ_RECORD_DEFINE(ReceiptFilter)
VQ_REPLY_DEFINE(ReceiptListRow);
VQ_REPLY_DEFINE(ReceiptScan);

}  // namespace velquorn::models
