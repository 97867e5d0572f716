#pragma once
// The entries invoices post: the invoice itself, a payment on it, a late fee and the refund of a
// voided invoice. Each is shaped here, with the invoice workflows that post them (a payment marks
// a draft sent and records its row), and handed whole to the ledger's posting core. Amounts are
// in the invoice's currency and post in the home currency at the invoice's rate; the receivable
// side is the sum of the converted lines, so a converted entry always balances.
#include <cstdint>

#include "common/error.h"
#include "models/ledger/journal_entry.h"
#include "models/sales/invoice.h"
#include "models/sales/invoice_payment.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::invoice_postings {

// The invoice's entry (unnumbered: post it as a document entry): receivables debited, income
// credited per income account, class and location with the invoice discount spread over them,
// freight and sales tax credited to their own accounts.
Result<models::JournalEntry> build_invoice_journal_entry(db::Database& db, const models::Invoice& invoice);

// Records a payment inside the caller's transaction: a draft invoice is first made sent and
// posted; then the payments row, the invoice's refreshed balance, and the entry moving the money
// from receivables into the bank, the checking account or undeposited funds, with any exchange
// difference on 4900. Answers the new payment's id. May replace `invoice` (a draft reloaded).
Result<std::int64_t> post_invoice_payment(db::Database& db, models::Invoice& invoice,
                                          const models::Payment& payment);

// One late fee: receivables debited, other income credited, dated `date`.
Result<std::int64_t> post_late_fee_entry(db::Database& db, const models::Invoice& invoice,
                                         double fee, std::string_view date);

// The refund of the money received on an invoice being voided, dated today: receivables
// debited, and each account that holds the money credited.
Result<std::int64_t> post_void_refund_entry(db::Database& db, const models::Invoice& invoice,
                                            double amount_paid);

}  // namespace velquorn::invoice_postings
