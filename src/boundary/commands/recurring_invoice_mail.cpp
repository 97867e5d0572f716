#include "boundary/commands/recurring_invoice_mail.h"

#include <string_view>
#include <utility>
#include <vector>

#include "boundary/remote_args.h"
#include "boundary/runner.h"
#include "services/documents/document_email.h"
#include "services/sales/recurring_invoice_service.h"
#include "services/security/session_secrets.h"
#include "services/security/thread_key.h"

namespace velquorn::boundary::commands::recurring_invoice_mail {

namespace {

// Stamps and announces invoices a template made, once they are stored: the service may have sent
// them by mail, which no transaction waits on, so the host's own steps follow in a short write of
// their own. Each invoice is finished as a create, before or after its template's notice.
BoundaryResult finish_generated(RemoteSession& session,
                                const std::vector<recurring_invoice_service::GeneratedRecurringInvoice>& made,
                                bool template_first) {
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  for (const auto& g : made) {
    if (template_first) write.announce("recurring_invoices", g.recurring_invoice_id);
    if (auto r = write.finish(Finish::create, "invoices", g.invoice_id); !r) return std::unexpected(std::move(r.error()));
    if (!template_first) write.announce("recurring_invoices", g.recurring_invoice_id);
  }
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return json(nullptr);
}

}  // namespace

BoundaryResult generate_recurring_invoice(RemoteSession& session, json given) {
  auto read = args::read(args::kIdArgs, given);
  if (!read) return std::unexpected(invalid_args(std::move(read.error())));
  db::Database& db = *session.database;
  auto stored = recurring_invoice_service::load_recurring_invoice(db, (*read)["id"].get<std::int64_t>());
  if (!stored) return std::unexpected(service_error(stored.error()));
  const auto key = credential_service::session_key_for_thread();
  auto made =
      recurring_invoice_service::generate_invoice(db, *key, *stored, {.send = &email_service::send_entity_email, .smtp = {}});
  if (!made) return std::unexpected(service_error(made.error()));
  if (auto r = finish_generated(session, {*made}, true); !r) return r;
  return json(*made);
}

BoundaryResult process_recurring_invoices(RemoteSession& session, json) {
  const auto key = credential_service::session_key_for_thread();
  auto made = recurring_invoice_service::run_due_recurring_invoices(*session.database, *key,
                                                                     {.send = &email_service::send_entity_email, .smtp = {}});
  if (!made) return std::unexpected(service_error(made.error()));
  if (auto r = finish_generated(session, *made, false); !r) return r;
  return json(*made);
}

}  // namespace velquorn::boundary::commands::recurring_invoice_mail
