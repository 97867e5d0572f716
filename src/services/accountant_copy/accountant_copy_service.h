#pragma once
// The accountant's copy of the books: made on the business's machine (the whole database,
// stripped of the business's security state, marked, sealed under a passphrase) and opened on the
// accountant's as a review-only company of its own.
#include <filesystem>
#include <functional>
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

// Told the name of each moment of an opening as it passes: "written" (the copy's database is in
// its folder), "checked" (it passed every check and opened as a company) and "listed" (the
// company list names it, its folder not yet in place).
using CopyStageEnded = std::function<void(std::string_view stage)>;

// Decrypts the copy, checks what came out, writes it as the database of a new company under
// `data_root`, registers that company as the active one and returns; the caller restarts the
// program into it. The company is made in a folder of its own under a temporary name
// ("companies/.opening-{id}") and given its own name only once the company list names it, so a
// failure or a crash never leaves a company folder that the list does not name (see
// settle_unfinished_copies).
Result<std::string> open_accountant_copy(const std::filesystem::path& data_root,
                                         std::string_view path, std::string_view passphrase,
                                         const CopyStageEnded& stage_ended = {});

// At start, before a company is chosen: each folder an opening was stopped in is moved into
// place when the company list already names its company (the copy was whole and checked by then)
// and removed otherwise. Only folders named as openings are touched.
void settle_unfinished_copies(const std::filesystem::path& data_root);

}  // namespace velquorn::accountant_copy_service
