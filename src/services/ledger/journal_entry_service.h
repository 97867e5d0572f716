#pragma once
// Journal entries kept by hand: creating, editing (figures or memos), listing, and the audit
// summary of an entry. Shared by the journal entry commands, the bank register's edit and the
// host's remote operations.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "models/ledger/journal_entry.h"
#include "services/security/audit_service.h"

namespace velquorn::journal_entry_service {

using models::JournalEntryFilter;

using models::JournalEntry;
using models::JournalEntryLine;

// The checks of what the page sends: a number, a real date, and the line amounts below. The
// no-lines refusal is a bare text (AppError::other); the others are Validation.
Status validate_journal_entry_input(const JournalEntry& entry);
// The line amounts of an entry made by hand: at least one line, and no debit or credit negative
// or beyond what the books hold ("Line {n} debit amount cannot be negative").
Status check_journal_entry_line_amounts(const std::vector<JournalEntryLine>& lines);
// Those and the balance the posting of such an entry holds it to: debits equal to credits once
// each line is in whole cents. Every entry that comes from outside to be posted as it was made
// by hand (an accountant's changes) passes these.
Status check_journal_entry_lines(const std::vector<JournalEntryLine>& lines);

// Creates a manual entry: in an accountant's copy it becomes the accountant's own; the lines are
// posted in whole cents and must balance exactly. Writes the audit entry; returns the new id.
Result<std::int64_t> create_journal_entry(db::Database& db, JournalEntry entry);

// The update command's body: the accountant's-copy rule, the input checks, then the edit.
Status update_journal_entry(db::Database& db, const JournalEntry& entry);

// Changes a stored manual entry: its figures (date, accounts, amounts) while both dates are open
// and no line is under a finalized reconciliation, else only its memos, classes and locations;
// and its adjusting flag. Writes the audit entry.
Status edit_journal_entry(db::Database& db, const JournalEntry& entry);
// The same, where more of the record is written by `then()` inside the change (a register's
// details, the entry's links): the rows of `also`, keyed by the entry's id, count as part of the
// entry when telling whether the change changed anything and so writes its audit entry.
Status edit_journal_entry(db::Database& db, const JournalEntry& entry,
                          std::span<const audit_service::LineRows> also, const std::function<Status()>& then);
// The figures path: takes the stored lines' amounts out of the running balances and posts the
// new lines (whole cents, balancing exactly) in their place, in one transaction.
Status replace_entry_lines(db::Database& db, const JournalEntry& entry);
// The memo path: the entry's memo and the memos of the lines that carry their id.
Status update_entry_memos(db::Database& db, const JournalEntry& entry);

// (account id, debit in cents, credit in cents) per line.
using LineSignature = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
std::vector<LineSignature> line_amount_signatures(const std::vector<JournalEntryLine>& lines);

// The audit summary of an entry as compact JSON text.
std::string summarize_journal_entry(const JournalEntry& entry);

// Entries matching the filter, newest first, each with its lines; paged only when asked.
// `for_each_journal_entry` hands them on as they are read (a few hundred at a time are held)
// and stops at the first failure of `each`.
Status for_each_journal_entry(db::Database& db, const JournalEntryFilter& filter,
                              const std::function<Status(const JournalEntry&)>& each);
Result<std::vector<JournalEntry>> query_journal_entries(db::Database& db,
                                                        const JournalEntryFilter& filter);

// The reverse command: ledger_service::reverse_entry with its audit row ({"reversal_of": id})
// in one transaction.
Result<std::int64_t> reverse_journal_entry(db::Database& db, std::int64_t entry_id,
                                           std::string_view date, const std::optional<std::string>& memo);

}  // namespace velquorn::journal_entry_service
