/*
 * Registers the commands for trips, mileage rates, vehicles, trip totals and reimbursements. A
 * call goes from the table through its bindings either straight to mileage_service or through a
 * thin handler that fills in a missing filter or forwards a vehicle. The contracts and the
 * commonest bindings are built once at the top of the registering function and reused, so changing
 * one of them changes every command that names it. Reading and editing fall under the books area,
 * while paying trips back and undoing that fall under banking.
 */
#include "commands/mileage/mileage_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/mileage/mileage_service.h"

namespace velquorn {

namespace mileage_commands {

namespace ms = mileage_service;
using namespace models;

// A missing filter becomes a default-constructed one, so the service always receives a filter
// object and needs no separate case for none. The handlers for rates, vehicles and the summary do
// the same.
Result<std::vector<MileageEntry>> get_mileage_entries(db::Database& db, std::optional<MileageEntryFilter> f) {
  return ms::query_mileage_entries(db, f.value_or(MileageEntryFilter{}));
}
Result<std::vector<MileageRate>> get_mileage_rates(db::Database& db, std::optional<MileageRateFilter> f) {
  return ms::query_mileage_rates(db, f.value_or(MileageRateFilter{}));
}
Result<std::vector<Vehicle>> get_vehicles(db::Database& db, std::optional<VehicleFilter> f) {
  return ms::query_vehicles(db, f.value_or(VehicleFilter{}));
}
// The four single-vehicle handlers only forward to the service. They add no checks, so any rule
// about a vehicle's fields has to be enforced in mileage_service.
Result<Vehicle> get_vehicle(db::Database& db, std::int64_t id) { return ms::load_vehicle(db, id); }
Result<Vehicle> create_vehicle(db::Database& db, Vehicle v) { return ms::create_vehicle(db, v); }
Result<Vehicle> update_vehicle(db::Database& db, Vehicle v) { return ms::update_vehicle(db, v); }
Status delete_vehicle(db::Database& db, std::int64_t id) { return ms::delete_vehicle(db, id); }

// Takes the same filter type as the trip list and is registered with the same contract and
// binding, so one set of arguments serves both the list and its totals.
Result<MileageSummary> get_mileage_summary(db::Database& db, std::optional<MileageEntryFilter> f) {
  return ms::query_mileage_summary(db, f.value_or(MileageEntryFilter{}));
}
}  // namespace mileage_commands

void register_mileage_commands(app::CommandTable& table) {
  using namespace registering;
  namespace mc = mileage_commands;
  const auto db = state<db::Database>("db");
  const app::Contract reads{Area::books, Effect::read};
  // The trips' list and totals take their filter alone; arguments that are not an object
  // filter nothing.
  const app::Contract trip_lists = reads.record("MileageEntryListArgs").reads_only_object_args();
  // The chained calls below start from these constants and leave them unchanged, so each command
  // gets its own table and finish.
  const app::Contract writes{Area::books, Effect::write};
  // Paying trips back moves money out of a bank account, and so does its undo.
  const app::Contract payments{Area::banking, Effect::write};
  const auto async = CommandKind::Async;

  // Serves the commands that send a bare id. Commands that send a whole record carry the id inside
  // it and name it by a path such as "entry.id".
  const auto id = arg<std::int64_t>("id");
  const auto trips = app::opt<models::MileageEntryFilter>("filter");
  // This has the same argument name as the binding above but is bound with arg and not opt: the
  // grouped summaries take a filter itself, so a caller with nothing to filter by still has to
  // send one.
  const auto trip_groups = arg<models::MileageEntryFilter>("filter");

  // Trips, vehicles and rates are no one's to hold: the later change wins. Trips and vehicles
  // carry their authors; a rate is recorded and announced only.
  table.add("get_mileage_entries", trip_lists, async, &mc::get_mileage_entries, db, trips);
  table.add("get_mileage_entry", reads.record("IdArgs"), async, &mileage_service::load_mileage_entry, db, id);
  table.add("create_mileage_entry",
            writes.record("MileageEntryArgs").writes({.table = "mileage_entries", .finish = Finish::create}), async,
            &mileage_service::create_mileage_entry, db, arg<models::MileageEntry>("entry"));
  // For an entry argument whose id is 5, the path "entry.id" gives 5. An entry without an id is
  // answered with the validation code and the text given here.
  table.add("update_mileage_entry",
            writes.record("MileageEntryArgs")
                .writes({.table = "mileage_entries",
                         .finish = Finish::update,
                         .id_path = "entry.id",
                         .missing_id = {"validation", "Mileage entry ID required"}}),
            async, &mileage_service::update_mileage_entry, db, arg<models::MileageEntry>("entry"));
  table.add("delete_mileage_entry",
            writes.record("IdArgs").writes({.table = "mileage_entries", .finish = Finish::write, .id_path = "id"}),
            async, &mileage_service::delete_mileage_entry, db, id);
  // Approval changes an existing trip, so it finishes as an update just as an edit does, but it
  // sends only the id and no trip fields.
  table.add("approve_mileage_entry",
            writes.record("IdArgs").writes({.table = "mileage_entries", .finish = Finish::update, .id_path = "id"}),
            async, &mileage_service::approve_mileage_entry, db, id);

  table.add("get_mileage_rates", reads.record("MileageRateListArgs"), async, &mc::get_mileage_rates, db,
            app::opt<models::MileageRateFilter>("filter"));
  table.add("get_mileage_rate", reads.record("IdArgs"), async, &mileage_service::load_mileage_rate, db, id);
  // Looks a rate up by date and not by id. The date is a required argument; nothing here falls
  // back to today.
  table.add("get_current_mileage_rate", reads.record("DateArgs"), async,
            &mileage_service::find_mileage_rate_for_date, db,
            arg<Date>("date"));
  // A new rate finishes as write, where a new trip or vehicle finishes as create. The difference
  // follows from rates carrying no author, so keep it when copying one registration to make
  // another.
  table.add("create_mileage_rate",
            writes.record("MileageRateArgs").writes({.table = "mileage_rates", .finish = Finish::write}), async,
            &mileage_service::create_mileage_rate, db, arg<models::MileageRate>("rate"));
  table.add("update_mileage_rate",
            writes.record("MileageRateArgs")
                .writes({.table = "mileage_rates",
                         .finish = Finish::write,
                         .id_path = "rate.id",
                         .missing_id = {"validation", "Mileage rate ID required"}}),
            async, &mileage_service::update_mileage_rate, db, arg<models::MileageRate>("rate"));
  table.add("delete_mileage_rate",
            writes.record("IdArgs").writes({.table = "mileage_rates", .finish = Finish::write, .id_path = "id"}),
            async, &mileage_service::delete_mileage_rate, db, id);

  table.add("get_vehicles", reads.record("VehicleListArgs"), async, &mc::get_vehicles, db,
            app::opt<models::VehicleFilter>("filter"));
  table.add("get_vehicle", reads.record("IdArgs"), async, &mc::get_vehicle, db, id);
  table.add("create_vehicle", writes.record("VehicleArgs").writes({.table = "vehicles", .finish = Finish::create}),
            async, &mc::create_vehicle, db, arg<models::Vehicle>("vehicle"));
  // Follows the trip update, with the id read from "vehicle.id". No lease or version is asked for,
  // so of two edits to one vehicle the second replaces the first.
  table.add("update_vehicle",
            writes.record("VehicleArgs")
                .writes({.table = "vehicles",
                         .finish = Finish::update,
                         .id_path = "vehicle.id",
                         .missing_id = {"validation", "Vehicle ID required"}}),
            async, &mc::update_vehicle, db, arg<models::Vehicle>("vehicle"));
  table.add("delete_vehicle",
            writes.record("IdArgs").writes({.table = "vehicles", .finish = Finish::write, .id_path = "id"}), async,
            &mc::delete_vehicle, db, id);

  table.add("get_mileage_summary", trip_lists, async, &mc::get_mileage_summary, db, trips);
  // The three grouped summaries call the service directly, with no handler to supply a default
  // filter, which is why they use the required binding.
  table.add("get_mileage_summary_by_customer", reads.unrouted(), async,
            &mileage_service::query_mileage_summary_by_customer, db, trip_groups);
  table.add("get_mileage_summary_by_project", reads.unrouted(), async,
            &mileage_service::query_mileage_summary_by_project,
            db, trip_groups);
  table.add("get_mileage_summary_by_vehicle", reads.unrouted(), async,
            &mileage_service::query_mileage_summary_by_vehicle,
            db, trip_groups);

  // A reimbursement is finished on the journal entry it posted; its undo leaves no trace but the
  // reversal the service posts.
  table.add("reimburse_mileage_entries",
            payments.record("ReimburseArgs")
                .writes({.table = "journal_entries", .finish = Finish::write, .id_in_reply = "journal_entry_id"}),
            async, &mileage_service::post_mileage_reimbursement, db,
            arg<models::ReimburseMileageRequest>("request"));
  // The id is bound for the service alone, as the contract gives no id path. The table named is
  // mileage_entries, whereas the reimbursement names journal_entries and takes its row from
  // journal_entry_id in the reply.
  table.add("undo_mileage_reimbursement", payments.record("IdArgs").writes({.table = "mileage_entries", .finish = Finish::none}), async,
            &mileage_service::reverse_mileage_reimbursement, db, id);
}

}  // namespace velquorn
