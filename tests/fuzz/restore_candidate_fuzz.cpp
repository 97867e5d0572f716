// Any bytes chosen as the file to restore from: the checks answer one of their own sentences or
// pass, and a file is staged beside the books only when they pass.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "db/database.h"
#include "fuzz/fuzz_target.h"
#include "services/backup/backup_files.h"
#include "services/backup/restore_service.h"

namespace {

namespace fs = std::filesystem;

// The sentences a refusal may begin with.
constexpr std::string_view kRefusals[] = {
    "Backup file not found",
    "This file could not be opened (",
    "This file is not a database",
    "Not a Velquorn backup",
    "This file is empty, so it holds no books to restore.",
    "This backup file is itself damaged",
    "This file could not be read as a backup (",
    "This backup was made by a newer version of Velquorn",
    "This file's version number (",
    "This backup could not be verified (",
    "This backup failed integrity verification",
    "That file is part of Velquorn's own data",
    "This file has changes still in the \"-wal\" file beside it",
    "This backup holds the ",
    "This file lacks the table ",
    "This backup's rows in ",
    "This backup holds an infinite number in ",
    "Could not stage the backup for restore: ",
};

// Keeps one open company for the whole run, in a folder named by process id so that fuzzing
// processes running side by side do not share files.
struct Place {
  fs::path folder;
  std::unique_ptr<velquorn::db::Database> db;
  Place() {
    folder = fs::temp_directory_path() / ("velquorn-restore-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(folder / "company");
    auto opened = velquorn::db::Database::open(folder / "company" / "accounting.db");
    if (!opened) std::abort();
    db = std::move(*opened);
  }
  ~Place() {
    // The database is closed before its folder is deleted, so SQLite no longer holds files there.
    db.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built at the first input and reused after it; abort() runs no destructors, so a failing run
  // leaves the folder and the chosen file on disk.
  static Place place;
  const fs::path chosen = place.folder / "chosen.db";
  const fs::path staged = place.folder / "company" / velquorn::backup::kStagedRestoreFile;
  std::error_code ec;
  // SQLite could take a side file left by the previous input as belonging to the new bytes, so
  // these go along with the old chosen file.
  for (const char* companion : {"", "-wal", "-shm", "-journal"})
    fs::remove(chosen.string() + companion, ec);
  // With the last input's staged file gone, its presence after the call tells only of this input.
  fs::remove(staged, ec);
  {
    // The block closes the stream, which flushes the bytes before the restore opens the file.
    std::ofstream out(chosen, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto outcome = velquorn::backup::restore_database_backup(*place.db, chosen.string());
  if (outcome) {
    if (!fs::exists(staged)) std::abort();
    return 0;
  }
  if (fs::exists(staged)) std::abort();
  const std::string& text = outcome.error().message;
  bool known = false;
  // Only the beginning is compared, since several sentences go on with details, as after "This
  // file's version number (".
  for (const auto refusal : kRefusals) known = known || text.starts_with(refusal);
  if (!known) std::abort();
  return 0;
}
