#include "support/schema_versions.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>

#include <unistd.h>

#include "common/file_io.h"
#include "support/company_fixture.h"

namespace velquorn::test {

namespace fs = std::filesystem;

namespace {

struct VersionCache {
  std::mutex mutex;
  TempDir* dir = new TempDir();  // lives until the process ends
  std::map<int, fs::path> built;
};

VersionCache& cache() {
  static VersionCache* c = [] {
    auto* made = new VersionCache();
    // Only the process that made the folder takes it away, not a death test's child.
    static const pid_t owner = ::getpid();
    std::atexit([] {
      if (::getpid() == owner) delete cache().dir;
    });
    return made;
  }();
  return *c;
}

void remove_with_side_files(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  fs::remove(fs::path(file.string() + "-wal"), ec);
  fs::remove(fs::path(file.string() + "-shm"), ec);
}

// Every tenth version is kept along the way, so a later request for a lower version than one
// already built replays only a few steps.
constexpr int kWaypoint = 10;

// Builds (or finds) the pristine file at `version`; empty path when a step failed.
fs::path built_file(int version) {
  VersionCache& c = cache();
  if (auto it = c.built.find(version); it != c.built.end()) return it->second;

  const fs::path work = c.dir->path() / "work.db";
  remove_with_side_files(work);
  int at = 0;
  if (auto it = c.built.lower_bound(version); it != c.built.begin()) {
    --it;
    fs::copy_file(it->second, work);
    at = it->first;
  }
  auto keep = [&](int v) {
    const fs::path kept = c.dir->path() / fmt::format("version-{}.db", v);
    fs::copy_file(work, kept, fs::copy_options::overwrite_existing);
    c.built.emplace(v, kept);
    return kept;
  };
  {
    auto db = open_with_steps(work, db::schema_steps().first(static_cast<std::size_t>(at)));
    if (!db) return {};
    // Each step is its own run of the migration runner on a file one version behind, as if
    // opened by the program of the next version. Closing and reopening in between would add
    // nothing but time, and so would waiting for the disk.
    auto conn = db->lock();
    if (auto r = conn.exec("PRAGMA synchronous = OFF"); !r) {
      ADD_FAILURE() << r.error().message;
      return {};
    }
    for (int k = at + 1; k <= version; ++k) {
      if (auto r = db::apply_migrations(conn, db::schema_steps().first(static_cast<std::size_t>(k)));
          !r) {
        ADD_FAILURE() << "building a file at schema version " << version << ": "
                      << r.error().message;
        return {};
      }
      if (k % kWaypoint == 0 && k != version && !c.built.contains(k)) {
        if (auto r = conn.exec("PRAGMA wal_checkpoint(TRUNCATE)"); !r) {
          ADD_FAILURE() << r.error().message;
          return {};
        }
        keep(k);
      }
    }
  }
  if (fs::exists(fs::path(work.string() + "-wal"))) {
    ADD_FAILURE() << "the write-ahead log of a closed file was not folded into it";
    return {};
  }
  return keep(version);
}

bool is_clock_default(std::string dflt) {
  std::transform(dflt.begin(), dflt.end(), dflt.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return dflt.find("now") != std::string::npos || dflt.find("current_") != std::string::npos;
}

std::string sql_identifier(std::string_view name) {
  std::string out = "\"";
  for (char ch : name) {
    out.push_back(ch);
    if (ch == '"') out.push_back('"');
  }
  out.push_back('"');
  return out;
}

std::string render(sqlite3_stmt* st, int col) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT: return fmt::format("{:.17g}", sqlite3_column_double(st, col));
    case SQLITE_TEXT:
      return fmt::format("'{}'", reinterpret_cast<const char*>(sqlite3_column_text(st, col)));
    case SQLITE_BLOB: {
      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, col));
      std::string hex = "x'";
      for (int i = 0; i < sqlite3_column_bytes(st, col); ++i) hex += fmt::format("{:02x}", p[i]);
      return hex + "'";
    }
    default: return "NULL";
  }
}

}  // namespace

void copy_file_at_version(int version, const fs::path& target) {
  VersionCache& c = cache();
  std::lock_guard g(c.mutex);
  const fs::path source = built_file(version);
  if (source.empty()) return;
  remove_with_side_files(target);
  fs::copy_file(source, target);
}

std::unique_ptr<db::Database> open_at_version(const fs::path& file, int version) {
  copy_file_at_version(version, file);
  return open_with_steps(file, db::schema_steps().first(static_cast<std::size_t>(version)));
}

