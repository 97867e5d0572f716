#pragma once
// The operations that talk to a server outside the host while a client waits: the bank feed, card
// payments, the Web Connector's connections and mail. Each exchange runs outside the database
// lock under one deadline (outside_exchange.h), a secret is checked readable before it is used,
// and a stored secret is only ever answered as its mask and kept when the mask comes back.
#include "boundary/boundary_types.h"

namespace velquorn::boundary::commands::bank_feed {

BoundaryResult simplefin_claim_token(RemoteSession& session, json args);
BoundaryResult simplefin_get_accounts(RemoteSession& session, json args);
BoundaryResult simplefin_sync(RemoteSession& session, json args);
BoundaryResult simplefin_sync_account(RemoteSession& session, json args);

}  // namespace velquorn::boundary::commands::bank_feed

namespace velquorn::boundary::commands::card_payments {

BoundaryResult create_stripe_payment_link(RemoteSession& session, json args);
BoundaryResult reconcile_invoice_payment(RemoteSession& session, json args);
BoundaryResult get_payment_settings(RemoteSession& session, json args);
BoundaryResult update_payment_settings(RemoteSession& session, json args);

}  // namespace velquorn::boundary::commands::card_payments

namespace velquorn::boundary::commands::web_connector {

BoundaryResult add_qbwc_connection(RemoteSession& session, json args);
BoundaryResult update_qbwc_connection(RemoteSession& session, json args);

}  // namespace velquorn::boundary::commands::web_connector

namespace velquorn::boundary::commands::mail {

// The host's mail settings, their password behind the mask.
BoundaryResult get_email_settings(RemoteSession& session, json args);
BoundaryResult update_email_settings(RemoteSession& session, json args);

// Each message bounded, a batch stopping in time for its client, sent from the host's settings
// outside any transaction.
BoundaryResult test_email_settings(RemoteSession& session, json args);
BoundaryResult send_entity_email(RemoteSession& session, json args);
BoundaryResult email_customer_statement(RemoteSession& session, json args);
BoundaryResult email_customer_statements(RemoteSession& session, json args);
BoundaryResult email_gift_receipt(RemoteSession& session, json args);
BoundaryResult email_giving_statement(RemoteSession& session, json args);
BoundaryResult email_giving_statements(RemoteSession& session, json args);
BoundaryResult email_pay_stub(RemoteSession& session, json args);
BoundaryResult process_pending_reminders(RemoteSession& session, json args);

}  // namespace velquorn::boundary::commands::mail
