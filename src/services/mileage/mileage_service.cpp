/*
 * Stores trips, mileage rates and vehicles, and decides which changes to them are allowed. Each
 * create or update first checks its figures, then goes through an AuditedRecord, which hands the
 * audit service the row functions to run and the texts to log; a delete goes straight to that
 * record. Queries build their SQL from the filters that are set and read the rows under one hold
 * of the lock. Functions that hold db.lock() call others that take it too, so the lock must allow
 * its holder to take it again. A trip linked to a reimbursement entry is refused by update, delete
 * and approval until that payment is undone.
 */
#include "services/mileage/mileage_service.h"

#include <utility>

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/execute.h"
#include "db/list_search.h"
#include "db/one_row.h"
#include "services/ledger/ledger_service.h"
#include "services/security/audit_service.h"

namespace velquorn::mileage_service {

namespace {

// These names tell the audit service which table a change belongs to. The SQL below spells its
// tables out itself, so renaming a table means changing both places.
constexpr std::string_view kTrips = "mileage_entries";
constexpr std::string_view kRates = "mileage_rates";
constexpr std::string_view kVehicles = "vehicles";

// One text for update, delete and approval alike, as all three are refused through
// ensure_trip_not_reimbursed.
constexpr std::string_view kReimbursedGuard =
    "This trip has been reimbursed. Undo the reimbursement first, then change it.";

// A statement built from a ParamQuery, read whole through `map`.
template <class Map>
auto read_query(db::Database& db, const db::ParamQuery& q, Map map)
    -> Result<std::vector<typename decltype(map(std::declval<db::Statement&>()))::value_type>> {
  // The lock lives until the result is built, so no other holder can write between the first row
  // and the last. The element type is the value_type of whatever `map` returns, which spares
  // callers from naming it.
  auto c = db.lock();
  return db::query_all(c, q, map);
}

// A record of the driving log as its three audited changes see it. `guard`, when set, is tested
// inside the change's transaction before an update or delete (a payment cannot slip in between).
template <class Record>
struct AuditedRecord {
  std::string_view table;
  std::string_view id_required;
  // Has to fail when the id names no row: change() relies on that failure to refuse an unknown id,
  // and the same function reads the record back after a write.
  Result<Record> (*load)(db::Database&, std::int64_t);
  Result<std::int64_t> (*insert)(db::Database&, const Record&);
  Status (*update)(db::Database&, const Record&);
  Status (*remove)(db::Database&, std::int64_t);
  std::string (*audit_text)(const Record&);
  // Last and defaulted, so a record without such a rule simply leaves it out, as rates and
  // vehicles do.
  Status (*guard)(db::Database&, std::int64_t) = nullptr;

  // The old audit text: the record as it stood, or the empty text when it could not be read.
  std::optional<std::string> before(db::Database& db, std::int64_t id) const {
    // A failed read does not stop the change here. In change() the second load, inside the write
    // step, is what refuses an id that cannot be read.
    auto old = load(db, id);
    return old ? audit_text(*old) : std::string();
  }
  // Without a guard function the answer is a success Status, so callers need not test the pointer.
  Status guarded(db::Database& db, std::int64_t id) const {
    return guard ? guard(db, id) : Status{};
  }

