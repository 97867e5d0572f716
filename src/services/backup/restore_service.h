#pragma once
// Replacing the company's books with a backup, in two halves: while the program runs the chosen
// file is checked and copied beside the open database as the staged file; the next start swaps
// it in before the database is opened (app/setup). The open books are never touched here.
#include <filesystem>
#include <string>

#include "common/error.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::backup {

// The checks alone: the file exists, is an SQLite database of this program with a schema this
// version can open, and passes the integrity check. A refusal's text says why; nothing is
// written anywhere.
Status check_restore_candidate(const std::filesystem::path& backup);

// The checks, then the copy to "accounting.db.restore-staged" beside the open database.
Status restore_database_backup(db::Database& db, const std::string& backup_path);

}  // namespace velquorn::backup
