/*
 * Puts the recurring-bill commands into the command table, each with a contract stating its area,
 * its effect and the records it touches. Most of them go straight from the table to the recurring
 * bill service. Deletion and the catch-up run pass through small wrappers first, the latter
 * because the service needs a date that the page does not send. The company database is the only
 * state the commands share, and a service error goes back to the caller as it came.
 */
#include "commands/purchases/recurring_bill_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/clock.h"
#include "db/database.h"

namespace velquorn {

namespace recurring_bill_commands {

namespace rbs = recurring_bill_service;

Status delete_recurring_bill(db::Database& db, std::int64_t id) { return rbs::remove_recurring_bill(db, id); }

Result<std::vector<rbs::GeneratedRecurringBill>> generate_due_recurring_bills(db::Database& db) {
  // The day is read once here and handed over as text, so the service is given one fixed cut-off
  // even if the run passes midnight.
  return rbs::catch_up_recurring_bills(db, clock::today_text());
}

}  // namespace recurring_bill_commands

// Each entry gives the name, the contract, the kind, the function and then one descriptor for each
// of the function's parameters. The descriptors must match those parameters in number, order and
// type, so a parameter added to a handler needs its descriptor added here too.
void register_recurring_bill_commands(app::CommandTable& table) {
  using namespace registering;
  namespace rc = recurring_bill_commands;
  const auto db = state<db::Database>("db");
  // Being constant, this base is left as it was by each chain built on it; what one command adds
  // does not leak into the next.
  constexpr app::Contract writes{Area::purchasing, Effect::write};
  table.add("list_recurring_bills", {Area::purchasing, Effect::read}, CommandKind::Async,
            &recurring_bill_service::query_recurring_bills,
            db);
  // A create states no `id_path`, unlike the update, whose path looks inside the same `recurring`
  // argument: {"recurring": {"id": 7}} names template 7.
  table.add("create_recurring_bill",
            writes.record("RecurringBillArgs").writes({.table = "recurring_bills", .finish = Finish::create}),
            CommandKind::Async, &recurring_bill_service::insert_recurring_bill, db,
            arg<models::RecurringBill>("recurring"));
  // A template keeps no version the page sends: its lease alone holds it.
  table.add("update_recurring_bill",
            writes.record("RecurringBillArgs")
                .writes({.table = "recurring_bills",
                         .finish = Finish::update,
                         .id_path = "recurring.id",
                         .missing_id = {"validation", "Validation error: Recurring bill id required"},
                         .lease = true}),
            CommandKind::Async, &recurring_bill_service::modify_recurring_bill, db,
            arg<models::RecurringBill>("recurring"));
  // The id is a bare argument here, so the path is `id` and not `recurring.id`.
  table.add("delete_recurring_bill",
            writes.record("IdArgs").writes({.table = "recurring_bills", .finish = Finish::write, .id_path = "id", .lease = true}),
            CommandKind::Async, &rc::delete_recurring_bill, db, arg<std::int64_t>("id"));
  // The bill raised, then its template.
  table.add("generate_next_recurring_bill",
            writes.record("IdArgs").writes({.table = "recurring_bills",
                                            .finish = Finish::light,
                                            .id_path = "id",
                                            .parent = {.table = "bills", .id_path = "bill_id", .in_reply = true}}),
            CommandKind::Async, &recurring_bill_service::raise_next_recurring_bill, db,
            arg<std::int64_t>("id"));
  // The bills raised, then their templates.
  table.add("generate_due_recurring_bills",
            writes.long_running().writes(
                {.table = "bills",
                 .announces = {{{.table = "bills", .path = "bill_id", .in_reply = true},
                                {.table = "recurring_bills", .path = "recurring_bill_id", .in_reply = true}}}}),
            CommandKind::Async,
            &rc::generate_due_recurring_bills, db);
}

}  // namespace velquorn
