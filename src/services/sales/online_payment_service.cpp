/*
 * Keeps the card-payment settings and the payment links of invoices in the database, and asks the
 * payment server for new links and for what was paid through them. Secrets are stored as
 * save_payment_settings prepares them, shown as masks, and turned back into a usable key only by
 * require_stripe_secret_key, which both server operations call before their first request. A link
 * made by hand or at the server goes through insert_payment_link; reconcile_stripe_payment later
 * picks it up through load_active_payment_link, records the payment and marks it completed, after
 * which it is no longer found as active. The database is not locked here while the server is being
 * asked.
 */
#include "services/sales/online_payment_service.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "common/clock.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "services/sales/invoice_payment_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/stripe_answer.h"
#include "services/security/credential_service.h"

namespace velquorn::online_payment_service {

namespace {

constexpr std::string_view kNotEnabled =
    "Online payments are not enabled. Turn on Stripe under Settings \u2192 Payments.";
constexpr std::string_view kNoSecretKey =
    "Stripe secret key is not configured. Add it under Settings \u2192 Payments.";
constexpr std::string_view kKeyLocked =
    "The Stripe secret key is encrypted, and the encryption password has not been entered since "
    "Velquorn started. Unlock encryption first (Settings \u2192 Encryption), then try again.";
// Shared by both link queries, so the two hand map_row the same columns. A field added to the link
// record has to be added here and, if it is to be stored, in insert_payment_link.
constexpr std::string_view kLinkColumns =
    "id, invoice_id, stripe_payment_link_id, stripe_payment_intent_id, link_url, amount, currency, "
    "status, expires_at, created_at";

// The payment server's sentences reach the page as they are, without a kind.
std::unexpected<AppError> plain(std::string_view text) { return fail(AppError::other(std::string(text))); }

// The stored secret after a save: the stored one when the page sent its mask or nothing, else
// the new one in its stored form.
Result<std::optional<std::string>> secret_to_store(db::Database& db, const security::SessionKey& key,
                                                   const std::optional<std::string>& sent,
                                                   const std::optional<std::string>& stored) {
  // This test has to come first: it is also what catches a secret that was not sent at all, and
  // *sent below would be undefined without it. It follows that a blank field cannot erase a stored
  // secret, only leave it as it was.
  if (credential_service::keeps_stored_secret(sent)) return stored;
  auto encrypted = credential_service::encrypt_if_enabled(db, key, *sent);
  if (!encrypted) return fail(std::move(encrypted.error()));
  return std::optional<std::string>(std::move(*encrypted));
}

// One lock per invoice for the payment check, held across its request to the payment server, so
// two checks of one invoice cannot both find the link active and record its payment twice.
std::shared_ptr<std::mutex> check_lock(const db::Database& db, std::int64_t invoice_id) {
  // The guard covers only the lookup in the map. The caller locks the returned mutex after the
  // guard is released, so a slow request for one invoice does not hold up checks of others. The
  // database's address is part of the key, because two open databases can both have an invoice 7.
  static std::mutex guard;
  static std::map<std::pair<const void*, std::int64_t>, std::shared_ptr<std::mutex>> locks;
  std::lock_guard lock(guard);
  auto& slot = locks[{&db, invoice_id}];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

}  // namespace

// --- settings ----------------------------------------------------------------------------------

Result<PaymentSettings> load_payment_settings(db::Database& db) {
  auto c = db.lock();
  auto row = db::query_one(
      c,
      "SELECT id, stripe_enabled, stripe_publishable_key, stripe_secret_key, stripe_webhook_secret, "
      "payment_instructions, stripe_payout_account_id, created_at, updated_at FROM payment_settings "
      "WHERE id = 1",
      models::map_row<PaymentSettings>);
  if (!row) return fail(std::move(row.error()));
  return row->value_or(PaymentSettings{});
}

// Writes the secrets exactly as they stand in the record, so the caller must already have brought
// them to their stored form. It updates the row with id 1 and inserts none; that row has to exist
// beforehand.
Status update_payment_settings_row(db::Database& db, const PaymentSettings& s) {
  auto c = db.lock();
  return db::execute(c, "UPDATE payment_settings SET stripe_enabled = ?1, stripe_publishable_key = ?2, "
      "stripe_secret_key = ?3, stripe_webhook_secret = ?4, payment_instructions = ?5, "
      "stripe_payout_account_id = ?6, updated_at = datetime('now') WHERE id = 1", s.stripe_enabled ? 1 : 0, s.stripe_publishable_key, s.stripe_secret_key, s.stripe_webhook_secret, s.payment_instructions, s.stripe_payout_account_id);
}

Result<PaymentSettings> payment_settings_for_page(db::Database& db, const security::SessionKey& key) {
  auto s = load_payment_settings(db);
  if (!s) return fail(std::move(s.error()));
  s->stripe_secret_key = credential_service::mask_stored_secret(db, key, s->stripe_secret_key);
  s->stripe_webhook_secret = credential_service::mask_stored_secret(db, key, s->stripe_webhook_secret);
  return s;
}

// Two copies of the form are at work: row receives the secrets in stored form and goes to the
// table, while s goes back to the page. Both secrets are settled before the single write, so when
// the second cannot be encrypted the first is not saved either.
Result<PaymentSettings> save_payment_settings(db::Database& db, const security::SessionKey& key,
                                              PaymentSettings s) {
  auto stored = load_payment_settings(db);
  if (!stored) return fail(std::move(stored.error()));
  PaymentSettings row = s;
  auto secret = secret_to_store(db, key, s.stripe_secret_key, stored->stripe_secret_key);
  if (!secret) return fail(std::move(secret.error()));
  row.stripe_secret_key = std::move(*secret);
  auto webhook = secret_to_store(db, key, s.stripe_webhook_secret, stored->stripe_webhook_secret);
  if (!webhook) return fail(std::move(webhook.error()));
  row.stripe_webhook_secret = std::move(*webhook);
  if (auto written = update_payment_settings_row(db, row); !written) return fail(written.error());
  // The masks are made from what was stored, not from what was sent. This also overwrites any new
  // plain secret still held in s before it is returned.
  s.stripe_secret_key = credential_service::mask_stored_secret(db, key, row.stripe_secret_key);
  s.stripe_webhook_secret = credential_service::mask_stored_secret(db, key, row.stripe_webhook_secret);
  return s;
}

Result<std::string> require_stripe_secret_key(db::Database& db, const security::SessionKey& key) {
  auto s = load_payment_settings(db);
  if (!s) return fail(std::move(s.error()));
  if (!s->stripe_enabled) return plain(kNotEnabled);
  if (!s->stripe_secret_key) return plain(kNoSecretKey);
  // Decryption hands back a string in any case, so its outcome is judged by the two tests below:
  // blank text counts as no key, and text still in encrypted form means encryption is locked.
  // Without the second test the encrypted text would go to the payment server as the key.
  std::string secret = credential_service::decrypt_if_encrypted(db, key, *s->stripe_secret_key);
  if (unicode::trim_white_space(secret).empty()) return plain(kNoSecretKey);
  if (credential_service::is_encrypted_form(secret)) return plain(kKeyLocked);
  return secret;
}

// --- links -------------------------------------------------------------------------------------

Result<std::optional<InvoicePaymentLink>> load_active_payment_link(db::Database& db,
                                                                   std::int64_t invoice_id) {
  auto c = db.lock();
  // More than one link of an invoice can be active, as storing a new one does not touch the older
  // ones; the newest wins, and the id decides between links with the same created_at. The expiry
  // is compared as text, so expires_at has to be stored in the UTC form that datetime('now')
  // gives, such as 2030-01-31 12:00:00.
  return db::query_one(
      c,
      fmt::format("SELECT {} FROM invoice_payment_links WHERE invoice_id = ?1 AND status = 'active' "
                  "AND (expires_at IS NULL OR expires_at > datetime('now')) "
                  "ORDER BY created_at DESC, id DESC LIMIT 1",
                  kLinkColumns),
      models::map_row<InvoicePaymentLink>, invoice_id);
}

Result<std::vector<InvoicePaymentLink>> load_invoice_payment_links(db::Database& db,
                                                                   std::int64_t invoice_id) {
  auto c = db.lock();
  return db::query_all(
      c,
      fmt::format(
          "SELECT {} FROM invoice_payment_links WHERE invoice_id = ?1 ORDER BY created_at DESC, id DESC",
          kLinkColumns),
      models::map_row<InvoicePaymentLink>, invoice_id);
}

// The status is bound from the record rather than left to the table. Neither caller in this
// namespace sets it, so the record's own default is what makes a new link active and lets
// load_active_payment_link find it.
Result<std::int64_t> insert_payment_link(db::Database& db, const InvoicePaymentLink& link) {
  auto c = db.lock();
  return db::insert(c,
                    "INSERT INTO invoice_payment_links (invoice_id, stripe_payment_link_id, "
                    "stripe_payment_intent_id, link_url, amount, currency, status, expires_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                    link.invoice_id, link.stripe_payment_link_id, link.stripe_payment_intent_id,
                    link.link_url, link.amount, link.currency, link.status, link.expires_at);
}

Result<std::int64_t> record_manual_payment_link(db::Database& db, std::int64_t invoice_id,
                                                std::string link_url, double amount) {
  if (auto r = money::check_amount(amount, "Amount"); !r) return fail(r.error());
  // The link is put in front of customers in e-mails and on the invoice: a page to pay on, at a
  // secure address, and nothing a click would run or open on their machine.
  if (!https_client::address_allowed(link_url, https_client::Schemes::HttpsOnly))
    return fail(AppError::validation("A payment link must be a web address beginning with https://"));
  // Currency and status stay at the record's defaults. The missing server id matters later:
  // reconcile_stripe_payment sees that there is nothing to ask the server about and returns an
  // empty result.
  InvoicePaymentLink link;
  link.invoice_id = invoice_id;
  link.link_url = std::move(link_url);
  link.amount = amount;
  return insert_payment_link(db, link);
}

// --- the payment server --------------------------------------------------------------------------

Result<InvoicePaymentLink> issue_stripe_payment_link(db::Database& db, const security::SessionKey& key,
                                                     https_client::Transport& transport,
                                                     const stripe_service::Endpoint& where,
                                                     std::int64_t invoice_id) {
  auto secret = require_stripe_secret_key(db, key);
  if (!secret) return fail(std::move(secret.error()));
  auto invoice = invoice_service::load_invoice(db, invoice_id);
  if (!invoice) return fail(std::move(invoice.error()));
  // This one code serves the conversion to smallest units, the price at the server and the stored
  // link. They must agree, because reconcile_stripe_payment converts the paid amount back by the
  // currency stored with the link.
  const std::string currency = stripe_answer::server_currency(invoice->currency_code);
  // The server takes whole numbers of the smallest unit: a balance of 125.50 in US dollars goes
  // out as 12550. A yen has no smaller unit, so 0.4 yen passes the half-cent test below but gives
  // 0 units and is refused by the other half of the condition.
  const std::int64_t units = stripe_answer::to_minor_units(invoice->balance_due, currency);
  // A balance that rounds to nothing in the currency's smallest unit cannot be charged either.
  if (invoice->balance_due <= money::kHalfCent || units < 1)
    return plain("This invoice has no balance due.");

  // A payment link sells an existing price, so the price has to be made first and its id carried
  // into the second request. The invoice number in the product name is what tells the customer
  // what is being paid.
  auto price = stripe_service::post_form(
      transport, where, *secret, "/prices",
      {{"unit_amount", std::to_string(units)},
       {"currency", currency},
       {"product_data[name]", fmt::format("Invoice {}", invoice->invoice_number)}});
  if (!price) return plain(price.error());
  auto price_id = stripe_answer::object_id(*price, "price");
  if (!price_id) return plain(price_id.error());

  // The quantity is 1 because the price is already the whole balance; any other number would
  // multiply what the customer is charged.
  auto made = stripe_service::post_form(transport, where, *secret, "/payment_links",
                                        {{"line_items[0][price]", *price_id},
                                         {"line_items[0][quantity]", "1"}});
  if (!made) return plain(made.error());
  auto link_id = stripe_answer::object_id(*made, "payment link");
  if (!link_id) return plain(link_id.error());
  const auto url = made->find("url");
  if (url == made->end() || !url->is_string()) return plain("Stripe did not return a payment URL");

  InvoicePaymentLink link;
  link.invoice_id = invoice_id;
  link.stripe_payment_link_id = std::move(*link_id);
  link.link_url = url->get<std::string>();
  // The balance at the time of issue. A later change to the invoice alters neither this amount nor
  // the price behind the link.
  link.amount = invoice->balance_due;
  link.currency = currency;
  auto id = insert_payment_link(db, link);
  if (!id) return fail(std::move(id.error()));
  // Only the id is filled in after the insert. The created_at that the table sets is not read
  // back, so the returned record does not carry it.
  link.id = *id;
  return link;
}

Result<ReconcileResult> reconcile_stripe_payment(db::Database& db, const security::SessionKey& key,
                                                 https_client::Transport& transport,
                                                 const stripe_service::Endpoint& where,
                                                 std::int64_t invoice_id) {
  // The invoice's lock is taken before the database's, and callers must keep that order: one that
  // already held the database while waiting here could block a check that needs the database to
  // finish. The shared pointer is declared before the lock guard so that the mutex outlives it.
  const auto gate = check_lock(db, invoice_id);
  std::lock_guard one_check(*gate);

  // Read only once the invoice's lock is held. A second check that had to wait then finds the link
  // already completed and stops here, without asking the server.
  auto active = load_active_payment_link(db, invoice_id);
  if (!active) return fail(std::move(active.error()));
  if (!*active || !(*active)->stripe_payment_link_id) return ReconcileResult{};
  const InvoicePaymentLink& link = **active;

  auto secret = require_stripe_secret_key(db, key);
  if (!secret) return fail(std::move(secret.error()));
  auto sessions = stripe_service::get_json(
      transport, where, *secret,
      fmt::format("/checkout/sessions?payment_link={}&limit=10",
                  https_client::form_encode_component(*link.stripe_payment_link_id)));
  if (!sessions) return plain(sessions.error());
  const auto paid = stripe_answer::first_paid_session(*sessions);

  auto settings = load_payment_settings(db);
  if (!settings) return fail(std::move(settings.error()));
  if (!paid) return ReconcileResult{};

  invoice_payment_service::Payment payment;
  payment.invoice_id = invoice_id;
  payment.payment_date = clock::today_text();
  // The amount is what the server reports as paid, not the amount stored with the link, and it
  // arrives in smallest units: 12550 in US dollars becomes 125.50.
  payment.amount = stripe_answer::from_minor_units(paid->amount_total, link.currency);
  payment.payment_method = "Stripe";
  payment.reference_number = paid->payment_intent;
  payment.notes = "Paid online via Stripe";
  payment.bank_account_id = settings->stripe_payout_account_id;
  payment.to_undeposited_funds = false;

  // The look for an earlier record of this payment, the record and the link's mark are one step.
  auto c = db.lock();
  // The connection lock is declared before the transaction, so on an early return the transaction
  // ends while the connection is still held. Both are taken only now, after the request, so that
  // other database work does not wait for the network.
  auto tx = db::Transaction::begin(c);
  if (!tx) return fail(std::move(tx.error()));
  bool already = false;
  // Without a payment intent there is no reference to look for, and the payment is recorded
  // straight away; the completed mark then keeps the next check from taking up the same link. A
  // voided payment does not count as seen, so its reference can be recorded again.
  if (!paid->payment_intent.empty()) {
    auto seen = db::query_int64(c,
                                "SELECT COUNT(*) FROM payments WHERE invoice_id = ?1 AND "
                                "payment_method = 'Stripe' AND reference_number = ?2 AND "
                                "voided_at IS NULL",
                                invoice_id, paid->payment_intent);
    if (!seen) return fail(std::move(seen.error()));
    already = seen->value_or(0) > 0;
  }
  // Stays at its defaults when the payment was already on record: the caller is told that nothing
  // new was recorded, though the link is still marked completed.
  ReconcileResult result;
  if (!already) {
    auto recorded = invoice_payment_service::record_invoice_payment(db, payment);
    if (!recorded) return fail(std::move(recorded.error()));
    result = ReconcileResult{true, recorded->amount};
  }
  // Paid either way: the link has done its work.
  if (auto marked = invoice_payment_service::set_payment_link_status(db, *link.id, "completed");
      !marked)
    return fail(std::move(marked.error()));
  // A failed mark returns before this commit, so a payment is not committed while its link stays
  // active.
  if (auto done = tx->commit(); !done) return fail(std::move(done.error()));
  return result;
}

}  // namespace velquorn::online_payment_service
