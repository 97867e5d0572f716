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

  // The statement kept for this text, lent out so that nobody else is handed it while it is in
  // use; nullptr when none is kept or the one kept is out already.
  sqlite3_stmt* take(std::string_view sql);
  // Keeps a statement that has been reset and cleared of its bindings as the most recently used:
  // one lent out goes back to its place; one prepared afresh is kept unless a nested use keeps
  // the same text, and is then finalised.
  void give_back(std::string sql, sqlite3_stmt* stmt);
  // Finalises everything kept and not lent out.
  void clear();
  // The statements kept and not lent out.
  std::size_t size() const { return kept_.size(); }

 private:
  // A posted entry runs some fifty statements, each taken and given back: a statement lent out
  // stays known with its text's hash, so that neither way hashes the text again or allocates.
  struct Entry {
    std::string sql;
    std::size_t hash;
    sqlite3_stmt* stmt;
    bool lent;
  };
  struct Key {
    std::string_view sql;
    std::size_t hash;
    bool operator==(const Key& other) const { return hash == other.hash && sql == other.sql; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const { return k.hash; }
  };
  using Place = std::list<Entry>::iterator;
  static std::size_t hash_of(std::string_view sql) { return std::hash<std::string_view>{}(sql); }
  void drop_past_capacity();

  std::size_t capacity_;
  std::list<Entry> kept_;  // most recently given back first
  // Those out, the last lent at the back: a few at most, one per statement still stepping further
  // up the stack, given back mostly in the reverse order.
  std::list<Entry> lent_;
  // Keyed by views of the texts in kept_ and lent_, whose nodes never move (a node moves between
  // the two lists by splicing, which leaves it where it is).
  std::unordered_map<Key, Place, KeyHash> by_sql_;
};

}  // namespace velquorn::db
