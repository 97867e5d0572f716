// The bank feed, card payments and the Web Connector through the host: every outside exchange
// runs outside the database lock under one deadline, a secret is checked before it is used, and
// a stored secret is only ever answered as its mask.
#include <string>
#include <utility>
#include <vector>

#include "boundary/commands/banking_handlers.h"
#include "boundary/commands/banking_outside.h"
#include "boundary/commands/handler_args.h"
#include "boundary/leases.h"
#include "boundary/news.h"
#include "boundary/remote_args.h"
#include "boundary/runner.h"
#include "services/security/session_secrets.h"
#include "common/text.h"
#include "models/banking/bank_categorize.h"
#include "services/banking/bank_categorize_service.h"
#include "services/banking/simplefin_service.h"
#include "services/web_connector/qbwc_connection_service.h"
#include "services/sales/online_payment_service.h"
#include "services/sales/stripe_service.h"
#include "services/security/credential_service.h"
#include "services/security/thread_key.h"

namespace velquorn::boundary::commands::banking {

namespace {

namespace ops = online_payment_service;

// Each schema refers to the field array declared just before it, so the arrays stay at namespace
// scope and must live as long as their schemas.
const args::Field kConnTokenFields[] = {{.name = "setup_token", .type = args::Type::text}};
const args::Schema kConnTokenArgs{"TokenArgs", kConnTokenFields};
// An id field gives only its name and takes the default type of args::Field. The handlers read it
// back as a 64-bit integer, so the declaration and the read must agree.
const args::Field kConnBankAccountFields[] = {{.name = "bank_account_id"}};
const args::Schema kConnBankAccountArgs{"BankAccountArgs", kConnBankAccountFields};
const args::Field kConnInvoiceFields[] = {{.name = "invoice_id"}};
const args::Schema kConnInvoiceArgs{"InvoiceArgs", kConnInvoiceFields};
const args::Field kConnPaymentSettingsFields[] = {
    {.name = "settings", .type = args::Type::object, .object_name = "PaymentSettings"}};
const args::Schema kConnPaymentSettingsArgs{"PaymentSettingsArgs", kConnPaymentSettingsFields};
const args::Field kConnAddQbwcFields[] = {{.name = "content", .type = args::Type::text},
                                      {.name = "password", .type = args::Type::text}};
const args::Schema kConnAddQbwcArgs{"AddQbwcArgs", kConnAddQbwcFields};
// The two optional members may arrive without a value, so the handler tests their JSON type before
// reading them. It reads id and is_active directly and relies on the schema having checked them.
const args::Field kConnUpdateQbwcFields[] = {
    {.name = "id"},
    {.name = "password", .type = args::Type::text, .presence = args::Presence::optional},
    {.name = "run_every_minutes", .type = args::Type::i32, .presence = args::Presence::optional},
    {.name = "is_active", .type = args::Type::boolean}};
const args::Schema kConnUpdateQbwcArgs{"UpdateQbwcArgs", kConnUpdateQbwcFields};
const args::Field kConnTransferFields[] = {
    {.name = "request", .type = args::Type::object, .object_name = "CategorizeTransferRequest"}};
const args::Schema kConnTransferArgs{"CategorizeTransferArgs", kConnTransferFields};

// Lets a service call of any result type serve as the exchange's callback: an error passes through
// unchanged, and a value is converted by the JSON conversion of its own type.
template <class T>
Result<json> as_json(Result<T> r) {
  if (!r) return fail(std::move(r.error()));
  return json(*r);
}

// The key for the stored access address, refused while the host cannot read it.
std::expected<std::unique_ptr<security::SessionKey>, BoundaryError> simplefin_readable(db::Database& db) {
  // Two different failures end here: a connection that cannot be loaded becomes a service error,
  // while an unreadable address is answered with the refusal from require_secret_readable.
  auto connection = simplefin_service::load_simplefin_connection(db);
  if (!connection) return std::unexpected(service_error(connection.error()));
  return require_secret_readable(connection->access_url, "SimpleFIN connection");
}

// The Stripe counterpart of simplefin_readable. Both handlers that contact Stripe take their key
// from here, so a stored secret key the host cannot read stops them before the exchange opens.
std::expected<std::unique_ptr<security::SessionKey>, BoundaryError> stripe_key_readable(db::Database& db) {
  auto settings = ops::load_payment_settings(db);
  if (!settings) return std::unexpected(service_error(settings.error()));
  return require_secret_readable(settings->stripe_secret_key, "Stripe key");
}

BoundaryResult sync(RemoteSession& session, std::optional<std::int64_t> bank_account_id) {
  db::Database& db = *session.database;
  auto key = simplefin_readable(db);
  if (!key) return std::unexpected(std::move(key.error()));
  // The callback captures this frame's variables by reference, so it must not outlive the call.
  // The key is held here for the whole exchange.
  auto result = run_outside_exchange("SimpleFIN", [&](https_client::Transport& t) {
    return as_json(simplefin_service::run_simplefin_sync(db, **key, t, bank_account_id));
  });
  if (!result) return result;
  // The notice follows the scope of the sync: for account 7 it names bank_accounts row 7, and
  // without an account it names bank_transactions with id 0. A failed sync has already returned
  // and publishes nothing.
  if (bank_account_id)
    news::publish_row_changed(*session.host, "bank_accounts", *bank_account_id);
  else
    news::publish_row_changed(*session.host, "bank_transactions", 0);
  return result;
}

// A secret as a reply shows it: the mask for any stored one, null for none.
std::optional<std::string> mask(const std::optional<std::string>& stored) {
  // An empty stored string counts as no secret, so a client sees the mask only where something is
  // stored.
  if (!stored || stored->empty()) return std::nullopt;
  return std::string(credential_service::kSecretMask);
}

// Decides whether the host must be unlocked for a settings update. Null, an empty string and the
// mask all give false; any other text, such as "abc", gives true.
bool carries_new_secret(const std::optional<std::string>& sent) {
  return sent && !sent->empty() && *sent != credential_service::kSecretMask;
}

}  // namespace

BoundaryResult simplefin_claim_token(RemoteSession& session, json given) {
  auto a = read_args(kConnTokenArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  const std::string token = (*a)["setup_token"].get<std::string>();
  db::Database& db = *session.database;
  // There is no stored address to test when a token is being claimed, so the requirement is an
  // unlocked host, checked before the token is sent out.
  auto key = require_host_unlocked(db, "SimpleFIN connection");
  if (!key) return std::unexpected(std::move(key.error()));
  // The explicit return type lets the failure and the json share one lambda. A successful claim is
  // answered with null.
  return run_outside_exchange("SimpleFIN", [&](https_client::Transport& t) -> Result<json> {
    if (auto claimed = simplefin_service::claim_setup_token(db, **key, t, token); !claimed)
      return fail(std::move(claimed.error()));
    return json(nullptr);
  });
}

BoundaryResult simplefin_get_accounts(RemoteSession& session, json) {
  db::Database& db = *session.database;
  auto key = simplefin_readable(db);
  if (!key) return std::unexpected(std::move(key.error()));
  return run_outside_exchange("SimpleFIN", [&](https_client::Transport& t) {
    return as_json(simplefin_service::fetch_simplefin_accounts(db, **key, t));
  });
}

BoundaryResult simplefin_sync(RemoteSession& session, json) { return sync(session, std::nullopt); }

BoundaryResult simplefin_sync_account(RemoteSession& session, json given) {
  auto a = read_args(kConnBankAccountArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  return sync(session, (*a)["bank_account_id"].get<std::int64_t>());
}

BoundaryResult create_stripe_payment_link(RemoteSession& session, json given) {
  auto a = read_args(kConnInvoiceArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  const std::int64_t invoice_id = (*a)["invoice_id"].get<std::int64_t>();
  db::Database& db = *session.database;
  // The key is settled before the exchange, so a refusal here means no link was asked for and no
  // notice is published.
  auto key = stripe_key_readable(db);
  if (!key) return std::unexpected(std::move(key.error()));
  auto link = run_outside_exchange("Stripe", [&](https_client::Transport& t) {
    return as_json(ops::issue_stripe_payment_link(db, **key, t, stripe_service::endpoint(), invoice_id));
  });
  // Other sessions hear of the invoice only once the link has been issued; a failed exchange
  // returns its error without a notice.
  if (!link) return link;
  news::publish_row_changed(*session.host, "invoices", invoice_id);
  return link;
}

BoundaryResult reconcile_invoice_payment(RemoteSession& session, json given) {
  auto a = read_args(kConnInvoiceArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  const std::int64_t invoice_id = (*a)["invoice_id"].get<std::int64_t>();
  // Checked before the key and the exchange, so an invoice held by another session is refused
  // without contacting Stripe.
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
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  // The write is finished under the invoice's id, not a payment's. The exchange's own result is
  // the reply, and it is handed over only after finish and commit have both succeeded.
  if (auto r = write.finish(Finish::write, "invoices", invoice_id); !r) return std::unexpected(std::move(r.error()));
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return result;
}

BoundaryResult get_payment_settings(RemoteSession& session, json) {
  auto s = ops::load_payment_settings(*session.database);
  if (!s) return std::unexpected(service_error(s.error()));
  // Both secrets are replaced in the loaded copy before it becomes JSON, so the stored text,
  // encrypted or not, does not reach the reply. The database row is not touched.
  s->stripe_secret_key = mask(s->stripe_secret_key);
  s->stripe_webhook_secret = mask(s->stripe_webhook_secret);
  return json(*s);
}

BoundaryResult update_payment_settings(RemoteSession& session, json given) {
  auto sent = read_member<ops::PaymentSettings>(kConnPaymentSettingsArgs, given, "settings");
  if (!sent) return std::unexpected(std::move(sent.error()));
  db::Database& db = *session.database;
  // The stored row is needed because the client has only ever seen masks: it supplies the secrets
  // that must be carried over unchanged.
  auto stored = ops::load_payment_settings(db);
  if (!stored) return std::unexpected(service_error(stored.error()));
  std::unique_ptr<security::SessionKey> key;
  // One new secret is enough to require an unlocked host. An update that changes only other
  // settings goes through without that check.
  if (carries_new_secret(sent->stripe_secret_key) || carries_new_secret(sent->stripe_webhook_secret)) {
    auto unlocked = require_host_unlocked(db, "Stripe key");
    if (!unlocked) return std::unexpected(std::move(unlocked.error()));
    key = std::move(*unlocked);
  } else {
    // The key must be set on this branch too: settle dereferences it for an empty string, which is
    // not a new secret but still reaches the encryption.
    key = credential_service::session_key_for_thread();
  }
  // Left out or sent back as the mask, a stored secret stays exactly as it is stored.
  const auto settle = [&](const std::optional<std::string>& s,
                          const std::optional<std::string>& kept) -> Result<std::optional<std::string>> {
    // With X stored, null or the mask gives back X untouched, so it is not encrypted a second
    // time. The text "abc" gives the result of encrypting it, and an empty string also takes this
    // path and replaces X.
    if (!s || *s == credential_service::kSecretMask) return kept;
    auto encrypted = credential_service::encrypt_if_enabled(db, *key, *s);
    if (!encrypted) return fail(std::move(encrypted.error()));
    return std::optional<std::string>(std::move(*encrypted));
  };
  // Every setting but the two secrets is taken as sent. Both secrets are settled before the row is
  // written, so an encryption failure in either leaves the stored settings as they were.
  ops::PaymentSettings row = *sent;
  auto secret = settle(sent->stripe_secret_key, stored->stripe_secret_key);
  if (!secret) return std::unexpected(service_error(secret.error()));
  auto webhook = settle(sent->stripe_webhook_secret, stored->stripe_webhook_secret);
  if (!webhook) return std::unexpected(service_error(webhook.error()));
  row.stripe_secret_key = std::move(*secret);
  row.stripe_webhook_secret = std::move(*webhook);
  if (auto written = ops::update_payment_settings_row(db, row); !written)
    return std::unexpected(service_error(written.error()));
  // Answers by loading the row again through the masking reader, so a secret just sent is not
  // echoed back. The second argument is ignored there.
  return get_payment_settings(session, nullptr);
}

BoundaryResult add_qbwc_connection(RemoteSession& session, json given) {
  auto a = read_args(kConnAddQbwcArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  db::Database& db = *session.database;
  // Adding a connection always stores a password, so the unlocked host is required unconditionally
  // here, unlike in the update below.
  auto key = require_host_unlocked(db, "connector's password");
  if (!key) return std::unexpected(std::move(key.error()));
  auto saved = qbwc::save_qbwc_connection(db, **key, (*a)["content"].get<std::string>(),
                                          (*a)["password"].get<std::string>());
  if (!saved) return std::unexpected(service_error(saved.error()));
  return json(*saved);
}

BoundaryResult update_qbwc_connection(RemoteSession& session, json given) {
  auto a = read_args(kConnUpdateQbwcArgs, given);
  if (!a) return std::unexpected(std::move(a.error()));
  db::Database& db = *session.database;
  // A missing, null or blank password leaves this unset. Trimming serves only the blank test: a
  // password with spaces around it is passed on exactly as sent.
  std::optional<std::string> password;
  if (const json& p = (*a)["password"]; p.is_string() && !unicode::trim_white_space(p.get<std::string>()).empty())
    password = p.get<std::string>();
  std::unique_ptr<security::SessionKey> key;
  if (password) {
    auto unlocked = require_host_unlocked(db, "connector's password");
    if (!unlocked) return std::unexpected(std::move(unlocked.error()));
    key = std::move(*unlocked);
  } else {
    // With no password to store, changing the interval or the active flag does not require an
    // unlocked host. The service call below still dereferences a key, so one must be supplied.
    key = credential_service::session_key_for_thread();
  }
  // A missing or null interval is handed to the service as an unset optional, not as zero.
  std::optional<std::int32_t> minutes;
  if (const json& m = (*a)["run_every_minutes"]; m.is_number_integer()) minutes = m.get<std::int32_t>();
  auto saved = qbwc::update_qbwc_connection_settings(db, *key, (*a)["id"].get<std::int64_t>(), password, minutes,
                                                     (*a)["is_active"].get<bool>());
  if (!saved) return std::unexpected(service_error(saved.error()));
  return json(*saved);
}

BoundaryResult categorize_bank_transfer(RemoteSession& session, json given) {
  auto request = read_member<models::CategorizeTransferRequest>(kConnTransferArgs, given, "request");
  if (!request) return std::unexpected(std::move(request.error()));
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  // The work runs on the write's own database, between begin and finish. If it is refused, the
  // handler returns before finish and commit are reached.
  auto made = bank_categorize_service::categorize_transfer(write.database(), *request);
  if (!made) return std::unexpected(service_error(made.error()));
  // The write is finished under the new journal entry, so the bank transaction that was
  // categorized needs its own announcement, made before commit.
  write.announce("bank_transactions", request->bank_transaction_id);
  if (auto r = write.finish(Finish::create, "journal_entries", made->journal_entry_id); !r)
    return std::unexpected(std::move(r.error()));
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  // The reply is positional: the journal entry's id first, then whether a counterpart was matched,
  // as in [41, true]. Clients depend on that order.
  return json::array({made->journal_entry_id, made->counterpart_matched});
}

}  // namespace velquorn::boundary::commands::banking
