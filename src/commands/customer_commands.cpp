/*
 * Carries out the customer commands: the customers themselves, their payment terms, their contacts
 * and the merging of two customers. Creating, updating and deleting a customer do more than
 * forward the call: they change the row through the customer service, then write an audit entry
 * holding the old and new text. Create and update also validate first and finish by loading the
 * stored customer for the reply. The remaining commands pass straight to a service, apart from the
 * merge preview, which is reshaped into JSON.
 */
#include "commands/customer_commands.h"

#include <optional>
#include <string>

#include "app/command_table.h"
#include "db/database.h"
#include "services/audit_service.h"
#include "services/customer_merge_service.h"
#include "services/invoice_service.h"

namespace velquorn {

namespace customer_commands {

namespace {

// The audit text of a stored customer, or an empty text when it could not be read.
std::string audit_json_of(const Result<models::Customer>& stored) {
  if (!stored) return {};
  // The audit text is made from the company name and email alone, so a change to another field
  // leaves the before and after texts alike.
  return customer_service::customer_audit_json(stored->company_name, stored->email);
}

}  // namespace

Result<models::Customer> create_customer(db::Database& db, models::Customer customer) {
  // Validation returns a refusal text when the input is unacceptable and nothing when it is fine,
  // so a true condition here means failure. It runs before the insert, so refused input leaves no
  // row and no audit entry.
  if (auto refusal = customer_service::validate_customer_input(customer))
    return fail(AppError::other(std::move(*refusal)));
  auto id = customer_service::insert_customer(db, customer);
  // The new id is needed by both the audit entry and the final load, so a failed insert has to
  // stop here. The audit call's own result is discarded: a failure to log does not turn a
  // completed insert into an error.
  if (!id) return fail(id.error());
  (void)audit_service::log_change(
      db, "customers", *id, "INSERT", std::nullopt,
      customer_service::customer_audit_json(customer.company_name, customer.email));
  // Replies with the row as loaded from the database, not the argument. An error from this load is
  // returned even though the customer has been inserted by then.
  return invoice_service::load_customer(db, *id);
}

Result<models::Customer> update_customer(db::Database& db, models::Customer customer) {
  if (auto refusal = customer_service::validate_customer_input(customer))
    return fail(AppError::other(std::move(*refusal)));
  // The id is optional in the model because a new customer has none; an update cannot go on
  // without it. Input checks come first, so a payload with both faults reports the input refusal.
  if (!customer.id) return fail(AppError::other(std::string(customer_service::kIdRequired)));
  const std::int64_t id = *customer.id;
  // Has to be read before the row changes, or the old name and email would be lost to the audit
  // entry. A failed load does not stop the update; it affects the audit's before text alone.
  const auto before = invoice_service::load_customer(db, id);
  if (auto r = customer_service::update_customer_row(db, customer); !r) return fail(r.error());
  (void)audit_service::log_change(
      db, "customers", id, "UPDATE", audit_json_of(before),
      customer_service::customer_audit_json(customer.company_name, customer.email));
  return invoice_service::load_customer(db, id);
}

Result<models::Customer> get_customer(db::Database& db, std::int64_t id) {
  return invoice_service::load_customer(db, id);
}

Result<std::vector<models::CustomerListRow>> get_customers(db::Database& db,
                                                           customer_service::CustomerFilter filter) {
  return customer_service::query_customers(db, filter);
}

Status delete_customer(db::Database& db, std::int64_t id) {
  // Loaded ahead of the delete, since afterwards there is no row left to describe in the audit
  // entry.
  const auto before = invoice_service::load_customer(db, id);
  // The service can refuse the delete; its error is then returned at once and no audit entry is
  // written, so the log does not record a deletion that did not happen.
  if (auto r = customer_service::delete_customer_if_unused(db, id); !r) return r;
  (void)audit_service::log_change(db, "customers", id, "DELETE", audit_json_of(before),
                                  std::nullopt);
  return {};
}

Status set_customer_payment_terms(db::Database& db, std::int64_t customer_id, std::int32_t terms) {
  return customer_service::update_customer_payment_terms(db, customer_id, terms);
}

Result<std::vector<models::CustomerContact>> get_customer_contacts(db::Database& db,
                                                                   std::int64_t customer_id) {
  return customer_service::load_customer_contacts(db, customer_id);
}

Result<std::int64_t> create_customer_contact(db::Database& db, models::CustomerContact contact) {
  return customer_service::insert_customer_contact(db, contact);
}

Status update_customer_contact(db::Database& db, models::CustomerContact contact) {
  return customer_service::update_customer_contact_record(db, contact);
}

Status delete_customer_contact(db::Database& db, std::int64_t id) {
  return customer_service::delete_customer_contact_row(db, id);
}

Result<json> preview_customer_merge(db::Database& db, std::int64_t loser_id) {
  auto preview = customer_merge_service::preview_merge(db, loser_id);
  if (!preview) return fail(preview.error());
  // Starting from an explicit array makes an empty preview come out as [] and not as null.
  json out = json::array();
  // Each entry becomes a two-element array, in the preview's order. A table "invoices" with a
  // count of 3, for example, is sent as ["invoices", 3].
  for (const auto& [table, count] : *preview) out.push_back(json::array({table, count}));
  return out;
}

// Both ids have the same type, so the order is the only thing telling them apart: the customer
// that stays comes first, the one merged into it second. Here and in the table entry the order
// must stay the same.
Status merge_customers(db::Database& db, std::int64_t survivor_id, std::int64_t loser_id) {
  return customer_merge_service::merge_customers(db, survivor_id, loser_id);
}

}  // namespace customer_commands

void register_customer_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::state;
  namespace cc = customer_commands;
  const auto db = state<db::Database>("db");

  // The entries in this table are added without a contract argument; the command kind follows the
  // name directly.
  table.add("get_customers", CommandKind::Async, &cc::get_customers, db,
            arg<customer_service::CustomerFilter>("filter"));
  table.add("get_customer", CommandKind::Async, &cc::get_customer, db, arg<std::int64_t>("id"));
  table.add("create_customer", CommandKind::Async, &cc::create_customer, db,
            arg<models::Customer>("customer"));
  table.add("update_customer", CommandKind::Async, &cc::update_customer, db,
            arg<models::Customer>("customer"));
  table.add("set_customer_payment_terms", CommandKind::Async, &cc::set_customer_payment_terms, db,
            arg<std::int64_t>("customerId"), arg<std::int32_t>("terms"));
  table.add("delete_customer", CommandKind::Async, &cc::delete_customer, db,
            arg<std::int64_t>("id"));

  table.add("get_customer_contacts", CommandKind::Sync, &cc::get_customer_contacts, db,
            arg<std::int64_t>("customerId"));
  table.add("create_customer_contact", CommandKind::Sync, &cc::create_customer_contact, db,
            arg<models::CustomerContact>("contact"));
  table.add("update_customer_contact", CommandKind::Sync, &cc::update_customer_contact, db,
            arg<models::CustomerContact>("contact"));
  table.add("delete_customer_contact", CommandKind::Sync, &cc::delete_customer_contact, db,
            arg<std::int64_t>("id"));

  table.add("preview_customer_merge", CommandKind::Sync, &cc::preview_customer_merge, db,
            arg<std::int64_t>("loserId"));
  table.add("merge_customers", CommandKind::Sync, &cc::merge_customers, db,
            arg<std::int64_t>("survivorId"), arg<std::int64_t>("loserId"));
}

}  // namespace velquorn
