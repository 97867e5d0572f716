#include "db/month_balances.h"

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
#include "db/kept/month_totals.h"
#include "db/kept_engine.h"
#include "db/kept_tables.h"
#include "db/totals_build_steps.h"
#include "db/totals_triggers.h"

namespace velquorn::db {

namespace {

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

Status wait_for_month_totals(Database& db) { return wait_for_kept_builds(db); }

namespace {

const KeptTable& month_totals();

// The totals' own opening (kept_table.h: built in steps by key range): they stand, are made
// whole at once on a small file, or are marked and built beside the company's use. `opening`:
// the company's own opening rather than a look at another connection's commit.
Result<std::unique_ptr<KeptBuild>> open_month_totals(Database& db, bool opening) {
  auto conn = db.lock();
  if (auto r = conn.exec(kCheckedAt); !r) return fail(r.error());
  if (auto r = conn.exec(kept::kCreateBuild); !r) return fail(r.error());
  if (auto r = conn.exec(kept::kCreateAccountsBuilt); !r) return fail(r.error());
  const std::function<Status()> keep = [&]() -> Status {
    if (auto r = make_connection_objects(conn, month_totals().connection_triggers, "balances by month"); !r) return r;
    return note_checked(conn);
  };
  {
    auto tx = Transaction::begin(conn, "BEGIN");
    if (!tx) return fail(tx.error());
    auto found = kept::totals_found(conn, kept::Check::writes);
    if (!found) return fail(found.error());
    if (*found == kept::Found::ready || *found == kept::Found::building_here) {
      if (auto r = keep(); !r) return fail(r.error());
      if (auto r = tx->commit(); !r) return fail(r.error());
      return nullptr;
    }
  }
  // As in check_then: past the count, the totals by name are filled again from the months.
  const std::function<Status()> keep_doubting = [&]() -> Status {
    if (auto r = doubt_kept_tables(conn, program_kept_tables()); !r) return r;
    return keep();
  };
  const auto at_once = [&]() -> Result<std::unique_ptr<KeptBuild>> {
    if (auto r = kept::rebuild_now(conn, keep_doubting); !r) return fail(r.error());
    return nullptr;
  };
  auto in_steps = builds_in_steps(db, month_totals());
  if (!in_steps) return fail(in_steps.error());
  if (!*in_steps) return at_once();

  // Emptied and marked, in one commit: from here the company's own writes keep their changes in
  // the totals and the stamp, and the build adds the lines as they were at this commit, the
  // tables by account (which every first screen reads) first. Until then the readers sum lines.
  // Of the lines the opening reads only what the tables by account need, and only where several
  // readers share it (start_build): a read of every line by one reader is seconds, while every
  // first screen read alone from the lines is most of that again, each time it is asked. The
  // rest, and every line of a look at another connection's commit, are the build's. Where only
  // the count of writes is uneven and its triggers are this program's, the totals are not emptied
  // but marked, and the build checks their stamps against the lines first, the opening reading
  // no line at all.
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
      } else {
        // A count the file does not keep whole (a file of an earlier version, or one whose
        // triggers were dropped) says nothing: it is made whole and even from here, and the
        // build checks the stamps against the lines of this state, as it does past an uneven
        // count.
        if (auto r = kept::cover_line_writes(conn); !r) return fail(r.error());
      }
      // Even, yet the stamps lack what this program keeps in them: the check finds them unlike
      // the lines, and the build makes the totals again.
      if (!check) check = 0;
    }
    if (*found != kept::Found::must_build && !check) {
      if (auto r = keep_doubting(); !r) return fail(r.error());
      if (auto r = tx->commit(); !r) return fail(r.error());
      return nullptr;
    }
    if (!check) {
      if (auto r = kept::empty_kept_tables(conn); !r) return fail(r.error());
      if (auto r = kept::stamp_nothing(conn); !r) return fail(r.error());
    }
    if (auto r = conn.exec(fmt::format("INSERT OR REPLACE INTO perf_totals_build (id, token) VALUES (1, {})", token));
        !r)
      return fail(r.error());
    if (auto r = conn.exec("DELETE FROM perf_totals_accounts_built"); !r) return fail(r.error());
    if (auto r = keep_doubting(); !r) return fail(r.error());
    if (auto r = tx->commit(); !r) return fail(r.error());
  }
  if (auto build = kept::start_build(db, token, check, opening)) return build;
  // No second connection, or the build could not begin its read: made whole here instead.
  return at_once();
}

// Whether the totals stand for the lines as the caller's transaction sees the file, by the count
// of writes alone: what a reader of one state of the file can tell without reading a line.
Result<bool> month_totals_stand(Connection& conn) {
  auto found = kept::totals_found(conn, kept::Check::writes);
  if (!found) return fail(found.error());
  return *found == kept::Found::ready;
}

