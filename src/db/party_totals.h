#pragma once
// The lines over every date by what their entry names (its source, 'manual' for none; its
// customer and vendor, 0 for none), kept in `perf_party_totals` by triggers stored in the company
// file itself. Every writer of the file runs them in the same statement as its write: this
// program, an older version of it sharing the file, another tool or a bare SQLite connection. So
// the table can never be left behind by a writer that does not know of it, which a table kept by
// this program's own writes (like `perf_party_months`) could be under a stamp that still matches.
// The triggers are plain SQL (no function of this program), so any connection can run them.
//
// Derived data like the month totals: one kept table (db/kept_table.h), made when a company is
// opened, not by a schema step. The table is filled from `perf_party_months` while those totals
// stand for the lines (the opening, or the first report that wants it after a build beside the
// company's use); until then it is not whole and readers take the months instead. Found short of
// a trigger, or with one whose text is not this program's (a schema step that rebuilt a table
// drops or rewrites them), the table is let go and filled again.
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::db {

class Connection;

// Whether `perf_party_totals` may be read for the lines as the caller sees the file: its triggers
// are all there and it is whole. Not whole but fillable (the month totals ready), it is filled
// first, in a write of its own; a write that cannot be made now (another writer holds the file)
// leaves it for later and answers false.
bool party_totals_ready(Connection& conn);

// The whole cents of an amount (the SQL value `value`) in plain SQL, as vq_cents counts them:
// half away from zero after the shared money rounding's nudge, beyond what cents can hold none.
std::string plain_cents(std::string_view value);

}  // namespace velquorn::db
