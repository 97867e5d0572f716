#include "db/settled_documents.h"
#include "db/kept/settled_documents.h"
#include "db/kept_engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/dates.h"
#include "db/connection_objects.h"
#include "db/database.h"
#include "db/one_row.h"
#include "db/touched_documents.h"

namespace velquorn::db {

namespace {

// A table whose rows settle documents: the column naming the document, the settlement's date and
// amount (of the row `{0}`), every column the kept dates hang on, and its UNIQUE columns besides
// its id.
struct Settlement {
  std::string_view table;
  std::string_view document;
  std::string_view day;
  std::string_view amount;
  std::string_view columns;
  std::string_view unique;
};

// Documents of one kind, as their aging reads them (the row `v`), and what settles them.
struct Documents {
  std::string_view kind;  // in the log of documents touched
  std::string_view table;
  std::string_view kept;
  std::string_view day;
  std::string_view party;
  std::string_view due;
  std::string_view amount;
  std::string_view listed;
  std::string_view columns;  // the columns the kept dates hang on
  std::string_view unique;   // its UNIQUE columns besides its id
  Settlement settlements[2];
  std::string_view also_open;  // documents read whatever their kept date says
};

const Documents kDocuments[] = {
    {"invoice", "invoices", "perf_invoice_settled", "invoice_date", "customer_id", "due_date",
     VQ_AGED_INVOICE_AMOUNT("v"), VQ_AGED_INVOICE_LISTED("v"),
     "id, invoice_date, status, customer_id, due_date, total, late_fee_amount, journal_entry_id, amount_paid",
     "invoice_number, external_ref",
     {{"payments", "invoice_id", "payment_date", "{0}.amount", "id, invoice_id, payment_date, amount", "external_ref"},
      {"customer_credit_applications", "invoice_id", "applied_date", "{0}.amount",
       "id, invoice_id, applied_date, amount", ""}},
     // Late fees add to what is owed from their own entries' dates, which the kept dates leave out.
     "SELECT source_id FROM journal_entries WHERE source_type = 'late_fee'"},
    {"bill", "bills", "perf_bill_settled", "bill_date", "vendor_id", "due_date", VQ_AGED_BILL_AMOUNT("v"),
     VQ_AGED_BILL_LISTED("v"), "id, bill_date, status, vendor_id, due_date, total, journal_entry_id, amount_paid",
     "bill_number, external_ref",
     {{"bill_payments", "bill_id", "payment_date", "{0}.amount + COALESCE({0}.discount_amount, 0)",
       "id, bill_id, payment_date, amount, discount_amount", ""},
      {"vendor_credit_applications", "bill_id", "applied_date", "{0}.amount", "id, bill_id, applied_date, amount",
       ""}},
     ""},
};
const Documents& invoices() { return kDocuments[0]; }
const Documents& bills() { return kDocuments[1]; }

// Below this, what is left owing counts as nothing. Tighter than the half cent the agings leave
// out, so that a document shown settled is one its aging would list as owing nothing whatever
// order it adds its settlements in.
constexpr double kNothing = 0.001;

// What the aging ages of the document row `v`: its amount where it lists it at all, else NULL.
std::string owes_of(const Documents& d) {
  return fmt::format("CASE WHEN {} AND v.{} IS NOT NULL THEN {} END", d.listed, d.party, d.amount);
}

// The kept rows of the documents `which` chooses (a condition on `{0}`, the document's id column
// of each row read), from one row of each document and one of each settlement, grouped by
// document: the kept columns (kSettledColumns), then `paid`.
std::string settled_of(const Documents& d, std::string_view which) {
  const auto where = [&](std::string_view column) { return fmt::format(fmt::runtime(which), column); };
  std::string rows = fmt::format(
      "SELECT v.id AS document, CASE WHEN {} AND v.{} IS NOT NULL THEN 0 ELSE 2 END AS kind, NULL AS day, {} AS amount "
      "FROM {} v WHERE {}",
      d.listed, d.party, d.amount, d.table, where("v.id"));
  for (const auto& s : d.settlements)
    rows += fmt::format(" UNION ALL SELECT x.{}, 1, x.{}, {} FROM {} x WHERE {}", s.document, s.day,
                        fmt::format(fmt::runtime(s.amount), "x"), s.table, where(fmt::format("x.{}", s.document)));
  // `last_day` and `paid` count the settlements as the triggers do (day_below, paid_by).
  return fmt::format(
      "SELECT v.id AS id, v.{0} AS day, e.settled AS settled_on, vq_settle_span(v.{0}, e.settled) AS span, "
      "v.{3} AS party, v.{4} AS due, {5} AS owes, e.last_day AS last_day, e.paid AS paid FROM (SELECT document, "
      "vq_settled_on(kind, day, amount) AS settled, MAX(CASE WHEN kind = 1 AND typeof(day) = 'text' THEN day END) "
      "AS last_day, TOTAL(CASE WHEN kind = 1 AND typeof(day) IN ('text', 'integer', 'real') THEN amount END) AS paid "
      "FROM ({1}) GROUP BY document) e JOIN {2} v ON v.id = e.document",
      d.day, rows, d.table, d.party, d.due, owes_of(d));
}

// What the settlement row `row` takes off its document on some date, as vq_settled_on counts
// it: its amount when it has one and its day is a day or a number; nothing when the day is a blob
// or NULL.
std::string paid_by(const Settlement& s, std::string_view row) {
  return fmt::format("CASE WHEN typeof({0}.{1}) IN ('text', 'integer', 'real') THEN COALESCE({2}, 0) ELSE 0 END", row,
                     s.day, fmt::format(fmt::runtime(s.amount), row));
}

// All that the settlements of the document `id` take off it, summed afresh.
std::string paid_afresh(const Documents& d, std::string_view id) {
  std::string out;
  for (const auto& s : d.settlements)
    out += fmt::format("{}(SELECT TOTAL({}) FROM main.{} x WHERE x.{} = {})", out.empty() ? "" : " + ",
                       paid_by(s, "x"), s.table, s.document, id);
  return out;
}

// The latest day, of text, of a settlement of the document `id` before `below` (a day, or a blob
// for the latest of all): one step down each settlement table's index on (document, day).
std::string day_below(const Documents& d, std::string_view id, std::string_view below) {
  std::string out;
  for (const auto& s : d.settlements)
    out += fmt::format("{0}SELECT (SELECT x.{1} FROM main.{2} x WHERE x.{3} = {4} AND x.{1} >= '' AND x.{1} < {5} "
                       "ORDER BY x.{1} DESC LIMIT 1) AS day",
                       out.empty() ? "" : " UNION ALL ", s.day, s.table, s.document, id, below);
  return fmt::format("(SELECT MAX(day) FROM ({}))", out);
}

// What the settlements of the document `id` dated `day` take off it.
std::string paid_on(const Documents& d, std::string_view id, std::string_view day) {
  std::string out;
  for (const auto& s : d.settlements)
    out += fmt::format("{}(SELECT TOTAL({}) FROM main.{} x WHERE x.{} = {} AND x.{} = {})", out.empty() ? "" : " + ",
                       fmt::format(fmt::runtime(s.amount), "x"), s.table, s.document, id, s.day, day);
  return out;
}

// The settled day of the document `id` that owes nothing once every settlement is counted
// (`owed`, which is less than kNothing either way): walking back from its latest day, the first
// day before which it still owed something; '' when it owed nothing on every day. The walk reads
// the days it passes, and a document is settled by its last few days far more often than not.
std::string settled_walk(const Documents& d, std::string_view id, std::string_view owed) {
  const std::string sum = paid_on(d, id, "w.day");
  return fmt::format(
      "(WITH RECURSIVE w(day, after) AS (SELECT {0}, {1} UNION ALL SELECT {2}, w.after + {3} FROM w "
      "WHERE w.day IS NOT NULL AND abs(w.after + {3}) < {4}) "
      "SELECT CASE WHEN COUNT(*) > COUNT(day) THEN '' ELSE MIN(day) END FROM w)",
      day_below(d, id, "x''"), owed, day_below(d, id, "w.day"), sum, kNothing);
}

// Brings the kept rows of the documents `ids` in line with the rows as they are after a write:
// gone with their document, made for a new one, what the aging reads of each copied, its latest
// settlement's day found again, and the settled day worked out from what each owes after
// everything that settles it (`paid`, kept: summed afresh only when not known).
std::string refresh(const Documents& d, std::string_view ids) {
  return fmt::format(
      "DELETE FROM {0} WHERE id IN ({1}) AND NOT EXISTS (SELECT 1 FROM main.{2} v WHERE v.id = {0}.id); "
      "INSERT OR IGNORE INTO {0} (id, span) SELECT id, -1 FROM main.{2} WHERE id IN ({1}); "
      "UPDATE {0} SET paid = {3} WHERE id IN ({1}) AND paid IS NULL; "
      "UPDATE {0} SET (day, party, due, owes, settled_on) = (SELECT v.day, v.party, v.due, v.owes, "
      "CASE WHEN v.owes IS NULL THEN '' WHEN abs(v.owes - {0}.paid) < {4} THEN {5} END FROM (SELECT v.{6} AS day, "
      "v.{8} AS party, v.{9} AS due, {7} AS owes FROM main.{2} v WHERE v.id = {0}.id) v) WHERE id IN ({1}); "
      "UPDATE {0} SET span = vq_settle_span(day, settled_on), last_day = {10} WHERE id IN ({1}); ",
      d.kept, ids, d.table, paid_afresh(d, fmt::format("{}.id", d.kept)), kNothing,
      settled_walk(d, fmt::format("{}.id", d.kept), fmt::format("v.owes - {}.paid", d.kept)), d.day, owes_of(d),
      d.party, d.due, day_below(d, fmt::format("{}.id", d.kept), "x''"));
}

// The work of refresh() is written once per kind, in a trigger on a view of the connection's
// own that holds no rows: every write's trigger hands it the documents it touched as a row
// inserted there. SQLite parses each trigger twice as it makes it and frees it when the
// connection closes, so a body copied into the nine triggers of a kind cost every opening nine
// times what it costs once, for the same statements run in the same order.
std::string touched_view(const Documents& d) { return fmt::format("vq_settled_{}_touched", d.kind); }

std::string refresh_trigger(const Documents& d) {
  return fmt::format(
      "CREATE TEMP VIEW IF NOT EXISTS {0} (id, other_id) AS SELECT NULL, NULL WHERE 0; "
      "CREATE TEMP TRIGGER IF NOT EXISTS vq_settled_{1}_refresh INSTEAD OF INSERT ON {0} BEGIN {2}END;",
      touched_view(d), d.kind, refresh(d, "NEW.id, NEW.other_id"));
}

// The connection's triggers on one table a kind's dates hang on: each write moves what the
// documents it touched are paid by (`paid`) and works their settled days out again from it and
// the last days of their settlements (refresh_trigger).
std::string triggers_of(const Documents& d, std::string_view table, std::string_view document,
                        std::string_view columns, const Settlement* settles) {
  const auto trigger = [&](std::string_view what, std::string_view event, std::string_view ids,
                           std::string_view paid) {
    return fmt::format(
        "CREATE TEMP TRIGGER IF NOT EXISTS vq_settled_{0}_{1} AFTER {2} ON main.{0} BEGIN {3}"
        "INSERT INTO {4} (id, other_id) VALUES ({5}); END;",
        table, what, event, paid, touched_view(d), ids);
  };
  const auto moved = [&](std::string_view sign, std::string_view row) {
    if (!settles) return std::string();
    return fmt::format("UPDATE {0} SET paid = paid {1} {2} WHERE id = {3}.{4}; ", d.kept, sign, paid_by(*settles, row),
                       row, document);
  };
  const std::string old_id = fmt::format("OLD.{}", document), new_id = fmt::format("NEW.{}", document);
  return trigger("insert", "INSERT", new_id + ", " + new_id, moved("+", "NEW")) +
         trigger("delete", "DELETE", old_id + ", " + old_id, moved("-", "OLD")) +
         trigger("update", fmt::format("UPDATE OF {}", columns), old_id + ", " + new_id,
                 moved("-", "OLD") + moved("+", "NEW"));
}

// The kept rows of the documents open on ?1 (kSettledOpen*), by the index over (span, day, ...).
std::string open_rows(const Documents& d) {
  const std::string columns =
      "s.id AS id, s.party AS party, julianday(?1) - julianday(s.due) AS days, s.owes AS owes, CASE WHEN s.paid IS "
      "NOT NULL AND (s.last_day IS NULL OR s.last_day <= ?1) THEN s.paid END AS settled";
  // A document read whatever its kept date says, where that date leaves it settled on ?1 (else the
  // first reads already hold it).
  const std::string also =
      d.also_open.empty() ? std::string()
                          : fmt::format(" UNION ALL SELECT {1} FROM {0} s WHERE s.id IN ({2}) AND s.day <= ?1 AND "
                                        "s.settled_on <= ?1",
                                        d.kept, columns, d.also_open);
  return fmt::format(
      "WITH RECURSIVE spans(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM spans WHERE n < {1}) "
      "SELECT {2} FROM {0} s WHERE s.span = -1 AND s.day <= ?1 AND (s.settled_on IS NULL OR s.settled_on > ?1) "
      "UNION ALL SELECT {2} FROM spans k CROSS JOIN {0} s WHERE s.span = k.n "
      "AND s.day > date(?1, '-' || (1 << k.n) || ' days') AND s.day <= ?1 AND s.settled_on > ?1{3}",
      d.kept, kSettledSpans, columns, also);
}

// --- the functions the dates are made with --------------------------------------------------------

// A document's amount and its settlements, gathered by vq_settled_on.
struct Gathered {
  bool seen = false;   // its own row
  bool listed = true;  // whether its aging lists it at all
  double owed = 0;     // its amount, less the settlements dated below every date
  std::vector<std::pair<std::string, double>> dated;
};

bool nothing_owed(double amount) { return std::fabs(amount) < kNothing; }

// vq_settled_on(kind, day, amount), grouped by document: kind 0 is the document's own row (its
// amount; 2 when its aging never lists it), 1 a settlement of `amount` on `day`. A settlement
// without a day or an amount is one the aging never counts; one whose day is a number counts on
// every date (a number sorts before any text), one whose day is a blob on none.
void settled_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto** slot = static_cast<Gathered**>(sqlite3_aggregate_context(ctx, sizeof(Gathered*)));
  if (!slot) return sqlite3_result_error_nomem(ctx);
  if (!*slot) *slot = new Gathered;
  Gathered& g = **slot;
  sqlite3_value* day = argv[1];
  sqlite3_value* amount = argv[2];
  if (sqlite3_value_int64(argv[0]) != 1) {
    g.seen = true;
    if (sqlite3_value_int64(argv[0]) != 0 || sqlite3_value_type(amount) == SQLITE_NULL) g.listed = false;
    else g.owed += sqlite3_value_double(amount);
    return;
  }
  if (sqlite3_value_type(amount) == SQLITE_NULL) return;
  const double paid = sqlite3_value_double(amount);
  switch (sqlite3_value_type(day)) {
    case SQLITE_TEXT:
      g.dated.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_value_text(day)),
                                       static_cast<std::size_t>(sqlite3_value_bytes(day))),
                           paid);
      break;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      g.owed -= paid;
      break;
    default:
      break;
  }
}

