#pragma once
// The accountant's own journal entries: listed and removed inside a copy, and sent back to the
// business as a sealed changes file.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "services/accountant_copy/accountant_file.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::accountant_entries_service {

// The source type of the accountant's entries, in a copy and once brought into the books.
inline constexpr std::string_view kAccountantSource = "accountant";

// Every entry of the accountant, by date and then id, each with its lines in line order, as the
// changes file carries them.
Result<std::vector<accountant_file::SentEntry>> load_accountant_entries(db::Database& db);

// Takes one of the accountant's own entries out of the books (lines and balances included);
// refuses any other entry, and one the closed period or a finalized reconciliation holds.
Status remove_accountant_entry(db::Database& db, std::int64_t entry_id);

// Seals every entry of the accountant in this copy into a changes file at `path`.
Result<accountant_file::ChangesManifest> export_accountant_changes(db::Database& db,
                                                                   std::string_view path,
                                                                   std::string_view passphrase);

}  // namespace velquorn::accountant_entries_service
