#pragma once
// Running a multi-statement change as one unit without nesting a savepoint needlessly.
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

}  // namespace velquorn::db
