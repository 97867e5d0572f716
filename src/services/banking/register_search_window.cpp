#include "services/banking/register_search_window.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "db/register_payees.h"
#include "db/row_window.h"
#include "models/row_read.h"
#include "services/banking/register_rules.h"
#include "services/banking/register_window.h"

namespace velquorn::bank_register_service {

using models::RegisterWindowRequest;

bool searched_window(const RegisterWindowRequest& r) {
  if (unicode::trim_white_space(r.search.value_or("")).empty()) return false;
  if (r.sort != "date" && r.sort != "payee") return false;
  RegisterWindowRequest unsearched = r;
  unsearched.search.reset();
  unsearched.sort = "date";
  return shown_window(unsearched);
}

namespace {

std::atomic<std::int64_t> few_matches{SearchWays{}.few_matches};
std::atomic<std::int64_t> walk_rows{-1};  // below 0: weighed

// Up to how many lines another connection's commit may have noted for a search to make their
// rows afresh beside the kept ones: a few entries' lines cost about a millisecond, a ledger
// account noted (every line of it) would cost more than the kept register.
constexpr std::int64_t kMostNotedLines = 4096;

std::atomic<std::int64_t> most_unbuilt_lines{SearchWays{}.most_unbuilt_lines};

// The share of the account's rows a walk in the window's order may meet: each costs a step into
// the table for its words, about what this many rows cost met in the table's own order.
constexpr std::int64_t kInOrderRowCost = 4;

// What a search looks for, as the kept register tests each line: the search lower-cased among
// the words (unless it holds the gap between them, which no word does), the accounts whose name
// holds it (a category kept as its account's id), and an amount where it reads as one.
struct Sought {
  std::optional<std::string> words;
  std::vector<std::int64_t> categories;
  std::optional<double> amount;
  std::optional<std::int64_t> amount_cents;
};

Result<Sought> sought(db::Connection& c, std::string_view search) {
  Sought s;
  const std::string needle = unicode::to_lower(unicode::trim_white_space(search));
  s.amount = searched_amount(needle);
  if (s.amount) s.amount_cents = db::line_cents(*s.amount);
  if (needle.find(kRegisterWordGap) != std::string::npos) return s;
  s.words = needle;
  auto walked = db::query_each(c, "SELECT id, name FROM accounts", [&](const db::Statement& row) -> Status {
    std::int64_t id = 0;
    std::optional<std::string> name;
    VQ_READ(id, models::rows::int64(row, 0));
    VQ_READ(name, models::rows::opt_text(row, 1));
    if (name && unicode::to_lower(*name).find(needle) != std::string::npos) s.categories.push_back(id);
    return {};
  });
  if (!walked) return fail(walked.error());
  return s;
}

// The amount's test of a row: its payment or deposit is the amount. It is first sought among the
// kept cents: two amounts within half a cent have cents at most one apart, so only those rows have
// their line read for the test on its amounts as they are stored.
constexpr std::string_view kAmountTest =
    "((abs(p.credit_cents - :cents) <= 1 OR abs(p.net_cents + p.credit_cents - :cents) <= 1) AND EXISTS (SELECT 1 "
    "FROM journal_entry_lines x WHERE x.id = p.line_id AND (abs(COALESCE(x.credit_amount, 0) - :amount) < 0.005 OR "
    "abs(COALESCE(x.debit_amount, 0) - :amount) < 0.005)))";

// The search's test of a row `p`: its words hold the search (as bytes), its category is one of
// the accounts named, or it is the amount. Only the tests the search can pass are written, so
// that a row costs what its search asks of it.
std::string searched_test(const Sought& s) {
  std::vector<std::string_view> any;
  if (s.words) any.emplace_back("vq_register_words_hold(p.words, :words)");
  if (!s.categories.empty()) any.emplace_back("p.category_account IN (SELECT value FROM json_each(:categories))");
  if (s.amount && s.amount_cents) any.push_back(kAmountTest);
  if (any.empty()) return "0";
  std::string test = "(";
  for (std::size_t k = 0; k < any.size(); ++k) test += fmt::format("{}{}", k ? " OR " : "", any[k]);
  return test + ")";
}

// The line and its entry, which a filter tests: joined to each row after the row's own tests, the
// rows kept the outer walk.
constexpr std::string_view kSearchLineAndEntry =
    " CROSS JOIN journal_entry_lines jel ON jel.id = p.line_id CROSS JOIN journal_entries je "
    "ON je.id = jel.journal_entry_id";

// A line of a voided entry: counted, but left out of the totals.
constexpr std::string_view kVoided =
    "p.entry_id IN (SELECT reverses_entry_id FROM journal_entries WHERE reverses_entry_id IS NOT NULL)";

// The voided entries' lines, which are few, found from the index of reversals: the kept rows'
// totals are summed over every match and theirs taken away after, rather than each row asked
// whether its entry is voided.
constexpr std::string_view kVoidedLines =
    "(SELECT DISTINCT reverses_entry_id AS id FROM journal_entries WHERE reverses_entry_id IS NOT NULL) v "
    "CROSS JOIN journal_entry_lines vl ON vl.journal_entry_id = v.id CROSS JOIN ";

// What a match's row gives: its line, its deposit and payment in cents (with `voided_apart`, a
// voided entry's too, taken away after; else none for it), and its place in the window's order.
// The walk in order reads whether the row matches in place of the amounts.
const std::string& match_columns(bool voided_apart) {
  static const std::string apart =
      "p.line_id, p.net_cents + p.credit_cents, p.credit_cents, p.entry_date, p.entry_id, p.line_order, p.payee";
  static const std::string each = fmt::format(
      "p.line_id, CASE WHEN {0} THEN 0 ELSE p.net_cents + p.credit_cents END, "
      "CASE WHEN {0} THEN 0 ELSE p.credit_cents END, p.entry_date, p.entry_id, p.line_order, p.payee",
      kVoided);
  return voided_apart ? apart : each;
}

// The rows made afresh beside the kept ones, with what a search reads of them, as `fresh`: for the
// lines another connection's commit left noted, for the account's lines a build in steps has not
// made rows for yet (those below it noted too, when `noted`).
const std::string& with_fresh(bool noted, bool building) {
  static constexpr std::string_view kColumns =
      "(line_id, account_id, payee, entry_date, entry_id, line_order, net_cents, words, category_account, "
      "credit_cents)";
  static const auto with = [](const std::string& rows) { return fmt::format("WITH fresh {} AS ({}) ", kColumns, rows); };
  static const std::string of_noted = with(db::noted_searched_payee_rows());
  static const std::string of_unbuilt = with(db::unbuilt_searched_payee_rows());
  // The noted lines the build has still to make are among its rows already.
  static const std::string of_both =
      fmt::format("WITH noted {0} AS ({1}), fresh {0} AS (SELECT * FROM noted WHERE line_id < :built_below "
                  "UNION ALL {2}) ",
                  kColumns, db::noted_searched_payee_rows(), db::unbuilt_searched_payee_rows());
  return !building ? of_noted : noted ? of_both : of_unbuilt;
}

bool date_given(const std::optional<std::string>& date) { return date && !date->empty(); }

// Beside another connection's noted commit, what a read does with the kept rows of the noted lines,
// which no longer stand: leaves them out, reads them with the rest (a read of every row, which a
// test of each against the noted lines would cost more than the few taken away after), or reads
// them alone.
enum class NotedRows { left_out, read_too, alone };

// A request's search, as it is read.
struct Scope {
  std::int64_t ledger = 0;
  const RegisterWindowRequest& r;
  Sought sought;
  std::string test;    // of a row `p`
  std::string filter;  // of its line `jel` and entry `je`, each condition begun with AND
  bool noted = false;
  std::string left_out = "[]";  // beside a noted commit, the lines whose kept rows do not stand
  // While the rows are built in steps, the first line they are not all made for: the kept rows
  // are read below it, the account's lines from it made afresh.
  std::optional<std::int64_t> built_below;
  bool by_payee = false;
  bool ascending = false;

