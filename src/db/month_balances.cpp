#include "db/month_balances.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>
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

// The same totals split by the class and location the lines carry (0 for none), month first: a
// report of a period reads only its months, whatever the account. `lines` counts the lines
// behind each row, so a row that nets to nothing still tells whether any line is there.
constexpr std::string_view kCreateDimensions =
    "CREATE TABLE IF NOT EXISTS perf_dimension_months ("
    "month TEXT NOT NULL, account_id INTEGER NOT NULL, class_id INTEGER NOT NULL, "
    "location_id INTEGER NOT NULL, lines INTEGER NOT NULL DEFAULT 0, "
    "debit_cents INTEGER NOT NULL DEFAULT 0, credit_cents INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY (month, account_id, class_id, location_id)) WITHOUT ROWID";

constexpr std::string_view kFillDimensions =
    "INSERT INTO perf_dimension_months (month, account_id, class_id, location_id, lines, debit_cents, "
    "credit_cents) "
    "SELECT substr(je.entry_date, 1, 7), jel.account_id, COALESCE(jel.class_id, 0), "
    "COALESCE(jel.location_id, 0), COUNT(*), "
    "COALESCE(SUM(vq_cents(jel.debit_amount)), 0), COALESCE(SUM(vq_cents(jel.credit_amount)), 0) "
    "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
    "GROUP BY 1, 2, 3, 4";

// The stamp of the lines the totals cover: how many lines and entries there are, and a sum of a
// mark of each (its id, entry, account, amounts, class and location; an entry's id and date). This connection keeps
// it with every write through triggers of its own (temp triggers, never stored in the file), so a
// program or tool that writes lines without them leaves a stamp that no longer matches the lines.
constexpr std::string_view kCreateStamp =
    "CREATE TABLE IF NOT EXISTS perf_lines_stamp ("
    "id INTEGER PRIMARY KEY CHECK (id = 1), lines INTEGER NOT NULL, line_marks INTEGER NOT NULL, "
    "entries INTEGER NOT NULL, entry_marks INTEGER NOT NULL)";

constexpr std::string_view kFreshStamp =
    "SELECT (SELECT COUNT(*) FROM journal_entry_lines), "
    "(SELECT COALESCE(SUM(vq_mark(id, journal_entry_id, account_id, debit_amount, credit_amount, class_id, "
    "location_id)), 0) "
    "FROM journal_entry_lines), "
    "(SELECT COUNT(*) FROM journal_entries), "
    "(SELECT COALESCE(SUM(vq_mark(id, entry_date)), 0) FROM journal_entries)";

constexpr std::string_view kStoredStamp =
    "SELECT lines, line_marks, entries, entry_marks FROM perf_lines_stamp WHERE id = 1";

constexpr std::string_view kLineMark =
    "vq_mark({0}.id, {0}.journal_entry_id, {0}.account_id, {0}.debit_amount, {0}.credit_amount, {0}.class_id, "
    "{0}.location_id)";
constexpr std::string_view kEntryMark = "vq_mark({0}.id, {0}.entry_date)";

// Names unqualified inside the bodies: a temp trigger's statements find main's table.
constexpr std::string_view kStampTriggers[] = {
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_stamp_line_insert AFTER INSERT ON main.journal_entry_lines BEGIN "
    "UPDATE perf_lines_stamp SET lines = lines + 1, line_marks = line_marks + {new_line} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_stamp_line_delete AFTER DELETE ON main.journal_entry_lines BEGIN "
    "UPDATE perf_lines_stamp SET lines = lines - 1, line_marks = line_marks - {old_line} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_stamp_line_update AFTER UPDATE OF id, journal_entry_id, account_id, "
    "debit_amount, credit_amount, class_id, location_id ON main.journal_entry_lines BEGIN "
    "UPDATE perf_lines_stamp SET line_marks = line_marks - {old_line} + {new_line} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_stamp_entry_insert AFTER INSERT ON main.journal_entries BEGIN "
    "UPDATE perf_lines_stamp SET entries = entries + 1, entry_marks = entry_marks + {new_entry} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_stamp_entry_delete AFTER DELETE ON main.journal_entries BEGIN "
    "UPDATE perf_lines_stamp SET entries = entries - 1, entry_marks = entry_marks - {old_entry} WHERE id = 1; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS vq_stamp_entry_update AFTER UPDATE OF id, entry_date ON main.journal_entries "
    "BEGIN UPDATE perf_lines_stamp SET entry_marks = entry_marks - {old_entry} + {new_entry} WHERE id = 1; END",
};

