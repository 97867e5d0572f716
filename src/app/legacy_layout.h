#pragma once
// Older versions kept one company directly in the data root ("accounting.db" with its SQLite
// companions, and the folders "attachments", "receipts", "backups"). The first start that finds
// no company registry moves that layout into the new company's own folder.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace velquorn::app {

// Moves the older layout from the data root into the company folder, points the stored file paths
// of attachments and receipts at their new place, and reads the company's name from the moved
// database. The first file-system error of the moves ends it (what was moved stays moved); errors
// while rewriting paths or reading the name are not errors of the move.
struct LegacyMoveResult {
  std::error_code error;                    // set when a move failed
  std::optional<std::string> company_name;  // from the moved database, when it names one
};
LegacyMoveResult move_legacy_layout(const std::filesystem::path& data_root,
                                    const std::filesystem::path& company_dir);

// Moves `source` into `target_dir` under its own name. A rename first; when that fails (another
// volume, for example) a copy followed by removal of the source. A source that does not exist is
// no error.
std::error_code move_into_dir(const std::filesystem::path& source,
                              const std::filesystem::path& target_dir);

// Copies a folder tree, creating `destination` with its parents. Stops at the first error; what
// was copied stays. Symbolic links are copied as links, never followed.
std::error_code copy_dir_recursive(const std::filesystem::path& source,
                                   const std::filesystem::path& destination);

// Text of a path for storing in the database: each ill-formed UTF-8 sequence becomes one U+FFFD.
std::string path_text_lossy(const std::filesystem::path& path);

}  // namespace velquorn::app
