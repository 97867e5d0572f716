#pragma once
// The set-up hook, run once when the shell's event loop starts: applies a restore staged during
// the previous run, opens the active company's database, seeds its built-in data and registers
// the seven shared state objects every command reaches the company through, and tells the file
// writes (common/file_io) which files are the program's own.
#include <filesystem>
#include <functional>
#include <system_error>

#include "app/diagnostics.h"
#include "common/error.h"
#include "services/company/company_service.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::app {

class StateRegistry;

inline constexpr const char* kDatabaseFile = "accounting.db";

using RenameFn =
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
// std::filesystem::rename, as an error code.
std::error_code rename_path(const std::filesystem::path& from, const std::filesystem::path& to);

// Swaps "accounting.db.restore-staged" of the company folder in for "accounting.db" once it
// passes SQLite's integrity check; the replaced database is kept as "accounting.db.pre-restore"
// (with its unmerged write-ahead log, if any, beside it as "accounting.db.pre-restore-wal").
// A staged file that fails the check is deleted. Gives the set-aside path, or the text of the
// failure; in every failure the current database is left usable.
Result<std::filesystem::path> apply_staged_restore(const std::filesystem::path& company_dir,
                                                   const RenameFn& rename = rename_path);

struct SetupOptions {
  Diagnostics diagnostics = write_stderr_line;
  std::function<Status(db::Database&)> seed_defaults = company_service::seed_default_data;
  RenameFn rename = rename_path;
};

// The hook's work. Registers the states only on success. The failure's text is the whole line to
// report: "Failed to initialize database: " and the reason.
Status setup_app_in(StateRegistry& states, std::filesystem::path company_dir,
                    std::filesystem::path data_root, const SetupOptions& options = {});

// The same, reporting to standard error; a failure ends the process with a failure status.
void setup_app(StateRegistry& states, std::filesystem::path company_dir,
               std::filesystem::path data_root);

}  // namespace velquorn::app
