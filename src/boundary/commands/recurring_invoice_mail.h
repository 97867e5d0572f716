#pragma once
// Recurring invoices made through the host, which may send mail while they work: an invoice can
// go out by mail as it is made, which no transaction waits on, so the host's steps follow in a
// write of their own.
#include "boundary/boundary_types.h"

namespace velquorn::boundary::commands::recurring_invoice_mail {

// The template's invoice made (and perhaps sent) outside any transaction, then stamped and
// announced: the template, then the new invoice.
BoundaryResult generate_recurring_invoice(RemoteSession& session, json args);
// Every due template's invoice made the same way; each invoice, then its template.
BoundaryResult process_recurring_invoices(RemoteSession& session, json args);

}  // namespace velquorn::boundary::commands::recurring_invoice_mail
