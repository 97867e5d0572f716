#pragma once
// Merging a duplicate customer (the loser) into the record that stays (the survivor): every row
// that names the loser moves to the survivor, and the loser is deactivated with a note naming the
// survivor. Nothing is deleted, so an old printed document can still be traced to its record.
// A merge is refused while either customer has a sales document dated in the closed period or in
// a sales tax period already filed.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "models/sales/customer.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::customer_merge_service {

struct TableColumn {
  std::string_view table;
  std::string_view column;
};

// The rows that move, in the order they are counted and moved: every table that refers to a
// customer. The customer's contacts move too (ON DELETE CASCADE does not concern a merge).
inline constexpr std::array<TableColumn, 13> kMergeTables = {{
    {"invoices", "customer_id"},
    {"estimates", "customer_id"},
    {"sales_orders", "customer_id"},
    {"recurring_invoices", "customer_id"},
    {"customer_credits", "customer_id"},
    {"received_payments", "customer_id"},
    {"bank_rules", "customer_id"},
    {"projects", "customer_id"},
    {"time_entries", "customer_id"},
    {"mileage_entries", "customer_id"},
    {"customer_contacts", "customer_id"},
    {"sales_receipts", "customer_id"},
    {"journal_entries", "customer_id"},
}};

// The dated sales documents that can block a merge, with their date columns.
inline constexpr std::array<TableColumn, 4> kPeriodCheckTables = {{
    {"invoices", "invoice_date"},
    {"estimates", "estimate_date"},
    {"sales_orders", "order_date"},
    {"sales_receipts", "receipt_date"},
}};

// (table, number of the loser's rows in it), for the tables that hold any, in merge order.
using MergePreview = std::vector<std::pair<std::string, std::int64_t>>;

// What a merge would move. Runs no period test and loads no customer: an id that names no
// customer previews as empty.
Result<MergePreview> preview_merge(db::Database& db, std::int64_t loser_id);

// The merge: refuses equal ids ("Pick two different customers to merge."), a missing customer
// (load_customer's NotFound, the survivor first) and a blocking document (the loser tested first).
// Moves the rows and deactivates the loser in one transaction, then writes the audit entry.
Status merge_customers(db::Database& db, std::int64_t survivor_id, std::int64_t loser_id);

// The name the merge shows: the company name when the customer has one (even an empty one),
// else first and last name joined by a blank and trimmed.
std::string display_name(const models::Customer& customer);

// Refuses (Validation) when the customer has a sales document or a journal entry dated on or
// before the closed-through date, or a sales document inside the period of a filed sales tax
// return. A failing query refuses too: the test must not let a merge through that it could not
// look at.
Status ensure_merge_allowed(db::Database& db, std::int64_t customer_id, std::string_view name);

// Runs the body in a transaction of its own, or inside the caller's open transaction (as a
// savepoint, so a failed body leaves the caller's earlier work in place). A failed body, and a
// failed commit, leave nothing of the body's changes.
Status in_transaction(db::Database& db, const std::function<Status()>& body);

// Moves every row of kMergeTables from the loser to the survivor, keeps at most one primary
// contact on the survivor (its own, else the loser's), and deactivates the loser with the merge
// note. Answers the number of rows moved (the loser's own row and the primary marks not counted).
Result<std::int64_t> move_customer_records(db::Database& db, std::int64_t survivor_id,
                                           std::int64_t loser_id,
                                           const models::Customer& survivor);

// The line added to the loser's notes.
std::string merge_note(const models::Customer& survivor);

}  // namespace velquorn::customer_merge_service
