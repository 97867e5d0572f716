#pragma once
// The months whose filtered register figures a write may have changed, kept as a log beside the
// books (db/register_marks.h says what it holds and who reads it).
#include "db/kept_tables.h"

namespace velquorn::db {

void register_register_marks_kept_tables(KeptTables& tables);

}  // namespace velquorn::db
