#pragma once
// The payee of every register line, kept as one table beside the books by the company
// connection's triggers and trusted by the file's count of writes and its stamp, built at once or
// in steps by key range at the opening (db/register_payees.h says what it holds and who reads it).
#include "db/kept_tables.h"

namespace velquorn::db {

void register_register_payees_kept_tables(KeptTables& tables);

}  // namespace velquorn::db
