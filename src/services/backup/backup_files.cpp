/*
 * Makes checked copies of the open SQLite books, and lists, prunes and verifies such copies. A
 * backup is written under a hidden unfinished name, put through a full integrity check, flushed to
 * disk and only then renamed to its final name; a failure before the rename removes the unfinished
 * file. Listings do not repeat the full check: they match names and then apply the cheaper test in
 * is_whole_backup. Helpers that query the live books take the database lock themselves, for the
 * length of their own query.
 */
#include "services/backup/backup_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/utc_time.h"
#include "db/database.h"
#include "models/json_io.h"
#include "services/backup/sqlite_steps.h"

namespace velquorn::backup {

namespace fs = std::filesystem;

namespace {

// The path as text, with what cannot be shown replaced (U+FFFD) rather than refused.
std::string path_text(const fs::path& p) { return p.string(); }

// Empty when the time cannot be read. Empty text compares below any other, so in the newest-first
// listing such a file counts as the oldest.
std::string written_at(const fs::directory_entry& entry) {
  std::error_code ec;
  const auto when = entry.last_write_time(ec);
  if (ec) return {};
  return clock::rfc3339_utc(
      std::chrono::time_point_cast<clock::TimePoint::duration>(std::chrono::file_clock::to_sys(when)));
}

// Size and time are read separately, and a failure in either leaves a 0 or an empty text rather
// than dropping the entry.
BackupInfo info_of(const fs::directory_entry& entry) {
  std::error_code ec;
  BackupInfo info;
  info.path = path_text(entry.path());
  const auto size = entry.file_size(ec);
  info.size_bytes = ec ? 0 : size;
  info.created_at = written_at(entry);
  return info;
}

// The entries of `folder` whose names pass `keep`; an entry that cannot be read is passed over.
template <class Keep>
Result<std::vector<BackupInfo>> entries_named(const fs::path& folder, const Keep& keep) {
  // Only a folder that cannot be opened is an error. File details are read after `keep` accepts
  // the name, so unrelated files cost no more than the name test.
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return plain(file_io::os_error_text(ec.value()));
  std::vector<BackupInfo> out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (keep(name)) out.push_back(info_of(*it));
  }
  return out;
}

// create_verified_backup spells this start out again in its name format. The two must stay equal,
// or new backups would be neither listed nor pruned.
constexpr std::string_view kVerifiedStart = "accounting_backup_";

// A backup being written: ".velquorn-backup-{its name}.part" in the folder it goes to. The dot
// keeps it out of every listing of backups, whose names never begin with one.
constexpr std::string_view kUnfinishedStart = ".velquorn-backup-";
constexpr std::string_view kUnfinishedEnd = ".part";


// Flushes a file's (or a folder's) bytes to the disk: 0, or the system's error number.
int flush_to_disk(const fs::path& path, bool folder) {
  // On Linux a read-only descriptor is enough for fsync, and a folder can be opened no other way.
  const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return errno;
  // The error number is taken before close, which may overwrite errno.
  const int rc = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return rc;
}

// Whether SQLite's quick check finds the open books damaged (a check that meets damage counts).
bool books_damaged(db::Database& db) {
  // Asked after a copy has failed, to tell damaged books from other causes such as a full disk. A
  // query that fails for a reason other than damage answers false; a missing, null or non-"ok"
  // first row answers true.
  auto conn = db.lock();
  Rows rows;
  if (auto f = run(conn.raw(), "PRAGMA quick_check", &rows)) return f->is_damage();
  return rows.first_column.empty() || rows.first_column.front() != std::optional<std::string>("ok");
}

// SQLite stores its header numbers with the high byte first: 0x10 0x00 reads as 4096. At most four
// bytes fit the result.
std::uint32_t big_endian(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// Numbered per call and process, so two backups aiming at one name at the same time (two runs in
// one second) write apart and the one that loses the name leaves the other's copy alone.
fs::path unfinished_path(const fs::path& target) {
  // The first call in process 4321 for x.db gives ".velquorn-backup-x.db.4321-0.part". It lies in
  // the target's own folder, so the later rename stays within one filesystem.
  static std::atomic<std::uint64_t> calls{0};
  return target.parent_path() / fmt::format("{}{}.{}-{}{}", kUnfinishedStart, target.filename().string(), ::getpid(),
                                            calls.fetch_add(1), kUnfinishedEnd);
}

// The contents are flushed before the rename, so a crash cannot leave the final name on a file
// whose bytes never reached the disk. The folder flush then makes the name itself durable; its
// result is dropped because the backup is already in place. Returns 0 or the system's error
// number, EEXIST when the name is taken.
int put_whole_in_place(const fs::path& part, const fs::path& target) {
  if (const int error = flush_to_disk(part, false); error != 0) return error;
  // Only while the name is free: a file of the same name is never replaced.
  if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) return errno;
  (void)flush_to_disk(target.parent_path(), true);
  return 0;
}

// The suffixes are those SQLite gives its write-ahead log, shared memory and rollback journal. A
// file that is not there is no error, so this can run before and after a copy.
void remove_with_companions(const fs::path& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(fs::path(file.native() + suffix), ec);
}

// A quick test for listings: file type, header, length and one schema query. It catches truncated
// and foreign files, but does not look for damage inside the pages, which is the job of
// verify_database_file.
bool is_whole_backup(const fs::path& file) {
  std::array<unsigned char, 100> header{};
  std::uint64_t size = 0;
  {
    // O_NONBLOCK keeps a named pipe with a matching name from hanging the listing, and O_NOFOLLOW
    // turns down a symbolic link. The descriptor is closed again before SQLite opens the file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    size = regular ? static_cast<std::uint64_t>(st.st_size) : 0;
    const bool read_all = regular && ::read(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size());
    ::close(fd);
    if (!read_all) return false;
  }
  static constexpr std::string_view kMagic{"SQLite format 3\0", 16};
  if (std::string_view(reinterpret_cast<const char*>(header.data()), kMagic.size()) != kMagic) return false;
  std::uint64_t page_size = big_endian(&header[16], 2);
  // The two-byte field cannot hold 65536, so the format stores 1 for it. The next test wants a
  // power of two: 4096 & 4095 is 0 and passes, 1000 & 999 is not and fails.
  if (page_size == 1) page_size = 65536;
  if (page_size < 512 || (page_size & (page_size - 1)) != 0) return false;
  const std::uint32_t pages = big_endian(&header[28], 4);
  // The header's page count holds when the write that set it also set the "valid for" number;
  // a copy cut short is shorter than that count says.
  const bool count_holds = pages > 0 && big_endian(&header[92], 4) == big_endian(&header[24], 4);
  // With 4096-byte pages and a count of 25 the file must be exactly 102400 bytes, so one cut to
  // 98304 is refused. When the count cannot be relied on, the length need only be a whole number
  // of pages. The product is computed in 64 bits, so large files do not overflow it.
  if (count_holds ? size != pages * page_size : size % page_size != 0) return false;
  // A sound SQLite file may still belong to something else; the company_settings table marks it as
  // a set of books. run returns a value only on failure, so a file whose schema cannot be read is
  // refused too.
  OwnConnection conn;
  if (sqlite3_open_v2(file.c_str(), &conn.handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    return false;
  Rows rows;
  if (run(conn.handle, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'company_settings'", &rows))
    return false;
  return !rows.first_column.empty();
}

// On success the target exists and has passed the integrity check; on an error return from here
// the unfinished file has been removed or was never made.
Status write_checked_backup(db::Database& db, const fs::path& target) {
  const fs::path part = unfinished_path(target);
  // Process numbers come round again, so a leftover of an earlier run could bear this very name,
  // and VACUUM INTO refuses a target that already has content.
  remove_with_companions(part);
  std::error_code ec;
  // An early answer that saves a pointless copy; the rename below has the final say.
  // symlink_status does not follow links, so a dangling link also counts as a taken name.
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found && !ec)
    return plain(std::string(kNameTakenText));
  const auto discard = [&] { remove_with_companions(part); };
  if (auto copied = vacuum_into(db, part); !copied) {
    discard();
    // Damage in the books explains the failure better than the copy's own error, so it is reported
    // first.
    if (books_damaged(db)) return plain(std::string(kDamagedBooksText));
    return fail(std::move(copied.error()));
  }
  auto verified = verify_database_file(part);
  // Two failures meet here: the check could not run (an error), or it ran and found the copy bad
  // (false). Neither may reach the rename.
  if (!verified || !*verified) {
    discard();
    if (!verified) return fail(std::move(verified.error()));
    if (books_damaged(db)) return plain(std::string(kDamagedBooksText));
    return plain("The backup failed its integrity check and was discarded.");
  }
  if (const int error = put_whole_in_place(part, target); error != 0) {
    discard();
    // Another writer took the name after the early test; its file stays untouched.
    if (error == EEXIST) return plain(std::string(kNameTakenText));
    return plain(fmt::format("Backup failed: {}", file_io::os_error_text(error)));
  }
  return {};
}

// Clears what interrupted runs left behind, for backups whose final name begins with `name_start`;
// an empty start matches them all. The choice rests on names alone, so call it when no such backup
// is being written.
void remove_unfinished_backups(const fs::path& folder, std::string_view name_start) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  // Collected first and deleted after the walk, since removing entries while iterating makes it
  // unspecified what the iterator still visits.
  std::vector<fs::path> leftovers;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kUnfinishedStart)) continue;
    const std::string_view rest = std::string_view(name).substr(kUnfinishedStart.size());
    if (!rest.starts_with(name_start)) continue;
    // The endings exclude one another (".part" or ".part-wal", not both), so a file is collected
    // once at most.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      if (rest.ends_with(std::string(kUnfinishedEnd) + suffix)) leftovers.push_back(it->path());
  }
  for (const auto& leftover : leftovers) fs::remove(leftover, ec);
}

