#pragma once
// Document numbers' keys in natural order, kept as tables beside the books (db/number_keys.h says
// what they hold and who reads them).
#include "db/kept_tables.h"

namespace velquorn::db {

void register_number_keys_kept_tables(KeptTables& tables);

}  // namespace velquorn::db