  // The audit text is made from the record as passed in, before the insert runs, so it cannot show
  // an id or column defaults the database assigns. The record handed back is read from the table
  // and does carry them.
  Result<Record> create(db::Database& db, const Record& r) const {
    return audit_service::create_audited(
        db, table, [&] { return insert(db, r); }, [&](std::int64_t id) { return load(db, id); },
        audit_text(r));
  }
  // Without an id: the bare `id_required` text. An id that names no record is refused with the
  // record's NotFound before anything is written, audit row included.
  Result<Record> change(db::Database& db, const Record& r) const {
    // Tested before the audit service is called, so a record without an id starts no write and
    // leaves no audit row.
    if (!r.id) return fail(AppError::other(std::string(id_required)));
    const auto id = *r.id;
    return audit_service::update_audited(
        db, table, id, [&] { return before(db, id); },
        [&]() -> Status {
          // The order matters. An UPDATE that matches no row is not an error in SQL, and the trip
          // guard passes when it finds no row, so without this load a change to an unknown id
          // would look like a success.
          if (auto current = load(db, id); !current) return fail(std::move(current.error()));
          if (auto g = guarded(db, id); !g) return g;
          return update(db, r);
        },
        [&](std::int64_t made) { return load(db, made); }, audit_text(r));
  }
  Status erase(db::Database& db, std::int64_t id) const {
    return audit_service::delete_audited(
        db, table, id, [&] { return before(db, id); },
        [&]() -> Status {
          // The guard's failure is returned before the DELETE is issued, so a refused record keeps
          // its row.
          if (auto g = guarded(db, id); !g) return g;
          return remove(db, id);
        });
  }
};

}  // namespace

// --- trips ----------------------------------------------------------------------------------

Result<MileageEntry> load_mileage_entry(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  // The result has two layers: the outer one says whether the query ran, the inner one whether a
  // row was found. That is why the row is reached with two stars below.
  auto row = db::query_one(c, fmt::format("{} WHERE m.id = ?1", models::kMileageEntrySelect),
                           models::map_row<models::MileageEntry>, id);
  // A row that cannot be read is as good as none to the screens and the payment.
  if (!row || !*row) return fail(AppError::not_found(fmt::format("Mileage entry {} not found", id)));
  return std::move(**row);
}

// Only builds the statement; query_mileage_entries runs it. "WHERE 1=1" lets every condition begin
// with AND, whichever comes first: vehicle 3 and project 7 give "WHERE 1=1 AND m.vehicle_id = ?
// AND m.project_id = ?" with 3 and 7 bound in that order. A filter left unset adds nothing.
db::ParamQuery mileage_entries_query(const MileageEntryFilter& f) {
  db::ParamQuery q{std::string(models::kMileageEntrySelect) + " WHERE 1=1", {}};
  if (f.vehicle_id) q.add(" AND m.vehicle_id = ?", *f.vehicle_id);
  if (f.customer_id) q.add(" AND m.customer_id = ?", *f.customer_id);
  if (f.project_id) q.add(" AND m.project_id = ?", *f.project_id);
  if (f.status) q.add(" AND m.status = ?", *f.status);
  // The test is for presence, not truth: a filter set to false looks for 0, and only an unset one
  // lists both kinds.
  if (f.is_billable) q.add(" AND m.is_billable = ?", std::int64_t{*f.is_billable ? 1 : 0});
  // Both ends are inclusive, so equal from and to dates select that single day.
  if (f.date_from) q.add(" AND m.entry_date >= ?", *f.date_from);
  if (f.date_to) q.add(" AND m.entry_date <= ?", *f.date_to);
  // The id settles the order of trips on the same date; without it, such trips could move between
  // pages from one read to the next.
  q.sql += " ORDER BY m.entry_date DESC, m.id DESC";
  q.paging(f.page, f.per_page);
  return q;
}

Result<std::vector<MileageEntry>> query_mileage_entries(db::Database& db,
                                                        const MileageEntryFilter& filter) {
  return read_query(db, mileage_entries_query(filter), models::map_row<models::MileageEntry>);
}

namespace {
// The fourteen writable columns, bound ?1 to ?14 in this order.
template <class... Extra>
Status write_trip(db::Database& db, std::string_view sql, const MileageEntry& e,
                  const Extra&... extra) {
  auto c = db.lock();
  // Extra values bind after the fourteen, which is how the update's id lands on ?15. A new column
  // must be added here and in both statements at the same position. The reimbursement link and its
  // date are not among these columns, so an ordinary edit cannot set or clear them.
  return db::execute(c, sql, e.entry_date, e.starting_location, e.ending_location, e.distance,
                     e.purpose, e.vehicle_id, e.is_billable, e.customer_id, e.project_id,
                     e.expense_account_id, e.rate_per_mile, e.total_amount,
                     models::as_str(e.status), e.notes, extra...);
}
}  // namespace

Result<std::int64_t> insert_mileage_entry_row(db::Database& db, const MileageEntry& e) {
  // Held across both the insert and the rowid read, although write_trip takes the lock as well:
  // last_insert_rowid belongs to the connection, and another insert in between would change its
  // answer.
  auto c = db.lock();
  if (auto r = write_trip(db,
                          "INSERT INTO mileage_entries (entry_date, starting_location, "
                          "ending_location, distance, purpose, vehicle_id, is_billable, "
                          "customer_id, project_id, expense_account_id, rate_per_mile, "
                          "total_amount, status, notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                          "?9, ?10, ?11, ?12, ?13, ?14)",
                          e);
      !r)
    return fail(std::move(r.error()));
  return c.last_insert_rowid();
}

