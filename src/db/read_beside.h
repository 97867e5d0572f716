#pragma once
// A long read beside the company's work. A reply written as it is read (a whole register, a
// general ledger for print) goes out at the pace of whoever takes it, a hosted client on a slow
// link among them; read on the company's connection, its lock would be held all that while and
// every posting would wait. On a reader of the same file it holds nothing of the company's.
#include <utility>

#include "db/database.h"

namespace velquorn::db {

// Whether this thread is inside a transaction of the database's own connection: a reader would
// not see its writes.
inline bool writing_here(Database& db) {
  auto c = db.lock();
  return c.in_transaction();
}

// Runs `read(from)` with `from` a reader of the database's file, inside one read transaction, so
// that every row it reads is of one committed state of the books. Where no reader can be had (a
// database with no file), or this thread is inside a transaction of the database's connection,
// `read` runs on the database itself, as any other read.
template <class Read>
auto read_beside(Database& db, Read&& read) -> decltype(read(db)) {
  if (db.file().empty() || writing_here(db)) return read(db);
  auto reader = db.readers().take();
  if (!reader) return read(db);
  auto c = (*reader)->lock();
  auto tx = Transaction::begin(c, "BEGIN DEFERRED");
  if (!tx) return read(db);
  auto out = read(**reader);
  // Nothing was written: the end of the transaction only lets go of its snapshot.
  (void)tx->commit();
  return out;
}

}  // namespace velquorn::db
