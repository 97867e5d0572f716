/*
 * Connects the bill commands to the bill and vendor payment services and declares what a host
 * needs to know about each one. Creating and listing go straight to the service, while the others
 * pass through thin wrappers that forward the call and its error. Leases and versions are only
 * declared in the contracts; the wrappers themselves look at neither.
 */
#include "commands/purchases/bill_commands.h"

#include "app/command_table.h"
#include "commands/record_check.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/vendor_payment_service.h"

namespace velquorn {

namespace bill_commands {

Result<models::Bill> get_bill(db::Database& db, std::int64_t id) { return bill_service::load_bill(db, id); }

Result<std::string> get_next_bill_number(db::Database& db) { return bill_service::generate_bill_number(db); }

// The bill is moved into the service, and success is answered with JSON null, so a caller that
// wants the stored bill has to read it again.
Result<json> update_bill(db::Database& db, models::Bill bill) {
  if (auto r = bill_service::update_bill(db, std::move(bill)); !r) return fail(r.error());
  return json(nullptr);
}

Result<json> delete_bill(db::Database& db, std::int64_t id) {
  if (auto r = bill_service::delete_bill(db, id); !r) return fail(r.error());
  return json(nullptr);
}

// Voiding belongs to the vendor payment service, unlike updating and deleting, which stay in the
// bill service.
Result<json> void_bill(db::Database& db, std::int64_t id) {
  if (auto r = vendor_payment_service::void_bill(db, id); !r) return fail(r.error());
  return json(nullptr);
}

// A bill's own field check, for a host to run before it looks at leases and versions.
std::optional<CheckRefusal> check_bill_args(const json& args) {
  // The member name must stay the same as the `bill` argument bound at registration. No database
  // is at hand here, so only the bill's own fields can be judged.
  return app::check_record<models::Bill>(args, "bill", [](const models::Bill& bill) { return bill_service::check_bill(bill); });
}

}  // namespace bill_commands

void register_bill_commands(app::CommandTable& table) {
  using namespace registering;
  namespace bc = bill_commands;
  const auto db = state<db::Database>("db");
  constexpr app::Contract reads{Area::purchasing, Effect::read};
  constexpr app::Contract writes{Area::purchasing, Effect::write};
  // A new bill has no row yet, hence no id path, lease or version, but it gets the same field
  // check as an update.
  table.add("create_bill",
            writes.record("BillArgs").writes({.table = "bills", .finish = Finish::create, .check = &bc::check_bill_args}),
            CommandKind::Sync, &bill_service::create_bill, db, arg<models::Bill>("bill"));
  table.add("get_bill", reads.record("IdArgs"), CommandKind::Sync, &bc::get_bill, db, arg<std::int64_t>("id"));
  table.add("get_next_bill_number", reads.renamed("next_bill_number"), CommandKind::Sync, &bc::get_next_bill_number,
            db);
  // The id is found inside the argument: `{"bill": {"id": 7}}` points at bill 7. This is the one
  // bill command that also declares a version.
  table.add("update_bill",
            writes.record("BillArgs")
                .writes({.table = "bills",
                         .finish = Finish::update,
                         .id_path = "bill.id",
                         .missing_id = {"validation", "Validation error: Bill ID required"},
                         .lease = true,
                         .version = true,
                         .check = &bc::check_bill_args}),
            CommandKind::Sync, &bc::update_bill, db, arg<models::Bill>("bill"));
  table.add("delete_bill",
            writes.record("IdArgs").writes({.table = "bills", .finish = Finish::write, .id_path = "id", .lease = true}),
            CommandKind::Sync, &bc::delete_bill, db, arg<std::int64_t>("id"));
  table.add("void_bill",
            writes.record("IdArgs").writes({.table = "bills", .finish = Finish::write, .id_path = "id", .lease = true}),
            CommandKind::Sync, &bc::void_bill, db, arg<std::int64_t>("id"));
  table.add("get_bills", reads.renamed("list_bills").record("BillListArgs"), CommandKind::Sync,
            &bill_service::query_bills, db,
            app::dflt<models::BillFilter>("filter"));
}

}  // namespace velquorn
