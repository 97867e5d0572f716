/*
 * Puts the recurring-invoice service behind named commands. The wrappers add what a caller doesn't
 * send: today's local date for the lists, the mail function for issuing, and a fresh read after a
 * write so that the reply shows the stored row. Errors from the service pass through unchanged.
 * The registration at the end ties each name to a function, a contract and its arguments, with
 * some names going straight to the service.
 */
#include "commands/sales/recurring_invoice_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/clock.h"
#include "db/database.h"
#include "services/documents/document_email.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace recurring_invoice_commands {

namespace ris = recurring_invoice_service;

Result<std::vector<models::RecurringInvoiceListRow>> get_recurring_invoices(
    db::Database& db, models::RecurringInvoiceFilter filter) {
  // Today's date goes along even when the filter doesn't ask for due templates, so one query
  // serves both the full list and the due list.
  return ris::query_recurring_invoices(db, filter, clock::today_text());
}

Result<models::RecurringInvoice> create_recurring_invoice(db::Database& db, models::RecurringInvoice recurring) {
  auto id = ris::insert_recurring_invoice(db, recurring);
  if (!id) return fail(id.error());
  // The insert yields just an id, so the row is read back; a failure here is reported although the
  // insert has already succeeded.
  return ris::load_recurring_invoice(db, *id);
}

Result<models::RecurringInvoice> update_recurring_invoice(db::Database& db, models::RecurringInvoice recurring) {
  // Must come before the reload: the id is dereferenced below without a check of its own, so a
  // template without one has to be refused by this step or by the command's missing-id rule.
  if (auto s = ris::modify_recurring_invoice(db, recurring); !s) return fail(s.error());
  return ris::load_recurring_invoice(db, *recurring.id);
}

Result<std::vector<models::RecurringInvoiceListRow>> get_due_recurring_invoices(db::Database& db) {
  models::RecurringInvoiceFilter due;
  due.is_active = true;
  due.due_only = true;
  // Same query as the general list with both flags set, so an inactive template is left out even
  // if its date has come.
  return ris::query_recurring_invoices(db, due, clock::today_text());
}

Result<models::Invoice> preview_recurring_invoice(db::Database& db, std::int64_t id) {
  auto r = ris::load_recurring_invoice(db, id);
  if (!r) return fail(r.error());
  // Builds from the stored template, not from unsaved edits, and takes neither the session key nor
  // a mail sender, unlike the two issuing functions.
  return ris::preview_invoice(db, *r);
}

Result<ris::GeneratedRecurringInvoice> generate_single_recurring_invoice(db::Database& db,
                                                                         const security::SessionKey& key,
                                                                         std::int64_t id) {
  auto r = ris::load_recurring_invoice(db, id);
  if (!r) return fail(r.error());
  // The mail function is handed in as a pointer and the SMTP part is left at its defaults; the
  // session key goes along as a separate argument.
  return ris::generate_invoice(db, key, *r, {.send = &email_service::send_entity_email, .smtp = {}});
}

Result<std::vector<ris::GeneratedRecurringInvoice>> process_recurring_invoices(db::Database& db,
                                                                              const security::SessionKey& key) {
  // Takes no id or date: the service picks the due templates itself, with the same mail function
  // as the single run.
  return ris::run_due_recurring_invoices(db, key, {.send = &email_service::send_entity_email, .smtp = {}});
}

}  // namespace recurring_invoice_commands

void register_recurring_invoice_commands(app::CommandTable& table) {
  using namespace registering;
  namespace rc = recurring_invoice_commands;
  // Bound values fill the leading parameters of each handler in order, followed by the named
  // arguments, so this order must match the function signatures.
  const auto db = state<db::Database>("db");
  const auto key = state<security::SessionKey>("sessionKey");
  // Shared starting points: both are constant, so each chained call below yields its own contract
  // and leaves these untouched.
  constexpr app::Contract reads{Area::sales, Effect::read};
  constexpr app::Contract writes{Area::sales, Effect::write};
  table.add("get_recurring_invoices", reads.renamed("list_recurring_invoices").record("RecurringListArgs"),
            CommandKind::Async, &rc::get_recurring_invoices, db, app::dflt<models::RecurringInvoiceFilter>("filter"));
  table.add("get_recurring_invoice", reads.record("IdArgs"), CommandKind::Async, &recurring_invoice_service::load_recurring_invoice, db,
            arg<std::int64_t>("id"));
  table.add("create_recurring_invoice",
            writes.record("RecurringArgs").writes({.table = "recurring_invoices", .finish = Finish::create}),
            CommandKind::Async, &rc::create_recurring_invoice, db, arg<models::RecurringInvoice>("recurring"));
  // The id sits inside the payload, hence the nested path; without it the refusal is the
  // validation text given here. Updating asks for both lease and version, while deleting below
  // asks for the lease alone.
  table.add("update_recurring_invoice",
            writes.record("RecurringArgs")
                .writes({.table = "recurring_invoices",
                         .finish = Finish::update,
                         .id_path = "recurring.id",
                         .missing_id = {"validation", "Validation error: Recurring invoice ID required"},
                         .lease = true,
                         .version = true}),
            CommandKind::Async, &rc::update_recurring_invoice, db, arg<models::RecurringInvoice>("recurring"));
  table.add("delete_recurring_invoice",
            writes.record("IdArgs").writes({.table = "recurring_invoices", .finish = Finish::write, .id_path = "id", .lease = true}),
            CommandKind::Async, &recurring_invoice_service::remove_recurring_invoice, db, arg<std::int64_t>("id"));
  // The fixed filter repeats the two flags set in the function above; change one and the other
  // must follow, or the two routes will list different templates.
  table.add("get_due_recurring_invoices",
            reads.rewritten("list_recurring_invoices", R"({"filter":{"due_only":true,"is_active":true}})"),
            CommandKind::Async, &rc::get_due_recurring_invoices, db);
  table.add("preview_recurring_invoice", reads.record("IdArgs"), CommandKind::Async, &rc::preview_recurring_invoice,
            db, arg<std::int64_t>("id"));
  // These two may send what they make: their host steps (boundary/commands/recurring_invoice_mail)
  // run the service outside any transaction, then stamp and announce.
  table.add("generate_single_recurring_invoice",
            writes.renamed("generate_recurring_invoice").record("IdArgs").long_running(), CommandKind::Async,
            &rc::generate_single_recurring_invoice, db, key, arg<std::int64_t>("id"));
  table.add("process_recurring_invoices", writes.long_running(), CommandKind::Async, &rc::process_recurring_invoices,
            db, key);
}

}  // namespace velquorn
