#pragma once
// The recurring-bill commands: keeping the templates and raising their bills, one period now or
// every period that has come.
#include <cstdint>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "models/ledger/recurring_templates.h"
#include "services/purchases/recurring_bill_service.h"

namespace velquorn {

void register_recurring_bill_commands(app::CommandTable& table);

namespace recurring_bill_commands {

Status delete_recurring_bill(db::Database& db, std::int64_t id);
// Catches up to today's local date.
Result<std::vector<recurring_bill_service::GeneratedRecurringBill>> generate_due_recurring_bills(
    db::Database& db);

}  // namespace recurring_bill_commands
}  // namespace velquorn
