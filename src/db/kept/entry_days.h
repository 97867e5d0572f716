#pragma once
// Each day's entries by their ids, kept as one table beside the books: `perf_entry_days` holds,
// for every date that has an entry, the first and the last entry id of that date and how many
// entries it has. A day whose count fills the span between its first id and its last holds every
// id of that span (ids are unique), so a reader can take the span for the day's ids without
// reading them one by one; a day posted among others' entries says so by a count short of its
// span.
//
// Kept by triggers stored in the company file, in plain SQL, so every writer of the file keeps it
// in the same statement as its write (db/kept_table.h).
#include <string_view>

#include "db/kept_tables.h"

namespace velquorn::db {

class Connection;

void register_entry_days_kept_tables(KeptTables& tables);

// Whether `perf_entry_days` may be read for the entries as the caller sees the file (its triggers
// all there and it whole); a caller outside a transaction has it filled first when it is not.
bool entry_days_ready(Connection& conn);

// The days from ?1 to ?2 in date order: date, first id, last id, entries.
inline constexpr std::string_view kEntryDaysSql =
    "SELECT entry_date, first_id, last_id, entries FROM perf_entry_days "
    "WHERE entry_date >= ?1 AND entry_date <= ?2 ORDER BY entry_date";
// The ids of one day (?1) in id order, for a day whose entries are not one unbroken span.
inline constexpr std::string_view kEntryIdsOfDaySql =
    "SELECT id FROM journal_entries WHERE entry_date = ?1 ORDER BY id";

}  // namespace velquorn::db