// The suffix is added after the whole name: /a/books.db with "old" gives /a/books.db.old. A path
// without a file name, such as /a/, falls back to /a/accounting.db.old.
fs::path sibling_file_path(const fs::path& path, std::string_view suffix) {
  fs::path name = path.filename();
  if (name.empty()) name = "accounting.db";
  return path.parent_path() / (name.string() + "." + std::string(suffix));
}

Result<std::optional<fs::path>> database_file(db::Database& db) {
  auto conn = db.lock();
  Rows rows;
  // The third column of the first row names the main database's file.
  if (auto f = run(conn.raw(), "SELECT file FROM pragma_database_list WHERE seq = 0", &rows))
    return plain(f->message);
  // SQLite reports an empty file name for an in-memory or temporary database; that is an answer of
  // none, not an error.
  if (rows.first_column.empty() || !rows.first_column.front() || rows.first_column.front()->empty())
    return std::optional<fs::path>{};
  return std::optional<fs::path>{fs::path(*rows.first_column.front())};
}

// The path is bound as a parameter, so quotes in it need no escaping. The lock is held for the
// whole copy, and SQLite does not allow VACUUM inside an open transaction.
Status vacuum_into(db::Database& db, const fs::path& target) {
  auto conn = db.lock();
  if (auto f = run(conn.raw(), "VACUUM INTO ?1", nullptr, {path_text(target)}))
    return plain(fmt::format("Backup failed: {}", f->message));
  return {};
}

