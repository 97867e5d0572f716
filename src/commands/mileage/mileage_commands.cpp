#include "commands/mileage/mileage_commands.h"

#include "app/command_table.h"
#include "db/database.h"
#include "services/mileage/mileage_service.h"

namespace velquorn {

namespace mileage_commands {

namespace ms = mileage_service;
using namespace models;

Result<std::vector<MileageEntry>> get_mileage_entries(db::Database& db, MileageEntryFilter f) {
  return ms::query_mileage_entries(db, f);
}
Result<MileageEntry> get_mileage_entry(db::Database& db, std::int64_t id) {
  return ms::load_mileage_entry(db, id);
}
Result<MileageEntry> create_mileage_entry(db::Database& db, MileageEntry e) {
  return ms::create_mileage_entry(db, e);
}
Result<MileageEntry> update_mileage_entry(db::Database& db, MileageEntry e) {
  return ms::update_mileage_entry(db, e);
}
Status delete_mileage_entry(db::Database& db, std::int64_t id) {
  return ms::delete_mileage_entry(db, id);
}
Result<MileageEntry> approve_mileage_entry(db::Database& db, std::int64_t id) {
  return ms::approve_mileage_entry(db, id);
}

Result<std::vector<MileageRate>> get_mileage_rates(db::Database& db, MileageRateFilter f) {
  return ms::query_mileage_rates(db, f);
}
Result<MileageRate> get_mileage_rate(db::Database& db, std::int64_t id) {
  return ms::load_mileage_rate(db, id);
}
Result<MileageRate> get_current_mileage_rate(db::Database& db, std::string date) {
  return ms::find_mileage_rate_for_date(db, date);
}
Result<MileageRate> create_mileage_rate(db::Database& db, MileageRate r) {
  return ms::create_mileage_rate(db, r);
}
Result<MileageRate> update_mileage_rate(db::Database& db, MileageRate r) {
  return ms::update_mileage_rate(db, r);
}
Status delete_mileage_rate(db::Database& db, std::int64_t id) {
  return ms::delete_mileage_rate(db, id);
}

Result<std::vector<Vehicle>> get_vehicles(db::Database& db, VehicleFilter f) {
  return ms::query_vehicles(db, f);
}
Result<Vehicle> get_vehicle(db::Database& db, std::int64_t id) { return ms::load_vehicle(db, id); }
Result<Vehicle> create_vehicle(db::Database& db, Vehicle v) { return ms::create_vehicle(db, v); }
Result<Vehicle> update_vehicle(db::Database& db, Vehicle v) { return ms::update_vehicle(db, v); }
Status delete_vehicle(db::Database& db, std::int64_t id) { return ms::delete_vehicle(db, id); }

Result<MileageSummary> get_mileage_summary(db::Database& db, MileageEntryFilter f) {
  return ms::query_mileage_summary(db, f);
}
Result<std::vector<MileageGroupSummary>> get_mileage_summary_by_customer(db::Database& db,
                                                                         MileageEntryFilter f) {
  return ms::query_mileage_summary_by_customer(db, f);
}
Result<std::vector<MileageGroupSummary>> get_mileage_summary_by_project(db::Database& db,
                                                                        MileageEntryFilter f) {
  return ms::query_mileage_summary_by_project(db, f);
}
Result<std::vector<MileageGroupSummary>> get_mileage_summary_by_vehicle(db::Database& db,
                                                                        MileageEntryFilter f) {
  return ms::query_mileage_summary_by_vehicle(db, f);
}

Result<MileageReimbursementResult> reimburse_mileage_entries(db::Database& db,
                                                             ReimburseMileageRequest request) {
  return ms::post_mileage_reimbursement(db, request);
}
Result<std::int64_t> undo_mileage_reimbursement(db::Database& db, std::int64_t id) {
  return ms::reverse_mileage_reimbursement(db, id);
}

}  // namespace mileage_commands

void register_mileage_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  namespace mc = mileage_commands;
  const auto db = state<db::Database>("db");
  const app::Contract reads{Area::books, Effect::read};
  const app::Contract writes{Area::books, Effect::write};
  // Paying trips back moves money out of a bank account, and so does its undo.
  const app::Contract payments{Area::banking, Effect::write};
  const auto async = CommandKind::Async;

  const auto id = arg<std::int64_t>("id");
  const auto trips = arg<models::MileageEntryFilter>("filter");

  table.add("get_mileage_entries", reads, async, &mc::get_mileage_entries, db, trips);
  table.add("get_mileage_entry", reads, async, &mc::get_mileage_entry, db, id);
  table.add("create_mileage_entry", writes, async, &mc::create_mileage_entry, db,
            arg<models::MileageEntry>("entry"));
  table.add("update_mileage_entry", writes, async, &mc::update_mileage_entry, db,
            arg<models::MileageEntry>("entry"));
  table.add("delete_mileage_entry", writes, async, &mc::delete_mileage_entry, db, id);
  table.add("approve_mileage_entry", writes, async, &mc::approve_mileage_entry, db, id);

  table.add("get_mileage_rates", reads, async, &mc::get_mileage_rates, db,
            arg<models::MileageRateFilter>("filter"));
  table.add("get_mileage_rate", reads, async, &mc::get_mileage_rate, db, id);
  table.add("get_current_mileage_rate", reads, async, &mc::get_current_mileage_rate, db,
            arg<std::string>("date"));
  table.add("create_mileage_rate", writes, async, &mc::create_mileage_rate, db,
            arg<models::MileageRate>("rate"));
  table.add("update_mileage_rate", writes, async, &mc::update_mileage_rate, db,
            arg<models::MileageRate>("rate"));
  table.add("delete_mileage_rate", writes, async, &mc::delete_mileage_rate, db, id);

  table.add("get_vehicles", reads, async, &mc::get_vehicles, db,
            arg<models::VehicleFilter>("filter"));
  table.add("get_vehicle", reads, async, &mc::get_vehicle, db, id);
  table.add("create_vehicle", writes, async, &mc::create_vehicle, db,
            arg<models::Vehicle>("vehicle"));
  table.add("update_vehicle", writes, async, &mc::update_vehicle, db,
            arg<models::Vehicle>("vehicle"));
  table.add("delete_vehicle", writes, async, &mc::delete_vehicle, db, id);

  table.add("get_mileage_summary", reads, async, &mc::get_mileage_summary, db, trips);
  table.add("get_mileage_summary_by_customer", reads.unrouted(), async,
            &mc::get_mileage_summary_by_customer, db, trips);
  table.add("get_mileage_summary_by_project", reads.unrouted(), async, &mc::get_mileage_summary_by_project,
            db, trips);
  table.add("get_mileage_summary_by_vehicle", reads.unrouted(), async, &mc::get_mileage_summary_by_vehicle,
            db, trips);

  table.add("reimburse_mileage_entries", payments, async, &mc::reimburse_mileage_entries, db,
            arg<models::ReimburseMileageRequest>("request"));
  table.add("undo_mileage_reimbursement", payments, async, &mc::undo_mileage_reimbursement, db,
            id);
}

}  // namespace velquorn