  bool dated() const { return date_given(r.from) || date_given(r.to); }
  // The rows the request reads, before the search's test, of the kept rows (`kept`) or the
  // noted lines' rows made afresh: the account's, between its dates (each only when given, so that
  // a bound left out leaves SQLite free to walk the rows by another index), the noted lines left
  // out of the kept rows. `in_order`: met through the account's index in the window's order, where
  // in payee order the dates only test each row.
  std::string rows(bool kept, bool in_order, bool voided = false, NotedRows noted_rows = NotedRows::left_out) const {
    std::string read = voided ? std::string(kVoidedLines) : std::string();
    read += kept ? "perf_register_payees p" : "fresh p";
    if (!filter.empty()) read += kSearchLineAndEntry;
    // Every row of the account met without dates: the table read through in its own order costs
    // less than the day index with a step into the table for each row.
    read += voided ? " WHERE p.line_id = vl.id AND p.account_id = :account"
            : in_order || dated() ? " WHERE p.account_id = :account"
                                  : " WHERE +p.account_id = :account";
    const std::string_view date = in_order && by_payee ? "+p.entry_date" : "p.entry_date";
    if (date_given(r.from)) read += fmt::format(" AND {} >= :from", date);
    if (date_given(r.to)) read += fmt::format(" AND {} <= :to", date);
    if (noted && kept && noted_rows != NotedRows::read_too)
      read += fmt::format(" AND p.line_id {}IN (SELECT value FROM json_each(:left_out))",
                          noted_rows == NotedRows::left_out ? "NOT " : "");
    // Beside the order the read walks, not an index of its own.
    if (built_below && kept) read += " AND +p.line_id < :built_below";
    return read;
  }
  // The request's matches among those rows (`voided`: those of voided entries alone).
  std::string matches(bool kept, bool voided = false, NotedRows noted_rows = NotedRows::left_out) const {
    return fmt::format("{} AND {}{}", rows(kept, false, voided, noted_rows), test, filter);
  }
};

// Binds `v` to the parameter `name` where the statement has it.
template <class T>
void bind_named(db::Statement& st, const char* name, const T& v) {
  if (const int at = sqlite3_bind_parameter_index(st.raw(), name); at > 0) st.bind(at, v);
}

// `sql` prepared with what the scope reads by bound.
Result<db::Statement> prepared(db::Connection& c, const std::string& sql, const Scope& s) {
  auto st = c.prepare(sql);
  if (!st) return fail(std::move(st.error()));
  bind_named(*st, ":account", s.ledger);
  bind_named(*st, ":left_out", s.left_out);
  bind_named(*st, ":built_below", s.built_below);
  if (s.sought.words) bind_named(*st, ":words", db::Blob{*s.sought.words});
  bind_named(*st, ":categories", db::id_list(s.sought.categories));
  bind_named(*st, ":cents", s.sought.amount_cents);
  bind_named(*st, ":amount", s.sought.amount);
  if (date_given(s.r.from)) bind_named(*st, ":from", *s.r.from);
  if (date_given(s.r.to)) bind_named(*st, ":to", *s.r.to);
  return st;
}

// A matched line's place in the register's own order (oldest first), and its payee.
struct Place {
  std::optional<std::string> date;
  std::int64_t entry = 0;
  std::optional<std::int64_t> line_order;
  std::int64_t line_id = 0;
  std::string payee;
  auto register_key() const { return std::tie(date, entry, line_order, line_id); }
};

// The place a row of match_columns() gives, its payee read only for payee order.
Result<Place> place_of(const db::Statement& row, bool by_payee) {
  Place p;
  VQ_READ(p.line_id, models::rows::int64(row, 0));
  VQ_READ(p.date, models::rows::opt_text(row, 3));
  VQ_READ(p.entry, models::rows::int64(row, 4));
  VQ_READ(p.line_order, models::rows::opt_int64(row, 5));
  if (by_payee) VQ_READ(p.payee, models::rows::text(row, 6));
  return p;
}

// The first `keep` matched lines of the window's order, held as the rows go by (a heap whose top
// is the last of them kept), so that a search many lines match holds no more than the window and
// what is above it: by date either way, or by payee either way with a payee's lines newest first.
class WindowLines {
 public:
  WindowLines(bool by_payee, bool ascending, std::size_t keep) : before_{by_payee, ascending}, keep_(keep) {}