Status fill_month_totals(Connection& conn) { return rebuild_month_balances(conn); }

Status recheck_month_totals(Connection& conn) {
  return check_then(conn, [] { return Status{}; });
}

std::int64_t month_totals_steps_from() { return kept::build_in_steps_from(); }

// Each table of the totals as its rows count: a tag, up to four keys, the lines behind the row
// (where the table counts them) and its two sums, a row of nothing on both sides left out. Of
// `kept` the tables, else the same sums made afresh from the books, as the build makes them.
std::string totals_rows(bool kept) {
  struct Part {
    std::string_view tag, kept, fresh;
  };
  // The lines whose entry is there, with the cents of each side.
  constexpr std::string_view kLines =
      "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id";
  const std::string d = "COALESCE(SUM(vq_cents(jel.debit_amount)), 0)";
  const std::string c = "COALESCE(SUM(vq_cents(jel.credit_amount)), 0)";
  const std::string dims = "COALESCE(jel.class_id, 0), COALESCE(jel.location_id, 0)";
  const std::string names = "COALESCE(NULLIF(je.source_type, ''), 'manual'), COALESCE(je.customer_id, 0), "
                            "COALESCE(je.vendor_id, 0)";
  const std::string some = " WHERE lines != 0 OR debit_cents != 0 OR credit_cents != 0";
  const std::string some_cents = " WHERE debit_cents != 0 OR credit_cents != 0";
  const std::string fresh_some_cents = fmt::format(" HAVING {} != 0 OR {} != 0", d, c);
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"SELECT 'account_months', account_id, month, NULL, NULL, NULL, debit_cents, credit_cents "
       "FROM perf_account_months" + some_cents,
       fmt::format("SELECT 'account_months', jel.account_id, substr(je.entry_date, 1, 7), NULL, NULL, NULL, {}, {} {} "
                   "GROUP BY 2, 3{}", d, c, kLines, fresh_some_cents)},
      {"SELECT 'dimension_days', day, account_id, class_id, location_id, lines, debit_cents, credit_cents "
       "FROM perf_dimension_days" + some,
       fmt::format("SELECT 'dimension_days', je.entry_date, jel.account_id, {}, COUNT(*), {}, {} {} GROUP BY 2, 3, 4, 5",
                   dims, d, c, kLines)},
      {"SELECT 'dimension_months', month, account_id, class_id, location_id, lines, debit_cents, credit_cents "
       "FROM perf_dimension_months" + some,
       fmt::format("SELECT 'dimension_months', substr(je.entry_date, 1, 7), jel.account_id, {}, COUNT(*), {}, {} {} "
                   "GROUP BY 2, 3, 4, 5",
                   dims, d, c, kLines)},
      {"SELECT 'dimension_totals', account_id, class_id, location_id, NULL, lines, debit_cents, credit_cents "
       "FROM perf_dimension_totals" + some,
       fmt::format("SELECT 'dimension_totals', jel.account_id, {}, NULL, COUNT(*), {}, {} {} GROUP BY 2, 3, 4", dims,
                   d, c, kLines)},
      {"SELECT 'account_day_lines', day, account_id, NULL, NULL, lines, debit_cents, credit_cents "
       "FROM perf_account_day_lines" + some,
       fmt::format("SELECT 'account_day_lines', je.entry_date, jel.account_id, NULL, NULL, COUNT(*), {}, {} {} "
                   "GROUP BY 2, 3",
                   d, c, kLines)},
      {"SELECT 'party_days', day, source, customer_id, vendor_id, lines, debit_cents, credit_cents "
       "FROM perf_party_days" + some,
       fmt::format("SELECT 'party_days', je.entry_date, {}, COUNT(*), {}, {} {} GROUP BY 2, 3, 4, 5", names, d, c,
                   kLines)},
      {"SELECT 'party_months', month, source, customer_id, vendor_id, lines, debit_cents, credit_cents "
       "FROM perf_party_months" + some,
       fmt::format("SELECT 'party_months', substr(je.entry_date, 1, 7), {}, COUNT(*), {}, {} {} GROUP BY 2, 3, 4, 5",
                   names, d, c, kLines)},
      {"SELECT 'worksheet_days', account_id, day, reconciliation_id, NULL, lines, deposit_cents, payment_cents "
       "FROM perf_worksheet_days WHERE lines != 0 OR deposit_cents != 0 OR payment_cents != 0",
       "SELECT * FROM (WITH w (account_id, day, holder, lines, deposits, payments) AS (" VQ_WORKSHEET_DAYS("", "true")
       ") SELECT 'worksheet_days', account_id, day, holder, NULL, lines, deposits, payments FROM w)"},
  };
  std::string sql;
  for (const auto& [held, fresh] : parts) {
    if (!sql.empty()) sql += " UNION ALL ";
    sql += kept ? held : fresh;
  }
  return sql;
}

