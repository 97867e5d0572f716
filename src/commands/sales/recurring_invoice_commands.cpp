#include "commands/sales/recurring_invoice_commands.h"

#include "app/command_table.h"
#include "common/clock.h"
#include "db/database.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace recurring_invoice_commands {

namespace ris = recurring_invoice_service;

Result<std::vector<models::RecurringInvoiceListRow>> get_recurring_invoices(
    db::Database& db, models::RecurringInvoiceFilter filter) {
  return ris::query_recurring_invoices(db, filter, clock::today_text());
}

Result<models::RecurringInvoice> get_recurring_invoice(db::Database& db, std::int64_t id) {
  return ris::load_recurring_invoice(db, id);
}

Result<models::RecurringInvoice> create_recurring_invoice(db::Database& db, models::RecurringInvoice recurring) {
  auto id = ris::insert_recurring_invoice(db, recurring);
  if (!id) return fail(id.error());
  return ris::load_recurring_invoice(db, *id);
}

Result<models::RecurringInvoice> update_recurring_invoice(db::Database& db, models::RecurringInvoice recurring) {
  if (auto s = ris::modify_recurring_invoice(db, recurring); !s) return fail(s.error());
  return ris::load_recurring_invoice(db, *recurring.id);
}

Status delete_recurring_invoice(db::Database& db, std::int64_t id) {
  return ris::remove_recurring_invoice(db, id);
}

Result<std::vector<models::RecurringInvoiceListRow>> get_due_recurring_invoices(db::Database& db) {
  models::RecurringInvoiceFilter due;
  due.is_active = true;
  due.due_only = true;
  return ris::query_recurring_invoices(db, due, clock::today_text());
}

Result<models::Invoice> preview_recurring_invoice(db::Database& db, std::int64_t id) {
  auto r = ris::load_recurring_invoice(db, id);
  if (!r) return fail(r.error());
  return ris::preview_invoice(db, *r);
}

Result<ris::GeneratedRecurringInvoice> generate_single_recurring_invoice(db::Database& db,
                                                                         const security::SessionKey& key,
                                                                         std::int64_t id) {
  auto r = ris::load_recurring_invoice(db, id);
  if (!r) return fail(r.error());
  return ris::generate_invoice(db, key, *r);
}

Result<std::vector<ris::GeneratedRecurringInvoice>> process_recurring_invoices(db::Database& db,
                                                                              const security::SessionKey& key) {
  return ris::run_due_recurring_invoices(db, key);
}

}  // namespace recurring_invoice_commands

void register_recurring_invoice_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  namespace rc = recurring_invoice_commands;
  const auto db = state<db::Database>("db");
  const auto key = state<security::SessionKey>("sessionKey");
  table.add("get_recurring_invoices",
            app::Contract{Area::sales, Effect::read}.renamed("list_recurring_invoices"),
            CommandKind::Async,
            &rc::get_recurring_invoices, db, arg<models::RecurringInvoiceFilter>("filter"));
  table.add("get_recurring_invoice", {Area::sales, Effect::read}, CommandKind::Async,
            &rc::get_recurring_invoice, db, arg<std::int64_t>("id"));
  table.add("create_recurring_invoice", {Area::sales, Effect::write}, CommandKind::Async,
            &rc::create_recurring_invoice, db, arg<models::RecurringInvoice>("recurring"));
  table.add("update_recurring_invoice", {Area::sales, Effect::write}, CommandKind::Async,
            &rc::update_recurring_invoice, db, arg<models::RecurringInvoice>("recurring"));
  table.add("delete_recurring_invoice", {Area::sales, Effect::write}, CommandKind::Async,
            &rc::delete_recurring_invoice, db, arg<std::int64_t>("id"));
  table.add("get_due_recurring_invoices",
            app::Contract{Area::sales, Effect::read}.rewritten("list_recurring_invoices", R"({"filter":{"due_only":true,"is_active":true}})"),
            CommandKind::Async,
            &rc::get_due_recurring_invoices, db);
  table.add("preview_recurring_invoice", {Area::sales, Effect::read}, CommandKind::Async,
            &rc::preview_recurring_invoice, db, arg<std::int64_t>("id"));
  table.add("generate_single_recurring_invoice",
            app::Contract{Area::sales, Effect::write}.renamed("generate_recurring_invoice"),
            CommandKind::Async,
            &rc::generate_single_recurring_invoice, db, key, arg<std::int64_t>("id"));
  table.add("process_recurring_invoices",
            app::Contract{Area::sales, Effect::write}.long_running(),
            CommandKind::Async,
            &rc::process_recurring_invoices, db, key);
}

}  // namespace velquorn