  void offer(Place p) {
    if (keep_ == 0) return;
    if (held_.size() == keep_ && !before_(p, held_.front())) return;
    held_.push_back(std::move(p));
    std::ranges::push_heap(held_, before_);
    if (held_.size() > keep_) {
      std::ranges::pop_heap(held_, before_);
      held_.pop_back();
    }
  }
  // The window's line ids from `offset` on, in its order.
  std::vector<std::int64_t> ids_from(std::size_t offset) {
    std::ranges::sort_heap(held_, before_);
    std::vector<std::int64_t> ids;
    for (std::size_t k = offset; k < held_.size(); ++k) ids.push_back(held_[k].line_id);
    return ids;
  }

 private:
  struct Before {
    bool by_payee;
    bool ascending;
    bool operator()(const Place& a, const Place& b) const {
      if (by_payee) {
        if (a.payee != b.payee) return ascending ? a.payee < b.payee : b.payee < a.payee;
        return b.register_key() < a.register_key();
      }
      return ascending ? a.register_key() < b.register_key() : b.register_key() < a.register_key();
    }
  };
  Before before_;
  std::size_t keep_;
  std::vector<Place> held_;
};

// The count and totals of some matches, and the first and last of them in the window's order's
// key (the payee, or the date), where the walk in that order starts.
struct Figures {
  std::int64_t matched = 0;
  std::int64_t deposits = 0;
  std::int64_t payments = 0;
  std::optional<std::string> least, most;

