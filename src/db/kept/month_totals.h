#pragma once
// The totals of the lines by month and day (by account, class and location, by what their entry
// names, and the reconciliation worksheet's days), kept as one set beside the books and built at
// once or in steps by key range (db/month_balances.h says what they hold and who reads them).
#include "db/kept_tables.h"

namespace velquorn::db {

void register_month_totals_kept_tables(KeptTables& tables);

}  // namespace velquorn::db
