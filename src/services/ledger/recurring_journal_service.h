#pragma once
// Recurring journal entries: named templates of journal lines with a schedule. Posting an
// occurrence turns the template into an ordinary posted entry dated on its next date, links the
// entry to the template and moves the schedule on by one period.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "models/ledger/recurring_templates.h"

namespace velquorn::recurring_journal_service {

using models::GeneratedRecurringEntry;

using models::RecurringJournalEntry;

// At most this many occurrences of one template are posted by one due run; the next run
// continues from where it stopped.
inline constexpr int kMaxOccurrencesPerRun = 36;

// Validates and writes a template (insert without id, update with it) and reads it back. The
// lines are checked as they will be posted: only lines with an amount, each rounded to cents,
// and the rounded debits must equal the rounded credits exactly.
Result<RecurringJournalEntry> store_recurring_journal_entry(db::Database& db,
                                                            const RecurringJournalEntry& t);
// Active templates first, then by next date, then by name.
Result<std::vector<RecurringJournalEntry>> query_recurring_journal_entries(db::Database& db);
// NotFound "Recurring entry {id} not found" when there is none.
Result<RecurringJournalEntry> load_recurring_journal_entry(db::Database& db, std::int64_t id);
// Deletes the template; the entries it posted stay, unlinked.
Status remove_recurring_journal_entry(db::Database& db, std::int64_t id);
// Posts the next occurrence now, paused or not yet due; refused once the template has ended.
Result<GeneratedRecurringEntry> generate_next_recurring_entry(db::Database& db, std::int64_t id);
// Posts one occurrence of a loaded template and moves its schedule on, in one transaction.
Result<GeneratedRecurringEntry> post_recurring_occurrence(db::Database& db,
                                                          const RecurringJournalEntry& t);
// Active, not ended, and its next date on or before `date`.
bool is_recurring_entry_due(const RecurringJournalEntry& t, std::string_view date);
// Posts every occurrence due on `date`, catching up one entry per missed period and at most
// kMaxOccurrencesPerRun per template. The first failure ends the run with that error; what was
// posted before it stays posted.
Result<std::vector<GeneratedRecurringEntry>> generate_due_recurring_entries(db::Database& db,
                                                                            std::string_view date);

// The template lines as they are stored: only those with an amount, amounts in cents, numbered
// from 1.
std::vector<models::JournalEntryLine> normalise_template_lines(
    const std::vector<models::JournalEntryLine>& lines);

}  // namespace velquorn::recurring_journal_service
