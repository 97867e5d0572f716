#include "db/number_keys.h"

#include <fmt/format.h>

#include "db/database.h"
#include "db/kept/number_keys.h"
#include "db/kept_engine.h"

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

// Keys of documents that are gone, and documents without a key or with a changed number: what
// another program's writes leave behind.
constexpr std::string_view kGone = "SELECT 1 FROM {k} WHERE NOT EXISTS (SELECT 1 FROM {t} d WHERE d.id = {k}.id)";
constexpr std::string_view kStale =
    "SELECT d.id, d.{n} FROM {t} d LEFT JOIN {k} k ON k.id = d.id WHERE k.id IS NULL OR k.number IS NOT d.{n}";

KeptTable keys_table(const NumberKeyTable& t) {
  KeptTable k;
  k.name = std::string(t.key_table);
  k.create = keys_of("CREATE TABLE IF NOT EXISTS {k} (id INTEGER PRIMARY KEY, number TEXT, sort_key BLOB)", t);
  k.indexes = keys_of("CREATE INDEX IF NOT EXISTS {k}_order ON {k}(sort_key)", t);
  k.watches = {{std::string(t.table), keys_of("id, {n}", t)}};
  k.connection_triggers = keys_of(kKeeping, t);
  k.connection_prefix = k.name + "_";
  // Whatever another program wrote shows as a key gone or stale; the keys are brought in line by
  // those rows alone.
  k.stands = fmt::format("SELECT NOT EXISTS ({}) AND NOT EXISTS ({})", keys_of(kGone, t), keys_of(kStale, t));
  k.build = keys_of("INSERT INTO {k} (id, number, sort_key) SELECT id, {n}, natural_sort_key({n}) FROM {t}", t);
  k.repair = keys_of("DELETE FROM {k} WHERE NOT EXISTS (SELECT 1 FROM {t} d WHERE d.id = {k}.id);"
                     "INSERT OR REPLACE INTO {k} (id, number, sort_key) SELECT s.id, s.{n}, natural_sort_key(s.{n}) "
                     "FROM (",
                     t) +
             keys_of(kStale, t) + ") s";
  k.kept_rows = keys_of("SELECT id, number, sort_key FROM {k}", t);
  k.fresh_rows = keys_of("SELECT id, {n}, natural_sort_key({n}) FROM {t}", t);
  return k;
}

const KeptTable& keys_table_of(const NumberKeyTable& t) {
  static const KeptTable invoices = keys_table(kInvoiceNumbers);
  static const KeptTable orders = keys_table(kSalesOrderNumbers);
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
