// The cash basis's figures kept: by day between reports, brought up to date through the marks of
// the writes since, and in the company file between openings; and the cash-basis statement.
#include "services/reports/report_service.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <optional>
#include <span>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include "common/dates.h"
#include "common/json_writer.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/books_stamp.h"
#include "db/cash_marks.h"
#include "db/kept_statement.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "db/month_balances.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/cash_basis_days.h"
#include "services/reports/cash_days_filing.h"
#include "services/reports/report_reads.h"

namespace velquorn::report_service {

using detail::CashCollector;
using detail::CashDay;
using detail::CashLedger;
using detail::CashPiece;
using detail::collect_cash;
using detail::collect_cash_at_once;
using detail::DayRange;
using detail::NumberName;
using detail::sum_balances;
using detail::take;

namespace {

// The one cash ledger kept, with the state of the books it was gathered at.
db::KeptResult<int, CashLedger> kept_cash;
// The next ledger not kept is gathered from the settlements, not read from the company file.
std::atomic<bool> afresh_next = false;

// The days whose figures the writes marked after `after` may have moved
// (db::cash_marked_days_sql). None when the whole books are in doubt.
// `marks`: one of the two sources below.
Result<std::optional<std::vector<std::string>>> marked_days(db::Connection& c, std::string_view marks,
                                                            std::int64_t after) {
  using db::CashMark;
  auto all = db::query_int64(c, fmt::format("SELECT 1 FROM {} WHERE seq > ?1 AND kind = ?2 LIMIT 1", marks), after,
                             static_cast<std::int64_t>(CashMark::everything));
  if (!all) return fail(all.error());
  if (*all) return std::optional<std::vector<std::string>>{};
  auto days = db::query_all(
      c, db::cash_marked_days_sql(fmt::format("(SELECT kind, key FROM {} WHERE seq > ?1)", marks)),
      [](const db::Statement& s) { return s.get_opt_text(0); }, after);
  if (!days) return fail(days.error());
  std::vector<std::string> out;
  for (auto& d : *days)
    if (d) out.push_back(std::move(*d));
  std::ranges::sort(out);  // UNION has them unique already
  return std::optional<std::vector<std::string>>{std::move(out)};
}

// The marks of this connection's writes, numbered; and those of the company file, a set every
// member of which is newer than the days the file keeps (numbered 0 here).
constexpr std::string_view kConnectionMarks = "temp.cash_marks";

// The file's marks but those of entries added, and the entries added named in `as_entries`
// (a JSON list) as entries whose days are gathered again.
std::string file_marks_sql(const std::string& as_entries) {
  using db::CashMark;
  std::string out = fmt::format("(SELECT 0 AS seq, kind, key FROM main.perf_cash_marks WHERE kind <> {}",
                                static_cast<std::int64_t>(CashMark::entry_added));
  if (as_entries != "[]")
    out += fmt::format(" UNION ALL SELECT 0, {}, value FROM json_each('{}')", static_cast<std::int64_t>(CashMark::entry),
                       as_entries);
  return out + ")";
}

// The entries the file marks as added since its days were written, in two: those whose settling
// is theirs alone, added to their days as kept (`own`), and those a document reads the lines of
// (a bill's cost, a credit's, a pay run's or its reversal's) or that another mark names as an
// entry the days may count (an id used again), whose days are gathered again (`gathered`).
struct AddedEntries {
  std::vector<std::int64_t> own, gathered;
};
Result<AddedEntries> added_entries(db::Connection& c) {
  using db::CashMark;
  const auto added = static_cast<std::int64_t>(CashMark::entry_added);
  AddedEntries out;
  auto all = db::query_all(c, "SELECT key FROM main.perf_cash_marks WHERE kind = ?1",
                           [](const db::Statement& s) { return s.get_int64(0); }, added);
  if (!all) return fail(all.error());
  if (all->empty()) return out;
  // Each document's column read once, whole (none is indexed), not once an entry.
  auto gathered = db::query_all(
      c,
      "SELECT a.key FROM main.perf_cash_marks a WHERE a.kind = ?1 AND ("
      "EXISTS (SELECT 1 FROM main.perf_cash_marks e WHERE e.kind = ?2 AND e.key = a.key) "
      "OR a.key IN (SELECT journal_entry_id FROM bills) "
      "OR a.key IN (SELECT journal_entry_id FROM customer_credits) "
      "OR a.key IN (SELECT journal_entry_id FROM vendor_credits) "
      "OR a.key IN (SELECT journal_entry_id FROM pay_runs) "
      "OR a.key IN (SELECT void_journal_entry_id FROM pay_runs) "
      "OR (SELECT reverses_entry_id FROM journal_entries WHERE id = a.key) IN (SELECT journal_entry_id FROM pay_runs))",
      [](const db::Statement& s) { return s.get_int64(0); }, added, static_cast<std::int64_t>(CashMark::entry));
  if (!gathered) return fail(gathered.error());
  out.gathered = std::move(*gathered);
  std::ranges::sort(out.gathered);
  for (const auto id : *all)
    if (!std::ranges::binary_search(out.gathered, id)) out.own.push_back(id);
  return out;
}

// How many untouched days may lie between two marked days gathered in one range. A range costs
// its statements once (about 0.05 ms), an untouched day inside it its postings: about 0.9 ms a
// day on books of a thousand lines a day, and nothing on a day without any. Joining across even
// one booked day costs more than the range it saves, so only days that touch share a range; on
// books so small that a day costs less than a range, either way is a few milliseconds.
constexpr int kJoinGap = 0;

// The marked days (sorted) in clusters, each gathered as one range: a day joins the cluster
// before it when at most `kJoinGap` untouched days lie between them. Marks of the latest weeks
// and one of an old month gather those weeks and that day, not the months between. A day that
// is not a date stands alone.
std::vector<DayRange> day_clusters(std::span<const std::string> days) {
  std::vector<DayRange> out;
  std::optional<std::chrono::sys_days> last;
  for (const auto& d : days) {
    std::optional<std::chrono::sys_days> at;
    if (const auto parsed = dates::parse(d)) at = std::chrono::sys_days{*parsed};
    if (at && last && (*at - *last).count() - 1 <= kJoinGap) out.back().second = d;
    else out.emplace_back(d, d);
    last = at;
  }
  return out;
}

// Gathers the marked days of the ledger's stretches again, in clusters (`day_clusters`), adding
// the ranges gathered to `touched`.
Status refresh_days(db::Connection& c, CashLedger& ledger, const std::vector<std::string>& days,
                    std::vector<DayRange>& touched) {
  std::vector<DayRange> ranges;
  for (const auto& [from, to] : ledger.stretches) {
    const auto lo = std::ranges::lower_bound(days, from);
    const auto hi = std::upper_bound(lo, days.end(), to);
    std::ranges::move(day_clusters({lo, hi}), std::back_inserter(ranges));
  }
  if (ranges.empty()) return {};
  for (const auto& [from, to] : ranges)
    ledger.days.erase(ledger.days.lower_bound(from), ledger.days.upper_bound(to));
  CashCollector collector(ledger, CashCollector::Into::refresh);
  if (auto r = collect_cash(c, ranges, collector); !r) return r;
  collector.finish();
  touched.insert(touched.end(), ranges.begin(), ranges.end());
  return {};
}

// ---- the days kept in the company file
//
// The ledger's stretches, its accounts by index and each day's figures, a day's pieces packed in
// one blob (little-endian, as every machine the program runs on): read back whole when a company
// is opened, so the first cash report gathers only the days the file's marks name.

constexpr bool kFileKeepsDays = std::endian::native == std::endian::little;

// A piece as stored: account index, side, location (with a flag for none) and amount.
constexpr std::size_t kPieceBytes = sizeof(std::uint32_t) + 2 + sizeof(std::int64_t) + sizeof(double);

std::string pack_pieces(const std::vector<CashPiece>& pieces) {
  std::string out(pieces.size() * kPieceBytes, '\0');
  char* at = out.data();
  for (const auto& p : pieces) {
    const std::int64_t location = p.location.value_or(0);
    std::memcpy(at, &p.account, sizeof p.account);
    at[4] = p.revenue ? 1 : 0;
    at[5] = p.location ? 1 : 0;
    std::memcpy(at + 6, &location, sizeof location);
    std::memcpy(at + 14, &p.amount, sizeof p.amount);
    at += kPieceBytes;
  }
  return out;
}

// False when the blob is not whole pieces of known accounts (then the file's days are let go).
bool unpack_pieces(std::string_view blob, std::size_t accounts, std::vector<CashPiece>& out) {
  if (blob.size() % kPieceBytes != 0) return false;
  out.resize(blob.size() / kPieceBytes);
  const char* at = blob.data();
  for (auto& p : out) {
    std::int64_t location = 0;
    std::memcpy(&p.account, at, sizeof p.account);
    p.revenue = at[4] != 0;
    std::memcpy(&location, at + 6, sizeof location);
    if (at[5] != 0) p.location = location;
    std::memcpy(&p.amount, at + 14, sizeof p.amount);
    if (p.account >= accounts) return false;
    at += kPieceBytes;
  }
  return true;
}

// The ledger the file keeps, or none when it keeps nothing (or something this program cannot
// read: gathered afresh then).
Result<std::shared_ptr<CashLedger>> read_kept_days(db::Connection& c) {
  auto next = std::make_shared<CashLedger>();
  auto stretches = db::query_all(c, "SELECT first_day, last_day FROM perf_cash_stretches", [](const db::Statement& s) -> Result<DayRange> {
    auto a = s.get_text(0);
    auto b = s.get_text(1);
    if (!a) return fail(a.error());
    if (!b) return fail(b.error());
    return DayRange{std::move(*a), std::move(*b)};
  });
  if (!stretches) return fail(stretches.error());
  if (stretches->empty()) return std::shared_ptr<CashLedger>{};
  next->stretches = std::move(*stretches);
  bool readable = true;
  {
    auto r = db::query_each(c, "SELECT id, account_number, name FROM perf_cash_accounts ORDER BY id",
                            [&](db::Statement& s) -> Status {
                              std::int64_t id = 0;
                              NumberName a;
                              if (auto x = take(s.get_int64(0), id); !x) return x;
                              if (auto x = take(s.get_text(1), a.first); !x) return x;
                              if (auto x = take(s.get_text(2), a.second); !x) return x;
                              if (id != static_cast<std::int64_t>(next->accounts.size())) readable = false;
                              next->accounts.push_back(std::move(a));
                              return {};
                            });
    if (!r) return fail(r.error());
  }
  auto r = db::query_each(
      c,
      "SELECT day, gross_pay, employer_taxes, undated_settlements, pieces FROM perf_cash_days ORDER BY day",
      [&](db::Statement& s) -> Status {
        std::string day, blob;
        CashDay d;
        std::int64_t undated = 0;
        if (auto x = take(s.get_text(0), day); !x) return x;
        if (auto x = take(s.get_real(1), d.gross_pay); !x) return x;
        if (auto x = take(s.get_real(2), d.employer_taxes); !x) return x;
        if (auto x = take(s.get_int64(3), undated); !x) return x;
        if (auto x = take(s.get_blob(4), blob); !x) return x;
        d.undated_settlements = static_cast<std::uint64_t>(undated);
        if (!unpack_pieces(blob, next->accounts.size(), d.pieces)) readable = false;
        next->days.emplace_hint(next->days.end(), std::move(day),
                                std::make_shared<const CashDay>(std::move(d)));
        return {};
      });
  if (!r) return fail(r.error());
  if (!readable) return std::shared_ptr<CashLedger>{};
  return next;
}

// Writes the ledger's days within `touched` (every day when `whole`), its stretches and accounts
// to the file, and clears the file's marks: the caller's transaction read the marks, and its
// writes are refused should another connection have committed since, so the marks cleared are
// exactly those taken in.
Status write_kept_days(db::Connection& c, const CashLedger& l, std::span<const DayRange> touched, bool whole) {
  if (whole) {
    if (auto r = c.exec("DELETE FROM perf_cash_days; DELETE FROM perf_cash_accounts"); !r) return r;
  }
  // An index once given keeps its account: only those added since are new to the file.
  for (std::size_t i = 0; i < l.accounts.size(); ++i) {
    if (auto r = db::execute(
            c, "INSERT OR IGNORE INTO perf_cash_accounts (id, account_number, name) VALUES (?1, ?2, ?3)",
            static_cast<std::int64_t>(i), l.accounts[i].first, l.accounts[i].second);
        !r)
      return r;
  }
  const auto write_range = [&](std::string_view from, std::string_view to) -> Status {
    if (auto r = db::execute(
            c, "DELETE FROM perf_cash_days WHERE day >= ?1 AND day <= ?2",
            from, to);
        !r)
      return r;
    auto ins = db::KeptStatement::keep(
        c, "INSERT INTO perf_cash_days (day, gross_pay, employer_taxes, undated_settlements, pieces) "
           "VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!ins) return fail(ins.error());
    for (auto it = l.days.lower_bound(from); it != l.days.end() && it->first <= to; ++it) {
      const CashDay& d = *it->second;
      const std::string blob = pack_pieces(d.pieces);
      if (auto r = ins->execute(it->first, d.gross_pay, d.employer_taxes,
                                static_cast<std::int64_t>(d.undated_settlements), db::Blob{blob});
          !r)
        return r;
    }
    return {};
  };
  if (whole) {
    if (!l.days.empty())
      if (auto r = write_range(l.days.begin()->first, l.days.rbegin()->first); !r) return r;
  } else {
    for (const auto& [from, to] : touched)
      if (auto r = write_range(from, to); !r) return r;
  }
  if (auto r = c.exec("DELETE FROM perf_cash_stretches; DELETE FROM perf_cash_marks"); !r) return r;
  for (const auto& [from, to] : l.stretches) {
    if (auto r = db::execute(
            c, "INSERT INTO perf_cash_stretches (first_day, last_day) VALUES (?1, ?2)",
            from, to);
        !r)
      return r;
  }
  return {};
}

// The days the file keeps brought up to date through the file's marks (read only), or none when
// it keeps none or its marks put the whole books in doubt; `touched` takes the days gathered.
Result<std::shared_ptr<CashLedger>> filed_ledger(db::Connection& c, std::vector<DayRange>& touched) {
  if (!kFileKeepsDays) return std::shared_ptr<CashLedger>{};
  // Another program may have dropped a trigger since the opening and written past it: what the
  // file keeps is then no guide until the marks are made again (at the next noticed commit).
  auto stand = db::file_cash_marks_stand(c);
  if (!stand) return fail(stand.error());
  if (!*stand) return std::shared_ptr<CashLedger>{};
  auto filed = read_kept_days(c);
  if (!filed) return fail(filed.error());
  if (!*filed) return filed;
  auto added = added_entries(c);
  if (!added) return fail(added.error());
  auto days = marked_days(c, file_marks_sql(db::id_list(added->gathered)), -1);
  if (!days) return fail(days.error());
  if (!*days) return std::shared_ptr<CashLedger>{};
  const auto regathered = touched.size();
  if (auto r = refresh_days(c, **filed, **days, touched); !r) return fail(r.error());
  if (!added->own.empty()) {
    // The days just gathered again count the entries already.
    const std::vector<DayRange> whole(touched.begin() + static_cast<std::ptrdiff_t>(regathered), touched.end());
    CashCollector collector(**filed, CashCollector::Into::add, whole);
    if (auto r = detail::collect_entries_cash(c, added->own, collector); !r) return fail(r.error());
    for (auto& day : collector.finish()) touched.emplace_back(day, day);
  }
  return filed;
}

// The marks through `last` that may be let go: those a filing under way holds are kept
// (file_days_beside below).
std::int64_t releasable_marks(std::int64_t last);

// This connection's last mark, or 0 when it has none (a schema without them).
Result<std::pair<bool, std::int64_t>> connection_marks(db::Connection& c) {
  auto marked = db::query_int64(c, "SELECT COUNT(*) FROM temp.sqlite_master WHERE name = 'cash_marks'");
  if (!marked) return fail(marked.error());
  if (marked->value_or(0) == 0) return std::pair<bool, std::int64_t>{false, 0};
  auto last = db::query_int64(c, "SELECT COALESCE(MAX(seq), 0) FROM temp.cash_marks");
  if (!last) return fail(last.error());
  return std::pair<bool, std::int64_t>{true, last->value_or(0)};
}

// Keeps `l` as standing at the books' state now and after every mark of this connection so far;
// or, should another connection have committed since `read_at` (the state it was read at), at
// that state, so that the next report takes in what that commit marked.
Status keep_ledger(db::Connection& c, std::shared_ptr<CashLedger> l, bool follows, std::int64_t last_mark,
                   const std::optional<db::BooksStamp>& read_at = std::nullopt) {
  auto stamp = db::books_stamp(c);
  if (!stamp) return fail(stamp.error());
  if (read_at && read_at->data_version != stamp->data_version) stamp = *read_at;
  l->marks_taken = last_mark;
  kept_cash.keep(0, *stamp, std::move(l));
  // What is kept now stands after every mark so far: the writes may let them go, but for those a
  // filing of the file's days under way will read again.
  if (follows) return db::release_cash_marks(c, releasable_marks(last_mark));
  return {};
}

// A ledger holding every day of [start, end] as the books stand; the caller holds the lock.
// The one kept is brought up to date through the marks of this connection's writes since; a
// commit of another connection, a company just opened, or marks that put the whole books in
// doubt, start from the days the company file keeps, brought up to date through the file's
// marks (or afresh when it keeps none). A report only reads: the file's days are written when
// the company is opened (`file_cash_basis_days`). Inside a transaction (which may yet be rolled
// back) nothing is kept.
Result<std::shared_ptr<const CashLedger>> cash_ledger(db::Connection& c, std::string_view start,
                                                      std::string_view end) {
  auto stamp = db::books_stamp(c);
  if (!stamp) return fail(stamp.error());
  auto [kept, at] = kept_cash.latest(0);
  if (kept && at == *stamp && kept->covers(start, end)) return kept;
  auto marks = connection_marks(c);
  if (!marks) return fail(marks.error());
  const auto [follows, last_mark] = *marks;
  const bool keeps = !c.in_transaction();
  std::shared_ptr<CashLedger> next;
  std::vector<DayRange> touched;
  if (kept && at == *stamp) {
    next = std::make_shared<CashLedger>(*kept);
  } else if (kept && keeps && follows && at.connection == stamp->connection && at.data_version == stamp->data_version) {
    auto days = marked_days(c, kConnectionMarks, kept->marks_taken);
    if (!days) return fail(days.error());
    if (*days) {
      next = std::make_shared<CashLedger>(*kept);
      if (auto r = refresh_days(c, *next, **days, touched); !r) return fail(r.error());
    }
  }
  if (!next && !afresh_next.exchange(false)) {
    auto filed = filed_ledger(c, touched);
    if (!filed) return fail(filed.error());
    next = std::move(*filed);
  }
  if (!next) next = std::make_shared<CashLedger>();
  if (!next->covers(start, end)) {
    CashCollector collector(*next);
    const DayRange asked[] = {{std::string(start), std::string(end)}};
    // Readers of the file read what it last committed: the state the stamp names while no other
    // connection has committed since (this one's lock is held throughout).
    auto at_once = keeps ? collect_cash_at_once(c, c.readers(), asked[0], collector, [&] {
      auto now = db::one_row(db::query_int64(c, "PRAGMA data_version"));
      return now && *now == stamp->data_version;
    }) : Result<bool>{false};
    if (!at_once) return fail(at_once.error());
    if (!*at_once)
      if (auto r = collect_cash(c, asked, collector); !r) return fail(r.error());
    collector.finish();
    // The new stretch takes in the ones it overlaps.
    std::pair<std::string, std::string> stretch{std::string(start), std::string(end)};
    std::erase_if(next->stretches, [&](const auto& s) {
      if (s.first > stretch.second || s.second < stretch.first) return false;
      stretch.first = std::min(stretch.first, s.first);
      stretch.second = std::max(stretch.second, s.second);
      return true;
    });
    next->stretches.push_back(std::move(stretch));
  }
  if (keeps)
    if (auto r = keep_ledger(c, next, follows, last_mark, *stamp); !r) return fail(r.error());
  return std::shared_ptr<const CashLedger>(std::move(next));
}

}  // namespace

void forget_kept_cash_basis(CashBasisRestart next) {
  kept_cash.keep(0, db::BooksStamp{}, nullptr);
  afresh_next = next == CashBasisRestart::from_settlements;
}

namespace {

// The days the file keeps brought up to date through its marks, read on `c`; every day gathered
// when it keeps none (`whole`).
// `readers`: the company's, when what they read last committed may stand for `c`'s state (its
// writer checks that no other connection committed meanwhile before it writes the days).
// `stop` ends their reads at once.
Result<std::pair<std::shared_ptr<CashLedger>, bool>> gather_filed_days(
    db::Connection& c, std::vector<DayRange>& touched, const std::optional<db::ReaderSource>& readers = std::nullopt,
    const std::atomic<bool>* stop = nullptr) {
  auto filed = filed_ledger(c, touched);
  if (!filed) return fail(filed.error());
  std::shared_ptr<CashLedger> l = std::move(*filed);
  const bool whole = !l;
  if (whole) {
    // Every day the books may hold: whatever period is asked later lies within.
    l = std::make_shared<CashLedger>();
    CashCollector collector(*l);
    const DayRange all[] = {{"0000-01-01", "9999-12-31"}};
    auto at_once =
        readers ? detail::collect_cash_at_once(c, *readers, all[0], collector, {}, stop) : Result<bool>{false};
    if (!at_once) return fail(at_once.error());
    if (!*at_once)
      if (auto r = collect_cash(c, all, collector); !r) return fail(r.error());
    collector.finish();
    l->stretches.emplace_back(all[0]);
  }
  return std::pair{std::move(l), whole};
}

// The days gathered and written on the company's connection alone, holding it throughout: for a
// database no reader can be had for (one with no file).
Status file_days_on_company(db::Database& db) {
  auto c = db.lock();
  if (c.in_transaction()) return {};
  // The marks are read and the days gathered under a read transaction, so that other writers of
  // the file are not held up while the books are gathered; the write lock is taken by the first
  // write. Should another connection have committed in between, the file refuses it (the
  // snapshot read is no longer the latest) and nothing is written: the marks stay for the next
  // opening, and the reports gather as they need. So the marks cleared are exactly those taken in.
  auto tx = db::Transaction::begin(c, "BEGIN");
  if (!tx) return fail(tx.error());
  std::vector<DayRange> touched;
  auto gathered = gather_filed_days(c, touched);
  if (!gathered) return fail(gathered.error());
  auto& [l, whole] = *gathered;
  if (auto r = write_kept_days(c, *l, touched, whole); !r) return r;
  if (auto r = tx->commit(); !r) return r;
  auto marks = connection_marks(c);
  if (!marks) return fail(marks.error());
  return keep_ledger(c, std::move(l), marks->first, marks->second);
}

// The oldest of this connection's marks a filing under way will read again: no report lets it
// or any after it go meanwhile. Marks of all companies alike, which only keeps some a little
// longer.
std::mutex held_marks_mutex;
std::multiset<std::int64_t> held_marks;

std::int64_t releasable_marks(std::int64_t last) {
  std::lock_guard g(held_marks_mutex);
  return held_marks.empty() ? last : std::min(last, *held_marks.begin());
}

class MarksHeld {
 public:
  explicit MarksHeld(std::int64_t after) : after_(after) {
    std::lock_guard g(held_marks_mutex);
    at_ = held_marks.insert(after);
  }
  ~MarksHeld() {
    std::lock_guard g(held_marks_mutex);
    held_marks.erase(at_);
  }
  MarksHeld(const MarksHeld&) = delete;
  MarksHeld& operator=(const MarksHeld&) = delete;
  std::int64_t after() const { return after_; }

