#pragma once
// Entries written in a bank account's register: building one into its journal entry with every
// input check, creating it (posting, party, details row in one transaction), changing it with
// the line ids of unchanged lines kept (so reconciliation ties survive a memo edit), reading it
// back, a payee's last entry, the payee list, and the register listing of every line on the
// bank's ledger account with its running balance.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/banking/bank_register.h"
#include "db/register_description.h"
#include "models/ledger/journal_entry.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::bank_register_service {

using models::BankRegisterEntry;
using models::JournalEntry;
using models::RegisterEntryDetail;
using models::RegisterLine;

// The reader of a composed description (kind, " #" number, " — " payee, " (" memo ")").
inline db::RegisterDescriptionParts parse_register_description(std::string_view description) {
  return db::parse_register_description(description);
}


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

// Every line on the bank's ledger account, newest first, each with the running balance of the
// whole history, and beside each line that balance in whole cents (exact where the double is not).
// The lines are kept in the parts they were read in (one, or a long register's stretches);
// `lines` points into them. Moved, the pointers still hold; a copy's would not, so none is made.
struct RegisterListing {
  RegisterListing() = default;
  RegisterListing(RegisterListing&&) = default;
  RegisterListing& operator=(RegisterListing&&) = default;
  RegisterListing(const RegisterListing&) = delete;
  RegisterListing& operator=(const RegisterListing&) = delete;

  std::vector<std::vector<RegisterLine>> parts;
  std::vector<RegisterLine*> lines;
  std::vector<std::int64_t> balance_cents;
};
Result<RegisterListing> read_register_listing(db::Database& db, std::int64_t bank_account_id);

// How many lines the bank's ledger account has, counted by its index without reading them.
Result<std::int64_t> count_register_lines(db::Database& db, std::int64_t bank_account_id);

// A long listing read in stretches at once, each on a connection of its own: `n` stretches (entry
// ids, first and last both included, from every id to every id) of about equal shares of the
// account's lines, every entry's lines in one; the lines of one stretch, newest first, without
// their balances; and the stretches joined into the listing, balances and all. Stretches cut on
// one connection are read on others at the same state of the books, so that they fit together.
struct EntryStretch {
  std::int64_t first_entry = 0;
  std::int64_t last_entry = 0;
};
Result<std::vector<EntryStretch>> register_stretches(db::Database& db, std::int64_t bank_account_id, int n);
Result<std::vector<RegisterLine>> read_register_stretch(db::Database& db, std::int64_t bank_account_id,
                                                        const EntryStretch& stretch);
RegisterListing join_register_stretches(std::vector<std::vector<RegisterLine>> stretches);

// Every line on the bank's ledger account, newest first, each with the running balance of the
// whole history; a limit above zero keeps that many of the newest.
Result<std::vector<RegisterLine>> list_register_lines(db::Database& db, std::int64_t bank_account_id,
                                                      std::int64_t limit);

// The query the listing reads every line of a ledger account (?1) with, oldest first: what a
// measurement holds the listing against.
std::string_view register_listing_sql();

// The lines of the bank's ledger account that `line_ids` names (journal line ids; others are
// left out), newest first, each with the running balance of the whole history as the listing of
// every line gives it, read without the rest of the register.
Result<std::vector<RegisterLine>> register_lines_by_id(db::Database& db, std::int64_t bank_account_id,
                                                       const std::vector<std::int64_t>& line_ids);

}  // namespace velquorn::bank_register_service
