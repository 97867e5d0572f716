#pragma once
// The sales-order commands: listing, reading, writing, closing short, cancelling and deleting
// orders, their PDF (preview, save, bytes), and invoicing part or all of an order.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/file_bytes.h"
#include "common/json.h"
#include "models/sales/invoice.h"
#include "models/sales/sales_order.h"

namespace velquorn {

void register_sales_order_commands(app::CommandTable& table);

namespace sales_order_commands {

Status cancel_sales_order(db::Database& db, std::int64_t id);
Status close_sales_order_short(db::Database& db, std::int64_t id);
Status delete_sales_order(db::Database& db, std::int64_t id);
Result<file_bytes::Download> generate_sales_order_pdf(db::Database& db, std::int64_t order_id);
Status save_sales_order_pdf(db::Database& db, std::int64_t order_id, std::string file_path);
Status preview_sales_order_pdf(db::Database& db, platform::Platform& platform,
                               std::int64_t order_id);
Result<std::vector<models::SalesOrderInvoiceRef>> get_sales_order_invoice_refs(db::Database& db,
                                                                                 std::int64_t id);

}  // namespace sales_order_commands
}  // namespace velquorn
