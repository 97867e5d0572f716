#include "commands/purchases/bill_commands.h"

#include <cmath>
#include <optional>

#include "app/command_table.h"
#include "db/database.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/vendor_payment_service.h"
#include "services/security/audit_service.h"

namespace velquorn {

namespace bill_commands {

namespace {

using audit_service::AuditRow;

json finite_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

std::string_view status_name(models::BillStatus s) {
  switch (s) {
    case models::BillStatus::Unpaid: return "Unpaid";
    case models::BillStatus::Partial: return "Partial";
    case models::BillStatus::Paid: return "Paid";
    case models::BillStatus::Void: return "Void";
  }
  return "Unpaid";
}

std::string status_total(const models::Bill& b) {
  json j = json::object();
  j["status"] = status_name(b.status);
  j["total"] = finite_or_null(b.total);
  return j.dump();
}

}  // namespace

Result<std::int64_t> create_bill(db::Database& db, models::Bill bill) {
  if (auto message = bill_service::validate_bill(bill)) return fail(AppError::other(*message));
  const std::string number = bill.bill_number;
  std::optional<double> total;
  auto id = audit_service::write_audited(
      db,
      [&]() -> Result<std::int64_t> {
        auto made = bill_service::record_bill(db, bill);
        if (made)
          if (auto stored = bill_service::load_bill(db, *made)) total = stored->total;
        return made;
      },
      [&](std::int64_t made) {
        json values = json::object();
        values["bill_number"] = number;
        values["total"] = finite_or_null(total.value_or(bill.total));
        return AuditRow{"bills", made, "INSERT", std::nullopt, values.dump()};
      });
  return id;
}

Result<models::Bill> get_bill(db::Database& db, std::int64_t id) { return bill_service::load_bill(db, id); }

Result<std::string> get_next_bill_number(db::Database& db) { return bill_service::generate_bill_number(db); }

Result<json> update_bill(db::Database& db, models::Bill bill) {
  if (auto message = bill_service::validate_bill(bill)) return fail(AppError::other(*message));
  std::optional<std::string> before;
  if (bill.id)
    if (auto stored = bill_service::load_bill(db, *bill.id)) before = status_total(*stored);
  const std::string sent = status_total(bill);
  auto r = audit_service::write_audited(
      db, [&] { return bill_service::update_bill_record(db, bill); },
      [&] { return AuditRow{"bills", bill.id.value_or(0), "UPDATE", before, sent}; });
  if (!r) return fail(r.error());
  return json(nullptr);
}

Result<json> delete_bill(db::Database& db, std::int64_t id) {
  std::optional<std::string> before;
  if (auto stored = bill_service::load_bill(db, id)) {
    json j = json::object();
    j["bill_number"] = stored->bill_number;
    j["total"] = finite_or_null(stored->total);
    before = j.dump();
  }
  auto r = audit_service::write_audited(
      db, [&] { return bill_service::remove_bill(db, id); },
      [&] { return AuditRow{"bills", id, "DELETE", before, std::nullopt}; });
  if (!r) return fail(r.error());
  return json(nullptr);
}

Result<json> void_bill(db::Database& db, std::int64_t id) {
  auto stored = bill_service::load_bill(db, id);
  const bool already_void = stored && stored->status == models::BillStatus::Void;
  auto r = audit_service::write_audited(
      db, [&] { return vendor_payment_service::run_bill_void(db, id); },
      [&] {
        json old_values = json::object();
        old_values["bill_number"] = stored ? stored->bill_number : std::string();
        json new_values = json::object();
        new_values["action"] = "void";
        new_values["refunded"] = finite_or_null(stored && !already_void ? stored->amount_paid : 0.0);
        return AuditRow{"bills", id, "UPDATE", old_values.dump(), new_values.dump()};
      });
  if (!r) return fail(r.error());
  return json(nullptr);
}

Result<std::vector<models::BillSummary>> get_bills(db::Database& db, models::BillFilter filter) {
  return bill_service::query_bills(db, filter);
}

}  // namespace bill_commands

void register_bill_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  namespace bc = bill_commands;
  const auto db = state<db::Database>("db");
  table.add("create_bill", {Area::purchasing, Effect::write}, CommandKind::Sync, &bc::create_bill,
            db, arg<models::Bill>("bill"));
  table.add("get_bill", {Area::purchasing, Effect::read}, CommandKind::Sync, &bc::get_bill, db,
            arg<std::int64_t>("id"));
  table.add("get_next_bill_number", app::Contract{Area::purchasing, Effect::read}.renamed("next_bill_number"), CommandKind::Sync,
            &bc::get_next_bill_number, db);
  table.add("update_bill", {Area::purchasing, Effect::write}, CommandKind::Sync, &bc::update_bill,
            db, arg<models::Bill>("bill"));
  table.add("delete_bill", {Area::purchasing, Effect::write}, CommandKind::Sync, &bc::delete_bill,
            db, arg<std::int64_t>("id"));
  table.add("void_bill", {Area::purchasing, Effect::write}, CommandKind::Sync, &bc::void_bill, db,
            arg<std::int64_t>("id"));
  table.add("get_bills", app::Contract{Area::purchasing, Effect::read}.renamed("list_bills"), CommandKind::Sync, &bc::get_bills, db,
            arg<models::BillFilter>("filter"));
}

}  // namespace velquorn
