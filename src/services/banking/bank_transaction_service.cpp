#include "services/banking/bank_transaction_service.h"

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/list_search.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::bank_transaction_service {

namespace {

// The filter's conditions, appended to a statement that ends in a WHERE clause. The listing and
// its totals share them, so the count a screen shows is the count of the lines it pages through.
Status add_conditions(db::ParamQuery& q, const BankTransactionFilter& f) {
  if (f.bank_account_id) q.add(" AND bt.bank_account_id = ?", *f.bank_account_id);
  if (f.date_from) q.add(" AND bt.transaction_date >= ?", *f.date_from);
  if (f.date_to) q.add(" AND bt.transaction_date <= ?", *f.date_to);
  if (f.reconciliation_status) q.add(" AND bt.reconciliation_status = ?", *f.reconciliation_status);
  if (f.min_amount) q.add(" AND bt.amount >= ?", *f.min_amount);
  if (f.max_amount) q.add(" AND bt.amount <= ?", *f.max_amount);
  if (f.search) {
    if (auto added = db::add_search(q, " AND (bt.description LIKE ? OR bt.payee LIKE ? OR bt.memo LIKE ?)", *f.search);
        !added)
      return added;
  }
  if (f.amount_sign == "positive") q.sql += " AND bt.amount > 0";
  if (f.amount_sign == "negative") q.sql += " AND bt.amount < 0";
  return {};
}

}  // namespace

Result<std::vector<BankTransaction>> query_bank_transactions(db::Database& db,
                                                             const BankTransactionFilter& f) {
  db::ParamQuery q{std::string(models::kBankTransactionSelect) + " WHERE 1=1", {}};
  if (auto added = add_conditions(q, f); !added) return fail(std::move(added.error()));
  const std::string_view direction = f.sort_direction == "asc" ? "ASC" : "DESC";
  q.sql += fmt::format(" ORDER BY bt.transaction_date {0}, bt.id {0}", direction);
  // Bound like the other values. SQLite reads a negative LIMIT as no limit and a negative OFFSET
  // as none, which is what a page of 0 or below and a negative page size mean here; the offset
  // is worked out wide so that a far-off page is empty rather than an overflow.
  const std::int64_t limit = f.per_page.value_or(kDefaultPerPage);
  const std::int64_t offset = f.page ? (static_cast<std::int64_t>(*f.page) - 1) * limit : 0;
  q.add(" LIMIT ?", limit);
  q.add(" OFFSET ?", offset);

  auto conn = db.lock();
  return db::query_all(conn, q, models::map_bank_transaction_row);
}

Result<BankTransactionTotals> total_bank_transactions(db::Database& db,
                                                     const BankTransactionFilter& f) {
  db::ParamQuery q{
      "SELECT COUNT(*), COALESCE(SUM(CASE WHEN bt.amount > 0 THEN bt.amount ELSE 0 END), 0), "
      "COALESCE(SUM(CASE WHEN bt.amount < 0 THEN -bt.amount ELSE 0 END), 0) "
      "FROM bank_transactions bt WHERE 1=1",
      {}};
  if (auto added = add_conditions(q, f); !added) return fail(std::move(added.error()));
  auto conn = db.lock();
  return db::one_row(db::query_one(conn, q, [](const db::Statement& s) -> Result<BankTransactionTotals> {
    BankTransactionTotals t;
    VQ_READ(t.line_count, models::rows::int64(s, 0));
    VQ_READ(t.money_in, models::rows::amount(s, 1));
    VQ_READ(t.money_out, models::rows::amount(s, 2));
    t.money_in = money::round_cents(t.money_in);
    t.money_out = money::round_cents(t.money_out);
    return t;
  }));
}

Result<BankTransaction> load_bank_transaction(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  return db::found_or(
      db::query_one(conn, std::string(models::kBankTransactionSelect) + " WHERE bt.id = ?1",
                    models::map_bank_transaction_row, id),
      AppError::not_found(fmt::format("Bank transaction {} not found", id)));
}

}  // namespace velquorn::bank_transaction_service
