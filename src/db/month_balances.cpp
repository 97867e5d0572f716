#include "db/month_balances.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "common/money.h"
#include "db/database.h"
#include "db/one_row.h"

namespace velquorn::db {

namespace {

// Without rowids: the table is read and written by its key alone.
constexpr std::string_view kCreate =
    "CREATE TABLE IF NOT EXISTS perf_account_months ("
    "account_id INTEGER NOT NULL, month TEXT NOT NULL, "
    "debit_cents INTEGER NOT NULL DEFAULT 0, credit_cents INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY (account_id, month)) WITHOUT ROWID";

constexpr std::string_view kFill =
    "INSERT INTO perf_account_months (account_id, month, debit_cents, credit_cents) "
    "SELECT jel.account_id, substr(je.entry_date, 1, 7), "
    "COALESCE(SUM(vq_cents(jel.debit_amount)), 0), COALESCE(SUM(vq_cents(jel.credit_amount)), 0) "
    "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
    "GROUP BY jel.account_id, substr(je.entry_date, 1, 7)";

void cents_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  if (auto c = line_cents(sqlite3_value_double(argv[0]))) sqlite3_result_int64(ctx, *c);
  else sqlite3_result_null(ctx);
}

}  // namespace

std::optional<std::int64_t> line_cents(double amount) {
  if (auto c = money::to_cents(amount)) return c;
  // Older files may hold figures beyond the bound the books take today; they still count.
  const double scaled = std::round(amount * 100.0);
  if (!std::isfinite(scaled) || std::abs(scaled) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(scaled);
}

double amount_of(std::int64_t cents) {
  // Below 2^53 the cents are exact as a double and the one division rounds once.
  constexpr std::int64_t kExact = std::int64_t{1} << 53;
  if (cents > -kExact && cents < kExact) return static_cast<double>(cents) / 100.0;
  // Beyond, reading the decimal text rounds once as well.
  const std::uint64_t whole =
      cents < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  const std::string text = fmt::format("{}{}.{:02}", cents < 0 ? "-" : "", whole / 100, whole % 100);
  double out = 0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

int register_cents_function(sqlite3* conn) noexcept {
  return sqlite3_create_function_v2(conn, "vq_cents", 1,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                    cents_function, nullptr, nullptr, nullptr);
}

Status rebuild_month_balances(Connection& conn) {
  if (auto r = conn.exec("DELETE FROM perf_account_months"); !r) return r;
  return conn.exec(kFill);
}

Status ensure_month_balances(Connection& conn) {
  auto present = query_int64(
      conn, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'perf_account_months'");
  if (!present) return fail(present.error());
  if (*present) return {};
  auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  if (auto r = conn.exec(kCreate); !r) return r;
  if (auto r = conn.exec(kFill); !r) return r;
  return tx->commit();
}

}  // namespace velquorn::db
