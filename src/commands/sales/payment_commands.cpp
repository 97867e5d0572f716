/*
 * Enters the commands for payment settings and payment links in the command table. The two that
 * deal with Stripe need an endpoint and a transport, which are not command arguments, so small
 * functions here build both for each call and pass them to online_payment_service. The other
 * commands bind service functions directly.
 */
#include "commands/sales/payment_commands.h"

#include <cstdint>
#include <string>

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/sales/invoice_payment_service.h"
#include "services/sales/online_payment_service.h"
#include "services/sales/stripe_service.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace {

namespace ops = online_payment_service;

// The transport is made for the same endpoint that is passed beside it, so the two agree. Both are
// locals and last only for this call.
Result<ops::InvoicePaymentLink> create_stripe_payment_link(db::Database& db,
                                                           const security::SessionKey& key,
                                                           std::int64_t invoice_id) {
  const auto where = stripe_service::endpoint();
  auto transport = stripe_service::transport_for(where);
  return ops::issue_stripe_payment_link(db, key, transport, where, invoice_id);
}

// Built in the same way as the link's creation, so a link is reconciled at the endpoint that
// stripe_service::endpoint() gives at that moment.
Result<ops::ReconcileResult> reconcile_invoice_payment(db::Database& db, const security::SessionKey& key,
                                                       std::int64_t invoice_id) {
  const auto where = stripe_service::endpoint();
  auto transport = stripe_service::transport_for(where);
  return ops::reconcile_stripe_payment(db, key, transport, where, invoice_id);
}

}  // namespace

void register_payment_commands(app::CommandTable& table) {
  using namespace registering;
  const auto db = state<db::Database>("db");
  const auto key = state<security::SessionKey>("sessionKey");

  table.add("get_payment_settings", app::Contract{Area::none, Effect::read}.any(), CommandKind::Async,
            &ops::payment_settings_for_page, db, key);
  // Reading the settings is marked any, while changing them is marked admin; neither belongs to
  // the sales area.
  table.add("update_payment_settings", app::Contract{Area::none, Effect::write}.admin().record("PaymentSettingsArgs"),
            CommandKind::Async,
            &ops::save_payment_settings, db, key, arg<ops::PaymentSettings>("settings"));
  table.add("get_active_payment_link", app::Contract{Area::sales, Effect::read}.record("InvoiceArgs"), CommandKind::Async,
            &ops::load_active_payment_link, db, arg<std::int64_t>("invoiceId"));
  table.add("get_invoice_payment_links",
            app::Contract{Area::sales, Effect::read}.unrouted(),
            CommandKind::Async,
            &ops::load_invoice_payment_links, db, arg<std::int64_t>("invoiceId"));
  table.add("create_payment_link", app::Contract{Area::sales, Effect::write}.unrouted(), CommandKind::Async,
            &ops::record_manual_payment_link, db, arg<std::int64_t>("invoiceId"), arg<std::string>("linkUrl"),
            arg<double>("amount"));
  // Handled by invoice_payment_service, unlike the other commands here, and takes the id of a
  // link, not of an invoice.
  table.add("update_payment_link_status",
            app::Contract{Area::sales, Effect::write}.unrouted(),
            CommandKind::Async,
            &invoice_payment_service::set_payment_link_status, db, arg<std::int64_t>("linkId"), arg<std::string>("status"));
  table.add("create_stripe_payment_link", app::Contract{Area::sales, Effect::write}.record("InvoiceArgs"),
            CommandKind::Async,
            &create_stripe_payment_link, db, key, arg<std::int64_t>("invoiceId"));
  // Declared as a write although it checks a payment, so it must not be treated as a plain read.
  table.add("reconcile_invoice_payment", app::Contract{Area::sales, Effect::write}.record("InvoiceArgs"),
            CommandKind::Async,
            &reconcile_invoice_payment, db, key, arg<std::int64_t>("invoiceId"));
}

}  // namespace velquorn
