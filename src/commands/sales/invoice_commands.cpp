#include "commands/sales/invoice_commands.h"

#include <cmath>

#include "app/command_table.h"
#include "db/database.h"
#include "services/sales/invoice_payment_service.h"
#include "services/sales/invoice_service.h"
#include "services/security/audit_service.h"

namespace velquorn {

namespace invoice_commands {

namespace {

json finite_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// The audit write of a command: a failure to write it never fails the command.
void audit(db::Database& db, std::int64_t id, std::string_view table, std::string_view action,
           std::optional<std::string> old_values, std::optional<std::string> new_values) {
  (void)audit_service::log_change(db, table, id, action, std::move(old_values), std::move(new_values));
}

std::string status_total(const models::Invoice& inv) {
  json j = json::object();
  j["status"] = models::as_str(inv.status);
  j["total"] = finite_or_null(inv.total);
  return j.dump();
}

}  // namespace

Result<models::Invoice> create_invoice(db::Database& db, models::Invoice invoice,
                                       std::optional<std::vector<std::int64_t>> time_entry_ids) {
  if (auto message = invoice_service::validate_invoice(invoice, false))
    return fail(AppError::other(*message));
  auto created = invoice_service::record_invoice_with_time_entries(
      db, std::move(invoice), time_entry_ids.value_or(std::vector<std::int64_t>{}));
  if (!created) return created;
  if (created->id) {
    json values = json::object();
    values["invoice_number"] = created->invoice_number;
    values["total"] = finite_or_null(created->total);
    audit(db, *created->id, "invoices", "INSERT", std::nullopt, values.dump());
  }
  return created;
}

Result<models::Invoice> update_invoice(db::Database& db, models::Invoice invoice) {
  if (auto message = invoice_service::validate_invoice(invoice, true))
    return fail(AppError::other(*message));
  std::optional<std::string> before;
  if (invoice.id)
    if (auto stored = invoice_service::load_invoice(db, *invoice.id)) before = status_total(*stored);
  auto saved = invoice_service::update_invoice_record(db, std::move(invoice));
  if (!saved) return saved;
  if (saved->id) audit(db, *saved->id, "invoices", "UPDATE", before, status_total(*saved));
  return saved;
}

Result<json> void_invoice(db::Database& db, std::int64_t id) {
  auto stored = invoice_service::load_invoice(db, id);
  if (auto r = invoice_service::run_invoice_void(db, id); !r) return fail(r.error());
  json old_values = json::object();
  old_values["invoice_number"] = stored ? stored->invoice_number : std::string();
  json new_values = json::object();
  new_values["action"] = "void";
  new_values["refunded"] = finite_or_null(stored ? stored->amount_paid : 0.0);
  audit(db, id, "invoices", "UPDATE", old_values.dump(), new_values.dump());
  return json(nullptr);
}

Result<json> delete_invoice(db::Database& db, std::int64_t id) {
  if (auto refusal = invoice_service::delete_refusal(db, id)) return fail(AppError::other(*refusal));
  auto stored = invoice_service::load_invoice(db, id);
  if (auto r = invoice_service::remove_invoice(db, id); !r) return fail(r.error());
  std::string old_values;
  if (stored) {
    json j = json::object();
    j["invoice_number"] = stored->invoice_number;
    j["total"] = finite_or_null(stored->total);
    old_values = j.dump();
  }
  audit(db, id, "invoices", "DELETE", old_values, std::nullopt);
  return json(nullptr);
}

Result<models::Invoice> get_invoice(db::Database& db, std::int64_t id) {
  return invoice_service::read_invoice(db, id);
}

Result<std::vector<models::InvoiceSummary>> get_invoices(db::Database& db, models::InvoiceFilter filter) {
  return invoice_service::query_invoices(db, filter);
}

Result<models::Payment> record_payment(db::Database& db, models::Payment payment) {
  if (auto message = invoice_payment_service::validate_payment(payment))
    return fail(AppError::other(*message));
  auto recorded = invoice_payment_service::record_invoice_payment(db, std::move(payment));
  if (!recorded) return recorded;
  json values = json::object();
  values["amount"] = finite_or_null(recorded->amount);
  values["invoice_id"] = recorded->invoice_id;
  audit(db, *recorded->id, "payments", "INSERT", std::nullopt, values.dump());
  return recorded;
}

Result<std::vector<models::Payment>> get_invoice_payments(db::Database& db, std::int64_t invoice_id) {
  return invoice_payment_service::query_invoice_payments(db, invoice_id);
}

Result<std::vector<models::CustomerPaymentSummary>> get_customer_payments(db::Database& db,
                                                                          std::int64_t customer_id) {
  return invoice_payment_service::query_customer_payments(db, customer_id);
}

Result<json> delete_payment(db::Database& db, std::int64_t payment_id) {
  if (auto r = invoice_payment_service::delete_invoice_payment(db, payment_id); !r)
    return fail(r.error());
  return json(nullptr);
}

}  // namespace invoice_commands

void register_invoice_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::OnRead;
  using app::opt;
  using app::state;
  namespace ic = invoice_commands;
  const auto db = state<db::Database>("db");

  table.add("create_invoice", {Area::sales, Effect::write}, CommandKind::Async, &ic::create_invoice,
            db, arg<models::Invoice>("invoice"), opt<std::vector<std::int64_t>>("timeEntryIds"));
  table.add("update_invoice", {Area::sales, Effect::write}, CommandKind::Async, &ic::update_invoice,
            db, arg<models::Invoice>("invoice"));
  table.add("void_invoice", {Area::sales, Effect::write}, CommandKind::Async, &ic::void_invoice, db,
            arg<std::int64_t>("id"));
  table.add("delete_invoice", {Area::sales, Effect::write}, CommandKind::Async, &ic::delete_invoice,
            db, arg<std::int64_t>("id"));
  table.add("get_invoice", {Area::sales, Effect::read, OnRead::stores_what_it_found}, CommandKind::Async, &ic::get_invoice, db,
            arg<std::int64_t>("id"));
  table.add("get_invoices", app::Contract{Area::sales, Effect::read, OnRead::stores_what_it_found}.renamed("list_invoices"), CommandKind::Async, &ic::get_invoices, db,
            arg<models::InvoiceFilter>("filter"));

  table.add("record_payment", {Area::sales, Effect::write}, CommandKind::Async, &ic::record_payment,
            db, arg<models::Payment>("payment"));
  table.add("get_invoice_payments", app::Contract{Area::sales, Effect::read}.renamed("list_invoice_payments"), CommandKind::Async,
            &ic::get_invoice_payments, db, arg<std::int64_t>("invoiceId"));
  table.add("get_customer_payments", app::Contract{Area::sales, Effect::read}.renamed("list_customer_payments"), CommandKind::Async,
            &ic::get_customer_payments, db, arg<std::int64_t>("customerId"));
  table.add("delete_payment", {Area::sales, Effect::write}, CommandKind::Sync, &ic::delete_payment,
            db, arg<std::int64_t>("paymentId"));
}

}  // namespace velquorn
