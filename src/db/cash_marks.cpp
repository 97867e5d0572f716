#include "db/cash_marks.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "db/database.h"
#include "db/kept/cash_marks.h"
#include "db/kept_engine.h"
#include "db/one_row.h"
#include "db/stored_triggers.h"

namespace velquorn::db {

namespace {

struct Mark {
  CashMark kind;
  std::string_view column;  // of the changed row; empty for the whole books
  // Made by an update only where one of these columns moved (OLD against NEW); empty: by every
  // update. A document's mark gathers every day it settles on again, a day's mark that day alone:
  // what moves only the document's own day (its paid amount, its status) needs no more.
  std::string_view moved = {};
  // A day mark of the date of the document the column names ("table.date column"), where that
  // document stands: a settlement counts on its own day, and on its document's date moves only
  // what the document shows paid without settlements; the document's other settlements are
  // spread by its own amounts, which it leaves as they were.
  std::string_view date_of = {};
  // In the file's triggers, the column of the entry whose mark as added makes this one needless
  // (the days the file keeps hold nothing of that entry to gather again).
  std::string_view unless_added = {};
};

// A table whose rows a cash figure reads, the changes that matter and what each marks (with the
// row as it was and as it is). `update_of` empty: every update counts.
struct Watch {
  std::string_view table;
  bool on_insert;
  bool on_delete;
  std::string_view update_of;
  std::vector<Mark> marks;
  // What an insert marks in the file, where that differs from `marks`.
  std::vector<Mark> file_insert = {};
};

const std::vector<Watch>& watches() {
  using enum CashMark;
  static const std::vector<Watch> all = {
      {"payments", true, true, "", {{day, "payment_date"}, {day, "invoice_id", {}, "invoices.invoice_date"}}},
      // An invoice's amounts spread each of its settlements over its income; its paid amount and
      // status count only on its own date, for what it shows paid without payment rows.
      {"invoices", true, true,
       "id, invoice_date, status, subtotal, discount_amount, freight_amount, late_fee_amount, total, amount_paid",
       {{day, "invoice_date"},
        {invoice, "id", "id, subtotal, discount_amount, freight_amount, late_fee_amount, total"}}},
      {"invoice_line_items", true, true, "", {{invoice, "invoice_id"}}},
      {"customer_credit_applications", true, true, "", {{invoice, "invoice_id"}}},
      // Likewise a bill's total and its entry (whose lines are its cost) spread its settlements.
      {"bills", true, true, "id, bill_date, status, total, amount_paid, journal_entry_id",
       {{day, "bill_date"}, {bill, "id", "id, total, journal_entry_id"}}},
      {"bill_line_items", true, true, "", {{bill, "bill_id"}}},
      {"bill_payments", true, true, "", {{day, "payment_date"}, {day, "bill_id", {}, "bills.bill_date"}}},
      {"vendor_credit_applications", true, true, "",
       {{day, "applied_date"}, {bill, "bill_id"}, {vendor_credit, "credit_id"}}},
      {"customer_credits", true, true, "id, amount, journal_entry_id", {{customer_credit, "id"}}},
      {"vendor_credits", true, true, "id, amount, journal_entry_id, is_prepayment", {{vendor_credit, "id"}}},
      {"pay_runs", true, true,
       "id, pay_date, status, voids_run_id, total_gross_pay, total_employer_taxes, journal_entry_id, "
       "void_journal_entry_id",
       {{day, "pay_date"}, {pay_run, "id"}, {entry, "journal_entry_id"}, {entry, "void_journal_entry_id"}}},
      // An entry added is marked as such in the file, not by its day: its reader adds what it
      // settles instead of gathering its days again. What it reverses is marked all the same (a
      // pay run voided moves the run's day).
      {"journal_entries", true, true, "id, entry_date, source_type, source_id, reverses_entry_id",
       {{day, "entry_date", {}, {}, "id"}, {entry, "id", {}, {}, "id"}, {entry, "reverses_entry_id"}},
       {{entry_added, "id"}, {entry, "reverses_entry_id"}}},
      {"journal_entry_lines", true, true, "journal_entry_id, account_id, debit_amount, credit_amount, location_id",
       {{entry, "journal_entry_id", {}, {}, "journal_entry_id"}}},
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
// (a compound SELECT of the marks cost more to compile than the marks cost to write). Except
// where a mark made again reads the marks (`reads_marks`, the connection's log, whose number moves
// past the newest): an insert whose trigger program has read its table before it is run through a
// temporary table of its own, so there every mark of the trigger goes in by one statement, the
// marks selected one after another. Its newest number is then asked again for each row (the
// subquery names the row), as it was for each statement: asked once, two marks made again would
// take the same number.
//
// `into` names the table; the marks go in by an upsert, never by a conflict clause of their
// own: a trigger's statements take the writing statement's conflict clause where it has one, and
// under an upsert of the row watched that is ABORT, which failed the write where a row marks what
// another mark of the same write marked already (an entry changed marks its id as it was and as
// it is).
struct MarksInto {
  std::string_view into, upsert;
  bool reads_marks;
  bool file = false;
};

std::string mark_rows(const Watch& w, std::span<const std::string_view> rows, MarksInto into) {
  const bool update = rows.size() == 2;
  const bool insert = rows.size() == 1 && rows[0] == "NEW";
  const auto& made = into.file && insert && !w.file_insert.empty() ? w.file_insert : w.marks;
  std::vector<std::string> selects;
  for (const auto row : rows)
    for (const auto& m : made) {
      const auto kind = static_cast<std::int64_t>(m.kind);
      const std::string moved = update && !m.moved.empty() ? " AND (" + any_column_changed(m.moved) + ")" : "";
      // A row without the column (an entry that reverses nothing) marks nothing; the whole
      // books are marked once.
      std::string select;
      if (m.column.empty()) {
        select = fmt::format("SELECT {}, 0 WHERE true", kind);
      } else if (!m.date_of.empty()) {
        const auto dot = m.date_of.find('.');
        const auto table = m.date_of.substr(0, dot), date = m.date_of.substr(dot + 1);
        select = fmt::format("SELECT {}, d.{} FROM {} d WHERE d.id = {}.{} AND d.{} IS NOT NULL", kind, date, table,
                             row, m.column, date);
      } else {
        select = fmt::format("SELECT {}, {}.{} WHERE {}.{} IS NOT NULL{}", kind, row, m.column, row, m.column, moved);
      }
      // The key has no type: compared with a column of integers SQLite gives the key numeric
      // affinity and can no longer seek it, so every write read all the entries added (tens of
      // thousands). The unary plus leaves the row's id without affinity, compared as it is; the
      // entries added hold ids stored from the same integers.
      if (into.file && !m.unless_added.empty())
        select += fmt::format(" AND NOT EXISTS (SELECT 1 FROM perf_cash_marks WHERE kind = {} AND key = +{}.{})",
                              static_cast<std::int64_t>(CashMark::entry_added), row, m.unless_added);
      if (std::ranges::find(selects, select) == selects.end()) selects.push_back(std::move(select));
    }
  std::string marks;
  if (into.reads_marks) {
    if (selects.empty()) return marks;
    marks = fmt::format("{} ", into.into);
    for (std::size_t i = 0; i < selects.size(); ++i) marks += fmt::format("{}{}", i ? " UNION ALL " : "", selects[i]);
    return marks + fmt::format(" {};", into.upsert);
  }
  for (const auto& select : selects) marks += fmt::format("{} {} {};", into.into, select, into.upsert);
  return marks;
}

// A mark made again moves to the end (a number past every one handed out), so a reader that took
// in the marks up to a number sees it.
constexpr MarksInto kIntoConnection{
    "INSERT INTO cash_marks (kind, key)",
    "ON CONFLICT (kind, key) DO UPDATE SET seq = (SELECT MAX(seq) FROM cash_marks WHERE excluded.kind IS NOT NULL) + 1",
    true};
// The file's marks are a set: whoever reads them next takes them all in and clears them.
constexpr MarksInto kIntoFile{"INSERT INTO perf_cash_marks (kind, key)", "ON CONFLICT DO NOTHING", false, true};

// Every trigger of a watch, each as `made` takes its name, event and body.
template <class Made>
void each_watch_trigger(const Watch& w, MarksInto into, Made made) {
  static constexpr std::string_view kNew[] = {"NEW"}, kOld[] = {"OLD"}, kBoth[] = {"OLD", "NEW"};
  if (w.on_insert) made("insert", std::string("INSERT"), mark_rows(w, kNew, into));
  if (w.on_delete) made("delete", std::string("DELETE"), mark_rows(w, kOld, into));
  made("update", w.update_of.empty() ? std::string("UPDATE") : fmt::format("UPDATE OF {}", w.update_of),
       mark_rows(w, kBoth, into));
}

}  // namespace

std::string cash_marked_days_sql(std::string_view marks, MarkedDaysForm form) {
  using enum CashMark;
  const bool with = form == MarkedDaysForm::with_sets;
  // An entry added is named here as any entry is: its days and what reads its lines.
  const auto of = [&](CashMark kind) {
    if (kind == entry)
      return fmt::format("SELECT key FROM {} WHERE kind IN ({}, {})", with ? "m" : marks, static_cast<std::int64_t>(entry),
                         static_cast<std::int64_t>(entry_added));
    return fmt::format("SELECT key FROM {} WHERE kind = {}", with ? "m" : marks, static_cast<std::int64_t>(kind));
  };
  // Each set of ids as its statement, and as the statement's readers name it: the set itself in
  // a trigger's form, the set made once in the other.
  std::string sets;
  const auto set = [&](std::string_view name, std::string body) {
    if (!with) return body;
    sets += fmt::format(", {}(id) AS MATERIALIZED ({})", name, body);
    return fmt::format("SELECT id FROM {}", name);
  };
  const std::string inv = set("inv", of(invoice)), ent = set("ent", of(entry));
  // A bill's cost and a credit's refund share are read from their own entries' lines.
  const std::string bil =
      set("bil", fmt::format("{} UNION SELECT id FROM bills WHERE journal_entry_id IN ({})", of(bill), ent));
  const std::string ccr = set(
      "ccr", fmt::format("{} UNION SELECT id FROM customer_credits WHERE journal_entry_id IN ({})", of(customer_credit), ent));
  const std::string vcr = set(
      "vcr", fmt::format("{} UNION SELECT id FROM vendor_credits WHERE journal_entry_id IN ({})", of(vendor_credit), ent));
  // A voided run is taken back on its earliest reversing entry: any entry of it, or one
  // reversing its entry, moves that day.
  const std::string run = set(
      "run", fmt::format("{0} UNION SELECT id FROM pay_runs WHERE journal_entry_id IN ({1}) OR void_journal_entry_id IN ({1})",
                         of(pay_run), ent));
  const std::string head = with ? fmt::format("WITH m AS MATERIALIZED (SELECT kind, key FROM {}){} ", marks, sets) : "";
  return head + fmt::format(
      "{day} "
      "UNION SELECT payment_date FROM payments WHERE invoice_id IN ({inv}) "
      "UNION SELECT invoice_date FROM invoices WHERE id IN ({inv}) "
      "UNION SELECT entry_date FROM journal_entries WHERE source_type = 'refund' "
      "AND source_id IN ({inv} UNION {bil}) "
      "UNION SELECT payment_date FROM bill_payments WHERE bill_id IN ({bil}) "
      "UNION SELECT applied_date FROM vendor_credit_applications WHERE bill_id IN ({bil}) OR credit_id IN ({vcr}) "
      "UNION SELECT bill_date FROM bills WHERE id IN ({bil}) "
      // An entry's own day, and those of the entries reversing it (a reversal counts as its
      // original's kind).
      "UNION SELECT entry_date FROM journal_entries WHERE id IN ({ent}) "
      "UNION SELECT entry_date FROM journal_entries WHERE reverses_entry_id IN ({ent}) "
      "UNION SELECT entry_date FROM journal_entries WHERE source_type = 'customer_credit_refund' "
      "AND source_id IN ({ccr}) "
      "UNION SELECT entry_date FROM journal_entries WHERE source_type = 'vendor_credit_refund' "
      "AND source_id IN ({vcr}) "
      "UNION SELECT pay_date FROM pay_runs WHERE id IN ({run}) "
      "UNION SELECT rv.entry_date FROM pay_runs pr JOIN journal_entries rv ON rv.id = pr.void_journal_entry_id "
      "WHERE pr.id IN ({run}) "
      "UNION SELECT rv.entry_date FROM pay_runs pr JOIN journal_entries rv ON rv.reverses_entry_id = pr.journal_entry_id "
      "WHERE pr.id IN ({run})",
      fmt::arg("day", of(day)), fmt::arg("inv", inv), fmt::arg("ent", ent), fmt::arg("bil", bil),
      fmt::arg("ccr", ccr), fmt::arg("vcr", vcr), fmt::arg("run", run));
}

namespace {

// Gated (db/stored_triggers.h): the body, some 140 cursors, would otherwise be made ready for
// every entry added, the count almost never past the bound.
const GatedTrigger& bound_triggers() {
  static const GatedTrigger all = [] {
    const auto everything = static_cast<std::int64_t>(CashMark::everything);
    const auto day = static_cast<std::int64_t>(CashMark::day);
    return gated_trigger(
        "perf_cash_marks_bound",
        "AFTER INSERT ON journal_entries",
        // The whole count first, which reads only the pages' headers; those of the entries added
        // (numbered last) are then counted apart, by the key's range.
        fmt::format("(SELECT COUNT(*) FROM perf_cash_marks) > {0} AND ((SELECT COUNT(*) FROM perf_cash_marks "
                    "WHERE kind < {1}) > {0} OR (SELECT COUNT(*) FROM perf_cash_marks) > {2})",
                    kFileCashMarksBound, static_cast<std::int64_t>(CashMark::entry_added),
                    kFileCashMarksBound + kFileAddedEntriesBound),
        {{"due", "1"}},
        fmt::format("INSERT INTO perf_cash_marks (kind, key) SELECT {day}, key FROM ({days}) "
                    "WHERE key IS NOT NULL AND NOT EXISTS (SELECT 1 FROM perf_cash_marks WHERE kind = {all}) "
                    "ON CONFLICT DO NOTHING; "
                    "DELETE FROM perf_cash_marks WHERE kind NOT IN ({day}, {all}); "
                    "INSERT INTO perf_cash_marks (kind, key) SELECT {all}, 0 "
                    "WHERE (SELECT COUNT(*) FROM perf_cash_marks) > {bound} ON CONFLICT DO NOTHING; "
                    "DELETE FROM perf_cash_marks WHERE kind <> {all} "
                    "AND EXISTS (SELECT 1 FROM perf_cash_marks WHERE kind = {all});",
                    fmt::arg("bound", kFileCashMarksBound), fmt::arg("day", day), fmt::arg("all", everything),
                    fmt::arg("days", cash_marked_days_sql("perf_cash_marks", MarkedDaysForm::in_trigger))));
  }();
  return all;
}

// The file's triggers in the very text SQLite keeps of them, one per watched table and event,
// and the one bounding the marks.
std::vector<StoredTrigger> file_triggers() {
  std::vector<StoredTrigger> out;
  for (const auto& w : watches())
    each_watch_trigger(w, kIntoFile, [&](std::string_view what, const std::string& event, const std::string& body) {
      std::string name = fmt::format("perf_cash_marks_{}_{}", w.table, what);
      std::string sql = fmt::format("CREATE TRIGGER {} AFTER {} ON {} BEGIN {} END", name, event, w.table, body);
      out.push_back({std::move(name), std::move(sql)});
    });
  // Past the bound the marks of documents and entries give way to the days they name, and should
  // the days alone be past it, every mark to one of the whole books: the next reader gathers the
  // days named, or every day afresh as for a file that keeps none, instead of working through a
  // set of marks without end. Looked at when an entry is added, which every document of this
  // program does: a trigger on the marks themselves would be compiled into every statement that
  // marks, and cost each write more than the marks do. Counting a table of this size reads only
  // its pages' headers. The days are found from the rows as they stand, as a reader would find
  // them: a row moved later marks its days again.
  for (const auto& t : bound_triggers().triggers) out.push_back(t);
  return out;
}

std::vector<KeptWatch> kept_watches() {
  std::vector<KeptWatch> out;
  for (const auto& w : watches()) out.push_back({std::string(w.table), std::string(w.update_of)});
  return out;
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

// Registered with the table, once per connection: registered again, it would forget what the
// readers have taken in.
Status register_released(Connection& conn) {
  auto made = query_int64(conn, "SELECT COUNT(*) FROM temp.sqlite_master WHERE type = 'table' AND name = 'cash_marks'");
  if (!made) return fail(made.error());
  if (made->value_or(0) != 0) return {};
  auto* through = new std::int64_t(std::numeric_limits<std::int64_t>::max());
  if (sqlite3_create_function_v2(conn.raw(), kReleased, -1, SQLITE_UTF8, through, released_function, nullptr, nullptr,
                                 [](void* p) { delete static_cast<std::int64_t*>(p); }) != SQLITE_OK)
    return fail(AppError::database(sqlite3_errmsg(conn.raw())));
  return {};
}

// This connection's marks: a log in its temp schema, kept by its own triggers.
const KeptTable& connection_marks() {
  static const KeptTable table = [] {
    KeptTable t;
    t.name = "cash_marks";
    t.log = true;
    t.required = true;
    t.functions = register_released;
    t.create =
        "CREATE TEMP TABLE IF NOT EXISTS cash_marks (seq INTEGER PRIMARY KEY, kind INTEGER NOT NULL, key NOT NULL, "
        "UNIQUE (kind, key))";
    t.watches = kept_watches();
    // An entry added drops the marks every reader has taken in, always keeping the newest: a
    // number is never handed out twice, so a reader's "taken up to" stays true. Every document of
    // this program adds an entry, and between two entries the marks stay few, one per key. Done
    // in the entry's own trigger, not one on the marks: a trigger on the marks ran as a program of
    // its own for every mark made, each set up and taken down again, which cost a posting more
    // than the marks did.
    const std::string prune = fmt::format(
        " DELETE FROM cash_marks WHERE seq <= {}() AND seq < (SELECT MAX(seq) FROM cash_marks);", kReleased);
    for (const auto& w : watches())
      each_watch_trigger(w, kIntoConnection, [&](std::string_view what, const std::string& event, const std::string& body) {
        const bool entry_added = w.table == "journal_entries" && what == "insert";
        t.connection_triggers += fmt::format("CREATE TEMP TRIGGER IF NOT EXISTS cash_marks_{}_{} AFTER {} ON main.{} BEGIN {}{} END;",
                                             w.table, what, event, w.table, body, entry_added ? prune : "");
      });
    t.connection_prefix = "cash_marks_";
    return t;
  }();
  return table;
}

const KeptTable& file_marks();

// Looked at when another connection's commit is noticed while the company is open: a program
// that dropped one of the file's triggers may have written past it unmarked, so the days kept
// can no longer be told apart from those it moved. Let go with the marks then, the triggers made
// again at once, and the next cash report gathers every day.
Status recheck_file_marks(Connection& conn) {
  auto state = kept_state(conn, file_marks());
  if (!state) return fail(state.error());
  if (*state == KeptState::whole) return {};
  return install_kept_table(conn, file_marks());
}

// The file's marks, with the cash-basis days the report service keeps beside them (see
// cash_marks.h): a trigger missing (never made, or dropped with its table by a step that rebuilt
// it) means writes may have gone unmarked, so what the file kept is let go with the marks, to be
// gathered again.
const KeptTable& file_marks() {
  static const KeptTable table = [] {
    KeptTable t;
    t.name = "perf_cash_marks";
    t.log = true;
    t.required = true;
    t.create =
        "CREATE TABLE IF NOT EXISTS perf_cash_marks (kind INTEGER NOT NULL, key NOT NULL, PRIMARY KEY (kind, key)) "
        "WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS perf_cash_stretches (first_day TEXT NOT NULL, last_day TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS perf_cash_accounts (id INTEGER PRIMARY KEY, account_number TEXT NOT NULL, "
        "name TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS perf_cash_days (day TEXT PRIMARY KEY, gross_pay REAL NOT NULL, "
        "employer_taxes REAL NOT NULL, undated_settlements INTEGER NOT NULL, pieces BLOB NOT NULL) WITHOUT ROWID;" +
        bound_triggers().tables;
    t.also = {"perf_cash_stretches", "perf_cash_accounts", "perf_cash_days"};
    for (const auto& due : bound_triggers().table_names) t.also.push_back(due);
    t.watches = kept_watches();
    t.triggers = file_triggers();
    t.recheck = recheck_file_marks;
    return t;
  }();
  return table;
}

}  // namespace

void register_cash_marks_kept_tables(KeptTables& tables) {
  tables.add(connection_marks());
  tables.add(file_marks());
}

Result<bool> file_cash_marks_stand(Connection& conn) {
  auto state = kept_state(conn, file_marks());
  if (!state) return fail(state.error());
  return *state == KeptState::whole;
}

Status let_go_of_kept_cash_days(Connection& conn) { return let_go_of_kept_table(conn, file_marks()); }

Status release_cash_marks(Connection& conn, std::int64_t through) {
  auto st = conn.prepare(fmt::format("SELECT {}(?1)", kReleased));
  if (!st) return fail(st.error());
  st->bind_all(through);
  if (auto r = st->step(); !r) return fail(r.error());
  return {};
}

}  // namespace velquorn::db