 private:
  std::int64_t after_;
  std::multiset<std::int64_t>::iterator at_;
};

std::mutex filing_hold_mutex;
std::function<void()> filing_hold;
std::atomic<std::int64_t> filed_beside_from{50'000};

Status changed_meanwhile(bool& changed) {
  changed = true;
  return fail(AppError::other(
      "The company file changed while the cash-basis days were gathered; they are gathered again when the "
      "company is next opened."));
}

// The days gathered on a reader of the file, which holds nothing of the company's, from the state
// the company's connection is in as the read begins; then written on the company's connection
// (never on a second connection: its commit would fail a transaction of the company's between
// its read and its write), with the days of the company's own writes since gathered again first.
// Another connection's commit meanwhile leaves the file's days as they were.
Status file_days_beside(db::Database& db, db::Database& reader, const std::atomic<bool>* stop, bool& changed) {
  auto r = reader.lock();
  if (stop)
    sqlite3_progress_handler(
        r.raw(), 1000, [](void* s) { return static_cast<const std::atomic<bool>*>(s)->load() ? 1 : 0; },
        const_cast<std::atomic<bool>*>(stop));
  std::optional<MarksHeld> held;
  std::int64_t version = 0;
  {
    auto c = db.lock();
    if (c.in_transaction()) return {};
    auto marks = connection_marks(c);
    if (!marks) return fail(marks.error());
    // A connection that marks none of its own writes cannot say which days they moved.
    if (!marks->first) return file_days_on_company(db);
    auto v = db::one_row(db::query_int64(c, "PRAGMA data_version"));
    if (!v) return fail(v.error());
    version = *v;
    held.emplace(marks->second);
    // The read's state is fixed by its first statement, while nothing of the company's can be
    // written.
    if (auto x = r.exec("BEGIN"); !x) return x;
    if (auto x = db::query_int64(r, "SELECT COUNT(*) FROM perf_cash_stretches"); !x) {
      (void)r.exec("ROLLBACK");
      return fail(x.error());
    }
  }
  std::vector<DayRange> touched;
  // The company's own writes after the reader's read began, should other readers see them, are
  // gathered again below through their marks; another connection's commit leaves the days unwritten.
  auto gathered = gather_filed_days(r, touched, db.readers(), stop);
  (void)r.exec("ROLLBACK");
  if (!gathered) return fail(gathered.error());
  auto& [l, whole] = *gathered;
  {
    std::function<void()> hold;
    {
      std::lock_guard g(filing_hold_mutex);
      hold = filing_hold;
    }
    if (hold) hold();
  }
  if (stop && stop->load()) return fail(AppError::other("The filing of the cash-basis days was stopped."));

  auto c = db.lock();
  if (c.in_transaction()) return {};
  auto tx = db::Transaction::begin(c, "BEGIN");
  if (!tx) return fail(tx.error());
  // Read first, so that the version below is that of the state this transaction reads: a commit
  // of another connection after it refuses the writes below instead.
  if (auto x = db::query_int64(c, "SELECT COUNT(*) FROM perf_cash_stretches"); !x) return fail(x.error());
  auto now = db::one_row(db::query_int64(c, "PRAGMA data_version"));
  if (!now) return fail(now.error());
  if (*now != version) return changed_meanwhile(changed);
  auto days = marked_days(c, kConnectionMarks, held->after());
  if (!days) return fail(days.error());
  if (!*days) return changed_meanwhile(changed);  // the whole books in doubt: gathered again at the next opening
  if (auto x = refresh_days(c, *l, **days, touched); !x) return x;
  if (auto x = write_kept_days(c, *l, touched, whole); !x) return x;
  if (auto x = tx->commit(); !x) return x;
  held.reset();
  auto marks = connection_marks(c);
  if (!marks) return fail(marks.error());
  return keep_ledger(c, std::move(l), marks->first, marks->second);
}

// `changed`: whether the days were left unwritten because the file changed meanwhile.
Status file_days(db::Database& db, const std::atomic<bool>* stop, bool& changed) {
  changed = false;
  if (!kFileKeepsDays) return {};
  auto reader = db.readers().take();
  if (!reader) return file_days_on_company(db);
  return file_days_beside(db, **reader, stop, changed);
}

}  // namespace

Status file_cash_basis_days(db::Database& db) {
  bool changed = false;
  return file_days(db, nullptr, changed);
}

CashDaysFiling::CashDaysFiling(std::shared_ptr<db::Database> db, std::function<void(std::string)> told)
    : db_(std::move(db)) {
  const auto tell = [told](const Status& outcome) {
    if (!outcome && told)
      told(fmt::format("Warning: the cash-basis days were not brought up to date: {}", outcome.error().to_string()));
  };
  std::int64_t span = 0;
  {
    auto c = db_->lock();
    // Each bound alone, which SQLite reads from the ends of the table rather than every row.
    auto lines = db::query_int64(
        c, "SELECT COALESCE((SELECT MAX(id) FROM journal_entry_lines) - (SELECT MIN(id) FROM journal_entry_lines) + 1, 0)");
    if (lines && *lines) span = **lines;
  }
  bool changed = false;
  if (db_->file().empty() || span < filed_beside_from.load()) {
    outcome_ = file_days(*db_, nullptr, changed);
    tell(outcome_);
    return;
  }
  thread_ = std::thread([this, tell] {
    // Another connection's commit while the days were gathered (a build of the month totals
    // finishing) leaves them unwritten: they are gathered once more.
    bool changed = true;
    for (int attempt = 0; attempt < 3 && changed && !stop_.load(); ++attempt) outcome_ = file_days(*db_, &stop_, changed);
    if (!stop_.load()) tell(outcome_);
  });
}

CashDaysFiling::~CashDaysFiling() {
  stop_ = true;
  (void)filed();
}

Status CashDaysFiling::filed() {
  std::lock_guard g(mutex_);
  if (thread_.joinable()) thread_.join();
  return outcome_;
}

void set_cash_days_filed_beside_from(std::int64_t lines) { filed_beside_from = lines; }

void set_cash_days_filing_hold(std::function<void()> hold) {
  std::lock_guard g(filing_hold_mutex);
  filing_hold = std::move(hold);
}

Result<CashBasisTotals> compute_cash_basis_pl_totals(db::Connection& c, std::string_view start,
                                                     std::string_view end) {
  CashBasisTotals out;
  if (start > end) return out;
  auto ledger = cash_ledger(c, start, end);
  if (!ledger) return fail(ledger.error());
  const CashLedger& l = **ledger;
  // Summed by index first, in the days' order: one slot per account and side, holding its few
  // locations, so a year of days is added up without a lookup by name or a tree walk per piece.
  std::vector<std::vector<std::pair<std::optional<std::int64_t>, double>>> sums(l.accounts.size() * 2);
  double gross = 0, taxes = 0;
  for (auto it = l.days.lower_bound(start); it != l.days.end() && it->first <= end; ++it) {
    const CashDay& d = *it->second;
    for (const auto& p : d.pieces) {
      auto& slot = sums[p.account * 2 + (p.revenue ? 1 : 0)];
      auto at = std::ranges::find(slot, p.location, &std::pair<std::optional<std::int64_t>, double>::first);
      if (at == slot.end()) slot.emplace_back(p.location, p.amount);
      else at->second += p.amount;
    }
    gross += d.gross_pay;
    taxes += d.employer_taxes;
    out.undated_settlement_count += d.undated_settlements;
  }
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const auto& [number, name] = l.accounts[i / 2];
    for (const auto& [location, amount] : sums[i])
      add_account_location_amount(i % 2 ? out.revenue : out.expenses, number, name, location, amount);
  }
  if (!money::within_half_cent(gross)) {
    auto wages = find_report_account(c, "wages", "6000", "Wages Expense");
    if (!wages) return fail(std::move(wages.error()));
    add_account_location_amount(out.expenses, wages->first, wages->second, std::nullopt, gross);
  }
  if (!money::within_half_cent(taxes)) {
    auto payroll_taxes = find_report_account(c, "payroll_taxes", "6100", "Payroll Tax Expense");
    if (!payroll_taxes) return fail(std::move(payroll_taxes.error()));
    add_account_location_amount(out.expenses, payroll_taxes->first, payroll_taxes->second, std::nullopt, taxes);
  }
  return out;
}

Result<ProfitLossReport> load_cash_basis_pl(db::Database& db, std::string_view start,
                                            std::string_view end) {
  CashBasisTotals totals;
  {
    auto c = db.lock();
    if (auto r = take(compute_cash_basis_pl_totals(c, start, end), totals); !r) return fail(r.error());
  }
  ProfitLossReport out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  out.revenue = merge_account_lines(totals.revenue);
  out.expenses = merge_account_lines(totals.expenses);
  out.total_revenue = sum_balances(out.revenue);
  out.total_expenses = sum_balances(out.expenses);
  out.net_income = out.total_revenue - out.total_expenses;
  out.basis = "cash";
  out.undated_settlement_count = totals.undated_settlement_count;
  return out;
}

}  // namespace velquorn::report_service
