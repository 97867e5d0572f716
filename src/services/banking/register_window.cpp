#include "services/banking/register_window.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <future>
#include <optional>
#include <unordered_map>

#include <sqlite3.h>

#include <fmt/format.h>

#include "common/money.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/books_stamp.h"
#include "db/database.h"
#include "db/list_search.h"
#include "db/month_balances.h"
#include "db/totals_build_steps.h"
#include "db/all_rows.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/banking/bank_account_service.h"
#include "services/banking/bank_register_service.h"
#include "services/banking/register_listing.h"

namespace velquorn::bank_register_service {

using models::RegisterLine;
using models::RegisterWindow;
using models::RegisterWindowRequest;

namespace {

// Joins a line's searched words; no typed search holds it, so a match never spans two words.
constexpr char kWordGap = '\x1f';

// The columns a register sorts by other than its date, in the order of their orders below.
constexpr std::string_view kKeyedSorts[] = {"num", "payee", "memo", "category", "payment", "deposit"};
constexpr std::size_t kKeyedCount = std::size(kKeyedSorts);

// Every line of the register in one column's order, made once for the kept register: a sort
// then walks it instead of making and sorting a key for every line on each request.
struct ColumnOrder {
  std::vector<std::uint32_t> ascending;  // positions by key, equal keys newest first
  std::vector<std::uint32_t> rank;       // per position: its key's place among the distinct keys
};

// The searched words the kept register holds of a line, in this order; the first four are also
// the keys of the columns sorted by text.
enum Word : std::size_t { kReference, kPayee, kMemo, kCategory, kKeyedWords };

// What the kept register holds of a line: what its filters, searches, sorts and totals read, and
// the running balance it shows. The lines a window shows are read again by their ids, so a long
// register kept costs a small part of what its lines would.
struct LineFacts {
  std::int64_t line_id = 0;
  std::int64_t entry_id = 0;
  double payment = 0;
  double deposit = 0;
  double num = 0;  // the Num column as a number
  // The running balance in whole cents, exact where a double of it is not.
  std::int64_t balance_cents = 0;
  // Its searched words, lower-cased and joined, in the register's text: where they start, how
  // long they are, and where each of the keyed words ends (from the start).
  std::size_t text_at = 0;
  std::uint32_t text_size = 0;
  std::array<std::uint32_t, kKeyedWords> word_end{};
  std::uint32_t date = 0;  // its date's place among the register's dates, which are in order
  bool voided = false;
  bool cleared = false;
  bool to_print = false;
  bool check_entry = false;
  bool has_reference = false;
  bool waits_to_print = false;
};

bool filled(const std::optional<std::string>& s) { return s && !s->empty(); }
std::string_view text_of(const std::optional<std::string>& s) { return s ? std::string_view(*s) : std::string_view(); }
bool waits_to_print(const RegisterLine& l);
double num_key(const RegisterLine& l);

// The lines of the register, or of one stretch of it, newest first, as they are read.
struct Part {
  std::vector<LineFacts> lines;
  std::string text;
  std::vector<std::string> dates;  // in the order first met
  std::unordered_map<std::string, std::uint32_t> date_at;

  void add(RegisterLine&& l, std::int64_t line_id) {
    LineFacts f;
    f.line_id = line_id;
    f.entry_id = l.journal_entry_id;
    f.payment = l.payment;
    f.deposit = l.deposit;
    f.num = num_key(l);
    f.voided = l.voided;
    f.cleared = l.cleared;
    f.to_print = l.to_print;
    f.check_entry = l.entry_type == "check";
    f.has_reference = filled(l.reference);
    f.waits_to_print = waits_to_print(l);
    f.text_at = text.size();
    std::size_t k = 0;
    for (std::string_view word : {text_of(l.reference), text_of(l.payee), memo_shown(l),
                                  std::string_view(l.category), std::string_view(l.description),
                                  text_of(l.vendor_name), text_of(l.customer_name)}) {
      text += unicode::to_lower(word);
      if (k < kKeyedWords) f.word_end[k] = static_cast<std::uint32_t>(text.size() - f.text_at);
      text += kWordGap;
      ++k;
    }
    f.text_size = static_cast<std::uint32_t>(text.size() - f.text_at);
    const auto [at, added] = date_at.try_emplace(std::move(l.date), static_cast<std::uint32_t>(dates.size()));
    if (added) dates.push_back(at->first);
    f.date = at->second;
    lines.push_back(f);
  }
};

struct Derived {
  std::vector<LineFacts> lines;    // newest first, balances of the whole register
  std::string text;                // every line's searched words
  std::vector<std::string> dates;  // the lines' dates, in order
  // Each column's order, made when a sort first asks for it: a register is mostly opened,
  // scrolled and searched, and a column's order costs about what one sort of it did.
  mutable std::array<std::once_flag, kKeyedCount> ordered;
  mutable std::array<ColumnOrder, kKeyedCount> orders;

