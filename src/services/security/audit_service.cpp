#include "services/security/audit_service.h"

#include <array>
#include <chrono>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "common/dates.h"
#include "db/all_rows.h"
#include "db/one_row.h"
#include "models/row_read.h"

namespace velquorn::audit_service {

namespace {

struct ThreadAuditState {
  std::optional<std::string> user;
  TouchedRows touched;
};

ThreadAuditState& thread_state() {
  thread_local ThreadAuditState state;
  return state;
}

constexpr std::string_view kInsertSql =
    "INSERT INTO audit_log (table_name, record_id, action, old_values, new_values, user_id) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

// Columns that hold passwords, keys, tokens and account or social security numbers (plain or
// encrypted). The last-four columns beside them are plain and stay in the snapshot.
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

std::optional<std::string> current_audit_user() { return thread_state().user; }

std::optional<std::string> replace_current_audit_user(std::optional<std::string> user) {
  return std::exchange(thread_state().user, std::move(user));
}

TouchedRows replace_touched_rows(TouchedRows rows) {
  return std::exchange(thread_state().touched, std::move(rows));
}

bool is_touched(std::string_view table_name, std::int64_t record_id) {
  return thread_state().touched.contains(TouchedRow{std::string(table_name), record_id});
}

RemoteRequestScope::RemoteRequestScope(std::string display_name)
    : previous_user_(replace_current_audit_user(std::move(display_name))),
      previous_rows_(replace_touched_rows({})) {}

RemoteRequestScope::~RemoteRequestScope() {
  replace_touched_rows(std::move(previous_rows_));
  replace_current_audit_user(std::move(previous_user_));
}

Status log_change(db::Database& db, std::string_view table_name, std::int64_t record_id,
                  std::string_view action, std::optional<std::string> old_values,
                  std::optional<std::string> new_values) {
  const std::optional<std::string> user = current_audit_user();
  if (user) thread_state().touched.insert(TouchedRow{std::string(table_name), record_id});

  auto failed = [](const AppError& e) {
    return fail(AppError::other(fmt::format("Failed to write audit log: {}", e.message)));
  };
  auto conn = db.lock();
  // Inside a transaction, a savepoint of its own: whatever the failure, only this insert is
  // taken back. Outside one, the insert is its own autocommit.
  std::optional<db::Transaction> savepoint;
  if (conn.in_transaction()) {
    auto sp = db::Transaction::begin(conn);
    if (!sp) return failed(sp.error());
    savepoint.emplace(std::move(*sp));
  }
  auto st = conn.prepare(kInsertSql);
  if (!st) return failed(st.error());
  st->bind_all(table_name, record_id, action, old_values, new_values, user);
  if (auto r = st->run(); !r) return failed(r.error());
  if (savepoint) {
    if (auto r = savepoint->commit(); !r) return failed(r.error());
  }
  return {};
}

std::span<const SecretColumn> secret_columns() { return kSecretColumns; }

bool is_secret_column(std::string_view table_name, std::string_view column_name) {
  for (const auto& s : kSecretColumns)
    if (s.table == table_name && s.column == column_name) return true;
  return false;
}

json row_snapshot(const db::Statement& st, std::string_view table_name) {
  json out = json::object();
  const int n = st.column_count();
  for (int i = 0; i < n; ++i) {
    const std::string name(st.column_name(i));
    if (is_secret_column(table_name, name)) continue;
    if (st.is_null(i)) {
      out[name] = nullptr;
    } else if (auto v = st.get_int64(i)) {
      out[name] = *v;
    } else if (auto r = st.get_real(i)) {
      out[name] = *r;
    } else if (auto t = st.get_text(i)) {
      out[name] = std::move(*t);
    }
    // Anything else is a BLOB (a stored document): left out.
  }
  return out;
}

Result<bool> is_schema_table(db::Connection& conn, std::string_view table_name) {
  auto found = db::query_int64(conn,
                               "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 "
                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                               table_name);
  if (!found) return fail(found.error());
  return found->has_value();
}

void record_row_snapshot(db::Database& db, std::string_view table_name, std::int64_t record_id,
                         bool created) {
  if (!current_audit_user() || is_touched(table_name, record_id)) return;
  auto conn = db.lock();
  // The name reaches SQL text, so it must name one of the schema's own tables.
  auto known = is_schema_table(conn, table_name);
  if (!known || !*known) return;
  // No row means the record is gone; a failed read records nothing.
  auto values = db::query_one(
      conn, fmt::format("SELECT * FROM {} WHERE id = ?1", quote_identifier(table_name)),
      [&](const db::Statement& st) {
        return Result<std::string>(
            row_snapshot(st, table_name).dump(-1, ' ', false, json::error_handler_t::replace));
      },
      record_id);
  if (!values) return;
  const std::string_view action = !*values ? "DELETE" : created ? "INSERT" : "UPDATE";
  (void)log_change(db, table_name, record_id, action, std::nullopt, std::move(*values));
}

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
  auto plain = [](const AppError& e) { return fail(AppError::other(e.message)); };
  auto conn = db.lock();
  auto st = conn.prepare(q.sql);
  if (!st) return plain(st.error());
  q.bind(*st);
  auto rows = db::read_all(*st, models::map_audit_log_row);
  if (!rows) return plain(rows.error());
  return std::move(*rows);
}

std::string prune_cutoff(clock::TimePoint now, std::int64_t retention_days) {
  using namespace std::chrono;
  // Work in whole days: the cutoff is a calendar date, and days cannot overflow where seconds
  // would. Beyond the calendar's years there is no date to compare with.
  const sys_days today = floor<days>(now);
  const std::int64_t today_count = today.time_since_epoch().count();
  constexpr std::int64_t kEarliest =
      sys_days{year{1} / January / 1}.time_since_epoch().count();
  if (retention_days < 0 || retention_days > today_count - kEarliest) return "";
  const sys_days cutoff{days{today_count - retention_days}};
  return dates::format(year_month_day{cutoff});
}

Result<std::int64_t> prune_audit_log(db::Database& db, std::int64_t retention_days) {
  if (retention_days < kMinimumRetentionDays)
    return fail(AppError::other("Retention period must be at least 30 days"));
  auto failed = [](const AppError& e) {
    return fail(AppError::other(fmt::format("Failed to prune audit log: {}", e.message)));
  };
  auto conn = db.lock();
  const std::string cutoff = prune_cutoff(clock::now(), retention_days);
  auto st = conn.prepare("DELETE FROM audit_log WHERE timestamp < ?1");
  if (!st) return failed(st.error());
  st->bind_all(cutoff);
  if (auto r = st->run(); !r) return failed(r.error());
  return static_cast<std::int64_t>(conn.changes());
}

}  // namespace velquorn::audit_service
