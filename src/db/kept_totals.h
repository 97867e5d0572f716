#pragma once
// The tables of totals kept from the lines (db/month_balances.h), as the code that makes, checks
// and builds them sees them: what each table is and how it is summed from the lines, the marks of
// a build under way, and the rebuild from one read of the lines. Not for the services, which ask
// month_balances.h whether the totals are ready.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::db {

class Connection;

namespace kept {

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

// The list, in the order the tables are made.
std::span<const KeptTotals> kept_tables();

// The lines a bank reconciliation's worksheet lists (those with an amount) of the lines chosen by
// `where`, by account, day and the reconciliation that holds them (0 for none), counted and with
// the cents of each side; each figure `sign` times. The worksheet days' table is read with it, and
// its triggers (db/totals_triggers.cpp) move it.
#define VQ_WORKSHEET_DAYS(sign, where)                                                                  \
  "SELECT account_id, day, holder, " sign "COUNT(*), " sign "COALESCE(SUM(CASE WHEN d >= 0 THEN d END), 0), " \
  sign "COALESCE(SUM(CASE WHEN d < 0 THEN -d END), 0) FROM (SELECT jel.account_id AS account_id, "         \
  "je.entry_date AS day, COALESCE(ri.reconciliation_id, 0) AS holder, "                                  \
  "vq_cents(jel.debit_amount - jel.credit_amount) AS d FROM journal_entry_lines jel "                    \
  "JOIN journal_entries je ON je.id = jel.journal_entry_id "                                             \
  "LEFT JOIN bank_reconciliation_items ri ON ri.journal_entry_line_id = jel.id "                         \
  "WHERE " where " AND (jel.debit_amount - jel.credit_amount) IS NOT NULL) WHERE true GROUP BY 1, 2, 3"

// The one read of the lines: their sums by day, account, class and location (0 for none), and
// the lines whose entry is not there (`dated` 0, day '') apart. `lines` sums the lines whose ids
// run from ?1 through ?2; the sums of two ranges with the same key add up.
struct FinestSums {
  std::string_view create;
  std::string_view lines;
};
extern const FinestSums kFinestSums;

std::string main_name(const KeptTotals& t);
// A build's sums before they are added: a temp table of its own connection, under another name
// so that no unqualified name there finds it instead of main's.
std::string staged_name(const KeptTotals& t);
inline constexpr std::string_view kStagedFinest = "temp.vq_build_finest";
std::string create_sql(const KeptTotals& t, const std::string& name);
std::string finest_sql(std::string_view text, std::string_view name);

using NameOf = std::string (*)(const KeptTotals&);
using Which = bool (*)(const KeptTotals&);

// Fills each kept table of a set that `which` takes, named by `name_of`, from the finest sums in
// `finest`: the tables are empty and in the order of kept_tables(), but for those read from their
// own lines (read_own_lines), which are read first.
Status derive_kept(Connection& conn, std::string_view finest, NameOf name_of, Which which);

// Adds to each kept table of a set that `which` takes and that reads its own sums from the lines
// (`derive` empty), named by `name_of`, the sums of the lines whose ids run from `from` through `to`.
Status read_own_lines(Connection& conn, NameOf name_of, Which which, std::int64_t from, std::int64_t to);

// While this table has its row the totals, their stamp and the accounts' running balances are
// being built: nothing reads them. The token names the build, so that a build whose mark is gone
// (a rebuild made the totals whole meanwhile) or was set again (another build started) adds
// nothing.
inline constexpr std::string_view kCreateBuild =
    "CREATE TABLE IF NOT EXISTS perf_totals_build (id INTEGER PRIMARY KEY CHECK (id = 1), token INTEGER NOT NULL)";
inline constexpr std::string_view kReady = "SELECT NOT EXISTS (SELECT 1 FROM perf_totals_build)";
// The build whose sums by account and day, and by account and month, are already added: those
// two tables are read from then, the rest only once the build's mark is cleared. A table of its
// own, so that the mark's table stays as a program that does not know it reads it.
inline constexpr std::string_view kCreateAccountsBuilt =
    "CREATE TABLE IF NOT EXISTS perf_totals_accounts_built (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "token INTEGER NOT NULL)";
inline constexpr std::string_view kAccountsReady =
    "SELECT NOT EXISTS (SELECT 1 FROM perf_totals_build b WHERE NOT EXISTS "
    "(SELECT 1 FROM perf_totals_accounts_built a WHERE a.token = b.token))";
// The tables by account (perf_account_day_lines, perf_account_months), added ahead of the others.
bool by_account(const KeptTotals& t);

// What the totals also set: every account's running balance, from its months.
inline constexpr std::string_view kBalancesFromMonths =
    "UPDATE accounts SET current_balance = vq_amount(COALESCE((SELECT SUM(debit_cents) - SUM(credit_cents) "
    "FROM perf_account_months m WHERE m.account_id = accounts.id), 0))";

// Each kept table made where it is missing and emptied, in the caller's transaction. Their pages
// are let go without being overwritten: what they held is sums of lines the file still holds, and
// overwriting them wrote every page of a large file's tables again (most of an opening's time).
Status empty_kept_tables(Connection& conn);
// The same for the tables `which` takes alone.
Status empty_kept_tables(Connection& conn, Which which);

// The totals, the running balances and the stamp made again from the lines, in the caller's
// transaction.
Status rebuild_all(Connection& conn);

enum class Found { ready, building_here, must_build, must_check };

// How far totals_found looks: `writes`, the count of writes alone (lines_stamp.h), in a read of
// the file; `lines`, where the count cannot tell, the stamps against the lines too, in a write
// transaction (totals that agree with the lines have their count set even there).
enum class Check { writes, lines };

// What the file holds, in the caller's transaction: totals that stand for the lines, totals this
// program is building, totals to make again (missing, without a stamp, with a stamp that differs,
// or a build left unfinished), or (`Check::writes` only) totals whose count of writes cannot tell
// without the lines being read.
Result<Found> totals_found(Connection& conn, Check check);

// How many times this process has checked the stamps against the lines (each reads every line).
std::int64_t stamp_checks_made();

// Whether both stamps agree with the lines and items as the caller's transaction sees them (a
// read of every line and entry).
Result<bool> stamps_match_lines(Connection& conn);

// The totals made again from the lines in one transaction of the caller's connection (a small
// file, a file without a second connection, or a build in steps that could not finish), then
// `after` in the same transaction.
Status rebuild_now(Connection& conn, const std::function<Status()>& after);

}  // namespace kept
}  // namespace velquorn::db
