#pragma once
// The connection's own triggers that keep those totals a write can move without posting
// (db/month_balances.h): the worksheet days, which a line cleared or uncleared moves, and the
// totals by name, which an entry given another date, source, customer or vendor moves. Temp
// triggers, never stored in the file, made with the stamp's.
#include <string_view>

namespace velquorn::db::kept {

// The statements that make them (db/connection_objects.h).
std::string_view worksheet_triggers();
std::string_view party_trigger();
// The worksheet days' statement for a line added, run by the stamps' own trigger on that write.
std::string_view worksheet_line_added();

}  // namespace velquorn::db::kept