namespace {

// Runs a query and hands each row to `on_row`; a failure is reported to the test and ends it.
template <class F>
bool for_each_row(db::Connection& c, const std::string& sql, F on_row,
                  std::optional<std::string> param = std::nullopt) {
  auto st = c.prepare(sql);
  if (!st) {
    ADD_FAILURE() << st.error().message;
    return false;
  }
  if (param) st->bind_all(*param);
  for (;;) {
    auto row = st->step();
    if (!row) {
      ADD_FAILURE() << row.error().message;
      return false;
    }
    if (!*row) return true;
    on_row(st->raw());
  }
}

std::string text_of(sqlite3_stmt* st, int col) {
  const auto* p = sqlite3_column_text(st, col);
  return p ? reinterpret_cast<const char*>(p) : "";
}

}  // namespace

FileContents read_contents(db::Database& db) {
  FileContents out;
  auto c = db.lock();

  std::vector<std::string> tables;
  for_each_row(c, "SELECT type, name, tbl_name, sql FROM sqlite_master", [&](sqlite3_stmt* st) {
    std::string entry;
    for (int col = 0; col < 4; ++col) entry += (col ? " | " : "") + render(st, col);
    out.schema.push_back(std::move(entry));
    if (text_of(st, 0) == "table") tables.push_back(text_of(st, 1));
  });
  std::sort(out.schema.begin(), out.schema.end());

  for (const std::string& table : tables) {
    std::vector<std::string> columns;
    for_each_row(
        c, "SELECT name, COALESCE(dflt_value, '') FROM pragma_table_info(?1)",
        [&](sqlite3_stmt* st) {
          // The register's stamps hold the file's own schema version, which two files of the
          // same schema reached by different ways have apart, as they have the clock.
          if (!is_clock_default(text_of(st, 1)) && !(table == "perf_register_stamps" && text_of(st, 0) == "schema"))
            columns.push_back(text_of(st, 0));
        },
        table);
    // The names come from the file's own schema: a whole-file comparison has no other list.
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + sql_identifier(columns[i]);
    sql += " FROM " + sql_identifier(table);
    std::vector<std::string>& rows = out.rows[table];
    for_each_row(c, sql, [&](sqlite3_stmt* st) {
      std::string text;
      for (std::size_t i = 0; i < columns.size(); ++i)
        text += fmt::format("{}{}={}", i ? ", " : "", columns[i], render(st, static_cast<int>(i)));
      rows.push_back(std::move(text));
    });
    std::sort(rows.begin(), rows.end());
  }
  return out;
}

std::vector<std::string> differences(const FileContents& expected, const FileContents& actual,
                                     std::size_t limit) {
  std::vector<std::string> out;
  auto compare = [&](const std::vector<std::string>& want, const std::vector<std::string>& got,
                     std::string_view what) {
    std::vector<std::string> missing, extra;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(),
                        std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(),
                        std::back_inserter(extra));
    for (const auto& m : missing) out.push_back(fmt::format("{}: missing {}", what, m));
    for (const auto& e : extra) out.push_back(fmt::format("{}: unexpected {}", what, e));
  };
  compare(expected.schema, actual.schema, "sqlite_master");
  std::set<std::string> tables;
  for (const auto& [t, _] : expected.rows) tables.insert(t);
  for (const auto& [t, _] : actual.rows) tables.insert(t);
  static const std::vector<std::string> none;
  for (const std::string& t : tables) {
    auto e = expected.rows.find(t);
    auto a = actual.rows.find(t);
    compare(e == expected.rows.end() ? none : e->second, a == actual.rows.end() ? none : a->second,
            "rows of " + t);
  }
  if (out.size() > limit) {
    const std::size_t more = out.size() - limit;
    out.resize(limit);
    out.push_back(fmt::format("... and {} more", more));
  }
  return out;
}

TextRows query_rows(db::Database& db, std::string_view sql) {
  TextRows out;
  auto c = db.lock();
  for_each_row(c, std::string(sql), [&](sqlite3_stmt* st) {
    std::vector<std::string> row;
    for (int col = 0; col < sqlite3_column_count(st); ++col)
      row.push_back(sqlite3_column_type(st, col) == SQLITE_NULL ? "NULL" : text_of(st, col));
    out.push_back(std::move(row));
  });
  return out;
}

void run_sql(db::Database& db, std::string_view sql) {
  auto c = db.lock();
  if (auto r = c.exec(sql); !r) ADD_FAILURE() << r.error().message << "\n" << sql;
}

int file_user_version(const fs::path& file) {
  sqlite3* raw = nullptr;
  int version = -1;
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(raw);
  return version;
}

std::string file_bytes(const fs::path& file) {
  // Read whole rather than a character at a time through a stream: the callers compare company
  // files of several megabytes, and the stream's per-character cost was most of their time.
  auto bytes = file_io::read_whole_file(file);
  return bytes ? std::move(*bytes) : std::string();
}

}  // namespace velquorn::test