// The first day from which the document owes nothing on every later day, in the order SQLite
// compares the days (their bytes); '' when it owed nothing from the start or is never listed,
// NULL while it still owes.
std::optional<std::string> settled_day(Gathered& g) {
  if (!g.listed) return std::string();
  std::ranges::sort(g.dated, {}, &std::pair<std::string, double>::first);
  double owed = g.owed;
  std::optional<std::string> settled;
  if (nothing_owed(owed)) settled.emplace();
  for (std::size_t i = 0; i < g.dated.size();) {
    const std::string& day = g.dated[i].first;
    std::size_t j = i;
    for (; j < g.dated.size() && g.dated[j].first == day; ++j) owed -= g.dated[j].second;
    if (!nothing_owed(owed)) settled.reset();
    else if (!settled) settled = day;
    i = j;
  }
  return settled;
}

void settled_final(sqlite3_context* ctx) {
  auto** slot = static_cast<Gathered**>(sqlite3_aggregate_context(ctx, 0));
  if (!slot || !*slot) return sqlite3_result_null(ctx);
  const std::unique_ptr<Gathered> g(std::exchange(*slot, nullptr));
  const auto settled = g->seen ? settled_day(*g) : std::nullopt;
  if (!settled) return sqlite3_result_null(ctx);
  sqlite3_result_text(ctx, settled->data(), static_cast<int>(settled->size()), SQLITE_TRANSIENT);
}

