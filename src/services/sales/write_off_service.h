#pragma once
// Bad-debt write-offs: what a customer still owes on an invoice taken off receivables and charged
// to Bad Debts, kept as a customer credit fully applied to the invoice; reversing one; the credits
// applied to an invoice.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/sales/customer_credit.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::write_off_service {

// Checks the invoice and the amount against what is owed inside the transaction that records the
// write-off, then writes the audit row. Returns the write-off credit's id. A foreign-currency
// invoice's write-off is posted at the invoice's rate.
Result<std::int64_t> write_off_invoice_balance(db::Database& db, const models::WriteOff& request);

// Reverses one write-off: its entry is reversed, the credit and its application removed and the
// invoice owed again.
Status undo_write_off(db::Database& db, std::int64_t credit_id);

// Reverses every write-off of the invoice the same way, inside the caller's transaction (the
// invoice void), without looking at the invoice's status.
Status reverse_invoice_write_offs(db::Database& db, std::int64_t invoice_id);

// Every credit applied to the invoice, oldest application first.
Result<std::vector<models::InvoiceCreditApplication>> list_invoice_credits(db::Database& db,
                                                                           std::int64_t invoice_id);

}  // namespace velquorn::write_off_service
