/*
 * Checks two tables against the folders that bear their names and gives each difference as a
 * sentence. For each table it counts the rows per stored name and lists the folder. It then
 * compares the two in both directions: names without a file, and files without a name.
 */
#include "support/stored_files_match.h"

#include <map>
#include <set>

#include "db/all_rows.h"
#include "services/storage/stored_files.h"

namespace velquorn::test {

std::vector<std::string> stored_file_mismatches(db::Database& db,
                                                const std::filesystem::path& company_dir) {
  std::vector<std::string> out;
  for (const std::string table : {"receipts", "attachments"}) {
    // Rows per stored name, so that two rows sharing one file show as a count of 2.
    std::map<std::string, int> named;
    {
      auto conn = db.lock();
      auto names = db::query_all(conn, "SELECT file_name FROM " + table,
                                 [](const db::Statement& st) { return st.get_text(0); });
      if (!names) {
        out.push_back(table + ": rows cannot be read: " + names.error().message);
        // The folder is skipped too, or each of its files would be reported as having no row.
        continue;
      }
      for (const auto& n : *names)
        if (stored_files::is_stored_name(n)) ++named[n];
    }
    std::set<std::string> files;
    // With an error code a folder that cannot be read does not throw here.
    std::error_code ec;
    const auto folder = company_dir / table;
    if (std::filesystem::is_directory(folder, ec))
      for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        files.insert(entry.path().filename().string());
    for (const auto& [name, rows] : named) {
      if (rows > 1) out.push_back(table + ": " + name + " is named by " + std::to_string(rows) + " rows");
      if (!files.contains(name)) out.push_back(table + ": the row's file " + name + " is missing");
    }
    for (const auto& f : files)
      if (!named.contains(f)) out.push_back(table + ": the file " + f + " has no row");
  }
  return out;
}

}  // namespace velquorn::test
