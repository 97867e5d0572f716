/*
 * Writes and reads the `audit_log` table and renders database rows as JSON for it, with secret
 * values masked. What ties the parts together is a per-thread state: `RemoteRequestScope` sets the
 * user for the length of a request, `log_change` reads that user and marks the row as touched, and
 * `record_row_snapshot` adds a general entry only for rows not yet touched. `RowBefore` compares a
 * row's snapshot from before a write with the one after it. The rest builds filtered queries, puts
 * user names to entries and prunes old ones.
 */
#include "services/security/audit_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "common/ascii.h"
#include "common/dates.h"
#include "db/all_rows.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/row_read.h"

namespace velquorn::audit_service {

namespace {

// Each thread has its own copy, so requests on different threads never see each other's user or
// rows. Work handed to another thread during a request does not find that request's user there.
struct ThreadAuditState {
  // Empty when no remote request is running on this thread; entries are then logged without a
  // user.
  std::optional<RemoteUser> user;
  std::optional<std::string> host_password;
  // The rows already dealt with in the current request, by table name and id.
  TouchedRows touched;
};

// Overwrites the password's bytes before the text goes.
void wipe(std::optional<std::string>& password) {
  if (!password) return;
  // Writing through a volatile pointer keeps the compiler from dropping the zeros as dead stores
  // to memory that is about to be released.
  volatile char* p = password->data();
  for (std::size_t i = 0; i < password->size(); ++i) p[i] = 0;
  password.reset();
}

ThreadAuditState& thread_state() {
  thread_local ThreadAuditState state;
  return state;
}

constexpr std::string_view kInsertSql =
    "INSERT INTO audit_log (table_name, record_id, action, old_values, new_values, user_id) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

// Columns that hold passwords, keys, tokens and account or social security numbers (plain or
// encrypted). The last-four columns beside them are not listed: the snapshot's rule on column
// names decides for them.
constexpr std::array<SecretColumn, 14> kSecretColumns = {{
    {"auth_settings", "password_hash"},
    {"direct_deposit_settings", "offset_account"},
    {"email_settings", "smtp_password"},
    {"employees", "bank_account_number"},
    {"employees", "bank_routing_number"},
    {"employees", "ssn_encrypted"},
    {"encryption_settings", "key_hash"},
    {"encryption_settings", "key_salt"},
    {"paired_devices", "token_hash"},
    {"payment_settings", "stripe_secret_key"},
    {"payment_settings", "stripe_webhook_secret"},
    {"qbwc_connections", "password"},
    {"simplefin_connection", "access_url"},
    {"users", "password_hash"},
}};

// Doubles inner quotes, as SQL requires inside a quoted identifier: a"b becomes "a""b".
std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

}  // namespace

std::optional<RemoteUser> current_remote_user() { return thread_state().user; }

std::optional<std::string> current_audit_user() {
  const auto& user = thread_state().user;
  if (!user) return std::nullopt;
  return user->display_name;
}

std::optional<std::string> current_host_password() { return thread_state().host_password; }

// Hands back the former set, so that a caller can put it in place again later, as the request
// scope does.
TouchedRows replace_touched_rows(TouchedRows rows) {
  return std::exchange(thread_state().touched, std::move(rows));
}

bool is_touched(std::string_view table_name, std::int64_t record_id) {
  return thread_state().touched.contains(TouchedRow{std::string(table_name), record_id});
}

// Swaps in the new user and password with an empty set of touched rows, keeping the former values
// for the destructor. Scopes can therefore nest: the inner request starts with no touched rows,
// and the outer one gets its own set back unchanged.
RemoteRequestScope::RemoteRequestScope(RemoteUser user, std::optional<std::string> host_password)
    : previous_user_(std::exchange(thread_state().user, std::move(user))),
      previous_password_(std::exchange(thread_state().host_password, std::move(host_password))),
      previous_rows_(replace_touched_rows({})) {}

RemoteRequestScope::~RemoteRequestScope() {
  auto& state = thread_state();
  replace_touched_rows(std::move(previous_rows_));
  state.user = std::move(previous_user_);
  // The wipe must come before the assignment below, which would otherwise replace this request's
  // password without overwriting its bytes.
  wipe(state.host_password);
  state.host_password = std::move(previous_password_);
}

Status log_change(db::Database& db, std::string_view table_name, std::int64_t record_id,
                  std::string_view action, std::optional<std::string> old_values,
                  std::optional<std::string> new_values) {
  // Without a remote user the entry's user_id is bound as null and the row is not marked as
  // touched.
  std::optional<std::int64_t> user;
  if (const auto& remote = thread_state().user) user = remote->id;
  if (user) thread_state().touched.insert(TouchedRow{std::string(table_name), record_id});

  auto failed = [](const AppError& e) {
    return fail(AppError::other(fmt::format("Failed to write audit log: {}", e.message)));
  };
  auto conn = db.lock();
  // One statement: when the insert fails the database takes back that statement alone, leaving
  // the caller's transaction and its earlier writes as they were, so a savepoint around it would
  // add nothing but a journal of the pages the insert touches, row after row.
  if (auto r = db::execute(conn, kInsertSql, table_name, record_id, action, old_values, new_values,
                           user);
      !r)
    return failed(r.error());
  return {};
}

std::span<const SecretColumn> secret_columns() { return kSecretColumns; }

// Compares table and column exactly, case included. The list is needed beside the rule on names
// because some secrets have names that give nothing away, such as `key_hash` or `access_url`,
// which contain none of the marks.
bool is_secret_column(std::string_view table_name, std::string_view column_name) {
  for (const auto& s : kSecretColumns)
    if (s.table == table_name && s.column == column_name) return true;
  return false;
}

// Looks for the marks anywhere in the lower-cased name, in every table, so a column called
// "SSN_last4" is masked without being listed.
bool is_secret_by_name(std::string_view column_name) {
  const std::string lower = ascii::to_lower(column_name);
  // This name contains the mark "tax_id" but tells only the type, so it is let through before the
  // marks are tried.
  if (lower == "tax_id_type") return false;
  static constexpr std::string_view kMarks[] = {"ssn",      "social_security", "routing", "bank_account_number",
                                                "password", "secret",          "token",   "encrypted",
                                                "tax_id"};
  for (const auto mark : kMarks)
    if (lower.find(mark) != std::string::npos) return true;
  return false;
}

json row_snapshot(const db::Statement& st, std::string_view table_name) {
  // Left out because they can move on a save that alters nothing else: a fresh `updated_at` alone
  // would make two snapshots of the same data differ.
  static constexpr std::string_view kBookkeeping[] = {"row_version", "created_at", "updated_at", "created_by",
                                                      "updated_by"};
  json out = json::object();
  const int n = st.column_count();
  for (int i = 0; i < n; ++i) {
    const std::string name(st.column_name(i));
    if (std::ranges::find(kBookkeeping, name) != std::end(kBookkeeping)) continue;
    const db::ColumnType type = st.column_type(i);
    // Tested before the value is read, so a secret never enters the JSON. The marker only tells a
    // null column from a filled one.
    if (is_secret_by_name(name) || is_secret_column(table_name, name)) {
      out[name] = type == db::ColumnType::null ? "" : "(on file)";
      continue;
    }
    // The type is looked at first, so the reads cannot fail.
    switch (type) {
      case db::ColumnType::null: out[name] = nullptr; break;
      case db::ColumnType::integer: out[name] = *st.get_int64(i); break;
      case db::ColumnType::real: {
        // JSON has no number for infinity or NaN, so such a value is written as null.
        const double d = *st.get_real(i);
        out[name] = std::isfinite(d) ? json(d) : json(nullptr);
        break;
      }
      // Only a marker is kept; the bytes of a blob stay out of the log.
      case db::ColumnType::blob: out[name] = "(file)"; break;
      case db::ColumnType::text: out[name] = std::string(st.text_view(i)); break;
    }
  }
  return out;
}

// True only for an ordinary table: a view answers false, and so do SQLite's internal tables. The
// underscore is escaped because LIKE takes a bare one for any character, which would also shut out
// a table named "sqlites".
Result<bool> is_schema_table(db::Connection& conn, std::string_view table_name) {
  auto found = db::query_int64(conn,
                               "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 "
                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                               table_name);
  if (!found) return fail(found.error());
  return found->has_value();
}

// Has three outcomes: an error, an empty optional when the table has no row with this id, or the
// row as JSON text. Callers rely on the difference, since an absent row means a deletion to
// `record_row_snapshot`.
Result<std::optional<std::string>> row_snapshot_text(db::Database& db, std::string_view table_name,
                                                     std::int64_t record_id) {
  auto conn = db.lock();
  // The name reaches SQL text, so it must name one of the schema's own tables.
  auto known = is_schema_table(conn, table_name);
  if (!known) return fail(std::move(known.error()));
  if (!*known) return fail(AppError::other(fmt::format("{} is no table of the company", table_name)));
  return db::query_one(
      conn, fmt::format("SELECT * FROM {} WHERE id = ?1", quote_identifier(table_name)),
      [&](const db::Statement& st) {
        // An indent of -1 gives one line of text. The replace handler substitutes bytes that are
        // not valid UTF-8, where the default handler would throw.
        return Result<std::string>(
            row_snapshot(st, table_name).dump(-1, ' ', false, json::error_handler_t::replace));
      },
      record_id);
}

// Must be built before the write it is to be compared with. It keeps a pointer to the database,
// which has to outlive it. A failed read and an absent row both leave `values_` empty.
RowBefore::RowBefore(db::Database& db, std::string_view table, std::int64_t id)
    : db_(&db), table_(table), id_(id) {
  if (auto text = row_snapshot_text(db, table, id)) values_ = std::move(*text);
}

// Answers true only when both snapshots exist and their texts are equal. With no earlier snapshot,
// a failed second read or a row deleted since, the answer is false, so doubt counts as a change.
bool RowBefore::unchanged() const {
  if (!values_) return false;
  auto now = row_snapshot_text(*db_, table_, id_);
  if (!now || *now != values_) return false;
  // An unchanged row is marked although nothing was logged for it, so that `record_row_snapshot`
  // does not write an entry for it later in the same request.
  if (thread_state().user) thread_state().touched.insert(TouchedRow{table_, id_});
  return true;
}

void record_row_snapshot(db::Database& db, std::string_view table_name, std::int64_t record_id,
                         bool created) {
  // A row already logged in this request has its entry, and a second, general one would only
  // repeat it. Outside a remote request nothing is recorded here.
  if (!current_audit_user() || is_touched(table_name, record_id)) return;
  // No row means the record is gone; a failed read records nothing.
  auto values = row_snapshot_text(db, table_name, record_id);
  if (!values) return;
  // An absent row decides first, whatever `created` says: a record made and removed again is
  // logged as DELETE, with null for its new values.
  const std::string_view action = !*values ? "DELETE" : created ? "INSERT" : "UPDATE";
  (void)log_change(db, table_name, record_id, action, std::nullopt, std::move(*values));
}

// The label is stored as given and not checked against the schema, so it need not name a table.
// What was sent is kept as a small JSON object under the new values.
Status log_export(db::Database& db, std::string_view table_label, std::int64_t record_id,
                  std::string_view sent) {
  json values = json::object();
  values["sent"] = sent;
  return log_change(db, table_label, record_id, "EXPORT", std::nullopt,
                    values.dump(-1, ' ', false, json::error_handler_t::replace));
}

AuditQuery build_audit_query(const models::AuditFilter& filter) {
  AuditQuery q;
  q.sql = fmt::format("{} WHERE 1=1", models::kAuditLogColumns);
  // The condition is one of the fixed texts below, while the filter's value is always bound. A
  // filter of table "invoices" and record 7 gives "AND table_name = ? AND record_id = ?", with the
  // limit as the third value.
  auto add = [&](std::string_view condition, db::ParamQuery::Value value) {
    q.add(fmt::format(" AND {} ?", condition), std::move(value));
  };
  if (filter.table_name) add("table_name =", *filter.table_name);
  if (filter.record_id) add("record_id =", *filter.record_id);
  if (filter.action) add("action =", *filter.action);
  if (filter.date_from) add("timestamp >=", *filter.date_from);
  if (filter.date_to) add("timestamp <=", *filter.date_to);
  // Entries written within the same second share a timestamp: the id keeps their order stable.
  q.add(" ORDER BY timestamp DESC, id DESC LIMIT ?", filter.limit.value_or(models::kDefaultAuditLimit));
  return q;
}

Result<std::vector<models::AuditLogEntry>> query_audit_log(db::Database& db,
                                                           const models::AuditFilter& filter) {
  const AuditQuery q = build_audit_query(filter);
  // Keeps the message but turns every database error into the general kind.
  auto plain = [](const AppError& e) { return fail(AppError::other(e.message)); };
  auto conn = db.lock();
  auto rows = db::query_all(conn, q, models::map_audit_log_row);
  if (!rows) return plain(rows.error());
  return std::move(*rows);
}

void to_json(json& j, const NamedAuditEntry& e) {
  models::to_json(j, e.entry);
  j["user_name"] = e.user_name ? json(*e.user_name) : json(nullptr);
}

Result<std::vector<NamedAuditEntry>> query_named_audit_log(db::Database& db,
                                                          const models::AuditFilter& filter) {
  // Held over both reads, so no other thread can rename or remove a user between them.
  // `query_audit_log` locks again on the same thread, so the lock has to allow that.
  auto conn = db.lock();
  auto entries = query_audit_log(db, filter);
  if (!entries) return fail(std::move(entries.error()));
  // The users are few; one read of them all names every entry without a query per entry.
  std::map<std::string, std::string, std::less<>> names;
  auto read = db::query_each(conn, "SELECT id, display_name FROM users", [&](const db::Statement& row) -> Status {
    // Keyed by the id as text, because a log entry holds its user id as text.
    names.emplace(std::to_string(row.get_int64(0).value_or(0)), row.get_text(1).value_or(std::string()));
    return {};
  });
  if (!read) return fail(AppError::other(read.error().message));
  std::vector<NamedAuditEntry> out;
  out.reserve(entries->size());
  for (auto& e : *entries) {
    // Starts as the id itself, so an entry whose user is no longer on file shows, say, "12"
    // instead of a name. An entry without a user id has no name at all.
    std::optional<std::string> name = e.user_id;
    if (e.user_id)
      if (const auto it = names.find(*e.user_id); it != names.end()) name = it->second;
    // The entry is moved only here, after its user id has been read for the lookup.
    out.push_back(NamedAuditEntry{std::move(e), std::move(name)});
  }
  return out;
}

// Counts back from the start of the current UTC day: any time on 31 March 2024 with 30 days of
// retention gives 1 March 2024.
std::string prune_cutoff(clock::TimePoint now, std::int64_t retention_days) {
  using namespace std::chrono;
  // Work in whole days: the cutoff is a calendar date, and days cannot overflow where seconds
  // would. Beyond the calendar's years there is no date to compare with.
  const sys_days today = floor<days>(now);
  const std::int64_t today_count = today.time_since_epoch().count();
  constexpr std::int64_t kEarliest =
      sys_days{year{1} / January / 1}.time_since_epoch().count();
  // The range is tested on plain day counts before the subtraction, so a huge retention never
  // reaches the calendar types. The earliest date allowed is 1 January of year 1.
  if (retention_days < 0 || retention_days > today_count - kEarliest) return "";
  const sys_days cutoff{days{today_count - retention_days}};
  return dates::format(year_month_day{cutoff});
}

Result<std::int64_t> prune_audit_log(db::Database& db, std::int64_t retention_days) {
  // Checked before the lock is taken or anything is deleted, so a too short period leaves the log
  // as it is.
  if (retention_days < kMinimumRetentionDays)
    return fail(AppError::other("Retention period must be at least 30 days"));
  auto failed = [](const AppError& e) {
    return fail(AppError::other(fmt::format("Failed to prune audit log: {}", e.message)));
  };
  auto conn = db.lock();
  const std::string cutoff = prune_cutoff(clock::now(), retention_days);
  if (auto r = db::execute(conn, "DELETE FROM audit_log WHERE timestamp < ?1", cutoff); !r)
    return failed(r.error());
  // The count belongs to the connection's latest statement, so it is read while the lock still
  // keeps other threads from running one of their own.
  return static_cast<std::int64_t>(conn.changes());
}

}  // namespace velquorn::audit_service