  void add_key(const std::optional<std::string>& key) {
    if (!key) return;
    if (!least || *key < *least) least = *key;
    if (!most || *most < *key) most = *key;
  }
};

// Every match `sql` gives (rows of match_columns()) counted, summed and handed to `take`, up to
// `most` of them, the lines `passed` names passed over; whether it met them all. `last_id` is the
// last line counted.
template <class Take>
Result<bool> count_matches(db::Statement& st, const Scope& s, std::int64_t most, Figures& f,
                           std::optional<std::int64_t>& last_id, const std::unordered_set<std::int64_t>& passed,
                           Take take) {
  bool all = true;
  auto walked = db::each_row(st, [&](const db::Statement& row) -> Result<db::Walk> {
    if (f.matched >= most) {
      all = false;
      return db::Walk::stop;
    }
    if (!passed.empty()) {
      std::int64_t id = 0;
      VQ_READ(id, models::rows::int64(row, 0));
      if (passed.contains(id)) return db::Walk::on;
    }
    std::int64_t deposit = 0;
    std::int64_t payment = 0;
    VQ_READ(deposit, models::rows::int64(row, 1));
    VQ_READ(payment, models::rows::int64(row, 2));
    auto p = place_of(row, s.by_payee);
    if (!p) return fail(p.error());
    f.deposits += deposit;
    f.payments += payment;
    ++f.matched;
    f.add_key(s.by_payee ? std::optional<std::string>(p->payee) : p->date);
    last_id = p->line_id;
    take(std::move(*p));
    return db::Walk::on;
  });
  if (!walked) return fail(walked.error());
  return all;
}

// The kept rows' matches past the first walk's (after the line `after`; every one when none)
// counted and summed in SQL, voided entries' lines too, with the first of their keys in the
// window's order, no row read out.
Status count_the_rest(db::Connection& c, const Scope& s, std::optional<std::int64_t> after, Figures& f) {
  // Beside a noted commit every kept row is counted, and the noted lines' taken away after.
  for (const NotedRows rows : {NotedRows::read_too, NotedRows::alone}) {
    if (rows == NotedRows::alone && !s.noted) break;
    const bool added = rows == NotedRows::read_too;
    auto st = prepared(c,
                       fmt::format("SELECT COUNT(*), COALESCE(SUM(p.net_cents), 0), COALESCE(SUM(p.credit_cents), 0), "
                                   "{}({}) FROM {}{}",
                                   s.ascending ? "MIN" : "MAX", s.by_payee ? "p.payee" : "p.entry_date",
                                   s.matches(true, false, rows), after ? " AND p.line_id > :after" : ""),
                       s);
    if (!st) return fail(st.error());
    if (after) bind_named(*st, ":after", *after);
    auto read = db::each_row(*st, [&](const db::Statement& row) -> Status {
      std::int64_t n = 0, net = 0, payments = 0;
      std::optional<std::string> first;
      VQ_READ(n, models::rows::int64(row, 0));
      VQ_READ(net, models::rows::int64(row, 1));
      VQ_READ(payments, models::rows::int64(row, 2));
      VQ_READ(first, models::rows::opt_text(row, 3));
      const std::int64_t sign = added ? 1 : -1;
      f.matched += sign * n;
      f.deposits += sign * (net + payments);
      f.payments += sign * payments;
      // A noted line's first key can only start the walk earlier than it need: left in.
      if (added) f.add_key(first);
      return {};
    });
    if (!read) return read;
  }
  return {};
}

// The kept rows' matches of voided entries taken out of the totals summed over every match.
Status take_voided_away(db::Connection& c, const Scope& s, Figures& f) {
  auto st = prepared(c,
                     fmt::format("SELECT COALESCE(SUM(p.net_cents + p.credit_cents), 0), "
                                 "COALESCE(SUM(p.credit_cents), 0) FROM {}",
                                 s.matches(true, true)),
                     s);
  if (!st) return fail(st.error());
  return db::each_row(*st, [&](const db::Statement& row) -> Status {
    std::int64_t deposits = 0, payments = 0;
    VQ_READ(deposits, models::rows::int64(row, 0));
    VQ_READ(payments, models::rows::int64(row, 1));
    f.deposits -= deposits;
    f.payments -= payments;
    return {};
  });
}

// Whether the account has a kept row without a date, which a bound on the dates would leave out
// (the books give every entry one): read from the front of the day index.
Result<bool> undated_rows(db::Connection& c, const Scope& s) {
  auto any = db::one_row(db::query_int64(
      c, "SELECT EXISTS (SELECT 1 FROM perf_register_payees p WHERE p.account_id = ?1 AND p.entry_date IS NULL)",
      s.ledger));
  if (!any) return fail(any.error());
  return *any != 0;
}

// The kept rows met in the window's order from the first match on (`f`, the kept matches'
// figures), each match offered to the window until it holds `keep` of them; in payee order going
// down, where the index walked backwards meets a payee's lines oldest first, on to the last of
// that payee's lines. False when more than `budget` rows were met before then.
Result<bool> walk_in_order(db::Connection& c, const Scope& s, const Figures& f, std::int64_t keep,
                           std::int64_t budget, WindowLines& window) {
  const auto& start = s.ascending ? f.least : f.most;
  bool bounded = start.has_value();
  if (bounded && !s.by_payee) {
    auto undated = undated_rows(c, s);
    if (!undated) return fail(undated.error());
    bounded = !*undated;
  }
  std::string bound;
  if (bounded)
    bound = fmt::format(" AND {} {} :start", s.by_payee ? "p.payee" : "p.entry_date", s.ascending ? ">=" : "<=");
  // The account's indexes in their own order: by payee, each payee's lines newest first; by date.
  std::string_view order;
  if (s.by_payee)
    order = s.ascending ? "p.payee, p.entry_date DESC, p.entry_id DESC, p.line_order DESC, p.line_id DESC"
                        : "p.payee DESC, p.entry_date, p.entry_id, p.line_order, p.line_id";
  else
    order = s.ascending ? "p.entry_date, p.entry_id, p.line_order, p.line_id"
                        : "p.entry_date DESC, p.entry_id DESC, p.line_order DESC, p.line_id DESC";
  auto st = prepared(c,
                     fmt::format("SELECT p.line_id, ({}{}), 0, p.entry_date, p.entry_id, p.line_order, p.payee FROM "
                                 "{}{} ORDER BY {}",
                                 s.test, s.filter, s.rows(true, true), bound, order),
                     s);
  if (!st) return fail(st.error());
  if (!bound.empty()) bind_named(*st, ":start", *start);
  const bool to_run_end = s.by_payee && !s.ascending;
  std::int64_t met = 0;
  std::int64_t held = 0;
  bool over = false;
  std::optional<std::string> last_payee;
  auto walked = db::each_row(*st, [&](const db::Statement& row) -> Result<db::Walk> {
    if (held >= keep && (!to_run_end || row.text_view(6) != *last_payee)) return db::Walk::stop;
    if (++met > budget) {
      over = true;
      return db::Walk::stop;
    }
    if (row.is_null(1)) return db::Walk::on;
    std::int64_t hit = 0;
    VQ_READ(hit, models::rows::int64(row, 1));
    if (!hit) return db::Walk::on;
    auto p = place_of(row, s.by_payee);
    if (!p) return fail(p.error());
    if (++held == keep && to_run_end) last_payee = p->payee;
    window.offer(std::move(*p));
    return db::Walk::on;
  });
  if (!walked) return fail(walked.error());
  return !over;
}

}  // namespace

void set_search_ways(const SearchWays& ways) {
  few_matches = ways.few_matches;
  walk_rows = ways.walk_rows.value_or(-1);
  most_unbuilt_lines = ways.most_unbuilt_lines;
}

Result<std::optional<ShownLines>> searched_lines(db::Connection& c, std::int64_t ledger, const RegisterWindowRequest& r,
                                                 std::int64_t lines, const KeptBeside& beside) {
  const bool noted = beside.noted;
  // While the rows are built in steps, the account's lines still to be made are counted first:
  // a register the build has far to go on is answered by the kept register.
  if (beside.built_below) {
    const std::int64_t most = most_unbuilt_lines.load();
    auto unbuilt = db::one_row(db::query_int64(
        c, "SELECT COUNT(*) FROM (SELECT 1 FROM journal_entry_lines WHERE account_id = ?1 AND id >= ?2 LIMIT ?3)",
        ledger, *beside.built_below, std::max<std::int64_t>(most, 0) + 1));
    if (!unbuilt) return fail(unbuilt.error());
    if (*unbuilt > most) return std::optional<ShownLines>{};
  }
  // Beside another connection's noted commit the lines whose kept rows do not stand are found
  // once, for every read of the kept rows to leave out.
  std::vector<std::int64_t> left_out;
  if (noted) {
    auto ids = db::query_all(c, fmt::format("SELECT id FROM ({}) LIMIT ?1", db::noted_payee_rows().left_out),
                             [](const db::Statement& st) { return st.get_int64(0); }, kMostNotedLines + 1);
    if (!ids) return fail(ids.error());
    if (static_cast<std::int64_t>(ids->size()) > kMostNotedLines) return std::optional<ShownLines>{};
    left_out = std::move(*ids);
  }
  auto so = sought(c, *r.search);
  if (!so) return fail(so.error());
  Scope s{.ledger = ledger, .r = r, .sought = std::move(*so)};
  s.test = searched_test(s.sought);
  s.filter = shown_filter(r.show);
  s.noted = noted;
  s.left_out = db::id_list(left_out);
  s.built_below = beside.built_below;
  s.by_payee = r.sort == "payee";
  s.ascending = r.direction == "asc";
  const auto offset = static_cast<std::size_t>(r.offset);
  // The lines up to the window's end (an offset past every line keeps them all).
  const std::int64_t keep = db::window_end(r.offset, r.limit);
  const auto window_of = [&] { return WindowLines(s.by_payee, s.ascending, static_cast<std::size_t>(keep)); };
  WindowLines window = window_of();
  std::optional<std::int64_t> last_id;

  // Beside another connection's noted commit, the noted lines' rows made afresh, and while the
  // rows are built in steps the account's lines not made yet: few, each met.
  Figures fresh;
  std::vector<Place> fresh_places;
  if (noted || s.built_below) {
    auto st = prepared(c,
                       fmt::format("{}SELECT {} FROM {}", with_fresh(noted, s.built_below.has_value()),
                                   match_columns(false), s.matches(false)),
                       s);
    if (!st) return fail(st.error());
    std::optional<std::int64_t> fresh_last;
    auto met = count_matches(*st, s, std::numeric_limits<std::int64_t>::max(), fresh, fresh_last, {},
                             [&](Place p) { fresh_places.push_back(std::move(p)); });
    if (!met) return fail(met.error());
    for (const auto& p : fresh_places) window.offer(p);
  }
  const auto shown = [&](const Figures& of_kept, std::vector<std::int64_t> ids) {
    ShownLines out;
    out.matched = of_kept.matched + fresh.matched;
    out.deposits = of_kept.deposits + fresh.deposits;
    out.payments = of_kept.payments + fresh.payments;
    out.ids = std::move(ids);
    return std::optional<ShownLines>(std::move(out));
  };

  // The kept rows' matches, each counted and kept for the window as it is met, in the order of
  // their lines when no dates are given, so that the walk can stop after a few and the rest be
  // counted from where it stopped.
  const std::string every_match =
      fmt::format("SELECT {} FROM {}", match_columns(true), s.matches(true, false, NotedRows::read_too));
  const std::unordered_set<std::int64_t> passed(left_out.begin(), left_out.end());
  Figures kept;
  {
    auto st = prepared(c, every_match + (s.dated() ? "" : " ORDER BY p.line_id"), s);
    if (!st) return fail(st.error());
    auto all = count_matches(*st, s, few_matches.load(), kept, last_id, passed,
                             [&](Place p) { window.offer(std::move(p)); });
    if (!all) return fail(all.error());
    if (*all) {
      if (auto away = take_voided_away(c, s, kept); !away) return fail(away.error());
      return shown(kept, window.ids_from(offset));
    }
  }
  // Many match: the rest counted in SQL, and the window read by a walk in its order, which meets
  // about (offset + limit) x lines / matches rows; where that is too many, every match is met.
  // Between dates the first walk went by the day index, so every match is counted again.
  if (s.dated()) {
    kept = Figures{};
    last_id.reset();
  }
  if (auto counted = count_the_rest(c, s, last_id, kept); !counted) return fail(counted.error());
  if (auto away = take_voided_away(c, s, kept); !away) return fail(away.error());
  if (r.offset >= kept.matched + fresh.matched) return shown(kept, {});
  std::int64_t budget = walk_rows.load();
  bool walk = budget >= 0;
  if (!walk) {
    budget = std::max<std::int64_t>(lines / kInOrderRowCost, keep);
    walk = keep * std::max<std::int64_t>(lines, 1) / std::max<std::int64_t>(kept.matched, 1) <= budget;
  }
  if (walk) {
    WindowLines in_order = window_of();
    for (const auto& p : fresh_places) in_order.offer(p);
    auto found = walk_in_order(c, s, kept, keep, budget, in_order);
    if (!found) return fail(found.error());
    if (*found) return shown(kept, in_order.ids_from(offset));
  }
  WindowLines every = window_of();
  for (const auto& p : fresh_places) every.offer(p);
  auto st = prepared(c, every_match, s);
  if (!st) return fail(st.error());
  Figures again;
  auto met = count_matches(*st, s, std::numeric_limits<std::int64_t>::max(), again, last_id, passed,
                           [&](Place p) { every.offer(std::move(p)); });
  if (!met) return fail(met.error());
  return shown(kept, every.ids_from(offset));
}

}  // namespace velquorn::bank_register_service
