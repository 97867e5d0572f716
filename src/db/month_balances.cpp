#include "db/month_balances.h"

#include <sqlite3.h>

#include <functional>
#include <string>

#include <fmt/format.h>

#include "common/error_log.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/connection_objects.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/kept_totals.h"
#include "db/lines_stamp.h"
#include "db/month_totals_build.h"
#include "db/one_row.h"
#include "db/kept_engine.h"
#include "db/kept_tables.h"
#include "db/register_payees.h"
#include "db/totals_build_steps.h"
#include "db/totals_triggers.h"

namespace velquorn::db {

namespace {

void amount_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_double(ctx, amount_of(sqlite3_value_int64(argv[0])));
}

void cents_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  if (auto c = line_cents(sqlite3_value_double(argv[0]))) sqlite3_result_int64(ctx, *c);
  else sqlite3_result_null(ctx);
}

// The connection's own triggers that keep the stamp, and the totals a write can move without
// posting.
Status keep_stamp(Connection& conn) {
  static const std::string kAll = fmt::format("{} {} {}; {}", kept::stamp_triggers(), kept::worksheet_triggers(),
                                              kept::party_trigger(), kept::worksheet_stamp_triggers());
  return make_connection_objects(conn, kAll, "balances by month");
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

// Checks the count of writes in a read of one state of the file, which takes no lock from other
// writers and reads no line; only when it cannot tell is the write lock taken and the stamp
// checked against the lines, and the totals made again where it differs (totals without a stamp
// were left by a program that kept none: nothing says which lines they cover, so they are made
// again like missing ones). Then `after`, in the same transaction.
template <class After>
Status check_then(Connection& conn, After after) {
  {
    auto tx = Transaction::begin(conn, "BEGIN");
    if (!tx) return fail(tx.error());
    auto found = kept::totals_found(conn, kept::Check::writes);
    if (!found) return fail(found.error());
    if (*found == kept::Found::ready || *found == kept::Found::building_here) {
      if (auto r = after(); !r) return r;
      return tx->commit();
    }
  }
  // Writes the count did not see may have been made by a writer that kept the totals by name
  // wrong (one that replaces a line in place, say): those are filled again from the months.
  return kept::rebuild_now(conn, [&]() -> Status {
    if (auto r = doubt_kept_tables(conn, program_kept_tables()); !r) return r;
    return after();
  });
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
  return sqlite3_create_function_v2(conn, "vq_mark", -1, kFlags, nullptr, kept::mark_function, nullptr, nullptr,
                                    nullptr);
}

Status rebuild_month_balances(Connection& conn) {
  if (auto r = conn.exec(kept::kCreateStamp); !r) return r;
  return kept::rebuild_all(conn);
}

bool month_totals_ready(Connection& conn) {
  auto ready = query_int64(conn, kept::kReady);
  return ready && *ready && **ready == 1;
}

bool account_totals_ready(Connection& conn) {
  auto ready = query_int64(conn, kept::kAccountsReady);
  // A file without the table (written by a program that does not keep it) has only the mark.
  if (!ready) return month_totals_ready(conn);
  return *ready && **ready == 1;
}

Status wait_for_month_totals(Database& db) {
  if (!db.totals_build_) return {};
  return db.totals_build_->wait();
}

Status ensure_month_balances(Database& db) {
  auto conn = db.lock();
  if (auto r = conn.exec(kCheckedAt); !r) return r;
  if (auto r = conn.exec(kept::kCreateBuild); !r) return r;
  if (auto r = conn.exec(kept::kCreateAccountsBuilt); !r) return r;
  const std::function<Status()> keep = [&]() -> Status {
    if (auto r = keep_stamp(conn); !r) return r;
    return note_checked(conn);
  };
  {
    auto tx = Transaction::begin(conn, "BEGIN");
    if (!tx) return fail(tx.error());
    auto found = kept::totals_found(conn, kept::Check::writes);
    if (!found) return fail(found.error());
    if (*found == kept::Found::ready || *found == kept::Found::building_here) {
      if (auto r = keep(); !r) return r;
      return tx->commit();
    }
  }
  // As in check_then: past the count, the totals by name are filled again from the months.
  const std::function<Status()> keep_doubting = [&]() -> Status {
    if (auto r = doubt_kept_tables(conn, program_kept_tables()); !r) return r;
    return keep();
  };
  // Each bound alone, which SQLite reads from the ends of the table rather than every row.
  auto span = query_int64(
      conn, "SELECT COALESCE((SELECT MAX(id) FROM journal_entry_lines) - (SELECT MIN(id) FROM journal_entry_lines) + 1, 0)");
  if (!span) return fail(span.error());
  if (db.file().empty() || span->value_or(0) < kept::build_in_steps_from()) return kept::rebuild_now(conn, keep_doubting);

  // Emptied and marked, in one commit: from here the company's own writes keep their changes in
  // the totals and the stamp, and the build adds the lines as they were at this commit. The
  // tables by account, which every first screen reads, are made in the same commit (one read of
  // the lines, as a first screen reading lines would make anyway), the rest beside the company's
  // use. Where only the count of writes is uneven and its triggers are this program's, the
  // totals are not emptied but marked, and the build checks their stamps against the lines
  // first (a read of every line and entry, which the opening does not wait for).
  const std::int64_t token = kept::new_build_token();
  std::optional<std::int64_t> check;
  {
    auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
    if (!tx) return fail(tx.error());
    auto found = kept::totals_found(conn, kept::Check::writes);
    if (!found) return fail(found.error());
    if (*found == kept::Found::must_check) {
      auto counted = kept::line_writes_kept(conn);
      if (!counted) return fail(counted.error());
      if (*counted) {
        auto uncounted = query_int64(conn, "SELECT writes - covered FROM perf_line_writes WHERE id = 1");
        if (!uncounted) return fail(uncounted.error());
        if (*uncounted) check = **uncounted;
      }
      if (!check) found = kept::totals_found(conn, kept::Check::lines);
      if (!found) return fail(found.error());
    }
    if (*found != kept::Found::must_build && !check) {
      if (auto r = keep_doubting(); !r) return r;
      return tx->commit();
    }
    if (check) {
      if (auto r = kept::empty_kept_tables(conn, kept::by_account); !r) return r;
    } else {
      if (auto r = kept::empty_kept_tables(conn); !r) return r;
      if (auto r = kept::stamp_nothing(conn); !r) return r;
    }
    if (auto r = conn.exec(fmt::format("INSERT OR REPLACE INTO perf_totals_build (id, token) VALUES (1, {})", token));
        !r)
      return r;
    if (auto r = kept::add_account_totals(conn); !r) return r;
    if (auto r = db::execute(conn, "INSERT OR REPLACE INTO perf_totals_accounts_built (id, token) VALUES (1, ?1)",
                             token);
        !r)
      return r;
    if (auto r = keep_doubting(); !r) return r;
    if (auto r = tx->commit(); !r) return r;
  }
  db.totals_build_ = kept::start_build(db, token, check);
  if (db.totals_build_) return {};
  // No second connection, or the build could not begin its read: made whole here instead.
  return kept::rebuild_now(conn, keep_doubting);
}

Status check_month_balances(Connection& conn) {
  auto version = one_row(query_int64(conn, "PRAGMA data_version"));
  if (!version) return fail(version.error());
  auto checked = query_int64(conn, "SELECT data_version FROM temp.vq_stamp_checked");
  // A connection that never checked (one not opened as a company) has nothing to keep.
  if (!checked) return {};
  // No other connection has committed since the last check, and this one keeps the stamp itself.
  if (*checked && **checked == *version) return {};
  // The tables kept by this connection's triggers (the documents' settled dates), which another
  // program's writes leave the same way.
  if (auto r = recheck_kept_tables(conn, program_kept_tables()); !r) return r;
  // The payees a register's sort reads, which another program's writes leave the same way.
  if (auto r = keep_register_payees(conn); !r) return r;
  return check_then(conn, [&] { return note_checked(conn); });
}

void notice_outside_writes(Database& db) {
  auto c = db.lock();
  // Inside a transaction of this thread the check could not rebuild; the caller's own reads see
  // what its transaction began with anyway.
  if (c.in_transaction()) return;
  if (auto checked = check_month_balances(c); !checked)
    error_log::write("month totals not checked for another program's writes: " + checked.error().message);
}

}  // namespace velquorn::db