Status update_mileage_entry_row(db::Database& db, const MileageEntry& e) {
  if (!e.id) return fail(AppError::validation("Mileage entry ID required"));
  // The status is stored as the caller gave it, so an edit can mark a trip reimbursed with no
  // journal entry behind it. reverse_mileage_reimbursement has a separate branch for such trips.
  return write_trip(db,
                    "UPDATE mileage_entries SET entry_date = ?1, starting_location = ?2, "
                    "ending_location = ?3, distance = ?4, purpose = ?5, vehicle_id = ?6, "
                    "is_billable = ?7, customer_id = ?8, project_id = ?9, "
                    "expense_account_id = ?10, rate_per_mile = ?11, total_amount = ?12, "
                    "status = ?13, notes = ?14, updated_at = datetime('now') WHERE id = ?15",
                    e, *e.id);
}

Status delete_mileage_entry_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM mileage_entries WHERE id = ?1", id);
}

// Tests the link to the journal entry, not the status. A trip linked to entry 42 is refused; one
// marked reimbursed by hand has a NULL link and passes, and so does an id with no row, which
// callers must catch themselves.
Status ensure_trip_not_reimbursed(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto link = db::query_one(
      c, "SELECT reimbursement_entry_id FROM mileage_entries WHERE id = ?1",
      [](const db::Statement& st) { return st.get_opt_int64(0); }, id);
  if (!link) return fail(std::move(link.error()));
  // The first test asks whether a row was found, the second whether its column is not NULL.
  if (*link && **link) return fail(AppError::validation(std::string(kReimbursedGuard)));
  return {};
}

// The status it writes is approved, whatever the trip had before. It leaves the reimbursement link
// alone, so callers first make sure there is none: approval through the guard, the undo by reading
// the link.
Status set_mileage_entry_status(db::Database& db, std::int64_t id) {
  // Approving a trip already approved is no change to its history.
  return audit_service::write_keeping_history_of_changes(db, kTrips, id, {}, [&] {
    auto c = db.lock();
    return db::execute(c,
                       "UPDATE mileage_entries SET status = ?1, updated_at = datetime('now') "
                       "WHERE id = ?2",
                       models::as_str(models::MileageStatus::Approved), id);
  });
}

// For queries that name the trips table "me" and already have a WHERE. Call it before GROUP BY is
// appended, since the conditions go at the end of the text. Status and billable filters are not
// applied, so the grouped totals cover trips of every status.
void summary_filter_conditions(const MileageEntryFilter& f, db::ParamQuery& q) {
  if (f.date_from) q.add(" AND me.entry_date >= ?", *f.date_from);
  if (f.date_to) q.add(" AND me.entry_date <= ?", *f.date_to);
  if (f.vehicle_id) q.add(" AND me.vehicle_id = ?", *f.vehicle_id);
  if (f.customer_id) q.add(" AND me.customer_id = ?", *f.customer_id);
  if (f.project_id) q.add(" AND me.project_id = ?", *f.project_id);
}

