#pragma once
// The driving log: trips (`mileage_entries`), the rates per mile in force from their dates
// (`mileage_rates`), the vehicles driven (`vehicles`), the totals over trips, and the request and
// answer of paying approved trips back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/kind_words.h"
#include "models/record_fields.h"

namespace velquorn::models {

// --- trips ----------------------------------------------------------------------------------

struct MileageEntry {
  std::optional<std::int64_t> id;
  Date entry_date;
  std::string starting_location;
  std::string ending_location;
  double distance = 0;
  std::optional<std::string> purpose;
  std::optional<std::int64_t> vehicle_id;
  bool is_billable = false;
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> project_id;
  std::optional<std::int64_t> expense_account_id;
  double rate_per_mile = 0;
  double total_amount = 0;
  MileageStatus status = MileageStatus::Pending;
  std::optional<std::string> notes;
  // Read only: the row's times and the names of what it refers to.
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::optional<std::string> vehicle_name;
  std::optional<std::string> customer_name;
  std::optional<std::string> project_name;
  std::optional<std::string> expense_account_name;
};

// The trip readings' select list and joins (the table is `m`); loaders add WHERE and ORDER.
inline constexpr std::string_view kMileageEntrySelect =
    "SELECT m.id, m.entry_date, m.starting_location, m.ending_location, m.distance, m.purpose, "
    "m.vehicle_id, m.is_billable, m.customer_id, m.project_id, m.expense_account_id, "
    "m.rate_per_mile, m.total_amount, m.status, m.notes, m.created_at, m.updated_at, "
    "v.name AS vehicle_name, "
    "COALESCE(NULLIF(TRIM(c.company_name), ''), NULLIF(TRIM(COALESCE(c.first_name, '') || ' ' || "
    "COALESCE(c.last_name, '')), '')) AS customer_name, "
    "p.name AS project_name, a.name AS expense_account_name "
    "FROM mileage_entries m "
    "LEFT JOIN vehicles v ON v.id = m.vehicle_id "
    "LEFT JOIN customers c ON c.id = m.customer_id "
    "LEFT JOIN projects p ON p.id = m.project_id "
    "LEFT JOIN accounts a ON a.id = m.expense_account_id";

// One row of kMileageEntrySelect, by position.
VQ_RECORD(MileageEntry, by_position,
          VQ_OPT(id), VQ_REQ(entry_date), VQ_REQ(starting_location), VQ_REQ(ending_location),
          VQ_REQ(distance), VQ_OPT(purpose), VQ_OPT(vehicle_id), VQ_DEF(is_billable, false),
          VQ_OPT(customer_id), VQ_OPT(project_id), VQ_OPT(expense_account_id),
          VQ_REQ(rate_per_mile), VQ_REQ(total_amount),
          VQ_DEF(status, MileageStatus::Pending), VQ_OPT(notes),
          VQ_OPT(created_at), VQ_OPT(updated_at), VQ_OPT(vehicle_name), VQ_OPT(customer_name),
          VQ_OPT(project_name), VQ_OPT(expense_account_name));
// The audit values of a trip: {"distance":…,"purpose":…}.
std::string mileage_entry_audit_text(const MileageEntry& e);

struct MileageEntryFilter {
  std::optional<std::int64_t> vehicle_id;
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> project_id;
  std::optional<std::string> status;  // compared exactly, any text
  std::optional<bool> is_billable;
  std::optional<Date> date_from;
  std::optional<Date> date_to;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
VQ_RECORD(MileageEntryFilter, no_rows,
          VQ_OPT(vehicle_id), VQ_OPT(customer_id), VQ_OPT(project_id), VQ_OPT(status),
          VQ_OPT(is_billable), VQ_OPT(date_from), VQ_OPT(date_to), VQ_OPT(page), VQ_OPT(per_page));

// --- rates ----------------------------------------------------------------------------------

enum class MileageRateType { Standard, Custom };
inline constexpr std::array<std::string_view, 2> kMileageRateTypeWords = {"standard", "custom"};
// From a row: "custom" is custom, any other text standard.
VQ_ENUM(MileageRateType, kMileageRateTypeWords, MileageRateType::Standard);

struct MileageRate {
  std::optional<std::int64_t> id;
  Date effective_date;
  double rate_per_mile = 0;
  MileageRateType rate_type = MileageRateType::Standard;
  std::optional<std::string> notes;
  std::optional<std::string> created_at;
};

inline constexpr std::string_view kMileageRateSelect =
    "SELECT id, effective_date, rate_per_mile, rate_type, notes, created_at FROM mileage_rates";

// One row of kMileageRateSelect, by position.
VQ_RECORD(MileageRate, by_position,
          VQ_OPT(id), VQ_REQ(effective_date), VQ_REQ(rate_per_mile),
          VQ_DEF(rate_type, MileageRateType::Standard), VQ_OPT(notes), VQ_OPT(created_at));
// {"effective_date":…,"rate_per_mile":…}
std::string mileage_rate_audit_text(const MileageRate& r);

struct MileageRateFilter {
  std::optional<std::string> rate_type;
  std::optional<std::string> effective_after;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
VQ_RECORD(MileageRateFilter, no_rows,
          VQ_OPT(rate_type), VQ_OPT(effective_after), VQ_OPT(page), VQ_OPT(per_page));

// --- vehicles -------------------------------------------------------------------------------

struct Vehicle {
  std::optional<std::int64_t> id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::int32_t> year;
  std::optional<std::string> make;
  std::optional<std::string> model;
  std::optional<std::string> license_plate;
  double odometer_start = 0;
  bool is_active = true;
  std::optional<std::string> created_at;
};

inline constexpr std::string_view kVehicleSelect =
    "SELECT id, name, description, year, make, model, license_plate, odometer_start, is_active, "
    "created_at FROM vehicles";

// One row of kVehicleSelect, by position; a NULL odometer reads as 0, a NULL flag as inactive.
VQ_RECORD(Vehicle, by_position,
          VQ_OPT(id), VQ_REQ(name), VQ_OPT(description), VQ_OPT(year), VQ_OPT(make), VQ_OPT(model),
          VQ_OPT(license_plate), VQ_DEF(odometer_start, 0.0).row_or(0.0),
          VQ_DEF(is_active, true).flag64().row_or(false), VQ_OPT(created_at));
// {"license_plate":…,"name":…}
std::string vehicle_audit_text(const Vehicle& v);

struct VehicleFilter {
  std::optional<bool> is_active;
  std::optional<std::string> search;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};
VQ_RECORD(VehicleFilter, no_rows, VQ_OPT(is_active), VQ_OPT(search), VQ_OPT(page), VQ_OPT(per_page));

// --- summaries ------------------------------------------------------------------------------

struct MileageSummary {
  std::int64_t total_entries = 0;
  double total_miles = 0;
  double total_amount = 0;
  std::int64_t pending_count = 0;
  std::int64_t approved_count = 0;
  std::int64_t reimbursed_count = 0;
};
// Read by position: the figures in declaration order.
VQ_RECORD(MileageSummary, by_position,
          VQ_REQ(total_entries), VQ_REQ(total_miles), VQ_REQ(total_amount), VQ_REQ(pending_count),
          VQ_REQ(approved_count), VQ_REQ(reimbursed_count));

struct MileageGroupSummary {
  std::int64_t group_id = 0;
  std::string group_name;
  std::int64_t total_entries = 0;
  double total_miles = 0;
  double total_amount = 0;
};
VQ_RECORD(MileageGroupSummary, by_position,
          VQ_REQ(group_id), VQ_REQ(group_name), VQ_REQ(total_entries), VQ_REQ(total_miles),
          VQ_REQ(total_amount));

// --- paying trips back ----------------------------------------------------------------------

struct ReimburseMileageRequest {
  std::vector<std::int64_t> entry_ids;
  // Read by the payment itself: trimmed, then a real YYYY-MM-DD day, else "Enter the date the
  // reimbursement was paid."; what is stored is the day written out again.
  std::string date;
  std::int64_t bank_account_id = 0;
  std::optional<std::string> reference;
};
VQ_RECORD(ReimburseMileageRequest, no_rows,
          VQ_REQ(entry_ids), VQ_REQ(date), VQ_REQ(bank_account_id), VQ_OPT(reference));

struct MileageReimbursementResult {
  std::int64_t journal_entry_id = 0;
  std::int64_t entries = 0;
  double total = 0;
};
VQ_RECORD(MileageReimbursementResult, no_rows,
          VQ_REQ(journal_entry_id), VQ_REQ(entries), VQ_REQ(total));

}  // namespace velquorn::models
