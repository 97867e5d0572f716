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

// Documents drawn on the host and answered as base64.
BoundaryResult render_customer_statement_pdf(RemoteSession& session, json args);
BoundaryResult render_customer_statements_pdf(RemoteSession& session, json args);
BoundaryResult render_credit_memo_pdf(RemoteSession& session, json args);
BoundaryResult render_giving_statement_pdf(RemoteSession& session, json args);
BoundaryResult render_giving_batch_pdf(RemoteSession& session, json args);
BoundaryResult render_gift_receipt_pdf(RemoteSession& session, json args);
BoundaryResult render_deposit_slip_pdf(RemoteSession& session, json args);
BoundaryResult render_1099nec_pdf(RemoteSession& session, json args);
BoundaryResult render_check_pdf(RemoteSession& session, json args);
BoundaryResult render_check_alignment_test_pdf(RemoteSession& session, json args);
// Vendor payments stamped printed with their document; register checks numbered and stamped in
// the one write that draws them, taken back when the document cannot be sent.
BoundaryResult render_vendor_checks_pdf(RemoteSession& session, json args);
BoundaryResult render_register_checks_pdf(RemoteSession& session, json args);

}  // namespace velquorn::boundary::commands::banking