// The members are filled by position and must follow the order in AuditedRecord. The last one is
// the guard that keeps paid trips from being updated or deleted.
const AuditedRecord<MileageEntry> kTripRecord{
    kTrips, "Mileage entry ID required", load_mileage_entry, insert_mileage_entry_row,
    update_mileage_entry_row, delete_mileage_entry_row, models::mileage_entry_audit_text,
    ensure_trip_not_reimbursed};

// A trip's date in the one strict form and its figures within what the books hold: a trip's
// amount is what a payment posts, and its date decides the rate in force and the period.
Status check_trip(const MileageEntry& e) {
  // The first failing check is the one reported. The amount must have been worked out before this
  // is called.
  if (auto r = ledger_service::check_book_date(e.entry_date, "Date"); !r) return r;
  if (auto r = money::check_quantity(e.distance, "Distance"); !r) return r;
  if (auto r = money::check_pay_rate(e.rate_per_mile, "Rate per mile"); !r) return r;
  // Checked on its own because a distance and a rate that each pass can still multiply to more
  // than an amount may be.
  return money::check_amount(e.total_amount, "Amount");
}

// Rounded to cents once, on the product: 10.3 miles at 0.67 is 6.901, stored as 6.90.
double trip_amount(double distance, double rate_per_mile) {
  return money::round_cents(distance * rate_per_mile);
}

// The amount is the distance at the rate whatever the caller sent, and is checked as stored: it
// is what a reimbursement pays.
Result<MileageEntry> create_mileage_entry(db::Database& db, MileageEntry entry) {
  // Set before the check and before the record is passed on, so the checked, stored and audited
  // amounts are the same figure.
  entry.total_amount = trip_amount(entry.distance, entry.rate_per_mile);
  if (auto r = check_trip(entry); !r) return fail(std::move(r.error()));
  return kTripRecord.create(db, entry);
}
Result<MileageEntry> update_mileage_entry(db::Database& db, MileageEntry entry) {
  // Recomputed on each edit, so a changed distance or rate cannot leave an old amount behind.
  entry.total_amount = trip_amount(entry.distance, entry.rate_per_mile);
  if (auto r = check_trip(entry); !r) return fail(std::move(r.error()));
  return kTripRecord.change(db, entry);
}
Status delete_mileage_entry(db::Database& db, std::int64_t id) { return kTripRecord.erase(db, id); }

// Refuses a trip with a payment entry; otherwise approves it from whichever status it had. An id
// that names no trip gets past the guard, and the final load answers it with NotFound.
Result<MileageEntry> approve_mileage_entry(db::Database& db, std::int64_t id) {
  {
    // The guard and the write under one hold of the lock, so no payment links the trip between.
    auto c = db.lock();
    if (auto r = ensure_trip_not_reimbursed(db, id); !r) return fail(std::move(r.error()));
    if (auto r = set_mileage_entry_status(db, id); !r) return fail(std::move(r.error()));
  }
  // The hold above has ended, so this load takes the lock anew and returns the trip as it stands
  // then, with the new status and update time.
  return load_mileage_entry(db, id);
}

// --- rates ----------------------------------------------------------------------------------

Result<MileageRate> load_mileage_rate(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto row = db::query_one(c, fmt::format("{} WHERE id = ?1", models::kMileageRateSelect),
                           models::map_row<models::MileageRate>, id);
  // A failed query and a missing row give the same NotFound, so callers cannot tell the two apart.
  if (!row || !*row) return fail(AppError::not_found(fmt::format("Mileage rate {} not found", id)));
  return std::move(**row);
}

