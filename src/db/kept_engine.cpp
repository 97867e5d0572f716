#include "db/kept_engine.h"

#include <sqlite3.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/connection_objects.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "db/stored_triggers.h"
#include "db/totals_build_steps.h"

namespace velquorn::db {

namespace {

std::string kept_mark_table(const KeptTable& t) { return t.name + "_kept"; }
std::string kept_trigger_prefix(const KeptTable& t) { return t.name + "_"; }

Result<bool> kept_table_there(Connection& conn, const std::string& name, std::string_view schema = "main") {
  auto n = query_int64(conn, fmt::format("SELECT COUNT(*) FROM {}.sqlite_master WHERE type = 'table' AND name = ?1", schema),
                       name);
  if (!n) return fail(n.error());
  return n->value_or(0) == 1;
}

// Its own tables, and for a table whose triggers are stored its mark of wholeness (a log has
// none: it stands while its triggers do).
Result<bool> kept_tables_there(Connection& conn, const KeptTable& t) {
  std::vector<std::string> tables{t.name};
  if (!t.kept_by_connection() && !t.log) tables.push_back(kept_mark_table(t));
  tables.insert(tables.end(), t.also.begin(), t.also.end());
  for (const auto& name : tables) {
    auto there = kept_table_there(conn, name, t.schema());
    if (!there || !*there) return there;
  }
  return true;
}

// What the opening's error names when the connection's triggers of a table the company cannot be
// opened without cannot be made; none for any other.
std::string_view needed_for(const KeptTable& t) { return t.required ? std::string_view(t.name) : std::string_view(); }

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
  if (auto r = conn.exec(fmt::format("DELETE FROM {}.{}", t.schema(), t.name)); !r) return r;
  for (const auto& also : t.also)
    if (auto r = conn.exec(fmt::format("DELETE FROM {}.{}", t.schema(), also)); !r) return r;
  return {};
}

// Its functions, tables (with what an earlier program's file lacks of them) and indexes.
Status make_kept_tables(Connection& conn, const KeptTable& t) {
  if (t.functions)
    if (auto r = t.functions(conn); !r) return r;
  if (auto r = conn.exec(t.create); !r) return r;
  if (t.upgrade)
    if (auto r = t.upgrade(conn); !r) return r;
  if (!t.indexes.empty())
    if (auto r = conn.exec(t.indexes); !r) return r;
  return {};
}

// Made afresh and empty, not whole, its triggers keeping it from this write on.
Status make_kept_empty(Connection& conn, const KeptTable& t) {
  if (auto r = drop_kept_triggers(conn, t); !r) return r;
  if (auto r = make_kept_tables(conn, t); !r) return r;
  if (!t.log) {
    if (auto r = conn.exec(fmt::format("CREATE TABLE IF NOT EXISTS main.{} (id INTEGER PRIMARY KEY CHECK (id = 1), "
                                       "whole INTEGER NOT NULL)",
                                       kept_mark_table(t)));
        !r)
      return r;
    if (auto r = conn.exec(fmt::format("DELETE FROM main.{0}; INSERT INTO main.{0} (id, whole) VALUES (1, 0)",
                                       kept_mark_table(t)));
        !r)
      return r;
  }
  if (auto r = empty_kept(conn, t); !r) return r;
  for (const auto& trigger : t.triggers)
    if (auto r = conn.exec(trigger.sql); !r) return r;
  return {};
}

// Emptied and filled from the books, and marked whole (a table kept by the connection's triggers
// by the stamp its build writes), in the caller's transaction.
Status fill_kept(Connection& conn, const KeptTable& t) {
  // A log of the file's starts again from nothing, there being nothing of the books to fill it
  // with; the connection's own is never emptied (make_kept_by_connection).
  if (t.log) return t.kept_by_connection() ? Status{} : empty_kept(conn, t);
  if (t.fill) {
    if (auto r = t.fill(conn); !r) return r;
  } else {
    if (auto r = empty_kept(conn, t); !r) return r;
    if (auto r = conn.exec(t.build); !r) return r;
  }
  if (t.kept_by_connection()) return {};
  return conn.exec(fmt::format("UPDATE main.{} SET whole = 1", kept_mark_table(t)));
}

Result<bool> kept_stands(Connection& conn, const KeptTable& t) {
  if (t.stands_with) return t.stands_with(conn);
  auto stands = query_int64(conn, t.stands);
  if (!stands) return fail(stands.error());
  return stands->value_or(0) == 1;
}

// A table kept by the connection's own triggers: filled again where its stamp does not stand for
// the rows, then followed by this connection's triggers, made once its rows stand (the
// transaction that checked or filled them committed) and before this connection writes again.
Status make_kept_by_connection(Connection& conn, const KeptTable& t, bool afresh) {
  if (t.log) {
    // The connection's own log: its notes are of this connection's writes alone, which its
    // triggers see from the moment they are made, so it is never checked against anything. Nor
    // emptied, even made afresh: its readers count on a note's number never being handed out
    // twice on the connection, which a table emptied would start again from one.
    (void)afresh;
    if (auto r = make_kept_tables(conn, t); !r) return r;
    return make_connection_objects(conn, t.connection_triggers, needed_for(t));
  }
  if (auto r = make_kept_tables(conn, t); !r) return r;
  if (!afresh) {
    // Checked in a read of one state of the file, which holds no other writer back; the write
    // lock only when the rows must be made again.
    auto tx = Transaction::begin(conn, "BEGIN");
    if (!tx) return fail(tx.error());
    auto stands = kept_stands(conn, t);
    if (!stands) return fail(stands.error());
    if (*stands) {
      if (auto r = tx->commit(); !r) return r;
      return make_connection_objects(conn, t.connection_triggers, needed_for(t));
    }
  }
  auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  auto stands = afresh ? Result<bool>(false) : kept_stands(conn, t);
  if (!stands) return fail(stands.error());
  if (!*stands)
    if (auto r = afresh || t.repair.empty() ? fill_kept(conn, t) : conn.exec(t.repair); !r) return r;
  if (auto r = tx->commit(); !r) return r;
  return make_connection_objects(conn, t.connection_triggers, needed_for(t));
}

Status make_kept(Connection& conn, const KeptTable& t, bool afresh) {
  if (t.kept_by_connection()) return make_kept_by_connection(conn, t, afresh);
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
  // reader after it does. A log made afresh is whole once its triggers are made.
  if (*state != KeptState::whole && !t.log && kept_buildable(conn, t))
    if (auto r = fill_kept(conn, t); !r) return r;
  return tx->commit();
}

// How many triggers of the connection's it makes.
std::int64_t connection_trigger_count(const KeptTable& t) {
  constexpr std::string_view kHead = "CREATE TEMP TRIGGER ";
  std::int64_t n = 0;
  for (auto at = t.connection_triggers.find(kHead); at != std::string::npos;
       at = t.connection_triggers.find(kHead, at + kHead.size()))
    ++n;
  return n;
}

}  // namespace