std::optional<std::int64_t> day_number(sqlite3_value* v) {
  if (sqlite3_value_type(v) != SQLITE_TEXT) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                              static_cast<std::size_t>(sqlite3_value_bytes(v)));
  const auto d = dates::parse(text, dates::Form::Strict);
  if (!d) return std::nullopt;
  return std::chrono::sys_days{*d}.time_since_epoch().count();
}

// vq_settle_span(day, settled_on): the class of how long the document stayed open.
void span_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_int64(ctx, -1);
  if (sqlite3_value_type(argv[1]) == SQLITE_TEXT && sqlite3_value_bytes(argv[1]) == 0)
    return sqlite3_result_int64(ctx, 0);
  const auto from = day_number(argv[0]), to = day_number(argv[1]);
  if (!from || !to) return sqlite3_result_int64(ctx, -1);
  const std::int64_t days = *to - *from;
  if (days < 1) return sqlite3_result_int64(ctx, 0);
  const int k = std::bit_width(static_cast<std::uint64_t>(days));
  sqlite3_result_int64(ctx, k > kSettledSpans ? -1 : k);
}

Status register_functions(Connection& conn) {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  if (sqlite3_create_function_v2(conn.raw(), "vq_settled_on", 3, kFlags, nullptr, nullptr, settled_step,
                                 settled_final, nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(conn.raw(), "vq_settle_span", 2, kFlags, nullptr, span_function, nullptr, nullptr,
                                 nullptr) != SQLITE_OK)
    return fail(AppError::database(sqlite3_errmsg(conn.raw())));
  return {};
}

// The days keep their values' own type (no affinity), so they compare with the aging's date
// exactly as the documents' own columns do, and so do the values copied from the document. `paid`
// is what the document's settlements take off it in all, moved by each write; NULL where it is
// not known, as in every row a program before it wrote, and then summed afresh at the next write
// to the document.
std::string create_tables() {
  std::string sql;
  for (const auto& d : kDocuments)
    sql += fmt::format("CREATE TABLE IF NOT EXISTS {0} (id INTEGER PRIMARY KEY, day, settled_on, span INTEGER NOT NULL, "
                       "paid REAL, party, due, owes, last_day);",
                       d.kept);
  return sql;
}

// The log of the documents other programs' writes touched (db/touched_documents.h), over every
// table the dates hang on.
const TouchedLog& touched() {
  static const TouchedLog log = [] {
    std::vector<TouchedBy> by;
    for (const auto& d : kDocuments) {
      by.push_back({d.table, d.kind, "id", d.columns, d.unique});
      for (const auto& s : d.settlements) by.push_back({s.table, d.kind, s.document, s.columns, s.unique});
    }
    return touched_log(invoices().kept, "vq_settled_", by);
  }();
  return log;
}

// Columns a file made by an earlier program lacks; its rows are made again at the next look, the
// log noting that it cannot tell which. Asked of the table once first: a file that has them all
// is the usual one.
Status add_later_columns(Connection& conn) {
  bool added_any = false;
  for (const auto& d : kDocuments) {
    constexpr std::string_view kLater[] = {"paid REAL", "party", "due", "owes", "last_day"};
    auto all = query_int64(conn, fmt::format("SELECT COUNT(*) FROM pragma_table_info('{}') WHERE name IN ('paid', "
                                             "'party', 'due', 'owes', 'last_day')",
                                             d.kept));
    if (!all) return fail(all.error());
    const bool has_all = all->value_or(0) == static_cast<std::int64_t>(std::size(kLater));
    for (const std::string_view column : has_all ? std::span<const std::string_view>() : std::span(kLater)) {
      const std::string_view name = column.substr(0, column.find(' '));
      const std::string has =
          fmt::format("SELECT COUNT(*) FROM pragma_table_info('{}') WHERE name = '{}'", d.kept, name);
      auto found = query_int64(conn, has);
      if (!found) return fail(found.error());
      if (found->value_or(0) != 0) continue;
      // Another connection may add it first.
      auto added = conn.exec(fmt::format("ALTER TABLE {} ADD COLUMN {}", d.kept, column));
      found = query_int64(conn, has);
      if (!added && (!found || found->value_or(0) == 0)) return added;
      added_any = true;
    }
  }
  return added_any ? note_touched_all(conn, touched()) : Status{};
}

// The index holds all the aging reads of an open document.
std::string create_indexes() {
  std::string sql;
  for (const auto& d : kDocuments)
    sql += fmt::format(
        "CREATE INDEX IF NOT EXISTS {0}_open ON {0} (span, day, settled_on, party, due, owes, paid, last_day); "
        "DROP INDEX IF EXISTS {0}_span;",
        d.kept);
  return sql;
}

// Every trigger of the connection in one text, made once for the program's life.
std::string all_triggers() {
  std::string sql;
  for (const auto& d : kDocuments) {
    sql += refresh_trigger(d);
    sql += triggers_of(d, d.table, "id", d.columns, nullptr);
    for (const auto& s : d.settlements) sql += triggers_of(d, s.table, s.document, s.columns, &s);
  }
  return sql + touched().passed_by;
}

std::string fresh_rows(const Documents& d) { return fmt::format("SELECT {} FROM ({})", kSettledColumns, settled_of(d, "1")); }

}  // namespace

