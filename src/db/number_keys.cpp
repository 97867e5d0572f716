#include "db/number_keys.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "db/database.h"
#include "db/kept/number_keys.h"
#include "db/kept_engine.h"
#include "db/one_row.h"
#include "db/touched_documents.h"

namespace velquorn::db {

namespace {

constexpr NumberKeyTable kTables[] = {kInvoiceNumbers, kSalesOrderNumbers};

// Every name below comes from the constants above, never from outside.
std::string keys_of(std::string_view text, const NumberKeyTable& t) {
  return fmt::format(fmt::runtime(text), fmt::arg("k", t.key_table), fmt::arg("t", t.table),
                     fmt::arg("n", t.number_column));
}

// The connection's triggers that keep them. The old key goes before the new one is written, so
// no conflict arises for an outer statement's OR IGNORE (which a trigger's statements inherit)
// to pass over.
constexpr std::string_view kKeeping =
    "CREATE TEMP TRIGGER IF NOT EXISTS {k}_insert AFTER INSERT ON main.{t} BEGIN "
    "DELETE FROM {k} WHERE id = NEW.id; "
    "INSERT INTO {k} (id, number, sort_key) VALUES (NEW.id, NEW.{n}, natural_sort_key(NEW.{n})); "
    "END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS {k}_update AFTER UPDATE OF id, {n} ON main.{t} BEGIN "
    "DELETE FROM {k} WHERE id = OLD.id OR id = NEW.id; "
    "INSERT INTO {k} (id, number, sort_key) VALUES (NEW.id, NEW.{n}, natural_sort_key(NEW.{n})); "
    "END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS {k}_delete AFTER DELETE ON main.{t} BEGIN "
    "DELETE FROM {k} WHERE id = OLD.id; "
    "END;";

// Documents without a key or with a changed number: what another program's writes leave behind
// beside the keys of documents that are gone.
constexpr std::string_view kStale =
    "SELECT d.id, d.{n} FROM {t} d LEFT JOIN {k} k ON k.id = d.id WHERE k.id IS NULL OR k.number IS NOT d.{n}";

// The keys brought in line with every document, by the rows gone or stale alone: what a build
// of every key makes, for a read of the table and the few writes another program left.
constexpr std::string_view kInLine =
    "DELETE FROM {k} WHERE NOT EXISTS (SELECT 1 FROM {t} d WHERE d.id = {k}.id);"
    "INSERT OR REPLACE INTO {k} (id, number, sort_key) SELECT s.id, s.{n}, natural_sort_key(s.{n}) FROM (";

// The keys of the documents the log noted made again from them.
constexpr std::string_view kKeysNotedMadeGood =
    "DELETE FROM {k} WHERE id IN ({ids});"
    "INSERT INTO {k} (id, number, sort_key) SELECT id, {n}, natural_sort_key({n}) FROM {t} WHERE id IN ({ids})";

// Past this many documents noted, every key is brought in line instead, in one read of the
// table, so that a notice never looks a document up one by one more often than this.
constexpr std::int64_t kKeysNotesMadeGoodAtMost = 5'000;

// The log of the documents other programs' writes touched (db/touched_documents.h): an insert,
// a removal, a change of the id or the number.
TouchedLog touched_of(const NumberKeyTable& t) {
  const std::string columns = keys_of("id, {n}", t), unique = keys_of("{n}, external_ref", t);
  const TouchedBy by[] = {{t.table, t.table, "id", columns, unique}};
  return touched_log(t.key_table, fmt::format("{}_", t.key_table), by);
}

// Each table's own functions, for a descriptor's hooks: the `i`th of kTables.
template <std::size_t I>
struct Keys {
  static const NumberKeyTable& of() { return kTables[I]; }
  static const TouchedLog& touched() {
    static const TouchedLog log = touched_of(of());
    return log;
  }
  static const std::string& connection_triggers() {
    static const std::string text = keys_of(kKeeping, of()) + touched().passed_by;
    return text;
  }
  // The keys stand for the documents while the log has noted nothing since they were last made
  // good, and they have not all gone while there are documents (their table dropped and made
  // again empty).
  static Result<bool> stand(Connection& conn) {
    auto notes = read_touched_notes(conn, touched(), 0);
    if (!notes) return fail(notes.error());
    if (!notes->nothing_noted()) return false;
    static const std::string lost =
        keys_of("SELECT EXISTS (SELECT 1 FROM main.{t}) AND NOT EXISTS (SELECT 1 FROM {k})", of());
    auto gone = query_int64(conn, lost);
    if (!gone) return fail(gone.error());
    return gone->value_or(1) == 0;
  }
  // Every key in line with the documents, and the log made again from here, in the caller's
  // transaction.
  static Status fill(Connection& conn) {
    static const std::string in_line = keys_of(kInLine, of()) + keys_of(kStale, of()) + ") s";
    if (auto r = conn.exec(in_line); !r) return r;
    return make_touched_log_afresh(conn, touched());
  }
  static Status recheck(Connection& conn) {
    static const std::string made_good = fmt::format(
        fmt::runtime(kKeysNotedMadeGood), fmt::arg("k", of().key_table), fmt::arg("t", of().table),
        fmt::arg("n", of().number_column), fmt::arg("ids", touched_ids(touched(), of().table)));
    return recheck_by_touched(conn, touched(), kKeysNotesMadeGoodAtMost, made_good, fill, connection_triggers());
  }
};

template <std::size_t I>
KeptTable keys_table() {
  const NumberKeyTable& t = Keys<I>::of();
  KeptTable k;
  k.name = std::string(t.key_table);
  k.create = keys_of("CREATE TABLE IF NOT EXISTS {k} (id INTEGER PRIMARY KEY, number TEXT, sort_key BLOB)", t);
  k.indexes = keys_of("CREATE INDEX IF NOT EXISTS {k}_order ON {k}(sort_key)", t);
  k.watches = {{std::string(t.table), keys_of("id, {n}", t)}};
  k.connection_triggers = Keys<I>::connection_triggers();
  k.connection_prefix = k.name + "_";
  k.stands_with = Keys<I>::stand;
  k.fill = Keys<I>::fill;
  k.recheck = Keys<I>::recheck;
  k.kept_rows = keys_of("SELECT id, number, sort_key FROM {k}", t);
  k.fresh_rows = keys_of("SELECT id, {n}, natural_sort_key({n}) FROM {t}", t);
  return k;
}

static_assert(std::size(kTables) == 2);

const KeptTable& keys_table_of(const NumberKeyTable& t) {
  static const KeptTable invoices = keys_table<0>();
  static const KeptTable orders = keys_table<1>();
  return t.key_table == kInvoiceNumbers.key_table ? invoices : orders;
}

}  // namespace

void register_number_keys_kept_tables(KeptTables& tables) {
  for (const auto& t : kTables) tables.add(keys_table_of(t));
}

NumberOrder number_order(Connection& conn, const NumberKeyTable& t, std::string_view alias) {
  if (kept_by_this_connection(conn, keys_table_of(t)))
    return {fmt::format(" JOIN {} nk ON nk.id = {}.id", t.key_table, alias), "nk.sort_key", "nk.id"};
  return {"", fmt::format("{}.{} COLLATE NATURALSORT", alias, t.number_column),
          fmt::format("{}.id", alias)};
}

}  // namespace velquorn::db