  std::string_view words(std::size_t i) const {
    return std::string_view(text).substr(lines[i].text_at, lines[i].text_size);
  }
  std::string_view word(std::size_t i, Word w) const {
    const LineFacts& f = lines[i];
    const std::uint32_t start = w == kReference ? 0 : f.word_end[w - 1] + 1;
    return std::string_view(text).substr(f.text_at + start, f.word_end[w] - start);
  }
  const std::string& date(std::size_t i) const { return dates[lines[i].date]; }
};

// The one register kept (the last one a screen asked for) with the state of the books it was
// derived at.
db::KeptResult<std::int64_t, Derived> kept;

// The register from its parts: stretches of whole entries read at one state of the books, or
// the one part of a register read whole. Each part is newest first; of two parts' heads the newer
// by date, then by entry, comes first, as the listing's own order has it. The balances run from
// the oldest line up.
std::shared_ptr<Derived> derived_of(std::vector<Part> parts) {
  auto d = std::make_shared<Derived>();
  for (const auto& p : parts) d->dates.insert(d->dates.end(), p.dates.begin(), p.dates.end());
  std::ranges::sort(d->dates);
  const auto [dupes, end] = std::ranges::unique(d->dates);
  d->dates.erase(dupes, end);
  std::size_t total = 0;
  std::size_t text = 0;
  std::vector<std::size_t> text_from;
  for (auto& p : parts) {
    std::vector<std::uint32_t> place(p.dates.size());
    for (std::size_t k = 0; k < p.dates.size(); ++k)
      place[k] = static_cast<std::uint32_t>(std::ranges::lower_bound(d->dates, p.dates[k]) - d->dates.begin());
    for (auto& f : p.lines) f.date = place[f.date];
    p.date_at.clear();
    p.dates.clear();
    total += p.lines.size();
    text_from.push_back(text);
    text += p.text.size();
  }
  d->text.reserve(text);
  for (auto& p : parts) {
    d->text += p.text;
    std::string().swap(p.text);
  }
  d->lines.reserve(total);
  std::vector<std::size_t> at(parts.size(), 0);
  for (;;) {
    std::optional<std::size_t> next;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      if (at[k] == parts[k].lines.size()) continue;
      const LineFacts& head = parts[k].lines[at[k]];
      if (!next) {
        next = k;
        continue;
      }
      const LineFacts& best = parts[*next].lines[at[*next]];
      if (std::tie(head.date, head.entry_id) > std::tie(best.date, best.entry_id)) next = k;
    }
    if (!next) break;
    LineFacts f = parts[*next].lines[at[*next]++];
    f.text_at += text_from[*next];
    d->lines.push_back(f);
  }
  // In whole cents, from the oldest line up: a double moved line by line drifts once the
  // balance passes 2^53 cents.
  std::int64_t running = 0;
  for (auto it = d->lines.rbegin(); it != d->lines.rend(); ++it) {
    running += db::line_cents(it->deposit).value_or(0) - db::line_cents(it->payment).value_or(0);
    it->balance_cents = running;
  }
  return d;
}

std::atomic<std::int64_t> warm_from{RegisterMaking{}.warm_from_lines};
std::atomic<std::int64_t> lines_per_stretch{RegisterMaking{}.lines_per_stretch};
std::atomic<std::int64_t> seek_from{RegisterMaking{}.seek_from_lines};

// At most one stretch per core, and no more than eight: the user is waiting for the register, and
// the cores are busy for a fraction of a second. Each stretch keeps a reader open beside the
// company's connection (see db::Database::readers).
int most_stretches() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

// A long register made off the company's lock: read in stretches of entries at once, each on a
// connection of its own, and kept. Each connection's snapshot is taken while the company's lock
// is held at the stamp the register is kept at, so what they read together is exactly the books
// of that stamp. Made behind a register's first screen, it is ready by the time the user sorts,
// searches or scrolls; made for one of those, it takes a fraction of the time one connection would.
class RegisterMaker {
 public:
  RegisterMaker() = default;
  RegisterMaker(const RegisterMaker&) = delete;
  RegisterMaker& operator=(const RegisterMaker&) = delete;
  ~RegisterMaker() { stop(); }

  // Starts making the register of `account` (of about `lines` lines) at `stamp`, unless it is
  // being made already; false when it cannot be made this way (a company with no file, no thread
  // to be had). The caller holds the company's lock, taken before `stamp` was read, and keeps it
  // until this returns: the snapshots are taken meanwhile.
  bool start(db::Database& db, std::int64_t account, const db::BooksStamp& stamp, std::int64_t lines) {
    {
      std::lock_guard g(mutex_);
      if (job_ && !job_->cancelled && job_->account == account && job_->stamp == stamp) return true;
    }
    stop();
    if (db.file().empty()) return false;
    const auto n = static_cast<int>(
        std::clamp<std::int64_t>(lines / std::max<std::int64_t>(lines_per_stretch.load(), 1), 1, most_stretches()));
    auto job = std::make_shared<Job>(account, stamp, db.readers(), n);
    std::vector<std::future<bool>> pins;
    for (auto& p : job->pinned) pins.push_back(p.get_future());
    std::thread thread;
    try {
      thread = std::thread([job] { run(*job); });
    } catch (const std::system_error&) {
      return false;
    }
    // Every snapshot is taken at once. One not taken in time, or another program's commit
    // between the stamp and the last of them, and the register made might not be the stamp's:
    // it is let go (the stamp moves with such a commit, so nothing would ask for it anyway).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool pinned = true;
    for (auto& pin : pins) pinned = pinned && pin.wait_until(deadline) == std::future_status::ready && pin.get();
    auto c = db.lock();
    auto now = db::books_stamp(c);
    if (!pinned || !now || *now != stamp) job->cancelled = true;
    std::lock_guard g(mutex_);
    job_ = std::move(job);
    thread_ = std::move(thread);
    return !job_->cancelled;
  }

