/*
 * Turns purchase order statuses into display labels and page text back into statuses, and defines
 * the conversions for the order, receipt and billing records.
 */
#include "models/purchases/purchase_order.h"

#include <array>

#include <fmt/format.h>

#include "common/text.h"
#include "models/json_io.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

namespace purchase_order_words {
// Looked up by status, so the order here must follow the enumerators of PurchaseOrderStatus.
constexpr std::array<std::string_view, 5> kLabels = {"Draft", "Sent", "Partly Received", "Received",
                                                     "Cancelled"};

}  // namespace purchase_order_words

std::string_view purchase_order_status_label(PurchaseOrderStatus s) {
  return word_of(s, purchase_order_words::kLabels);
}

// Only case is forgiven: "SENT" matches "sent", but "sen" or an empty text is refused.
Result<PurchaseOrderStatus> read_purchase_order_status_word(std::string_view text) {
  const std::string lowered = unicode::to_lower(text);
  // The index of the matching word becomes the status, so the word list must keep the enumerators'
  // order, counted from 0.
  for (std::size_t i = 0; i < kPurchaseOrderStatusWords.size(); ++i)
    if (kPurchaseOrderStatusWords[i] == lowered) return static_cast<PurchaseOrderStatus>(i);
  // The refused text is quoted back, clipped with a limit of 40 so a long input cannot swamp the
  // message.
  return fail(AppError::validation(fmt::format(
      "\"{}\" is not a purchase order status: use draft, sent, partial, received or cancelled.",
      unicode::clip_for_message(text, 40))));
}

VQ_ENUM_DEFINE(PurchaseOrderStatus)

VQ_RECORD_DEFINE(PurchaseOrderLineItem)
VQ_RECORD_DEFINE(PurchaseOrder)
VQ_RECORD_DEFINE(PurchaseOrderFilter)
VQ_REPLY_DEFINE(PurchaseOrderSummary);
VQ_REPLY_DEFINE(PurchaseOrderReceiptItem);
VQ_REPLY_DEFINE(PurchaseOrderReceipt);
VQ_RECORD_DEFINE(ReceiveItemEntry)
VQ_RECORD_DEFINE(ReceiveItemsRequest)
VQ_RECORD_DEFINE(BillFromOrderLine)
VQ_RECORD_DEFINE(BillFromOrderRequest)
VQ_RECORD_DEFINE(ConvertToBillRequest)

}  // namespace velquorn::models
