#include "commands/purchases/recurring_bill_commands.h"

#include "app/command_table.h"
#include "common/clock.h"
#include "db/database.h"

namespace velquorn {

namespace recurring_bill_commands {

namespace rbs = recurring_bill_service;

Result<std::vector<models::RecurringBill>> list_recurring_bills(db::Database& db) {
  return rbs::query_recurring_bills(db);
}

Result<models::RecurringBill> create_recurring_bill(db::Database& db, models::RecurringBill recurring) {
  return rbs::insert_recurring_bill(db, recurring);
}

Result<models::RecurringBill> update_recurring_bill(db::Database& db, models::RecurringBill recurring) {
  return rbs::modify_recurring_bill(db, recurring);
}

Status delete_recurring_bill(db::Database& db, std::int64_t id) { return rbs::remove_recurring_bill(db, id); }

Result<rbs::GeneratedRecurringBill> generate_next_recurring_bill(db::Database& db, std::int64_t id) {
  return rbs::raise_next_recurring_bill(db, id);
}

Result<std::vector<rbs::GeneratedRecurringBill>> generate_due_recurring_bills(db::Database& db) {
  return rbs::catch_up_recurring_bills(db, clock::today_text());
}

}  // namespace recurring_bill_commands

void register_recurring_bill_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  namespace rc = recurring_bill_commands;
  const auto db = state<db::Database>("db");
  table.add("list_recurring_bills", {Area::purchasing, Effect::read}, CommandKind::Async,
            &rc::list_recurring_bills, db);
  table.add("create_recurring_bill", {Area::purchasing, Effect::write}, CommandKind::Async,
            &rc::create_recurring_bill, db, arg<models::RecurringBill>("recurring"));
  table.add("update_recurring_bill", {Area::purchasing, Effect::write}, CommandKind::Async,
            &rc::update_recurring_bill, db, arg<models::RecurringBill>("recurring"));
  table.add("delete_recurring_bill", {Area::purchasing, Effect::write}, CommandKind::Async,
            &rc::delete_recurring_bill, db, arg<std::int64_t>("id"));
  table.add("generate_next_recurring_bill", {Area::purchasing, Effect::write}, CommandKind::Async,
            &rc::generate_next_recurring_bill, db, arg<std::int64_t>("id"));
  table.add("generate_due_recurring_bills",
            app::Contract{Area::purchasing, Effect::write}.long_running(),
            CommandKind::Async,
            &rc::generate_due_recurring_bills, db);
}

}  // namespace velquorn