const KeptTable& month_totals() {
  static const KeptTable table = [] {
    KeptTable t;
    const auto all = kept::kept_tables();
    t.name = std::string(all.front().table);
    for (const auto& k : all) {
      t.create += kept::create_sql(k, kept::main_name(k)) + "; ";
      if (k.table != all.front().table) t.also.emplace_back(k.table);
    }
    t.create += fmt::format("{}; {}; {}", kept::kCreateStamp, kept::kCreateBuild, kept::kCreateAccountsBuilt);
    t.watches = {{"journal_entry_lines", "id, journal_entry_id, account_id, debit_amount, credit_amount, class_id, "
                                         "location_id"},
                 {"journal_entries", "id, entry_date, source_type, customer_id, vendor_id"},
                 {"bank_reconciliation_items", "id, reconciliation_id, journal_entry_line_id"}};
    t.connection_triggers = fmt::format("{} {} {}; {}", kept::stamp_triggers(), kept::worksheet_triggers(),
                                        kept::party_trigger(), kept::worksheet_stamp_triggers());
    t.connection_prefix = "vq_totals_";
    t.stands_with = month_totals_stand;
    t.fill = fill_month_totals;
    t.recheck = recheck_month_totals;
    t.steps_over = "journal_entry_lines";
    t.steps_from = month_totals_steps_from;
    t.open_in_steps = [](Database& db) { return open_month_totals(db, true); };
    // Another program's lines are summed again as at the opening: beside the company's use on a
    // large file (the stamps checked against the lines there first), at once on a small one.
    t.notice_in_steps = [](Database& db) { return open_month_totals(db, false); };
    // Its build beside the company's use begins its read of the lines on a connection of its own
    // once the totals are marked: the mark must be committed by then.
    t.notice_apart = true;
    t.kept_rows = totals_rows(true);
    t.fresh_rows = totals_rows(false);
    t.kept_by_posting = true;
    return t;
  }();
  return table;
}

}  // namespace

void register_month_totals_kept_tables(KeptTables& tables) { tables.add(month_totals()); }

namespace {

// Whether another connection has committed since this one last looked (SQLite's data_version
// against the one noted then); false for a connection that never looked (one not opened as a
// company), which has nothing to keep.
Result<bool> committed_since_check(Connection& conn) {
  auto version = one_row(query_int64(conn, "PRAGMA data_version"));
  if (!version) return fail(version.error());
  // A look that failed left NULL, which no version equals: the next command looks again.
  auto checked = query_int64(conn, "SELECT COALESCE(data_version, -1) FROM temp.vq_stamp_checked");
  if (!checked) return false;
  // No other connection has committed since the last check, and this one keeps the stamp itself.
  return !(*checked && **checked == *version);
}

}  // namespace

Status check_month_balances(Connection& conn) {
  auto since = committed_since_check(conn);
  if (!since) return fail(since.error());
  if (!*since) return {};
  // The tables kept by this connection's triggers or by its posting (the totals, the documents'
  // settled dates, the register's payees), which another program's writes pass by.
  if (auto r = recheck_kept_tables(conn, program_kept_tables()); !r) return r;
  return note_checked(conn);
}

bool outside_writes_to_notice(Connection& held) {
  // Inside a transaction of this thread the check could not rebuild; the caller's own reads see
  // what its transaction began with anyway.
  if (held.in_transaction()) return false;
  auto since = committed_since_check(held);
  return !since || *since;
}

void notice_outside_writes(Database& db) {
  {
    auto c = db.lock();
    if (c.in_transaction()) return;
    auto since = committed_since_check(c);
    if (!since) {
      error_log::write("month totals not checked for another program's writes: " + since.error().message);
      return;
    }
    if (!*since) return;
  }
  // The tables built in steps look again as their opening does, so that a change too large to
  // make good at once (thousands of lines, the rows of a bank account moved) is built beside the
  // company's use, the reports reading the lines meanwhile, instead of before this command; what
  // the others' notes name is made good in one write for them all.
  Status noticed = notice_kept_tables(db, program_kept_tables());
  auto c = db.lock();
  if (c.in_transaction()) return;
  // Noted as looked at only where every table was: a failure is logged and looked at again at
  // the next command (a table's own opening may have noted it meanwhile).
  if (noticed) {
    if (auto r = note_checked(c); !r) noticed = r;
  } else {
    (void)c.exec("UPDATE temp.vq_stamp_checked SET data_version = NULL");
  }
  if (!noticed) error_log::write("kept tables not checked for another program's writes: " + noticed.error().message);
}

}  // namespace velquorn::db
