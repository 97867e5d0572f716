#include "db/kept_engine.h"

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/database.h"
#include "db/one_row.h"
#include "db/stored_triggers.h"

namespace velquorn::db {

namespace {

std::string kept_mark_table(const KeptTable& t) { return t.name + "_kept"; }
std::string kept_trigger_prefix(const KeptTable& t) { return t.name + "_"; }

Result<bool> kept_table_there(Connection& conn, const std::string& name) {
  auto n = query_int64(conn, "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'table' AND name = ?1", name);
  if (!n) return fail(n.error());
  return n->value_or(0) == 1;
}

bool kept_buildable(Connection& conn, const KeptTable& t) { return !t.can_build || t.can_build(conn); }

// Every trigger of its name, this program's or not: one besides those it makes could move the
// table the others keep.
Status drop_kept_triggers(Connection& conn, const KeptTable& t) {
  auto names = stored_trigger_names(conn, kept_trigger_prefix(t));
  if (!names) return fail(names.error());
  for (const auto& name : *names)
    if (auto r = conn.exec(fmt::format("DROP TRIGGER IF EXISTS main.\"{}\"", name)); !r) return r;
  return {};
}

Status empty_kept(Connection& conn, const KeptTable& t) {
  if (auto r = conn.exec(fmt::format("DELETE FROM main.{}", t.name)); !r) return r;
  for (const auto& also : t.also)
    if (auto r = conn.exec(fmt::format("DELETE FROM main.{}", also)); !r) return r;
  return {};
}

// Made afresh and empty, not whole, its triggers keeping it from this write on.
Status make_kept_empty(Connection& conn, const KeptTable& t) {
  if (auto r = drop_kept_triggers(conn, t); !r) return r;
  if (auto r = conn.exec(t.create); !r) return r;
  if (auto r = conn.exec(fmt::format("CREATE TABLE IF NOT EXISTS main.{} (id INTEGER PRIMARY KEY CHECK (id = 1), "
                                     "whole INTEGER NOT NULL)",
                                     kept_mark_table(t)));
      !r)
    return r;
  if (auto r = conn.exec(fmt::format("DELETE FROM main.{0}; INSERT INTO main.{0} (id, whole) VALUES (1, 0)",
                                     kept_mark_table(t)));
      !r)
    return r;
  if (auto r = empty_kept(conn, t); !r) return r;
  for (const auto& trigger : t.triggers)
    if (auto r = conn.exec(trigger.sql); !r) return r;
  return {};
}

// Emptied and filled from the books, and marked whole, in the caller's transaction.
Status fill_kept(Connection& conn, const KeptTable& t) {
  if (auto r = empty_kept(conn, t); !r) return r;
  if (auto r = conn.exec(t.build); !r) return r;
  return conn.exec(fmt::format("UPDATE main.{} SET whole = 1", kept_mark_table(t)));
}

Status make_kept(Connection& conn, const KeptTable& t, bool afresh) {
  if (!afresh) {
    auto state = kept_state(conn, t);
    if (!state) return fail(state.error());
    if (*state == KeptState::whole) return {};
    if (*state == KeptState::waiting && !kept_buildable(conn, t)) return {};
  }
  auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  // Looked at again under the write lock: another opening may have made it meanwhile.
  auto state = afresh ? Result<KeptState>(KeptState::missing) : kept_state(conn, t);
  if (!state) return fail(state.error());
  if (*state == KeptState::missing)
    if (auto r = make_kept_empty(conn, t); !r) return r;
  // What the books hold now is filled in while what the build reads stands, else by the first
  // reader after it does.
  if (*state != KeptState::whole && kept_buildable(conn, t))
    if (auto r = fill_kept(conn, t); !r) return r;
  return tx->commit();
}

}  // namespace

Result<KeptState> kept_state(Connection& conn, const KeptTable& table) {
  std::vector<std::string> tables{table.name, kept_mark_table(table)};
  tables.insert(tables.end(), table.also.begin(), table.also.end());
  for (const auto& name : tables) {
    auto there = kept_table_there(conn, name);
    if (!there) return fail(there.error());
    if (!*there) return KeptState::missing;
  }
  auto same = stored_triggers_are(conn, kept_trigger_prefix(table), table.triggers);
  if (!same) return fail(same.error());
  if (!*same) return KeptState::missing;
  auto whole = query_int64(conn, fmt::format("SELECT whole FROM main.{} WHERE id = 1", kept_mark_table(table)));
  if (!whole) return fail(whole.error());
  return whole->value_or(0) == 1 ? KeptState::whole : KeptState::waiting;
}

Status install_kept_table(Connection& conn, const KeptTable& table) { return make_kept(conn, table, false); }

Status install_kept_tables(Connection& conn, const KeptTables& tables) {
  Status first;
  for (const auto& t : tables.all())
    if (auto r = install_kept_table(conn, t); !r && first) first = std::move(r);
  return first;
}

bool kept_table_ready(Connection& conn, const KeptTable& table) {
  auto state = kept_state(conn, table);
  if (!state) return false;
  if (*state == KeptState::whole) return true;
  // A reader inside someone's transaction does not write.
  if (!sqlite3_get_autocommit(conn.raw()) || !kept_buildable(conn, table)) return false;
  if (!install_kept_table(conn, table)) return false;
  state = kept_state(conn, table);
  return state && *state == KeptState::whole;
}

void fill_waiting_kept_tables(Connection& conn, const KeptTables& tables) {
  for (const auto& t : tables.all()) (void)kept_table_ready(conn, t);
}

Status doubt_kept_table(Connection& conn, const KeptTable& table) {
  auto there = kept_table_there(conn, kept_mark_table(table));
  if (!there) return fail(there.error());
  if (!*there) return {};
  return conn.exec(fmt::format("UPDATE main.{} SET whole = 0", kept_mark_table(table)));
}

Status doubt_kept_tables(Connection& conn, const KeptTables& tables) {
  for (const auto& t : tables.all())
    if (t.doubted_by_outside_writes)
      if (auto r = doubt_kept_table(conn, t); !r) return r;
  return {};
}

Status let_go_of_kept_table(Connection& conn, const KeptTable& table) { return drop_kept_triggers(conn, table); }

Status let_go_of_kept_tables(Connection& conn, const KeptTables& tables) {
  for (const auto& t : tables.all())
    if (auto r = let_go_of_kept_table(conn, t); !r) return r;
  return {};
}

Status rebuild_kept_table(Connection& conn, const KeptTable& table) { return make_kept(conn, table, true); }

Result<std::int64_t> kept_rows_held(Connection& conn, const KeptTable& table) {
  auto n = query_int64(conn, fmt::format("SELECT COUNT(*) FROM ({})", table.kept_rows));
  if (!n) return fail(n.error());
  return n->value_or(0);
}

Result<std::int64_t> kept_table_faults(Connection& conn, const KeptTable& table) {
  auto n = query_int64(conn, fmt::format("SELECT (SELECT COUNT(*) FROM ({0} EXCEPT {1})) + "
                                         "(SELECT COUNT(*) FROM ({1} EXCEPT {0}))",
                                         table.kept_rows, table.fresh_rows));
  if (!n) return fail(n.error());
  return n->value_or(0);
}

}  // namespace velquorn::db
