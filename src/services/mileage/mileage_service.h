#pragma once
// The driving log: trips with their approval, the rates per mile by effective date, the vehicles,
// the totals over trips, and paying approved trips back in one journal entry (and undoing that
// payment by reversal).
//
// A trip that a payment links (`reimbursement_entry_id` set) is frozen: it cannot be changed,
// deleted or approved again until the payment is undone. The payment and its undo test each
// trip's status and link under the one hold of the database lock that also posts and commits,
// so two calls at once can never pay or reverse the same trips twice.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "db/param_query.h"
#include "models/mileage/mileage.h"

namespace velquorn::mileage_service {

using models::MileageEntry;
using models::MileageEntryFilter;
using models::MileageGroupSummary;
using models::MileageRate;
using models::MileageRateFilter;
using models::MileageReimbursementResult;
using models::MileageSummary;
using models::ReimburseMileageRequest;
using models::Vehicle;
using models::VehicleFilter;

// --- trips ----------------------------------------------------------------------------------

// Any failure to read the trip: NotFound "Mileage entry {id} not found".
Result<MileageEntry> load_mileage_entry(db::Database& db, std::int64_t id);
// Newest trip first (ties by id, highest first), filtered and paged as the filter says.
Result<std::vector<MileageEntry>> query_mileage_entries(db::Database& db,
                                                        const MileageEntryFilter& filter);
// The trip list's statement, for tests of its conditions and numbering.
db::ParamQuery mileage_entries_query(const MileageEntryFilter& filter);

Result<std::int64_t> insert_mileage_entry_row(db::Database& db, const MileageEntry& entry);
// Without an id: Validation "Mileage entry ID required".
Status update_mileage_entry_row(db::Database& db, const MileageEntry& entry);
Status delete_mileage_entry_row(db::Database& db, std::int64_t id);
// Refuses a trip linked to a payment: Validation "This trip has been reimbursed. Undo the
// reimbursement first, then change it." No row passes.
Status ensure_trip_not_reimbursed(db::Database& db, std::int64_t id);
// Sets the status to approved.
Status set_mileage_entry_status(db::Database& db, std::int64_t id);
// The grouped summaries' conditions (their table is `me`).
void summary_filter_conditions(const MileageEntryFilter& filter, db::ParamQuery& query);

// A trip's amount: its distance at its rate per mile, in whole cents.
double trip_amount(double distance, double rate_per_mile);

// The trip commands: each write with its audit row in one transaction. The amount stored is
// `trip_amount` of the trip's distance and rate, whatever amount the record carries.
Result<MileageEntry> create_mileage_entry(db::Database& db, MileageEntry entry);
// Without an id: the bare text "Mileage entry ID required".
Result<MileageEntry> update_mileage_entry(db::Database& db, MileageEntry entry);
Status delete_mileage_entry(db::Database& db, std::int64_t id);
// Refuses a trip linked to a payment with the update guard's message: approving it would leave a
// paid trip that a second payment could take.
Result<MileageEntry> approve_mileage_entry(db::Database& db, std::int64_t id);

// --- rates ----------------------------------------------------------------------------------

// Any failure: NotFound "Mileage rate {id} not found".
Result<MileageRate> load_mileage_rate(db::Database& db, std::int64_t id);
Result<std::int64_t> insert_mileage_rate_row(db::Database& db, const MileageRate& rate);
// Without an id: Validation "Mileage rate ID required".
Status update_mileage_rate_row(db::Database& db, const MileageRate& rate);
Status delete_mileage_rate_row(db::Database& db, std::int64_t id);
// The rate with the latest effective date on or before `date` (the highest id among those of
// that date); any failure: NotFound "No mileage rate found for the given date".
Result<MileageRate> find_mileage_rate_for_date(db::Database& db, std::string_view date);
Result<std::vector<MileageRate>> query_mileage_rates(db::Database& db,
                                                     const MileageRateFilter& filter);

Result<MileageRate> create_mileage_rate(db::Database& db, const MileageRate& rate);
// Without an id: the bare text "Mileage rate ID required".
Result<MileageRate> update_mileage_rate(db::Database& db, const MileageRate& rate);
Status delete_mileage_rate(db::Database& db, std::int64_t id);

// --- vehicles -------------------------------------------------------------------------------

// Any failure: NotFound "Vehicle {id} not found".
Result<Vehicle> load_vehicle(db::Database& db, std::int64_t id);
Result<std::int64_t> insert_vehicle_row(db::Database& db, const Vehicle& vehicle);
// Without an id: Validation "Vehicle ID required".
Status update_vehicle_row(db::Database& db, const Vehicle& vehicle);
Status delete_vehicle_row(db::Database& db, std::int64_t id);
Result<std::vector<Vehicle>> query_vehicles(db::Database& db, const VehicleFilter& filter);

// Both refuse a starting odometer below 0 or beyond a distance's bound (money::check_quantity).
Result<Vehicle> create_vehicle(db::Database& db, const Vehicle& vehicle);
// Without an id: the bare text "Vehicle ID required".
Result<Vehicle> update_vehicle(db::Database& db, const Vehicle& vehicle);
// A vehicle that trips name is refused by the database's foreign key.
Status delete_vehicle(db::Database& db, std::int64_t id);

// --- summaries ------------------------------------------------------------------------------

// The overall totals honour vehicle_id, date_from and date_to only; the grouped ones date_from,
// date_to, vehicle_id, customer_id and project_id. Neither pages.
Result<MileageSummary> query_mileage_summary(db::Database& db, const MileageEntryFilter& filter);
Result<std::vector<MileageGroupSummary>> query_mileage_summary_by_customer(
    db::Database& db, const MileageEntryFilter& filter);
Result<std::vector<MileageGroupSummary>> query_mileage_summary_by_project(
    db::Database& db, const MileageEntryFilter& filter);
Result<std::vector<MileageGroupSummary>> query_mileage_summary_by_vehicle(
    db::Database& db, const MileageEntryFilter& filter);

// --- paying trips back ----------------------------------------------------------------------

inline constexpr std::string_view kReimbursementSource = "mileage_reimbursement";
inline constexpr std::string_view kReimbursementPrefix = "MI-";

// One "MI-" journal entry: a debit per distinct trip (its expense account, else the built-in
// 6900 account) in ascending id order and the bank account's credit of their sum; the trips
// become reimbursed with the entry's id and date. The entry, the trips and the audit row commit
// together; every refusal writes nothing.
Result<MileageReimbursementResult> post_mileage_reimbursement(db::Database& db,
                                                              const ReimburseMileageRequest& req);
// Undoes the payment that paid this trip: reverses its entry and sets every trip it paid back to
// approved; a reimbursed trip without an entry is only set back itself. Answers the number of
// trips set back.
Result<std::int64_t> reverse_mileage_reimbursement(db::Database& db, std::int64_t id);

}  // namespace velquorn::mileage_service
