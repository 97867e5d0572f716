#include "models/mileage/mileage.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

namespace {

// A figure that is no finite number is written as null.
json number_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

}  // namespace

// --- trips ----------------------------------------------------------------------------------

Result<MileageEntry> map_mileage_entry_row(const db::Statement& st) {
  using namespace rows;
  MileageEntry e;
  VQ_READ(e.id, opt_int64(st, 0));
  VQ_READ(e.entry_date, text(st, 1));
  VQ_READ(e.starting_location, text(st, 2));
  VQ_READ(e.ending_location, text(st, 3));
  VQ_READ(e.distance, amount(st, 4));
  VQ_READ(e.purpose, opt_text(st, 5));
  VQ_READ(e.vehicle_id, opt_int64(st, 6));
  VQ_READ(e.is_billable, flag32_exact(st, 7));
  VQ_READ(e.customer_id, opt_int64(st, 8));
  VQ_READ(e.project_id, opt_int64(st, 9));
  VQ_READ(e.expense_account_id, opt_int64(st, 10));
  VQ_READ(e.rate_per_mile, amount(st, 11));
  VQ_READ(e.total_amount, amount(st, 12));
  std::string status;
  VQ_READ(status, text(st, 13));
  e.status = parse_mileage_status(status);
  VQ_READ(e.notes, opt_text(st, 14));
  VQ_READ(e.created_at, opt_text(st, 15));
  VQ_READ(e.updated_at, opt_text(st, 16));
  VQ_READ(e.vehicle_name, opt_text(st, 17));
  VQ_READ(e.customer_name, opt_text(st, 18));
  VQ_READ(e.project_name, opt_text(st, 19));
  VQ_READ(e.expense_account_name, opt_text(st, 20));
  return e;
}

std::string mileage_entry_audit_text(const MileageEntry& e) {
  json j = json::object();
  j["distance"] = number_or_null(e.distance);
  j["purpose"] = e.purpose ? json(*e.purpose) : json(nullptr);
  return j.dump();
}

void to_json(json& nlohmann_json_j, const MileageEntry& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, entry_date, starting_location, ending_location, distance, purpose, vehicle_id,
              is_billable, customer_id, project_id, expense_account_id, rate_per_mile,
              total_amount, status, notes, created_at, updated_at, vehicle_name, customer_name,
              project_name, expense_account_name)
}

Status read_input(const json& j, MileageEntry& e) {
  return FieldReader(j)
      .optional("id", e.id)
      .required("entry_date", e.entry_date)
      .required("starting_location", e.starting_location)
      .required("ending_location", e.ending_location)
      .required("distance", e.distance)
      .optional("purpose", e.purpose)
      .optional("vehicle_id", e.vehicle_id)
      .defaulted("is_billable", e.is_billable, false)
      .optional("customer_id", e.customer_id)
      .optional("project_id", e.project_id)
      .optional("expense_account_id", e.expense_account_id)
      .required("rate_per_mile", e.rate_per_mile)
      .required("total_amount", e.total_amount)
      .defaulted("status", e.status, MileageStatus::Pending)
      .optional("notes", e.notes)
      .optional("created_at", e.created_at)
      .optional("updated_at", e.updated_at)
      .optional("vehicle_name", e.vehicle_name)
      .optional("customer_name", e.customer_name)
      .optional("project_name", e.project_name)
      .optional("expense_account_name", e.expense_account_name)
      .status();
}
VQ_JSON_FROM_INPUT(MileageEntry)

void to_json(json& nlohmann_json_j, const MileageEntryFilter& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(vehicle_id, customer_id, project_id, status, is_billable, date_from, date_to, page,
              per_page)
}

Status read_input(const json& j, MileageEntryFilter& f) {
  return FieldReader(j)
      .optional("vehicle_id", f.vehicle_id)
      .optional("customer_id", f.customer_id)
      .optional("project_id", f.project_id)
      .optional("status", f.status)
      .optional("is_billable", f.is_billable)
      .optional("date_from", f.date_from)
      .optional("date_to", f.date_to)
      .optional("page", f.page)
      .optional("per_page", f.per_page)
      .status();
}
VQ_JSON_FROM_INPUT(MileageEntryFilter)

// --- rates ----------------------------------------------------------------------------------

std::string_view as_str(MileageRateType t) { return word_of(t, kMileageRateTypeWords); }
void to_json(json& j, MileageRateType t) { j = as_str(t); }
Status read_input(const json& j, MileageRateType& out) {
  return read_word_strict(j, kMileageRateTypeWords, out);
}

Result<MileageRate> map_mileage_rate_row(const db::Statement& st) {
  using namespace rows;
  MileageRate r;
  VQ_READ(r.id, opt_int64(st, 0));
  VQ_READ(r.effective_date, text(st, 1));
  VQ_READ(r.rate_per_mile, amount(st, 2));
  std::string type;
  VQ_READ(type, text(st, 3));
  r.rate_type = type == "custom" ? MileageRateType::Custom : MileageRateType::Standard;
  VQ_READ(r.notes, opt_text(st, 4));
  VQ_READ(r.created_at, opt_text(st, 5));
  return r;
}

std::string mileage_rate_audit_text(const MileageRate& r) {
  json j = json::object();
  j["effective_date"] = r.effective_date;
  j["rate_per_mile"] = number_or_null(r.rate_per_mile);
  return j.dump();
}

void to_json(json& nlohmann_json_j, const MileageRate& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, effective_date, rate_per_mile, rate_type, notes, created_at)
}

