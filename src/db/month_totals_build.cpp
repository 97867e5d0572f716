#include "db/month_totals_build.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "common/error_log.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/kept_totals.h"
#include "db/lines_stamp.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "db/kept_engine.h"
#include "db/kept_tables.h"
#include "db/totals_build_steps.h"

namespace velquorn::db {

struct MonthTotalsBuild::State {
  Database* db = nullptr;  // the company's; it stops the build before it closes
  std::unique_ptr<Database> own;  // the build's own connection to the same file
  sqlite3* own_raw = nullptr;     // the same, to interrupt it while its thread holds it
  std::int64_t token = 0;
  std::int64_t uncounted = 0;  // the writes the count left uncovered as the check was marked
  // The totals are not emptied: the build first checks their stamp against the lines, and makes
  // them again only where it differs.
  bool checking = false;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable changed;
  bool reading = false;  // the build's read of the file's state has begun (or failed to)
  bool done = false;
  // The opening's own sums by account, read beside the build's from the state its read begins
  // at: while pending the build waits for them before reading the lines for those tables itself.
  enum class Accounts { none, pending, added, failed } accounts = Accounts::none;
  Status begun;  // how the read began
  Status result;
  std::thread thread;
};

namespace kept {

namespace {

// Builds of this process now running, by token: a build mark of one of them is not a build left
// unfinished. Never destroyed: a build thread still running while the process exits (its database
// never closed) ends by striking its token here, after the statics are gone.
struct LiveBuilds {
  std::mutex mutex;
  std::set<std::int64_t> tokens;
};
LiveBuilds& live_builds() {
  static auto* live = new LiveBuilds;
  return *live;
}

std::atomic<std::int64_t> steps_from{50'000};
std::mutex hold_mutex;
std::function<void()> build_hold;
BuildHold build_hold_at = BuildHold::summed;

// A test's hold, where it is set at `at`.
void hold_at(BuildHold at) {
  std::function<void()> hold;
  {
    std::lock_guard g(hold_mutex);
    if (build_hold_at == at) hold = build_hold;
  }
  if (hold) hold();
}

// How many line ids a step of the build sums: a step's reads stay a few tens of milliseconds.
constexpr std::int64_t kStepLines = 50'000;
std::atomic<std::int64_t> next_token{0};

Result<Stamp> stamp_of_range(Connection& conn, std::string_view sql, std::int64_t from, std::int64_t to) {
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  st->bind_all(from, to);
  // The count and marks of the rows, and the entries' wider marks where the statement reads them.
  auto row = read_one(*st, [](const Statement& r) -> Result<Stamp> {
    Stamp s;
    auto n = r.get_int64(0);
    auto m = r.get_int64(1);
    if (!n) return fail(n.error());
    if (!m) return fail(m.error());
    s.lines = *n;
    s.line_marks = *m;
    if (r.column_count() > 2) {
      auto p = r.get_int64(2);
      if (!p) return fail(p.error());
      s.party_entry_marks = *p;
    }
    return s;
  });
  if (!row) return fail(row.error());
  return row->value_or(Stamp{});
}

// Calls `step(from, to)` over the ids of `table` in ranges of kStepLines, while `go()`.
template <class Go, class Step>
Status in_steps(Connection& conn, std::string_view table, Go go, Step step) {
  return for_each_key_range(conn, table, kStepLines, go, step);
}

// The sums of the lines as the build's read found them, added to what the company's own writes
// have kept in the totals since they were emptied (in pieces), then the stamp and the accounts'
// running balances, and the build's mark cleared: short writes, each while the company's
// connection is held so that none of its transactions is open meanwhile. Nothing is added once
// the mark is no longer this build's.
// Whether the file's build mark is still this build's, as `conn`'s transaction sees it: a build
// whose mark is gone or was set again adds nothing more.
Result<bool> still_marked(const MonthTotalsBuild::State& s, Connection& conn) {
  auto token = query_int64(conn, "SELECT token FROM main.perf_totals_build WHERE id = 1");
  if (!token) return fail(token.error());
  return *token && **token == s.token;
}

// How many staged rows a piece of the build's adding writes at most (unless one value of a
// table's first key holds more): each piece holds the company's connection a few tens of
// milliseconds, not the seconds the whole of a large file's sums take.
constexpr std::int64_t kPieceRows = 50'000;

// Adds the staged sums of `t` to main's table in pieces of whole values of its first key, each
// in a short write of its own while the company's connection is held. The mark stays set
// meanwhile, so no reader takes a table half added; the company's own writes add to the same
// rows, which sums allow in any order. False once the mark is no longer this build's: nothing
// more is added.
Result<bool> add_in_pieces(MonthTotalsBuild::State& s, Connection& own, const KeptTotals& t) {
  const std::string_view first = t.keys.substr(0, t.keys.find(','));
  constexpr std::string_view kPieceKeys = "temp.vq_build_piece_keys";
  if (auto r = own.exec(fmt::format("DROP TABLE IF EXISTS {}", kPieceKeys)); !r) return fail(r.error());
  if (auto r = own.exec(fmt::format("CREATE TABLE {} AS SELECT {} AS k, COUNT(*) AS n FROM {} GROUP BY 1 ORDER BY 1",
                                    kPieceKeys, first, staged_name(t)));
      !r)
    return fail(r.error());
  // The pieces as ranges of the keys' rows (numbered in the keys' order).
  std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
  std::int64_t rows = 0;
  if (auto r = query_each(own, fmt::format("SELECT rowid, n FROM {} ORDER BY rowid", kPieceKeys),
                          [&](const Statement& st) -> Status {
                            auto id = st.get_int64(0);
                            auto n = st.get_int64(1);
                            if (!id) return fail(id.error());
                            if (!n) return fail(n.error());
                            if (pieces.empty() || rows + *n > kPieceRows) {
                              pieces.emplace_back(*id, *id);
                              rows = 0;
                            }
                            pieces.back().second = *id;
                            rows += *n;
                            return {};
                          });
      !r)
    return fail(r.error());
  const std::string add = fmt::format(
      "INSERT INTO {0} ({2}) SELECT {2} FROM {1} WHERE {5} >= (SELECT k FROM {6} WHERE rowid = ?1) "
      "AND {5} <= (SELECT k FROM {6} WHERE rowid = ?2) ON CONFLICT ({3}) DO UPDATE SET {4}",
      main_name(t), staged_name(t), t.columns, t.keys, t.adds, first, kPieceKeys);
  for (const auto& [from, to] : pieces) {
    if (s.stop.load()) return fail(AppError::other("The build of the month totals was stopped."));
    {
      auto company = s.db->lock();
      auto tx = Transaction::begin(own, "BEGIN IMMEDIATE");
      if (!tx) return fail(tx.error());
      auto ours = still_marked(s, own);
      if (!ours || !*ours) return ours;
      if (auto r = db::execute(own, add, from, to); !r) return fail(r.error());
      if (auto r = tx->commit(); !r) return fail(r.error());
    }
    hold_at(BuildHold::piece_added);
  }
  (void)own.exec(fmt::format("DROP TABLE IF EXISTS {}", kPieceKeys));
  return true;
}

Status add_build(MonthTotalsBuild::State& s, Connection& own, const Stamp& stamp) {
  // The tables by account were added as soon as the lines were summed (add_accounts); the rest
  // go in pieces first.
  for (const auto& t : kept_tables()) {
    if (by_account(t)) continue;
    auto ours = add_in_pieces(s, own, t);
    if (!ours) return fail(ours.error());
    if (!*ours) return {};
  }
  auto company = s.db->lock();
  auto tx = Transaction::begin(own, "BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  auto ours = still_marked(s, own);
  if (!ours) return fail(ours.error());
  if (!*ours) return {};
  if (auto r = db::execute(
          own, "UPDATE main.perf_lines_stamp SET lines = lines + ?1, line_marks = line_marks + ?2, "
          "entries = entries + ?3, entry_marks = entry_marks + ?4, day_line_marks = day_line_marks + ?2, "
          "day_entry_marks = day_entry_marks + ?4, party_line_marks = party_line_marks + ?2, "
          "party_entry_marks = party_entry_marks + ?5, worksheet_line_marks = worksheet_line_marks + ?2, "
          "worksheet_entry_marks = worksheet_entry_marks + ?4 WHERE id = 1",
          stamp.lines, stamp.line_marks, stamp.entries, stamp.entry_marks, stamp.party_entry_marks.value_or(0));
      !r)
    return r;
  if (auto r = own.exec(kBalancesFromMonths); !r) return r;
  if (auto r = own.exec("DELETE FROM main.perf_totals_build"); !r) return r;
  if (auto r = own.exec("DELETE FROM main.perf_totals_accounts_built"); !r) return r;
  return tx->commit();
}

// The first characters of a text as SQLite's substr(text, 1, n) takes them (characters, not
// bytes).
std::string_view first_characters(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == n) break;
  return text.substr(0, i);
}

// A column of amounts as vq_cents reads it (db/month_balances.h): none for NULL, else the value
// as a number, rounded to cents.
std::optional<std::int64_t> column_cents(const Statement& st, int col) {
  if (st.is_null(col)) return std::nullopt;
  return line_cents(sqlite3_column_double(st.raw(), col));
}

// Inserts `count` rows of `columns` values into `table` ("name (its columns)"), `bind(st, at, i)`
// binding the values of row i from ?at on, then `tail` (an ON CONFLICT clause, or nothing). Many
// rows to a statement: one statement run for each row cost more than the rows' own insert.
template <class Bind>
Status insert_rows(Connection& conn, std::string_view table, int columns, std::string_view tail, std::size_t count,
                   Bind bind) {
  constexpr std::size_t kRowsAtOnce = 64;
  std::string row = "(?";
  for (int c = 1; c < columns; ++c) row += ", ?";
  row += ")";
  const auto sql = [&](std::size_t rows) {
    std::string text = fmt::format("INSERT INTO {} VALUES ", table);
    for (std::size_t r = 0; r < rows; ++r) text += r ? ", " + row : row;
    text += tail;
    return text;
  };
  const std::string full = sql(kRowsAtOnce);
  for (std::size_t first = 0; first < count; first += kRowsAtOnce) {
    const std::size_t rows = std::min(kRowsAtOnce, count - first);
    // The connection keeps the statement prepared between the runs.
    auto st = conn.prepare(rows == kRowsAtOnce ? full : sql(rows));
    if (!st) return fail(st.error());
    for (std::size_t r = 0; r < rows; ++r) bind(*st, static_cast<int>(columns * r + 1), first + r);
    if (auto r = st->run(); !r) return r;
  }
  return {};
}

// Every account's sums by day, as the build's read finds the lines: added up here rather than by
// SQLite, whose grouping costs several times the read of each line, so that the tables by account
// (all the first screens read) are ready long before the rest. The entries' dates are read once,
// and each line finds its entry's among them: the lines are read alone rather than joined to their
// entries, which looked each entry up again for every line (half of the read on a large file).
class AccountDaySums {
 public:
  // Adds the lines whose ids run from `from` through `to`, as `conn`'s transaction sees them;
  // every call of one sum must be made in the same transaction (the entries' dates are read at
  // the first). A line whose entry is not there is left out, as a join to the entries leaves it.
  Status add_lines(Connection& conn, std::int64_t from, std::int64_t to) {
    if (!entries_read_)
      if (auto r = read_entries(conn, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
          !r)
        return r;
    entries_read_ = true;
    return query_each(
        conn,
        "SELECT journal_entry_id, account_id, debit_amount, credit_amount FROM main.journal_entry_lines "
        "WHERE id BETWEEN ?1 AND ?2",
        [&](const Statement& st) { return add_line(st); }, from, to);
  }

  // Adds the lines of the entries whose ids run from `from` through `to` that the index by entry
  // with amounts holds (every line on an account above 0), read from it in the entries' order
  // beside those entries' dates: for sums read in stretches of entries, on several connections
  // at once. The lines it leaves out are add_lines_off_index's.
  Status add_entries(Connection& conn, std::int64_t from, std::int64_t to) {
    if (auto r = read_entries(conn, from, to); !r) return r;
    return query_each(
        conn,
        "SELECT journal_entry_id, account_id, debit_amount, credit_amount FROM main.journal_entry_lines "
        "INDEXED BY perf_journal_lines_entry_amounts WHERE journal_entry_id BETWEEN ?1 AND ?2 AND account_id > 0",
        [&](const Statement& st) { return add_line(st); }, from, to);
  }

  // Adds the lines on an account not above 0 (none, in books this program wrote), with their
  // entries' dates.
  Status add_lines_off_index(Connection& conn) {
    return query_each(conn,
                      "SELECT je.entry_date, jel.account_id, jel.debit_amount, jel.credit_amount "
                      "FROM main.journal_entry_lines jel JOIN main.journal_entries je ON je.id = jel.journal_entry_id "
                      "WHERE jel.account_id <= 0",
                      [&](const Statement& st) -> Status {
                        auto account = st.get_int64(1);
                        if (!account) return fail(account.error());
                        if (st.is_null(0)) return fail(AppError::other("A journal entry without a date."));
                        return add(place_of_day(st.text_view(0)), *account, column_cents(st, 2), column_cents(st, 3));
                      });
  }

  // Adds another sum's rows to this one's.
  Status merge(const AccountDaySums& other) {
    std::vector<std::int32_t> day(other.days_.size());
    for (std::size_t i = 0; i < day.size(); ++i) day[i] = place_of_day(other.days_[i]);
    Status added;
    other.sums_.each([&](const Key& key, const Cents& c) {
      if (added) added = add(day[key.day], key.account, c.debit, c.credit, c.lines);
    });
    return added;
  }

  // Writes them, and those by month, to the tables of `conn` in its transaction: added to the
  // rows the company's own writes may have made since the tables were emptied.
  Status write(Connection& conn) const {
    constexpr std::string_view kAdds =
        "debit_cents = debit_cents + excluded.debit_cents, credit_cents = credit_cents + excluded.credit_cents";
    const auto adds = [&](std::string_view keys, std::string_view more = {}) {
      return fmt::format(" ON CONFLICT ({}) DO UPDATE SET {}{}", keys, more, kAdds);
    };
    // Each day's place among the days in their order, so that the rows sort without comparing text.
    std::vector<std::int32_t> by_text(days_.size());
    for (std::size_t i = 0; i < by_text.size(); ++i) by_text[i] = static_cast<std::int32_t>(i);
    std::ranges::sort(by_text, [&](std::int32_t a, std::int32_t b) { return days_[a] < days_[b]; });
    std::vector<std::int32_t> rank(days_.size());
    for (std::size_t i = 0; i < by_text.size(); ++i) rank[by_text[i]] = static_cast<std::int32_t>(i);
    std::vector<std::pair<Key, Cents>> rows;
    rows.reserve(sums_.size());
    sums_.each([&](const Key& key, const Cents& c) { rows.emplace_back(key, c); });
    // In the tables' own order, so that each insert lands beside the one before.
    std::ranges::sort(rows, [&](const auto& a, const auto& b) {
      return std::pair(rank[a.first.day], a.first.account) < std::pair(rank[b.first.day], b.first.account);
    });
    std::map<std::pair<std::int64_t, std::string_view>, Cents> months;
    for (const auto& [key, c] : rows) {
      auto& m = months[{key.account, first_characters(days_[key.day], 7)}];
      if (__builtin_add_overflow(m.debit, c.debit, &m.debit) || __builtin_add_overflow(m.credit, c.credit, &m.credit))
        return fail(AppError::other("integer overflow"));
    }
    if (auto r = insert_rows(conn, "main.perf_account_day_lines (day, account_id, debit_cents, credit_cents, lines)", 5,
                             adds("day, account_id", "lines = lines + excluded.lines, "), rows.size(),
                             [&](Statement& st, int at, std::size_t i) {
                               const auto& [key, c] = rows[i];
                               st.bind(at, days_[key.day]).bind(at + 1, key.account);
                               st.bind(at + 2, c.debit).bind(at + 3, c.credit).bind(at + 4, c.lines);
                             });
        !r)
      return r;
    std::vector<std::pair<const std::pair<std::int64_t, std::string_view>, Cents>*> by_month;
    by_month.reserve(months.size());
    for (auto& kv : months) by_month.push_back(&kv);
    return insert_rows(conn, "main.perf_account_months (account_id, month, debit_cents, credit_cents)", 4,
                       adds("account_id, month"), by_month.size(), [&](Statement& st, int at, std::size_t i) {
                         const auto& [key, c] = *by_month[i];
                         st.bind(at, key.first).bind(at + 1, key.second);
                         st.bind(at + 2, c.debit).bind(at + 3, c.credit);
                       });
  }

 private:
  struct Key {
    std::int32_t day;
    std::int64_t account;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Cents {
    std::int64_t debit = 0, credit = 0, lines = 0;
  };
  // The sums by key, in one small array of accounts for each day, each account found by probing
  // from its hash: a new key allocates nothing (a node for each of a large file's hundreds of
  // thousands of keys cost as much as the sums), the lines of a day (mostly read together) find
  // theirs among a few thousand bytes, and the whole is let go at once.
  class Sums {
   public:
    Cents& operator[](const Key& k) {
      if (static_cast<std::size_t>(k.day) >= days_.size()) days_.resize(static_cast<std::size_t>(k.day) + 1);
      Day& d = days_[static_cast<std::size_t>(k.day)];
      if ((d.used + 1) * 4 > d.slots.size() * 3) d.grow();
      Slot& s = Day::find(d.slots, k.account);
      if (!s.used) {
        s.used = true;
        s.account = k.account;
        ++d.used;
        ++used_;
      }
      return s.cents;
    }
    std::size_t size() const { return used_; }
    template <class Visit>
    void each(Visit visit) const {
      for (std::size_t day = 0; day < days_.size(); ++day)
        for (const auto& s : days_[day].slots)
          if (s.used) visit(Key{static_cast<std::int32_t>(day), s.account}, s.cents);
    }

   private:
    struct Slot {
      std::int64_t account = 0;
      Cents cents;
      bool used = false;
    };
    struct Day {
      std::vector<Slot> slots;
      std::size_t used = 0;
      static Slot& find(std::vector<Slot>& slots, std::int64_t account) {
        std::uint64_t h = static_cast<std::uint64_t>(account) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask)
          if (!slots[i].used || slots[i].account == account) return slots[i];
      }
      void grow() {
        std::vector<Slot> bigger(slots.empty() ? 16 : slots.size() * 2);
        for (const auto& s : slots)
          if (s.used) find(bigger, s.account) = s;
        slots.swap(bigger);
      }
    };
    std::vector<Day> days_;
    std::size_t used_ = 0;
  };
  static constexpr std::int32_t kNoDate = -1;

  // The line's sums added under its entry's date; a line whose entry is not there is left out.
  Status add_line(const Statement& st) {
    auto entry = st.get_int64(0);
    auto account = st.get_int64(1);
    if (!entry) return fail(entry.error());
    if (!account) return fail(account.error());
    const auto day = day_of_entry(*entry);
    if (!day) return {};
    if (*day < 0) return fail(AppError::other("A journal entry without a date."));
    return add(*day, *account, column_cents(st, 2), column_cents(st, 3));
  }

  // The place of a date among days_, given one if it has none yet.
  std::int32_t place_of_day(std::string_view text) {
    auto [it, added] = day_index_.try_emplace(std::string(text), static_cast<std::int32_t>(days_.size()));
    if (added) days_.push_back(it->first);
    return it->second;
  }

  // The id and the place of the date among days_ (kNoDate for none) of every entry whose id runs
  // from `from` through `to`, in the order of the ids, in place of those read before.
  Status read_entries(Connection& conn, std::int64_t from, std::int64_t to) {
    entry_ids_.clear();
    entry_days_.clear();
    at_ = 0;
    std::string_view last;
    std::int32_t last_day = kNoDate;
    return query_each(conn, "SELECT id, entry_date FROM main.journal_entries WHERE id BETWEEN ?1 AND ?2 ORDER BY id",
                      [&](const Statement& st) -> Status {
                        auto id = st.get_int64(0);
                        if (!id) return fail(id.error());
                        std::int32_t day = kNoDate;
                        if (!st.is_null(1)) {
                          const std::string_view text = st.text_view(1);
                          if (last_day == kNoDate || text != last) {
                            last_day = place_of_day(text);
                            last = days_[last_day];
                          }
                          day = last_day;
                        }
                        entry_ids_.push_back(*id);
                        entry_days_.push_back(day);
                        return {};
                      },
                      from, to);
  }

  // The place of the entry's date, kNoDate for an entry without one, none for an entry that is
  // not there. Lines mostly come in the order of their entries: the entry found last, or the
  // next one, is tried before a search.
  std::optional<std::int32_t> day_of_entry(std::int64_t entry) {
    const std::size_t n = entry_ids_.size();
    if (at_ < n && entry_ids_[at_] != entry) {
      if (at_ + 1 < n && entry_ids_[at_ + 1] == entry) {
        ++at_;
      } else {
        const auto it = std::ranges::lower_bound(entry_ids_, entry);
        if (it == entry_ids_.end() || *it != entry) return std::nullopt;
        at_ = static_cast<std::size_t>(it - entry_ids_.begin());
      }
    }
    if (at_ >= n) return std::nullopt;
    return entry_days_[at_];
  }

  Status add(std::int32_t day, std::int64_t account, std::optional<std::int64_t> debit,
             std::optional<std::int64_t> credit, std::int64_t lines = 1) {
    auto& c = sums_[Key{day, account}];
    if (__builtin_add_overflow(c.debit, debit.value_or(0), &c.debit) ||
        __builtin_add_overflow(c.credit, credit.value_or(0), &c.credit))
      return fail(AppError::other("integer overflow"));
    c.lines += lines;
    return {};
  }

  std::vector<std::string_view> days_;
  std::unordered_map<std::string, std::int32_t> day_index_;
  bool entries_read_ = false;
  std::vector<std::int64_t> entry_ids_;
  std::vector<std::int32_t> entry_days_;
  std::size_t at_ = 0;
  Sums sums_;
};

// The sums by account, summed by the build's read and added on the company's connection (the
// build's own is in the middle of its read), with the accounts' running balances: from here those
// tables are read, while the rest are still being built. Nothing is added when the mark is no
// longer this build's.
Status add_accounts(MonthTotalsBuild::State& s, const AccountDaySums& sums) {
  auto company = s.db->lock();
  auto tx = Transaction::begin(company, "BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  auto ours = still_marked(s, company);
  if (!ours) return fail(ours.error());
  if (!*ours) return {};
  if (auto r = sums.write(company); !r) return r;
  if (auto r = company.exec(kBalancesFromMonths); !r) return r;
  if (auto r = db::execute(company, "INSERT OR REPLACE INTO main.perf_totals_accounts_built (id, token) VALUES (1, ?1)",
                           s.token);
      !r)
    return r;
  return tx->commit();
}

// How many readers sum the lines by account at once at an opening: one to each core this
// process may run on (those it is pinned to, not every core of the machine), eight at most.
unsigned account_readers() { return std::min(usable_cores(), 8u); }

// Every account's sums by day of the lines as the file stands, read by several readers at once in
// stretches of entries, each beginning its read while the caller holds the write lock, so that
// all read one state of the file: the one a read begun under the same lock (the build's) sees.
// `release` is called once every read has begun. The lines the index by entry with amounts
// leaves out are read by the first reader.
Result<AccountDaySums> sum_accounts_at_once(Database& db, Connection& held, unsigned readers,
                                            const std::function<void()>& release) {
  // Each bound alone, which SQLite reads from the ends of the table; asked together they are a
  // read of every entry.
  auto bounds = query_one(held,
                          "SELECT (SELECT MIN(id) FROM main.journal_entries), "
                          "(SELECT MAX(id) FROM main.journal_entries)",
                          [](const Statement& st) -> Result<std::pair<std::int64_t, std::int64_t>> {
                            if (st.is_null(0)) return std::pair<std::int64_t, std::int64_t>{1, 0};
                            return std::pair{st.get_int64(0).value_or(1), st.get_int64(1).value_or(0)};
                          });
  if (!bounds) {
    release();
    return fail(bounds.error());
  }
  const auto [lo, hi] = bounds->value_or(std::pair<std::int64_t, std::int64_t>{1, 0});
  // Many more stretches than readers, so that one whose entries hold more lines keeps no other
  // waiting at the end.
  const std::int64_t span = hi >= lo ? hi - lo + 1 : 0;
  const std::int64_t stretch = std::max<std::int64_t>(1, span / (static_cast<std::int64_t>(readers) * 16) + 1);
  std::atomic<std::int64_t> next{lo};
  struct Part {
    AccountDaySums sums;
    Status result;
  };
  std::vector<Part> parts(readers);
  std::mutex mutex;
  std::condition_variable changed;
  unsigned begun = 0;
  const auto source = db.readers();
  const auto read = [&](unsigned i) {
    Part& part = parts[i];
    auto reader = source.take();
    std::optional<Connection> conn;
    std::optional<Transaction> tx;
    if (!reader) {
      part.result = fail(AppError::database(reader.error().message));
    } else {
      conn.emplace((*reader)->lock());
      auto begun_tx = Transaction::begin(*conn, "BEGIN");
      if (!begun_tx) {
        part.result = fail(begun_tx.error());
      } else {
        tx.emplace(std::move(*begun_tx));
        // The read's state of the file is taken at its first read, not at BEGIN.
        if (auto first = query_int64(*conn, "SELECT id FROM main.journal_entries LIMIT 1"); !first)
          part.result = fail(first.error());
      }
    }
    {
      std::lock_guard g(mutex);
      ++begun;
    }
    changed.notify_all();
    if (!part.result) return;
    if (i == 0) part.result = part.sums.add_lines_off_index(*conn);
    while (part.result) {
      const std::int64_t from = next.fetch_add(stretch);
      if (from > hi) break;
      part.result = part.sums.add_entries(*conn, from, std::min(hi, from + stretch - 1));
    }
    // Ended, so that the reader is kept for the next who asks.
    if (auto r = tx->commit(); !r && part.result) part.result = r;
  };
  std::vector<std::thread> threads;
  threads.reserve(readers);
  for (unsigned i = 0; i < readers; ++i) threads.emplace_back(read, i);
  {
    std::unique_lock g(mutex);
    changed.wait(g, [&] { return begun == readers; });
  }
  release();
  for (auto& t : threads) t.join();
  AccountDaySums all = std::move(parts[0].sums);
  if (!parts[0].result) return fail(parts[0].result.error());
  for (unsigned i = 1; i < readers; ++i) {
    if (!parts[i].result) return fail(parts[i].result.error());
    if (auto r = all.merge(parts[i].sums); !r) return fail(r.error());
  }
  return all;
}

// The build's thread: begins its read of the file as the company's connection left it (the
// opening waits for that, holding the company's connection, so no write of its own comes
// between), sums the lines of that state in steps, and adds them.
// Begins the build's read of the lines, its staged tables made empty first.
Status begin_read(MonthTotalsBuild::State& s, Connection& own) {
    for (const auto& t : kept_tables()) {
      if (auto r = own.exec(create_sql(t, staged_name(t))); !r) return r;
      if (auto r = own.exec(fmt::format("DELETE FROM {}", staged_name(t))); !r) return r;
    }
    if (auto r = own.exec(finest_sql(kFinestSums.create, kStagedFinest)); !r) return r;
    if (auto r = own.exec(fmt::format("DELETE FROM {}", kStagedFinest)); !r) return r;
    if (auto r = own.exec("BEGIN"); !r) return r;
    auto token = query_int64(own, "SELECT token FROM main.perf_totals_build WHERE id = 1");
    if (!token) return fail(token.error());
    auto stamp = read_stamp(own, kStoredStamp);
    if (!stamp) return fail(stamp.error());
    // Another program's write since the totals were emptied would be counted twice.
    if (!*token || **token != s.token || !*stamp || **stamp != Stamp{})
      return fail(AppError::other("The file changed as the month totals' build began."));
    return {};
}

// Begins the read the stamps are checked in: the state the opening left, with as many writes
// left out of the count as it saw (more would be another program's, made since, which the
// account tables it made do not hold).
Status begin_check(MonthTotalsBuild::State& s, Connection& own) {
  if (auto r = own.exec("BEGIN"); !r) return r;
  auto token = query_int64(own, "SELECT token FROM main.perf_totals_build WHERE id = 1");
  if (!token) return fail(token.error());
  auto gap = query_int64(own, "SELECT writes - covered FROM main.perf_line_writes WHERE id = 1");
  if (!gap) return fail(gap.error());
  if (!*token || **token != s.token || !*gap || **gap != s.uncounted)
    return fail(AppError::other("The file changed as the check of the month totals began."));
  return {};
}

// What the check found, written while the company's connection is held: totals whose stamps
// agree with the lines stand (the writes the check covered are counted, those since are not, and
// the mark is cleared); others are emptied and stamped as holding nothing, and the build's read
// begins at that state. Whether the build goes on.
Result<bool> settle_check(MonthTotalsBuild::State& s, Connection& own, bool stand) {
  auto company = s.db->lock();
  {
    auto tx = Transaction::begin(own, "BEGIN IMMEDIATE");
    if (!tx) return fail(tx.error());
    auto ours = still_marked(s, own);
    if (!ours || !*ours) return ours;
    if (stand) {
      if (auto r = db::execute(own, "UPDATE main.perf_line_writes SET covered = covered + ?1 WHERE id = 1",
                               s.uncounted);
          !r)
        return fail(r.error());
      if (auto r = own.exec("DELETE FROM main.perf_totals_build"); !r) return fail(r.error());
      if (auto r = own.exec("DELETE FROM main.perf_totals_accounts_built"); !r) return fail(r.error());
    } else {
      if (auto r = empty_kept_tables(own); !r) return fail(r.error());
      if (auto r = stamp_nothing(own); !r) return fail(r.error());
      if (auto r = own.exec("DELETE FROM main.perf_totals_accounts_built"); !r) return fail(r.error());
    }
    if (auto r = tx->commit(); !r) return fail(r.error());
  }
  if (stand) {
    fill_waiting_kept_tables(own, program_kept_tables());
    return false;
  }
  if (auto r = begin_read(s, own); !r) {
    (void)own.exec("ROLLBACK");
    return fail(r.error());
  }
  return true;
}

Status run_build(MonthTotalsBuild::State& s) {
  auto own = s.own->lock();
  Status begun = s.checking ? begin_check(s, own) : begin_read(s, own);
  {
    std::lock_guard g(s.mutex);
    s.reading = true;
    s.begun = begun;
  }
  s.changed.notify_all();
  if (!begun) {
    (void)own.exec("ROLLBACK");
    return begun;
  }
  const auto go = [&] { return !s.stop.load(); };
  const auto stopped = [] { return fail(AppError::other("The build of the month totals was stopped.")); };
  if (s.checking) {
    auto stand = stamps_match_lines(own);
    (void)own.exec("COMMIT");
    if (!stand) return fail(stand.error());
    hold_at(BuildHold::checked);
    if (!go()) return stopped();
    auto goes_on = settle_check(s, own, *stand);
    if (!goes_on) return fail(goes_on.error());
    if (!*goes_on) return {};
  }
  // First the sums by account, which every first screen reads: added as soon as they are summed.
  // Skipped where the opening added them itself, from the state this read begins at.
  auto added_already = query_int64(own, "SELECT token FROM main.perf_totals_accounts_built WHERE id = 1");
  Status summed = added_already ? Status{} : Status{fail(added_already.error())};
  bool accounts_there = added_already && *added_already && **added_already == s.token;
  if (summed && !accounts_there) {
    std::unique_lock g(s.mutex);
    s.changed.wait(g, [&] { return s.accounts != MonthTotalsBuild::State::Accounts::pending || s.stop.load(); });
    accounts_there = s.accounts == MonthTotalsBuild::State::Accounts::added;
  }
  AccountDaySums account_sums;
  if (summed && !accounts_there)
    summed = in_steps(own, "main.journal_entry_lines", go, [&](std::int64_t from, std::int64_t to) -> Status {
      return account_sums.add_lines(own, from, to);
    });
  if (summed) {
    hold_at(BuildHold::summed);
    if (!go()) summed = stopped();
  }
  if (summed && !accounts_there) summed = add_accounts(s, account_sums);
  account_sums = AccountDaySums{};
  if (summed) {
    hold_at(BuildHold::accounts_added);
    if (!go()) summed = stopped();
  }
  // What the opening left waiting for the tables by account, on the company's connection (this
  // build's own is in the middle of its read), before the rest's long read.
  if (summed && !accounts_there) {
    auto company = s.db->lock();
    fill_kept_after_accounts(company, program_kept_tables());
  }
  // Then the rest, from the same state of the lines.
  Stamp stamp;
  if (summed)
    summed = in_steps(own, "main.journal_entry_lines", go, [&](std::int64_t from, std::int64_t to) -> Status {
    if (auto r = db::execute(own, finest_sql(kFinestSums.lines, kStagedFinest), from, to); !r) return r;
    if (auto r = read_own_lines(own, staged_name, [](const KeptTotals& t) { return !by_account(t); }, from, to); !r)
      return r;
    auto part = stamp_of_range(
        own,
        "SELECT COUNT(*), COALESCE(SUM(vq_mark(id, journal_entry_id, account_id, debit_amount, credit_amount, "
        "class_id, location_id)), 0) "
        "FROM main.journal_entry_lines WHERE id BETWEEN ?1 AND ?2",
        from, to);
    if (!part) return fail(part.error());
    stamp.lines += part->lines;
    stamp.line_marks += part->line_marks;
    return {};
  });
  if (summed)
    summed = in_steps(own, "main.journal_entries", go, [&](std::int64_t from, std::int64_t to) -> Status {
      auto part = stamp_of_range(
          own,
          "SELECT COUNT(*), COALESCE(SUM(vq_mark(id, entry_date)), 0), "
          "COALESCE(SUM(vq_mark(id, entry_date, source_type, customer_id, vendor_id)), 0) "
          "FROM main.journal_entries WHERE id BETWEEN ?1 AND ?2",
          from, to);
      if (!part) return fail(part.error());
      stamp.entries += part->lines;
      stamp.entry_marks += part->line_marks;
      *stamp.party_entry_marks += part->party_entry_marks.value_or(0);
      return {};
    });
  // Ends the read; the staged sums, written to the temp schema only, stay, and the kept tables
  // are made from them there.
  if (auto r = own.exec(summed ? "COMMIT" : "ROLLBACK"); summed && !r) summed = r;
  if (summed) summed = derive_kept(own, kStagedFinest, staged_name, [](const KeptTotals& t) { return !by_account(t); });
  (void)own.exec(fmt::format("DROP TABLE IF EXISTS {}", kStagedFinest));
  if (!summed) return summed;
  if (!go()) return stopped();
  auto added = add_build(s, own, stamp);
  for (const auto& t : kept_tables()) (void)own.exec(fmt::format("DROP TABLE IF EXISTS {}", staged_name(t)));
  // The totals by name over every date are filled from the months that now stand, here on the
  // build's thread rather than by the first summary that asks for them. Under the company's
  // connection, like every write of the build; left to that summary where it cannot be made.
  if (added && go()) {
    auto company = s.db->lock();
    fill_waiting_kept_tables(own, program_kept_tables());
  }
  return added;
}

void build_thread(std::shared_ptr<MonthTotalsBuild::State> s) {
  Status result = run_build(*s);
  // No longer this program's build: a rebuild below, or any other, makes the totals whole.
  {
    std::lock_guard g(live_builds().mutex);
    live_builds().tokens.erase(s->token);
  }
  bool began = false;
  {
    std::lock_guard g(s->mutex);
    began = static_cast<bool>(s->begun);
  }
  // A build that failed on its own (not stopped by the company closing) is made whole on the
  // company's connection instead, so the reports do not read lines for the rest of the session.
  // One that could not begin is made whole by the opening, which holds that connection.
  if (!result && began && !s->stop.load()) {
    auto company = s->db->lock();
    result = rebuild_now(company, [] { return Status{}; });
  }
  {
    std::lock_guard g(s->mutex);
    s->reading = true;
    s->done = true;
    s->result = result;
  }
  s->changed.notify_all();
}

}  // namespace

bool is_live(std::int64_t token) {
  std::lock_guard g(live_builds().mutex);
  return live_builds().tokens.contains(token);
}

std::int64_t build_in_steps_from() { return steps_from.load(); }

std::int64_t new_build_token() { return (static_cast<std::int64_t>(std::time(nullptr)) << 20) + ++next_token; }

std::unique_ptr<MonthTotalsBuild> start_build(Database& db, std::int64_t token, std::optional<std::int64_t> check,
                                              bool accounts_at_once) {
  auto own = Database::open_beside(db.file());
  if (!own) return nullptr;
  {
    std::lock_guard g(live_builds().mutex);
    live_builds().tokens.insert(token);
  }
  auto state = std::make_shared<MonthTotalsBuild::State>();
  state->db = &db;
  state->own = std::move(*own);
  state->token = token;
  state->checking = check.has_value();
  state->uncounted = check.value_or(0);
  state->own_raw = state->own->lock().raw();
  using Accounts = MonthTotalsBuild::State::Accounts;
  // The write lock is held from before the build's read begins until the readers' have: no
  // other writer's commit comes between, so that they read the state the build reads. Without it
  // (another program writing, the index by entry missing, one core) the build sums them itself.
  auto company = db.lock();
  std::optional<Transaction> held;
  const unsigned readers = account_readers();
  if (accounts_at_once && !check && readers > 1) {
    auto indexed = query_int64(company, "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'index' AND "
                                        "name = 'perf_journal_lines_entry_amounts'");
    if (indexed && indexed->value_or(0) == 1)
      if (auto tx = Transaction::begin(company, "BEGIN IMMEDIATE")) {
        held.emplace(std::move(*tx));
        state->accounts = Accounts::pending;
      }
  }
  const auto settle = [&](Accounts how) {
    {
      std::lock_guard g(state->mutex);
      state->accounts = how;
    }
    state->changed.notify_all();
  };
  auto build = std::make_unique<MonthTotalsBuild>(state);
  Status begun;
  {
    std::unique_lock g(state->mutex);
    state->changed.wait(g, [&] { return state->reading; });
    begun = state->begun;
  }
  if (!begun) {
    held.reset();
    settle(Accounts::none);
    return nullptr;
  }
  if (held) {
    auto sums = sum_accounts_at_once(db, company, readers, [&] { held.reset(); });
    Status added = sums ? add_accounts(*state, *sums) : Status{fail(sums.error())};
    // Not had here: the build reads them itself, as it would without.
    if (!added) error_log::write("the opening's sums by account: " + added.error().message);
    settle(added ? Accounts::added : Accounts::failed);
  }
  return build;
}

}  // namespace kept

MonthTotalsBuild::MonthTotalsBuild(std::shared_ptr<State> state) : state_(std::move(state)) {
  state_->thread = std::thread(kept::build_thread, state_);
}

MonthTotalsBuild::~MonthTotalsBuild() {
  state_->stop = true;
  // A build waiting for the opening's sums by account wakes too.
  { std::lock_guard g(state_->mutex); }
  state_->changed.notify_all();
  // A long step of the read ends at once. The build's connection stays open until its thread
  // has ended.
  sqlite3_interrupt(state_->own_raw);
  if (state_->thread.joinable()) state_->thread.join();
}

bool MonthTotalsBuild::ended() {
  std::lock_guard g(state_->mutex);
  return state_->done;
}

Status MonthTotalsBuild::wait() {
  std::unique_lock g(state_->mutex);
  state_->changed.wait(g, [&] { return state_->done; });
  return state_->result;
}

void set_month_totals_build_in_steps_from(std::int64_t lines) { kept::steps_from = lines; }

void set_month_totals_build_hold(std::function<void()> hold, BuildHold at) {
  std::lock_guard g(kept::hold_mutex);
  kept::build_hold = std::move(hold);
  kept::build_hold_at = at;
}

void set_month_totals_build_hold(std::function<void()> hold) {
  set_month_totals_build_hold(std::move(hold), BuildHold::summed);
}

}  // namespace velquorn::db