  // The register being made for exactly `account` at `stamp`, once made; none when nothing is
  // being made for them or the making failed.
  std::shared_ptr<const Derived> wait_for(std::int64_t account, const db::BooksStamp& stamp) {
    std::shared_future<std::shared_ptr<const Derived>> made;
    {
      std::lock_guard g(mutex_);
      if (!job_ || job_->cancelled || job_->account != account || job_->stamp != stamp) return nullptr;
      made = job_->made;
    }
    return made.get();
  }

  // Lets go of whatever is being made, once its statements have stopped.
  void stop() {
    std::thread running;
    {
      std::lock_guard g(mutex_);
      if (job_) job_->cancelled = true;
      job_.reset();
      running = std::move(thread_);
    }
    if (running.joinable()) running.join();
  }

 private:
  struct Job {
    Job(std::int64_t a, const db::BooksStamp& s, db::ReaderSource r, int n)
        : account(a), stamp(s), readers(std::move(r)), pinned(static_cast<std::size_t>(n)),
          cuts(cut.get_future().share()), made(promise.get_future().share()) {}
    std::int64_t account;
    db::BooksStamp stamp;
    db::ReaderSource readers;
    std::vector<std::promise<bool>> pinned;  // per stretch: its snapshot taken
    // The stretches, cut by the first on its snapshot (which is every stretch's); none when it
    // could not cut them.
    std::promise<std::optional<std::vector<bank_register_service::EntryStretch>>> cut;
    std::shared_future<std::optional<std::vector<bank_register_service::EntryStretch>>> cuts;
    std::atomic<bool> cancelled{false};
    std::promise<std::shared_ptr<const Derived>> promise;
    std::shared_future<std::shared_ptr<const Derived>> made;
  };

  // Reads stretch `k` on a connection of its own inside one read transaction.
  static std::optional<Part> read_stretch(Job& job, std::size_t k) {
    auto reader = job.readers.take();
    if (!reader) {
      job.pinned[k].set_value(false);
      if (k == 0) job.cut.set_value(std::nullopt);
      return std::nullopt;
    }
    std::optional<Part> lines;
    auto c = (*reader)->lock();
    // A statement of a job let go stops at its next step instead of reading on.
    sqlite3_progress_handler(
        c.raw(), 1000, [](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; },
        &job.cancelled);
    auto tx = db::Transaction::begin(c, "BEGIN DEFERRED");
    // The snapshot of a read transaction is taken by its first read: a header value, which does
    // not wait for the schema to be read as a statement on the tables would.
    const bool began = tx && db::query_int64(c, "PRAGMA schema_version").has_value();
    job.pinned[k].set_value(began);
    // One walk of the account's index cuts them all, instead of a walk for each.
    if (k == 0) {
      std::optional<std::vector<bank_register_service::EntryStretch>> cut;
      if (began)
        if (auto made = bank_register_service::register_stretches(**reader, job.account, static_cast<int>(job.pinned.size())))
          cut = std::move(*made);
      job.cut.set_value(std::move(cut));
    }
    if (began) {
      // A connection new to the pool reads the schema at its first statement: here, while the
      // first stretch cuts, instead of after.
      if (k != 0) (void)db::query_int64(c, "SELECT 1 FROM sqlite_schema LIMIT 1");
      const auto& cut = job.cuts.get();
      if (cut && k < cut->size()) {
        Part part;
        const auto take = [&](RegisterLine&& l, std::int64_t id) { part.add(std::move(l), id); };
        if (bank_register_service::each_register_line(**reader, job.account, &(*cut)[k], take)) lines = std::move(part);
      }
    }
    // Before the end of the transaction, which must not be stopped halfway.
    sqlite3_progress_handler(c.raw(), 0, nullptr, nullptr);
    if (tx) (void)tx->commit();
    return lines;
  }

  static void run(Job& job) {
    const std::size_t n = job.pinned.size();
    std::vector<std::optional<Part>> read(n);
    std::vector<std::thread> others;
    for (std::size_t k = 1; k < n; ++k) {
      try {
        others.emplace_back([&job, &read, k] { read[k] = read_stretch(job, k); });
      } catch (const std::system_error&) {
        job.pinned[k].set_value(false);
      }
    }
    read[0] = read_stretch(job, 0);
    for (auto& t : others) t.join();
    std::shared_ptr<Derived> derived;
    if (!job.cancelled && std::ranges::all_of(read, [](const auto& r) { return r.has_value(); })) {
      std::vector<Part> stretches;
      for (auto& r : read) stretches.push_back(std::move(*r));
      read.clear();
      derived = derived_of(std::move(stretches));
    }
    // Handed over before it is kept: keeping it lets go of the register kept before, whose
    // lines can take a while to free.
    job.promise.set_value(derived);
    if (derived) kept.keep(job.account, job.stamp, derived);
  }