Result<KeptState> kept_state(Connection& conn, const KeptTable& table) {
  auto there = kept_tables_there(conn, table);
  if (!there) return fail(there.error());
  if (!*there) return KeptState::missing;
  if (table.log && table.kept_by_connection())
    return kept_by_this_connection(conn, table) ? KeptState::whole : KeptState::missing;
  if (table.kept_by_connection()) {
    auto stands = kept_stands(conn, table);
    if (!stands) return fail(stands.error());
    return *stands ? KeptState::whole : KeptState::waiting;
  }
  auto same = stored_triggers_are(conn, kept_trigger_prefix(table), table.triggers);
  if (!same) return fail(same.error());
  if (!*same) return KeptState::missing;
  if (table.log) return KeptState::whole;
  auto whole = query_int64(conn, fmt::format("SELECT whole FROM main.{} WHERE id = 1", kept_mark_table(table)));
  if (!whole) return fail(whole.error());
  return whole->value_or(0) == 1 ? KeptState::whole : KeptState::waiting;
}

Status install_kept_table(Connection& conn, const KeptTable& table) { return make_kept(conn, table, false); }

Status install_kept_tables(Connection& conn, const KeptTables& tables) {
  Status first;
  for (const auto& t : tables.all())
    if (auto r = install_kept_table(conn, t); !r && t.required && first)
      first = fail(AppError::database(fmt::format("{}: {}", t.name, r.error().message)));
  return first;
}

