#include "db/month_balances.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/kept_statement.h"
#include "db/one_row.h"
#include "db/totals_build_steps.h"

namespace velquorn::db {

namespace {

// Every table of totals kept from the lines, as one list: the rebuild at opening, whole or in
// steps, makes them all from the same state of the lines, and they are ready or not together.
// `create` takes the name the table is made under ({name}: main's table, or the build's own
// table in its temp schema). The lines are read once, into the sums by day, account, class and
// location of kFinestSums below; `derive` makes each table from those, or from a table before it
// in this list that is coarser still (the names: {finest}, and {account_days}, {dimension_months}
// and {party_days} for those tables of the same set), keys first. Sums of whole cents add up
// the same in any grouping, so a table derived is the table the lines would give. A table whose
// key the finest sums lack reads its own sums from the lines instead (`lines`), in the same steps.
struct KeptTotals {
  std::string_view table;
  std::string_view create;
  std::string_view columns;
  std::string_view keys;
  std::string_view adds;  // each sum column plus the same column of `excluded`
  std::string_view derive;
  // For a table the finest sums cannot give (`derive` empty): its sums of the lines whose ids run
  // from ?1 through ?2, as `lines` of kFinestSums reads them.
  std::string_view lines = {};
};

// The lines a bank reconciliation's worksheet lists (those with an amount) of the lines chosen by
// `where`, by account, day and the reconciliation that holds them (0 for none), counted and with
// the cents of each side; each figure `sign` times.
#define VQ_WORKSHEET_DAYS(sign, where)                                                                  \
  "SELECT account_id, day, holder, " sign "COUNT(*), " sign "COALESCE(SUM(CASE WHEN d >= 0 THEN d END), 0), " \
  sign "COALESCE(SUM(CASE WHEN d < 0 THEN -d END), 0) FROM (SELECT jel.account_id AS account_id, "         \
  "je.entry_date AS day, COALESCE(ri.reconciliation_id, 0) AS holder, "                                  \
  "vq_cents(jel.debit_amount - jel.credit_amount) AS d FROM journal_entry_lines jel "                    \
  "JOIN journal_entries je ON je.id = jel.journal_entry_id "                                             \
  "LEFT JOIN bank_reconciliation_items ri ON ri.journal_entry_line_id = jel.id "                         \
  "WHERE " where " AND (jel.debit_amount - jel.credit_amount) IS NOT NULL) WHERE true GROUP BY 1, 2, 3"

constexpr KeptTotals kKeptTotals[] = {
    // By day (the entry's whole date), day first: the days of a part month are read from the days
    // they cover rather than from every line of those days. `lines` counts the lines behind each
    // row, so a row that nets to nothing still tells whether any line is there.
    {"perf_dimension_days",
     "CREATE TABLE IF NOT EXISTS {name} ("
     "day TEXT NOT NULL, account_id INTEGER NOT NULL, class_id INTEGER NOT NULL, "
     "location_id INTEGER NOT NULL, lines INTEGER NOT NULL DEFAULT 0, "
     "debit_cents INTEGER NOT NULL DEFAULT 0, credit_cents INTEGER NOT NULL DEFAULT 0, "
     "PRIMARY KEY (day, account_id, class_id, location_id)) WITHOUT ROWID",
     "day, account_id, class_id, location_id, lines, debit_cents, credit_cents",
     "day, account_id, class_id, location_id",
     "lines = lines + excluded.lines, debit_cents = debit_cents + excluded.debit_cents, "
     "credit_cents = credit_cents + excluded.credit_cents",
     "SELECT day, account_id, class_id, location_id, lines, debit_cents, credit_cents FROM {finest} "
     "WHERE dated = 1"},
    {"perf_account_days",
     "CREATE TABLE IF NOT EXISTS {name} ("
     "day TEXT NOT NULL, account_id INTEGER NOT NULL, "
     "debit_cents INTEGER NOT NULL DEFAULT 0, credit_cents INTEGER NOT NULL DEFAULT 0, "
     "PRIMARY KEY (day, account_id)) WITHOUT ROWID",
     "day, account_id, debit_cents, credit_cents", "day, account_id",
     "debit_cents = debit_cents + excluded.debit_cents, credit_cents = credit_cents + excluded.credit_cents",
     "SELECT day, account_id, SUM(debit_cents), SUM(credit_cents) FROM {finest} WHERE dated = 1 "
     "GROUP BY day, account_id"},
    // Per account and month. Without rowids: the table is read and written by its key alone.
    {"perf_account_months",
     "CREATE TABLE IF NOT EXISTS {name} ("
     "account_id INTEGER NOT NULL, month TEXT NOT NULL, "
     "debit_cents INTEGER NOT NULL DEFAULT 0, credit_cents INTEGER NOT NULL DEFAULT 0, "
     "PRIMARY KEY (account_id, month)) WITHOUT ROWID",
     "account_id, month, debit_cents, credit_cents", "account_id, month",
     "debit_cents = debit_cents + excluded.debit_cents, credit_cents = credit_cents + excluded.credit_cents",
     "SELECT account_id, substr(day, 1, 7), SUM(debit_cents), SUM(credit_cents) FROM {account_days} "
     "GROUP BY 1, 2"},
    // The same split by the class and location the lines carry (0 for none), month first: a report
    // of a period reads only its months, whatever the account.
    {"perf_dimension_months",
     "CREATE TABLE IF NOT EXISTS {name} ("
     "month TEXT NOT NULL, account_id INTEGER NOT NULL, class_id INTEGER NOT NULL, "
     "location_id INTEGER NOT NULL, lines INTEGER NOT NULL DEFAULT 0, "
     "debit_cents INTEGER NOT NULL DEFAULT 0, credit_cents INTEGER NOT NULL DEFAULT 0, "
     "PRIMARY KEY (month, account_id, class_id, location_id)) WITHOUT ROWID",
     "month, account_id, class_id, location_id, lines, debit_cents, credit_cents",
     "month, account_id, class_id, location_id",
     "lines = lines + excluded.lines, debit_cents = debit_cents + excluded.debit_cents, "
     "credit_cents = credit_cents + excluded.credit_cents",
     "SELECT substr(day, 1, 7), account_id, class_id, location_id, SUM(lines), SUM(debit_cents), "
     "SUM(credit_cents) FROM {finest} WHERE dated = 1 GROUP BY 1, 2, 3, 4"},
    // And over every date: a summary of all the books reads one row per key, not one per month. It
    // counts every line, also one whose entry is not there (which no date holds).
    {"perf_dimension_totals",
     "CREATE TABLE IF NOT EXISTS {name} ("
     "account_id INTEGER NOT NULL, class_id INTEGER NOT NULL, location_id INTEGER NOT NULL, "
     "lines INTEGER NOT NULL DEFAULT 0, "
     "debit_cents INTEGER NOT NULL DEFAULT 0, credit_cents INTEGER NOT NULL DEFAULT 0, "
     "PRIMARY KEY (account_id, class_id, location_id)) WITHOUT ROWID",
     "account_id, class_id, location_id, lines, debit_cents, credit_cents",
     "account_id, class_id, location_id",
     "lines = lines + excluded.lines, debit_cents = debit_cents + excluded.debit_cents, "
     "credit_cents = credit_cents + excluded.credit_cents",
     "SELECT account_id, class_id, location_id, SUM(lines), SUM(debit_cents), SUM(credit_cents) FROM ("
     "SELECT account_id, class_id, location_id, lines, debit_cents, credit_cents FROM {dimension_months} "
     "UNION ALL SELECT account_id, class_id, location_id, lines, debit_cents, credit_cents FROM {finest} "
     "WHERE dated = 0) GROUP BY 1, 2, 3"},
    // By day and account with the number of lines behind each row: a summary by date reads the
    // accounts of each day it covers, and shows a day while any line is in it, also one whose
    // lines net to nothing.
    {"perf_account_day_lines",
     "CREATE TABLE IF NOT EXISTS {name} ("
     "day TEXT NOT NULL, account_id INTEGER NOT NULL, lines INTEGER NOT NULL DEFAULT 0, "
     "debit_cents INTEGER NOT NULL DEFAULT 0, credit_cents INTEGER NOT NULL DEFAULT 0, "
     "PRIMARY KEY (day, account_id)) WITHOUT ROWID",
     "day, account_id, lines, debit_cents, credit_cents", "day, account_id",
     "lines = lines + excluded.lines, debit_cents = debit_cents + excluded.debit_cents, "
     "credit_cents = credit_cents + excluded.credit_cents",
     "SELECT day, account_id, SUM(lines), SUM(debit_cents), SUM(credit_cents) FROM {finest} WHERE dated = 1 "
     "GROUP BY day, account_id"},
    // By day and what the entry names: its source (as reports show it, 'manual' for none), its
    // customer and its vendor (0 for none), day first. Summaries by source or name read these
    // instead of every line of the period; not by account, so that a name's rows stay few
    // whatever accounts its entries reach. The finest sums do not know the entry's names, so the
    // rows are read from the lines; a line whose entry is not there has no day and no name.
    {"perf_party_days",
     "CREATE TABLE IF NOT EXISTS {name} ("
     "day TEXT NOT NULL, source TEXT NOT NULL, customer_id INTEGER NOT NULL, vendor_id INTEGER NOT NULL, "
     "lines INTEGER NOT NULL DEFAULT 0, debit_cents INTEGER NOT NULL DEFAULT 0, "
     "credit_cents INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (day, source, customer_id, vendor_id)) WITHOUT ROWID",
     "day, source, customer_id, vendor_id, lines, debit_cents, credit_cents", "day, source, customer_id, vendor_id",
     "lines = lines + excluded.lines, debit_cents = debit_cents + excluded.debit_cents, "
     "credit_cents = credit_cents + excluded.credit_cents",
     "",
     "SELECT je.entry_date, COALESCE(NULLIF(je.source_type, ''), 'manual'), COALESCE(je.customer_id, 0), "
     "COALESCE(je.vendor_id, 0), COUNT(*), COALESCE(SUM(vq_cents(jel.debit_amount)), 0), "
     "COALESCE(SUM(vq_cents(jel.credit_amount)), 0) "
     "FROM main.journal_entry_lines jel JOIN main.journal_entries je ON je.id = jel.journal_entry_id "
     "WHERE jel.id BETWEEN ?1 AND ?2 GROUP BY 1, 2, 3, 4"},
    // The same by month, made from the days once they are read.
    {"perf_party_months",
     "CREATE TABLE IF NOT EXISTS {name} ("
     "month TEXT NOT NULL, source TEXT NOT NULL, customer_id INTEGER NOT NULL, vendor_id INTEGER NOT NULL, "
     "lines INTEGER NOT NULL DEFAULT 0, debit_cents INTEGER NOT NULL DEFAULT 0, "
     "credit_cents INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (month, source, customer_id, vendor_id)) WITHOUT ROWID",
     "month, source, customer_id, vendor_id, lines, debit_cents, credit_cents",
     "month, source, customer_id, vendor_id",
     "lines = lines + excluded.lines, debit_cents = debit_cents + excluded.debit_cents, "
     "credit_cents = credit_cents + excluded.credit_cents",
     "SELECT substr(day, 1, 7), source, customer_id, vendor_id, SUM(lines), SUM(debit_cents), SUM(credit_cents) "
     "FROM {party_days} GROUP BY 1, 2, 3, 4"},
    // The lines a reconciliation's worksheet lists, by account, day and the reconciliation holding
    // them (0 for none), account first: a worksheet's count, its cleared figures and the day its
    // window starts on cost its account's days, not its lines. Kept by the connection's own
    // triggers (kWorksheetTriggers), since a clearing moves a line from one holder to another.
    {"perf_worksheet_days",
     "CREATE TABLE IF NOT EXISTS {name} ("
     "account_id INTEGER NOT NULL, day TEXT NOT NULL, reconciliation_id INTEGER NOT NULL, "
     "lines INTEGER NOT NULL DEFAULT 0, deposit_cents INTEGER NOT NULL DEFAULT 0, "
     "payment_cents INTEGER NOT NULL DEFAULT 0, "
     "PRIMARY KEY (account_id, day, reconciliation_id)) WITHOUT ROWID",
     "account_id, day, reconciliation_id, lines, deposit_cents, payment_cents",
     "account_id, day, reconciliation_id",
     "lines = lines + excluded.lines, deposit_cents = deposit_cents + excluded.deposit_cents, "
     "payment_cents = payment_cents + excluded.payment_cents",
     // Not from the finest sums, which do not know who holds a line: read from the lines.
     "", VQ_WORKSHEET_DAYS("", "jel.id BETWEEN ?1 AND ?2")},
};

// The one read of the lines: their sums by day, account, class and location (0 for none), and
// the lines whose entry is not there (`dated` 0, day '') apart. `lines` sums the lines whose ids
// run from ?1 through ?2; the sums of two ranges with the same key add up.
struct FinestSums {
  std::string_view create;
  std::string_view lines;
};
constexpr FinestSums kFinestSums{
    "CREATE TABLE IF NOT EXISTS {name} ("
    "dated INTEGER NOT NULL, day TEXT NOT NULL, account_id INTEGER NOT NULL, class_id INTEGER NOT NULL, "
    "location_id INTEGER NOT NULL, lines INTEGER NOT NULL, debit_cents INTEGER NOT NULL, "
    "credit_cents INTEGER NOT NULL, PRIMARY KEY (dated, day, account_id, class_id, location_id)) WITHOUT ROWID",
    "INSERT INTO {name} (dated, day, account_id, class_id, location_id, lines, debit_cents, credit_cents) "
    "SELECT je.id IS NOT NULL, CASE WHEN je.id IS NULL THEN '' ELSE je.entry_date END, jel.account_id, "
    "COALESCE(jel.class_id, 0), COALESCE(jel.location_id, 0), COUNT(*), "
    "COALESCE(SUM(vq_cents(jel.debit_amount)), 0), COALESCE(SUM(vq_cents(jel.credit_amount)), 0) "
    "FROM main.journal_entry_lines jel LEFT JOIN main.journal_entries je ON je.id = jel.journal_entry_id "
    "WHERE jel.id BETWEEN ?1 AND ?2 "
    "GROUP BY 1, 2, 3, 4, 5 "
    "ON CONFLICT (dated, day, account_id, class_id, location_id) DO UPDATE SET lines = lines + excluded.lines, "
    "debit_cents = debit_cents + excluded.debit_cents, credit_cents = credit_cents + excluded.credit_cents"};

std::string main_name(const KeptTotals& t) { return fmt::format("main.{}", t.table); }
// A build's sums before they are added: a temp table of its own connection, under another name
// so that no unqualified name there finds it instead of main's.
std::string staged_name(const KeptTotals& t) { return fmt::format("temp.vq_build_{}", t.table); }
constexpr std::string_view kStagedFinest = "temp.vq_build_finest";
std::string create_sql(const KeptTotals& t, const std::string& name) {
  return fmt::format(fmt::runtime(t.create), fmt::arg("name", name));
}
std::string finest_sql(std::string_view text, std::string_view name) {
  return fmt::format(fmt::runtime(text), fmt::arg("name", name));
}

// Fills each kept table of a set that `which` takes, named by `name_of`, from the finest sums in
// `finest`: the tables are empty and in the order of kKeptTotals, but for those read from their
// own lines (read_own_lines), which are read first.
template <class NameOf, class Which>
Status derive_kept(Connection& conn, std::string_view finest, NameOf name_of, Which which) {
  const auto named = [&](std::string_view table) {
    for (const auto& t : kKeptTotals)
      if (t.table == table) return name_of(t);
    return std::string(table);
  };
  const std::string account_days = named("perf_account_days");
  const std::string dimension_months = named("perf_dimension_months");
  const std::string party_days = named("perf_party_days");
  for (const auto& t : kKeptTotals) {
    if (!which(t) || t.derive.empty()) continue;
    const std::string from =
        fmt::format(fmt::runtime(t.derive), fmt::arg("finest", finest), fmt::arg("account_days", account_days),
                    fmt::arg("dimension_months", dimension_months), fmt::arg("party_days", party_days));
    if (auto r = conn.exec(fmt::format("INSERT INTO {} ({}) {}", name_of(t), t.columns, from)); !r) return r;
  }
  return {};
}

// Adds to each kept table of a set that `which` takes and that reads its own sums from the lines
// (`derive` empty), named by `name_of`, the sums of the lines whose ids run from `from` through `to`.
template <class NameOf, class Which>
Status read_own_lines(Connection& conn, NameOf name_of, Which which, std::int64_t from, std::int64_t to) {
  for (const auto& t : kKeptTotals) {
    if (!which(t) || !t.derive.empty()) continue;
    if (auto r = db::execute(conn, fmt::format("INSERT INTO {} ({}) {} ON CONFLICT ({}) DO UPDATE SET {}", name_of(t),
                                               t.columns, t.lines, t.keys, t.adds),
                             from, to);
        !r)
      return r;
  }
  return {};
}

// While this table has its row the totals, their stamp and the accounts' running balances are
// being built: nothing reads them. The token names the build, so that a build whose mark is gone
// (a rebuild made the totals whole meanwhile) or was set again (another build started) adds
// nothing.
constexpr std::string_view kCreateBuild =
    "CREATE TABLE IF NOT EXISTS perf_totals_build (id INTEGER PRIMARY KEY CHECK (id = 1), token INTEGER NOT NULL)";
constexpr std::string_view kReady = "SELECT NOT EXISTS (SELECT 1 FROM perf_totals_build)";
// The build whose sums by account and day, and by account and month, are already added: those
// two tables are read from then, the rest only once the build's mark is cleared. A table of its
// own, so that the mark's table stays as a program that does not know it reads it.
constexpr std::string_view kCreateAccountsBuilt =
    "CREATE TABLE IF NOT EXISTS perf_totals_accounts_built (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "token INTEGER NOT NULL)";
constexpr std::string_view kAccountsReady =
    "SELECT NOT EXISTS (SELECT 1 FROM perf_totals_build b WHERE NOT EXISTS "
    "(SELECT 1 FROM perf_totals_accounts_built a WHERE a.token = b.token))";
// The tables by account, added ahead of the others.
constexpr std::string_view kAccountTables[] = {"perf_account_days", "perf_account_months"};
bool by_account(const KeptTotals& t) {
  return std::ranges::find(kAccountTables, t.table) != std::end(kAccountTables);
}

// The stamp of the lines the totals cover: how many lines and entries there are, and a sum of a
// mark of each (its id, entry, account, amounts, class and location; an entry's id and date). This connection keeps
// it with every write through triggers of its own (temp triggers, never stored in the file), so a
// program or tool that writes lines without them leaves a stamp that no longer matches the lines.
//
// The marks are kept twice. A program that keeps the month totals but not the day totals (an
// earlier version, sharing the file) moves the first pair with its writes and leaves the second,
// which it does not know, as it was: the day totals it did not keep then no longer match, and
// are made again with the rest. Its own rebuild leaves the second pair empty, to the same end.
// A third pair does the same for the totals by day with their line counts and by the entry's
// names, which a program keeping only the first two pairs does not keep; its entries' marks also
// cover the entry's source, customer and vendor, which those totals are keyed by.
constexpr std::string_view kCreateStamp =
    "CREATE TABLE IF NOT EXISTS perf_lines_stamp ("
    "id INTEGER PRIMARY KEY CHECK (id = 1), lines INTEGER NOT NULL, line_marks INTEGER NOT NULL, "
    "entries INTEGER NOT NULL, entry_marks INTEGER NOT NULL, day_line_marks INTEGER, day_entry_marks INTEGER, "
    "party_line_marks INTEGER, party_entry_marks INTEGER)";
// Whether the stamp has the second and third pairs: a file of an earlier version has a stamp
// without them.
constexpr std::string_view kStampHasDays =
    "SELECT COUNT(*) FROM pragma_table_info('perf_lines_stamp') WHERE name IN ('day_line_marks', 'day_entry_marks', "
    "'party_line_marks', 'party_entry_marks')";
constexpr std::int64_t kStampPairs = 4;  // the columns of the pairs after the first

// The entries are read once for both their marks.
constexpr std::string_view kFreshStamp =
    "SELECT (SELECT COUNT(*) FROM journal_entry_lines), "
    "(SELECT COALESCE(SUM(vq_mark(id, journal_entry_id, account_id, debit_amount, credit_amount, class_id, "
    "location_id)), 0) "
    "FROM journal_entry_lines), e.n, e.m, e.p FROM (SELECT COUNT(*) AS n, "
    "COALESCE(SUM(vq_mark(id, entry_date)), 0) AS m, "
    "COALESCE(SUM(vq_mark(id, entry_date, source_type, customer_id, vendor_id)), 0) AS p FROM journal_entries) e";

constexpr std::string_view kStoredStamp =
    "SELECT lines, line_marks, entries, entry_marks, day_line_marks, day_entry_marks, party_line_marks, "
    "party_entry_marks FROM perf_lines_stamp WHERE id = 1";

constexpr std::string_view kLineMark =
    "vq_mark({0}.id, {0}.journal_entry_id, {0}.account_id, {0}.debit_amount, {0}.credit_amount, {0}.class_id, "
    "{0}.location_id)";
constexpr std::string_view kEntryMark = "vq_mark({0}.id, {0}.entry_date)";
constexpr std::string_view kPartyEntryMark =
    "vq_mark({0}.id, {0}.entry_date, {0}.source_type, {0}.customer_id, {0}.vendor_id)";

// Names unqualified inside the bodies: a temp trigger's statements find main's table.
constexpr std::string_view kStampTriggers[] = {
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_stamp_line_insert AFTER INSERT ON main.journal_entry_lines BEGIN "
    "UPDATE perf_lines_stamp SET lines = lines + 1, line_marks = line_marks + {new_line}, "
    "day_line_marks = day_line_marks + {new_line}, party_line_marks = party_line_marks + {new_line} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_stamp_line_delete AFTER DELETE ON main.journal_entry_lines BEGIN "
    "UPDATE perf_lines_stamp SET lines = lines - 1, line_marks = line_marks - {old_line}, "
    "day_line_marks = day_line_marks - {old_line}, party_line_marks = party_line_marks - {old_line} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_stamp_line_update AFTER UPDATE OF id, journal_entry_id, account_id, "
    "debit_amount, credit_amount, class_id, location_id ON main.journal_entry_lines BEGIN "
    "UPDATE perf_lines_stamp SET line_marks = line_marks - {old_line} + {new_line}, "
    "day_line_marks = day_line_marks - {old_line} + {new_line}, "
    "party_line_marks = party_line_marks - {old_line} + {new_line} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_stamp_entry_insert AFTER INSERT ON main.journal_entries BEGIN "
    "UPDATE perf_lines_stamp SET entries = entries + 1, entry_marks = entry_marks + {new_entry}, "
    "day_entry_marks = day_entry_marks + {new_entry}, party_entry_marks = party_entry_marks + {new_party} "
    "WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_stamp_entry_delete AFTER DELETE ON main.journal_entries BEGIN "
    "UPDATE perf_lines_stamp SET entries = entries - 1, entry_marks = entry_marks - {old_entry}, "
    "day_entry_marks = day_entry_marks - {old_entry}, party_entry_marks = party_entry_marks - {old_party} "
    "WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_stamp_entry_update AFTER UPDATE OF id, entry_date ON main.journal_entries "
    "BEGIN UPDATE perf_lines_stamp SET entry_marks = entry_marks - {old_entry} + {new_entry}, "
    "day_entry_marks = day_entry_marks - {old_entry} + {new_entry} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_stamp_party_update AFTER UPDATE OF id, entry_date, source_type, customer_id, "
    "vendor_id ON main.journal_entries BEGIN UPDATE perf_lines_stamp SET "
    "party_entry_marks = party_entry_marks - {old_party} + {new_party} WHERE id = 1; END",
};

// The worksheet days move with every write that changes which lines a worksheet lists, on which
// day, or who holds them: a line written, moved, changed or removed, an entry's date changed or
// the entry removed, and a line cleared or uncleared (an item written or removed, also by the
// removal of its reconciliation or its line). Each takes what the lines concerned gave out before
// the write and adds what they give after it. SQLite removes a row's dependants only once the row
// itself is gone, so an entry removed takes its lines out here and their own removal finds
// nothing left to take.
#define VQ_WORKSHEET_MOVE(sign, where)                                                               \
  "INSERT INTO perf_worksheet_days (account_id, day, reconciliation_id, lines, deposit_cents, "        \
  "payment_cents) " VQ_WORKSHEET_DAYS(sign, where)                                                     \
  " ON CONFLICT (account_id, day, reconciliation_id) DO UPDATE SET lines = lines + excluded.lines, "  \
  "deposit_cents = deposit_cents + excluded.deposit_cents, "                                         \
  "payment_cents = payment_cents + excluded.payment_cents; "
constexpr std::string_view kWorksheetTriggers[] = {
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_line_insert AFTER INSERT ON main.journal_entry_lines "
    "BEGIN " VQ_WORKSHEET_MOVE("", "jel.id = NEW.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_line_delete BEFORE DELETE ON main.journal_entry_lines "
    "BEGIN " VQ_WORKSHEET_MOVE("-", "jel.id = OLD.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_line_before BEFORE UPDATE OF journal_entry_id, account_id, "
    "debit_amount, credit_amount ON main.journal_entry_lines BEGIN " VQ_WORKSHEET_MOVE("-", "jel.id = OLD.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_line_after AFTER UPDATE OF journal_entry_id, account_id, "
    "debit_amount, credit_amount ON main.journal_entry_lines BEGIN " VQ_WORKSHEET_MOVE("", "jel.id = NEW.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_date_before BEFORE UPDATE OF entry_date ON main.journal_entries "
    "WHEN OLD.entry_date IS NOT NEW.entry_date BEGIN "
    VQ_WORKSHEET_MOVE("-", "jel.journal_entry_id = OLD.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_date_after AFTER UPDATE OF entry_date ON main.journal_entries "
    "WHEN OLD.entry_date IS NOT NEW.entry_date BEGIN "
    VQ_WORKSHEET_MOVE("", "jel.journal_entry_id = NEW.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_entry_delete BEFORE DELETE ON main.journal_entries BEGIN "
    VQ_WORKSHEET_MOVE("-", "jel.journal_entry_id = OLD.id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_item_insert_before BEFORE INSERT ON main.bank_reconciliation_items "
    "BEGIN " VQ_WORKSHEET_MOVE("-", "jel.id = NEW.journal_entry_line_id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_item_insert_after AFTER INSERT ON main.bank_reconciliation_items "
    "BEGIN " VQ_WORKSHEET_MOVE("", "jel.id = NEW.journal_entry_line_id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_item_delete_before BEFORE DELETE ON main.bank_reconciliation_items "
    "BEGIN " VQ_WORKSHEET_MOVE("-", "jel.id = OLD.journal_entry_line_id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_item_delete_after AFTER DELETE ON main.bank_reconciliation_items "
    "BEGIN " VQ_WORKSHEET_MOVE("", "jel.id = OLD.journal_entry_line_id") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_item_update_before BEFORE UPDATE OF reconciliation_id, "
    "journal_entry_line_id ON main.bank_reconciliation_items BEGIN "
    VQ_WORKSHEET_MOVE("-", "jel.id IN (OLD.journal_entry_line_id, NEW.journal_entry_line_id)") "END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_worksheet_item_update_after AFTER UPDATE OF reconciliation_id, "
    "journal_entry_line_id ON main.bank_reconciliation_items BEGIN "
    VQ_WORKSHEET_MOVE("", "jel.id IN (OLD.journal_entry_line_id, NEW.journal_entry_line_id)") "END",
};
#undef VQ_WORKSHEET_MOVE
#undef VQ_WORKSHEET_DAYS

// An entry's lines move between the totals by name when the entry is given another date, source,
// customer or vendor by any write (a merge of two customers, a register entry made over): the
// sums of its lines are taken from its old keys and added to its new ones. Posting moves them
// itself, with the lines it writes, moves or removes; an entry's date changes only with no lines.
#define VQ_PARTY_MOVE(table, when, sign, row)                                                          \
  "INSERT INTO " table " SELECT " when ", COALESCE(NULLIF(" row ".source_type, ''), 'manual'), "         \
  "COALESCE(" row ".customer_id, 0), COALESCE(" row ".vendor_id, 0), " sign "COUNT(*), "                 \
  sign "COALESCE(SUM(vq_cents(debit_amount)), 0), " sign "COALESCE(SUM(vq_cents(credit_amount)), 0) "    \
  "FROM journal_entry_lines WHERE journal_entry_id = NEW.id GROUP BY journal_entry_id "                \
  "ON CONFLICT DO UPDATE SET lines = lines + excluded.lines, "                                          \
  "debit_cents = debit_cents + excluded.debit_cents, credit_cents = credit_cents + excluded.credit_cents; "
constexpr std::string_view kPartyTrigger =
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_party_entry_update AFTER UPDATE OF entry_date, source_type, customer_id, "
    "vendor_id ON main.journal_entries WHEN OLD.entry_date IS NOT NEW.entry_date OR "
    "COALESCE(NULLIF(OLD.source_type, ''), 'manual') IS NOT COALESCE(NULLIF(NEW.source_type, ''), 'manual') OR "
    "COALESCE(OLD.customer_id, 0) != COALESCE(NEW.customer_id, 0) OR COALESCE(OLD.vendor_id, 0) != "
    "COALESCE(NEW.vendor_id, 0) BEGIN "
    VQ_PARTY_MOVE("perf_party_days", "OLD.entry_date", "-", "OLD")
    VQ_PARTY_MOVE("perf_party_days", "NEW.entry_date", "", "NEW")
    VQ_PARTY_MOVE("perf_party_months", "substr(OLD.entry_date, 1, 7)", "-", "OLD")
    VQ_PARTY_MOVE("perf_party_months", "substr(NEW.entry_date, 1, 7)", "", "NEW")
    "END";
#undef VQ_PARTY_MOVE

// The worksheet days also hang on the reconciliation items, which the lines' stamp does not cover,
// and a program that keeps the other totals but not these (an earlier version sharing the file)
// would leave them stale under a stamp that still matches. So they have a stamp of their own:
// the items' count and marks, and a copy of the lines' and entries' marks that only the triggers
// below move. Both must agree with the file for the totals to stand.
constexpr std::string_view kCreateWorksheetStamp =
    "CREATE TABLE IF NOT EXISTS perf_worksheet_stamp (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "items INTEGER NOT NULL, item_marks INTEGER NOT NULL, line_marks INTEGER NOT NULL, entry_marks INTEGER NOT NULL)";
constexpr std::string_view kFreshItems =
    "SELECT COUNT(*) AS n, COALESCE(SUM(vq_mark(id, reconciliation_id, journal_entry_line_id)), 0) AS m "
    "FROM main.bank_reconciliation_items";
constexpr std::string_view kItemMark = "vq_mark({0}.id, {0}.reconciliation_id, {0}.journal_entry_line_id)";
constexpr std::string_view kWorksheetStampTriggers[] = {
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_wstamp_item_insert AFTER INSERT ON main.bank_reconciliation_items BEGIN "
    "UPDATE perf_worksheet_stamp SET items = items + 1, item_marks = item_marks + {new_item} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_wstamp_item_delete AFTER DELETE ON main.bank_reconciliation_items BEGIN "
    "UPDATE perf_worksheet_stamp SET items = items - 1, item_marks = item_marks - {old_item} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_wstamp_item_update AFTER UPDATE OF id, reconciliation_id, "
    "journal_entry_line_id ON main.bank_reconciliation_items BEGIN "
    "UPDATE perf_worksheet_stamp SET item_marks = item_marks - {old_item} + {new_item} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_wstamp_line_insert AFTER INSERT ON main.journal_entry_lines BEGIN "
    "UPDATE perf_worksheet_stamp SET line_marks = line_marks + {new_line} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_wstamp_line_delete AFTER DELETE ON main.journal_entry_lines BEGIN "
    "UPDATE perf_worksheet_stamp SET line_marks = line_marks - {old_line} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_wstamp_line_update AFTER UPDATE OF id, journal_entry_id, account_id, "
    "debit_amount, credit_amount, class_id, location_id ON main.journal_entry_lines BEGIN "
    "UPDATE perf_worksheet_stamp SET line_marks = line_marks - {old_line} + {new_line} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_wstamp_entry_insert AFTER INSERT ON main.journal_entries BEGIN "
    "UPDATE perf_worksheet_stamp SET entry_marks = entry_marks + {new_entry} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_wstamp_entry_delete AFTER DELETE ON main.journal_entries BEGIN "
    "UPDATE perf_worksheet_stamp SET entry_marks = entry_marks - {old_entry} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_wstamp_entry_update AFTER UPDATE OF id, entry_date ON main.journal_entries "
    "BEGIN UPDATE perf_worksheet_stamp SET entry_marks = entry_marks - {old_entry} + {new_entry} WHERE id = 1; END",
};

// What the totals also set: every account's running balance, from its months.
constexpr std::string_view kBalancesFromMonths =
    "UPDATE accounts SET current_balance = vq_amount(COALESCE((SELECT SUM(debit_cents) - SUM(credit_cents) "
    "FROM perf_account_months m WHERE m.account_id = accounts.id), 0))";

// A mark of 36 bits from the values given, the same on every machine and in every version: the
// sum of a few million of them stays far inside 63 bits, so SQL adds and takes them away exactly.
// A number is marked by its value (60 and 60.0 alike), a text by its bytes.
void mark_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto mix = [&](const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 0x100000001b3ULL;
    }
  };
  const auto mix_u64 = [&](std::uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    mix(b, 8);
  };
  for (int i = 0; i < argc; ++i) {
    sqlite3_value* v = argv[i];
    switch (sqlite3_value_type(v)) {
      case SQLITE_NULL: {
        const unsigned char tag = 0;
        mix(&tag, 1);
        break;
      }
      case SQLITE_INTEGER:
      case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        const std::int64_t whole = sqlite3_value_int64(v);
        unsigned char tag = 1;
        std::uint64_t bits = static_cast<std::uint64_t>(whole);
        if (sqlite3_value_type(v) == SQLITE_FLOAT && static_cast<double>(whole) != d) {
          tag = 2;
          std::memcpy(&bits, &d, sizeof bits);
        }
        mix(&tag, 1);
        mix_u64(bits);
        break;
      }
      default: {
        const unsigned char tag = 3;
        mix(&tag, 1);
        const auto* text = static_cast<const unsigned char*>(sqlite3_value_blob(v));
        const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
        mix_u64(n);
        if (text) mix(text, n);
        break;
      }
    }
  }
  // The final steps of SplitMix64, so that every bit of the input reaches the bits kept.
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  sqlite3_result_int64(ctx, static_cast<std::int64_t>(h & ((std::uint64_t{1} << 36) - 1)));
}

void amount_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_double(ctx, amount_of(sqlite3_value_int64(argv[0])));
}

struct Stamp {
  std::int64_t lines = 0, line_marks = 0, entries = 0, entry_marks = 0;
  // The second pair of marks (kCreateStamp); none where a program that does not keep it wrote
  // the stamp last.
  std::optional<std::int64_t> day_line_marks = 0, day_entry_marks = 0;
  // The third pair (kCreateStamp), the same way.
  std::optional<std::int64_t> party_line_marks = 0, party_entry_marks = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// The stamp as stored, or (kFreshStamp) as the lines give it, whose second pair of marks is the
// first's and whose third pair is the lines' marks and the entries' wider marks.
Result<std::optional<Stamp>> read_stamp(Connection& conn, std::string_view sql) {
  return query_one(conn, sql, [](const Statement& st) -> Result<Stamp> {
    Stamp s;
    for (auto [column, field] : {std::pair{0, &s.lines}, {1, &s.line_marks}, {2, &s.entries}, {3, &s.entry_marks}}) {
      auto v = st.get_int64(column);
      if (!v) return fail(std::move(v.error()));
      *field = *v;
    }
    if (st.column_count() == 5) {
      auto party = st.get_int64(4);
      if (!party) return fail(std::move(party.error()));
      s.day_line_marks = s.line_marks;
      s.day_entry_marks = s.entry_marks;
      s.party_line_marks = s.line_marks;
      s.party_entry_marks = *party;
      return s;
    }
    for (auto [column, field] : {std::pair{4, &s.day_line_marks}, {5, &s.day_entry_marks},
                                 {6, &s.party_line_marks}, {7, &s.party_entry_marks}}) {
      auto v = st.get_opt_int64(column);
      if (!v) return fail(std::move(v.error()));
      *field = *v;
    }
    return s;
  });
}

// The stamp's table made anew, empty: one of an earlier version lacks the second pair of marks.
Status new_stamp_table(Connection& conn) {
  if (auto r = conn.exec("DROP TABLE IF EXISTS main.perf_lines_stamp"); !r) return r;
  return conn.exec(kCreateStamp);
}

// The worksheet days' stamp as the file stands: the items as they are, the marks of the lines and
// entries as the lines' stamp holds them (made in the same transaction as it).
Status stamp_worksheet_days(Connection& conn) {
  if (auto r = conn.exec("DROP TABLE IF EXISTS main.perf_worksheet_stamp"); !r) return r;
  if (auto r = conn.exec(kCreateWorksheetStamp); !r) return r;
  return conn.exec(fmt::format(
      "INSERT INTO perf_worksheet_stamp (id, items, item_marks, line_marks, entry_marks) "
      "SELECT 1, f.n, f.m, s.line_marks, s.entry_marks FROM ({}) AS f, perf_lines_stamp s WHERE s.id = 1",
      kFreshItems));
}

// Whether the worksheet days' stamp agrees with the items and with the lines' stamp.
Result<bool> worksheet_stamp_matches(Connection& conn) {
  auto present = query_int64(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'perf_worksheet_stamp'");
  if (!present) return fail(present.error());
  if (present->value_or(0) != 1) return false;
  auto same = query_int64(
      conn, fmt::format("SELECT w.items = f.n AND w.item_marks = f.m AND w.line_marks = s.line_marks "
                        "AND w.entry_marks = s.entry_marks FROM perf_worksheet_stamp w, perf_lines_stamp s, ({}) AS f "
                        "WHERE w.id = 1 AND s.id = 1",
                        kFreshItems));
  if (!same) return fail(same.error());
  return same->value_or(0) == 1;
}

// The totals, the running balances and the stamp made again from the lines, in the caller's
// transaction.
Status rebuild_all(Connection& conn) {
  for (const auto& t : kKeptTotals) {
    if (auto r = conn.exec(create_sql(t, main_name(t))); !r) return r;
    if (auto r = conn.exec(fmt::format("DELETE FROM main.{}", t.table)); !r) return r;
  }
  // The lines read once into the connection's temp schema, the kept tables made from those.
  constexpr std::string_view kFinest = "temp.vq_rebuild_finest";
  if (auto r = conn.exec(fmt::format("DROP TABLE IF EXISTS {}", kFinest)); !r) return r;
  if (auto r = conn.exec(finest_sql(kFinestSums.create, kFinest)); !r) return r;
  Status filled = db::execute(conn, finest_sql(kFinestSums.lines, kFinest), std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max());
  if (filled)
    filled = read_own_lines(conn, main_name, [](const KeptTotals&) { return true; },
                            std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
  if (filled) filled = derive_kept(conn, kFinest, main_name, [](const KeptTotals&) { return true; });
  (void)conn.exec(fmt::format("DROP TABLE IF EXISTS {}", kFinest));
  if (!filled) return filled;
  if (auto r = conn.exec(kCreateBuild); !r) return r;
  if (auto r = conn.exec("DELETE FROM perf_totals_build"); !r) return r;
  if (auto r = conn.exec(kCreateAccountsBuilt); !r) return r;
  if (auto r = conn.exec("DELETE FROM perf_totals_accounts_built"); !r) return r;
  if (auto r = conn.exec(kBalancesFromMonths); !r) return r;
  if (auto r = new_stamp_table(conn); !r) return r;
  if (auto r = conn.exec(fmt::format(
          "INSERT INTO perf_lines_stamp (id, lines, line_marks, entries, entry_marks, party_entry_marks) {}",
          std::string(kFreshStamp).replace(0, 6, "SELECT 1,")));
      !r)
    return r;
  if (auto r = conn.exec("UPDATE perf_lines_stamp SET day_line_marks = line_marks, day_entry_marks = entry_marks, "
                         "party_line_marks = line_marks");
      !r)
    return r;
  return stamp_worksheet_days(conn);
}

// The connection's own triggers that keep the stamp.
Status keep_stamp(Connection& conn) {
  for (const auto text : kStampTriggers) {
    const std::string sql = fmt::format(
        fmt::runtime(text), fmt::arg("new_line", fmt::format(fmt::runtime(kLineMark), "NEW")),
        fmt::arg("old_line", fmt::format(fmt::runtime(kLineMark), "OLD")),
        fmt::arg("new_entry", fmt::format(fmt::runtime(kEntryMark), "NEW")),
        fmt::arg("old_entry", fmt::format(fmt::runtime(kEntryMark), "OLD")),
        fmt::arg("new_party", fmt::format(fmt::runtime(kPartyEntryMark), "NEW")),
        fmt::arg("old_party", fmt::format(fmt::runtime(kPartyEntryMark), "OLD")));
    if (auto r = conn.exec(sql); !r) return r;
  }
  for (const auto text : kWorksheetTriggers)
    if (auto r = conn.exec(text); !r) return r;
  if (auto r = conn.exec(kPartyTrigger); !r) return r;
  for (const auto text : kWorksheetStampTriggers) {
    const std::string sql = fmt::format(
        fmt::runtime(text), fmt::arg("new_item", fmt::format(fmt::runtime(kItemMark), "NEW")),
        fmt::arg("old_item", fmt::format(fmt::runtime(kItemMark), "OLD")),
        fmt::arg("new_line", fmt::format(fmt::runtime(kLineMark), "NEW")),
        fmt::arg("old_line", fmt::format(fmt::runtime(kLineMark), "OLD")),
        fmt::arg("new_entry", fmt::format(fmt::runtime(kEntryMark), "NEW")),
        fmt::arg("old_entry", fmt::format(fmt::runtime(kEntryMark), "OLD")));
    if (auto r = conn.exec(sql); !r) return r;
  }
  return {};
}

// The other connections' commits this connection has seen (SQLite's data_version), as of the
// last check of the stamp; kept in the connection's own temp schema.
constexpr std::string_view kCheckedAt = "CREATE TEMP TABLE IF NOT EXISTS vq_stamp_checked (data_version INTEGER)";

Status note_checked(Connection& conn) {
  auto version = one_row(query_int64(conn, "PRAGMA data_version"));
  if (!version) return fail(version.error());
  if (auto r = conn.exec("DELETE FROM temp.vq_stamp_checked"); !r) return r;
  return db::execute(conn, "INSERT INTO temp.vq_stamp_checked (data_version) VALUES (?1)", *version);
}

// Builds of this process now running, by token: a build mark of one of them is not a build left
// unfinished. Never destroyed: a build thread still running while the process exits (its database
// never closed) ends by striking its token here, after the statics are gone.
struct LiveBuilds {
  std::mutex mutex;
  std::set<std::int64_t> tokens;
};
LiveBuilds& live_builds() {
  static auto* live = new LiveBuilds;
  return *live;
}
bool is_live(std::int64_t token) {
  std::lock_guard g(live_builds().mutex);
  return live_builds().tokens.contains(token);
}

enum class Found { ready, building_here, must_build };

// What the file holds, in the caller's transaction: totals whose stamp matches the lines, totals
// this program is building, or totals to make again (missing, without a stamp, with a stamp that
// differs, or a build left unfinished).
Result<Found> totals_found(Connection& conn) {
  std::string names = "'perf_lines_stamp'";
  for (const auto& t : kKeptTotals) names += fmt::format(", '{}'", t.table);
  auto present = query_int64(
      conn, fmt::format("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ({})", names));
  if (!present) return fail(present.error());
  if (present->value_or(0) < static_cast<std::int64_t>(std::size(kKeptTotals)) + 1) return Found::must_build;
  auto token = query_int64(conn, "SELECT token FROM perf_totals_build WHERE id = 1");
  if (!token) return fail(token.error());
  if (*token) return is_live(**token) ? Found::building_here : Found::must_build;
  auto has_days = query_int64(conn, kStampHasDays);
  if (!has_days) return fail(has_days.error());
  if (has_days->value_or(0) != kStampPairs) return Found::must_build;
  auto stored = read_stamp(conn, kStoredStamp);
  if (!stored) return fail(stored.error());
  auto fresh = read_stamp(conn, kFreshStamp);
  if (!fresh) return fail(fresh.error());
  if (!*stored || !*fresh || **stored != **fresh) return Found::must_build;
  auto worksheet = worksheet_stamp_matches(conn);
  if (!worksheet) return fail(worksheet.error());
  return *worksheet ? Found::ready : Found::must_build;
}

// The totals made again from the lines in one transaction of the caller's connection (a small
// file, a file without a second connection, or a build in steps that could not finish), then
// `after` in the same transaction.
template <class After>
Status rebuild_now(Connection& conn, After after) {
  auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  auto found = totals_found(conn);
  if (!found) return fail(found.error());
  if (*found == Found::must_build) {
    if (auto r = conn.exec(kCreateStamp); !r) return r;
    if (auto r = rebuild_all(conn); !r) return r;
  }
  if (auto r = after(); !r) return r;
  return tx->commit();
}

// Checks the stamp in a read of one state of the file, which takes no lock from other writers;
// only when it differs is the write lock taken, the stamp read again and the totals made again
// (totals without a stamp were left by a program that kept none: nothing says which lines they
// cover, so they are made again like missing ones). Then `after`, in the same transaction.
template <class After>
Status check_then(Connection& conn, After after) {
  {
    auto tx = Transaction::begin(conn, "BEGIN");
    if (!tx) return fail(tx.error());
    auto found = totals_found(conn);
    if (!found) return fail(found.error());
    if (*found != Found::must_build) {
      if (auto r = after(); !r) return r;
      return tx->commit();
    }
  }
  return rebuild_now(conn, after);
}

std::atomic<std::int64_t> steps_from{50'000};
std::mutex hold_mutex;
std::function<void()> build_hold;
BuildHold build_hold_at = BuildHold::summed;

// A test's hold, where it is set at `at`.
void hold_at(BuildHold at) {
  std::function<void()> hold;
  {
    std::lock_guard g(hold_mutex);
    if (build_hold_at == at) hold = build_hold;
  }
  if (hold) hold();
}

// How many line ids a step of the build sums: a step's reads stay a few tens of milliseconds.
constexpr std::int64_t kStepLines = 50'000;
std::atomic<std::int64_t> next_token{0};

Result<Stamp> stamp_of_range(Connection& conn, std::string_view sql, std::int64_t from, std::int64_t to) {
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  st->bind_all(from, to);
  // The count and marks of the rows, and the entries' wider marks where the statement reads them.
  auto row = read_one(*st, [](const Statement& r) -> Result<Stamp> {
    Stamp s;
    auto n = r.get_int64(0);
    auto m = r.get_int64(1);
    if (!n) return fail(n.error());
    if (!m) return fail(m.error());
    s.lines = *n;
    s.line_marks = *m;
    if (r.column_count() > 2) {
      auto p = r.get_int64(2);
      if (!p) return fail(p.error());
      s.party_entry_marks = *p;
    }
    return s;
  });
  if (!row) return fail(row.error());
  return row->value_or(Stamp{});
}

// Calls `step(from, to)` over the ids of `table` in ranges of kStepLines, while `go()`.
template <class Go, class Step>
Status in_steps(Connection& conn, std::string_view table, Go go, Step step) {
  auto bounds = query_one(conn, fmt::format("SELECT MIN(id), MAX(id) FROM {}", table),
                          [](const Statement& st) -> Result<std::pair<std::int64_t, std::int64_t>> {
                            if (st.is_null(0)) return std::pair<std::int64_t, std::int64_t>{1, 0};
                            auto lo = st.get_int64(0);
                            auto hi = st.get_int64(1);
                            if (!lo) return fail(lo.error());
                            if (!hi) return fail(hi.error());
                            return std::pair{*lo, *hi};
                          });
  if (!bounds) return fail(bounds.error());
  if (!*bounds) return {};
  const auto [lo, hi] = **bounds;
  for (std::int64_t from = lo; from <= hi;) {
    if (!go()) return fail(AppError::other("The build of the month totals was stopped."));
    const std::int64_t to = hi - from < kStepLines ? hi : from + kStepLines - 1;
    if (auto r = step(from, to); !r) return r;
    if (to == hi) break;
    from = to + 1;
  }
  return {};
}

void cents_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  if (auto c = line_cents(sqlite3_value_double(argv[0]))) sqlite3_result_int64(ctx, *c);
  else sqlite3_result_null(ctx);
}

}  // namespace

std::optional<std::int64_t> line_cents(double amount) {
  if (auto c = money::to_cents(amount)) return c;
  // Older files may hold figures beyond the bound the books take today; they still count.
  return money::to_cents_unbounded(amount);
}

double amount_of(std::int64_t cents) { return money::from_cents(cents); }

int register_cents_function(sqlite3* conn) noexcept {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  if (const int rc = sqlite3_create_function_v2(conn, "vq_cents", 1, kFlags, nullptr, cents_function, nullptr,
                                                nullptr, nullptr);
      rc != SQLITE_OK)
    return rc;
  if (const int rc = sqlite3_create_function_v2(conn, "vq_amount", 1, kFlags, nullptr, amount_function, nullptr,
                                                nullptr, nullptr);
      rc != SQLITE_OK)
    return rc;
  return sqlite3_create_function_v2(conn, "vq_mark", -1, kFlags, nullptr, mark_function, nullptr, nullptr,
                                    nullptr);
}

Status rebuild_month_balances(Connection& conn) {
  if (auto r = conn.exec(kCreateStamp); !r) return r;
  return rebuild_all(conn);
}

bool month_totals_ready(Connection& conn) {
  auto ready = query_int64(conn, kReady);
  return ready && *ready && **ready == 1;
}

bool account_totals_ready(Connection& conn) {
  auto ready = query_int64(conn, kAccountsReady);
  // A file without the table (written by a program that does not keep it) has only the mark.
  if (!ready) return month_totals_ready(conn);
  return *ready && **ready == 1;
}

void set_month_totals_build_in_steps_from(std::int64_t lines) { steps_from = lines; }

void set_month_totals_build_hold(std::function<void()> hold, BuildHold at) {
  std::lock_guard g(hold_mutex);
  build_hold = std::move(hold);
  build_hold_at = at;
}

void set_month_totals_build_hold(std::function<void()> hold) {
  set_month_totals_build_hold(std::move(hold), BuildHold::summed);
}

struct MonthTotalsBuild::State {
  Database* db = nullptr;  // the company's; it stops the build before it closes
  std::unique_ptr<Database> own;  // the build's own connection to the same file
  sqlite3* own_raw = nullptr;     // the same, to interrupt it while its thread holds it
  std::int64_t token = 0;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable changed;
  bool reading = false;  // the build's read of the file's state has begun (or failed to)
  bool done = false;
  Status begun;  // how the read began
  Status result;
  std::thread thread;
};

namespace {

// The sums of the lines as the build's read found them, added to what the company's own writes
// have kept in the totals since they were emptied, with the stamp and the accounts' running
// balances, and the build's mark cleared: one short write, while the company's connection is held
// so that none of its transactions is open meanwhile. Nothing is added when the mark is no longer
// this build's.
Status add_build(MonthTotalsBuild::State& s, Connection& own, const Stamp& stamp) {
  auto company = s.db->lock();
  auto tx = Transaction::begin(own, "BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  auto token = query_int64(own, "SELECT token FROM main.perf_totals_build WHERE id = 1");
  if (!token) return fail(token.error());
  if (!*token || **token != s.token) return {};
  // The tables by account were added as soon as the lines were summed (add_accounts).
  for (const auto& t : kKeptTotals) {
    if (by_account(t)) continue;
    if (auto r = own.exec(fmt::format("INSERT INTO {0} ({2}) SELECT {2} FROM {1} WHERE true ON CONFLICT ({3}) "
                                      "DO UPDATE SET {4}",
                                      main_name(t), staged_name(t), t.columns, t.keys, t.adds));
        !r)
      return r;
  }
  if (auto r = db::execute(
          own, "UPDATE main.perf_lines_stamp SET lines = lines + ?1, line_marks = line_marks + ?2, "
          "entries = entries + ?3, entry_marks = entry_marks + ?4, day_line_marks = day_line_marks + ?2, "
          "day_entry_marks = day_entry_marks + ?4, party_line_marks = party_line_marks + ?2, "
          "party_entry_marks = party_entry_marks + ?5 WHERE id = 1",
          stamp.lines, stamp.line_marks, stamp.entries, stamp.entry_marks, stamp.party_entry_marks.value_or(0));
      !r)
    return r;
  if (auto r = db::execute(own, "UPDATE main.perf_worksheet_stamp SET line_marks = line_marks + ?1, "
                           "entry_marks = entry_marks + ?2 WHERE id = 1",
                           stamp.line_marks, stamp.entry_marks);
      !r)
    return r;
  if (auto r = own.exec(kBalancesFromMonths); !r) return r;
  if (auto r = own.exec("DELETE FROM main.perf_totals_build"); !r) return r;
  if (auto r = own.exec("DELETE FROM main.perf_totals_accounts_built"); !r) return r;
  return tx->commit();
}

// The first characters of a text as SQLite's substr(text, 1, n) takes them (characters, not
// bytes).
std::string_view first_characters(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == n) break;
  return text.substr(0, i);
}

// Every account's sums by day, as the build's read finds the lines: added up here rather than by
// SQLite, whose grouping costs several times the read of each line, so that the tables by account
// (all the first screens read) are ready long before the rest.
class AccountDaySums {
 public:
  Status add(std::string_view day, std::int64_t account, std::optional<std::int64_t> debit,
             std::optional<std::int64_t> credit) {
    if (days_.empty() || days_[last_] != day) {
      auto [it, added] = day_index_.try_emplace(std::string(day), static_cast<std::int32_t>(days_.size()));
      if (added) days_.push_back(it->first);
      last_ = it->second;
    }
    auto& c = sums_[Key{last_, account}];
    if (__builtin_add_overflow(c.debit, debit.value_or(0), &c.debit) ||
        __builtin_add_overflow(c.credit, credit.value_or(0), &c.credit))
      return fail(AppError::other("integer overflow"));
    return {};
  }

  // Adds them, and those by month, to the tables of `conn` in its transaction.
  Status write(Connection& conn) const {
    std::vector<std::pair<std::string_view, const std::pair<const Key, Cents>*>> rows;
    rows.reserve(sums_.size());
    for (const auto& kv : sums_) rows.emplace_back(days_[kv.first.day], &kv);
    // In the tables' own order, so that each insert lands beside the one before.
    std::ranges::sort(rows, [](const auto& a, const auto& b) {
      return std::tie(a.first, a.second->first.account) < std::tie(b.first, b.second->first.account);
    });
    auto days = KeptStatement::keep(
        conn, "INSERT INTO main.perf_account_days (day, account_id, debit_cents, credit_cents) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (day, account_id) DO UPDATE SET debit_cents = debit_cents + excluded.debit_cents, "
        "credit_cents = credit_cents + excluded.credit_cents");
    if (!days) return fail(days.error());
    std::map<std::pair<std::int64_t, std::string_view>, Cents> months;
    for (const auto& [day, kv] : rows) {
      if (auto r = days->execute(day, kv->first.account, kv->second.debit, kv->second.credit); !r) return r;
      auto& m = months[{kv->first.account, first_characters(day, 7)}];
      if (__builtin_add_overflow(m.debit, kv->second.debit, &m.debit) ||
          __builtin_add_overflow(m.credit, kv->second.credit, &m.credit))
        return fail(AppError::other("integer overflow"));
    }
    auto by_month = KeptStatement::keep(
        conn, "INSERT INTO main.perf_account_months (account_id, month, debit_cents, credit_cents) "
        "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (account_id, month) DO UPDATE SET "
        "debit_cents = debit_cents + excluded.debit_cents, credit_cents = credit_cents + excluded.credit_cents");
    if (!by_month) return fail(by_month.error());
    for (const auto& [key, c] : months)
      if (auto r = by_month->execute(key.first, key.second, c.debit, c.credit); !r) return r;
    return {};
  }

 private:
  struct Key {
    std::int32_t day;
    std::int64_t account;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(k.account) * 1'000'003u +
                                         static_cast<std::uint32_t>(k.day));
    }
  };
  struct Cents {
    std::int64_t debit = 0, credit = 0;
  };
  std::vector<std::string_view> days_;
  std::unordered_map<std::string, std::int32_t> day_index_;
  std::int32_t last_ = 0;
  std::unordered_map<Key, Cents, KeyHash> sums_;
};

// The sums by account, summed by the build's read and added on the company's connection (the
// build's own is in the middle of its read), with the accounts' running balances: from here those
// tables are read, while the rest are still being built. Nothing is added when the mark is no
// longer this build's.
Status add_accounts(MonthTotalsBuild::State& s, const AccountDaySums& sums) {
  auto company = s.db->lock();
  auto tx = Transaction::begin(company, "BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  auto token = query_int64(company, "SELECT token FROM main.perf_totals_build WHERE id = 1");
  if (!token) return fail(token.error());
  if (!*token || **token != s.token) return {};
  if (auto r = sums.write(company); !r) return r;
  if (auto r = company.exec(kBalancesFromMonths); !r) return r;
  if (auto r = db::execute(company, "INSERT OR REPLACE INTO main.perf_totals_accounts_built (id, token) VALUES (1, ?1)",
                           s.token);
      !r)
    return r;
  return tx->commit();
}

// The build's thread: begins its read of the file as the company's connection left it (the
// opening waits for that, holding the company's connection, so no write of its own comes
// between), sums the lines of that state in steps, and adds them.
Status run_build(MonthTotalsBuild::State& s) {
  auto own = s.own->lock();
  const auto begin_read = [&]() -> Status {
    for (const auto& t : kKeptTotals) {
      if (auto r = own.exec(create_sql(t, staged_name(t))); !r) return r;
      if (auto r = own.exec(fmt::format("DELETE FROM {}", staged_name(t))); !r) return r;
    }
    if (auto r = own.exec(finest_sql(kFinestSums.create, kStagedFinest)); !r) return r;
    if (auto r = own.exec(fmt::format("DELETE FROM {}", kStagedFinest)); !r) return r;
    if (auto r = own.exec("BEGIN"); !r) return r;
    auto token = query_int64(own, "SELECT token FROM main.perf_totals_build WHERE id = 1");
    if (!token) return fail(token.error());
    auto stamp = read_stamp(own, kStoredStamp);
    if (!stamp) return fail(stamp.error());
    // Another program's write since the totals were emptied would be counted twice.
    if (!*token || **token != s.token || !*stamp || **stamp != Stamp{})
      return fail(AppError::other("The file changed as the month totals' build began."));
    return {};
  };
  Status begun = begin_read();
  {
    std::lock_guard g(s.mutex);
    s.reading = true;
    s.begun = begun;
  }
  s.changed.notify_all();
  if (!begun) {
    (void)own.exec("ROLLBACK");
    return begun;
  }
  const auto go = [&] { return !s.stop.load(); };
  const auto stopped = [] { return fail(AppError::other("The build of the month totals was stopped.")); };
  // First the sums by account, which every first screen reads: added as soon as they are summed.
  AccountDaySums account_sums;
  auto summed = in_steps(own, "main.journal_entry_lines", go, [&](std::int64_t from, std::int64_t to) -> Status {
    return query_each(
        own,
        "SELECT je.entry_date, jel.account_id, vq_cents(jel.debit_amount), vq_cents(jel.credit_amount) "
        "FROM main.journal_entry_lines jel JOIN main.journal_entries je ON je.id = jel.journal_entry_id "
        "WHERE jel.id BETWEEN ?1 AND ?2",
        [&](const Statement& st) -> Status {
          if (st.is_null(0)) return fail(AppError::other("A journal entry without a date."));
          auto account = st.get_int64(1);
          auto debit = st.get_opt_int64(2);
          auto credit = st.get_opt_int64(3);
          if (!account) return fail(account.error());
          if (!debit) return fail(debit.error());
          if (!credit) return fail(credit.error());
          return account_sums.add(st.text_view(0), *account, *debit, *credit);
        },
        from, to);
  });
  if (summed) {
    hold_at(BuildHold::summed);
    if (!go()) summed = stopped();
  }
  if (summed) summed = add_accounts(s, account_sums);
  account_sums = AccountDaySums{};
  if (summed) {
    hold_at(BuildHold::accounts_added);
    if (!go()) summed = stopped();
  }
  // Then the rest, from the same state of the lines.
  Stamp stamp;
  if (summed)
    summed = in_steps(own, "main.journal_entry_lines", go, [&](std::int64_t from, std::int64_t to) -> Status {
    if (auto r = db::execute(own, finest_sql(kFinestSums.lines, kStagedFinest), from, to); !r) return r;
    if (auto r = read_own_lines(own, staged_name, [](const KeptTotals& t) { return !by_account(t); }, from, to); !r)
      return r;
    auto part = stamp_of_range(
        own,
        "SELECT COUNT(*), COALESCE(SUM(vq_mark(id, journal_entry_id, account_id, debit_amount, credit_amount, "
        "class_id, location_id)), 0) "
        "FROM main.journal_entry_lines WHERE id BETWEEN ?1 AND ?2",
        from, to);
    if (!part) return fail(part.error());
    stamp.lines += part->lines;
    stamp.line_marks += part->line_marks;
    return {};
  });
  if (summed)
    summed = in_steps(own, "main.journal_entries", go, [&](std::int64_t from, std::int64_t to) -> Status {
      auto part = stamp_of_range(
          own,
          "SELECT COUNT(*), COALESCE(SUM(vq_mark(id, entry_date)), 0), "
          "COALESCE(SUM(vq_mark(id, entry_date, source_type, customer_id, vendor_id)), 0) "
          "FROM main.journal_entries WHERE id BETWEEN ?1 AND ?2",
          from, to);
      if (!part) return fail(part.error());
      stamp.entries += part->lines;
      stamp.entry_marks += part->line_marks;
      *stamp.party_entry_marks += part->party_entry_marks.value_or(0);
      return {};
    });
  // Ends the read; the staged sums, written to the temp schema only, stay, and the kept tables
  // are made from them there.
  if (auto r = own.exec(summed ? "COMMIT" : "ROLLBACK"); summed && !r) summed = r;
  if (summed) summed = derive_kept(own, kStagedFinest, staged_name, [](const KeptTotals& t) { return !by_account(t); });
  (void)own.exec(fmt::format("DROP TABLE IF EXISTS {}", kStagedFinest));
  if (!summed) return summed;
  if (!go()) return stopped();
  auto added = add_build(s, own, stamp);
  for (const auto& t : kKeptTotals) (void)own.exec(fmt::format("DROP TABLE IF EXISTS {}", staged_name(t)));
  return added;
}

void build_thread(std::shared_ptr<MonthTotalsBuild::State> s) {
  Status result = run_build(*s);
  // No longer this program's build: a rebuild below, or any other, makes the totals whole.
  {
    std::lock_guard g(live_builds().mutex);
    live_builds().tokens.erase(s->token);
  }
  bool began = false;
  {
    std::lock_guard g(s->mutex);
    began = static_cast<bool>(s->begun);
  }
  // A build that failed on its own (not stopped by the company closing) is made whole on the
  // company's connection instead, so the reports do not read lines for the rest of the session.
  // One that could not begin is made whole by the opening, which holds that connection.
  if (!result && began && !s->stop.load()) {
    auto company = s->db->lock();
    result = rebuild_now(company, [] { return Status{}; });
  }
  {
    std::lock_guard g(s->mutex);
    s->reading = true;
    s->done = true;
    s->result = result;
  }
  s->changed.notify_all();
}

}  // namespace

MonthTotalsBuild::MonthTotalsBuild(std::shared_ptr<State> state) : state_(std::move(state)) {
  state_->thread = std::thread(build_thread, state_);
}

MonthTotalsBuild::~MonthTotalsBuild() {
  state_->stop = true;
  // A long step of the read ends at once. The build's connection stays open until its thread
  // has ended.
  sqlite3_interrupt(state_->own_raw);
  if (state_->thread.joinable()) state_->thread.join();
}

Status MonthTotalsBuild::wait() {
  std::unique_lock g(state_->mutex);
  state_->changed.wait(g, [&] { return state_->done; });
  return state_->result;
}

Status wait_for_month_totals(Database& db) {
  if (!db.totals_build_) return {};
  return db.totals_build_->wait();
}

Status ensure_month_balances(Database& db) {
  auto conn = db.lock();
  if (auto r = conn.exec(kCheckedAt); !r) return r;
  if (auto r = conn.exec(kCreateBuild); !r) return r;
  if (auto r = conn.exec(kCreateAccountsBuilt); !r) return r;
  const auto keep = [&]() -> Status {
    if (auto r = keep_stamp(conn); !r) return r;
    return note_checked(conn);
  };
  {
    auto tx = Transaction::begin(conn, "BEGIN");
    if (!tx) return fail(tx.error());
    auto found = totals_found(conn);
    if (!found) return fail(found.error());
    if (*found != Found::must_build) {
      if (auto r = keep(); !r) return r;
      return tx->commit();
    }
  }
  auto span = query_int64(conn, "SELECT COALESCE(MAX(id) - MIN(id) + 1, 0) FROM journal_entry_lines");
  if (!span) return fail(span.error());
  if (db.file().empty() || span->value_or(0) < steps_from.load()) return rebuild_now(conn, keep);

  // Emptied and marked, in one commit: from here the company's own writes keep their changes in
  // the totals and the stamp, and the build adds the lines as they were at this commit.
  const std::int64_t token = (static_cast<std::int64_t>(std::time(nullptr)) << 20) + ++next_token;
  {
    auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
    if (!tx) return fail(tx.error());
    auto found = totals_found(conn);
    if (!found) return fail(found.error());
    if (*found != Found::must_build) {
      if (auto r = keep(); !r) return r;
      return tx->commit();
    }
    if (auto r = new_stamp_table(conn); !r) return r;
    for (const auto& t : kKeptTotals) {
      if (auto r = conn.exec(create_sql(t, main_name(t))); !r) return r;
      if (auto r = conn.exec(fmt::format("DELETE FROM {}", main_name(t))); !r) return r;
    }
    if (auto r = conn.exec("INSERT INTO perf_lines_stamp (id, lines, line_marks, entries, entry_marks, "
                           "day_line_marks, day_entry_marks, party_line_marks, party_entry_marks) "
                           "VALUES (1, 0, 0, 0, 0, 0, 0, 0, 0)");
        !r)
      return r;
    if (auto r = stamp_worksheet_days(conn); !r) return r;
    if (auto r = conn.exec(fmt::format("INSERT OR REPLACE INTO perf_totals_build (id, token) VALUES (1, {})", token));
        !r)
      return r;
    if (auto r = conn.exec("DELETE FROM perf_totals_accounts_built"); !r) return r;
    if (auto r = keep(); !r) return r;
    if (auto r = tx->commit(); !r) return r;
  }
  auto own = Database::open_beside(db.file());
  if (!own) return rebuild_now(conn, keep);
  {
    std::lock_guard g(live_builds().mutex);
    live_builds().tokens.insert(token);
  }
  auto state = std::make_shared<MonthTotalsBuild::State>();
  state->db = &db;
  state->own = std::move(*own);
  state->token = token;
  state->own_raw = state->own->lock().raw();
  db.totals_build_ = std::make_unique<MonthTotalsBuild>(state);
  Status begun;
  {
    std::unique_lock g(state->mutex);
    state->changed.wait(g, [&] { return state->reading; });
    begun = state->begun;
  }
  if (begun) return {};
  // The build could not begin its read: made whole here instead.
  db.totals_build_.reset();
  return rebuild_now(conn, keep);
}

Status check_month_balances(Connection& conn) {
  auto version = one_row(query_int64(conn, "PRAGMA data_version"));
  if (!version) return fail(version.error());
  auto checked = query_int64(conn, "SELECT data_version FROM temp.vq_stamp_checked");
  // A connection that never checked (one not opened as a company) has nothing to keep.
  if (!checked) return {};
  // No other connection has committed since the last check, and this one keeps the stamp itself.
  if (*checked && **checked == *version) return {};
  return check_then(conn, [&] { return note_checked(conn); });
}

}  // namespace velquorn::db
