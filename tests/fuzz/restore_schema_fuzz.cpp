// A company file changed by whatever the input says — statements run on it with its schema
// writable, or bytes written over it — then judged as a restore and an accountant's copy judge
// it: an earlier build's derived objects dropped, then the check. A file the check lets through must open as the program opens a
// company, stay sound, and take a new customer without any of its journal lines changing: no
// code of its own runs on the books.
//
// Input: the first byte picks the change. Even: the rest is SQL. Odd: four bytes of offset
// (big-endian, taken modulo the file's size), then the bytes written there.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "db/database.h"
#include "fuzz/fuzz_target.h"
#include "services/backup/books_file_check.h"

namespace {

namespace fs = std::filesystem;

// In one read: a character at a time costs more than the check of a small file. Into `out`, so
// that the buffer of one input is the next one's: a new half megabyte each time was allocated,
// cleared, and held back by the sanitizer once freed, at every input.
void read_into(const fs::path& p, std::string& out) {
  out.clear();
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
  }
  ::close(fd);
}

std::string read_all(const fs::path& p) {
  std::string out;
  read_into(p, out);
  return out;
}

// The file made anew holding `bytes` alone.
void write_file(const fs::path& p, std::string_view bytes) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) std::abort();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

long long count_of(velquorn::db::Database& db, const char* sql) {
  auto conn = db.lock();
  sqlite3_stmt* st = nullptr;
  long long n = -1;
  if (sqlite3_prepare_v2(conn.raw(), sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return n;
}

// A file the check let through opens as a company does, stays sound, and runs none of its own
// code on a write.
void opens_as_a_company(const fs::path& file) {
  auto opened = velquorn::db::Database::open(file);
  if (!opened) std::abort();
  auto& books = **opened;
  if (count_of(books, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'") != 0)
    std::abort();
  const long long lines = count_of(books, "SELECT count(*) FROM journal_entry_lines");
  const long long entries = count_of(books, "SELECT count(*) FROM journal_entries");
  {
    auto conn = books.lock();
    if (sqlite3_exec(conn.raw(), "INSERT INTO customers (company_name) VALUES ('Fuzz')", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
      std::abort();
  }
  if (count_of(books, "SELECT count(*) FROM journal_entry_lines") != lines ||
      count_of(books, "SELECT count(*) FROM journal_entries") != entries)
    std::abort();
}

struct SchemaPlace {
  fs::path folder;
  // The bytes of a small, sound company file. Its pages are SQLite's smallest: every input writes
  // the whole file and the check reads every page of it, so a company of a few hundred nearly
  // empty tables and indexes is a sixth of its usual size (465 KB), and a byte patch lands on a
  // page header or a cell as often as on empty space.
  std::string company;
  SchemaPlace() {
    folder = fs::temp_directory_path() / ("velquorn-restore-schema-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "company.db";
    {
      auto opened = velquorn::db::Database::open(file);
      if (!opened) std::abort();
      auto conn = (*opened)->lock();
      if (sqlite3_exec(conn.raw(),
                       "INSERT INTO customers (company_name) VALUES ('Acme'), ('Globex');"
                       "PRAGMA journal_mode = DELETE; PRAGMA page_size = 512; VACUUM;",
                       nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    }
    company = read_all(file);
    // The file as made must pass and open: inputs that leave it as it was are not judged again.
    const fs::path sound = folder / "sound.db";
    write_file(sound, company);
    if (velquorn::backup::check_books_file(sound)) std::abort();
    opens_as_a_company(sound);
  }
  ~SchemaPlace() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

// The file holds `company` and nothing beside it holds changes of its own.
bool unchanged(const fs::path& file, const std::string& company) {
  std::error_code ec;
  for (const char* companion : {"-wal", "-journal"})
    if (fs::exists(file.string() + companion, ec)) return false;
  static std::string held;
  read_into(file, held);
  return held == company;
}

// Stops a statement of the input that would run without end.
int enough(void* steps) { return ++*static_cast<int*>(steps) > 2000; }

void run_sql(const fs::path& file, const std::string& sql) {
  sqlite3* conn = nullptr;
  if (sqlite3_open_v2(file.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    int steps = 0;
    sqlite3_progress_handler(conn, 1000, enough, &steps);
    sqlite3_limit(conn, SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_exec(conn, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_close_v2(conn);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SchemaPlace place;
  if (size == 0) return 0;
  const fs::path file = place.folder / "chosen.db";
  std::error_code ec;
  for (const char* companion : {"", "-wal", "-shm", "-journal"}) fs::remove(file.string() + companion, ec);
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 1 && rest.size() > 4) {
    const std::size_t at =
        ((static_cast<unsigned char>(rest[0]) << 24) | (static_cast<unsigned char>(rest[1]) << 16) |
         (static_cast<unsigned char>(rest[2]) << 8) | static_cast<unsigned char>(rest[3])) %
        place.company.size();
    const std::string_view patch = std::string_view(rest).substr(4, place.company.size() - at);
    // A patch of the bytes already there leaves the sound file, judged as the harness started.
    if (place.company.compare(at, patch.size(), patch) == 0) return 0;
    static std::string bytes;
    bytes.assign(place.company);
    bytes.replace(at, patch.size(), patch);
    write_file(file, bytes);
  } else {
    // Odd with no bytes to write past the offset: the sound file, as SQL that changed nothing.
    if (data[0] % 2 == 1) return 0;
    write_file(file, place.company);
  }
  if (data[0] % 2 == 0) {
    run_sql(file, rest);
    // So does SQL that changed nothing: text that does not parse, a statement that fails.
    if (unchanged(file, place.company)) return 0;
  }

  // As a restore and an accountant's copy take it: an earlier build's derived objects dropped from
  // the program's own copy first, then the check.
  velquorn::backup::forget_older_derived_objects(file);
  if (velquorn::backup::check_books_file(file)) return 0;

  opens_as_a_company(file);
  return 0;
}
