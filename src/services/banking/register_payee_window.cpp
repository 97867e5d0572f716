#include "services/banking/register_payee_window.h"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "db/register_payees.h"
#include "models/row_read.h"
#include "services/banking/register_kept.h"
#include "services/banking/register_shown_window.h"

namespace velquorn::bank_register_service {

bool payee_window(const models::RegisterWindowRequest& r) {
  return r.sort == "payee" && r.show == "all" && unicode::trim_white_space(r.search.value_or("")).empty() &&
         r.from.value_or("").empty() && r.to.value_or("").empty();
}

bool shown_payee_window(const models::RegisterWindowRequest& r) {
  if (r.sort != "payee" || payee_window(r)) return false;
  models::RegisterWindowRequest by_date = r;
  by_date.sort = "date";
  return shown_window(by_date);
}

namespace {

constexpr std::string_view kKeptRows = "perf_register_payees";
// The index's own order within a payee: the register's, newest first.
constexpr std::string_view kPayeeTiesNewestFirst =
    "p.entry_date DESC, p.entry_id DESC, p.line_order DESC, p.line_id DESC";
// The line and its entry, which a filter tests. Cross joins keep the rows' index the outer walk.
constexpr std::string_view kLineAndEntry =
    " CROSS JOIN journal_entry_lines jel ON jel.id = p.line_id CROSS JOIN journal_entries je "
    "ON je.id = jel.journal_entry_id";

// Which rows `p` (kept or made afresh) a window keeps: the account's (?1), between its dates (?8
// and ?9, each only when given: a bound left out lets SQLite read a span of days by the day index
// when that is cheaper), under its filter.
struct Keeps {
  std::string from, to;
  std::string filter;

