#pragma once
// The invoice commands: writing, reading and listing invoices, and the payments on them.
#include <cstdint>
#include <optional>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "models/sales/invoice.h"
#include "models/sales/invoice_payment.h"

namespace velquorn {

void register_invoice_commands(app::CommandTable& table);

namespace invoice_commands {

Result<models::Invoice> create_invoice(db::Database& db, models::Invoice invoice,
                                       std::optional<std::vector<std::int64_t>> time_entry_ids);
Result<json> void_invoice(db::Database& db, std::int64_t id);
Result<json> delete_invoice(db::Database& db, std::int64_t id);

Result<json> delete_payment(db::Database& db, std::int64_t payment_id);

}  // namespace invoice_commands
}  // namespace velquorn
