#pragma once
// The accountant's copy of the books: made on the business's machine (the whole database,
// stripped of the business's security state, marked, sealed under a passphrase) and opened on the
// accountant's as a review-only company of its own.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"
#include "services/accountant_copy/accountant_file.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::accountant_copy_service {

// The local time as both files write it: "%Y-%m-%d %H:%M", to the minute.
std::string local_minute_now();

// Writes the sealed copy of the open company to `path` and records it in accountant_copies_sent.
// `company_dir` holds the short-lived staging copy. The database's lock is held only for the
// VACUUM INTO and the record; stripping, reading, key derivation and sealing run without it.
Result<accountant_file::Manifest> export_accountant_copy(db::Database& db,
                                                         const std::filesystem::path& company_dir,
                                                         std::string_view path,
                                                         std::string_view passphrase);

// The plain manifest of a copy file; no passphrase, nothing written.
Result<accountant_file::Manifest> peek_accountant_copy(std::string_view path);

// Decrypts the copy, checks what came out, writes it as the database of a new company under
// `data_root`, registers that company as the active one and returns; the caller restarts the
// program into it. On a failure after the folder was made nothing is left of it.
Result<std::string> open_accountant_copy(const std::filesystem::path& data_root,
                                         std::string_view path, std::string_view passphrase);

}  // namespace velquorn::accountant_copy_service
