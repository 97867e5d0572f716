#pragma once
// Running a multi-statement change as one unit.
#include <optional>
#include <utility>

#include "common/error.h"
#include "db/database.h"

namespace velquorn::db {

// Runs `body(conn)` (returning Status) in a transaction of its own, committed when it succeeds.
// Inside the caller's transaction it is a savepoint of it: a body that fails takes back what it
// wrote even when the caller goes on and commits, as a hosted write does around a loop that
// counts a refused row and carries on (an import must not keep half a row).
template <class Body>
Status in_transaction(Database& db, Body&& body) {
  auto c = db.lock();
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
