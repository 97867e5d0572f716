/*
 * Carries out the database side of a remote change. A `RemoteWrite` is used in order: `begin`
 * takes the lock and a transaction, the checks and `note_row_before` run ahead of the service's
 * change, `finish` stamps and records the row, and `commit` stores it all. `finish` and `announce`
 * only collect notices and tables, and `commit` publishes them once the locks are gone. An object
 * destroyed without a commit rolls back and announces nothing.
 */
#include "boundary/runner.h"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "boundary/company_host_records.h"
#include "boundary/leases.h"
#include "boundary/news.h"
#include "boundary/wire.h"
#include "db/one_row.h"
#include "services/security/audit_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "services/security/thread_key.h"

namespace velquorn::boundary {

namespace {

BoundaryError internal(std::string message) { return BoundaryError::make("internal", std::move(message)); }

// The table name reaches SQL text: it is always one of the contracts' own table names,
// quoted all the same.
std::string quoted(std::string_view name) {
  // A quote inside the name is doubled, as SQL asks: a"b becomes "a""b". Names cannot be bound as
  // parameters, so they have to be written into the text.
  std::string out = "\"";
  for (const char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

}  // namespace

namespace commands {

namespace {
BoundaryError record_gone() {
  return BoundaryError::with_details("not_found", "That record no longer exists.", nullptr);
}
}  // namespace

std::expected<void, BoundaryError> check_row_exists(db::Database& db, std::string_view table, std::int64_t id) {
  auto conn = db.lock();
  auto found = db::query_int64(conn, fmt::format("SELECT 1 FROM {} WHERE id = ?1", quoted(table)), id);
  // Two layers: the outer one is a failed query, the inner one an empty result, meaning no such
  // row.
  if (!found) return std::unexpected(internal(found.error().to_string()));
  if (!*found) return std::unexpected(record_gone());
  return {};
}

std::expected<void, BoundaryError> check_row_version(db::Database& db, std::string_view table, std::int64_t id,
                                                     std::optional<std::int64_t> expected) {
  // Without an expected version nothing is checked, not even that the row exists.
  if (!expected) return {};
  auto conn = db.lock();
  auto stored = db::query_one(
      conn, fmt::format("SELECT row_version FROM {} WHERE id = ?1", quoted(table)),
      [](const db::Statement& st) { return st.get_int64(0); }, id);
  if (!stored) return std::unexpected(internal(stored.error().to_string()));
  if (!*stored) return std::unexpected(record_gone());
  // With 4 expected and 5 stored the change is refused, and the details carry 5, the version now
  // in the table.
  if (**stored != *expected)
    return std::unexpected(BoundaryError::with_details(
        "stale", std::string(kStaleRefusal),
        json{{"table", table}, {"id", id}, {"row_version", **stored}}));
  return {};
}

BoundaryError host_locked_error(std::string_view what) {
  return BoundaryError::make(
      "host_locked", fmt::format("The host machine is locked, so the {} it keeps can't be read. Unlock Velquorn "
                                 "on the host machine, then try again.",
                                 what));
}

}  // namespace commands

BoundaryError too_large_error() {
  return BoundaryError::make("too_large",
                             "That answer is too large to send over the network. Narrow it, or do this at the "
                             "host machine.");
}

namespace {
// Zero stands for "not lowered". Relaxed order is enough because no other data is published
// through this number.
std::atomic<std::size_t> lowered_reply_limit{0};
}  // namespace

std::size_t reply_frame_limit() {
  // Loaded once, so the test and the returned value cannot come from two different settings.
  const std::size_t lowered = lowered_reply_limit.load(std::memory_order_relaxed);
  return lowered ? lowered : wire::kMaxFrameBytes;
}

void set_reply_frame_limit(std::size_t bytes) { lowered_reply_limit.store(bytes, std::memory_order_relaxed); }

std::expected<std::unique_ptr<security::SessionKey>, BoundaryError> require_host_unlocked(db::Database& db,
                                                                                      std::string_view what) {
  auto holder = credential_service::session_key_for_thread();
  auto settings = credential_service::load_encryption_settings(db);
  if (!settings) return std::unexpected(internal(settings.error().to_string()));
  // Refuses only when encryption is on, a key is set and the holder yields no password; encryption
  // switched on without a key lets the write through.
  if (settings->enabled && settings->key_set && !credential_service::session_password(*holder))
    return std::unexpected(commands::host_locked_error(what));
  return holder;
}

std::expected<void, BoundaryError> stamp_record_author(const RemoteSession& session, std::string_view table,
                                                       std::int64_t id, bool new_row) {
  auto conn = session.database->lock();
  // For a new row ?1 appears twice but is bound once, so both columns get the same name. The table
  // must have these columns.
  const std::string sql =
      new_row ? fmt::format("UPDATE {} SET created_by = ?1, updated_by = ?1 WHERE id = ?2", quoted(table))
              : fmt::format("UPDATE {} SET updated_by = ?1 WHERE id = ?2", quoted(table));
  if (auto r = db::execute(conn, sql, session.display_name, id); !r)
    return std::unexpected(internal(r.error().to_string()));
  return {};
}

// --- RemoteWrite --------------------------------------------------------------------------------

RemoteWrite::RemoteWrite(RemoteSession& session) : session_(session) {}

RemoteWrite::~RemoteWrite() {
  tx_.reset();  // takes back whatever was not committed, before the lock goes
  conn_.reset();
}

// Call this before the other steps. On failure the lock is given back, so the object holds
// nothing.
std::expected<void, BoundaryError> RemoteWrite::begin() {
  conn_.emplace(session_.database->lock());
  // IMMEDIATE: the write lock is taken now, so the checks and the change see one state of the file.
  auto tx = db::Transaction::begin(*conn_, "BEGIN IMMEDIATE");
  if (!tx) {
    conn_.reset();
    return std::unexpected(internal(tx.error().to_string()));
  }
  tx_.emplace(std::move(*tx));
  return {};
}

std::expected<void, BoundaryError> RemoteWrite::check_not_held_by_other(std::string_view table, std::int64_t id) {
  return leases::check_not_held_by_other(session_, table, id);
}

// The check takes the database lock again while `begin` still holds it, so it relies on the lock
// admitting the same thread twice.
std::expected<void, BoundaryError> RemoteWrite::check_row_version(std::string_view table, std::int64_t id,
                                                                  std::optional<std::int64_t> expected) {
  return commands::check_row_version(*session_.database, table, id, expected);
}

// Call it after `begin` and before the change. If there is no connection or the row can't be read,
// nothing is noted, and `finish` then records the change as usual.
void RemoteWrite::note_row_before(std::string_view table, std::int64_t id) {
  noted_.reset();
  if (!conn_) return;
  auto values = audit_service::row_snapshot_text(*session_.database, table, id);
  if (values) noted_ = NotedRow{std::string(table), id, std::move(*values), conn_->total_changes()};
}

// SQLite counts a row written with the values it held as changed, so a count that moved does not
// prove a change; one that did not proves there was none. A row that was written with the same
// values is recorded all the same: the other rows the change wrote cannot be told apart from it.
bool RemoteWrite::nothing_to_record(std::string_view table, std::int64_t id) const {
  // Doubt falls on the side of recording: a row that was not noted, or is not the one noted,
  // counts as changed.
  if (!noted_ || !conn_ || noted_->table != table || noted_->id != id) return false;
  // The connection's count only grows, so 12 before and 12 now means no statement touched a row.
  if (conn_->total_changes() == noted_->changes) return true;
  auto now = audit_service::row_snapshot_text(*session_.database, table, id);
  // The count moved, so only a row missing both before and after has no history to write.
  return now && !*now && !noted_->values;
}

// What each form does: create and update stamp, snapshot and announce; write does the same without
// the stamp; light only announces; the two stamp forms only stamp. A failed stamp returns before
// anything is announced, and the caller must then drop the object instead of committing.
std::expected<void, BoundaryError> RemoteWrite::finish(Finish form, std::string_view table, std::int64_t id) {
  // Decided before the author's stamp, which is a write of its own.
  const bool records =
      form == Finish::create || ((form == Finish::update || form == Finish::write) && !nothing_to_record(table, id));
  switch (form) {
    case Finish::none: return {};
    case Finish::light: announce(table, id); return {};
    case Finish::create:
    case Finish::update:
      if (auto r = stamp_record_author(session_, table, id, form == Finish::create); !r) return r;
      break;
    case Finish::write: break;
    case Finish::stamp: return stamp_record_author(session_, table, id, false);
    case Finish::stamp_new: return stamp_record_author(session_, table, id, true);
  }
  if (records) audit_service::record_row_snapshot(*session_.database, table, id, form == Finish::create);
  announce(table, id);
  // A new row frees no leases. Each table is listed once, so its leases are released once however
  // many rows were finished.
  if (form != Finish::create && std::ranges::find(freeing_, table) == freeing_.end())
    freeing_.emplace_back(table);
  return {};
}

void RemoteWrite::announce(std::string_view table, std::int64_t id) { changed_.emplace_back(table, id); }

std::expected<void, BoundaryError> RemoteWrite::commit() {
  // Also the answer to a second `commit`, since the first one clears the transaction.
  if (!tx_) return std::unexpected(internal("The change was not started."));
  if (auto r = tx_->commit(); !r) {
    tx_.reset();
    conn_.reset();
    return std::unexpected(internal(r.error().to_string()));
  }
  // The transaction goes before the connection it runs on, and both go before publishing, which
  // takes other locks.
  tx_.reset();
  conn_.reset();
  // Without a host there is nobody to notify, and the stored change still counts as a success.
  if (!session_.host) return {};
  for (const auto& [table, id] : changed_) news::publish_row_changed(*session_.host, table, id);
  for (const auto& table : freeing_) {
    const auto freed = leases::release_own_leases_on_table(session_, table);
    news::publish_records_freed(*session_.host, table, freed);
  }
  return {};
}

}  // namespace velquorn::boundary
