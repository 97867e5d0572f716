#include "db/register_payees.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "db/books_stamp.h"
#include "db/connection_objects.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "db/register_functions.h"
#include "db/register_stamps.h"
#include "db/stored_triggers.h"
#include "db/kept/register_payees.h"
#include "db/kept_engine.h"
#include "common/error_log.h"

namespace velquorn::db {

namespace {

// The rows' columns as the books give them, for the lines `where` picks (of the entry `je` and
// the line `jel`) on accounts a bank account keeps its register on, by the same joins as the
// register's listing, each source read where the functions take it: the plainest form of the
// rows, which the books checks hold the kept rows to, every column of the table in its order.
// The "+" keeps the accounts' index out where `where` names an entry.
std::string plain_payee_select(std::string_view where) {
  static constexpr std::string_view kSources =
      "je.source_type, je.description, jel.description, "
      "(SELECT COUNT(*) FROM journal_entry_lines x WHERE x.journal_entry_id = je.id AND x.account_id = jel.account_id), "
      "d.entry_type, d.payee, d.check_number, "
      "CASE je.source_type "
      "WHEN 'bill_payment' THEN (SELECT bp.reference_number FROM bill_payments bp WHERE bp.id = je.source_id) "
      "WHEN 'payment' THEN (SELECT p.reference_number FROM payments p WHERE p.id = je.source_id) "
      "WHEN 'vendor_payment' THEN (SELECT vp.check_number FROM vendor_payments vp WHERE vp.id = je.source_id) END, "
      "v.company_name, c.company_name, c.first_name, c.last_name";
  static constexpr std::string_view kOtherLines =
      "(SELECT COUNT(*) FROM journal_entry_lines x WHERE x.journal_entry_id = je.id AND x.account_id <> jel.account_id)";
  // The category's account, where it is not a split: of the entry's lines on other accounts the
  // largest (a side left NULL counting below any amount), of lines of one size the first by line
  // order, then by id, as the listing picks it.
  static const std::string search = fmt::format(
      ", vq_register_words({0}, d.memo, {1}), CASE WHEN je.source_type IN ('bank_register', 'bank_transaction') "
      "AND {1} > 1 THEN NULL ELSE (SELECT x.account_id FROM journal_entry_lines x WHERE x.journal_entry_id = je.id "
      "AND x.account_id <> jel.account_id ORDER BY x.debit_amount + x.credit_amount DESC, x.line_order, x.id "
      "LIMIT 1) END, COALESCE(vq_cents(jel.credit_amount), 0)",
      kSources, kOtherLines);
  return fmt::format(
      "SELECT jel.id, jel.account_id, vq_register_payee({}), je.entry_date, je.id, jel.line_order, "
      "COALESCE(vq_cents(jel.debit_amount), 0) - COALESCE(vq_cents(jel.credit_amount), 0){} "
      "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
      "LEFT JOIN vendors v ON v.id = je.vendor_id LEFT JOIN customers c ON c.id = je.customer_id "
      "LEFT JOIN bank_register_details d ON d.journal_entry_id = je.id AND je.source_type = 'bank_register' "
      "WHERE +jel.account_id IN (SELECT ledger_account_id FROM bank_accounts) AND {}",
      kSources, search, where);
}

// The same rows as plain_payee_select gives, made at about half its cost, as the triggers, the
// builds and a window's lines made afresh make them. Each line's sources are read once, in a
// select of their own that the LIMIT keeps SQLite from folding into the one above (which would
// read each again for every function that takes it): the entry's lines on the line's account,
// and all of them, whose difference is its lines on other accounts (no line is without an
// account), from the entries' index alone. The category's account is read by a sort only where
// the entry has more than one line on other accounts and is not a split; with one, it is that
// line's, as the sort would pick it.
std::string fresh_payee_select(std::string_view where, bool searched = false) {
  static constexpr std::string_view kSources =
      "s.source_type, s.entry_text, s.line_text, s.bank_lines, s.entry_type, s.payee, s.check_number, "
      "s.doc_number, s.vendor, s.company, s.first_name, s.last_name";
  static constexpr std::string_view kOtherLines = "(s.entry_lines - s.bank_lines)";
  static const std::string search = fmt::format(
      ", vq_register_words({0}, s.memo, {1}), CASE WHEN {1} = 0 THEN NULL WHEN {1} = 1 THEN (SELECT x.account_id "
      "FROM journal_entry_lines x WHERE x.journal_entry_id = s.entry_id AND x.account_id <> s.account_id) "
      "WHEN s.source_type IN ('bank_register', 'bank_transaction') THEN NULL ELSE (SELECT x.account_id "
      "FROM journal_entry_lines x WHERE x.journal_entry_id = s.entry_id AND x.account_id <> s.account_id "
      "ORDER BY x.debit_amount + x.credit_amount DESC, x.line_order, x.id LIMIT 1) END, "
      "COALESCE(vq_cents(s.credit_amount), 0)",
      kSources, kOtherLines);
  return fmt::format(
      "SELECT s.line_id, s.account_id, vq_register_payee({}), s.entry_date, s.entry_id, s.line_order, "
      "COALESCE(vq_cents(s.debit_amount), 0) - COALESCE(vq_cents(s.credit_amount), 0){} FROM ("
      "SELECT jel.id AS line_id, jel.account_id, je.id AS entry_id, je.entry_date, jel.line_order, jel.debit_amount, "
      "jel.credit_amount, je.source_type, je.description AS entry_text, jel.description AS line_text, "
      "(SELECT COUNT(*) FROM journal_entry_lines x WHERE x.journal_entry_id = je.id AND x.account_id = jel.account_id) "
      "AS bank_lines, (SELECT COUNT(*) FROM journal_entry_lines x WHERE x.journal_entry_id = je.id) AS entry_lines, "
      "d.entry_type, d.payee, d.check_number, d.memo, CASE je.source_type "
      "WHEN 'bill_payment' THEN (SELECT bp.reference_number FROM bill_payments bp WHERE bp.id = je.source_id) "
      "WHEN 'payment' THEN (SELECT p.reference_number FROM payments p WHERE p.id = je.source_id) "
      "WHEN 'vendor_payment' THEN (SELECT vp.check_number FROM vendor_payments vp WHERE vp.id = je.source_id) END "
      "AS doc_number, v.company_name AS vendor, c.company_name AS company, c.first_name, c.last_name "
      "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
      "LEFT JOIN vendors v ON v.id = je.vendor_id LEFT JOIN customers c ON c.id = je.customer_id "
      "LEFT JOIN bank_register_details d ON d.journal_entry_id = je.id AND je.source_type = 'bank_register' "
      "WHERE +jel.account_id IN (SELECT ledger_account_id FROM bank_accounts) AND {} LIMIT -1 OFFSET 0) s WHERE true",
      kSources, searched ? std::string_view(search) : std::string_view(), where);
}

// The rows `select` gives (the columns in the table's order), written over any kept for the same lines.
std::string upsert_payee_rows(std::string_view select) {
  return fmt::format(
      "INSERT INTO perf_register_payees (line_id, account_id, payee, entry_date, entry_id, line_order, net_cents, "
      "words, category_account, credit_cents) {} "
      "ON CONFLICT (line_id) DO UPDATE SET account_id = excluded.account_id, payee = excluded.payee, "
      "entry_date = excluded.entry_date, entry_id = excluded.entry_id, line_order = excluded.line_order, "
      "net_cents = excluded.net_cents, words = excluded.words, category_account = excluded.category_account, "
      "credit_cents = excluded.credit_cents;",
      select);
}

std::string fresh_payee_rows(std::string_view where) { return upsert_payee_rows(fresh_payee_select(where, true)); }

// A write the payees hang on: the file's trigger counts it, the connection's keeps the rows
// (`keeps`) and counts it as kept. The connection's triggers carry no WHEN, so that both count
// the very same writes.
struct PayeeWrite {
  std::string name, event, table, keeps;
  std::string marks;  // what the file's trigger notes, for the rows to be made good after
};

// The file's note that rows of what `kind` names (by `id`, an expression of the trigger's row)
// may have moved: a line, an entry, a ledger account, a vendor, a customer or a payment
// document's source type. Made after the write is counted, and only while the count runs ahead
// of the writes kept: the connection's own triggers run before the file's, so a write of this
// program's is kept and counted as kept by then and leaves no note. An upsert, not INSERT OR
// IGNORE, so that the writing statement's own conflict clause cannot stand in for it.
std::string payee_mark(std::string_view kind, std::string_view id) {
  return fmt::format("INSERT INTO perf_register_payee_marks (kind, id) SELECT '{0}', {1} WHERE {1} IS NOT NULL "
                     "AND (SELECT writes <> covered FROM perf_register_payee_writes WHERE id = 1) "
                     "ON CONFLICT DO NOTHING; ",
                     kind, id);
}

// The payment documents whose numbers a line's payee hangs on: their table, the entries' source
// type they stand for, and the column of their number.
struct PayeeDocument {
  std::string_view table, source, number;
};
constexpr PayeeDocument kPayeeDocuments[] = {{"bill_payments", "bill_payment", "reference_number"},
                                             {"payments", "payment", "reference_number"},
                                             {"vendor_payments", "vendor_payment", "check_number"}};
// The parties whose names it hangs on: their table, the entries' column naming one, its names.
struct PayeeParty {
  std::string_view table, column, names;
};
constexpr PayeeParty kPayeeParties[] = {{"vendors", "vendor_id", "company_name"},
                                        {"customers", "customer_id", "company_name, first_name, last_name"}};

// The rows made afresh by the connection's triggers, in the few ways a write picks the lines
// (by one key, NEW.id): each way written once, in a trigger on a view of the connection's own
// that holds no rows, which the writes' triggers hand the key as a row inserted there. SQLite
// parses each trigger twice as it makes it, which every opening paid for each of the many copies
// of the same long upsert. The ways stay apart rather than joined by OR, which SQLite plans as
// another statement; the writing statement's conflict clause reaches the upsert all the same.
//
// Each way's upsert is reached through a short trigger of its own, which hands the key on only
// where the way can pick a line a register keeps (`reaches`): SQLite makes room for all that a
// trigger's statements hold each time it fires, before it tests the trigger's WHEN, and for the
// long upsert that room cost most of what a posting's line of no bank account paid its payees.
struct FreshPayeeWay {
  std::string name, lines, reaches;
};
const std::vector<FreshPayeeWay>& fresh_payee_ways() {
  static const std::vector<FreshPayeeWay> all = [] {
    // The lines of an entry, on every account; on a ledger account; of the entries standing for
    // a payment document or naming a party.
    std::vector<FreshPayeeWay> ways{
        // The entry's few lines first, each looked up among the bank accounts by its index: as an
        // IN list, the bank accounts' ledger accounts were gathered into a temporary table of
        // their own every time a line was written.
        {"entry", "je.id = NEW.id",
         "EXISTS (SELECT 1 FROM journal_entry_lines x CROSS JOIN bank_accounts b WHERE x.journal_entry_id = NEW.id "
         "AND b.ledger_account_id = x.account_id)"},
        {"ledger", "jel.account_id = NEW.id", "NEW.id IN (SELECT ledger_account_id FROM bank_accounts)"}};
    for (const PayeeDocument d : kPayeeDocuments)
      ways.push_back({std::string(d.source), fmt::format("je.source_type = '{}' AND je.source_id = NEW.id", d.source),
                      fmt::format("EXISTS (SELECT 1 FROM journal_entries je WHERE je.source_type = '{}' AND "
                                  "je.source_id = NEW.id)",
                                  d.source)});
    for (const PayeeParty p : kPayeeParties)
      ways.push_back({std::string(p.column), fmt::format("je.{} = NEW.id", p.column),
                      fmt::format("EXISTS (SELECT 1 FROM journal_entries je WHERE je.{} = NEW.id)", p.column)});
    return ways;
  }();
  return all;
}

std::string fresh_payee_view(std::string_view way) { return fmt::format("vq_payees_{}_touched", way); }

// A key handed over as NULL picks nothing, and neither trigger runs its statements.
std::string fresh_payee_trigger(const FreshPayeeWay& w) {
  return fmt::format("CREATE TEMP VIEW IF NOT EXISTS {0} (id) AS SELECT NULL WHERE 0; "
                     "CREATE TEMP VIEW IF NOT EXISTS vq_payees_{1}_reached (id) AS SELECT NULL WHERE 0; "
                     "CREATE TEMP TRIGGER IF NOT EXISTS vq_payees_reach_{1} INSTEAD OF INSERT ON {0} "
                     "WHEN NEW.id IS NOT NULL AND {2} BEGIN INSERT INTO vq_payees_{1}_reached (id) VALUES (NEW.id); END; "
                     "CREATE TEMP TRIGGER IF NOT EXISTS vq_payees_fresh_{1} INSTEAD OF INSERT ON vq_payees_{1}_reached "
                     "BEGIN {3} END;",
                     fresh_payee_view(w.name), w.name, w.reaches, fresh_payee_rows(w.lines));
}

// The rows of the lines `way` picks by `key` (an expression of the write's row) made afresh;
// with `when`, only where it holds. Always one row of VALUES, even where nothing is to be made:
// SQLite hands the rows of an INSERT's SELECT to a view's trigger through a table of their own,
// opened for each statement, where it hands a single row of VALUES straight over.
std::string fresh_payees_by(std::string_view way, std::string_view key, std::string_view when = {}) {
  if (when.empty()) return fmt::format("INSERT INTO {} (id) VALUES ({});", fresh_payee_view(way), key);
  return fmt::format("INSERT INTO {} (id) VALUES (CASE WHEN {} THEN {} END);", fresh_payee_view(way), when, key);
}

// Whether any of `columns` differs between the write's OLD and NEW row: an update that leaves
// every column the rows read as it was (an entry's checks printed, a bank account or a party
// edited in other fields) leaves them standing.
std::string read_changed(std::string_view columns) { return "(" + any_column_changed(columns) + ")"; }

const std::vector<PayeeWrite>& payee_writes() {
  static const std::vector<PayeeWrite> all = [] {
    std::vector<PayeeWrite> w;
    const auto add = [&](std::string_view name, std::string_view event, std::string_view table, std::string keeps,
                         std::string marks) {
      w.push_back({std::string(name), std::string(event), std::string(table), std::move(keeps), std::move(marks)});
    };
    // A line added or taken away changes how many lines its entry has on that account, which
    // picks the text of the entry's other lines there, and what its lines on every other account
    // show as their category.
    add("line_insert", "INSERT", "journal_entry_lines", fresh_payees_by("entry", "NEW.journal_entry_id"),
        payee_mark("entry", "NEW.journal_entry_id"));
    add("line_delete", "DELETE", "journal_entry_lines",
        "DELETE FROM perf_register_payees WHERE line_id = OLD.id; " + fresh_payees_by("entry", "OLD.journal_entry_id"),
        payee_mark("line", "OLD.id") + payee_mark("entry", "OLD.journal_entry_id"));
    add("line_update", "UPDATE OF id, journal_entry_id, account_id, description, line_order, debit_amount, credit_amount",
        "journal_entry_lines",
        // Its two entries' lines at once, which no other write picks so: the upsert stays here.
        "DELETE FROM perf_register_payees WHERE line_id = OLD.id; " +
            fresh_payee_rows("je.id IN (OLD.journal_entry_id, NEW.journal_entry_id)"),
        payee_mark("line", "OLD.id") + payee_mark("entry", "OLD.journal_entry_id") +
            payee_mark("entry", "NEW.journal_entry_id"));
    add("entry_update", "UPDATE OF id, entry_date, description, source_type, source_id, vendor_id, customer_id",
        "journal_entries",
        fresh_payees_by("entry", "NEW.id",
                        read_changed("id, entry_date, description, source_type, source_id, vendor_id, customer_id")),
        payee_mark("entry", "OLD.id") + payee_mark("entry", "NEW.id"));
    // Its lines go with it; any left behind no longer show.
    add("entry_delete", "DELETE", "journal_entries",
        "DELETE FROM perf_register_payees WHERE line_id IN "
        "(SELECT id FROM journal_entry_lines WHERE journal_entry_id = OLD.id);",
        payee_mark("entry", "OLD.id"));
    for (const auto& [event, row] : {std::pair{"INSERT", "NEW"}, {"DELETE", "OLD"}})
      add(fmt::format("details_{}", event == std::string_view("INSERT") ? "insert" : "delete"), event,
          "bank_register_details", fresh_payees_by("entry", fmt::format("{}.journal_entry_id", row)),
          payee_mark("entry", fmt::format("{}.journal_entry_id", row)));
    // The rows read the details' kind, payee, number and memo; the rest (the address, the checks
    // to print and printed) they do not.
    const std::string details_moved = read_changed("journal_entry_id, entry_type, payee, check_number, memo");
    add("details_update", "UPDATE", "bank_register_details",
        fresh_payees_by("entry", "OLD.journal_entry_id", "OLD.journal_entry_id IS NOT NEW.journal_entry_id") +
            fresh_payees_by("entry", "NEW.journal_entry_id", details_moved),
        payee_mark("entry", "OLD.journal_entry_id") + payee_mark("entry", "NEW.journal_entry_id"));
    // The payment documents' numbers stand as the line's reference, which keeps a "Paycheck #"
    // text from naming its payee.
    for (const PayeeDocument d : kPayeeDocuments) {
      const auto of = [&](std::string_view row, std::string_view when = {}) {
        return fresh_payees_by(d.source, fmt::format("{}.id", row), when);
      };
      const auto mark = [&](std::string_view row) { return payee_mark(d.source, fmt::format("{}.id", row)); };
      const std::string moved = read_changed(fmt::format("id, {}", d.number));
      add(fmt::format("{}_insert", d.table), "INSERT", d.table, of("NEW"), mark("NEW"));
      add(fmt::format("{}_delete", d.table), "DELETE", d.table, of("OLD"), mark("OLD"));
      add(fmt::format("{}_update", d.table), fmt::format("UPDATE OF id, {}", d.number), d.table,
          of("OLD", "OLD.id IS NOT NEW.id") + of("NEW", moved), mark("OLD") + mark("NEW"));
    }
    for (const PayeeParty p : kPayeeParties) {
      const auto of = [&](std::string_view row, std::string_view when = {}) {
        return fresh_payees_by(p.column, fmt::format("{}.id", row), when);
      };
      const auto mark = [&](std::string_view row) { return payee_mark(p.column, fmt::format("{}.id", row)); };
      const std::string moved = read_changed(fmt::format("id, {}", p.names));
      add(fmt::format("{}_insert", p.table), "INSERT", p.table, of("NEW"), mark("NEW"));
      add(fmt::format("{}_delete", p.table), "DELETE", p.table, of("OLD"), mark("OLD"));
      add(fmt::format("{}_update", p.table), fmt::format("UPDATE OF id, {}", p.names), p.table,
          of("OLD", "OLD.id IS NOT NEW.id") + of("NEW", moved), mark("OLD") + mark("NEW"));
    }
    // A ledger account taken up by a bank account has its lines kept; one no bank account uses
    // any more has them dropped.
    const auto dropped = [](std::string_view row) {
      return fmt::format(
          "DELETE FROM perf_register_payees WHERE account_id = {0}.ledger_account_id AND NOT EXISTS "
          "(SELECT 1 FROM bank_accounts b WHERE b.ledger_account_id = {0}.ledger_account_id);",
          row);
    };
    const auto taken = [](std::string_view row, std::string_view when = {}) {
      return fresh_payees_by("ledger", fmt::format("{}.ledger_account_id", row), when);
    };
    const auto mark = [](std::string_view row) { return payee_mark("ledger", fmt::format("{}.ledger_account_id", row)); };
    add("bank_insert", "INSERT", "bank_accounts", taken("NEW"), mark("NEW"));
    add("bank_delete", "DELETE", "bank_accounts", dropped("OLD"), mark("OLD"));
    // A bank account edited in its other fields keeps its ledger account's rows as they are.
    add("bank_update", "UPDATE OF ledger_account_id", "bank_accounts",
        dropped("OLD") + taken("NEW", read_changed("ledger_account_id")), mark("OLD") + mark("NEW"));
    return w;
  }();
  return all;
}

// The file's trigger for `w`, in the very text SQLite keeps of it, to tell one made by hand.
// While the rows are built in steps the first trigger takes another text that does the same, so
// that a program of an earlier version, which knows nothing of the build, finds the triggers not
// as it makes them and makes every row itself rather than read rows not all made yet.
//
// The first trigger also says the rows hold what a search reads: a program of an earlier version,
// whose own triggers keep the rows without it, finds the triggers not as it makes them and makes
// every row itself rather than leave this program's words behind its writes (and this program,
// finding that program's triggers, makes every row again with them).
std::string payee_file_trigger(const PayeeWrite& w, bool first, bool building) {
  const std::string_view says = !first ? "" : building ? "SELECT 'rows being built'; " : "SELECT 'rows with their words'; ";
  return fmt::format("CREATE TRIGGER perf_payee_writes_{} AFTER {} ON {} BEGIN {}"
                     "UPDATE perf_register_payee_writes SET writes = writes + 1 WHERE id = 1; {}END",
                     w.name, w.event, w.table, says, w.marks);
}

// Names unqualified inside the bodies: a temp trigger's statements find main's tables.
//
// While every write counted so far was kept, any note the file holds is of writes kept already
// and is dropped; an uneven count leaves them for the rows to be made good from.
std::string payee_own_trigger(const PayeeWrite& w) {
  return fmt::format("CREATE TEMP TRIGGER IF NOT EXISTS vq_payees_{} AFTER {} ON main.{} BEGIN "
                     "DELETE FROM perf_register_payee_marks WHERE (SELECT writes = covered FROM "
                     "perf_register_payee_writes WHERE id = 1); {} "
                     "UPDATE perf_register_payee_writes SET covered = covered + 1 WHERE id = 1; END",
                     w.name, w.event, w.table, w.keeps);
}

// The columns of what a search reads, added to a file of an earlier version (derived data, like
// the rows: no schema step, so that version still opens the file), which then has every row
// made again.
constexpr std::string_view kSearchColumns[][2] = {
    {"words", "BLOB"}, {"category_account", "INTEGER"}, {"credit_cents", "INTEGER"}};

// Asked of the schema SQLite holds, without a statement.
bool payees_column_there(Connection& conn, std::string_view name) {
  return sqlite3_table_column_metadata(conn.raw(), "main", "perf_register_payees", std::string(name).c_str(), nullptr,
                                       nullptr, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool search_columns_there(Connection& conn) {
  return std::ranges::all_of(kSearchColumns, [&](const auto& column) { return payees_column_there(conn, column[0]); });
}

// The columns missing added; whether any was.
Result<bool> add_search_columns(Connection& conn) {
  bool added = false;
  for (const auto& [name, type] : kSearchColumns) {
    if (payees_column_there(conn, name)) continue;
    if (auto r = conn.exec(fmt::format("ALTER TABLE main.perf_register_payees ADD COLUMN {} {}", name, type)); !r)
      return fail(r.error());
    added = true;
  }
  return added;
}

Result<bool> payee_tables_there(Connection& conn) {
  auto n = query_int64(conn,
                       "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' AND name IN "
                       "('perf_register_payees', 'perf_register_payee_writes')");
  if (!n) return fail(n.error());
  return n->value_or(0) == 2;
}

// A table the payees hang on as a REPLACE meets its rows: its key, its unique keys besides, and
// the notes a removal of one of its rows (aliased `r`) makes, as its removal's trigger makes them.
// A line's note takes its row away, which the company's own write of the line then made again
// on another entry maybe: that entry is noted too, so that its rows are made again after.
struct PayeeReplaced {
  std::string_view table, key, unique;
  std::vector<std::pair<std::string_view, std::string>> marks;  // kind, the id it names (of `r` or NEW)
};

const std::vector<PayeeReplaced>& payee_replaced() {
  static const std::vector<PayeeReplaced> all = [] {
    std::vector<PayeeReplaced> r{
        {"journal_entry_lines",
         "id",
         "",
         {{"line", "r.id"}, {"entry", "r.journal_entry_id"}, {"entry", "NEW.journal_entry_id"}}},
        {"journal_entries", "id", "entry_number, external_ref", {{"entry", "r.id"}}},
        {"bank_register_details", "journal_entry_id", "", {{"entry", "r.journal_entry_id"}}},
        {"bank_accounts", "id", "", {{"ledger", "r.ledger_account_id"}}}};
    constexpr std::pair<std::string_view, std::string_view> kDocumentKeys[] = {
        {"bill_payments", ""}, {"payments", "external_ref"}, {"vendor_payments", "payment_number"}};
    for (const PayeeDocument d : kPayeeDocuments)
      for (const auto& [table, unique] : kDocumentKeys)
        if (table == d.table) r.push_back({d.table, "id", unique, {{d.source, "r.id"}}});
    constexpr std::pair<std::string_view, std::string_view> kPartyKeys[] = {{"vendors", "vendor_number"},
                                                                            {"customers", "customer_number"}};
    for (const PayeeParty p : kPayeeParties)
      for (const auto& [table, unique] : kPartyKeys)
        if (table == p.table) r.push_back({p.table, "id", unique, {{p.column, "r.id"}}});
    return r;
  }();
  return all;
}

// A write that may replace rows of `table`: its event and the rows it meets (aliased `r`).
struct PayeeReplacing {
  const PayeeReplaced* of;
  std::string what, event, met;
};

std::vector<PayeeReplacing> payee_replacing() {
  std::vector<PayeeReplacing> all;
  for (const auto& t : payee_replaced()) {
    std::string same = fmt::format("r.{0} = NEW.{0}", t.key), keys(t.key);
    for (const auto column : listed_columns(t.unique)) {
      same += fmt::format(" OR r.{0} = NEW.{0}", column);
      keys += fmt::format(", {}", column);
    }
    all.push_back({&t, "replaced_by_insert", "INSERT", fmt::format("FROM {} r WHERE ({})", t.table, same)});
    all.push_back({&t, "replaced_by_update", fmt::format("UPDATE OF {}", keys),
                   fmt::format("FROM {0} r WHERE r.{1} <> OLD.{1} AND ({2})", t.table, t.key, same)});
  }
  return all;
}

// A REPLACE removes the rows it meets without their removal's triggers, which count the write
// and note what the rows held: the file's triggers before an insert, or a change of a key, that
// meets another row count the write and note those rows, whoever writes. An insert that meets
// nothing (every posting's) pays one lookup by each key.
std::vector<StoredTrigger> payee_replaced_triggers() {
  std::vector<StoredTrigger> all;
  for (const auto& w : payee_replacing()) {
    std::string marks;
    for (const auto& [kind, id] : w.of->marks)
      marks += fmt::format(
          "INSERT INTO perf_register_payee_marks (kind, id) SELECT '{0}', {1} {2} AND {1} IS NOT NULL "
          "ON CONFLICT DO NOTHING; ",
          kind, id, w.met);
    std::string name = fmt::format("perf_payee_writes_{}_{}", w.of->table, w.what);
    std::string sql = fmt::format(
        "CREATE TRIGGER {} BEFORE {} ON {} WHEN EXISTS (SELECT 1 {}) BEGIN "
        "UPDATE perf_register_payee_writes SET writes = writes + 1 WHERE id = 1; {}END",
        name, w.event, w.of->table, w.met, marks);
    all.push_back({std::move(name), std::move(sql)});
  }
  return all;
}

// The company's own write counted by those triggers (where the file holds them) is counted kept
// at once, so that one the writing statement then ignores leaves the counts even: its own triggers keep what a REPLACE
// of those tables removes (the rows the write's own triggers make again). A line's is left
// uneven: the count of the line's write kept, after it, makes the file's notes good at once
// (`noted_made_good_by_own_write`), which is what makes good the rows of the entry a line
// renumbered onto another's id took it from.
std::string payee_own_replaced_triggers() {
  std::string text;
  for (const auto& w : payee_replacing()) {
    if (w.of->table == "journal_entry_lines") continue;
    text += fmt::format(
        "CREATE TEMP TRIGGER IF NOT EXISTS vq_payees_{0}_{1} BEFORE {2} ON main.{0} WHEN EXISTS (SELECT 1 {3}) "
        "BEGIN UPDATE perf_register_payee_writes SET covered = covered + 1 WHERE id = 1 AND EXISTS (SELECT 1 FROM "
        "main.sqlite_master WHERE type = 'trigger' AND name = 'perf_payee_writes_{0}_{1}'); END; ",
        w.of->table, w.what, w.event, w.met);
  }
  return text;
}

// The file's triggers as this program makes them, the rows built or (`building`) being built.
const std::vector<StoredTrigger>& payee_file_triggers(bool building) {
  const auto make = [](bool b) {
    std::vector<StoredTrigger> all;
    for (const auto& w : payee_writes())
      all.push_back({fmt::format("perf_payee_writes_{}", w.name), payee_file_trigger(w, all.empty(), b)});
    for (auto& t : payee_replaced_triggers()) all.push_back(std::move(t));
    return all;
  };
  static const std::vector<StoredTrigger> built = make(false), being_built = make(true);
  return building ? being_built : built;
}

// Whether the file's triggers are exactly as this program makes them (for the rows built, or
// being built), so that every write since the rows were begun is counted and noted.
Result<bool> payee_triggers_exact(Connection& conn) {
  auto built = stored_triggers_are(conn, "perf_payee_writes_", payee_file_triggers(false));
  if (!built || *built) return built;
  return stored_triggers_are(conn, "perf_payee_writes_", payee_file_triggers(true));
}

// The first trigger in its text for the rows built or being built.
Status mark_payees_building(Connection& conn, bool building) {
  const auto& t = payee_file_triggers(building).front();
  if (auto r = conn.exec(fmt::format("DROP TRIGGER IF EXISTS main.{}", t.name)); !r) return r;
  return conn.exec(t.sql);
}

Result<bool> payee_counts_even(Connection& conn) {
  auto even = query_int64(conn, "SELECT writes = covered FROM perf_register_payee_writes WHERE id = 1");
  if (!even) return fail(even.error());
  return even->value_or(0) == 1;
}


constexpr std::string_view kCreateMarks =
    "CREATE TABLE IF NOT EXISTS main.perf_register_payee_marks (kind TEXT NOT NULL, id INTEGER NOT NULL, "
    "PRIMARY KEY (kind, id)) WITHOUT ROWID";

// What the file's triggers noted since the last write this connection kept (writes of another
// connection, which has none of this program's triggers): made good in a write transaction, or
// read beside the kept rows by a window, which writes nothing. Notes of writes kept already are
// made again too, which changes nothing.
std::string noted(std::string_view kind) {
  return fmt::format("(SELECT id FROM perf_register_payee_marks WHERE kind = '{}')", kind);
}

// How many notes, and how many entries of noted parties, a write of this connection's makes
// good along with its own: a few milliseconds at most.
constexpr std::int64_t kFewNotesMadeGoodByWrite = 64;
constexpr std::int64_t kFewPartyEntriesMadeGoodByWrite = 256;

// The lines the notes say are to be made again, made afresh from the books, one kind of note at
// a time so that each is found through its own index; a line two notes reach comes out the same twice, which the UNION keeps once.
std::string fresh_noted_rows(bool searched) {
  std::vector<std::string> kinds{fmt::format("je.id IN {}", noted("entry")),
                                 fmt::format("jel.account_id IN {}", noted("ledger"))};
  for (const PayeeDocument d : kPayeeDocuments)
    kinds.push_back(fmt::format("je.source_type = '{}' AND je.source_id IN {}", d.source, noted(d.source)));
  for (const PayeeParty p : kPayeeParties) kinds.push_back(fmt::format("je.{} IN {}", p.column, noted(p.column)));
  std::string all;
  for (const auto& k : kinds) all += (all.empty() ? "" : " UNION ") + fresh_payee_select(k, searched);
  return all;
}

// The lines whose kept rows the notes leave out, found as `fresh_noted_rows` finds them, with
// the noted lines themselves (those taken away, or moved to another entry or account).
std::string noted_line_ids() {
  std::string ids = fmt::format(
      "SELECT id FROM perf_register_payee_marks WHERE kind = 'line' "
      "UNION SELECT id FROM journal_entry_lines WHERE journal_entry_id IN {} "
      "UNION SELECT id FROM journal_entry_lines WHERE account_id IN {}",
      noted("entry"), noted("ledger"));
  for (const PayeeDocument d : kPayeeDocuments)
    ids += fmt::format(
        " UNION SELECT jel.id FROM journal_entries je JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id "
        "WHERE je.source_type = '{}' AND je.source_id IN {}",
        d.source, noted(d.source));
  for (const PayeeParty p : kPayeeParties)
    ids += fmt::format(
        " UNION SELECT jel.id FROM journal_entries je JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id "
        "WHERE je.{} IN {}",
        p.column, noted(p.column));
  return ids;
}

// The noted rows made again from the books and the notes dropped; the counts left to the caller.
std::string noted_rows_made_good() {
  return fmt::format("DELETE FROM perf_register_payees WHERE line_id IN ({}); ", noted_line_ids()) +
         upsert_payee_rows(fmt::format("SELECT * FROM ({}) WHERE true", fresh_noted_rows(true))) +
         "DELETE FROM perf_register_payee_marks; ";
}

Status make_noted_payees_good(Connection& conn) {
  static const std::string sql =
      noted_rows_made_good() + "UPDATE perf_register_payee_writes SET covered = writes WHERE id = 1;";
  return conn.exec(sql);
}

// This connection's next write a payee hangs on makes another connection's noted writes good in
// the file, in the same transaction, so that later windows read the kept rows alone instead of
// merging in the noted ones made afresh until the next opening. It fires on the count of a write
// kept (one more covered, the writes not yet counted: the file's trigger of the same write comes
// after), so the counts are left even once that one counts it; making them good or starting
// afresh elsewhere drops the notes first or sets the counts by other means, and it does not fire.
// Only for notes whose rows are few to make (no ledger account moved, a party's entries few), so
// that the write does not wait on a long rebuild: those wait for the next opening. The making
// good is a view's trigger which the count's hands on to, so that the room for its long
// statements is made only when it runs, not at every write counted (see FreshPayeeWay). Whether
// the notes are few is asked by a view's trigger between the two, for the same reason: the room
// for that question's statements was made at every write counted, which, its counts even, asks
// no further.
std::string noted_made_good_by_own_write() {
  return fmt::format(
      "CREATE TEMP VIEW IF NOT EXISTS vq_payee_notes_due (id) AS SELECT NULL WHERE 0; "
      "CREATE TEMP TRIGGER IF NOT EXISTS vq_payee_notes_made_good INSTEAD OF INSERT ON vq_payee_notes_due "
      "BEGIN {4}UPDATE perf_register_payee_writes SET covered = writes + 1 WHERE id = 1; END; "
      "CREATE TEMP VIEW IF NOT EXISTS vq_payee_notes_uneven (id) AS SELECT NULL WHERE 0; "
      "CREATE TEMP TRIGGER IF NOT EXISTS vq_payee_notes_few INSTEAD OF INSERT ON vq_payee_notes_uneven "
      "WHEN EXISTS (SELECT 1 FROM perf_register_payee_marks) AND "
      "(SELECT COUNT(*) FROM perf_register_payee_marks) <= {0} AND NOT EXISTS (SELECT 1 FROM "
      "perf_register_payee_marks WHERE kind = 'ledger') AND (SELECT COUNT(*) FROM (SELECT 1 FROM journal_entries "
      "WHERE vendor_id IN {1} UNION ALL SELECT 1 FROM journal_entries WHERE customer_id IN {2} LIMIT {3})) < {3} "
      "BEGIN INSERT INTO vq_payee_notes_due (id) VALUES (1); END; "
      "CREATE TEMP TRIGGER IF NOT EXISTS vq_payee_notes_counted AFTER UPDATE OF covered ON "
      "main.perf_register_payee_writes WHEN NEW.covered = OLD.covered + 1 AND NEW.writes = OLD.writes AND "
      "OLD.writes <> OLD.covered BEGIN INSERT INTO vq_payee_notes_uneven (id) VALUES (1); END",
      kFewNotesMadeGoodByWrite, noted("vendor_id"), noted("customer_id"), kFewPartyEntriesMadeGoodByWrite,
      noted_rows_made_good());
}

// The schema version at which each connection last found the file's triggers as this program
// makes them: one entry per connection handle, replaced when its handle is made again (the
// opening checks the triggers before it notes them), so the map holds no more than the handles
// the program has opened. Kept in memory: a read must write nothing, not even to its temp schema.
std::mutex payees_checked_mutex;
std::unordered_map<const sqlite3*, std::int64_t> payees_checked_schemas;

std::optional<std::int64_t> payees_checked_schema(Connection& conn) {
  std::lock_guard g(payees_checked_mutex);
  const auto at = payees_checked_schemas.find(conn.raw());
  if (at == payees_checked_schemas.end()) return std::nullopt;
  return at->second;
}

void note_payees_checked_schema(Connection& conn, std::optional<std::int64_t> schema) {
  std::lock_guard g(payees_checked_mutex);
  if (schema) payees_checked_schemas[conn.raw()] = *schema;
  else payees_checked_schemas.erase(conn.raw());
}

const std::string& payee_connection_triggers() {
  static const std::string all = [] {
    std::string text;
    for (const auto& w : fresh_payee_ways()) text += fresh_payee_trigger(w);
    for (const auto& w : payee_writes()) text += payee_own_trigger(w) + "; ";
    return text + payee_own_replaced_triggers() + noted_made_good_by_own_write();
  }();
  return all;
}

// Made once the rows stand (the transaction that checked or made them committed), before this
// connection writes anything else.
Status add_payee_triggers(Connection& conn) { return make_connection_objects(conn, payee_connection_triggers()); }

}  // namespace

namespace {

// Builds of the rows in steps: the line ids a step makes rows for, and from how many lines still
// to be made the opening leaves them to a build beside the company's use rather than making them
// itself. A step holds the company's connection for a few tens of milliseconds.
std::atomic<std::int64_t> step_lines{2'000};
std::atomic<std::int64_t> steps_from{20'000};
std::mutex build_hold_mutex;
std::function<bool()> build_hold;

// Drops the rows and any notes, makes the file's triggers afresh and zeroes the counts: from
// here the file's triggers count and note every other writer's writes, and this connection's
// triggers keep its own, while the rows are made from `next_line` on (where a build begins).
Status start_afresh(Connection& conn) {
  auto before = register_schema_now(conn);
  if (!before) return fail(before.error());
  // Emptied whole, as one clearing of the table and its indexes rather than a delete a row.
  if (auto r = conn.exec("DELETE FROM perf_register_payees"); !r) return r;
  if (auto r = conn.exec(kCreateMarks); !r) return r;
  if (auto r = conn.exec("DELETE FROM main.perf_register_payee_marks"); !r) return r;
  for (const auto& t : payee_file_triggers(true)) {
    if (auto r = conn.exec(fmt::format("DROP TRIGGER IF EXISTS main.{}", t.name)); !r) return r;
    if (auto r = conn.exec(t.sql); !r) return r;
  }
  if (auto r = conn.exec("INSERT OR REPLACE INTO perf_register_payee_writes (id, writes, covered) VALUES (1, 0, 0)");
      !r)
    return r;
  if (auto r = stamp_register(conn, "payees", *before); !r) return r;
  return conn.exec("UPDATE main.perf_register_stamps SET next_line = 0 WHERE name = 'payees'");
}

// The build's place once every row is made with what a search reads. Not NULL, which an earlier
// version (whose rows lack it) leaves there when its build is done: that version then finds its
// rows unfinished where this one's stand, and this one finds that one's wanting (each also finds
// the other's triggers not its own), so neither reads rows the other made.
constexpr std::int64_t kEveryRowMade = -1;

// Where the build of the rows has got to: the first line id it has not made rows for, none when
// every row is made.
Result<std::optional<std::int64_t>> build_next_line(Connection& conn) {
  return query_int64(conn,
                     "SELECT next_line FROM main.perf_register_stamps WHERE name = 'payees' AND next_line >= 0");
}

// Whether the rows are made or being made as this program makes them: its build's place, or a
// finished one's mark.
bool payee_rows_ours(Connection& conn) {
  if (!register_stamps_there(conn)) return false;
  auto ours = query_int64(conn, "SELECT EXISTS (SELECT 1 FROM main.perf_register_stamps WHERE name = 'payees' AND "
                                "(next_line >= 0 OR next_line = ?1))",
                          kEveryRowMade);
  return ours && ours->value_or(0) == 1;
}

// Whether every row is made.
bool payee_rows_made(Connection& conn) {
  if (!register_stamps_there(conn)) return false;
  auto made = query_int64(
      conn, "SELECT EXISTS (SELECT 1 FROM main.perf_register_stamps WHERE name = 'payees' AND next_line = ?1)",
      kEveryRowMade);
  return made && made->value_or(0) == 1;
}

// The rows of the lines from `from` through `to` made afresh from the books, and the build's
// place moved past them (cleared once it is past the last line), in the caller's transaction.
Status build_step(Connection& conn, std::int64_t from, std::int64_t to) {
  static const std::string rows = fresh_payee_rows("jel.id BETWEEN ?1 AND ?2");
  auto before = register_schema_now(conn);
  if (!before) return fail(before.error());
  if (auto r = execute(conn, rows, from, to); !r) return r;
  if (auto r = execute(conn,
                       "UPDATE main.perf_register_stamps SET next_line = CASE WHEN ?1 >= (SELECT COALESCE(MAX(id), 0) "
                       "FROM main.journal_entry_lines) THEN ?2 ELSE ?1 + 1 END WHERE name = 'payees'",
                       to, kEveryRowMade);
      !r)
    return r;
  auto next = build_next_line(conn);
  if (!next) return fail(next.error());
  if (*next) return {};
  // Built: every program may read them now. A change of the schema the stamps move with.
  if (auto r = mark_payees_building(conn, false); !r) return r;
  return stamp_register(conn, "payees", *before);
}

// Every row made at once, the table being empty. Its indexes are made after its rows, each in
// one sort, rather than kept through an insert of every line in an order neither has: more than
// half of a long register's build. They are made again from the very texts the file holds.
Status build_all_now(Connection& conn) {
  auto indexes = query_all(
      conn,
      "SELECT name, sql FROM main.sqlite_master WHERE type = 'index' AND tbl_name = 'perf_register_payees' "
      "AND sql IS NOT NULL ORDER BY name",
      [](const Statement& st) -> Result<std::pair<std::string, std::string>> {
        auto name = st.get_text(0);
        if (!name) return fail(name.error());
        auto sql = st.get_text(1);
        if (!sql) return fail(sql.error());
        return std::pair{std::move(*name), std::move(*sql)};
      });
  if (!indexes) return fail(indexes.error());
  for (const auto& [name, sql] : *indexes)
    if (auto r = conn.exec(fmt::format("DROP INDEX main.\"{}\"", name)); !r) return r;
  if (auto r = build_step(conn, 0, std::numeric_limits<std::int64_t>::max() - 1); !r) return r;
  for (const auto& [name, sql] : *indexes)
    if (auto r = conn.exec(sql); !r) return r;
  return {};
}

// Makes every row the build has still to make, in the caller's transaction.
Status build_rest_now(Connection& conn) {
  auto next = build_next_line(conn);
  if (!next) return fail(next.error());
  if (!*next) return {};
  // Nothing built yet on a table holding rows: the table was emptied when the build began.
  if (**next == 0) {
    auto rows = query_int64(conn, "SELECT EXISTS (SELECT 1 FROM perf_register_payees)");
    if (!rows) return fail(rows.error());
    if (rows->value_or(1) == 0) return build_all_now(conn);
  }
  return build_step(conn, **next, std::numeric_limits<std::int64_t>::max() - 1);
}

// Whether what is still to be built is few enough lines to make at once.
Result<bool> few_left(Connection& conn) {
  auto next = build_next_line(conn);
  if (!next) return fail(next.error());
  if (!*next) return true;
  auto left = query_int64(conn, "SELECT COALESCE((SELECT MAX(id) FROM main.journal_entry_lines) - ?1, 0)", **next);
  if (!left) return fail(left.error());
  return !*left || **left < steps_from.load();
}

// Writes another connection made that the file's triggers noted: made good from the notes where
// that is cheap, else (a bank account moved to another ledger account, many entries) the rows
// are made again in steps.
constexpr std::int64_t kCheapNotes = 1'000;

Result<bool> notes_cheap(Connection& conn) {
  auto cheap = query_int64(conn,
                           "SELECT (SELECT COUNT(*) FROM main.perf_register_payee_marks) <= ?1 AND NOT EXISTS "
                           "(SELECT 1 FROM main.perf_register_payee_marks WHERE kind = 'ledger')",
                           kCheapNotes);
  if (!cheap) return fail(cheap.error());
  return cheap->value_or(0) == 1;
}

// One read of a settled file: the triggers stamped at the schema version as it is, every row
// built, every write counted kept.
bool payees_settled(Connection& conn) {
  if (!register_stamps_there(conn) || !search_columns_there(conn)) return false;
  auto settled = query_int64(
      conn,
      "SELECT EXISTS (SELECT 1 FROM main.perf_register_stamps WHERE name = 'payees' AND next_line = ?1 AND "
      "schema = (SELECT schema_version FROM pragma_schema_version)) AND (SELECT writes = covered FROM "
      "main.perf_register_payee_writes WHERE id = 1)",
      kEveryRowMade);
  return settled && settled->value_or(0) == 1;
}

// Whether the rows stand whole: every row built (read where the schema version has not moved
// since the triggers were found as they should be).
bool payees_built(Connection& conn) {
  if (!register_stamps_there(conn)) return false;
  auto built = query_int64(conn,
                           "SELECT EXISTS (SELECT 1 FROM main.perf_register_stamps WHERE name = 'payees' AND "
                           "next_line = ?1) AND (SELECT writes = covered FROM main.perf_register_payee_writes "
                           "WHERE id = 1)",
                           kEveryRowMade);
  return built && built->value_or(0) == 1;
}

// How the rows are settled: all at once; at an opening, where a build in steps may make them
// beside the company's use; or when another connection's commit is noticed, where whatever the
// notes name is made good at once (what changed, however many) and only rows made afresh are
// left to a build in steps.
enum class Settle { now, opening, noticed };

// Settles the rows in the caller's write transaction: made good from the notes, or started
// afresh when the triggers are not as this program makes them; but `now`, a build of many
// lines is left for a build in steps.
Status settle_payees(Connection& conn, Settle how) {
  const bool beside = how != Settle::now;
  auto exact = payee_triggers_exact(conn);
  if (!exact) return fail(exact.error());
  // Rows another version made, or whose build's place is lost, are made again too.
  bool afresh = !*exact || !payee_rows_ours(conn);
  if (!afresh) {
    auto even = payee_counts_even(conn);
    if (!even) return fail(even.error());
    if (!*even) {
      auto cheap = notes_cheap(conn);
      if (!cheap) return fail(cheap.error());
      if (*cheap || how != Settle::opening) {
        if (auto r = make_noted_payees_good(conn); !r) return r;
      } else {
        afresh = true;
      }
    }
  }
  if (afresh) {
    if (auto r = start_afresh(conn); !r) return r;
  } else if (auto r = stamp_register(conn, "payees"); !r) {
    return r;
  }
  auto few = few_left(conn);
  if (!few) return fail(few.error());
  if (!beside || *few) return build_rest_now(conn);
  return {};
}

}  // namespace

Status rebuild_register_payees(Connection& conn) {
  if (auto added = add_search_columns(conn); !added) return fail(added.error());
  if (auto r = start_afresh(conn); !r) return r;
  return build_rest_now(conn);
}

namespace {

// But `now`, rows of many lines still to be made are left to a build in steps.
Status keep_payees(Connection& conn, Settle how) {
  // A handle made again starts unchecked.
  note_payees_checked_schema(conn, std::nullopt);
  if (auto r = make_register_functions(conn); !r) return r;
  {
    // Checked in a read of one state of the file; the write lock only when they must be made again.
    auto tx = Transaction::begin(conn, "BEGIN");
    if (!tx) return fail(tx.error());
    if (payees_settled(conn)) {
      if (auto r = tx->commit(); !r) return r;
      return add_payee_triggers(conn);
    }
    auto there = payee_tables_there(conn);
    if (!there) return fail(there.error());
    // A schema without them (an upgrade test's partial one): windows in payee order sort the lines.
    if (!*there) return tx->commit();
  }
  auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  // Every change of the schema from here is of the payees' own, which leaves the other stamps
  // holding: they move with the payees'.
  auto before = register_schema_now(conn);
  if (!before) return fail(before.error());
  auto added = add_search_columns(conn);
  if (!added) return fail(added.error());
  if (*added)
    if (auto r = start_afresh(conn); !r) return r;
  if (auto r = settle_payees(conn, how); !r) return r;
  if (auto r = stamp_register(conn, "payees", *before); !r) return r;
  if (auto r = tx->commit(); !r) return r;
  return add_payee_triggers(conn);
}

}  // namespace

Status keep_register_payees(Connection& conn) { return keep_payees(conn, Settle::now); }

namespace {

// A step at a time, each a write of its own while the company's connection is held, so that
// none of its transactions is open meanwhile and every step reads the books as they stand.
// What the company writes between steps its own triggers keep; what another program writes
// the file's triggers note.
class RegisterPayeesBuild final : public KeptBuild {
 public:
  explicit RegisterPayeesBuild(Database& db) : db_(db), thread_([this] { run(); }) {}
  ~RegisterPayeesBuild() override {
    stop_ = true;
    thread_.join();
  }
  RegisterPayeesBuild(const RegisterPayeesBuild&) = delete;
  RegisterPayeesBuild& operator=(const RegisterPayeesBuild&) = delete;

  Status wait() override {
    std::unique_lock g(mutex_);
    changed_.wait(g, [&] { return done_; });
    return result_;
  }
  bool ended() override {
    std::lock_guard g(mutex_);
    return done_;
  }
  // Whether a build of `db`'s rows is running: another opening of them (after another
  // program's commit) leaves the rows to it rather than starting a second.
  static bool running_for(const Database& db) {
    std::lock_guard g(running_mutex());
    return running().contains(&db);
  }

 private:
  Status steps() {
    for (;;) {
      if (stop_) return {};
      {
        auto c = db_.lock();
        // The rows a step writes are derived from the books and leave them as they were: what
        // was derived from the books (a register kept for its screen) stands through the build.
        const std::int64_t before = c.total_changes();
        auto tx = Transaction::begin(c, "BEGIN IMMEDIATE");
        if (!tx) return fail(tx.error());
        auto next = build_next_line(c);
        if (!next) return fail(next.error());
        // Built, or started again by a check that found it done.
        if (!*next) return tx->commit();
        if (auto r = build_step(c, **next, **next + step_lines.load() - 1); !r) return r;
        if (auto r = tx->commit(); !r) return r;
        leave_out_of_books_stamp(c, c.total_changes() - before);
      }
      std::function<bool()> hold;
      {
        std::lock_guard g(build_hold_mutex);
        hold = build_hold;
      }
      if (hold && !hold()) return {};
    }
  }

  // Whatever a step throws ends the build as failed, as a failed step does, rather than the
  // program: the rows are left unbuilt (a window in payee order then sorts the register's lines)
  // and the next opening builds them again. Logged, being a fault of the program that no one
  // waiting for the build may be there to see.
  void run() {
    const auto thrown = [](std::string_view what) {
      std::string message = fmt::format("the register payees' build stopped: {}", what);
      error_log::write(message);
      return fail(AppError::other(std::move(message)));
    };
    Status result;
    try {
      result = steps();
    } catch (const std::exception& e) {
      result = thrown(e.what());
    } catch (...) {
      result = thrown("an exception of no known type");
    }
    {
      std::lock_guard g(running_mutex());
      running().erase(&db_);
    }
    std::lock_guard g(mutex_);
    done_ = true;
    result_ = result;
    changed_.notify_all();
  }

  static std::mutex& running_mutex() {
    static std::mutex m;
    return m;
  }
  static std::set<const Database*>& running() {
    static std::set<const Database*> all;
    return all;
  }

  Database& db_;
  // Marked before the thread starts, so that a look right after the start sees it.
  bool marked_ = [this] {
    std::lock_guard g(running_mutex());
    running().insert(&db_);
    return true;
  }();
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  Status result_;
  std::thread thread_;
};

// The opening's whole look at the rows: settled in one read, made good or made at once where
// that is short, else a build in steps beside the company's use. A file on which they cannot be
// made still opens: a window in payee order then sorts the register's lines, only slower.
Result<std::unique_ptr<KeptBuild>> settle_payees_in_steps(Database& db, Settle how) {
  // Not a fault of the file but of the program, which would otherwise open every company with
  // its register slow and say so only in the error log.
  if (!register_rules_set()) return fail(AppError::other(std::string(kRegisterRulesMissing)));
  {
    auto c = db.lock();
    if (auto r = keep_payees(c, how); !r) {
      error_log::write("register payees not kept: " + r.error().message);
      return std::unique_ptr<KeptBuild>();
    }
    auto next = build_next_line(c);
    if (!next || !*next) return std::unique_ptr<KeptBuild>();
    // Started while the connection is held, so that two looks at once start one build.
    if (RegisterPayeesBuild::running_for(db)) return std::unique_ptr<KeptBuild>();
    return std::unique_ptr<KeptBuild>(std::make_unique<RegisterPayeesBuild>(db));
  }
}

Result<std::unique_ptr<KeptBuild>> open_payees_in_steps(Database& db) {
  return settle_payees_in_steps(db, Settle::opening);
}

Result<std::unique_ptr<KeptBuild>> notice_payees_in_steps(Database& db) {
  return settle_payees_in_steps(db, Settle::noticed);
}

}  // namespace

Status wait_for_register_payees(Database& db) { return wait_for_kept_builds(db); }

void set_register_payees_build_steps(std::int64_t lines, std::int64_t from) {
  step_lines = lines;
  steps_from = from;
}

void set_register_payees_build_hold(std::function<bool()> hold) {
  std::lock_guard g(build_hold_mutex);
  build_hold = std::move(hold);
}

namespace {

// Every write's trigger and every way's two, which the writes hand their keys to.
bool own_payee_triggers_there(Connection& conn) {
  auto n = query_int64(conn,
                       "SELECT COUNT(*) FROM temp.sqlite_master WHERE type = 'trigger' AND name LIKE "
                       "'vq\\_payees\\_%' ESCAPE '\\'");
  static const auto own = [] {
    std::int64_t replacing = 0;
    for (const auto& w : payee_replacing())
      if (w.of->table != "journal_entry_lines") ++replacing;
    return static_cast<std::int64_t>(2 * fresh_payee_ways().size() + payee_writes().size()) + replacing;
  }();
  return n && *n && **n == own;
}

}  // namespace

bool register_payees_kept(Connection& conn) {
  if (!own_payee_triggers_there(conn)) return false;
  // Another connection's commit since the opening (another program, a tool) moves the count of
  // writes alone: the rows wait to be made good from the file's notes. The file's triggers are
  // read again only when its schema has changed since they were last found as they should be
  // (reading them is a walk of the whole schema); any writer's change to them changes it.
  auto schema = query_int64(conn, "PRAGMA schema_version");
  if (!schema || !*schema) return false;
  if (payees_checked_schema(conn) != **schema) {
    // Stamped at this version when they were last found so; read again otherwise.
    if (!register_stamp_holds(conn, "payees")) {
      auto exact = payee_triggers_exact(conn);
      if (!exact || !*exact) return false;
    }
    note_payees_checked_schema(conn, **schema);
  }
  // Until the build in steps is done, and after another connection's commit, the register's
  // lines answer.
  return payees_built(conn);
}

const NotedPayeeRows& noted_payee_rows() {
  static const NotedPayeeRows noted{noted_line_ids(), fresh_noted_rows(false)};
  return noted;
}

const std::string& noted_searched_payee_rows() {
  static const std::string rows = fresh_noted_rows(true);
  return rows;
}

namespace {

// Whether the rows that are made can be read beside the books though they do not all stand:
// this connection's own triggers keep its writes, and the file's, as this program makes them,
// count and note everyone else's. Called after register_payees_kept, whose look notes the schema
// version it found the file's triggers at (and notes nothing when they are not as they should be).
bool payee_rows_readable(Connection& conn) {
  if (!own_payee_triggers_there(conn)) return false;
  auto there = payee_tables_there(conn);
  if (!there || !*there) return false;
  auto marks = query_int64(conn, "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' AND name = "
                                 "'perf_register_payee_marks'");
  if (!marks || marks->value_or(0) != 1) return false;
  auto schema = query_int64(conn, "PRAGMA schema_version");
  return schema && *schema && payees_checked_schema(conn) == **schema;
}

}  // namespace

std::optional<PayeesBeingBuilt> register_payees_being_built(Connection& conn) {
  if (register_payees_kept(conn) || !payee_rows_readable(conn)) return std::nullopt;
  auto next = build_next_line(conn);
  if (!next || !*next) return std::nullopt;
  auto even = payee_counts_even(conn);
  if (!even) return std::nullopt;
  return PayeesBeingBuilt{.from_line = **next, .noted = !*even};
}

const std::string& unbuilt_searched_payee_rows() {
  static const std::string rows = fresh_payee_select("jel.account_id = :account AND jel.id >= :built_below", true);
  return rows;
}

std::optional<std::string> register_payee_rows(Connection& conn) {
  if (register_payees_kept(conn)) return std::string("perf_register_payees");
  if (!payee_rows_readable(conn)) return std::nullopt;
  // Rows not all built yet: the lines answer.
  if (!payee_rows_made(conn)) return std::nullopt;
  // A kept row leaves out the lines the notes reach, found once; the rows made afresh are few.
  // Every line whose kept row (if any) is not among those left out is noted itself: one moved
  // to another entry or account, or taken away.
  static const std::string rows = fmt::format(
      "(SELECT p.line_id, p.account_id, p.payee, p.entry_date, p.entry_id, p.line_order, p.net_cents "
      "FROM perf_register_payees p WHERE p.line_id NOT IN ({}) UNION ALL SELECT * FROM ({}))",
      noted_payee_rows().left_out, noted_payee_rows().fresh);
  return rows;
}


namespace {

Status payee_columns_added(Connection& conn) {
  auto added = add_search_columns(conn);
  if (!added) return fail(added.error());
  return {};
}

// The rows stand for the books: the file's triggers as this program makes them (by the stamp at
// the schema version as it is, else by their text), every row built, every write counted kept.
Result<bool> payees_stand(Connection& conn) {
  auto there = payee_tables_there(conn);
  if (!there) return fail(there.error());
  if (!*there || !search_columns_there(conn)) return false;
  if (!register_stamp_holds(conn, "payees")) {
    auto exact = payee_triggers_exact(conn);
    if (!exact || !*exact) return exact;
  }
  return payees_built(conn);
}

std::int64_t payees_steps_from() { return steps_from.load(); }

// The table's columns in its order, as held and as the books give them.
constexpr std::string_view kPayeeColumns =
    "line_id, account_id, payee, entry_date, entry_id, line_order, net_cents, words, category_account, credit_cents";

const KeptTable& register_payees_table() {
  static const KeptTable table = [] {
    KeptTable t;
    t.name = "perf_register_payees";
    // The rows' table and its counts are made by a schema step; the notes and stamps beside them
    // by the program.
    t.create = std::string(kCreateMarks) + "; " + std::string(kCreateRegisterStamps);
    t.upgrade = payee_columns_added;
    t.functions = make_register_functions;
    t.watches = {{"journal_entry_lines", "id, journal_entry_id, account_id, description, line_order, debit_amount, "
                                         "credit_amount"},
                 {"journal_entries", "id, entry_date, description, source_type, source_id, vendor_id, customer_id"},
                 {"bank_register_details", "journal_entry_id, entry_type, payee, check_number, memo"},
                 {"bill_payments", "id, reference_number"},
                 {"payments", "id, reference_number"},
                 {"vendor_payments", "id, check_number"},
                 {"vendors", "id, company_name"},
                 {"customers", "id, company_name, first_name, last_name"},
                 {"bank_accounts", "ledger_account_id"}};
    t.connection_triggers = payee_connection_triggers();
    // vq_payees_… and vq_payee_notes_….
    t.connection_prefix = "vq_payee";
    t.stands_with = payees_stand;
    t.fill = rebuild_register_payees;
    // Made good from the file's notes where they are few, else made again.
    t.recheck = keep_register_payees;
    t.steps_over = "journal_entry_lines";
    t.steps_from = payees_steps_from;
    t.open_in_steps = open_payees_in_steps;
    t.notice_in_steps = notice_payees_in_steps;
    t.kept_rows = fmt::format("SELECT {} FROM main.perf_register_payees", kPayeeColumns);
    t.fresh_rows = plain_payee_select("true");
    return t;
  }();
  return table;
}

}  // namespace

void register_register_payees_kept_tables(KeptTables& tables) { tables.add(register_payees_table()); }

}  // namespace velquorn::db
