#pragma once
// The lines over every date by what their entry names, kept as one table beside the books
// (db/party_totals.h says what it holds and who reads it).
#include "db/kept_tables.h"

namespace velquorn::db {

void register_party_totals_kept_tables(KeptTables& tables);

}  // namespace velquorn::db
