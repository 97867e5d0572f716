#pragma once
// The audit log: one row of `audit_log` per create, change, delete or hand-out of a business
// record. A service writes a change and its audit row through write_audited below: one
// transaction, so the two cost one durable commit and a change that fails leaves no row. A failed
// audit write never fails the audited operation: the change then commits without its row.
//
// Each thread carries the display name of the remote user whose request it is running (none at
// the desktop) and the rows already logged during that request. The hosting layer installs both
// around one request with RemoteRequestScope, which puts the previous values back on every path.
#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/clock.h"
#include "common/error.h"
#include "common/json.h"
#include "db/database.h"
#include "db/param_query.h"
#include "models/security/audit_log_entry.h"

namespace velquorn::audit_service {

struct TouchedRow {
  std::string table_name;
  std::int64_t record_id = 0;
  friend auto operator<=>(const TouchedRow&, const TouchedRow&) = default;
};
using TouchedRows = std::set<TouchedRow>;

// The signed-in user a remote request runs for. Audit rows store the id: display names need not
// be unique, ids are.
struct RemoteUser {
  std::int64_t id = 0;
  std::string display_name;
};

// A copy of this thread's current remote user; none at the desktop.
std::optional<RemoteUser> current_remote_user();
// The current user's display name; none at the desktop.
std::optional<std::string> current_audit_user();
// A copy of the host's encryption password carried by the request running on this thread; none
// at the desktop or while the host is locked.
std::optional<std::string> current_host_password();
TouchedRows replace_touched_rows(TouchedRows rows);
// Whether log_change logged this row during the request now running on this thread.
bool is_touched(std::string_view table_name, std::int64_t record_id);

// Installs, for one remote request, the user, the host's encryption password (when the host is
// unlocked) and a fresh, empty set of touched rows; the destructor restores what the thread had
// before (normally nothing), also when the request's handler returns early or throws, and wipes
// the password it installed.
class RemoteRequestScope {
 public:
  explicit RemoteRequestScope(RemoteUser user, std::optional<std::string> host_password = std::nullopt);
  ~RemoteRequestScope();
  RemoteRequestScope(const RemoteRequestScope&) = delete;
  RemoteRequestScope& operator=(const RemoteRequestScope&) = delete;

 private:
  std::optional<RemoteUser> previous_user_;
  std::optional<std::string> previous_password_;
  TouchedRows previous_rows_;
};

// Appends one entry, stamped with the thread's remote user's id; with a user set the row is also
// remembered as touched (before the insert, and kept if the insert fails). Runs under the
// database lock, so inside a caller's transaction the entry belongs to that transaction; there
// it runs in a savepoint, so a failed insert takes back only itself and the caller's work
// commits.
// Failure: "Failed to write audit log: {database message}".
Status log_change(db::Database& db, std::string_view table_name, std::int64_t record_id,
                  std::string_view action, std::optional<std::string> old_values,
                  std::optional<std::string> new_values);

// One audit row, as log_change takes it.
struct AuditRow {
  std::string table_name;
  std::int64_t record_id = 0;
  std::string action;
  std::optional<std::string> old_values;
  std::optional<std::string> new_values;
};

// The pattern for every audited write. Runs `write()` (returning Result<T> or Status) and, when
// it succeeds having changed some row, logs the row `audit(value)` (or `audit()` for a Status)
// describes, all in one
// transaction: the caller's, as a savepoint, when one is open, else one of its own committed
// once. A failed write rolls everything back and is returned. A failed audit insert is undone
// on its own (log_change runs it in a savepoint) and dropped, so the change still commits.
// `audit` may return std::optional<AuditRow> to log nothing, or a std::vector<AuditRow>.
template <class Write, class Audit>
auto write_audited(db::Database& db, Write&& write, Audit&& audit) -> decltype(write());

// The record screens' three changes on write_audited. `insert()` answers the new id, `write()`
// and `remove()` a Status; `before()` answers the old audit text (none when the row could not
// be read). The new audit text is the record as the caller asked for it. After the commit,
// create and update answer `load(id)`, the record as stored (its failure is the answer, the
// change and its audit row stay).
template <class Insert, class Load>
auto create_audited(db::Database& db, std::string_view table, Insert&& insert, Load&& load,
                    std::string new_values) -> decltype(load(std::int64_t{}));
template <class Before, class Write, class Load>
auto update_audited(db::Database& db, std::string_view table, std::int64_t id, Before&& before,
                    Write&& write, Load&& load, std::string new_values)
    -> decltype(load(std::int64_t{}));
template <class Before, class Remove>
Status delete_audited(db::Database& db, std::string_view table, std::int64_t id, Before&& before,
                      Remove&& remove);

// A row as it stood before an update, to tell afterwards whether the update left it as it was:
// SQLite counts a row written with the values it held as changed, and history does not. An update
// that changed nothing writes no audit row (its `audit` answers none when `unchanged()`).
class RowBefore {
 public:
  RowBefore(db::Database& db, std::string_view table, std::int64_t id);
  // Whether the row was there and is as it was, bookkeeping columns aside (row_snapshot). Such a
  // row counts as recorded for the remote request now running, so its snapshot leaves it out too.
  bool unchanged() const;