  std::mutex mutex_;
  std::shared_ptr<Job> job_;
  std::thread thread_;
};

// After the kept register, so that it stops before the kept register goes at exit.
RegisterMaker maker;

// The register read on the company's connection, whose lock the caller holds since it read `stamp`.
Result<std::shared_ptr<const Derived>> read_here(db::Database& db, std::int64_t bank_account_id,
                                                 const db::BooksStamp& stamp) {
  maker.stop();
  Part whole;
  if (auto read = each_register_line(db, bank_account_id, nullptr,
                                     [&](RegisterLine&& l, std::int64_t id) { whole.add(std::move(l), id); });
      !read)
    return fail(read.error());
  std::vector<Part> parts;
  parts.push_back(std::move(whole));
  auto derived = derived_of(std::move(parts));
  kept.keep(bank_account_id, stamp, derived);
  return std::shared_ptr<const Derived>(std::move(derived));
}

Result<std::shared_ptr<const Derived>> derived_register(db::Database& db, std::int64_t bank_account_id) {
  std::optional<db::BooksStamp> making;
  {
    auto c = db.lock();
    auto stamp = db::books_stamp(c);
    if (!stamp) return fail(stamp.error());
    if (auto found = kept.find(bank_account_id, *stamp)) return found;
    // Inside a caller's transaction the stamp counts writes that other connections cannot see.
    // A short register is read here in less than the connections beside it would take to open.
    if (!c.in_transaction()) {
      auto lines = count_register_lines(db, bank_account_id);
      if (!lines) return fail(lines.error());
      if (*lines >= warm_from.load() && maker.start(db, bank_account_id, *stamp, *lines)) making = *stamp;
    }
  }
  // Not under the lock: the register being made needs none, and the user's work goes on.
  if (making)
    if (auto made = maker.wait_for(bank_account_id, *making)) return made;
  // Read here when it cannot be made apart, or its making failed (an error then shows here).
  auto c = db.lock();
  auto stamp = db::books_stamp(c);
  if (!stamp) return fail(stamp.error());
  if (auto found = kept.find(bank_account_id, *stamp)) return found;
  return read_here(db, bank_account_id, *stamp);
}

// Makes the register of `lines` lines ready behind its first screen.
void warm(db::Database& db, std::int64_t bank_account_id, std::int64_t lines) {
  auto c = db.lock();
  // Inside a caller's transaction the stamp counts writes that another connection cannot see.
  if (c.in_transaction()) return;
  auto stamp = db::books_stamp(c);
  if (!stamp || kept.find(bank_account_id, *stamp)) return;
  maker.start(db, bank_account_id, *stamp, lines);
}

// A check written in the register and waiting to be printed.
bool waits_to_print(const RegisterLine& l) {
  return l.to_print && !l.voided && l.source_type == "bank_register" && l.entry_type == "check";
}

// A window read straight from the books: every line in date order, either way, at any offset.
// Such a window reads its own lines and no others, so it needs no register kept.
bool date_window(const RegisterWindowRequest& r) {
  return r.sort == "date" && r.show == "all" && unicode::trim_white_space(r.search.value_or("")).empty() &&
         r.from.value_or("").empty() && r.to.value_or("").empty();
}

// How many lines the account has in each month, oldest month first, kept for one state of the
// books: a window deep in the register starts its walk at the month that holds its first line
// instead of walking every line before it.
struct MonthCounts {
  std::vector<std::pair<std::string, std::int64_t>> months;
};
db::KeptResult<std::int64_t, MonthCounts> kept_months;


Result<std::shared_ptr<const MonthCounts>> month_counts(db::Connection& c, std::int64_t bank_account_id,
                                                        std::int64_t ledger) {
  auto stamp = db::books_stamp(c);
  if (!stamp) return fail(stamp.error());
  if (auto found = kept_months.find(bank_account_id, *stamp)) return found;
  auto counts = std::make_shared<MonthCounts>();
  // The kept month totals count the lines behind each month (by class and location, each found
  // by its month and account); while they are being built, the account's lines are counted.
  auto walked = db::query_each(
      c,
      db::month_totals_ready(c)
          ? "SELECT m.month, (SELECT COALESCE(SUM(d.lines), 0) FROM perf_dimension_months d "
            "WHERE d.month = m.month AND d.account_id = m.account_id) AS n FROM perf_account_months m "
            "WHERE m.account_id = ?1 AND n <> 0 ORDER BY m.month"
          : "SELECT substr(je.entry_date, 1, 7) AS month, COUNT(*) FROM journal_entry_lines jel "
            "JOIN journal_entries je ON je.id = jel.journal_entry_id WHERE jel.account_id = ?1 "
            "GROUP BY month ORDER BY month",
      [&](const db::Statement& row) -> Status {
        std::string month;
        std::int64_t n = 0;
        VQ_READ(month, models::rows::text(row, 0));
        VQ_READ(n, models::rows::int64(row, 1));
        counts->months.emplace_back(std::move(month), n);
        return {};
      },
      ledger);
  if (!walked) return fail(walked.error());
  // Inside a caller's transaction the stamp counts writes that other connections cannot see.
  if (!c.in_transaction()) kept_months.keep(bank_account_id, *stamp, counts);
  return std::shared_ptr<const MonthCounts>(std::move(counts));
}

}  // namespace

