#pragma once
// The review of bank lines one at a time: the payee and category texts, setting a line aside or
// confirming it, an account's counts by status, matching a line to an entry already in the books
// (and undoing that, with the entry its own categorizing posted), and the category suggested
// when the user opens a line.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "models/banking/bank_review.h"

namespace velquorn::bank_match_service {

using models::CategorySuggestion;
using models::ReconciliationSummary;
using models::TransactionMatch;

// The texts are stored as given, the empty text included. An id that names no line changes
// nothing and is no error.
Status set_line_payee(db::Database& db, std::int64_t line_id, std::string_view payee);
Status set_line_category(db::Database& db, std::int64_t line_id, std::string_view category);

// Status changes from any status; the match, if any, stays.
Status exclude_bank_line(db::Database& db, std::int64_t line_id);
Status mark_bank_transaction_reconciled(db::Database& db, std::int64_t line_id);

// The account's lines counted by status and the sum of its open amounts, read as one state.
Result<ReconciliationSummary> summarize_bank_lines(db::Database& db, std::int64_t bank_account_id);

// Up to ten entries of the line's ledger account dated within seven days, best score first.
Result<std::vector<TransactionMatch>> find_journal_matches(db::Database& db, std::int64_t line_id);

// Links the line to the entry and sets it `matched`. Refused while the line is still linked to
// the entry its own categorizing posted: re-pointing it would orphan that entry and let the line
// be categorized a second time.
Status mark_bank_transaction_matched(db::Database& db, std::int64_t line_id,
                                     std::int64_t journal_entry_id);

// Back to `unreconciled` without a match or a reconciled time.
Status mark_bank_transaction_unreconciled(db::Database& db, std::int64_t line_id);

// Returns the line to `unreconciled`; when its entry was posted by categorizing this very line,
// every line linked to that entry is reset and the entry removed, all in one transaction.
Status unmatch_bank_line(db::Database& db, std::int64_t line_id);

// The first fitting rule's category, else the other side of the latest reconciled two-line entry
// of a line with the same description, else none. Reads only.
Result<std::optional<CategorySuggestion>> suggest_category_for_line(db::Database& db,
                                                                    std::int64_t line_id);

}  // namespace velquorn::bank_match_service
