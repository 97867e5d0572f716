#pragma once
// An invoice's two traces in the books, kept in step with the stored invoice by every writer
// (inside its transaction, in this order): its journal entry and its rows of sales tax
// collected. Draft and void invoices carry neither.
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::invoice_service {

// Posts the entry of an invoice in a posted status, leaves a matching entry alone, replaces a
// stale one (reversed, then posted afresh) and withdraws the entry of a draft or void invoice
// unless a payment rests on it. Answers the id of a newly posted entry. Opens no transaction.
Result<std::optional<std::int64_t>> sync_invoice_journal_entry(db::Database& db, std::int64_t id);

// Posts the entry and collected tax of an invoice in a posted status that has no entry (one
// brought in as history): done before money moves against it, so receivables never go short by
// its amount. Answers whether it posted.
Result<bool> ensure_invoice_entry(db::Database& db, std::int64_t id);

// Rewrites the invoice's sales_tax_collected rows: one per jurisdiction of its lines' rates
// (and its freight, where the jurisdiction taxes freight), only while the invoice is posted. A
// line's taxable amount is its discounted amount (discounted_line_amounts); a foreign-currency
// invoice's rows are in the company's currency.
Status rebuild_invoice_sales_tax(db::Database& db, std::int64_t id);

// After the rate's jurisdiction changed from `old_jurisdiction` to `new_jurisdiction`: the
// collected-tax rows of every posted invoice, cash sale and credit memo under the rate rewritten,
// except a document dated in a period whose return is already filed or paid (for either
// jurisdiction, or one its rows name).
// Opens no transaction.
Status rebuild_sales_tax_under_rate(db::Database& db, std::int64_t rate_id,
                                    std::optional<std::int64_t> old_jurisdiction,
                                    std::optional<std::int64_t> new_jurisdiction);

// Every payment row of the invoice, voided and returned ones included.
Result<std::int64_t> count_invoice_payments(db::Database& db, std::int64_t invoice_id);
Status set_invoice_journal_entry_id(db::Database& db, std::int64_t entry_id, std::int64_t invoice_id);
Status clear_invoice_journal_entry_id(db::Database& db, std::int64_t invoice_id);

// Whether the jurisdiction taxes freight; a missing one, or a failed read, does not.
bool is_freight_taxable(db::Database& db, std::int64_t jurisdiction_id);

struct SalesTaxCollectedRow {
  std::int64_t invoice_id = 0;
  std::int64_t jurisdiction_id = 0;
  double taxable_amount = 0;
  double tax_amount = 0;
  std::string invoice_date;
};
Result<std::int64_t> insert_sales_tax_collected(db::Database& db, const SalesTaxCollectedRow& row);

}  // namespace velquorn::invoice_service
