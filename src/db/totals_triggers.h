#pragma once
// The connection's own triggers that keep those totals a write can move without posting
// (db/month_balances.h): the worksheet days, which a line cleared or uncleared moves, and the
// totals by name, which an entry given another date, source, customer or vendor moves. Temp
// triggers, never stored in the file, made with the stamp's.
#include "common/error.h"

namespace velquorn::db {

class Connection;

namespace kept {

Status add_worksheet_triggers(Connection& conn);
Status add_party_trigger(Connection& conn);

}  // namespace kept
}  // namespace velquorn::db
