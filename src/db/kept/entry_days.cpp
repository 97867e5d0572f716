#include "db/kept/entry_days.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/kept_engine.h"
#include "db/replaced_rows.h"
#include "db/stored_triggers.h"

namespace velquorn::db {

namespace {

constexpr std::string_view kEntryDaysCreate =
    "CREATE TABLE IF NOT EXISTS perf_entry_days (entry_date TEXT PRIMARY KEY, first_id INTEGER NOT NULL, "
    "last_id INTEGER NOT NULL, entries INTEGER NOT NULL) WITHOUT ROWID; "
    "CREATE TABLE IF NOT EXISTS perf_entry_days_replaced (kind TEXT NOT NULL, id INTEGER NOT NULL, entry_date TEXT, "
    "PRIMARY KEY (kind, id)) WITHOUT ROWID";
constexpr std::string_view kEntryDaysReplaced = "perf_entry_days_replaced";

// An entry (`row`, NEW) counted on its day: the day's row moved where it is there, and made
// where the move found none (changes() is the count of the trigger's own last statement), so that
// no statement here can meet a conflict: whatever conflict rule the writer's own statement carries
// (a trigger's statements take it over), these do the same. The day is not looked up by the
// insert itself: an insert that reads the table it writes is run through a temporary table of
// its own, which every entry written would pay for.
std::string day_gains_entry(std::string_view row) {
  return fmt::format(
      "UPDATE perf_entry_days SET first_id = min(first_id, {0}.id), last_id = max(last_id, {0}.id), "
      "entries = entries + 1 WHERE entry_date = {0}.entry_date; "
      "INSERT INTO perf_entry_days (entry_date, first_id, last_id, entries) SELECT {0}.entry_date, {0}.id, {0}.id, 1 "
      "WHERE {0}.entry_date IS NOT NULL AND changes() = 0; ",
      row);
}

// An entry (`row`, OLD) taken off its day, once it is gone from the entries: a first or last id
// it was is found again from what the day has left (the date index's own order), and a day left
// with none goes.
std::string day_loses_entry(std::string_view row) {
  return fmt::format(
      "UPDATE perf_entry_days SET entries = entries - 1, "
      "first_id = CASE WHEN first_id = {0}.id THEN COALESCE((SELECT MIN(id) FROM journal_entries "
      "WHERE entry_date = {0}.entry_date), first_id) ELSE first_id END, "
      "last_id = CASE WHEN last_id = {0}.id THEN COALESCE((SELECT MAX(id) FROM journal_entries "
      "WHERE entry_date = {0}.entry_date), last_id) ELSE last_id END "
      "WHERE entry_date = {0}.entry_date; "
      "DELETE FROM perf_entry_days WHERE entry_date = {0}.entry_date AND entries <= 0; ",
      row);
}

// Entries a REPLACE removed (db/replaced_rows.h), each taken off its day as day_loses_entry takes
// one, all at once: a write may replace several (one by its id, another by its number).
std::string days_lose_replaced() {
  const std::string noted = replaced_notes(kEntryDaysReplaced, "entry");
  return fmt::format(
      "UPDATE perf_entry_days SET entries = entries - (SELECT COUNT(*) FROM {0} AND entry_date = "
      "perf_entry_days.entry_date), "
      "first_id = CASE WHEN first_id IN (SELECT id FROM {0} AND entry_date = perf_entry_days.entry_date) THEN "
      "COALESCE((SELECT MIN(id) FROM journal_entries WHERE entry_date = perf_entry_days.entry_date), first_id) "
      "ELSE first_id END, "
      "last_id = CASE WHEN last_id IN (SELECT id FROM {0} AND entry_date = perf_entry_days.entry_date) THEN "
      "COALESCE((SELECT MAX(id) FROM journal_entries WHERE entry_date = perf_entry_days.entry_date), last_id) "
      "ELSE last_id END "
      "WHERE entry_date IN (SELECT entry_date FROM {0}); "
      "DELETE FROM perf_entry_days WHERE entry_date IN (SELECT entry_date FROM {0}) AND entries <= 0; ",
      noted);
}

const GatedTrigger& entry_days_replaced() {
  static const GatedTrigger all = replaced_rows_triggers(
      "perf_entry_days_", kEntryDaysReplaced,
      ReplacedRows{.table = "journal_entries",
                   .unique = "entry_number, external_ref",
                   .kind = "entry",
                   .columns = "entry_date",
                   .noted = "SELECT 'entry', r.id, r.entry_date FROM journal_entries r WHERE {rows}",
                   .made_good = days_lose_replaced()});
  return all;
}

const std::vector<StoredTrigger>& entry_day_triggers() {
  static const std::vector<StoredTrigger> all = [] {
    const auto made = [](std::string_view name, std::string_view when, const std::string& body) {
      return StoredTrigger{std::string(name), fmt::format("CREATE TRIGGER {} {} BEGIN {}END", name, when, body)};
    };
    std::vector<StoredTrigger> triggers{
        made("perf_entry_days_insert", "AFTER INSERT ON journal_entries", day_gains_entry("NEW")),
        made("perf_entry_days_delete", "AFTER DELETE ON journal_entries",
             day_loses_entry("OLD") + replaced_row_removed(kEntryDaysReplaced, "entry")),
        made("perf_entry_days_update",
             fmt::format("AFTER UPDATE OF id, entry_date ON journal_entries WHEN {}", any_column_changed("id, entry_date")),
             day_loses_entry("OLD") + day_gains_entry("NEW")),
    };
    for (const auto& t : entry_days_replaced().triggers) triggers.push_back(t);
    return triggers;
  }();
  return all;
}

constexpr std::string_view kEntryDaysFromBooks =
    "SELECT entry_date, MIN(id), MAX(id), COUNT(*) FROM journal_entries WHERE entry_date IS NOT NULL "
    "GROUP BY entry_date";

const KeptTable& entry_days_table() {
  static const KeptTable table = [] {
    KeptTable t;
    t.name = "perf_entry_days";
    t.create = fmt::format("{}; {}", kEntryDaysCreate, entry_days_replaced().tables);
    t.also = {std::string(kEntryDaysReplaced)};
    for (const auto& due : entry_days_replaced().table_names) t.also.push_back(due);
    t.watches = {{"journal_entries", "id, entry_date"}};
    t.triggers = entry_day_triggers();
    t.build = fmt::format("INSERT INTO perf_entry_days (entry_date, first_id, last_id, entries) {}", kEntryDaysFromBooks);
    t.kept_rows = "SELECT entry_date, first_id, last_id, entries FROM perf_entry_days";
    t.fresh_rows = std::string(kEntryDaysFromBooks);
    // Filled again after another program's commit all the same: a write of the days or of their
    // notes themselves passes every trigger by.
    t.doubted_by_outside_writes = true;
    return t;
  }();
  return table;
}

}  // namespace

void register_entry_days_kept_tables(KeptTables& tables) { tables.add(entry_days_table()); }

bool entry_days_ready(Connection& conn) { return kept_table_ready(conn, entry_days_table()); }

}  // namespace velquorn::db
