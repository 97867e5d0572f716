/*
 * Expands the record and enum definitions of the driving-log types and builds short JSON texts for
 * auditing trips, rates and vehicles. Each text picks two fields of its record, not the whole of
 * it. Absent optional values appear as null, so both keys are present in every text.
 */
#include "models/mileage/mileage.h"

#include "models/json_io.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

namespace {

// A figure that is no finite number is written as null.
json number_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

}  // namespace

// --- trips ----------------------------------------------------------------------------------

VQ_RECORD_DEFINE(MileageEntry)
VQ_RECORD_DEFINE(MileageEntryFilter)

std::string mileage_entry_audit_text(const MileageEntry& e) {
  json j = json::object();
  // JSON has no form for NaN or infinity: 12.5 stays 12.5, while NaN becomes null.
  j["distance"] = number_or_null(e.distance);
  j["purpose"] = e.purpose ? json(*e.purpose) : json(nullptr);
  return j.dump();
}

// --- rates ----------------------------------------------------------------------------------

VQ_ENUM_DEFINE(MileageRateType)
VQ_RECORD_DEFINE(MileageRate)
VQ_RECORD_DEFINE(MileageRateFilter)

std::string mileage_rate_audit_text(const MileageRate& r) {
  json j = json::object();
  j["effective_date"] = r.effective_date;
  j["rate_per_mile"] = number_or_null(r.rate_per_mile);
  return j.dump();
}

// --- vehicles -------------------------------------------------------------------------------

VQ_RECORD_DEFINE(Vehicle)
VQ_RECORD_DEFINE(VehicleFilter)

std::string vehicle_audit_text(const Vehicle& v) {
  json j = json::object();
  // The optional is tested before it is dereferenced; a vehicle without a plate keeps the key,
  // with null.
  j["license_plate"] = v.license_plate ? json(*v.license_plate) : json(nullptr);
  j["name"] = v.name;
  return j.dump();
}

// --- summaries ------------------------------------------------------------------------------

VQ_RECORD_DEFINE(MileageSummary)
VQ_RECORD_DEFINE(MileageGroupSummary)

// --- paying trips back ----------------------------------------------------------------------

VQ_RECORD_DEFINE(ReimburseMileageRequest)
VQ_RECORD_DEFINE(MileageReimbursementResult)

}  // namespace velquorn::models