  std::string joins() const { return filter.empty() ? std::string() : std::string(kLineAndEntry); }
  // With `less_noted`, the kept rows less the lines another connection's commit left noted.
  std::string where(bool less_noted) const {
    std::string w = "p.account_id = ?1";
    if (!from.empty()) w += " AND p.entry_date >= ?8";
    if (!to.empty()) w += " AND p.entry_date <= ?9";
    w += filter;
    if (less_noted) w += fmt::format(" AND p.line_id NOT IN ({})", db::noted_payee_rows().left_out);
    return w;
  }
  // The kept rows a window walks, with the line and entry its filter reads.
  std::string kept(bool less_noted) const {
    return fmt::format("perf_register_payees p{} WHERE {}", joins(), where(less_noted));
  }
};

// Prepares `sql`, binds `args` to ?1, ?2, ... and the dates `keeps` gives, and maps every row.
template <class Map, class... A>
auto read_kept(db::Connection& c, const std::string& sql, const Keeps& keeps, Map map, const A&... args)
    -> decltype(db::query_all(c, sql, map, args...)) {
  auto st = c.prepare(sql);
  if (!st) return fail(std::move(st.error()));
  st->bind_all(args...);
  if (!keeps.from.empty()) st->bind(8, keeps.from);
  if (!keeps.to.empty()) st->bind(9, keeps.to);
  return db::read_all(*st, map);
}

const auto id_of = [](const db::Statement& st) { return st.get_int64(0); };

template <class... A>
Result<std::int64_t> count_kept(db::Connection& c, const std::string& sql, const Keeps& keeps, const A&... args) {
  auto n = read_kept(c, sql, keeps, id_of, args...);
  if (!n) return fail(n.error());
  return n->empty() ? 0 : n->front();
}

// The columns a window's order reads.
constexpr std::string_view kKeys = "p.line_id, p.payee, p.entry_date, p.entry_id, p.line_order";

// The rows made afresh for the lines another connection's commit left noted, as `fresh`.
std::string fresh_rows() {
  return fmt::format("WITH fresh (line_id, account_id, payee, entry_date, entry_id, line_order, net_cents) AS ({}) ",
                     db::noted_payee_rows().fresh);
}

// Line ids as a JSON array, which a statement reads through json_each.
std::string id_list(const std::vector<std::int64_t>& ids) {
  std::string listed = "[";
  for (const auto id : ids) listed += (listed.size() > 1 ? "," : "") + std::to_string(id);
  return listed + "]";
}

// `limit` line ids of the kept rows `keeps` keeps (less the noted lines with `less_noted`) from
// `offset` on, in payee order going up or down, each payee's lines newest first.
Result<std::vector<std::int64_t>> walk_kept(db::Connection& c, std::int64_t ledger, bool ascending, const Keeps& keeps,
                                            bool less_noted, std::int64_t offset, std::int64_t limit) {
  const std::string rows = keeps.kept(less_noted);
  if (ascending) {
    // Payees going up, each one's lines newest first: the index walked forwards.
    return read_kept(c,
                     fmt::format("SELECT p.line_id FROM {} ORDER BY p.payee, {} LIMIT ?2 OFFSET ?3", rows,
                                 kPayeeTiesNewestFirst),
                     keeps, id_of, ledger, limit, offset);
  }
  // Payees going down, each one's lines still newest first: no one walk of the index gives that
  // order, but walked backwards it puts each payee's lines at the same places, only turned round
  // within the payee. So the payee at the window's first place is found that way, and from it
  // each payee's lines are read forwards, one payee after the other going down.
  auto first = read_kept(c,
                         fmt::format("SELECT p.payee FROM {} ORDER BY p.payee DESC, p.entry_date, p.entry_id, "
                                     "p.line_order, p.line_id LIMIT 1 OFFSET ?2",
                                     rows),
                         keeps, [](const db::Statement& st) { return st.get_text(0); }, ledger, offset);
  if (!first) return fail(first.error());
  std::vector<std::int64_t> ids;
  if (first->empty()) return ids;
  std::optional<std::string> payee = std::move(first->front());
  auto above = count_kept(c, fmt::format("SELECT COUNT(*) FROM {} AND p.payee > ?2", rows), keeps, ledger, *payee);
  if (!above) return fail(above.error());
  std::int64_t skip = offset - *above;
  const std::string one_payee =
      fmt::format("SELECT p.line_id FROM {} AND p.payee = ?2 ORDER BY {} LIMIT ?3 OFFSET ?4", rows,
                  kPayeeTiesNewestFirst);
  const std::string next_payee = fmt::format("SELECT MAX(p.payee) FROM {} AND p.payee < ?2", rows);
  while (payee && static_cast<std::int64_t>(ids.size()) < limit) {
    auto some = read_kept(c, one_payee, keeps, id_of, ledger, *payee, limit - static_cast<std::int64_t>(ids.size()),
                          skip);
    if (!some) return fail(some.error());
    ids.insert(ids.end(), some->begin(), some->end());
    skip = 0;
    auto next = read_kept(c, next_payee, keeps, [](const db::Statement& st) { return st.get_opt_text(0); }, ledger,
                          *payee);
    if (!next) return fail(next.error());
    payee = next->empty() ? std::nullopt : std::move(next->front());
  }
  return ids;
}

}  // namespace

Result<std::vector<std::int64_t>> payee_window_ids(db::Connection& c, std::int64_t ledger,
                                                   const models::RegisterWindowRequest& r, std::string_view rows,
                                                   std::int64_t matched) {
  std::vector<std::int64_t> none;
  if (r.offset >= matched) return none;
  const bool ascending = r.direction == "asc";
  if (matched <= kept_register::making().payee_sorted_up_to && !payee_window(r)) {
    // Few lines pass: a walk by payee would meet about every line to find them, so they are read
    // in date order by the months that hold them, as the date windows read them, and put in
    // payee order from their rows.
    models::RegisterWindowRequest by_date = r;
    by_date.sort = "date";
    by_date.offset = 0;
    by_date.limit = matched;
    auto passed = shown_lines(c, ledger, by_date);
    if (!passed) return fail(passed.error());
    // Their rows found by their ids: beside noted writes, the kept ones less the noted lines and
    // the fresh ones, each side by the ids (a union read whole would be every kept row).
    const std::string picked = "p.line_id IN (SELECT value FROM json_each(?1))";
    const std::string their_rows =
        rows == kKeptRows
            ? fmt::format("perf_register_payees p WHERE {}", picked)
            : fmt::format("(SELECT {0} FROM perf_register_payees p WHERE {1} AND p.line_id NOT IN ({2}) "
                          "UNION ALL SELECT {0} FROM fresh p WHERE {1}) p",
                          kKeys, picked, db::noted_payee_rows().left_out);
    const std::string sql = fmt::format("{}SELECT p.line_id FROM {} ORDER BY p.payee{}, {} LIMIT ?2 OFFSET ?3",
                                        rows == kKeptRows ? std::string() : fresh_rows(), their_rows,
                                        ascending ? "" : " DESC", kPayeeTiesNewestFirst);
    return db::query_all(c, sql, id_of, id_list(passed->ids), r.limit, r.offset);
  }
  Keeps keeps{r.from.value_or(""), r.to.value_or(""), shown_filter(r.show)};
  if (rows == kKeptRows) return walk_kept(c, ledger, ascending, keeps, false, r.offset, r.limit);

  // Beside another connection's noted commit: the kept rows less the noted lines, merged with
  // those lines made afresh, which are few. With `nf` of them, the window's lines are among the
  // kept rows from `offset - nf` on and the fresh ones; the kept rows there are read first, and
  // then the window is cut from them and the fresh rows in one order. The first of those kept
  // rows stands after every fresh row that comes before it, so counted from it the window starts
  // `offset - start` in, whatever of the fresh rows come before.
  const std::string fresh = fresh_rows();
  const std::string fresh_kept = fmt::format("fresh p{} WHERE {}", keeps.joins(), keeps.where(false));
  auto nf = count_kept(c, fresh + "SELECT COUNT(*) FROM " + fresh_kept, keeps, ledger);
  if (!nf) return fail(nf.error());
  if (*nf == 0) return walk_kept(c, ledger, ascending, keeps, true, r.offset, r.limit);
  std::int64_t start = std::max<std::int64_t>(0, r.offset - *nf);
  auto near = walk_kept(c, ledger, ascending, keeps, true, start, r.limit + *nf);
  if (!near) return fail(near.error());
  if (near->empty() && start > 0) {
    // The kept rows end before `start`: counted from the last of them instead.
    auto n = count_kept(c, "SELECT COUNT(*) FROM " + keeps.kept(true), keeps, ledger);
    if (!n) return fail(n.error());
    start = std::max<std::int64_t>(0, *n - 1);
    near = walk_kept(c, ledger, ascending, keeps, true, start, r.limit + *nf);
    if (!near) return fail(near.error());
  }
  const std::string listed = id_list(*near);
  const std::string sql = fmt::format(
      "{}SELECT line_id FROM (SELECT {} FROM perf_register_payees p WHERE p.line_id IN (SELECT value FROM "
      "json_each(?2)) UNION ALL SELECT {} FROM {}) p ORDER BY p.payee{}, {} LIMIT ?3 OFFSET ?4",
      fresh, kKeys, kKeys, fresh_kept, ascending ? "" : " DESC", kPayeeTiesNewestFirst);
  return read_kept(c, sql, keeps, id_of, ledger, listed, r.limit, r.offset - start);
}

}  // namespace velquorn::bank_register_service
