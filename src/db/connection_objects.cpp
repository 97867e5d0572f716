#include "db/connection_objects.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "db/database.h"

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

Status make_now(Connection& conn, std::string_view text) {
  const auto statements = statements_of(text);
  if (statements.empty())
    return fail(AppError::database(fmt::format("not the connection's own triggers and views: {:.80}", text)));
  return run_as_given(conn, statements);
}

}  // namespace

Status make_connection_objects(Connection& conn, std::string_view statements, std::string_view needed_for) {
  if (gathered(conn, statements, needed_for)) return {};
  return make_now(conn, statements);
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
  for (const auto& a : asked) {
    all += a.statements;
    all += ' ';
  }
  if (make_now(conn_, all)) return {};
  // Each module's then, as they would have had them alone: those not needed are let go.
  for (const auto& a : asked) {
    auto made = make_now(conn_, a.statements);
    if (!made && !a.needed_for.empty())
      return fail(AppError::database(fmt::format("{}: {}", a.needed_for, made.error().message)));
  }
  return {};
}

}  // namespace velquorn::db
