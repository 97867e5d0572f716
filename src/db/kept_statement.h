#pragma once
// A statement prepared once and run many times with new values: the one write of a batch (each
// paycheck of a run, each kept day of the cash ledger). Taking a statement from the connection's
// cache copies its text to find it, which for a long INSERT run hundreds of times is a cost of its
// own. It holds the statement, so it lives inside the caller's hold of the connection.
#include <cstdint>
#include <string_view>
#include <utility>

#include "common/error.h"
#include "db/database.h"
#include "db/statement.h"

namespace velquorn::db {

class KeptStatement {
 public:
  static Result<KeptStatement> keep(Connection& conn, std::string_view sql) {
    auto st = conn.prepare(sql);
    if (!st) return fail(std::move(st.error()));
    return KeptStatement(conn, std::move(*st));
  }

  // Runs it once more with its values bound to ?1, ?2, ...; no row is read.
  template <class... A>
  Status execute(const A&... args) {
    st_.rewind();
    st_.bind_all(args...);
    return st_.run();
  }
  // The same for a SELECT asked only whether it finds a row; it is reset at once, so that it
  // holds no read of the file once answered.
  template <class... A>
  Result<bool> has_row(const A&... args) {
    st_.rewind();
    st_.bind_all(args...);
    auto found = st_.step();
    st_.rewind();
    return found;
  }
  // The same for an INSERT: the new row's id.
  template <class... A>
  Result<std::int64_t> insert(const A&... args) {
    if (auto done = execute(args...); !done) return fail(std::move(done.error()));
    return conn_->last_insert_rowid();
  }

 private:
  KeptStatement(Connection& conn, Statement st) : conn_(&conn), st_(std::move(st)) {}
  Connection* conn_;
  Statement st_;
};

}  // namespace velquorn::db
