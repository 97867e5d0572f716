#pragma once
// The company connection's own triggers and views (TEMP: never stored in the file), made by
// SQLite from their statements, as it makes any other. The opening of a company asks for some
// hundred and forty of them; each CREATE has every prepared statement prepared again, so they are
// gathered and made in one transaction at the opening's end rather than module by module. Nothing
// here writes SQLite's schema tables itself: what they hold and every error are SQLite's own.
#include <string_view>

#include "common/error.h"

namespace velquorn::db {

class Connection;

// Makes those of `statements` the connection has not got yet, all or none. `statements`: one or
// more "CREATE TEMP TRIGGER IF NOT EXISTS name ..." and "CREATE TEMP VIEW IF NOT EXISTS name ..."
// statements, each ended by a semicolon or the text's end; any other text is refused.
//
// While the connection's company is being opened they are gathered instead, and made with every
// other module's at the opening's end, with one reading of the temp schema for all (a reading per
// module would read the first modules' objects again each time). None of them is needed before
// then: the opening's own writes touch no table they watch. `needed_for` non-empty: the company
// does not open without them, with that text leading the error.
Status make_connection_objects(Connection& conn, std::string_view statements, std::string_view needed_for = {});

// For the opening: while one lives, the objects asked for on its connection are gathered; make()
// makes them all, failing where those needed cannot be made. Those not made by then are dropped
// with it.
class GatheredObjects {
 public:
  explicit GatheredObjects(Connection& conn);
  ~GatheredObjects();
  GatheredObjects(const GatheredObjects&) = delete;
  GatheredObjects& operator=(const GatheredObjects&) = delete;
  Status make();

 private:
  Connection& conn_;
};

}  // namespace velquorn::db
