#pragma once
// What writes touched that a cash-basis figure reads, kept as two logs beside the books: the
// connection's own and the file's, with the cash-basis days kept beside the file's (db/cash_marks.h
// says what they hold and who reads them).
#include "db/kept_tables.h"

namespace velquorn::db {

void register_cash_marks_kept_tables(KeptTables& tables);

}  // namespace velquorn::db