namespace {

// Guards every database's list of builds: a notice adds to it and lets ended ones go while a
// waiter may be going through it.
std::mutex kept_builds_mutex;

Status recheck_kept(Connection& conn, const KeptTables& tables) {
  // Every table is looked at even when one before it fails: stopping there would leave the tables
  // after it reading another program's writes as if they had not happened, at every notice.
  // A log of the connection's own follows its writes alone, whatever another connection did.
  Status first;
  const auto keep = [&first](Status r) {
    if (!r && first) first = std::move(r);
  };
  for (const auto& t : tables.all()) {
    if (t.recheck)
      keep(t.recheck(conn));
    else if (t.kept_by_connection() && !t.log)
      keep(make_kept_by_connection(conn, t, false));
  }
  return first;
}

}  // namespace

Status recheck_kept_tables(Connection& conn, const KeptTables& tables) { return recheck_kept(conn, tables); }

Status reopen_kept_builds(Database& db, const KeptTables& tables) {
  Status first;
  for (const auto& t : tables.all()) {
    if (!t.notice_in_steps) continue;
    auto build = t.notice_in_steps(db);
    if (!build) {
      if (first) first = fail(AppError::other(fmt::format("{}: {}", t.name, build.error().message)));
      continue;
    }
    std::lock_guard g(kept_builds_mutex);
    std::erase_if(db.kept_builds_, [](const std::unique_ptr<KeptBuild>& b) { return b->ended(); });
    if (*build) db.kept_builds_.push_back(std::move(*build));
  }
  return first;
}

namespace {

// Whether the table has a look of its own at another connection's commit: a log of the
// connection's follows this connection's writes alone.
bool looks_at_notice(const KeptTable& t) {
  return t.notice_in_steps || t.recheck || (t.kept_by_connection() && !t.log);
}

std::unexpected<AppError> named(const KeptTable& t, const AppError& e) {
  return fail(AppError::other(fmt::format("{}: {}", t.name, e.message)));
}

// Its build, if it starts one, is answered for the caller to keep with the company.
using NoticeBuild = Result<std::unique_ptr<KeptBuild>>;

// Through its opening in steps for a notice.
NoticeBuild notice_in_steps(Database& db, const KeptTable& t) {
  auto build = t.notice_in_steps(db);
  if (!build) return named(t, build.error());
  return build;
}

// The table's look, in whatever transaction the caller holds: through its opening in steps where
// it has one for a notice, else its recheck.
NoticeBuild notice_look(Database& db, Connection& conn, const KeptTable& t) {
  if (t.notice_in_steps) return notice_in_steps(db, t);
  Status r = t.recheck ? t.recheck(conn) : make_kept_by_connection(conn, t, false);
  if (!r) return named(t, r.error());
  return nullptr;
}

}  // namespace

namespace {

// What notice_kept_tables does, each failure to `keep` and each build started to `keep_build`.
template <class Keep, class KeepBuild>
void notice_each(Database& db, const KeptTables& tables, const Keep& keep, const KeepBuild& keep_build) {
  for (const auto& t : tables.all()) {
    if (!t.notice_apart || !looks_at_notice(t)) continue;
    if (t.notice_in_steps) {
      // It takes the connection itself, for as long as its opening needs it.
      keep_build(notice_in_steps(db, t));
    } else {
      auto conn = db.lock();
      keep_build(notice_look(db, conn, t));
    }
  }
  auto conn = db.lock();
  // Inside the caller's own transaction nothing is made good: its reads see what it began with.
  if (conn.in_transaction()) return;
  std::vector<const KeptTable*> due;
  {
    // Most commits leave every table standing: told in a read, which holds no other writer back.
    auto tx = Transaction::begin(conn, "BEGIN");
    if (!tx) return keep(fail(tx.error()));
    for (const auto& t : tables.all()) {
      if (t.notice_apart || !looks_at_notice(t)) continue;
      auto state = kept_state(conn, t);
      // One that cannot be told is looked at in the write, which answers its failure.
      if (!state || *state != KeptState::whole) due.push_back(&t);
    }
    if (auto r = tx->commit(); !r) return keep(std::move(r));
  }
  if (!due.empty()) {
    // One commit for all of them: each costs a sync of the log on its own.
    auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
    if (!tx) {
      keep(fail(tx.error()));
    } else {
      for (const KeptTable* t : due) {
        {
          auto one = Transaction::begin(conn);
          if (!one) {
            keep(named(*t, one.error()));
            break;
          }
          auto build = notice_look(db, conn, *t);
          // Left as it was where its look failed part way: the savepoint is rolled back.
          if (build)
            if (auto r = one->commit(); !r) build = named(*t, r.error());
          keep_build(std::move(build));
        }
        if (!conn.in_transaction()) {
          // An error that ends the transaction (SQLite takes it back whole) took the others' with it.
          keep(fail(AppError::database(fmt::format("{}: the write of the notice was taken back", t->name))));
          break;
        }
      }
      if (conn.in_transaction())
        if (auto r = tx->commit(); !r)
          keep(fail(AppError::database(fmt::format("the notice's write: {}", r.error().message))));
    }
  }
  // Every table's own triggers, which the looks above make only where they find writes to make
  // good: one dropped or altered on this connection since is made again.
  for (const auto& t : tables.all())
    if (!t.notice_apart && looks_at_notice(t) && t.kept_by_connection())
      if (auto r = make_connection_objects(conn, t.connection_triggers, needed_for(t)); !r)
        keep(named(t, r.error()));
}

}  // namespace