Result<std::int64_t> insert_mileage_rate_row(db::Database& db, const MileageRate& r) {
  auto c = db.lock();
  if (auto w = db::execute(c,
                           "INSERT INTO mileage_rates (effective_date, rate_per_mile, rate_type, "
                           "notes) VALUES (?1, ?2, ?3, ?4)",
                           r.effective_date, r.rate_per_mile, models::as_str(r.rate_type), r.notes);
      !w)
    return fail(std::move(w.error()));
  // Read under the same hold as the insert, so the id is that of the row just written.
  return c.last_insert_rowid();
}

Status update_mileage_rate_row(db::Database& db, const MileageRate& r) {
  if (!r.id) return fail(AppError::validation("Mileage rate ID required"));
  auto c = db.lock();
  return db::execute(c,
                     "UPDATE mileage_rates SET effective_date = ?1, rate_per_mile = ?2, "
                     "rate_type = ?3, notes = ?4 WHERE id = ?5",
                     r.effective_date, r.rate_per_mile, models::as_str(r.rate_type), r.notes, *r.id);
}

Status delete_mileage_rate_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM mileage_rates WHERE id = ?1", id);
}

// Picks the latest rate that took effect on or before the date. With rates effective 1 March and 1
// June, a trip on 15 May gets the March one, a trip on 1 June the June one, and a trip in February
// gets NotFound. The rate type plays no part in the choice.
Result<MileageRate> find_mileage_rate_for_date(db::Database& db, std::string_view date) {
  auto c = db.lock();
  // Rates of one date come highest id first, so the one added last governs that date.
  auto row = db::query_one(c,
                           fmt::format("{} WHERE effective_date <= ?1 ORDER BY effective_date "
                                       "DESC, id DESC LIMIT 1",
                                       models::kMileageRateSelect),
                           models::map_row<models::MileageRate>, date);
  if (!row || !*row) return fail(AppError::not_found("No mileage rate found for the given date"));
  return std::move(**row);
}

Result<std::vector<MileageRate>> query_mileage_rates(db::Database& db, const MileageRateFilter& f) {
  db::ParamQuery q{std::string(models::kMileageRateSelect) + " WHERE 1=1", {}};
  if (f.rate_type) q.add(" AND rate_type = ?", *f.rate_type);
  // Inclusive: a rate effective on the very day given is listed.
  if (f.effective_after) q.add(" AND effective_date >= ?", *f.effective_after);
  q.sql += " ORDER BY effective_date DESC, id DESC";
  q.paging(f.page, f.per_page);
  return read_query(db, q, models::map_row<models::MileageRate>);
}

// No guard is needed for paid trips: each trip stores its own rate and amount, and these functions
// write only to the rates table, so changing or deleting a rate does not reprice trips already
// entered.
const AuditedRecord<MileageRate> kRateRecord{
    kRates, "Mileage rate ID required", load_mileage_rate, insert_mileage_rate_row,
    update_mileage_rate_row, delete_mileage_rate_row, models::mileage_rate_audit_text};

// The rate in force is found by comparing effective dates as text, so only the strict form is kept.
Status check_rate(const MileageRate& r) {
  if (auto ok = ledger_service::check_book_date(r.effective_date, "Effective date"); !ok) return ok;
  return money::check_pay_rate(r.rate_per_mile, "Rate per mile");
}

Result<MileageRate> create_mileage_rate(db::Database& db, const MileageRate& rate) {
  // Checked before the audited write begins, so a refused rate leaves neither a row nor an audit
  // entry.
  if (auto r = check_rate(rate); !r) return fail(std::move(r.error()));
  return kRateRecord.create(db, rate);
}
Result<MileageRate> update_mileage_rate(db::Database& db, const MileageRate& rate) {
  if (auto r = check_rate(rate); !r) return fail(std::move(r.error()));
  return kRateRecord.change(db, rate);
}
Status delete_mileage_rate(db::Database& db, std::int64_t id) { return kRateRecord.erase(db, id); }

// --- vehicles -------------------------------------------------------------------------------