Result<std::int64_t> journal_entry_count(db::Connection& c) {
  // The stamp is kept in the same transaction as every entry this program writes, and made again
  // at opening when another program wrote; while the totals are being built, counted.
  if (db::month_totals_ready(c)) {
    auto kept_count = db::query_int64(c, "SELECT entries FROM perf_lines_stamp WHERE id = 1");
    if (!kept_count) return fail(kept_count.error());
    if (*kept_count) return **kept_count;
  }
  return db::one_row(db::query_int64(c, "SELECT COUNT(*) FROM journal_entries"));
}

namespace {

// The line ids of the request's window, in its order: the walk starts at the month holding the
// window's first line (found from the month counts when the window is deep) and steps through
// the entries by date, or, for an account with few lines among many entries, sorts the
// account's own lines past that month's edge; whichever reads fewer rows.
Result<std::vector<std::int64_t>> date_window_ids(db::Connection& c, std::int64_t bank_account_id, std::int64_t ledger,
                                                  std::int64_t total, const RegisterWindowRequest& r) {
  const bool ascending = r.direction == "asc";
  std::int64_t skip = r.offset;
  std::optional<std::string> edge;  // the walk's first date bound: from this month on (or before the next)
  if (r.offset >= seek_from.load()) {
    auto counts = month_counts(c, bank_account_id, ledger);
    if (!counts) return fail(counts.error());
    const auto& months = (*counts)->months;
    const auto seek = [&](auto first, auto last) {
      for (auto it = first; it != last; ++it) {
        if (skip < it->second) {
          edge = it->first;
          return;
        }
        skip -= it->second;
      }
    };
    if (ascending) seek(months.begin(), months.end());
    else seek(months.rbegin(), months.rend());
    if (!edge) return std::vector<std::int64_t>{};
  }
  auto entries = journal_entry_count(c);
  if (!entries) return fail(entries.error());
  // The walk by date reads about (skip + limit) x entries / lines entries; the sort reads every
  // line of the account. Either reads the same rows in the same order, so the count only picks
  // the cheaper one. The "+" keeps the account's index out of the walk by date.
  const bool by_date = (skip + r.limit) * *entries < total * total;
  std::string bound;
  if (edge) {
    std::string next = *edge;
    if (!next.empty()) ++next.back();
    bound = ascending ? " AND je.entry_date >= ?4" : " AND je.entry_date < ?4";
    if (!ascending) edge = next;
  }
  const std::string_view order = ascending ? " ORDER BY je.entry_date, je.id, jel.line_order, jel.id"
                                           : " ORDER BY je.entry_date DESC, je.id DESC, jel.line_order DESC, jel.id DESC";
  const std::string sql =
      (by_date ? std::string("SELECT jel.id FROM journal_entries je CROSS JOIN journal_entry_lines jel "
                             "ON jel.journal_entry_id = je.id WHERE +jel.account_id = ?1")
               : std::string("SELECT jel.id FROM journal_entry_lines jel JOIN journal_entries je "
                             "ON je.id = jel.journal_entry_id WHERE jel.account_id = ?1")) +
      bound + std::string(order) + " LIMIT ?2 OFFSET ?3";
  const auto id_of = [](const db::Statement& st) { return st.get_int64(0); };
  if (edge) return db::query_all(c, sql, id_of, ledger, r.limit, skip, *edge);
  return db::query_all(c, sql, id_of, ledger, r.limit, skip);
}

// A window of the register in date order read without the rest of its lines (a long register's
// rows would otherwise wait for every line to be derived): its lines by an index range, their
// running balances from the kept balances before their days and their days' own lines, the
// count and totals of all of them from the month balances less the lines of voided entries, and
// the checks waiting to print.
Result<RegisterWindow> window_by_date(db::Database& db, std::int64_t bank_account_id, const RegisterWindowRequest& r) {
  auto ledger = bank_account_service::resolve_bank_ledger_account(db, bank_account_id);
  if (!ledger) return fail(ledger.error());
  // One lock throughout: the figures and the lines are of one state of the books.
  auto c = db.lock();
  const auto ids = [&](std::string_view sql) {
    return db::query_all(c, sql, [](const db::Statement& st) { return st.get_int64(0); }, *ledger);
  };
  auto total = count_register_lines(db, bank_account_id);
  if (!total) return fail(total.error());
  auto shown = date_window_ids(c, bank_account_id, *ledger, *total, r);
  if (!shown) return fail(shown.error());
  auto waiting = ids(
      // From the few entries waiting to print, not from every line of the account.
      "SELECT jel.id FROM bank_register_details d "
      "CROSS JOIN journal_entries je ON je.id = d.journal_entry_id AND je.source_type = 'bank_register' "
      "CROSS JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id "
      "WHERE d.to_print = 1 AND +jel.account_id = ?1");
  if (!waiting) return fail(waiting.error());
  std::int64_t deposits = 0;
  std::int64_t payments = 0;
  // While the month totals are being built, the account's lines themselves.
  auto summed = db::query_each(
      c,
      db::account_totals_ready(c)
          ? "SELECT COALESCE(SUM(debit_cents), 0), COALESCE(SUM(credit_cents), 0) FROM perf_account_months "
            "WHERE account_id = ?1"
          : "SELECT COALESCE(SUM(vq_cents(jel.debit_amount)), 0), COALESCE(SUM(vq_cents(jel.credit_amount)), 0) "
            "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
            "WHERE jel.account_id = ?1",
      [&](const db::Statement& st) -> Status {
        VQ_READ(deposits, models::rows::int64(st, 0));
        VQ_READ(payments, models::rows::int64(st, 1));
        return {};
      },
      *ledger);
  if (!summed) return fail(summed.error());
  auto voided = db::query_each(
      c,
      "SELECT jel.debit_amount, jel.credit_amount FROM journal_entry_lines jel "
      "JOIN journal_entries je ON je.id = jel.journal_entry_id WHERE jel.account_id = ?1 AND je.id IN "
      "(SELECT reverses_entry_id FROM journal_entries WHERE reverses_entry_id IS NOT NULL)",
      [&](const db::Statement& st) -> Status {
        double debit = 0;
        double credit = 0;
        VQ_READ(debit, models::rows::amount_or(st, 0, 0));
        VQ_READ(credit, models::rows::amount_or(st, 1, 0));
        deposits -= db::line_cents(debit).value_or(0);
        payments -= db::line_cents(credit).value_or(0);
        return {};
      },
      *ledger);
  if (!voided) return fail(voided.error());
  // Read newest first whatever the order asked; the ids say the window's own order.
  auto lines = register_lines_by_id(db, bank_account_id, *shown);
  if (!lines) return fail(lines.error());
  auto checks = register_lines_by_id(db, bank_account_id, *waiting);
  if (!checks) return fail(checks.error());

  RegisterWindow w;
  w.total = *total;
  w.matched = *total;
  w.offset = r.offset;
  w.payments = db::amount_of(payments);
  w.deposits = db::amount_of(deposits);
  if (!lines->empty()) {
    // The oldest line of the window is the last one read (newest first); before it stands its
    // balance less its own effect.
    const RegisterLine& oldest = lines->back();
    w.opening_balance = db::amount_of(db::line_cents(oldest.balance).value_or(0) -
                                      db::line_cents(oldest.deposit).value_or(0) +
                                      db::line_cents(oldest.payment).value_or(0));
  }
  if (r.direction == "asc") std::ranges::reverse(*lines);
  w.lines = std::move(*lines);
  for (auto it = checks->rbegin(); it != checks->rend(); ++it)
    if (waits_to_print(*it)) w.checks_to_print.push_back(std::move(*it));
  return w;
}

// Whether the register kept is that of the account at the books' state now.
bool kept_now(db::Database& db, std::int64_t bank_account_id) {
  auto c = db.lock();
  auto stamp = db::books_stamp(c);
  return stamp && kept.find(bank_account_id, *stamp) != nullptr;
}

bool shown_by(const LineFacts& l, std::string_view show) {
  if (show == "payments") return l.payment > 0;
  if (show == "deposits") return l.deposit > 0;
  if (show == "checks") return l.check_entry || (l.has_reference && l.payment > 0);
  if (show == "uncleared") return !l.cleared;
  if (show == "to_print") return l.to_print;
  return true;
}

constexpr std::string_view kShows[] = {"all", "payments", "deposits", "checks", "uncleared", "to_print"};

Status check_request(const RegisterWindowRequest& r) {
  if (r.sort != "date" && std::ranges::find(kKeyedSorts, r.sort) == std::end(kKeyedSorts))
    return fail(AppError::validation(fmt::format("Unknown register sort '{}'", unicode::echoed(r.sort))));
  if (r.direction != "asc" && r.direction != "desc")
    return fail(AppError::validation(fmt::format("Unknown sort direction '{}'", unicode::echoed(r.direction))));
  if (std::ranges::find(kShows, r.show) == std::end(kShows))
    return fail(AppError::validation(fmt::format("Unknown register filter '{}'", unicode::echoed(r.show))));
  if (r.offset < 0) return fail(AppError::validation("The window's offset can't be negative"));
  if (r.search)
    if (auto ok = db::check_search(*r.search); !ok) return ok;
  // No window holds every line: a long register's reply would grow with the books.
  if (r.limit < 1 || r.limit > kMostWindowLines)
    return fail(AppError::validation(fmt::format("A register window holds 1 to {} lines", kMostWindowLines)));
  return {};
}

// The Num column as a number: the reference when it reads as one, else 0.
double num_key(const RegisterLine& l) {
  if (!filled(l.reference)) return 0;
  const std::string t(unicode::trim_white_space(*l.reference));
  if (t.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && std::isfinite(v) ? v : 0;
}

// Every line's position in the order of `key_of` (of a position), with the rank of its key.
template <class KeyOf>
ColumnOrder order_by(std::size_t n, KeyOf key_of) {
  using Key = decltype(key_of(std::uint32_t{0}));
  std::vector<std::pair<Key, std::uint32_t>> keyed;
  keyed.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) keyed.emplace_back(key_of(i), i);
  // Positions are distinct, so pairs order fully: equal keys stay newest first.
  std::ranges::sort(keyed);
  ColumnOrder o;
  o.ascending.resize(keyed.size());
  o.rank.resize(keyed.size());
  std::uint32_t rank = 0;
  for (std::size_t k = 0; k < keyed.size(); ++k) {
    if (k > 0 && keyed[k - 1].first < keyed[k].first) ++rank;
    o.ascending[k] = keyed[k].second;
    o.rank[keyed[k].second] = rank;
  }
  return o;
}

// The words compare as the lower-cased texts they were made from.
ColumnOrder make_order(const Derived& d, std::string_view sort) {
  const std::size_t n = d.lines.size();
  if (sort == "num") return order_by(n, [&](std::uint32_t i) { return d.lines[i].num; });
  if (sort == "payment") return order_by(n, [&](std::uint32_t i) { return d.lines[i].payment; });
  if (sort == "deposit") return order_by(n, [&](std::uint32_t i) { return d.lines[i].deposit; });
  const Word w = sort == "payee" ? kPayee : sort == "memo" ? kMemo : kCategory;
  return order_by(n, [&](std::uint32_t i) { return d.word(i, w); });
}

const ColumnOrder& column_order(const Derived& d, std::string_view sort) {
  const auto at = static_cast<std::size_t>(std::ranges::find(kKeyedSorts, sort) - std::begin(kKeyedSorts));
  std::call_once(d.ordered[at], [&] { d.orders[at] = make_order(d, sort); });
  return d.orders[at];
}

// Positions (newest first) of the lines the request keeps, in its order.
std::vector<std::uint32_t> kept_in_order(const Derived& d, const RegisterWindowRequest& r) {
  const std::string needle = unicode::to_lower(unicode::trim_white_space(r.search.value_or("")));
  const auto amount = needle.empty() ? std::nullopt : searched_amount(needle);
  const bool words = !needle.empty() && needle.find(kWordGap) == std::string::npos;
  const std::string from = r.from.value_or("");
  const std::string to = r.to.value_or("");
  const auto keeps = [&](std::uint32_t i) {
    const LineFacts& l = d.lines[i];
    if (!from.empty() && d.date(i) < from) return false;
    if (!to.empty() && d.date(i) > to) return false;
    if (!shown_by(l, r.show)) return false;
    if (!needle.empty()) {
      const bool said = words && d.words(i).find(needle) != std::string_view::npos;
      const bool costs = amount && (money::same_amount(l.payment, *amount) || money::same_amount(l.deposit, *amount));
      if (!said && !costs) return false;
    }
    return true;
  };
  const bool every_line = from.empty() && to.empty() && r.show == "all" && needle.empty();
  const bool ascending = r.direction == "asc";
  const auto n = static_cast<std::uint32_t>(d.lines.size());

  std::vector<std::uint32_t> order;
  order.reserve(n);
  if (r.sort == "date") {
    for (std::uint32_t i = 0; i < n; ++i)
      if (every_line || keeps(i)) order.push_back(i);
    if (ascending) std::ranges::reverse(order);
    return order;
  }
  // Equal keys keep the register's own order (newest first) whichever the direction: going
  // down, the column's order is walked back a run of equal keys at a time, each run forwards.
  const ColumnOrder& o = column_order(d, r.sort);
  std::vector<char> kept(every_line ? 0 : n);
  if (!every_line)
    for (std::uint32_t i = 0; i < n; ++i) kept[i] = keeps(i);
  const auto take = [&](std::uint32_t i) {
    if (every_line || kept[i]) order.push_back(i);
  };
  if (ascending) {
    for (auto i : o.ascending) take(i);
    return order;
  }
  for (std::size_t end = n; end > 0;) {
    std::size_t start = end - 1;
    while (start > 0 && o.rank[o.ascending[start - 1]] == o.rank[o.ascending[end - 1]]) --start;
    for (std::size_t k = start; k < end; ++k) take(o.ascending[k]);
    end = start;
  }
  return order;
}

}  // namespace

