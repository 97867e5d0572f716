#include "db/cash_marks.h"

#include <sqlite3.h>

#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "db/connection_objects.h"
#include "db/database.h"
#include "db/one_row.h"

namespace velquorn::db {

namespace {

struct Mark {
  CashMark kind;
  std::string_view column;  // of the changed row; empty for the whole books
};

// A table whose rows a cash figure reads, the changes that matter and what each marks (with the
// row as it was and as it is). `update_of` empty: every update counts.
struct Watch {
  std::string_view table;
  bool on_insert;
  bool on_delete;
  std::string_view update_of;
  std::vector<Mark> marks;
};

const std::vector<Watch>& watches() {
  using enum CashMark;
  static const std::vector<Watch> all = {
      {"payments", true, true, "", {{day, "payment_date"}, {invoice, "invoice_id"}}},
      {"invoices", true, true,
       "id, invoice_date, status, subtotal, discount_amount, freight_amount, late_fee_amount, total, amount_paid",
       {{day, "invoice_date"}, {invoice, "id"}}},
      {"invoice_line_items", true, true, "", {{invoice, "invoice_id"}}},
      {"customer_credit_applications", true, true, "", {{invoice, "invoice_id"}}},
      {"bills", true, true, "id, bill_date, status, total, amount_paid, journal_entry_id",
       {{day, "bill_date"}, {bill, "id"}}},
      {"bill_line_items", true, true, "", {{bill, "bill_id"}}},
      {"bill_payments", true, true, "", {{day, "payment_date"}, {bill, "bill_id"}}},
      {"vendor_credit_applications", true, true, "",
       {{day, "applied_date"}, {bill, "bill_id"}, {vendor_credit, "credit_id"}}},
      {"customer_credits", true, true, "id, amount, journal_entry_id", {{customer_credit, "id"}}},
      {"vendor_credits", true, true, "id, amount, journal_entry_id, is_prepayment", {{vendor_credit, "id"}}},
      {"pay_runs", true, true,
       "id, pay_date, status, voids_run_id, total_gross_pay, total_employer_taxes, journal_entry_id, "
       "void_journal_entry_id",
       {{day, "pay_date"}, {pay_run, "id"}, {entry, "journal_entry_id"}, {entry, "void_journal_entry_id"}}},
      {"journal_entries", true, true, "id, entry_date, source_type, source_id, reverses_entry_id",
       {{day, "entry_date"}, {entry, "id"}, {entry, "reverses_entry_id"}}},
      {"journal_entry_lines", true, true, "journal_entry_id, account_id, debit_amount, credit_amount, location_id",
       {{entry, "journal_entry_id"}}},
      // The names and numbers the figures are filed under, and which account is which.
      {"accounts", true, true, "id, account_number, name, account_type_id, system_role", {{everything, ""}}},
      {"account_types", true, true, "", {{everything, ""}}},
      {"services", false, true, "id, income_account_id", {{everything, ""}}},
      {"products", false, true, "id, income_account_id", {{everything, ""}}},
  };
  return all;
}

// `into`: the statement that takes the (kind, key) rows selected, up to the SELECT. One plain
// statement per mark: a trigger is compiled into every statement that writes its table, and
// most writes are prepared afresh, so a body that is cheap to compile is what keeps writes cheap
// (a compound SELECT of the marks cost more to compile than the marks cost to write).
std::string mark_rows(const Watch& w, std::span<const std::string_view> rows, std::string_view into) {
  std::string marks;
  for (const auto row : rows)
    for (const auto& m : w.marks) {
      const auto kind = static_cast<std::int64_t>(m.kind);
      // A row without the column (an entry that reverses nothing) marks nothing; the whole
      // books are marked once.
      const auto stmt = m.column.empty()
                            ? fmt::format("{} SELECT {}, 0;", into, kind)
                            : fmt::format("{} SELECT {}, {}.{} WHERE {}.{} IS NOT NULL;", into, kind, row, m.column,
                                          row, m.column);
      if (!marks.contains(stmt)) marks += stmt;
    }
  return marks;
}

// A mark made again moves to the end (a new number), so a reader that took in the marks up to
// a number sees it.
constexpr std::string_view kIntoConnection = "INSERT OR REPLACE INTO cash_marks (kind, key)";
// The file's marks are a set: whoever reads them next takes them all in and clears them.
constexpr std::string_view kIntoFile = "INSERT OR IGNORE INTO perf_cash_marks (kind, key)";

// The file's own triggers, one per watched table and event.
std::size_t file_trigger_count() {
  std::size_t n = 0;
  for (const auto& w : watches()) n += 1 + (w.on_insert ? 1 : 0) + (w.on_delete ? 1 : 0);
  return n;
}

// Statements creating every trigger of a watch: `temp` for the connection's, else the file's.
std::string watch_triggers(const Watch& w, bool temp) {
  static constexpr std::string_view kNew[] = {"NEW"}, kOld[] = {"OLD"}, kBoth[] = {"OLD", "NEW"};
  std::string sql;
  const auto trigger = [&](std::string_view what, std::string_view event, std::span<const std::string_view> rows) {
    sql += fmt::format("CREATE {}TRIGGER IF NOT EXISTS {}cash_marks_{}_{} AFTER {} ON {}{} BEGIN {} END;",
                       temp ? "TEMP " : "", temp ? "" : "perf_", w.table, what, event, temp ? "main." : "", w.table,
                       mark_rows(w, rows, temp ? kIntoConnection : kIntoFile));
  };
  if (w.on_insert) trigger("insert", "INSERT", kNew);
  if (w.on_delete) trigger("delete", "DELETE", kOld);
  trigger("update", w.update_of.empty() ? std::string("UPDATE") : fmt::format("UPDATE OF {}", w.update_of), kBoth);
  return sql;
}

// The cash-basis days kept in the company file (see cash_marks.h for their meaning): made
// when missing, with the triggers that mark in the file whatever any writer changes.
Status ensure_file_marks(Connection& conn) {
  // The triggers, and the four tables they and the opening write: a table dropped by hand (to
  // have it made again) would otherwise leave triggers that refuse every write they watch.
  auto present = query_int64(conn,
                             "SELECT COUNT(*) FROM main.sqlite_master WHERE (type = 'trigger' "
                             "AND name LIKE 'perf\\_cash\\_marks\\_%' ESCAPE '\\') OR (type = 'table' AND name IN "
                             "('perf_cash_marks', 'perf_cash_stretches', 'perf_cash_accounts', 'perf_cash_days'))");
  if (!present) return fail(present.error());
  // The watches' triggers, the one bounding the marks, and the tables.
  if (static_cast<std::size_t>(present->value_or(0)) == file_trigger_count() + 1 + 4) return {};
  auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  // Made again whole, so that every trigger has the body this program writes.
  if (auto r = let_go_of_kept_cash_days(conn); !r) return r;
  std::string sql =
      "DROP TABLE IF EXISTS perf_cash_marks;"
      "CREATE TABLE perf_cash_marks (kind INTEGER NOT NULL, key NOT NULL, PRIMARY KEY (kind, key)) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS perf_cash_stretches (first_day TEXT NOT NULL, last_day TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS perf_cash_accounts (id INTEGER PRIMARY KEY, account_number TEXT NOT NULL, "
      "name TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS perf_cash_days (day TEXT PRIMARY KEY, gross_pay REAL NOT NULL, "
      "employer_taxes REAL NOT NULL, undated_settlements INTEGER NOT NULL, pieces BLOB NOT NULL) WITHOUT ROWID;"
      // A trigger missing (never made, or dropped with its table by a step that rebuilt it)
      // means writes may have gone unmarked: what the file kept is let go, to be gathered again.
      "DELETE FROM perf_cash_stretches; DELETE FROM perf_cash_accounts; DELETE FROM perf_cash_days;"
      "DELETE FROM perf_cash_marks;";
  for (const auto& w : watches()) sql += watch_triggers(w, false);
  // Past the bound the marks give way to one of the whole books: the next opening gathers every
  // day afresh, as for a file that keeps none, instead of working through a set of marks without
  // end. Looked at when an entry is added, which every document of this program does: a trigger
  // on the marks themselves would be compiled into every statement that marks, and cost each
  // write more than the marks do. Counting a table of this size reads only its pages' headers.
  sql += fmt::format(
      "CREATE TRIGGER perf_cash_marks_bound AFTER INSERT ON journal_entries "
      "WHEN (SELECT COUNT(*) FROM perf_cash_marks) > {} BEGIN "
      "DELETE FROM perf_cash_marks; INSERT INTO perf_cash_marks (kind, key) VALUES ({}, 0); END;",
      kFileCashMarksBound, static_cast<std::int64_t>(CashMark::everything));
  if (auto r = conn.exec(sql); !r) return r;
  return tx->commit();
}

// The number up to which this connection's marks have been taken in by every reader, kept with
// the connection (freed when it closes). Called with a number it keeps that one; without, it
// answers the one kept.
void released_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* through = static_cast<std::int64_t*>(sqlite3_user_data(ctx));
  if (argc == 1) *through = sqlite3_value_int64(argv[0]);
  sqlite3_result_int64(ctx, *through);
}

constexpr const char* kReleased = "vq_cash_marks_released";

}  // namespace