 private:
  db::Database* db_;
  std::string table_;
  std::int64_t id_;
  std::optional<std::string> values_;  // none: no such row, or it could not be read
};

// Secret columns never enter the audit log: the snapshot below leaves them out.
struct SecretColumn {
  std::string_view table;
  std::string_view column;
};
std::span<const SecretColumn> secret_columns();
bool is_secret_column(std::string_view table_name, std::string_view column_name);

// The current row of `st` (a row of `table_name`) as a JSON object keyed by column name. The
// bookkeeping columns (`row_version`, `created_at`, `updated_at`, `created_by`, `updated_by`) are
// left out; a column that holds a secret (by its name, or listed in secret_columns()) shows
// "(on file)" when set and "" when null; a stored document shows "(file)"; a real that is not
// finite shows null.
json row_snapshot(const db::Statement& st, std::string_view table_name);
// Whether the column's name marks it as holding a secret (`tax_id_type` does not).
bool is_secret_by_name(std::string_view column_name);

// Whether `table_name` is one of the company schema's own tables.
Result<bool> is_schema_table(db::Connection& conn, std::string_view table_name);

// The row's snapshot (row_snapshot) as JSON text, or none when the table has no row `record_id`.
// Fails for a name that is not a table of the schema and when the row cannot be read.
Result<std::optional<std::string>> row_snapshot_text(db::Database& db, std::string_view table_name,
                                                     std::int64_t record_id);

// After a successful remote write: logs the row's current values as "INSERT" (created) or
// "UPDATE", or "DELETE" with no values when the row is gone. Does nothing at the desktop, for a
// row already logged during this request, or for a name that is not a table of the schema.
// Failures are dropped.
void record_row_snapshot(db::Database& db, std::string_view table_name, std::int64_t record_id,
                         bool created);

// Logs that identifying data left the host: action "EXPORT", new values {"sent": sent}.
Status log_export(db::Database& db, std::string_view table_label, std::int64_t record_id,
                  std::string_view sent);

// Reading the log back: newest first (ties by id, newest first), at most the filter's limit.
// A failure carries the database's own message.
using AuditQuery = db::ParamQuery;
AuditQuery build_audit_query(const models::AuditFilter& filter);
Result<std::vector<models::AuditLogEntry>> query_audit_log(db::Database& db,
                                                           const models::AuditFilter& filter);

// An entry with the name of its user: the display name of the user whose id the entry stores,
// else the stored text as it is (entries written before ids were stored hold a name), else none.
struct NamedAuditEntry {
  models::AuditLogEntry entry;
  std::optional<std::string> user_name;
};
// The entry's members, then `user_name`.
void to_json(json& j, const NamedAuditEntry& e);
Result<std::vector<NamedAuditEntry>> query_named_audit_log(db::Database& db,
                                                          const models::AuditFilter& filter);

inline constexpr std::int64_t kMinimumRetentionDays = 30;
// The UTC date `retention_days` days before `now` as "YYYY-MM-DD"; empty for a negative count
// and when that moment lies before year 1 (an empty cutoff makes the prune delete nothing).
std::string prune_cutoff(clock::TimePoint now, std::int64_t retention_days);
// Deletes the entries written before the start of the cutoff date; answers how many went.
// Fewer than 30 days: "Retention period must be at least 30 days", nothing deleted.
Result<std::int64_t> prune_audit_log(db::Database& db, std::int64_t retention_days);

// --- implementation -------------------------------------------------------------------------

namespace detail {
inline void log_row(db::Database& db, AuditRow row) {
  (void)log_change(db, row.table_name, row.record_id, row.action, std::move(row.old_values),
                   std::move(row.new_values));
}
inline void log_row(db::Database& db, std::optional<AuditRow> row) {
  if (row) log_row(db, std::move(*row));
}
inline void log_row(db::Database& db, std::vector<AuditRow> rows) {
  for (auto& row : rows) log_row(db, std::move(row));
}
}  // namespace detail

template <class Write, class Audit>
auto write_audited(db::Database& db, Write&& write, Audit&& audit) -> decltype(write()) {
  auto conn = db.lock();
  auto tx = db::Transaction::begin(conn, "BEGIN");
  if (!tx) return fail(std::move(tx.error()));
  const std::int64_t changes_before = conn.total_changes();
  auto result = write();
  if (!result) return result;  // the transaction rolls back as it goes out of scope
  // History records changes: a write that found nothing to change (an update or delete of a row
  // that is not there, a no-op) leaves no row.
  if (conn.total_changes() != changes_before) {
    if constexpr (std::is_void_v<typename decltype(result)::value_type>)
      detail::log_row(db, audit());
    else
      detail::log_row(db, audit(*result));
  }
  if (auto r = tx->commit(); !r) return fail(std::move(r.error()));
  return result;
}

template <class Insert, class Load>
auto create_audited(db::Database& db, std::string_view table, Insert&& insert, Load&& load,
                    std::string new_values) -> decltype(load(std::int64_t{})) {
  auto id = write_audited(db, insert, [&](std::int64_t made) {
    return AuditRow{std::string(table), made, "INSERT", std::nullopt, std::move(new_values)};
  });
  if (!id) return fail(std::move(id.error()));
  return load(*id);
}

template <class Before, class Write, class Load>
auto update_audited(db::Database& db, std::string_view table, std::int64_t id, Before&& before,
                    Write&& write, Load&& load, std::string new_values)
    -> decltype(load(std::int64_t{})) {
  std::optional<std::string> old_values;
  std::optional<RowBefore> row;
  auto written = write_audited(
      db,
      [&]() -> Status {
        old_values = before();
        row.emplace(db, table, id);
        return write();
      },
      [&]() -> std::optional<AuditRow> {
        if (row && row->unchanged()) return std::nullopt;
        return AuditRow{std::string(table), id, "UPDATE", std::move(old_values), std::move(new_values)};
      });
  if (!written) return fail(std::move(written.error()));
  return load(id);
}

template <class Before, class Remove>
Status delete_audited(db::Database& db, std::string_view table, std::int64_t id, Before&& before,
                      Remove&& remove) {
  std::optional<std::string> old_values;
  return write_audited(
      db,
      [&]() -> Status {
        old_values = before();
        return remove();
      },
      [&] { return AuditRow{std::string(table), id, "DELETE", std::move(old_values), std::nullopt}; });
}

}  // namespace velquorn::audit_service