std::optional<double> searched_amount(std::string_view text) {
  std::string cleaned;
  for (char ch : text)
    if (ch != '$' && ch != ',') cleaned += ch;
  const std::string_view t = unicode::trim_white_space(cleaned);
  if (t.empty()) return std::nullopt;
  bool point = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '.' && !point && i + 1 < t.size()) {
      point = true;
      continue;
    }
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  }
  const double value = std::strtod(std::string(t).c_str(), nullptr);
  if (!(value > 0)) return std::nullopt;
  return value;
}

std::string_view memo_shown(const RegisterLine& l) {
  if (l.entry_type) return text_of(l.memo);
  if (filled(l.memo)) return *l.memo;
  return l.description;
}

void set_register_making(const RegisterMaking& making) {
  warm_from = making.warm_from_lines;
  lines_per_stretch = making.lines_per_stretch;
  seek_from = making.seek_from_lines;
}

bool register_kept(db::Database& db, std::int64_t bank_account_id) {
  std::optional<db::BooksStamp> seen;
  {
    auto c = db.lock();
    auto stamp = db::books_stamp(c);
    if (!stamp) return false;
    if (kept.find(bank_account_id, *stamp)) return true;
    seen = *stamp;
  }
  return maker.wait_for(bank_account_id, *seen) != nullptr;
}

