#pragma once
// Online payment of invoices: the company's payment settings (with the card-payment server's keys,
// which the page may write but never read back), the payment links of invoices, the making of a
// link at the payment server and the check that records what was paid through it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/https_client.h"
#include "common/json.h"
#include "models/sales/online_payment.h"
#include "services/sales/stripe_service.h"

namespace velquorn::db {
class Database;
}
namespace velquorn::security {
struct SessionKey;
}

namespace velquorn::online_payment_service {

using models::PaymentSettings;
using models::InvoicePaymentLink;
using models::ReconcileResult;

// --- settings ----------------------------------------------------------------------------------

// The row as stored (secrets in their stored form); the default record when there is none.
Result<PaymentSettings> load_payment_settings(db::Database& db);
Status update_payment_settings_row(db::Database& db, const PaymentSettings& s);

// What the page is shown: the two secret keys as their masks.
Result<PaymentSettings> payment_settings_for_page(db::Database& db, const security::SessionKey& key);
// Saves the page's form. A secret sent back as its mask, or blank, keeps the stored one; a new one
// is stored encrypted while encryption is on (refused while it is locked). Answers the form as
// sent, its secrets masked.
Result<PaymentSettings> save_payment_settings(db::Database& db, const security::SessionKey& key,
                                              PaymentSettings s);

// The plain secret key for a request, when online payments are on and the key is set. Fails with
// a plain sentence for the user; while the stored key is encrypted and encryption is locked it
// asks to unlock rather than hand on the encrypted text.
Result<std::string> require_stripe_secret_key(db::Database& db, const security::SessionKey& key);

// --- links -------------------------------------------------------------------------------------

// The invoice's newest link that is active and not expired, or none.
Result<std::optional<InvoicePaymentLink>> load_active_payment_link(db::Database& db,
                                                                   std::int64_t invoice_id);
// Every link of the invoice, newest first.
Result<std::vector<InvoicePaymentLink>> load_invoice_payment_links(db::Database& db,
                                                                   std::int64_t invoice_id);
// Stores the link (its id and created_at are the table's); answers the new id.
Result<std::int64_t> insert_payment_link(db::Database& db, const InvoicePaymentLink& link);
// A link recorded by hand: active, in dollars, no server ids. Only an https:// address with a
// host is taken (Validation otherwise).
Result<std::int64_t> record_manual_payment_link(db::Database& db, std::int64_t invoice_id,
                                                std::string link_url, double amount);

// --- the payment server --------------------------------------------------------------------------

// Makes a price for the invoice's balance, in the invoice's own currency, and a payment link
// selling it, and stores the link as the invoice's active one.
Result<InvoicePaymentLink> issue_stripe_payment_link(db::Database& db, const security::SessionKey& key,
                                                     https_client::Transport& transport,
                                                     const stripe_service::Endpoint& where,
                                                     std::int64_t invoice_id);

// Asks the payment server for the active link's checkout sessions and records the first paid one
// as a payment of the invoice, then marks the link completed. Checks of one invoice run one at a
// time, and a payment whose reference is already a card payment of the invoice is not recorded
// again.
Result<ReconcileResult> reconcile_stripe_payment(db::Database& db, const security::SessionKey& key,
                                                 https_client::Transport& transport,
                                                 const stripe_service::Endpoint& where,
                                                 std::int64_t invoice_id);

}  // namespace velquorn::online_payment_service
