#include "services/backup/database_health_service.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <variant>

#include <fmt/format.h>
#include <sqlite3.h>

#include "common/ascii.h"
#include "common/file_io.h"
#include "db/books_check.h"
#include "db/cash_marks.h"
#include "db/database.h"
#include "db/kept_engine.h"
#include "db/kept_tables.h"
#include "db/register_marks.h"
#include "models/json_io.h"
#include "services/backup/backup_files.h"
#include "services/backup/sqlite_steps.h"

namespace velquorn::backup {

namespace fs = std::filesystem;

namespace {

// A name inside double quotes, as SQL text names a table or a column.
std::string sql_name(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

struct Damaged {};
// Rows inserted, the statement met damage, or another failure's text.
using CopyOutcome = std::variant<std::int64_t, Damaged, std::string>;

CopyOutcome copy_in_transaction(sqlite3* conn, const std::string& sql,
                                const std::vector<std::int64_t>& params) {
  if (auto f = run(conn, "BEGIN IMMEDIATE")) return f->message;
  std::int64_t changed = 0;
  auto f = run_with_ints(conn, sql, params, &changed);
  if (!f) f = run(conn, "COMMIT");
  if (!f) return changed;
  (void)run(conn, "ROLLBACK");
  if (f->is_damage()) return Damaged{};
  return f->message;
}

Result<std::vector<std::string>> read_table_columns(sqlite3* conn, const std::string& table,
                                                    const std::string& schema) {
  Rows rows;
  if (auto f = run(conn, "SELECT name FROM pragma_table_info(?1, ?2)", &rows, {table, schema}))
    return plain(f->message);
  std::vector<std::string> names;
  for (auto& n : rows.first_column)
    if (n) names.push_back(std::move(*n));
  return names;
}

std::optional<std::int64_t> read_rowid_bound(sqlite3* conn, const std::string& table,
                                             std::string_view word) {
  Rows rows;
  if (run(conn, fmt::format("SELECT {}(rowid) FROM main.{}", word, sql_name(table)), &rows))
    return std::nullopt;
  if (rows.first_column.empty() || !rows.first_column.front()) return std::nullopt;
  try {
    return std::stoll(*rows.first_column.front());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void remove_sidecar_files(const fs::path& path) {
  std::error_code ec;
  fs::remove(path.string() + "-wal", ec);
  fs::remove(path.string() + "-shm", ec);
}

std::optional<std::int64_t> count_of(sqlite3* conn, const std::string& sql) {
  Rows rows;
  if (run(conn, sql, &rows) || rows.first_column.empty() || !rows.first_column.front()) return std::nullopt;
  try {
    return std::stoll(*rows.first_column.front());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// How many rows the open file holds in `table`, as its own b-tree and each of its whole indexes
// count them. A table leaf overwritten with a page that still parses gives up its rows without
// an error to any reader of the table; every index still counts them.
struct RowsHeld {
  std::int64_t count = 0;
  std::optional<std::string> counted_by;  // the index that counted most, when the table counted fewer
};

RowsHeld rows_held(sqlite3* conn, const std::string& table) {
  RowsHeld held;
  held.count = count_of(conn, fmt::format("SELECT count(*) FROM main.{} NOT INDEXED", sql_name(table))).value_or(0);
  Rows indexes;
  if (run(conn, "SELECT name FROM pragma_index_list(?1) WHERE partial = 0", &indexes, {table})) return held;
  for (const auto& index : indexes.first_column) {
    if (!index) continue;
    const auto by_index =
        count_of(conn, fmt::format("SELECT count(*) FROM main.{} INDEXED BY {}", sql_name(table), sql_name(*index)));
    if (by_index && *by_index > held.count) {
      held.count = *by_index;
      held.counted_by = *index;
    }
  }
  return held;
}

// The text for rows an index lists that the copy did not get, naming the first of them.
std::string lost_rows_text(sqlite3* conn, const std::string& table, const RowsHeld& held, std::int64_t copied) {
  std::string text = fmt::format("{} of {} rows could not be read", held.count - copied, held.count);
  if (!held.counted_by) return text;
  Rows ids;
  constexpr int kMostNamed = 20;
  (void)run(conn,
            fmt::format("SELECT rowid FROM main.{0} INDEXED BY {1} WHERE rowid NOT IN (SELECT rowid FROM "
                        "main.{0} NOT INDEXED) ORDER BY rowid LIMIT ?1",
                        sql_name(table), sql_name(*held.counted_by)),
            &ids, {std::to_string(kMostNamed + 1)});
  std::string named;
  int shown = 0;
  for (const auto& id : ids.first_column) {
    if (!id || shown == kMostNamed) continue;
    named += (named.empty() ? "" : ", ") + *id;
    ++shown;
  }
  if (named.empty()) return text;
  if (static_cast<int>(ids.first_column.size()) > kMostNamed) named += ", …";
  return fmt::format("{} (rows {}; the index {} still lists them)", text, named, *held.counted_by);
}

// What became of one table.
struct TableOutcome {
  bool skipped = false;
  bool whole_table_failure = false;
  std::int64_t rows = 0;
  std::vector<std::string> ranges;
};

TableOutcome whole_table(std::string message) {
  TableOutcome t;
  t.whole_table_failure = true;
  t.ranges.push_back(fmt::format("the whole table ({})", message));
  return t;
}

// After the whole table met damage: copy it range by range, halving each damaged range until
// single rows are left, lower half first, so the texts come out in rowid order.
TableOutcome search_ranges(sqlite3* conn, const std::string& table, const std::string& columns) {
  TableOutcome t;
  const auto lowest = read_rowid_bound(conn, table, "MIN");
  const auto highest = read_rowid_bound(conn, table, "MAX");
  if (!lowest && !highest) {
    t.ranges.push_back("the whole table");
    return t;
  }
  const std::int64_t first = lowest ? *lowest : 1;
  const std::int64_t last = highest ? *highest : std::numeric_limits<std::int64_t>::max();
  if (last < first) return t;
  const std::string sql = fmt::format("INSERT INTO rebuilt.{} ({})\nSELECT {} FROM main.{} WHERE rowid BETWEEN ?1 AND ?2",
                                      sql_name(table), columns, columns, sql_name(table));
  // One row is read by a lookup of its rowid alone: a range scan steps on past its last row, and
  // when that row ends its page the step reads the next page, so a sound row beside a lost page
  // would be reported lost with it.
  const std::string one_row = fmt::format("INSERT INTO rebuilt.{} ({})\nSELECT {} FROM main.{} WHERE rowid = ?1",
                                          sql_name(table), columns, columns, sql_name(table));
  std::vector<std::pair<std::int64_t, std::int64_t>> stack = {{first, last}};
  std::int64_t attempts = 0;
  while (!stack.empty()) {
    const auto [lo, hi] = stack.back();
    stack.pop_back();
    if (attempts >= kMostRangeAttempts) {
      t.ranges.push_back(fmt::format("rows {} to {} and beyond, not searched further", lo, hi));
      break;
    }
    ++attempts;
    const auto outcome =
        lo == hi ? copy_in_transaction(conn, one_row, {lo}) : copy_in_transaction(conn, sql, {lo, hi});
    if (const auto* copied = std::get_if<std::int64_t>(&outcome)) {
      t.rows += *copied;
    } else if (std::holds_alternative<Damaged>(outcome)) {
      if (lo == hi) {
        t.ranges.push_back(fmt::format("row {}", lo));
      } else if (t.ranges.size() >= kMostRangeTexts) {
        t.ranges.push_back(fmt::format("rows {} to {}, not searched further", lo, hi));
      } else {
        const std::int64_t mid = lo + (hi - lo) / 2;  // no overflow for any pair of rowids
        stack.emplace_back(mid + 1, hi);
        stack.emplace_back(lo, mid);
      }
    } else {
      return whole_table(fmt::format("Copying {} failed: {}", table, std::get<std::string>(outcome)));
    }
  }
  return t;
}

TableOutcome copy_table(sqlite3* conn, const std::string& table) {
  auto new_columns = read_table_columns(conn, table, "rebuilt");
  if (!new_columns)
    return whole_table(fmt::format("Could not read {}: {}", table, new_columns.error().message));
  // A table whose columns cannot be read in the open file has nothing to give: it is passed over
  // as one the two schemas do not share.
  auto old_columns = read_table_columns(conn, table, "main");
  std::vector<std::string> shared;
  if (old_columns)
    for (const auto& c : *new_columns)
      if (std::find(old_columns->begin(), old_columns->end(), c) != old_columns->end())
        shared.push_back(c);
  if (shared.empty()) {
    TableOutcome skipped;
    skipped.skipped = true;
    return skipped;
  }
  std::string columns;
  for (const auto& c : shared) {
    if (!columns.empty()) columns += ", ";
    columns += sql_name(c);
  }
  const std::string sql = fmt::format("INSERT INTO rebuilt.{} ({}) SELECT {} FROM main.{}",
                                      sql_name(table), columns, columns, sql_name(table));
  const auto outcome = copy_in_transaction(conn, sql, {});
  if (const auto* copied = std::get_if<std::int64_t>(&outcome)) {
    TableOutcome whole;
    whole.rows = *copied;
    return whole;
  }
  if (const auto* error = std::get_if<std::string>(&outcome))
    return whole_table(fmt::format("Copying {} failed: {}", table, *error));
  return search_ranges(conn, table, columns);
}

// The new file, made with the whole schema and emptied, waiting for the copy.
struct NewFile {
  std::vector<std::string> tables;
  // The statements of the indexes taken off for the copy, to build again once the rows are in:
  // building an index from a table already filled sorts once, instead of placing every row of
  // the copy in each index as it goes. Unique indexes stay, so a row that breaks one is still
  // refused by the copy as before.
  std::vector<std::string> deferred_indexes;
};

// Until the rebuild ends the new file is nobody's books: a failure leaves it to be thrown away,
// never to be opened as it stands. So while it is filled it keeps its rollback journal in memory
// (a damaged range of a copy must still roll back) and waits on no disk flush; it is made
// durable and given back its write-ahead log once the rows and the indexes are in.
constexpr std::string_view kFillingPragmas[] = {"journal_mode = MEMORY", "synchronous = OFF"};

// Creates the new file with the whole schema and empties it.
Result<NewFile> prepare_new_file(const fs::path& out) {
  auto created = db::Database::open(out);
  if (!created) return plain(fmt::format("Could not create the rebuilt file: {}", created.error().message));
  auto conn = (*created)->lock();
  Rows rows;
  if (auto f = run(conn.raw(),
                   "SELECT name FROM sqlite_master\nWHERE type = 'table' AND name NOT LIKE 'sqlite_%'\nORDER BY name",
                   &rows))
    return plain(f->message);
  NewFile file;
  for (auto& name : rows.first_column)
    if (name) file.tables.push_back(std::move(*name));
  if (auto f = run(conn.raw(), "PRAGMA foreign_keys = OFF"))
    return plain(fmt::format("Could not prepare the rebuilt file: {}", f->message));
  // The emptying and the index drops as one write, not one disk flush per table and index; what
  // was done before a failure is kept, as it would be statement by statement.
  (void)run(conn.raw(), "PRAGMA synchronous = OFF");
  const bool in_one = !run(conn.raw(), "BEGIN IMMEDIATE");
  const auto stop = [&](std::string text) {
    if (in_one) (void)run(conn.raw(), "COMMIT");
    return plain(std::move(text));
  };
  for (const auto& t : file.tables)
    if (auto f = run(conn.raw(), "DELETE FROM " + sql_name(t)))
      return stop(fmt::format("Could not clear {} in the rebuilt file: {}", t, f->message));
  // The cash-basis days are copied as they stand but let go at the next opening: rows lost on a
  // damaged page would leave them counting what is no longer there, with no mark to say so.
  if (auto r = db::let_go_of_kept_cash_days(conn); !r)
    return stop(fmt::format("Could not prepare the rebuilt file: {}", r.error().message));
  // Likewise every table kept beside the books by triggers stored in the file (the totals by
  // name among them): the copied rows must not be kept again over the copied tables. Each is
  // made again at the next opening.
  if (auto r = db::let_go_of_kept_tables(conn, db::program_kept_tables()); !r)
    return stop(fmt::format("Could not prepare the rebuilt file: {}", r.error().message));
  // And the register's marks: the copied lines must not mark months again over the copied marks.
  if (auto r = db::let_go_of_register_marks(conn); !r)
    return stop(fmt::format("Could not prepare the rebuilt file: {}", r.error().message));

  constexpr std::string_view kPlainIndexes =
      "FROM sqlite_master m WHERE m.type = 'index' AND m.sql IS NOT NULL AND NOT EXISTS "
      "(SELECT 1 FROM pragma_index_list(m.tbl_name) il WHERE il.name = m.name AND il.\"unique\") "
      "ORDER BY m.name";
  Rows names, statements;
  if (auto f = run(conn.raw(), fmt::format("SELECT m.name {}", kPlainIndexes), &names))
    return stop(fmt::format("Could not prepare the rebuilt file: {}", f->message));
  if (auto f = run(conn.raw(), fmt::format("SELECT m.sql {}", kPlainIndexes), &statements))
    return stop(fmt::format("Could not prepare the rebuilt file: {}", f->message));
  if (names.first_column.size() != statements.first_column.size())
    return stop("Could not prepare the rebuilt file: its indexes changed while it was read");
  for (std::size_t i = 0; i < names.first_column.size(); ++i) {
    if (!names.first_column[i] || !statements.first_column[i]) continue;
    if (auto f = run(conn.raw(), "DROP INDEX " + sql_name(*names.first_column[i])))
      return stop(fmt::format("Could not prepare the rebuilt file: {}", f->message));
    file.deferred_indexes.push_back(std::move(*statements.first_column[i]));
  }
  if (in_one)
    if (auto f = run(conn.raw(), "COMMIT"))
      return plain(fmt::format("Could not prepare the rebuilt file: {}", f->message));
  // Out of write-ahead-log mode for the fill: the copy's connection can then keep the journal in
  // memory, and no log is written beside the file only to be copied into it again.
  if (auto f = run(conn.raw(), "PRAGMA journal_mode = DELETE"))
    return plain(fmt::format("Could not prepare the rebuilt file: {}", f->message));
  return file;
}

// Builds the indexes taken off for the copy again, on a connection to the new file alone (the
// statements name no schema, so on the copy's connection they would land in the company file),
// then flushes the whole file to the disk and puts it back in write-ahead-log mode, as a company
// file is. The first failure's text; the file is flushed and its log mode restored either way.
std::optional<std::string> finish_new_file(const fs::path& out, const std::vector<std::string>& statements) {
  OwnConnection conn;
  if (auto f = open_own(out, /*create=*/false, conn)) return f->message;
  for (auto pragma : kFillingPragmas) (void)run(conn.handle, fmt::format("PRAGMA {}", pragma));
  std::optional<std::string> failure;
  if (auto f = run(conn.handle, "BEGIN IMMEDIATE")) {
    failure = f->message;
  } else {
    for (const auto& sql : statements) {
      if (auto f = run(conn.handle, sql)) {
        failure = f->message;
        break;
      }
    }
    if (!failure)
      if (auto f = run(conn.handle, "COMMIT")) failure = f->message;
    if (failure) (void)run(conn.handle, "ROLLBACK");
  }
  // Leaving the memory journal for the log commits a change to the file's header; with a full
  // flush that commit waits until every page written since the file was made is on the disk.
  (void)run(conn.handle, "PRAGMA synchronous = FULL");
  if (auto f = run(conn.handle, "PRAGMA journal_mode = WAL"); f && !failure) failure = f->message;
  return failure;
}

}  // namespace

bool only_index_damage(const std::vector<std::string>& messages) {
  if (messages.empty()) return false;
  static constexpr std::string_view kPhrases[] = {"missing from index", "wrong # of entries in index",
                                                  "non-unique entry in index", "entry out of order"};
  return std::all_of(messages.begin(), messages.end(), [](const std::string& m) {
    const std::string lower = ascii::to_lower(m);
    return std::any_of(std::begin(kPhrases), std::end(kPhrases),
                       [&](std::string_view p) { return lower.find(p) != std::string::npos; });
  });
}

HealthReport run_health_check(sqlite3* conn, std::string_view check_sql, std::string_view depth) {
  HealthReport report;
  report.depth = std::string(depth);
  Rows rows;
  if (auto f = run(conn, check_sql, &rows)) {
    report.messages = {f->message};
  } else {
    for (auto& line : rows.first_column)
      if (!line || *line != "ok") report.messages.push_back(line ? std::move(*line) : std::string());
  }
  report.ok = report.messages.empty();
  report.repairable_by_reindex = !report.ok && only_index_damage(report.messages);
  return report;
}

namespace {

std::mutex check_hold_mutex;
std::function<void()> check_hold;

// Calls a test's hold once, at the first progress step of the check's reader, then lets the
// check go on unwatched.
int hold_once(void* reader) {
  std::function<void()> hold;
  {
    std::lock_guard g(check_hold_mutex);
    hold = check_hold;
  }
  sqlite3_progress_handler(static_cast<sqlite3*>(reader), 0, nullptr, nullptr);
  if (hold) hold();
  return 0;
}

// The most faults of the books' rows a full check lists.
constexpr std::size_t kMostBooksFaults = 20;

// The file check, then, for the full check on a file that passed it, whether its rows make sound
// books (db/books_check.h): a file can be whole to SQLite and still hold books that do not add up.
HealthReport run_checks(sqlite3* conn, std::string_view check_sql, std::string_view depth) {
  auto report = run_health_check(conn, check_sql, depth);
  if (!report.ok || depth != "full") return report;
  auto faults = db::books_faults(conn, kMostBooksFaults);
  if (!faults) {
    report.messages = {faults.error().message};
  } else {
    report.messages = std::move(*faults);
  }
  report.ok = report.messages.empty();
  return report;
}

// A check reads every page of the file: on a large company that takes seconds, and on the
// company's own connection it would hold every other command of the page (its first screen
// among them) for as long. It reads what is committed through a reader beside that connection
// instead; a database without a file, or one no reader can be had for, is checked on its own
// connection as before.
HealthReport check_beside(db::Database& db, std::string_view check_sql, std::string_view depth) {
  if (!db.file().empty()) {
    if (auto reader = db.readers().take()) {
      auto conn = (*reader)->lock();
      bool held = false;
      {
        std::lock_guard g(check_hold_mutex);
        held = static_cast<bool>(check_hold);
      }
      constexpr int kStepsBeforeHold = 1000;
      if (held) sqlite3_progress_handler(conn.raw(), kStepsBeforeHold, &hold_once, conn.raw());
      return run_checks(conn.raw(), check_sql, depth);
    }
  }
  auto conn = db.lock();
  return run_checks(conn.raw(), check_sql, depth);
}

}  // namespace

void set_health_check_hold(std::function<void()> hold) {
  std::lock_guard g(check_hold_mutex);
  check_hold = std::move(hold);
}

HealthReport quick_database_health(db::Database& db) { return check_beside(db, "PRAGMA quick_check", "quick"); }

HealthReport full_database_health(db::Database& db) { return check_beside(db, "PRAGMA integrity_check", "full"); }

Result<HealthReport> repair_database_indexes(db::Database& db) {
  {
    auto conn = db.lock();
    if (auto f = run(conn.raw(), "REINDEX"))
      return plain(fmt::format("Rebuilding the indexes failed: {}", f->message));
  }
  return full_database_health(db);
}

namespace {

// Each table copied across in turn, what arrived counted and what was lost named.
void copy_tables(sqlite3* raw, const std::vector<std::string>& tables, RebuildReport& report,
                 const auto& stage_ended) {
  for (const auto& table : tables) {
    const RowsHeld held = rows_held(raw, table);
    auto outcome = copy_table(raw, table);
    stage_ended("copy " + table);
    if (outcome.skipped) continue;
    if (!outcome.whole_table_failure) {
      ++report.tables_copied;
      report.rows_copied += outcome.rows;
    }
    // Damage no read reported: the rows arrived fewer than the file holds.
    const std::int64_t arrived =
        count_of(raw, fmt::format("SELECT count(*) FROM rebuilt.{}", sql_name(table))).value_or(0);
    if (outcome.ranges.empty() && arrived < held.count)
      outcome.ranges.push_back(lost_rows_text(raw, table, held, arrived));
    if (!outcome.ranges.empty())
      report.damaged.push_back(DamagedTable{table, outcome.whole_table_failure ? 0 : outcome.rows,
                                            std::move(outcome.ranges)});
  }
}

// The rebuilt file's own integrity check, into the report.
void check_rebuilt(const fs::path& out, RebuildReport& report) {
  OwnConnection check;
  if (auto f = open_own(out, /*create=*/false, check)) {
    report.integrity_ok = false;
    report.integrity_messages = {f->message};
  } else {
    auto health = run_health_check(check.handle, "PRAGMA integrity_check", "full");
    report.integrity_ok = health.ok;
    report.integrity_messages = std::move(health.messages);
  }
}

}  // namespace

fs::path rebuild_note_path(const fs::path& company_dir) { return company_dir / "accounting.db.rebuild-part"; }

void remove_unfinished_rebuild(const fs::path& company_dir) {
  const fs::path note = rebuild_note_path(company_dir);
  std::error_code ec;
  if (fs::symlink_status(note, ec).type() != fs::file_type::regular) return;
  std::string named;
  {
    std::ifstream in(note);
    std::getline(in, named);
  }
  // Only a file named as a rebuild's temporary one is removed, whatever the note says.
  const fs::path part(named);
  if (part.is_absolute() && part.filename().string().starts_with(".velquorn-backup-") &&
      part.filename().string().ends_with(".part")) {
    fs::remove(part, ec);
    remove_sidecar_files(part);
    fs::remove(fs::path(part.string() + "-journal"), ec);
  }
  fs::remove(note, ec);
}

Result<RebuildReport> rebuild_database(db::Database& db, const std::string& out_path,
                                       const RebuildStageEnded& stage_ended_or_none) {
  const auto stage_ended = [&](std::string_view stage) {
    if (stage_ended_or_none) stage_ended_or_none(stage);
  };
  // The program's own files, a relative path or a NUL are refused before anything else, so the
  // answer names what is wrong with the path rather than that something is there.
  if (auto target = file_io::check_write_target(
          out_path, {.failure_prefix = "Could not create the rebuilt file: "});
      !target)
    return fail(AppError::other(target.error().message));
  std::error_code ec;
  const fs::path out(out_path);
  // Any failure to read what is there counts as nothing there.
  const auto there = fs::symlink_status(out, ec).type();
  if (!ec && there != fs::file_type::not_found && there != fs::file_type::none)
    return plain(std::string(kRebuildTargetTaken));

  // The file is made under a temporary name beside the chosen one and takes that name only when
  // whole, so a crash never leaves a part of a rebuild under a name the user chose; the company
  // folder notes the temporary file meanwhile, and the next start removes it.
  auto company_file = database_file(db);
  if (!company_file || !*company_file)
    return plain("Could not prepare the rebuild: the company has no database file");
  const fs::path part = unfinished_path(out);
  const fs::path note = rebuild_note_path((*company_file)->parent_path());
  if (const int e = file_io::replace_private_file(note, part.string()); e != 0)
    return plain(fmt::format("Could not prepare the rebuild: {}", file_io::os_error_text(e)));
  struct Discard {
    const fs::path& part;
    const fs::path& note;
    bool keep = false;
    ~Discard() {
      std::error_code ignored;
      if (!keep) {
        fs::remove(part, ignored);
        remove_sidecar_files(part);
      }
      fs::remove(note, ignored);
    }
  } discard{part, note};

  auto prepared = prepare_new_file(part);
  if (!prepared) return fail(std::move(prepared.error()));
  stage_ended("new file");
  const auto& tables = prepared->tables;

  RebuildReport report;
  report.path = out_path;
  {
    // The copy runs on a connection of its own to the company file, so the company's connection
    // never has the new file attached or its foreign keys off; holding the company's lock keeps
    // every write of this program out until the last table is across.
    auto company = db.lock();
    OwnConnection copy;
    if (auto f = open_own(**company_file, /*create=*/false, copy))
      return plain(fmt::format("Could not prepare the rebuild: {}", f->message));
    sqlite3* raw = copy.handle;
    if (auto f = run(raw, "ATTACH DATABASE ?1 AS rebuilt", nullptr, {part.string()}))
      return plain(fmt::format("Could not open the rebuilt file: {}", f->message));
    if (auto f = run(raw, "PRAGMA foreign_keys = OFF"))
      return plain(fmt::format("Could not prepare the rebuild: {}", f->message));
    for (auto pragma : kFillingPragmas) (void)run(raw, fmt::format("PRAGMA rebuilt.{}", pragma));
    copy_tables(raw, tables, report, stage_ended);
    // The numbers already handed out stay handed out: an id of a row deleted before the rebuild
    // is not given to a new row afterwards. Best effort; a failure leaves SQLite's own count.
    (void)run(raw,
              "UPDATE rebuilt.sqlite_sequence SET seq = (SELECT m.seq FROM main.sqlite_sequence m "
              "WHERE m.name = rebuilt.sqlite_sequence.name) WHERE seq < (SELECT m.seq FROM "
              "main.sqlite_sequence m WHERE m.name = rebuilt.sqlite_sequence.name)");
    (void)run(raw, "DETACH DATABASE rebuilt");
  }

  // A file rebuilt for a browser goes on to it, whatever its check found (the report says); one
  // that could not be handed over is not kept.
  const auto handed_on = [&](RebuildReport done) -> Result<RebuildReport> {
    remove_sidecar_files(part);
    if (const int e = put_whole_in_place(part, out); e != 0)
      return plain(e == EEXIST ? std::string(kRebuildTargetTaken)
                               : fmt::format("Could not create the rebuilt file: {}", file_io::os_error_text(e)));
    discard.keep = true;
    if (auto handed = file_io::hand_on_placed(out); !handed) {
      fs::remove(out, ec);
      return fail(std::move(handed.error()));
    }
    return done;
  };
  stage_ended("copy");
  auto finished = finish_new_file(part, prepared->deferred_indexes);
  stage_ended("indexes");
  if (auto f = finished) {
    report.integrity_ok = false;
    report.integrity_messages = {fmt::format("Could not build the indexes of the rebuilt file: {}", *f)};
    return handed_on(std::move(report));
  }

  check_rebuilt(part, report);
  stage_ended("check");
  return handed_on(std::move(report));
}

}  // namespace velquorn::backup
