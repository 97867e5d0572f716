#pragma once
// The purchasing operations whose host steps are not their command's: the bills they announce
// are the ones the service found or made.
#include "boundary/boundary_types.h"

namespace velquorn::boundary::commands::purchasing {

// The payment's bill announced, as read before the payment is removed.
BoundaryResult delete_bill_payment(RemoteSession& session, json args);
// Every bill a new vendor payment paid announced, in the order paid.
BoundaryResult pay_bills(RemoteSession& session, json args);
// Every bill the payment paid announced, as loaded before it is removed.
BoundaryResult delete_vendor_payment(RemoteSession& session, json args);

// Each bill raised announced, then its template, in the order raised.
BoundaryResult generate_due_recurring_bills(RemoteSession& session, json args);

}  // namespace velquorn::boundary::commands::purchasing
