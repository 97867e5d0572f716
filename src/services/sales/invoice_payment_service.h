#pragma once
// Payments recorded against one invoice: recording, listing, removing, and the refresh of an
// invoice's paid amount, balance and status that every change of its payments or credits ends
// with.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "models/sales/invoice.h"
#include "models/sales/invoice_payment.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::invoice_payment_service {

using models::Payment;

// The field check of a page's payment: an amount above zero (refused with the validation kind);
// its date is checked as it is read.
Status check_payment(const Payment& payment);

// The page's payment: the field check (an amount above zero; refused with the validation kind),
// then record_invoice_payment, audited as "payments" INSERT with its amount
// and invoice.
Result<Payment> record_payment(db::Database& db, Payment payment);

// Checks the payment against its invoice and records it, with its entry, in one transaction.
// Answers the payment with its new id.
Result<Payment> record_invoice_payment(db::Database& db, Payment payment);

// One payment row with its returned flag (another row takes it back); "Payment {id} not found".
Result<Payment> load_invoice_payment(db::Database& db, std::int64_t id);

// Recomputes amount_paid, balance_due and the status from the invoice's payments and applied
// credits and stores them; answers the invoice carrying the new values.
Result<models::Invoice> refresh_invoice_balance(db::Database& db, std::int64_t invoice_id);
// Stores the record's amount_paid, balance_due and status (paid stamps paid_at).
Status write_invoice_amounts(db::Database& db, const models::Invoice& invoice);

// The invoice's payments, newest payment date first, then highest id.
Result<std::vector<Payment>> query_invoice_payments(db::Database& db, std::int64_t invoice_id);
// Every payment on the customer's invoices, newest first.
Result<std::vector<models::CustomerPaymentSummary>> query_customer_payments(db::Database& db,
                                                                            std::int64_t customer_id);

// Removes one stand-alone payment with its entry and refreshes its invoice; refuses payments
// that another screen undoes (returned checks, received payments, deposits) and closed dates.
Status delete_invoice_payment(db::Database& db, std::int64_t payment_id);

Status set_payment_link_status(db::Database& db, std::int64_t link_id, std::string_view status);

}  // namespace velquorn::invoice_payment_service
