#pragma once
// Document numbers in natural order ("INV-2" before "INV-10") read from an index instead of
// sorted. The NATURALSORT collation orders them, but a list sorted by it compares every row on
// every page; an index cannot use it either, since a file whose index needs the program's
// collation fails SQLite's own integrity check, and every write from a tool or an older program
// without it. So each numbered table has a side table of keys (natural_sort_key of the number,
// whose byte order is the collation's) with an index on them:
//
//   perf_<table>_number_key(id = the document's id, number = the number keyed, sort_key)
//
// Like the perf_ indexes these are made when a company is opened, not by a schema step: the
// schema version stays, and an older program opens the file unchanged. Keys are kept by this
// connection's own TEMP triggers, which call the key function that only this program has.
// Writes by anything else pass them by; triggers stored in the file note the documents those
// write (db/touched_documents.h, `perf_<table>_number_key_touched`), and when another
// connection's commit is noticed the keys of those alone are made again. Where the notes cannot
// tell, and at an opening that finds notes, every key is brought in line with the documents (the
// number beside each key shows which are stale).
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::db {

class Connection;

struct NumberKeyTable {
  std::string_view table;          // the documents
  std::string_view number_column;  // their number
  std::string_view key_table;      // perf_<table>_number_key
};

inline constexpr NumberKeyTable kInvoiceNumbers{"invoices", "invoice_number",
                                                "perf_invoices_number_key"};
inline constexpr NumberKeyTable kSalesOrderNumbers{"sales_orders", "order_number",
                                                   "perf_sales_orders_number_key"};

// The key tables are kept tables (db/kept_table.h) of the company connection's triggers: made
// at the opening, brought in line where another program's writes left keys stale, and kept from
// then on. A file on which that fails (read-only, full disk) still opens; its lists fall back to
// the collation.

// How a list orders by the number of `t` (its rows named `alias`): through the key table, when
// this connection keeps it, or else by the collation. `join` goes after the FROM clause's
// documents (empty without keys), `expression` into ORDER BY and `tie` after it for numbers that
// are the same but for case: the key's own id, so that the index gives the whole order.
struct NumberOrder {
  std::string join;
  std::string expression;
  std::string tie;
};
NumberOrder number_order(Connection& conn, const NumberKeyTable& t, std::string_view alias);

}  // namespace velquorn::db
