#include "db/number_keys.h"

#include <fmt/format.h>

#include "db/connection_objects.h"
#include "db/database.h"
#include "db/one_row.h"

namespace velquorn::db {

namespace {

constexpr NumberKeyTable kTables[] = {kInvoiceNumbers, kSalesOrderNumbers};

std::string insert_trigger(const NumberKeyTable& t) { return fmt::format("{}_insert", t.key_table); }

// Every name below comes from the constants above, never from outside.
std::string keys_sql(const NumberKeyTable& t) {
  return fmt::format(
      "CREATE TABLE IF NOT EXISTS {k} (id INTEGER PRIMARY KEY, number TEXT, sort_key BLOB);"
      "CREATE INDEX IF NOT EXISTS {k}_order ON {k}(sort_key);"
      // Keys of documents that are gone, and documents without a key or with a changed number:
      // what another program's writes leave behind.
      "DELETE FROM {k} WHERE NOT EXISTS (SELECT 1 FROM {t} d WHERE d.id = {k}.id);"
      "INSERT OR REPLACE INTO {k} (id, number, sort_key) "
      "SELECT d.id, d.{n}, natural_sort_key(d.{n}) FROM {t} d LEFT JOIN {k} k ON k.id = d.id "
      "WHERE k.id IS NULL OR k.number IS NOT d.{n};",
      fmt::arg("k", t.key_table), fmt::arg("t", t.table), fmt::arg("n", t.number_column));
}

// The connection's triggers that keep them from then on.
std::string keeping_sql(const NumberKeyTable& t) {
  return fmt::format(
      // The old key goes before the new one is written, so no conflict arises for an outer
      // statement's OR IGNORE (which a trigger's statements inherit) to pass over.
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
      "END;",
      fmt::arg("k", t.key_table), fmt::arg("t", t.table), fmt::arg("n", t.number_column));
}

// The triggers are made once the transaction that brings the keys in line has committed, before
// anything else is written, so while they exist the keys are whole and kept.
bool keys_kept(Connection& c, const NumberKeyTable& t) {
  auto found = query_int64(
      c, "SELECT 1 FROM temp.sqlite_master WHERE type = 'trigger' AND name = ?1", insert_trigger(t));
  return found && *found;
}

}  // namespace

Status ensure_number_keys(Connection& conn) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  for (const auto& t : kTables)
    if (auto r = conn.exec(keys_sql(t)); !r) return r;
  if (auto r = tx->commit(); !r) return r;
  static const std::string kKeeping = [] {
    std::string all;
    for (const auto& t : kTables) all += keeping_sql(t);
    return all;
  }();
  return make_connection_objects(conn, kKeeping);
}

NumberOrder number_order(Connection& conn, const NumberKeyTable& t, std::string_view alias) {
  if (keys_kept(conn, t))
    return {fmt::format(" JOIN {} nk ON nk.id = {}.id", t.key_table, alias), "nk.sort_key", "nk.id"};
  return {"", fmt::format("{}.{} COLLATE NATURALSORT", alias, t.number_column),
          fmt::format("{}.id", alias)};
}

}  // namespace velquorn::db