// What the totals also set: every account's running balance, from its months.
constexpr std::string_view kBalancesFromMonths =
    "UPDATE accounts SET current_balance = vq_amount(COALESCE((SELECT SUM(debit_cents) - SUM(credit_cents) "
    "FROM perf_account_months m WHERE m.account_id = accounts.id), 0))";

// A mark of 36 bits from the values given, the same on every machine and in every version: the
// sum of a few million of them stays far inside 63 bits, so SQL adds and takes them away exactly.
// A number is marked by its value (60 and 60.0 alike), a text by its bytes.
void mark_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto mix = [&](const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 0x100000001b3ULL;
    }
  };
  const auto mix_u64 = [&](std::uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    mix(b, 8);
  };
  for (int i = 0; i < argc; ++i) {
    sqlite3_value* v = argv[i];
    switch (sqlite3_value_type(v)) {
      case SQLITE_NULL: {
        const unsigned char tag = 0;
        mix(&tag, 1);
        break;
      }
      case SQLITE_INTEGER:
      case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        const std::int64_t whole = sqlite3_value_int64(v);
        unsigned char tag = 1;
        std::uint64_t bits = static_cast<std::uint64_t>(whole);
        if (sqlite3_value_type(v) == SQLITE_FLOAT && static_cast<double>(whole) != d) {
          tag = 2;
          std::memcpy(&bits, &d, sizeof bits);
        }
        mix(&tag, 1);
        mix_u64(bits);
        break;
      }
      default: {
        const unsigned char tag = 3;
        mix(&tag, 1);
        const auto* text = static_cast<const unsigned char*>(sqlite3_value_blob(v));
        const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
        mix_u64(n);
        if (text) mix(text, n);
        break;
      }
    }
  }
  // The final steps of SplitMix64, so that every bit of the input reaches the bits kept.
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  sqlite3_result_int64(ctx, static_cast<std::int64_t>(h & ((std::uint64_t{1} << 36) - 1)));
}

void amount_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_double(ctx, amount_of(sqlite3_value_int64(argv[0])));
}