Result<RegisterWindow> register_window(db::Database& db, std::int64_t bank_account_id,
                                       const RegisterWindowRequest& request) {
  if (auto ok = check_request(request); !ok) return fail(ok.error());
  if (date_window(request) && !kept_now(db, bank_account_id)) {
    auto w = window_by_date(db, bank_account_id, request);
    // Sorts and searches still read the register kept: a screen opened on a long one has it
    // made behind its first rows.
    if (w && request.offset == 0 && w->total >= warm_from.load()) warm(db, bank_account_id, w->total);
    return w;
  }
  auto made = derived_register(db, bank_account_id);
  if (!made) return fail(made.error());
  // The kept register says which lines the window shows; they are read by their ids at the state
  // of the books it was derived at, under one lock. A write since it was made (rare: it was made
  // a moment ago) has it read again here.
  auto c = db.lock();
  auto stamp = db::books_stamp(c);
  if (!stamp) return fail(stamp.error());
  std::shared_ptr<const Derived> derived = kept.find(bank_account_id, *stamp);
  if (derived != *made && !c.in_transaction()) {
    if (!derived) {
      auto again = read_here(db, bank_account_id, *stamp);
      if (!again) return fail(again.error());
      derived = std::move(*again);
    }
  } else {
    derived = *made;
  }
  const Derived& d = *derived;
  const auto order = kept_in_order(d, request);

  RegisterWindow w;
  w.total = static_cast<std::int64_t>(d.lines.size());
  w.matched = static_cast<std::int64_t>(order.size());
  w.offset = request.offset;
  std::int64_t payments = 0;
  std::int64_t deposits = 0;
  for (auto i : order) {
    const LineFacts& l = d.lines[i];
    if (l.voided) continue;
    payments += db::line_cents(l.payment).value_or(0);
    deposits += db::line_cents(l.deposit).value_or(0);
  }
  w.payments = db::amount_of(payments);
  w.deposits = db::amount_of(deposits);

  const auto first = static_cast<std::size_t>(std::min<std::int64_t>(request.offset, w.matched));
  const auto last = static_cast<std::size_t>(std::min<std::int64_t>(request.offset + request.limit, w.matched));
  std::vector<std::uint32_t> shown(order.begin() + static_cast<std::ptrdiff_t>(first),
                                   order.begin() + static_cast<std::ptrdiff_t>(last));
  std::vector<std::uint32_t> waiting;  // oldest first
  for (std::size_t i = d.lines.size(); i-- > 0;)
    if (d.lines[i].waits_to_print) waiting.push_back(static_cast<std::uint32_t>(i));
  // The lines themselves, each with the balance the kept register holds for it.
  const auto lines_at = [&](const std::vector<std::uint32_t>& at) -> Result<std::vector<RegisterLine>> {
    std::vector<std::int64_t> ids;
    ids.reserve(at.size());
    for (auto i : at) ids.push_back(d.lines[i].line_id);
    auto read = register_lines_by_id_unbalanced(db, bank_account_id, ids);
    if (!read) return fail(read.error());
    std::unordered_map<std::int64_t, RegisterLine*> by_id;
    for (auto& [id, line] : *read) by_id.emplace(id, &line);
    std::vector<RegisterLine> out;
    out.reserve(at.size());
    for (auto i : at) {
      const auto found = by_id.find(d.lines[i].line_id);
      if (found == by_id.end())
        return fail(AppError::other(fmt::format("Register line {} was not found", d.lines[i].line_id)));
      out.push_back(std::move(*found->second));
      out.back().balance = db::amount_of(d.lines[i].balance_cents);
    }
    return out;
  };
  auto lines = lines_at(shown);
  if (!lines) return fail(lines.error());
  w.lines = std::move(*lines);
  if (!shown.empty()) {
    const LineFacts& l = d.lines[*std::ranges::max_element(shown)];
    w.opening_balance = db::amount_of(l.balance_cents - db::line_cents(l.deposit).value_or(0) +
                                      db::line_cents(l.payment).value_or(0));
  }
  auto checks = lines_at(waiting);
  if (!checks) return fail(checks.error());
  w.checks_to_print = std::move(*checks);
  return w;
}

}  // namespace velquorn::bank_register_service
