#include "db/statement_cache.h"

#include <sqlite3.h>

namespace velquorn::db {

sqlite3_stmt* StatementCache::take(std::string_view sql) {
  const auto found = by_sql_.find(sql);
  if (found == by_sql_.end()) return nullptr;
  const auto entry = found->second;
  sqlite3_stmt* stmt = entry->stmt;
  by_sql_.erase(found);
  order_.erase(entry);
  return stmt;
}

void StatementCache::give_back(std::string sql, sqlite3_stmt* stmt) {
  if (by_sql_.contains(sql)) {
    sqlite3_finalize(stmt);
    return;
  }
  order_.push_front(Entry{std::move(sql), stmt});
  by_sql_.emplace(order_.front().sql, order_.begin());
  while (order_.size() > capacity_) {
    const Entry& oldest = order_.back();
    by_sql_.erase(oldest.sql);
    sqlite3_finalize(oldest.stmt);
    order_.pop_back();
  }
}

void StatementCache::clear() {
  by_sql_.clear();
  for (const Entry& e : order_) sqlite3_finalize(e.stmt);
  order_.clear();
}

}  // namespace velquorn::db