namespace {

// A text made once, held for the program's life.
std::string_view held(std::string text) {
  static std::deque<std::string> texts;
  return texts.emplace_back(std::move(text));
}

}  // namespace

const std::string_view kFreshSettledInvoices = held(fresh_rows(invoices()));
const std::string_view kFreshSettledBills = held(fresh_rows(bills()));
const std::string_view kSettledOpenInvoices = held(open_rows(invoices()));
const std::string_view kSettledOpenBills = held(open_rows(bills()));

namespace {

const std::string_view kAllTriggers = held(all_triggers());

}  // namespace

namespace {

// The rows made afresh from the documents into emptied tables.
std::string build_rows() {
  std::string sql;
  for (const auto& d : kDocuments)
    sql += fmt::format("INSERT INTO {0} ({1}, paid) SELECT {1}, paid FROM ({2}); ", d.kept, kSettledColumns,
                       settled_of(d, "1"));
  return sql;
}

const std::string_view kBuildRows = held(build_rows());

// The kept rows of the documents noted made good from their rows, what each is paid by summed
// afresh (the other program's writes did not move it).
std::string noted_made_good() {
  std::string sql;
  for (const auto& d : kDocuments) {
    const std::string ids = touched_ids(touched(), d.kind);
    sql += fmt::format("UPDATE {} SET paid = NULL WHERE id IN ({}); ", d.kept, ids) + refresh(d, ids);
  }
  return sql;
}

const std::string_view kNotedMadeGood = held(noted_made_good());

// Past this many documents noted, the dates are made again from every document: making each good
// reads its settlements one document at a time, about a fifth of a millisecond each, where
// making all again took about a second on books of 250,000 entries and 70,000 documents
// (bench_reports, BM_Notice_AfterOutsideChange_ByTable, on a loaded machine).
constexpr std::int64_t kNotesMadeGoodAtMost = 4'000;
std::atomic<std::int64_t> notes_made_good_at_most{kNotesMadeGoodAtMost};

// The dates stand for the books where the log has noted nothing since they were last made good,
// and no kind has lost its rows while it has documents (a kept table dropped and made again
// empty).
Result<bool> settled_stand(Connection& conn) {
  auto notes = read_touched_notes(conn, touched(), 0);
  if (!notes) return fail(notes.error());
  if (!notes->nothing_noted()) return false;
  std::string emptied = "SELECT 0";
  for (const auto& d : kDocuments)
    emptied += fmt::format(" OR (EXISTS (SELECT 1 FROM main.{}) AND NOT EXISTS (SELECT 1 FROM {}))", d.table, d.kept);
  auto lost = query_int64(conn, emptied);
  if (!lost) return fail(lost.error());
  return lost->value_or(1) == 0;
}

// Every row made afresh, and the log made again from here (its triggers too, where one is
// missing or not as made), in the caller's transaction.
Status fill_settled(Connection& conn) {
  for (const auto& d : kDocuments)
    if (auto r = conn.exec(fmt::format("DELETE FROM {}", d.kept)); !r) return r;
  if (auto r = conn.exec(kBuildRows); !r) return r;
  return make_touched_log_afresh(conn, touched());
}

Status recheck_settled(Connection& conn) {
  return recheck_by_touched(conn, touched(), notes_made_good_at_most.load(), kNotedMadeGood, fill_settled,
                            kAllTriggers);
}

const KeptTable& settled_documents() {
  static const KeptTable table = [] {
    KeptTable t;
    t.name = std::string(invoices().kept);
    t.create = create_tables();
    t.upgrade = add_later_columns;
    t.indexes = create_indexes();
    t.functions = register_functions;
    t.also = {std::string(bills().kept)};
    for (const auto& d : kDocuments) {
      t.watches.push_back({std::string(d.table), std::string(d.columns)});
      for (const auto& s : d.settlements) t.watches.push_back({std::string(s.table), std::string(s.columns)});
    }
    t.connection_triggers = std::string(kAllTriggers);
    t.connection_prefix = "vq_settled_";
    t.stands_with = settled_stand;
    t.fill = fill_settled;
    t.recheck = recheck_settled;
    // Each kind's kept columns, against the same made afresh from the documents.
    t.kept_rows = fmt::format("SELECT 'invoice', {0} FROM {1} UNION ALL SELECT 'bill', {0} FROM {2}", kSettledColumns,
                              invoices().kept, bills().kept);
    t.fresh_rows = fmt::format("SELECT 'invoice', * FROM ({}) UNION ALL SELECT 'bill', * FROM ({})",
                               kFreshSettledInvoices, kFreshSettledBills);
    return t;
  }();
  return table;
}

}  // namespace

void register_settled_documents_kept_tables(KeptTables& tables) { tables.add(settled_documents()); }

Result<bool> settled_documents_stand(Connection& conn) {
  auto state = kept_state(conn, settled_documents());
  if (!state) return fail(state.error());
  return *state == KeptState::whole;
}

void set_settled_notes_made_good_at_most(std::int64_t documents) {
  notes_made_good_at_most = documents < 0 ? kNotesMadeGoodAtMost : documents;
}

Status rebuild_settled_documents(Connection& conn) { return fill_kept_table(conn, settled_documents()); }

Status keep_settled_documents(Connection& conn) { return install_kept_table(conn, settled_documents()); }

bool settled_documents_kept(Connection& conn) { return kept_by_this_connection(conn, settled_documents()); }

}  // namespace velquorn::db
