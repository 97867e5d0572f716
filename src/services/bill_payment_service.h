#pragma once
// Money applied to bills, and the one routine through which any document's journal entries are
// removed. For now this module holds the removal, the test for entries cleared in a finalized
// bank reconciliation, and the company's home currency.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "db/database.h"

namespace velquorn::bill_payment_service {

// The number of the entry's lines cleared in a finalized bank reconciliation. A failed query is
// returned as the error: a test that cannot be made must not read as "nothing reconciled".
Result<std::int64_t> count_finalized_reconciled_lines(db::Database& db, std::int64_t journal_entry_id);

// Removes every journal entry of the source (source_type, source_id): refused when one is dated
// in the closed period ("removing " and the source's phrase) or has a line cleared in a
// finalized reconciliation; otherwise takes each line's debit minus credit back out of its
// account's running balance and deletes the entries with their lines. Opens no transaction:
// callers run it inside theirs so that a refusal or failure undoes their own changes too.
Status delete_source_journal_entries(db::Database& db, std::string_view source_type,
                                     std::int64_t source_id);

// The company's home currency: the settings' currency_code, or "USD" when the settings cannot be
// read or hold no code. Never fails.
std::string get_home_currency_code(db::Database& db);

}  // namespace velquorn::bill_payment_service
