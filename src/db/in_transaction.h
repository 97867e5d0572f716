#pragma once
// Running a multi-statement change as one unit without nesting a savepoint needlessly.
#include <optional>
#include <utility>

#include "common/error.h"
#include "db/database.h"

namespace velquorn::db {

// Runs `body(conn)` (returning Status) in a transaction of its own, committed when it succeeds,
// or inside the caller's transaction when one is open, where the caller commits or rolls back.
template <class Body>
Status in_transaction(Database& db, Body&& body) {
  auto c = db.lock();
  if (c.in_transaction()) return body(c);
  auto tx = Transaction::begin(c, "BEGIN");
  if (!tx) return fail(std::move(tx.error()));
  if (auto r = body(c); !r) return r;  // the scope rolls the body back
  return tx->commit();
}

// Runs `load()` (returning Result<T>) the same way and answers what it answered: for a read that
// stores, with the record, what the passing of time changed in it (an overdue or expired status),
// so that change commits only with a read that succeeds.
template <class Load>
auto load_in_transaction(Database& db, Load&& load) -> decltype(load()) {
  std::optional<decltype(load())> loaded;
  auto r = in_transaction(db, [&](Connection&) -> Status {
    loaded.emplace(load());
    if (!*loaded) return fail(loaded->error());
    return {};
  });
  if (!r) return fail(std::move(r.error()));
  return std::move(*loaded);
}

}  // namespace velquorn::db
