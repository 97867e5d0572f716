#pragma once
// Replacing the company's books with a backup, in two halves: while the program runs the chosen
// file is copied beside the open database, the copy checked, and kept as the staged file; the
// next start checks it again and swaps it in before the database is opened (app/setup). The open
// books are never touched here.
#include <filesystem>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "models/backup/backup.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::backup {

// The checks alone on a file: an SQLite database of this program with a schema this version can
// open, holding exactly what the program makes (services/backup/books_file_check.h) and passing
// the integrity check. A refusal's text says why; nothing is written anywhere.
Status check_restore_candidate(const std::filesystem::path& backup);

using models::StagedRestore;

// Refuses a file that is, or lies beside, the books of a company (the open one's database, its
// log, another company's files) unless it lies in a folder inside the open company's folder (its
// backup folders); then copies the file to "accounting.db.restore-staging" beside the open
// database, checks the copy, and renames it "accounting.db.restore-staged". A refusal leaves no
// staged file behind.
Result<StagedRestore> restore_database_backup(db::Database& db, const std::string& backup_path);

// Removes what a restore stopped half-way (a crash while copying) left in the company folder.
void remove_unfinished_restore(const std::filesystem::path& company_dir);

}  // namespace velquorn::backup