Status notice_kept_tables(Database& db, const KeptTables& tables) {
  Status first;
  const auto keep = [&first](Status r) {
    if (!r && first) first = std::move(r);
  };
  // A build a look starts is kept with the company (even one whose write is then taken back: it
  // finds nothing to build and ends), once the connection is let go: a waiter for the builds
  // holds their list while a build it waits for may be waiting for the connection.
  std::vector<std::unique_ptr<KeptBuild>> started;
  const auto keep_build = [&](NoticeBuild build) {
    if (!build) return keep(fail(build.error()));
    if (*build) started.push_back(std::move(*build));
  };
  notice_each(db, tables, keep, keep_build);
  std::lock_guard g(kept_builds_mutex);
  std::erase_if(db.kept_builds_, [](const std::unique_ptr<KeptBuild>& b) { return b->ended(); });
  for (auto& build : started) db.kept_builds_.push_back(std::move(build));
  return first;
}

namespace {

// Filled by one statement over the whole books, and read by no first screen: while the totals
// are being built beside an opening, such a table is made (empty where it is not there) but left
// waiting, since on a large file its read was most of the opening (a second of entries grouped by
// day, say); the build fills it once the tables by account stand (at its end where the opening
// summed those itself: a fill then would hold the company's connection as its first screen
// asks), and a reader asking before then fills it first as it would any table waiting.
bool filled_after_accounts(const KeptTable& t) {
  return !t.required && !t.log && !t.kept_by_connection() && !t.open_in_steps && !t.fill && !t.build.empty();
}

// Made as install_kept_table makes it, but not filled: waiting.
Status make_kept_waiting(Connection& conn, const KeptTable& t) {
  auto state = kept_state(conn, t);
  if (!state) return fail(state.error());
  if (*state != KeptState::missing) return {};
  auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  state = kept_state(conn, t);
  if (!state) return fail(state.error());
  if (*state == KeptState::missing)
    if (auto r = make_kept_empty(conn, t); !r) return r;
  return tx->commit();
}

}  // namespace

void fill_kept_after_accounts(Connection& conn, const KeptTables& tables) {
  for (const auto& t : tables.all())
    if (filled_after_accounts(t)) (void)kept_table_ready(conn, t);
}

Status open_kept_tables(Database& db, const KeptTables& tables) {
  // Those built in steps first: the books are read through them, so one that cannot be had fails
  // the opening; and a table filled from them may then find them standing.
  for (const auto& t : tables.all()) {
    if (!t.open_in_steps) continue;
    auto build = t.open_in_steps(db);
    if (!build) return fail(AppError::other(fmt::format("{}: {}", t.name, build.error().message)));
    if (*build) {
      std::lock_guard g(kept_builds_mutex);
      db.kept_builds_.push_back(std::move(*build));
    }
  }
  // The rest as install_kept_tables makes them: only one the company cannot open without fails it.
  auto conn = db.lock();
  const bool totals_building = !month_totals_ready(conn);
  Status first;
  for (const auto& t : tables.all())
    if (!t.open_in_steps)
      if (auto r = totals_building && filled_after_accounts(t) ? make_kept_waiting(conn, t)
                                                                 : install_kept_table(conn, t);
          !r && t.required && first)
        first = fail(AppError::database(fmt::format("{}: {}", t.name, r.error().message)));
  return first;
}

Status wait_for_kept_builds(Database& db) {
  std::lock_guard g(kept_builds_mutex);
  Status first;
  for (const auto& build : db.kept_builds_)
    if (auto r = build->wait(); !r && first) first = std::move(r);
  return first;
}

