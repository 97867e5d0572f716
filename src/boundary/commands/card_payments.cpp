// Card payments through the host: the exchange with the card-payment server runs outside the
// database lock under one deadline, its key is checked readable before it is used, and a stored
// secret is only ever answered as its mask.
#include <optional>
#include <string>
#include <utility>

#include "boundary/commands/handler_args.h"
#include "boundary/commands/outside_exchange.h"
#include "boundary/commands/outside_servers.h"
#include "boundary/leases.h"
#include "boundary/news.h"
#include "boundary/remote_args.h"
#include "boundary/runner.h"
#include "services/sales/online_payment_service.h"
#include "services/sales/stripe_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "services/security/thread_key.h"

namespace velquorn::boundary::commands::card_payments {

namespace {

namespace ops = online_payment_service;
using outside::as_json;
using outside::run_outside_exchange;

// Loads the stored key and has it checked before any exchange starts, so an unreadable one fails
// without contacting Stripe. The session key returned belongs to the caller, which must keep it
// alive for the whole exchange because the service borrows it by reference.
std::expected<std::unique_ptr<security::SessionKey>, BoundaryError> stripe_key_readable(db::Database& db) {
  auto settings = ops::load_payment_settings(db);
  if (!settings) return std::unexpected(service_error(settings.error()));
  return outside::require_secret_readable(settings->stripe_secret_key, "Stripe key");
}

// A secret as a reply shows it: the mask for any stored one, null for none.
std::optional<std::string> mask(const std::optional<std::string>& stored) {
  // An empty stored secret counts as none, so the client sees null and not a mask with nothing
  // behind it.
  if (!stored || stored->empty()) return std::nullopt;
  return std::string(credential_service::kSecretMask);
}

// False for a secret left out, empty or equal to the mask. Only a true answer makes
// update_payment_settings insist on an unlocked host.
bool carries_new_secret(const std::optional<std::string>& sent) {
  return sent && !sent->empty() && *sent != credential_service::kSecretMask;
}

}  // namespace

BoundaryResult create_stripe_payment_link(RemoteSession& session, json given) {
  auto a = read_declared_args("create_stripe_payment_link", given);
  if (!a) return std::unexpected(std::move(a.error()));
  const std::int64_t invoice_id = (*a)["invoice_id"].get<std::int64_t>();
  db::Database& db = *session.database;
  auto key = stripe_key_readable(db);
  if (!key) return std::unexpected(std::move(key.error()));
  // The lambda borrows db, the key and the invoice id by reference, which holds only because the
  // exchange finishes before this function returns.
  auto link = run_outside_exchange("Stripe", [&](https_client::Transport& t) {
    return as_json(ops::issue_stripe_payment_link(db, **key, t, stripe_service::endpoint(), invoice_id));
  });
  if (!link) return link;
  // Published only after success, and directly, since this handler opens no RemoteWrite that could
  // announce the change.
  news::publish_row_changed(*session.host, "invoices", invoice_id);
  return link;
}

BoundaryResult reconcile_invoice_payment(RemoteSession& session, json given) {
  auto a = read_declared_args("reconcile_invoice_payment", given);
  if (!a) return std::unexpected(std::move(a.error()));
  const std::int64_t invoice_id = (*a)["invoice_id"].get<std::int64_t>();
  // Asked before the key is loaded and before Stripe is contacted, so an invoice held by another
  // session is refused before any payment can be recorded on it.
  if (auto free = leases::check_not_held_by_other(session, "invoices", invoice_id); !free)
    return std::unexpected(std::move(free.error()));
  db::Database& db = *session.database;
  auto key = stripe_key_readable(db);
  if (!key) return std::unexpected(std::move(key.error()));
  auto result = run_outside_exchange("Stripe", [&](https_client::Transport& t) {
    return as_json(ops::reconcile_stripe_payment(db, **key, t, stripe_service::endpoint(), invoice_id));
  });
  if (!result) return result;
  // The payment it may have recorded is finished as a change of the invoice, after the exchange.
  RemoteWrite write(session);
  // The result waits while this write runs and is answered only once commit succeeds; if a step
  // fails, the client gets that step's error instead.
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  if (auto r = write.finish(Finish::write, "invoices", invoice_id); !r) return std::unexpected(std::move(r.error()));
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return result;
}

BoundaryResult get_payment_settings(RemoteSession& session, json) {
  auto s = ops::load_payment_settings(*session.database);
  if (!s) return std::unexpected(service_error(s.error()));
  // Masks the loaded copy, not the stored row. Both secrets must be replaced before the conversion
  // to JSON below, which would otherwise carry them as stored.
  s->stripe_secret_key = mask(s->stripe_secret_key);
  s->stripe_webhook_secret = mask(s->stripe_webhook_secret);
  return json(*s);
}

// Settles each secret against what is stored, writes one row, and answers through
// get_payment_settings so the reply is masked.
BoundaryResult update_payment_settings(RemoteSession& session, json given) {
  auto sent = declared_member<ops::PaymentSettings>("update_payment_settings", given, "settings");
  if (!sent) return std::unexpected(std::move(sent.error()));
  db::Database& db = *session.database;
  auto stored = ops::load_payment_settings(db);
  if (!stored) return std::unexpected(service_error(stored.error()));
  std::unique_ptr<security::SessionKey> key;
  // Taking in a new secret requires the host to be unlocked. Other edits, such as one that sends
  // both masks back, go ahead with the thread's session key.
  if (carries_new_secret(sent->stripe_secret_key) || carries_new_secret(sent->stripe_webhook_secret)) {
    auto unlocked = require_host_unlocked(db, "Stripe key");
    if (!unlocked) return std::unexpected(std::move(unlocked.error()));
    key = std::move(*unlocked);
  } else {
    key = credential_service::session_key_for_thread();
  }
  // Left out or sent back as the mask, a stored secret stays exactly as it is stored.
  const auto settle = [&](const std::optional<std::string>& s,
                          const std::optional<std::string>& kept) -> Result<std::optional<std::string>> {
    // Returns the stored form untouched, so it is not encrypted a second time. With X stored,
    // sending the mask or nothing keeps X, while sending "abc" stores whatever encrypt_if_enabled
    // makes of it. An empty string is not the mask, so it also takes the second path.
    if (!s || *s == credential_service::kSecretMask) return kept;
    auto encrypted = credential_service::encrypt_if_enabled(db, *key, *s);
    if (!encrypted) return fail(std::move(encrypted.error()));
    return std::optional<std::string>(std::move(*encrypted));
  };
  // Every field except the two secrets is taken as sent, so what the client sends replaces the
  // stored values.
  ops::PaymentSettings row = *sent;
  auto secret = settle(sent->stripe_secret_key, stored->stripe_secret_key);
  if (!secret) return std::unexpected(service_error(secret.error()));
  // Both secrets are settled before the row is written, so a failure on the second leaves the
  // first unchanged in the database too.
  auto webhook = settle(sent->stripe_webhook_secret, stored->stripe_webhook_secret);
  if (!webhook) return std::unexpected(service_error(webhook.error()));
  row.stripe_secret_key = std::move(*secret);
  row.stripe_webhook_secret = std::move(*webhook);
  if (auto written = ops::update_payment_settings_row(db, row); !written)
    return std::unexpected(service_error(written.error()));
  // Reads the row back instead of echoing what was sent, so the client sees the saved state. The
  // null argument is ignored there.
  return get_payment_settings(session, nullptr);
}

}  // namespace velquorn::boundary::commands::card_payments
