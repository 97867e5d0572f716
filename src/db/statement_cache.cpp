/*
 * Moves each cached statement between the lent and the kept list by splicing, so its map entry
 * stays valid from take to give_back, and finalises kept ones past the capacity or on clear.
 */
#include "db/statement_cache.h"

#include <sqlite3.h>

namespace velquorn::db {

sqlite3_stmt* StatementCache::take(std::string_view sql) {
  const auto found = by_sql_.find(Key{sql, hash_of(sql)});
  if (found == by_sql_.end() || found->second->lent) return nullptr;
  const Place entry = found->second;
  entry->lent = true;
  lent_.splice(lent_.end(), kept_, entry);
  return entry->stmt;
}

void StatementCache::give_back(std::string sql, sqlite3_stmt* stmt) {
  for (auto it = lent_.end(); it != lent_.begin();) {
    if ((--it)->stmt != stmt) continue;
    it->lent = false;
    kept_.splice(kept_.begin(), lent_, it);
    drop_past_capacity();
    return;
  }
  const std::size_t hash = hash_of(sql);
  if (by_sql_.contains(Key{sql, hash})) {
    sqlite3_finalize(stmt);
    return;
  }
  kept_.push_front(Entry{std::move(sql), hash, stmt, false});
  // The key must view the text inside the new node: the parameter has been moved from and ends
  // with this call.
  by_sql_.emplace(Key{kept_.front().sql, hash}, kept_.begin());
  drop_past_capacity();
}

void StatementCache::drop_past_capacity() {
  while (kept_.size() > capacity_) {
    const Entry& oldest = kept_.back();
    // The map entry goes first, as its key views the text that pop_back() destroys.
    by_sql_.erase(Key{oldest.sql, oldest.hash});
    sqlite3_finalize(oldest.stmt);
    kept_.pop_back();
  }
}

void StatementCache::clear() {
  for (const Entry& e : kept_) {
    by_sql_.erase(Key{e.sql, e.hash});
    sqlite3_finalize(e.stmt);
  }
  kept_.clear();
}

}  // namespace velquorn::db
