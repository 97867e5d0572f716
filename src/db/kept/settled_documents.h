#pragma once
// The day each invoice and each bill was settled in full, kept as one table beside the books
// (db/settled_documents.h says what it holds and who reads it).
#include "db/kept_tables.h"

namespace velquorn::db {

void register_settled_documents_kept_tables(KeptTables& tables);

}  // namespace velquorn::db