Status read_input(const json& j, MileageRate& r) {
  return FieldReader(j)
      .optional("id", r.id)
      .required("effective_date", r.effective_date)
      .required("rate_per_mile", r.rate_per_mile)
      .defaulted("rate_type", r.rate_type, MileageRateType::Standard)
      .optional("notes", r.notes)
      .optional("created_at", r.created_at)
      .status();
}
VQ_JSON_FROM_INPUT(MileageRate)

void to_json(json& nlohmann_json_j, const MileageRateFilter& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(rate_type, effective_after, page, per_page)
}

Status read_input(const json& j, MileageRateFilter& f) {
  return FieldReader(j)
      .optional("rate_type", f.rate_type)
      .optional("effective_after", f.effective_after)
      .optional("page", f.page)
      .optional("per_page", f.per_page)
      .status();
}
VQ_JSON_FROM_INPUT(MileageRateFilter)

// --- vehicles -------------------------------------------------------------------------------

Result<Vehicle> map_vehicle_row(const db::Statement& st) {
  using namespace rows;
  Vehicle v;
  VQ_READ(v.id, opt_int64(st, 0));
  VQ_READ(v.name, text(st, 1));
  VQ_READ(v.description, opt_text(st, 2));
  VQ_READ(v.year, opt_int32(st, 3));
  VQ_READ(v.make, opt_text(st, 4));
  VQ_READ(v.model, opt_text(st, 5));
  VQ_READ(v.license_plate, opt_text(st, 6));
  VQ_READ(v.odometer_start, amount_or(st, 7, 0));
  VQ_READ(v.is_active, flag64_exact_or(st, 8, false));
  VQ_READ(v.created_at, opt_text(st, 9));
  return v;
}

std::string vehicle_audit_text(const Vehicle& v) {
  json j = json::object();
  j["license_plate"] = v.license_plate ? json(*v.license_plate) : json(nullptr);
  j["name"] = v.name;
  return j.dump();
}

void to_json(json& nlohmann_json_j, const Vehicle& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, description, year, make, model, license_plate, odometer_start, is_active,
              created_at)
}

Status read_input(const json& j, Vehicle& v) {
  return FieldReader(j)
      .optional("id", v.id)
      .required("name", v.name)
      .optional("description", v.description)
      .optional("year", v.year)
      .optional("make", v.make)
      .optional("model", v.model)
      .optional("license_plate", v.license_plate)
      .defaulted("odometer_start", v.odometer_start, 0.0)
      .defaulted("is_active", v.is_active, true)
      .optional("created_at", v.created_at)
      .status();
}
VQ_JSON_FROM_INPUT(Vehicle)

void to_json(json& nlohmann_json_j, const VehicleFilter& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(is_active, search, page, per_page)
}

Status read_input(const json& j, VehicleFilter& f) {
  return FieldReader(j)
      .optional("is_active", f.is_active)
      .optional("search", f.search)
      .optional("page", f.page)
      .optional("per_page", f.per_page)
      .status();
}
VQ_JSON_FROM_INPUT(VehicleFilter)

// --- summaries ------------------------------------------------------------------------------

void to_json(json& j, const MileageSummary& s) {
  j = json::object();
  j["total_entries"] = s.total_entries;
  j["total_miles"] = number_or_null(s.total_miles);
  j["total_amount"] = number_or_null(s.total_amount);
  j["pending_count"] = s.pending_count;
  j["approved_count"] = s.approved_count;
  j["reimbursed_count"] = s.reimbursed_count;
}

Status read_input(const json& j, MileageSummary& s) {
  return FieldReader(j)
      .required("total_entries", s.total_entries)
      .required("total_miles", s.total_miles)
      .required("total_amount", s.total_amount)
      .required("pending_count", s.pending_count)
      .required("approved_count", s.approved_count)
      .required("reimbursed_count", s.reimbursed_count)
      .status();
}
VQ_JSON_FROM_INPUT(MileageSummary)

void to_json(json& j, const MileageGroupSummary& g) {
  j = json::object();
  j["group_id"] = g.group_id;
  j["group_name"] = g.group_name;
  j["total_entries"] = g.total_entries;
  j["total_miles"] = number_or_null(g.total_miles);
  j["total_amount"] = number_or_null(g.total_amount);
}

Status read_input(const json& j, MileageGroupSummary& g) {
  return FieldReader(j)
      .required("group_id", g.group_id)
      .required("group_name", g.group_name)
      .required("total_entries", g.total_entries)
      .required("total_miles", g.total_miles)
      .required("total_amount", g.total_amount)
      .status();
}
VQ_JSON_FROM_INPUT(MileageGroupSummary)

// --- paying trips back ----------------------------------------------------------------------

void to_json(json& nlohmann_json_j, const ReimburseMileageRequest& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(entry_ids, date, bank_account_id, reference)
}

Status read_input(const json& j, ReimburseMileageRequest& r) {
  return FieldReader(j)
      .required("entry_ids", r.entry_ids)
      .required("date", r.date)
      .required("bank_account_id", r.bank_account_id)
      .optional("reference", r.reference)
      .status();
}
VQ_JSON_FROM_INPUT(ReimburseMileageRequest)

void to_json(json& j, const MileageReimbursementResult& r) {
  j = json::object();
  j["journal_entry_id"] = r.journal_entry_id;
  j["entries"] = r.entries;
  j["total"] = number_or_null(r.total);
}

Status read_input(const json& j, MileageReimbursementResult& r) {
  std::int64_t entries = 0;
  auto s = FieldReader(j)
               .required("journal_entry_id", r.journal_entry_id)
               .required("entries", entries)
               .required("total", r.total)
               .status();
  r.entries = static_cast<std::uint64_t>(entries);
  return s;
}
VQ_JSON_FROM_INPUT(MileageReimbursementResult)

}  // namespace velquorn::models
