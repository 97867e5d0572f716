#pragma once
// Payments received from customers: one sum spread over the customer's open invoices, the rest
// kept on account as a customer credit, existing credits used on the same occasion; reading,
// listing and removing them; the invoices that can take a payment; applying credits.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/sales/money_in.h"
#include "models/sales/payments.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::received_payment_service {

// The highest "PMT-" number on file, among the payments and the credits named after them (NULL
// when there is none). Each side is one step down its number index, not a parse of every number.
inline constexpr std::string_view kHighestPaymentNumberSql =
    "SELECT MAX(n) FROM (SELECT (SELECT MAX(CAST(SUBSTR(receipt_number, 5) AS INTEGER)) FROM "
    "received_payments WHERE receipt_number LIKE 'PMT-%') AS n UNION ALL SELECT (SELECT "
    "MAX(CAST(SUBSTR(credit_number, 5) AS INTEGER)) FROM customer_credits WHERE credit_number "
    "LIKE 'PMT-%'))";

// The shares of the payments whose ids ?1 lists (a JSON array), without the rows that take a
// share back when a check is returned.
inline constexpr std::string_view kReceivedPaymentLinesSql =
    "SELECT p.id, p.invoice_id, i.invoice_number, p.amount, p.received_payment_id FROM payments p "
    "JOIN invoices i ON i.id = p.invoice_id WHERE p.received_payment_id IN (SELECT value FROM "
    "json_each(?1)) AND p.returns_payment_id IS NULL ORDER BY p.received_payment_id, p.id";

// Validates, records the payment with its entry, shares, credit and credit uses in one
// transaction (the checks run inside it, so two payments at once cannot both spend one balance),
// writes the audit row and answers the payment as stored.
Result<models::ReceivedPayment> record_customer_payment(db::Database& db,
                                                        const models::NewReceivedPayment& payment);

// One payment with the invoice shares that still stand; "Payment {id} not found".
Result<models::ReceivedPayment> load_received_payment(db::Database& db, std::int64_t id);
Result<std::vector<models::ReceivedPaymentLine>> load_received_payment_lines(db::Database& db,
                                                                             std::int64_t id);
// Newest first; a limit below 1 counts as 1.
Result<std::vector<models::ReceivedPayment>> query_received_payments(
    db::Database& db, std::optional<std::int64_t> customer_id, std::int64_t limit);

// Removes a payment entered wrongly, with its shares, its credit and its entry; refused while a
// return, a deposit, a reconciliation, a use of its credit or a void depends on it.
Status remove_received_payment(db::Database& db, std::int64_t id);

// The customer's invoices that can take a payment, oldest due first.
Result<std::vector<models::PayableInvoice>> query_open_invoices_for_customer(db::Database& db,
                                                                             std::int64_t customer_id);

// Applies one amount of a credit to an invoice. Runs in a transaction of its own when none is
// open, so a credit is never raised without its application row.
Status apply_credit_to_invoice(db::Database& db, std::int64_t credit_id, std::int64_t invoice_id,
                               double amount);
// Applies the uses for one customer, all or none: each credit and invoice must be the customer's,
// the credit not a write-off, the invoice open.
Status apply_credit_uses(db::Database& db, std::int64_t customer_id,
                         const std::vector<models::CreditUse>& uses);

}  // namespace velquorn::received_payment_service