// Runs the full check on a connection of its own. False means the check found problems, an error
// that it could not be carried out.
Result<bool> verify_database_file(const fs::path& file) {
  OwnConnection conn;
  // No file may be created here: a new, empty database would pass the check and hide that the
  // backup is missing.
  if (auto f = open_own(file, /*create=*/false, conn))
    return plain(fmt::format("Failed to open backup for verification: {}", f->message));
  Rows rows;
  if (auto f = run(conn.handle, "PRAGMA integrity_check", &rows))
    return plain(fmt::format("Integrity check failed: {}", f->message));
  if (rows.first_column.empty())
    return plain("Integrity check failed: the check returned no result");
  return rows.first_column.front() == std::optional<std::string>("ok");
}

std::vector<BackupInfo> list_backups_named(const fs::path& folder, std::string_view name_start) {
  auto found = entries_named(folder, [&](const std::string& name) {
    // The 3 is the length of ".db"; it keeps the start and the ending from sharing characters, so
    // a start of "a.db" does not match the bare name "a.db". The file is opened last, once its
    // name has passed.
    return name.size() >= name_start.size() + 3 && name.starts_with(name_start) &&
           name.ends_with(".db") && is_whole_backup(folder / name);
  });
  if (!found) return {};
  // Descending by path, which puts the newest first where names carry a zero-padded time stamp.
  std::sort(found->begin(), found->end(),
            [](const BackupInfo& a, const BackupInfo& b) { return a.path > b.path; });
  return std::move(*found);
}

