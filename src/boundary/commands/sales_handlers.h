#pragma once
// The sales operations whose host steps are not their command's: what they refuse, look up or
// announce depends on the rows the service finds.
#include "boundary/boundary_types.h"

namespace velquorn::boundary::commands::sales {

// The invoice's refusal answered as a business rule, inside the write that removes it.
BoundaryResult delete_invoice(RemoteSession& session, json args);
// The payment's invoice announced, as read before the payment is removed.
BoundaryResult delete_payment(RemoteSession& session, json args);

// Each invoice the new payment paid announced in line order, then the credit it left.
BoundaryResult receive_customer_payment(RemoteSession& session, json args);
// Each invoice the return reopened announced, then the fee invoice it made.
BoundaryResult record_returned_check(RemoteSession& session, json args);
// Each use's invoice then its credit announced, in the order given.
BoundaryResult apply_customer_credits(RemoteSession& session, json args);
// The invoices the payment had paid announced, as read before it is removed.
BoundaryResult delete_received_payment(RemoteSession& session, json args);
// The invoice the write-off was applied to announced, as read before it is reversed.
BoundaryResult reverse_write_off(RemoteSession& session, json args);

// The template's invoice made (and perhaps sent) outside any transaction, then stamped and
// announced: the template, then the new invoice.
BoundaryResult generate_recurring_invoice(RemoteSession& session, json args);
// Every due template's invoice made the same way; each invoice, then its template.
BoundaryResult process_recurring_invoices(RemoteSession& session, json args);

}  // namespace velquorn::boundary::commands::sales