struct Stamp {
  std::int64_t lines = 0, line_marks = 0, entries = 0, entry_marks = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

Result<std::optional<Stamp>> read_stamp(Connection& conn, std::string_view sql) {
  return query_one(conn, sql, [](const Statement& st) -> Result<Stamp> {
    Stamp s;
    for (auto [column, field] : {std::pair{0, &s.lines}, {1, &s.line_marks}, {2, &s.entries}, {3, &s.entry_marks}}) {
      auto v = st.get_int64(column);
      if (!v) return fail(std::move(v.error()));
      *field = *v;
    }
    return s;
  });
}

// The totals, the running balances and the stamp made again from the lines, in the caller's
// transaction.
Status rebuild_all(Connection& conn) {
  if (auto r = conn.exec("DELETE FROM perf_account_months"); !r) return r;
  if (auto r = conn.exec(kFill); !r) return r;
  if (auto r = conn.exec(kCreateDimensions); !r) return r;
  if (auto r = conn.exec("DELETE FROM perf_dimension_months"); !r) return r;
  if (auto r = conn.exec(kFillDimensions); !r) return r;
  if (auto r = conn.exec(kBalancesFromMonths); !r) return r;
  if (auto r = conn.exec("DELETE FROM perf_lines_stamp"); !r) return r;
  return conn.exec(fmt::format("INSERT INTO perf_lines_stamp (id, lines, line_marks, entries, entry_marks) {}",
                               std::string(kFreshStamp).replace(0, 6, "SELECT 1,")));
}

// The connection's own triggers that keep the stamp.
Status keep_stamp(Connection& conn) {
  for (const auto text : kStampTriggers) {
    const std::string sql = fmt::format(
        fmt::runtime(text), fmt::arg("new_line", fmt::format(fmt::runtime(kLineMark), "NEW")),
        fmt::arg("old_line", fmt::format(fmt::runtime(kLineMark), "OLD")),
        fmt::arg("new_entry", fmt::format(fmt::runtime(kEntryMark), "NEW")),
        fmt::arg("old_entry", fmt::format(fmt::runtime(kEntryMark), "OLD")));
    if (auto r = conn.exec(sql); !r) return r;
  }
  return {};
}

// The other connections' commits this connection has seen (SQLite's data_version), as of the
// last check of the stamp; kept in the connection's own temp schema.
constexpr std::string_view kCheckedAt = "CREATE TEMP TABLE IF NOT EXISTS vq_stamp_checked (data_version INTEGER)";

Status note_checked(Connection& conn) {
  auto version = one_row(query_int64(conn, "PRAGMA data_version"));
  if (!version) return fail(version.error());
  if (auto r = conn.exec("DELETE FROM temp.vq_stamp_checked"); !r) return r;
  auto st = conn.prepare("INSERT INTO temp.vq_stamp_checked (data_version) VALUES (?1)");
  if (!st) return fail(st.error());
  st->bind_all(*version);
  return st->run();
}

// Whether the totals and their stamp are there and the stamp matches the lines, in the caller's
// transaction.
Result<bool> stamp_matches(Connection& conn) {
  auto present = query_int64(
      conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('perf_account_months', "
            "'perf_dimension_months', 'perf_lines_stamp')");
  if (!present) return fail(present.error());
  if (present->value_or(0) < 3) return false;
  auto stored = read_stamp(conn, kStoredStamp);
  if (!stored) return fail(stored.error());
  auto fresh = read_stamp(conn, kFreshStamp);
  if (!fresh) return fail(fresh.error());
  return *stored && *fresh && **stored == **fresh;
}

// Checks the stamp in a read of one state of the file, which takes no lock from other writers;
// only when it differs is the write lock taken, the stamp read again and the totals made again
// (totals without a stamp were left by a program that kept none: nothing says which lines they
// cover, so they are made again like missing ones). Then `after`, in the same transaction.
template <class After>
Status check_then(Connection& conn, After after) {
  {
    auto tx = Transaction::begin(conn, "BEGIN");
    if (!tx) return fail(tx.error());
    auto matches = stamp_matches(conn);
    if (!matches) return fail(matches.error());
    if (*matches) {
      if (auto r = after(); !r) return r;
      return tx->commit();
    }
  }
  auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  auto matches = stamp_matches(conn);
  if (!matches) return fail(matches.error());
  if (!*matches) {
    if (auto r = conn.exec(kCreate); !r) return r;
    if (auto r = conn.exec(kCreateStamp); !r) return r;
    if (auto r = rebuild_all(conn); !r) return r;
  }
  if (auto r = after(); !r) return r;
  return tx->commit();
}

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
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  if (const int rc = sqlite3_create_function_v2(conn, "vq_cents", 1, kFlags, nullptr, cents_function, nullptr,
                                                nullptr, nullptr);
      rc != SQLITE_OK)
    return rc;
  if (const int rc = sqlite3_create_function_v2(conn, "vq_amount", 1, kFlags, nullptr, amount_function, nullptr,
                                                nullptr, nullptr);
      rc != SQLITE_OK)
    return rc;
  return sqlite3_create_function_v2(conn, "vq_mark", -1, kFlags, nullptr, mark_function, nullptr, nullptr,
                                    nullptr);
}

Status rebuild_month_balances(Connection& conn) {
  if (auto r = conn.exec(kCreateStamp); !r) return r;
  return rebuild_all(conn);
}

Status ensure_month_balances(Connection& conn) {
  if (auto r = conn.exec(kCheckedAt); !r) return r;
  return check_then(conn, [&]() -> Status {
    if (auto r = keep_stamp(conn); !r) return r;
    return note_checked(conn);
  });
}

Status check_month_balances(Connection& conn) {
  auto version = one_row(query_int64(conn, "PRAGMA data_version"));
  if (!version) return fail(version.error());
  auto checked = query_int64(conn, "SELECT data_version FROM temp.vq_stamp_checked");
  // A connection that never checked (one not opened as a company) has nothing to keep.
  if (!checked) return {};
  // No other connection has committed since the last check, and this one keeps the stamp itself.
  if (*checked && **checked == *version) return {};
  return check_then(conn, [&] { return note_checked(conn); });
}

}  // namespace velquorn::db
