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

namespace velquorn::models {

// --- trips ----------------------------------------------------------------------------------

struct MileageEntry {
  std::optional<std::int64_t> id;
  std::string entry_date;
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

Result<MileageEntry> map_mileage_entry_row(const db::Statement& st);
// The audit values of a trip: {"distance":…,"purpose":…}.
std::string mileage_entry_audit_text(const MileageEntry& e);

struct MileageEntryFilter {
  std::optional<std::int64_t> vehicle_id;
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> project_id;
  std::optional<std::string> status;  // compared exactly, any text
  std::optional<bool> is_billable;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};

// --- rates ----------------------------------------------------------------------------------

enum class MileageRateType { Standard, Custom };
inline constexpr std::array<std::string_view, 2> kMileageRateTypeWords = {"standard", "custom"};

struct MileageRate {
  std::optional<std::int64_t> id;
  std::string effective_date;
  double rate_per_mile = 0;
  MileageRateType rate_type = MileageRateType::Standard;
  std::optional<std::string> notes;
  std::optional<std::string> created_at;
};

inline constexpr std::string_view kMileageRateSelect =
    "SELECT id, effective_date, rate_per_mile, rate_type, notes, created_at FROM mileage_rates";

Result<MileageRate> map_mileage_rate_row(const db::Statement& st);
// {"effective_date":…,"rate_per_mile":…}
std::string mileage_rate_audit_text(const MileageRate& r);

struct MileageRateFilter {
  std::optional<std::string> rate_type;
  std::optional<std::string> effective_after;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};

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

Result<Vehicle> map_vehicle_row(const db::Statement& st);
// {"license_plate":…,"name":…}
std::string vehicle_audit_text(const Vehicle& v);

struct VehicleFilter {
  std::optional<bool> is_active;
  std::optional<std::string> search;
  std::optional<std::int32_t> page;
  std::optional<std::int32_t> per_page;
};

// --- summaries ------------------------------------------------------------------------------

struct MileageSummary {
  std::int64_t total_entries = 0;
  double total_miles = 0;
  double total_amount = 0;
  std::int64_t pending_count = 0;
  std::int64_t approved_count = 0;
  std::int64_t reimbursed_count = 0;
};

struct MileageGroupSummary {
  std::int64_t group_id = 0;
  std::string group_name;
  std::int64_t total_entries = 0;
  double total_miles = 0;
  double total_amount = 0;
};

// --- paying trips back ----------------------------------------------------------------------

struct ReimburseMileageRequest {
  std::vector<std::int64_t> entry_ids;
  std::string date;
  std::int64_t bank_account_id = 0;
  std::optional<std::string> reference;
};

struct MileageReimbursementResult {
  std::int64_t journal_entry_id = 0;
  std::uint64_t entries = 0;
  double total = 0;
};

#define VQ_MILEAGE_RECORD(Type)                 \
  void to_json(json& j, const Type& v);         \
  Status read_input(const json& j, Type& out);  \
  void from_json(const json& j, Type& out);
VQ_MILEAGE_RECORD(MileageEntry)
VQ_MILEAGE_RECORD(MileageEntryFilter)
VQ_MILEAGE_RECORD(MileageRate)
VQ_MILEAGE_RECORD(MileageRateFilter)
VQ_MILEAGE_RECORD(Vehicle)
VQ_MILEAGE_RECORD(VehicleFilter)
VQ_MILEAGE_RECORD(MileageSummary)
VQ_MILEAGE_RECORD(MileageGroupSummary)
VQ_MILEAGE_RECORD(ReimburseMileageRequest)
VQ_MILEAGE_RECORD(MileageReimbursementResult)
#undef VQ_MILEAGE_RECORD

std::string_view as_str(MileageRateType t);
void to_json(json& j, MileageRateType t);
Status read_input(const json& j, MileageRateType& out);

}  // namespace velquorn::models
