#include "commands/purchases/bill_commands.h"

#include "app/command_table.h"
#include "db/database.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/vendor_payment_service.h"

namespace velquorn {

namespace bill_commands {

Result<std::int64_t> create_bill(db::Database& db, models::Bill bill) {
  return bill_service::create_bill(db, std::move(bill));
}

Result<models::Bill> get_bill(db::Database& db, std::int64_t id) { return bill_service::load_bill(db, id); }

Result<std::string> get_next_bill_number(db::Database& db) { return bill_service::generate_bill_number(db); }

Result<json> update_bill(db::Database& db, models::Bill bill) {
  if (auto r = bill_service::update_bill(db, std::move(bill)); !r) return fail(r.error());
  return json(nullptr);
}

Result<json> delete_bill(db::Database& db, std::int64_t id) {
  if (auto r = bill_service::delete_bill(db, id); !r) return fail(r.error());
  return json(nullptr);
}

Result<json> void_bill(db::Database& db, std::int64_t id) {
  if (auto r = vendor_payment_service::void_bill(db, id); !r) return fail(r.error());
  return json(nullptr);
}

Result<std::vector<models::BillSummary>> get_bills(db::Database& db, models::BillFilter filter) {
  return bill_service::query_bills(db, filter);
}

}  // namespace bill_commands

void register_bill_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  namespace bc = bill_commands;
  const auto db = state<db::Database>("db");
  table.add("create_bill", {Area::purchasing, Effect::write}, CommandKind::Sync, &bc::create_bill,
            db, arg<models::Bill>("bill"));
  table.add("get_bill", {Area::purchasing, Effect::read}, CommandKind::Sync, &bc::get_bill, db,
            arg<std::int64_t>("id"));
  table.add("get_next_bill_number",
            app::Contract{Area::purchasing, Effect::read}.renamed("next_bill_number"),
            CommandKind::Sync,
            &bc::get_next_bill_number, db);
  table.add("update_bill", {Area::purchasing, Effect::write}, CommandKind::Sync, &bc::update_bill,
            db, arg<models::Bill>("bill"));
  table.add("delete_bill", {Area::purchasing, Effect::write}, CommandKind::Sync, &bc::delete_bill,
            db, arg<std::int64_t>("id"));
  table.add("void_bill", {Area::purchasing, Effect::write}, CommandKind::Sync, &bc::void_bill, db,
            arg<std::int64_t>("id"));
  table.add("get_bills",
            app::Contract{Area::purchasing, Effect::read}.renamed("list_bills"),
            CommandKind::Sync, &bc::get_bills, db,
            arg<models::BillFilter>("filter"));
}

}  // namespace velquorn
