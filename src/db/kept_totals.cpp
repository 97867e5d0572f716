#include "db/kept_totals.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/lines_stamp.h"
#include "db/month_totals_build.h"
#include "db/one_row.h"

namespace velquorn::db::kept {

namespace {

std::atomic<std::int64_t> stamp_checks{0};

constexpr KeptTotals kTables[] = {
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
    // By day and account with the number of lines behind each row: a summary by date reads the
    // accounts of each day it covers, and shows a day while any line is in it, also one whose
    // lines net to nothing; a balance on a date inside a month reads the days of its month. Ahead
    // of the months, which are made from it.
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
    // And over every date: a summary of all the books reads one row per key, not one per month. A
    // line whose entry is not there (which no date holds, and which only another program's write
    // can leave) counts nowhere, as in the months and in every report that reads the lines.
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
     "SELECT account_id, class_id, location_id, SUM(lines), SUM(debit_cents), SUM(credit_cents) "
     "FROM {dimension_months} GROUP BY 1, 2, 3"},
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

}  // namespace

std::span<const KeptTotals> kept_tables() { return kTables; }

extern const FinestSums kFinestSums{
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
std::string staged_name(const KeptTotals& t) { return fmt::format("temp.vq_build_{}", t.table); }
std::string create_sql(const KeptTotals& t, const std::string& name) {
  return fmt::format(fmt::runtime(t.create), fmt::arg("name", name));
}
std::string finest_sql(std::string_view text, std::string_view name) {
  return fmt::format(fmt::runtime(text), fmt::arg("name", name));
}

Status derive_kept(Connection& conn, std::string_view finest, NameOf name_of, Which which) {
  const auto named = [&](std::string_view table) {
    for (const auto& t : kept_tables())
      if (t.table == table) return name_of(t);
    return std::string(table);
  };
  const std::string account_days = named("perf_account_day_lines");
  const std::string dimension_months = named("perf_dimension_months");
  const std::string party_days = named("perf_party_days");
  for (const auto& t : kept_tables()) {
    if (!which(t) || t.derive.empty()) continue;
    const std::string from =
        fmt::format(fmt::runtime(t.derive), fmt::arg("finest", finest), fmt::arg("account_days", account_days),
                    fmt::arg("dimension_months", dimension_months), fmt::arg("party_days", party_days));
    if (auto r = conn.exec(fmt::format("INSERT INTO {} ({}) {}", name_of(t), t.columns, from)); !r) return r;
  }
  return {};
}

Status read_own_lines(Connection& conn, NameOf name_of, Which which, std::int64_t from, std::int64_t to) {
  for (const auto& t : kept_tables()) {
    if (!which(t) || !t.derive.empty()) continue;
    if (auto r = db::execute(conn, fmt::format("INSERT INTO {} ({}) {} ON CONFLICT ({}) DO UPDATE SET {}", name_of(t),
                                               t.columns, t.lines, t.keys, t.adds),
                             from, to);
        !r)
      return r;
  }
  return {};
}

constexpr std::string_view kAccountTables[] = {"perf_account_day_lines", "perf_account_months"};
bool by_account(const KeptTotals& t) {
  return std::ranges::find(kAccountTables, t.table) != std::end(kAccountTables);
}

Status empty_kept_tables(Connection& conn) { return empty_kept_tables(conn, [](const KeptTotals&) { return true; }); }

Status empty_kept_tables(Connection& conn, Which which) {
  auto wiping = query_int64(conn, "PRAGMA main.secure_delete");
  if (!wiping) return fail(wiping.error());
  const std::int64_t was = wiping->value_or(0);
  if (auto r = conn.exec("PRAGMA main.secure_delete = 0"); !r) return r;
  // The days by account an earlier build kept without their line counts, which this one keeps in
  // perf_account_day_lines alone: dropped rather than left behind the books, so that a build that
  // still reads it finds it missing and makes its totals again.
  Status emptied = conn.exec("DROP TABLE IF EXISTS main.perf_account_days");
  for (const auto& t : kept_tables()) {
    if (!which(t)) continue;
    if (emptied) emptied = conn.exec(create_sql(t, main_name(t)));
    if (emptied) emptied = conn.exec(fmt::format("DELETE FROM {}", main_name(t)));
  }
  // The connection wipes what it deletes again, as it did, also where the emptying failed.
  auto back = conn.exec(fmt::format("PRAGMA main.secure_delete = {}", was == 2 ? "FAST" : was ? "1" : "0"));
  if (!emptied) return emptied;
  return back;
}

Status rebuild_all(Connection& conn) {
  if (auto r = empty_kept_tables(conn); !r) return r;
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
  return stamp_from_lines(conn);
}

std::int64_t stamp_checks_made() { return stamp_checks.load(); }

Result<bool> stamps_match_lines(Connection& conn) {
  stamp_checks.fetch_add(1);
  auto stored = read_stamp(conn, kStoredStamp);
  if (!stored) return fail(stored.error());
  auto fresh = read_stamp(conn, kFreshStamp);
  if (!fresh) return fail(fresh.error());
  if (!*stored || !*fresh || **stored != **fresh) return false;
  return worksheet_stamp_matches(conn);
}

Result<Found> totals_found(Connection& conn, Check check) {
  std::string names = "'perf_lines_stamp'";
  for (const auto& t : kept_tables()) names += fmt::format(", '{}'", t.table);
  auto present = query_int64(
      conn, fmt::format("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ({})", names));
  if (!present) return fail(present.error());
  if (present->value_or(0) < static_cast<std::int64_t>(kept_tables().size()) + 1) return Found::must_build;
  auto token = query_int64(conn, "SELECT token FROM perf_totals_build WHERE id = 1");
  if (!token) return fail(token.error());
  if (*token) return is_live(**token) ? Found::building_here : Found::must_build;
  auto has_days = query_int64(conn, kStampHasDays);
  if (!has_days) return fail(has_days.error());
  if (has_days->value_or(0) != kStampPairs) return Found::must_build;
  auto covered = line_writes_covered(conn);
  if (!covered) return fail(covered.error());
  if (*covered) return Found::ready;
  if (check == Check::writes) return Found::must_check;
  auto matches = stamps_match_lines(conn);
  if (!matches) return fail(matches.error());
  if (!*matches) return Found::must_build;
  // Every write was kept with the stamps after all (a program that keeps them but not the count,
  // or a file that has no count yet): the writes are counted from here.
  if (auto r = cover_line_writes(conn); !r) return fail(r.error());
  return Found::ready;
}

Status rebuild_now(Connection& conn, const std::function<Status()>& after) {
  auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  auto found = totals_found(conn, Check::lines);
  if (!found) return fail(found.error());
  if (*found == Found::must_build) {
    if (auto r = conn.exec(kCreateStamp); !r) return r;
    if (auto r = rebuild_all(conn); !r) return r;
  }
  if (auto r = after(); !r) return r;
  return tx->commit();
}

}  // namespace velquorn::db::kept