Status ensure_cash_marks(Connection& conn) {
  auto made = query_int64(conn, "SELECT COUNT(*) FROM temp.sqlite_master WHERE type = 'table' AND name = 'cash_marks'");
  if (!made) return fail(made.error());
  // Made with the table, once per connection: made again, it would forget what the readers have
  // taken in.
  if (made->value_or(0) == 0) {
    auto* through = new std::int64_t(std::numeric_limits<std::int64_t>::max());
    if (sqlite3_create_function_v2(conn.raw(), kReleased, -1, SQLITE_UTF8, through, released_function, nullptr,
                                   nullptr, [](void* p) { delete static_cast<std::int64_t*>(p); }) != SQLITE_OK)
      return fail(AppError::database(sqlite3_errmsg(conn.raw())));
  }
  if (auto r = conn.exec("CREATE TEMP TABLE IF NOT EXISTS cash_marks (seq INTEGER PRIMARY KEY, kind INTEGER NOT "
                         "NULL, key NOT NULL, UNIQUE (kind, key))");
      !r)
    return r;
  // Every trigger of the connection in one text, written once for the program's life: every
  // opening makes them.
  static const std::string kConnectionMarks = [] {
    // Every so many marks the write making them drops those taken in, always keeping the newest:
    // a number is never handed out twice, so a reader's "taken up to" stays true.
    std::string sql = fmt::format(
        "CREATE TEMP TRIGGER IF NOT EXISTS cash_marks_prune AFTER INSERT ON cash_marks "
        "WHEN NEW.seq % {} = 0 BEGIN DELETE FROM cash_marks WHERE seq < NEW.seq AND seq <= {}(); END;",
        kCashMarksPruneEvery, kReleased);
    for (const auto& w : watches()) sql += watch_triggers(w, true);
    return sql;
  }();
  if (auto r = make_connection_objects(conn, kConnectionMarks, "cash-basis marks"); !r) return r;
  return ensure_file_marks(conn);
}

Status let_go_of_kept_cash_days(Connection& conn) {
  if (auto r = conn.exec("DROP TRIGGER IF EXISTS main.perf_cash_marks_bound"); !r) return r;
  for (const auto& w : watches())
    for (const std::string_view event : {"insert", "delete", "update"})
      if (auto r = conn.exec(fmt::format("DROP TRIGGER IF EXISTS main.perf_cash_marks_{}_{}", w.table, event)); !r)
        return r;
  return {};
}

Status release_cash_marks(Connection& conn, std::int64_t through) {
  auto st = conn.prepare(fmt::format("SELECT {}(?1)", kReleased));
  if (!st) return fail(st.error());
  st->bind_all(through);
  if (auto r = st->step(); !r) return fail(r.error());
  return {};
}

}  // namespace velquorn::db
