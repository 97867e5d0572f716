#include "services/banking/register_payee_window.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/banking/register_shown_window.h"

namespace velquorn::bank_register_service {

bool payee_window(const models::RegisterWindowRequest& r) {
  return r.sort == "payee" && r.show == "all" && unicode::trim_white_space(r.search.value_or("")).empty() &&
         r.from.value_or("").empty() && r.to.value_or("").empty();
}

bool dated_payee_window(const models::RegisterWindowRequest& r) {
  if (r.sort != "payee" || r.show != "all" || (r.from.value_or("").empty() && r.to.value_or("").empty())) return false;
  models::RegisterWindowRequest by_date = r;
  by_date.sort = "date";
  return shown_window(by_date);
}

namespace {

// The index's own order within a payee: the register's, newest first.
constexpr std::string_view kPayeeTiesNewestFirst = "entry_date DESC, entry_id DESC, line_order DESC, line_id DESC";
constexpr std::string_view kKeptRows = "perf_register_payees";

}  // namespace

Result<std::vector<std::int64_t>> payee_window_ids(db::Connection& c, std::int64_t ledger,
                                                   const models::RegisterWindowRequest& r, std::string_view rows) {
  const auto id_of = [](const db::Statement& st) { return st.get_int64(0); };
  if (dated_payee_window(r) || rows != kKeptRows) {
    // The dates' lines, from the index by day when they are few or by payee when they are many,
    // as SQLite finds cheaper; the order is the same either way. Dates compare as the texts they
    // are stored as, as the register kept compares them. Rows read beside another connection's
    // noted writes are sorted whole.
    const std::string from = r.from.value_or("");
    const std::string to = r.to.value_or("");
    // Each bound that is given is ?4; the other is left out.
    std::string bounds;
    if (!from.empty() || !to.empty())
      bounds = fmt::format(" AND entry_date {} ?4{}", from.empty() ? "<=" : ">=",
                           !from.empty() && !to.empty() ? " AND entry_date <= ?5" : "");
    const std::string sql = fmt::format(
        "SELECT line_id FROM {} WHERE account_id = ?1{} ORDER BY payee{}, {} LIMIT ?2 OFFSET ?3", rows, bounds,
        r.direction == "asc" ? "" : " DESC", kPayeeTiesNewestFirst);
    if (from.empty() && to.empty()) return db::query_all(c, sql, id_of, ledger, r.limit, r.offset);
    if (from.empty()) return db::query_all(c, sql, id_of, ledger, r.limit, r.offset, to);
    if (to.empty()) return db::query_all(c, sql, id_of, ledger, r.limit, r.offset, from);
    return db::query_all(c, sql, id_of, ledger, r.limit, r.offset, from, to);
  }
  if (r.direction == "asc") {
    // Payees going up, each one's lines newest first: the index walked forwards.
    return db::query_all(c,
                         fmt::format("SELECT line_id FROM perf_register_payees WHERE account_id = ?1 "
                                     "ORDER BY payee, {} LIMIT ?2 OFFSET ?3",
                                     kPayeeTiesNewestFirst),
                         id_of, ledger, r.limit, r.offset);
  }
  // Payees going down, each one's lines still newest first: no one walk of the index gives that
  // order, but walked backwards it puts each payee's lines at the same places, only turned round
  // within the payee. So the payee at the window's first place is found that way, and from it
  // each payee's lines are read forwards, one payee after the other going down.
  auto first = db::query_one(
      c,
      "SELECT payee FROM perf_register_payees WHERE account_id = ?1 "
      "ORDER BY payee DESC, entry_date, entry_id, line_order, line_id LIMIT 1 OFFSET ?2",
      [](const db::Statement& st) { return st.get_text(0); }, ledger, r.offset);
  if (!first) return fail(first.error());
  std::vector<std::int64_t> ids;
  if (!*first) return ids;
  std::optional<std::string> payee = std::move(**first);
  auto above = db::one_row(
      db::query_int64(c, "SELECT COUNT(*) FROM perf_register_payees WHERE account_id = ?1 AND payee > ?2", ledger,
                      *payee));
  if (!above) return fail(above.error());
  std::int64_t skip = r.offset - *above;
  while (payee && static_cast<std::int64_t>(ids.size()) < r.limit) {
    auto some = db::query_all(
        c,
        fmt::format("SELECT line_id FROM perf_register_payees WHERE account_id = ?1 AND payee = ?2 "
                    "ORDER BY {} LIMIT ?3 OFFSET ?4",
                    kPayeeTiesNewestFirst),
        id_of, ledger, *payee, r.limit - static_cast<std::int64_t>(ids.size()), skip);
    if (!some) return fail(some.error());
    ids.insert(ids.end(), some->begin(), some->end());
    skip = 0;
    auto next = db::query_one(
        c, "SELECT MAX(payee) FROM perf_register_payees WHERE account_id = ?1 AND payee < ?2",
        [](const db::Statement& st) { return st.get_opt_text(0); }, ledger, *payee);
    if (!next) return fail(next.error());
    payee = next->value_or(std::nullopt);
  }
  return ids;
}

}  // namespace velquorn::bank_register_service
