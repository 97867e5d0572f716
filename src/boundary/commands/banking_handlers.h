#pragma once
// The banking, connection, mail, document and file operations whose host steps are not their
// command's: outside exchanges under one deadline, secrets answered as masks, mail sent from the
// host's settings outside any transaction, documents drawn on the host, files checked before they
// are read.
#include "boundary/boundary_types.h"

namespace velquorn::boundary::commands::banking {

// The bank feed and card payments: the exchange bounded, the secret checked before it is used.
BoundaryResult simplefin_claim_token(RemoteSession& session, json args);
BoundaryResult simplefin_get_accounts(RemoteSession& session, json args);
BoundaryResult simplefin_sync(RemoteSession& session, json args);
BoundaryResult simplefin_sync_account(RemoteSession& session, json args);
BoundaryResult create_stripe_payment_link(RemoteSession& session, json args);
BoundaryResult reconcile_invoice_payment(RemoteSession& session, json args);

// Settings that hold secrets: each answered behind the mask, kept when the mask comes back.
BoundaryResult get_payment_settings(RemoteSession& session, json args);
BoundaryResult update_payment_settings(RemoteSession& session, json args);
BoundaryResult add_qbwc_connection(RemoteSession& session, json args);
BoundaryResult update_qbwc_connection(RemoteSession& session, json args);
BoundaryResult get_email_settings(RemoteSession& session, json args);
BoundaryResult update_email_settings(RemoteSession& session, json args);

// Mail, each message bounded and a batch stopping in time for its client.
BoundaryResult test_email_settings(RemoteSession& session, json args);
BoundaryResult send_entity_email(RemoteSession& session, json args);
BoundaryResult email_customer_statement(RemoteSession& session, json args);
BoundaryResult email_customer_statements(RemoteSession& session, json args);
BoundaryResult email_gift_receipt(RemoteSession& session, json args);
BoundaryResult email_giving_statement(RemoteSession& session, json args);
BoundaryResult email_giving_statements(RemoteSession& session, json args);
BoundaryResult email_pay_stub(RemoteSession& session, json args);
BoundaryResult process_pending_reminders(RemoteSession& session, json args);

// A transfer's new entry, whose id is the first of the pair it answers.
BoundaryResult categorize_bank_transfer(RemoteSession& session, json args);

// Files: receipts and attachments.
BoundaryResult get_receipt_image(RemoteSession& session, json args);
BoundaryResult upload_receipt(RemoteSession& session, json args);
BoundaryResult delete_receipt(RemoteSession& session, json args);
BoundaryResult get_attachments(RemoteSession& session, json args);
BoundaryResult upload_attachment(RemoteSession& session, json args);
BoundaryResult download_attachment(RemoteSession& session, json args);
BoundaryResult delete_attachment(RemoteSession& session, json args);

}  // namespace velquorn::boundary::commands::banking
