#pragma once
// The prepared statements a connection keeps for reuse, found by their SQL text; when it is full
// the one given back longest ago goes. It has no lock of its own: the database's connection lock
// guards it.
#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3_stmt;

namespace velquorn::db {

// Saving one document runs some twenty to thirty different statements, writes among them whose
// every fresh prepare compiles the triggers of the table they write. With sixteen kept, saving an
// invoice or a payment prepared about half of its statements afresh every time; this keeps a few
// documents' worth, at some 12 KiB a statement.
inline constexpr std::size_t kStatementCacheSize = 64;

class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity = kStatementCacheSize) : capacity_(capacity) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() { clear(); }

  // The statement kept for this text, taken out so that nobody else is handed it while it is in
  // use; nullptr when none is kept.
  sqlite3_stmt* take(std::string_view sql);
  // Keeps a statement that has been reset and cleared of its bindings as the most recently used.
  // When a nested use prepared the same text, the one given back first stays and this one is
  // finalised.
  void give_back(std::string sql, sqlite3_stmt* stmt);
  // Finalises everything kept.
  void clear();
  std::size_t size() const { return order_.size(); }

 private:
  struct Entry {
    std::string sql;
    sqlite3_stmt* stmt;
  };
  std::size_t capacity_;
  std::list<Entry> order_;  // most recently given back first
  // Keyed by views of the texts in order_, whose nodes never move.
  std::unordered_map<std::string_view, std::list<Entry>::iterator> by_sql_;
};

}  // namespace velquorn::db
