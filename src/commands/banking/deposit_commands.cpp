#include "commands/banking/deposit_commands.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "app/command_table.h"
#include "db/database.h"
#include "models/sales/money_in.h"
#include "services/banking/deposit_service.h"

namespace velquorn {

namespace deposit_commands {
namespace {

Result<std::vector<models::UndepositedItem>> get_undeposited_items(db::Database& db) {
  return deposit_service::query_undeposited_items(db);
}

Result<models::Deposit> create_deposit(db::Database& db, models::NewDeposit deposit) {
  return deposit_service::record_deposit(db, deposit);
}

Result<models::Deposit> get_deposit(db::Database& db, std::int64_t id) {
  return deposit_service::load_deposit(db, id);
}

Result<std::vector<models::Deposit>> get_deposits(db::Database& db, std::optional<std::int64_t> limit) {
  return deposit_service::query_deposits(db, limit.value_or(100));
}

Status delete_deposit(db::Database& db, std::int64_t id) { return deposit_service::remove_deposit(db, id); }

}  // namespace
}  // namespace deposit_commands

void register_deposit_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::opt;
  using app::state;
  namespace dc = deposit_commands;
  const auto db = state<db::Database>("db");

  table.add("get_undeposited_items", CommandKind::Async, &dc::get_undeposited_items, db);
  table.add("create_deposit", CommandKind::Async, &dc::create_deposit, db,
            arg<models::NewDeposit>("deposit"));
  table.add("get_deposit", CommandKind::Async, &dc::get_deposit, db, arg<std::int64_t>("id"));
  table.add("get_deposits", CommandKind::Async, &dc::get_deposits, db, opt<std::int64_t>("limit"));
  table.add("delete_deposit", CommandKind::Async, &dc::delete_deposit, db, arg<std::int64_t>("id"));
}

}  // namespace velquorn
