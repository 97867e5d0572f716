#include "db/connection_objects.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"

namespace velquorn::db {

namespace {

// What the modules asked for on a connection being opened, in the order they asked. By handle:
// an entry lives only while its opening runs (its GatheredObjects), so a handle freed and given
// out again never finds another's.
struct Asked {
  std::string statements;
  std::string needed_for;
};
std::mutex gathering_mutex;
std::unordered_map<const sqlite3*, std::vector<Asked>> gathering;

// Takes the statements into the connection's gathering, where one runs.
bool gathered(Connection& conn, std::string_view statements, std::string_view needed_for) {
  std::lock_guard g(gathering_mutex);
  const auto at = gathering.find(conn.raw());
  if (at == gathering.end()) return false;
  at->second.push_back({std::string(statements), std::string(needed_for)});
  return true;
}

constexpr std::string_view kTriggerHead = "CREATE TEMP TRIGGER IF NOT EXISTS ";
constexpr std::string_view kViewHead = "CREATE TEMP VIEW IF NOT EXISTS ";

std::string_view trimmed_end(std::string_view text) {
  while (!text.empty() && (text.back() == ';' || text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

// The statements of `text`, each from one head to the next (no body holds one: bodies are of
// rows written, never of objects made); empty for text that is not of those statements alone.
std::vector<std::string_view> statements_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = text.find_first_not_of(" \n");
  if (at == std::string_view::npos) return out;
  // The next head of each kind, found again only once passed: a company's text holds a hundred
  // and more triggers and few views, and looking for the next view from every trigger read the
  // whole rest of the text each time.
  std::size_t next_trigger = text.find(kTriggerHead, at);
  std::size_t next_view = text.find(kViewHead, at);
  while (at < text.size()) {
    if (next_trigger != at && next_view != at) return {};
    if (next_trigger <= at) next_trigger = text.find(kTriggerHead, at + 1);
    if (next_view <= at) next_view = text.find(kViewHead, at + 1);
    const std::size_t next = std::min(next_trigger, next_view);
    const std::string_view statement = trimmed_end(text.substr(at, next == std::string_view::npos ? next : next - at));
    // One statement each: a trigger's ends with its END, a view's holds no semicolon.
    if (statement.starts_with(kTriggerHead) ? !statement.ends_with(" END") : statement.contains(';')) return {};
    out.push_back(statement);
    at = next;
  }
  return out;
}

Status run_as_given(Connection& conn, const std::vector<std::string_view>& statements) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  for (const auto statement : statements)
    if (auto r = conn.exec(statement); !r) return r;
  return tx->commit();
}

// --- what the connection has made ---------------------------------------------------------------

// A text of objects by its content: the same text asked for again, wherever it is held.
using TextKey = std::pair<std::size_t, std::size_t>;
TextKey key_of(std::string_view text) { return {std::hash<std::string_view>{}(text), text.size()}; }

// For each text made on a connection, the version of its temp schema at which its objects were
// last found (or made) all standing as the text makes them. A text asked for again while that
// version holds (nothing made, dropped or altered in the temp schema since) is taken as made
// without SQLite parsing its statements again: asking costs one read of the version, where a
// long text parsed again cost milliseconds at every notice of another program's commit. The
// record rides on a function of the connection's own as its data, and SQLite lets it go when the
// connection closes, so a handle closed and given out again never finds another's record.
struct MadeRecord {
  const sqlite3* handle;
  std::map<TextKey, std::int64_t> texts;
};
std::mutex made_mutex;
std::unordered_map<const sqlite3*, MadeRecord*> made_on;

void let_go_of_record(void* data) {
  auto* record = static_cast<MadeRecord*>(data);
  {
    std::lock_guard g(made_mutex);
    const auto at = made_on.find(record->handle);
    if (at != made_on.end() && at->second == record) made_on.erase(at);
  }
  delete record;
}

void answer_nothing(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }

std::optional<std::int64_t> made_at(Connection& conn, TextKey key) {
  std::lock_guard g(made_mutex);
  const auto at = made_on.find(conn.raw());
  if (at == made_on.end()) return std::nullopt;
  const auto text = at->second->texts.find(key);
  if (text == at->second->texts.end()) return std::nullopt;
  return text->second;
}

Result<std::int64_t> temp_schema_version(Connection& conn) {
  auto version = one_row(query_int64(conn, "PRAGMA temp.schema_version"));
  if (!version) return fail(version.error());
  return *version;
}

// Notes the texts as standing at the temp schema's version now. Not inside a transaction: one
// rolled back takes away what it made, and the version with it, which later objects of others
// could bring back to the very number noted.
void remember_made(Connection& conn, const std::vector<TextKey>& keys) {
  if (conn.in_transaction() || keys.empty()) return;
  auto version = temp_schema_version(conn);
  if (!version) return;
  sqlite3* handle = conn.raw();
  std::lock_guard g(made_mutex);
  auto at = made_on.find(handle);
  if (at == made_on.end()) {
    auto* record = new MadeRecord{handle, {}};
    // SQLite lets the record go itself where the registering fails.
    if (sqlite3_create_function_v2(handle, "vq_connection_objects_made", 0, SQLITE_UTF8, record, answer_nothing,
                                   nullptr, nullptr, let_go_of_record) != SQLITE_OK)
      return;
    at = made_on.emplace(handle, record).first;
  }
  for (const auto& key : keys) at->second->texts[key] = *version;
}

// The name a statement makes and the text SQLite keeps of it in the temp schema: its head read
// as CREATE TRIGGER or CREATE VIEW, from the name on as written.
std::pair<std::string_view, std::string> as_kept(std::string_view statement) {
  const bool trigger = statement.starts_with(kTriggerHead);
  std::string_view rest = statement.substr(trigger ? kTriggerHead.size() : kViewHead.size());
  while (rest.starts_with(' ')) rest.remove_prefix(1);
  const std::size_t name_end = rest.find_first_of(" (");
  return {rest.substr(0, name_end), std::string(trigger ? "CREATE TRIGGER " : "CREATE VIEW ") + std::string(rest)};
}

struct Standing {
  bool all = false;
  // Of the text's names, those there but not as the text makes them, with their kind.
  std::vector<std::pair<std::string, bool>> altered;
};

// Whether every object of the statements is in the temp schema as they make it.
Result<Standing> objects_standing(Connection& conn, const std::vector<std::string_view>& statements) {
  std::unordered_map<std::string, std::string> held;
  auto read = query_each(conn, "SELECT name, sql FROM temp.sqlite_master WHERE type IN ('trigger', 'view')",
                         [&](const Statement& st) -> Status {
                           held.emplace(std::string(st.text_view(0)), std::string(st.text_view(1)));
                           return {};
                         });
  if (!read) return fail(read.error());
  Standing out{.all = true, .altered = {}};
  for (const auto statement : statements) {
    const auto [name, kept] = as_kept(statement);
    const auto at = held.find(std::string(name));
    if (at == held.end()) {
      out.all = false;
    } else if (at->second != kept) {
      out.all = false;
      out.altered.emplace_back(std::string(name), statement.starts_with(kTriggerHead));
    }
  }
  return out;
}

Status make_now(Connection& conn, std::string_view text) {
  const auto statements = statements_of(text);
  if (statements.empty())
    return fail(AppError::database(fmt::format("not the connection's own triggers and views: {:.80}", text)));
  return run_as_given(conn, statements);
}

// Makes what of the text is not standing: those missing, and those of its names altered behind
// the program's back (dropped first, since IF NOT EXISTS would leave them as they are). Asked for
// again while the temp schema has not moved since they last stood, nothing is read but its version.
Status make_standing(Connection& conn, std::string_view text) {
  const TextKey key = key_of(text);
  auto version = temp_schema_version(conn);
  // A temp schema that cannot be read now is read again by the making itself, as it always was.
  if (!version) return make_now(conn, text);
  if (made_at(conn, key) == *version) return {};
  const auto statements = statements_of(text);
  if (statements.empty())
    return fail(AppError::database(fmt::format("not the connection's own triggers and views: {:.80}", text)));
  auto standing = objects_standing(conn, statements);
  if (standing && !standing->all) {
    auto tx = Transaction::begin(conn);
    if (!tx) return fail(tx.error());
    for (const auto& [name, trigger] : standing->altered)
      if (auto r = conn.exec(fmt::format("DROP {} IF EXISTS temp.\"{}\"", trigger ? "TRIGGER" : "VIEW", name)); !r)
        return r;
    if (auto r = run_as_given(conn, statements); !r) return r;
    if (auto r = tx->commit(); !r) return r;
  } else if (!standing) {
    if (auto r = run_as_given(conn, statements); !r) return r;
  }
  remember_made(conn, {key});
  return {};
}

}  // namespace

Status make_connection_objects(Connection& conn, std::string_view statements, std::string_view needed_for) {
  if (gathered(conn, statements, needed_for)) return {};
  return make_standing(conn, statements);
}

GatheredObjects::GatheredObjects(Connection& conn) : conn_(conn) {
  std::lock_guard g(gathering_mutex);
  gathering[conn.raw()].clear();
}

GatheredObjects::~GatheredObjects() {
  std::lock_guard g(gathering_mutex);
  gathering.erase(conn_.raw());
}

Status GatheredObjects::make() {
  std::vector<Asked> asked;
  {
    std::lock_guard g(gathering_mutex);
    const auto at = gathering.find(conn_.raw());
    if (at == gathering.end()) return {};
    asked = std::move(at->second);
    gathering.erase(at);
  }
  if (asked.empty()) return {};
  std::string all;
  std::vector<TextKey> keys;
  for (const auto& a : asked) {
    all += a.statements;
    all += ' ';
    keys.push_back(key_of(a.statements));
  }
  if (make_now(conn_, all)) {
    remember_made(conn_, keys);
    return {};
  }
  // Each module's then, as they would have had them alone: those not needed are let go.
  keys.clear();
  for (const auto& a : asked) {
    auto made = make_now(conn_, a.statements);
    if (made) keys.push_back(key_of(a.statements));
    if (!made && !a.needed_for.empty())
      return fail(AppError::database(fmt::format("{}: {}", a.needed_for, made.error().message)));
  }
  // Noted at the version the last of them left: those made before it stand there too.
  remember_made(conn_, keys);
  return {};
}

}  // namespace velquorn::db