Result<bool> builds_in_steps(Database& db, const KeptTable& table) {
  if (table.steps_over.empty() || !table.steps_from || db.file().empty()) return false;
  auto conn = db.lock();
  // Each bound alone, which SQLite reads from the ends of the table rather than every row.
  auto span = query_int64(conn, fmt::format("SELECT COALESCE((SELECT MAX(id) FROM main.{0}) - (SELECT MIN(id) FROM "
                                            "main.{0}) + 1, 0)",
                                            table.steps_over));
  if (!span) return fail(span.error());
  return span->value_or(0) >= table.steps_from();
}

Status for_each_key_range(Connection& conn, std::string_view table, std::int64_t ids, const std::function<bool()>& go,
                          const std::function<Status(std::int64_t, std::int64_t)>& step) {
  // Each bound alone, which SQLite reads from the ends of the table; asked together they are a
  // read of every row.
  auto bounds = query_one(conn, fmt::format("SELECT (SELECT MIN(id) FROM {0}), (SELECT MAX(id) FROM {0})", table),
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
    if (!go()) return fail(AppError::other("The build was stopped."));
    const std::int64_t to = hi - from < ids ? hi : from + ids - 1;
    if (auto r = step(from, to); !r) return r;
    if (to == hi) break;
    from = to + 1;
  }
  return {};
}

bool kept_by_this_connection(Connection& conn, const KeptTable& table) {
  if (!table.kept_by_connection()) return false;
  auto there = kept_tables_there(conn, table);
  if (!there || !*there) return false;
  auto n = query_int64(conn,
                       "SELECT COUNT(*) FROM temp.sqlite_master WHERE type = 'trigger' AND name LIKE ?1 ESCAPE '\\'",
                       literal_like_prefix(table.connection_prefix));
  return n && *n && **n == connection_trigger_count(table);
}

bool kept_table_ready(Connection& conn, const KeptTable& table) {
  // This connection's triggers keep it with every write it makes, and another connection's commit
  // is noticed before the next read (db/month_balances.h).
  if (table.kept_by_connection()) return kept_by_this_connection(conn, table);
  auto state = kept_state(conn, table);
  if (!state) return false;
  if (*state == KeptState::whole) return true;
  // A reader inside someone's transaction does not write.
  if (!sqlite3_get_autocommit(conn.raw()) || (!table.log && !kept_buildable(conn, table))) return false;
  if (!install_kept_table(conn, table)) return false;
  state = kept_state(conn, table);
  return state && *state == KeptState::whole;
}

void fill_waiting_kept_tables(Connection& conn, const KeptTables& tables) {
  for (const auto& t : tables.all())
    if (!t.kept_by_connection() && !t.log) (void)kept_table_ready(conn, t);
}

Status doubt_kept_table(Connection& conn, const KeptTable& table) {
  // One kept by the connection's triggers is doubted by its stamp alone; a log is no sum of what
  // was written, only a note of it, which the file's triggers make for every writer.
  if (table.kept_by_connection() || table.log) return {};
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

Status fill_kept_table(Connection& conn, const KeptTable& table) { return fill_kept(conn, table); }

Result<std::int64_t> kept_rows_held(Connection& conn, const KeptTable& table) {
  const std::string rows =
      table.kept_rows.empty() ? fmt::format("SELECT * FROM {}.{}", table.schema(), table.name) : table.kept_rows;
  auto n = query_int64(conn, fmt::format("SELECT COUNT(*) FROM ({})", rows));
  if (!n) return fail(n.error());
  return n->value_or(0);
}

Result<std::int64_t> kept_table_faults(Connection& conn, const KeptTable& table) {
  // A log holds what writes touched, which nothing in the books says afterwards.
  if (table.log) return 0;
  // Each side whole before the other is taken from it: either may be a compound of its own.
  auto n = query_int64(conn, fmt::format("SELECT (SELECT COUNT(*) FROM (SELECT * FROM ({0}) EXCEPT SELECT * FROM ({1}))) + "
                                         "(SELECT COUNT(*) FROM (SELECT * FROM ({1}) EXCEPT SELECT * FROM ({0})))",
                                         table.kept_rows, table.fresh_rows));
  if (!n) return fail(n.error());
  return n->value_or(0);
}

}  // namespace velquorn::db
