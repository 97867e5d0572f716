#pragma once
// The company connection's own triggers and views (TEMP: never stored in the file), made with one
// reading of them instead of SQLite's two.
//
// SQLite makes a CREATE TEMP TRIGGER by parsing it, writing its text into the connection's temp
// schema table, and then finding that row again and parsing it a second time; each such change
// also has every prepared statement prepared again. The opening of a company makes some hundred
// and forty of them, a hundred kilobytes of text: more than the reading of the file's whole
// schema. Here the rows SQLite would write (the same text, without TEMP and IF NOT EXISTS) go
// into that table directly and the temp schema is read once from them, which is exactly how
// SQLite itself builds the same objects again whenever it reads that schema afresh. Should any
// of that fail, or a trigger name a table that is not there (which SQLite refuses and a reading
// of its rows would pass over in silence), the statements are run as they are instead, so that
// what they make and every error they give are SQLite's own.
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

// For tests: makes every such statement as SQLite makes it (run as it is), to hold the rows the
// quick way writes against SQLite's own.
void set_connection_objects_made_by_sqlite(bool plainly);

}  // namespace velquorn::db
