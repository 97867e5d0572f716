#pragma once
// Entries written in a bank account's register: building one into its journal entry with every
// input check, creating it (posting, party, details row in one transaction), changing it with
// the line ids of unchanged lines kept (so reconciliation ties survive a memo edit), reading it
// back, a payee's last entry and the payee list. The register listing is register_listing.h's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/banking/bank_register.h"
#include "models/ledger/journal_entry.h"
#include "services/banking/register_rules.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::bank_register_service {

using models::BankRegisterEntry;
using models::JournalEntry;
using models::RegisterEntryDetail;
using models::RegisterLine;


// The description's first word for an entry type ("Check", "Transfer out", ...); none for an
// unknown type.
std::optional<std::string_view> kind_word(std::string_view entry_type);
// The word, then " #" and the reference, " — " and the payee, " (" the memo ")", each only when
// present and not empty, used as they arrive.
std::string compose_register_description(std::string_view word, const BankRegisterEntry& entry);

// Checks the entry and builds its journal entry ("BR-" number, source "bank_register" and the
// bank account, the payee's customer or vendor, the bank line first, then the category lines).
// Writes nothing.
Result<JournalEntry> build_register_journal_entry(db::Database& db, const BankRegisterEntry& entry);

// Inserts or replaces the details row; printed_at is kept.
Status save_register_details(db::Database& db, std::int64_t journal_entry_id,
                             const BankRegisterEntry& entry);

// Posts a new entry with its party and details row in one transaction (the caller's when one is
// open). No audit row: the create command writes it with the same commit.
Result<std::int64_t> record_register_entry(db::Database& db, const BankRegisterEntry& entry);
// record_register_entry with its "INSERT" audit row.
Result<std::int64_t> create_register_entry(db::Database& db, const BankRegisterEntry& entry);

// Changes a posted register entry in place: number kept, line ids carried over to new lines with
// the same account and amounts, one transaction (the caller's when one is open).
Status update_register_entry(db::Database& db, std::int64_t journal_entry_id,
                             const BankRegisterEntry& entry);

Result<RegisterEntryDetail> load_register_entry(db::Database& db, std::int64_t journal_entry_id);

Result<bool> is_journal_entry_voided(db::Database& db, std::int64_t journal_entry_id);

struct BankAccountRef {
  std::int64_t id = 0;
  std::string name;
};
Result<std::optional<BankAccountRef>> find_bank_account_for_ledger_account(db::Database& db,
                                                                           std::int64_t ledger_account_id);

// The newest unvoided check, withdrawal or deposit of the payee (any case) or the vendor; none
// without either, or when there is none.
Result<std::optional<RegisterEntryDetail>> find_last_register_entry_for_payee(
    db::Database& db, const std::optional<std::string>& payee, std::optional<std::int64_t> vendor_id);
// Each payee once (any case), the most recently used first, at most 1000.
Result<std::vector<std::string>> list_register_payee_names(db::Database& db);

}  // namespace velquorn::bank_register_service