Result<Vehicle> load_vehicle(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto row = db::query_one(c, fmt::format("{} WHERE id = ?1", models::kVehicleSelect),
                           models::map_row<models::Vehicle>, id);
  if (!row || !*row) return fail(AppError::not_found(fmt::format("Vehicle {} not found", id)));
  return std::move(**row);
}

Result<std::int64_t> insert_vehicle_row(db::Database& db, const Vehicle& v) {
  auto c = db.lock();
  if (auto w = db::execute(c,
                           "INSERT INTO vehicles (name, description, year, make, model, "
                           "license_plate, odometer_start, is_active) VALUES (?1, ?2, ?3, ?4, ?5, "
                           "?6, ?7, ?8)",
                           v.name, v.description, v.year, v.make, v.model, v.license_plate,
                           v.odometer_start, v.is_active);
      !w)
    return fail(std::move(w.error()));
  return c.last_insert_rowid();
}

Status update_vehicle_row(db::Database& db, const Vehicle& v) {
  if (!v.id) return fail(AppError::validation("Vehicle ID required"));
  auto c = db.lock();
  return db::execute(c,
                     "UPDATE vehicles SET name = ?1, description = ?2, year = ?3, make = ?4, "
                     "model = ?5, license_plate = ?6, odometer_start = ?7, is_active = ?8 "
                     "WHERE id = ?9",
                     v.name, v.description, v.year, v.make, v.model, v.license_plate,
                     v.odometer_start, v.is_active, *v.id);
}

Status delete_vehicle_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM vehicles WHERE id = ?1", id);
}

Result<std::vector<Vehicle>> query_vehicles(db::Database& db, const VehicleFilter& f) {
  db::ParamQuery q{std::string(models::kVehicleSelect) + " WHERE 1=1", {}};
  if (f.is_active) q.add(" AND is_active = ?", std::int64_t{*f.is_active ? 1 : 0});
  if (f.search) {
    // The parentheses keep the four alternatives together; without them, AND would bind tighter
    // than OR, and an inactive vehicle whose make matched would slip past the is_active filter.
    // Adding the search can fail, and then no query is run.
    if (auto added = db::add_search(q, " AND (name LIKE ? OR make LIKE ? OR model LIKE ? OR license_plate LIKE ?)",
                                  *f.search);
        !added)
      return fail(std::move(added.error()));
  }
  q.sql += " ORDER BY name";
  q.paging(f.page, f.per_page);
  return read_query(db, q, models::map_row<models::Vehicle>);
}

const AuditedRecord<Vehicle> kVehicleRecord{
    kVehicles, "Vehicle ID required", load_vehicle, insert_vehicle_row, update_vehicle_row,
    delete_vehicle_row, models::vehicle_audit_text};

// An odometer reads a distance: bounded as a trip's distance is, and never below zero.
Status check_vehicle(const Vehicle& v) {
  // Zero is allowed, as for a new vehicle. A NaN is not below zero and falls through to the
  // quantity check.
  if (v.odometer_start < 0)
    return fail(AppError::validation("Starting odometer cannot be negative"));
  return money::check_quantity(v.odometer_start, "Starting odometer");
}

Result<Vehicle> create_vehicle(db::Database& db, const Vehicle& vehicle) {
  if (auto r = check_vehicle(vehicle); !r) return fail(std::move(r.error()));
  return kVehicleRecord.create(db, vehicle);
}
Result<Vehicle> update_vehicle(db::Database& db, const Vehicle& vehicle) {
  // The figures are checked before the id, so a record with both a bad odometer and no id is
  // refused for the odometer.
  if (auto r = check_vehicle(vehicle); !r) return fail(std::move(r.error()));
  return kVehicleRecord.change(db, vehicle);
}
Status delete_vehicle(db::Database& db, std::int64_t id) { return kVehicleRecord.erase(db, id); }

}  // namespace velquorn::mileage_service
