#pragma once
// The company's kept files against their rows: every file in `receipts/` and `attachments/` is
// named by exactly one row of its table, and every row whose name is a stored one has its file
// there. (A row with a foreign name, from a copy made elsewhere, names no file of this folder.)
#include <filesystem>
#include <string>
#include <vector>

#include "db/database.h"

namespace velquorn::test {

// One sentence per difference; empty when files and rows match.
std::vector<std::string> stored_file_mismatches(db::Database& db,
                                                const std::filesystem::path& company_dir);

}  // namespace velquorn::test
