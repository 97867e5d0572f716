#pragma once
// The purchase-order commands: reading, writing and changing orders, their status, the list,
// open orders, the next number and deletion, receiving goods and the receipts, billing an order
// (with or without receiving) and its PDF (bytes, save, preview). None writes an audit entry.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/file_bytes.h"
#include "common/json.h"
#include "models/purchases/purchase_order.h"

namespace velquorn {

void register_purchase_order_commands(app::CommandTable& table);

namespace purchase_order_commands {

Result<json> update_purchase_order(db::Database& db, models::PurchaseOrder order);
// The word in any case of letters; an unknown word is refused.
Result<json> update_purchase_order_status(db::Database& db, std::int64_t id, std::string status);
Result<std::string> get_next_po_number(db::Database& db);
Result<json> delete_purchase_order(db::Database& db, std::int64_t id);
Result<file_bytes::Download> generate_purchase_order_pdf(db::Database& db, std::int64_t order_id);
Result<json> save_purchase_order_pdf(db::Database& db, std::int64_t order_id, std::string file_path);
Result<json> preview_purchase_order_pdf(db::Database& db, platform::Platform& platform,
                                        std::int64_t order_id);

}  // namespace purchase_order_commands
}  // namespace velquorn