Result<std::vector<BackupInfo>> list_verified_backups(const fs::path& folder) {
  std::error_code ec;
  (void)fs::status(folder, ec);
  // A folder not made yet means no backups so far, and a folder whose status cannot be read is
  // treated alike. A failure while opening it for listing is still returned as an error.
  if (ec || !fs::exists(folder, ec)) return std::vector<BackupInfo>{};
  auto found = entries_named(folder, [&](const std::string& name) {
    return name.starts_with(kVerifiedStart) && name.size() >= kVerifiedStart.size() + 3 &&
           name.ends_with(".db") && is_whole_backup(folder / name);
  });
  if (!found) return found;
  // Newest first by last write time, the order prune_verified_backups relies on. Files with equal
  // times keep the order the folder gave them.
  std::stable_sort(found->begin(), found->end(), [](const BackupInfo& a, const BackupInfo& b) {
    return a.created_at > b.created_at;
  });
  return found;
}

// Only files that pass the listing's test are counted or deleted, so a damaged or foreign file
// neither uses up a place nor gets removed.
Result<std::uint32_t> prune_verified_backups(const fs::path& folder, std::uint64_t keep) {
  auto listed = list_verified_backups(folder);
  if (!listed) return fail(std::move(listed.error()));
  std::uint32_t deleted = 0;
  // With 13 backups and keep at 10, entries 10, 11 and 12 go; with 8 the start is clamped to 8 and
  // nothing does. A file that cannot be deleted is left out of the count and does not stop the
  // rest.
  for (std::size_t i = keep < listed->size() ? keep : listed->size(); i < listed->size(); ++i) {
    std::error_code ec;
    if (fs::remove((*listed)[i].path, ec) && !ec) ++deleted;
  }
  return deleted;
}

std::uint64_t size_or_zero(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

// Creates the folder if needed, writes one checked copy and then prunes to the ten newest. The
// pruning result is dropped, since the new backup stands whether or not old ones could be deleted.
Result<BackupRunResult> create_verified_backup(db::Database& db, const fs::path& company_dir) {
  const fs::path folder = company_dir / kVerifiedBackupsFolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return plain(fmt::format("Failed to create backup directory: {}", file_io::os_error_text(ec.value())));
  // The stamp is the user's own clock, as every other file name the program makes.
  const auto l = clock::local_time(clock::now());
  // The stamp goes down to the second, so a second run within the same second meets a taken name
  // and fails rather than replacing the first copy.
  const fs::path target =
      folder / fmt::format("accounting_backup_{:04}{:02}{:02}_{:02}{:02}{:02}.db", l.year, l.month,
                           l.day, l.hour, l.minute, l.second);
  // A copy that fails its check is not kept, so every backup there is a checked one.
  if (auto made = write_checked_backup(db, target); !made) return fail(std::move(made.error()));
  // A size that cannot be read shows as 0 instead of turning a finished backup into a failure.
  BackupRunResult result{path_text(target), size_or_zero(target), true, clock::rfc3339_utc(clock::now())};
  (void)prune_verified_backups(folder, 10);
  return result;
}

// The same reading of the result as verify_database_file, but on the live connection, which stays
// locked until the full check ends.
Result<bool> check_database_integrity(db::Database& db) {
  auto conn = db.lock();
  Rows rows;
  if (auto f = run(conn.raw(), "PRAGMA integrity_check", &rows))
    return plain(fmt::format("Integrity check failed: {}", f->message));
  if (rows.first_column.empty())
    return plain("Integrity check failed: the check returned no result");
  return rows.first_column.front() == std::optional<std::string>("ok");
}

}  // namespace velquorn::backup
