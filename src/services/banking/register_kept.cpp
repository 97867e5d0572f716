// The kept register: read whole on the company's connection, or in stretches on readers beside it.
#include "services/banking/register_kept.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>
#include <sqlite3.h>

#include "db/database.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "services/banking/register_listing.h"

namespace velquorn::bank_register_service {

using models::RegisterLine;

namespace {

bool filled(const std::optional<std::string>& s) { return s && !s->empty(); }
std::string_view text_of(const std::optional<std::string>& s) { return s ? std::string_view(*s) : std::string_view(); }

}  // namespace

namespace kept_register {

namespace {

// How much text a block of words holds, unless one line's words need more.
constexpr std::size_t kTextBlockBytes = std::size_t{256} << 10;

// The lines of the register, or of one stretch of it, as they are read: written straight into
// their place in the one array of the register's lines (`into`), so that a register read in
// stretches is never held twice while they are put together.
struct Part {
  std::span<LineFacts> into;  // the room its lines were given
  std::size_t held = 0;
  std::vector<std::int64_t> entries;  // each line's entry, which orders the stretches' lines together
  std::vector<std::optional<std::int64_t>> line_orders;  // a stretch's, until its lines are in order
  std::vector<std::string> text_blocks;
  std::string lowered;             // the line's words being joined
  std::vector<std::string> dates;  // in the order first met, until sort_lines sorts them
  std::unordered_map<std::string, std::uint32_t> date_at;
  bool too_long = false;    // more words than a line's place in them can say
  bool overfull = false;    // more lines than the room it was given

  std::span<LineFacts> lines() const { return into.first(held); }

  void add(RegisterLine&& l, std::int64_t line_id) {
    if (held == into.size()) {
      overfull = true;
      return;
    }
    LineFacts& f = into[held++];
    f = LineFacts{};
    f.line_id = line_id;
    f.payment = l.payment;
    f.deposit = l.deposit;
    f.voided = l.voided;
    f.cleared = l.cleared;
    f.to_print = l.to_print;
    f.check_entry = l.entry_type == "check";
    f.written_entry = l.source_type == "bank_register" && (l.entry_type == "check" || l.entry_type == "withdrawal");
    f.has_reference = filled(l.reference);
    f.waits_to_print = waits_to_print(l);
    lowered.clear();
    std::size_t k = 0;
    for (std::string_view word : {text_of(l.reference), text_of(l.payee), memo_shown(l),
                                  std::string_view(l.category), std::string_view(l.description),
                                  text_of(l.vendor_name), text_of(l.customer_name)}) {
      append_searched_word(lowered, word);
      // Each keyed word ends before the gap that follows it.
      if (k < kKeyedWords) f.word_end[k] = static_cast<std::uint32_t>(lowered.size() - 1);
      ++k;
    }
    if (lowered.size() > std::numeric_limits<std::uint32_t>::max()) too_long = true;
    // Written into the last block while it has room, else into a new one: a block never grows.
    if (text_blocks.empty() || text_blocks.back().capacity() - text_blocks.back().size() < lowered.size()) {
      if (text_blocks.size() >= kMostTextBlocks) too_long = true;
      text_blocks.emplace_back().reserve(std::max(kTextBlockBytes, lowered.size()));
    }
    std::string& block = text_blocks.back();
    f.block = static_cast<std::uint32_t>((text_blocks.size() - 1) % kMostTextBlocks);
    f.text_at = static_cast<std::uint32_t>(block.size());
    f.text_size = static_cast<std::uint32_t>(lowered.size());
    block += lowered;
    const auto [date, added] = date_at.try_emplace(std::move(l.date), static_cast<std::uint32_t>(dates.size()));
    if (added) dates.push_back(date->first);
    f.date = date->second;
    entries.push_back(l.journal_entry_id);
  }
  void add(RegisterLine&& l, const StretchPlace& place) {
    add(std::move(l), place.line_id);
    if (!overfull) line_orders.push_back(place.line_order);
  }
  void expect(std::size_t n) { entries.reserve(n); }

  // A stretch's lines, read in no set order, put in the listing's (see each_stretch_line).
  void sort_lines();
};

// The one register kept (the last one a screen asked for) with the state of the books it was
// derived at.
db::KeptResult<std::int64_t, Derived> kept;

// Where each line of the listing's order stands among the parts' lines laid end to end: of two
// parts' heads the newer by date, then by entry, comes first. Each part holds whole entries, so
// two heads never share an entry.
std::vector<std::uint32_t> merged_order(const std::vector<Part>& parts, std::size_t total) {
  std::vector<std::uint32_t> order;
  order.reserve(total);
  std::vector<std::size_t> at(parts.size(), 0);
  std::vector<std::uint32_t> base(parts.size(), 0);
  for (std::size_t k = 1; k < parts.size(); ++k)
    base[k] = base[k - 1] + static_cast<std::uint32_t>(parts[k - 1].held);
  const auto head = [&](std::size_t k) { return std::tie(parts[k].into[at[k]].date, parts[k].entries[at[k]]); };
  for (;;) {
    std::optional<std::size_t> next;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      if (at[k] == parts[k].held) continue;
      if (!next || head(k) > head(*next)) next = k;
    }
    if (!next) break;
    order.push_back(base[*next] + static_cast<std::uint32_t>(at[*next]++));
  }
  return order;
}

// Puts `lines` in `order` (the new place k takes the line at order[k]) in place, and `beside`
// (one per line, or none) with them: a long register is not held twice while it is put in order.
void put_in_order(std::span<LineFacts> lines, std::span<std::int64_t> beside, const std::vector<std::uint32_t>& order) {
  std::vector<bool> placed(lines.size(), false);
  for (std::size_t start = 0; start < lines.size(); ++start) {
    if (placed[start] || order[start] == start) continue;
    const LineFacts held = lines[start];
    const std::int64_t held_beside = beside.empty() ? 0 : beside[start];
    for (std::size_t k = start;;) {
      placed[k] = true;
      const std::size_t from = order[k];
      if (from == start) {
        lines[k] = held;
        if (!beside.empty()) beside[k] = held_beside;
        break;
      }
      lines[k] = lines[from];
      if (!beside.empty()) beside[k] = beside[from];
      k = from;
    }
  }
}

void Part::sort_lines() {
  // Its dates sorted first, so that a line's place among them orders it by date.
  std::vector<std::uint32_t> by_date(dates.size());
  for (std::size_t k = 0; k < by_date.size(); ++k) by_date[k] = static_cast<std::uint32_t>(k);
  std::ranges::sort(by_date, [&](std::uint32_t a, std::uint32_t b) { return dates[a] < dates[b]; });
  std::vector<std::uint32_t> place(dates.size());
  std::vector<std::string> sorted;
  sorted.reserve(dates.size());
  for (std::size_t k = 0; k < by_date.size(); ++k) {
    place[by_date[k]] = static_cast<std::uint32_t>(k);
    sorted.push_back(std::move(dates[by_date[k]]));
  }
  dates = std::move(sorted);
  date_at.clear();
  const auto read = lines();
  for (auto& f : read) f.date = place[f.date];
  std::vector<std::uint32_t> order(read.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
  // Newest first, as the listing's ORDER BY gives them; no two lines share an id.
  std::ranges::sort(order, [&](std::uint32_t a, std::uint32_t b) {
    return std::tie(read[a].date, entries[a], line_orders[a], read[a].line_id) >
           std::tie(read[b].date, entries[b], line_orders[b], read[b].line_id);
  });
  std::vector<std::optional<std::int64_t>>().swap(line_orders);
  put_in_order(read, entries, order);
}

// The register from `lines` and its parts: stretches of whole entries read at one state of the
// books, or the one part of a register read whole, each newest first, each written into its room
// in `lines` in turn (a part may leave some of its room unused). The balances run from the oldest
// line up. None when it has more lines or words than the places a line keeps can say.
std::shared_ptr<Derived> derived_of(std::vector<LineFacts> lines, std::vector<Part> parts) {
  std::size_t blocks = 0;
  for (const auto& p : parts) blocks += p.text_blocks.size();
  if (std::ranges::any_of(parts, &Part::too_long) || blocks > kMostTextBlocks) return nullptr;
  auto d = std::make_shared<Derived>();
  for (const auto& p : parts) d->dates.insert(d->dates.end(), p.dates.begin(), p.dates.end());
  std::ranges::sort(d->dates);
  const auto [dupes, end] = std::ranges::unique(d->dates);
  d->dates.erase(dupes, end);
  std::size_t total = 0;
  d->text_blocks.reserve(blocks);
  for (auto& p : parts) {
    std::vector<std::uint32_t> place(p.dates.size());
    for (std::size_t k = 0; k < p.dates.size(); ++k)
      place[k] = static_cast<std::uint32_t>(std::ranges::lower_bound(d->dates, p.dates[k]) - d->dates.begin());
    const auto first_block = static_cast<std::uint32_t>(d->text_blocks.size());
    for (auto& f : p.lines()) {
      f.date = place[f.date];
      f.block = f.block + first_block;
    }
    for (auto& block : p.text_blocks) d->text_blocks.push_back(std::move(block));
    std::vector<std::string>().swap(p.text_blocks);
    p.date_at.clear();
    p.dates.clear();
    total += p.held;
  }
  if (total > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  // One part is in the listing's order already; the stretches' are merged by their entries.
  std::vector<std::uint32_t> order;
  if (parts.size() > 1) order = merged_order(parts, total);
  // The parts' lines moved up to close the room they left unused.
  std::size_t to = 0;
  for (auto& p : parts) {
    const auto from = p.lines();
    if (from.data() != lines.data() + to) std::copy(from.begin(), from.end(), lines.begin() + static_cast<std::ptrdiff_t>(to));
    to += from.size();
    std::vector<std::int64_t>().swap(p.entries);
  }
  lines.resize(total);
  if (!order.empty()) put_in_order(lines, {}, order);
  d->lines = std::move(lines);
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
std::atomic<std::int64_t> snapshots_within_ms{RegisterMaking{}.snapshots_within_ms};
std::atomic<std::int64_t> payee_sorted_up_to{RegisterMaking{}.payee_sorted_up_to};


// At most one stretch per usable core, and no more than eight: the user is waiting for the
// register, and the cores are busy for a fraction of a second. Made behind a screen's first rows,
// nobody waits for it yet, and the screen's next request (a search read in SQL meanwhile) is
// left a core of its own. Each stretch keeps a reader open beside the company's connection (see
// db::Database::readers).
int most_stretches(bool behind) {
  const int cores = static_cast<int>(db::usable_cores());
  return std::clamp(behind && cores > 1 ? cores - 1 : cores, 1, 8);
}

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
  // `behind`: made behind a screen, with nobody waiting for it yet.
  bool start(db::Database& db, std::int64_t account, const db::BooksStamp& stamp, std::int64_t lines,
             bool behind = false) {
    {
      std::lock_guard g(mutex_);
      if (job_ && !job_->cancelled && job_->account == account && job_->stamp == stamp) return true;
    }
    stop();
    if (db.file().empty()) return false;
    const auto n = static_cast<int>(
        std::clamp<std::int64_t>(lines / std::max<std::int64_t>(lines_per_stretch.load(), 1), 1, most_stretches(behind)));
    auto job = std::make_shared<Job>(account, stamp, db.readers(), n, behind);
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(snapshots_within_ms.load());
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
    Job(std::int64_t a, const db::BooksStamp& s, db::ReaderSource r, int n, bool b)
        : account(a), stamp(s), readers(std::move(r)), pinned(static_cast<std::size_t>(n)), behind(b),
          cuts(cut.get_future().share()), made(promise.get_future().share()) {}
    std::int64_t account;
    db::BooksStamp stamp;
    db::ReaderSource readers;
    std::vector<std::promise<bool>> pinned;  // per stretch: its snapshot taken
    bool behind;  // made behind a screen, nobody waiting for it yet
    // The stretches, cut by the first on its snapshot (which is every stretch's); none when it
    // could not cut them.
    std::promise<std::optional<std::vector<bank_register_service::EntryStretch>>> cut;
    std::shared_future<std::optional<std::vector<bank_register_service::EntryStretch>>> cuts;
    std::atomic<bool> cancelled{false};
    std::promise<std::shared_ptr<const Derived>> promise;
    std::shared_future<std::shared_ptr<const Derived>> made;
    // Room for every line the stretches were cut at, each stretch's after the one before; made
    // by the first before it hands the stretches on.
    std::vector<LineFacts> lines;
  };

  // The page cache of a stretch's reader while it reads, in KiB. A stretch reads each of its
  // rows' pages about once, in the order of the account's index, so a cache of the pages on the
  // way down the trees serves it as well as SQLite's default of about 2 MB, which on eight
  // readers at once would be held beside the register they read.
  static constexpr int kStretchCacheKib = 256;

  // How far below the program's own threads a stretch made behind a screen runs.
  static constexpr int kBehindNice = 5;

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
    // Made behind a screen, its stretches give way to the screen's own next request (a search
    // read in SQL meanwhile), which the user is waiting for: once its snapshot is taken (the
    // company waits for that), the stretch's thread, which ends with the making, runs below the
    // others. A sort that then waits for it finds it on cores nothing else of this program wants.
    if (job.behind) {
      const auto self = static_cast<id_t>(gettid());
      (void)setpriority(PRIO_PROCESS, self, getpriority(PRIO_PROCESS, self) + kBehindNice);
    }
    // After the snapshot, since this reads the schema: a connection new to the pool reads it at
    // its first statement, so here, while the first stretch cuts, instead of after. Given back as
    // it was, since the reader is kept for others, who read otherwise.
    const auto cache = began ? db::query_int64(c, "PRAGMA cache_size") : Result<std::optional<std::int64_t>>{};
    const bool narrowed =
        cache && *cache && c.exec(fmt::format("PRAGMA cache_size = {}", -kStretchCacheKib)).has_value();
    // One walk of the account's index cuts them all, instead of a walk for each.
    if (k == 0) {
      std::optional<std::vector<bank_register_service::EntryStretch>> cut;
      if (began)
        if (auto made = bank_register_service::register_stretches(**reader, job.account, static_cast<int>(job.pinned.size())))
          cut = std::move(*made);
      if (cut) {
        std::int64_t total = 0;
        for (const auto& stretch : *cut) total += stretch.lines;
        job.lines.resize(static_cast<std::size_t>(total));
      }
      job.cut.set_value(std::move(cut));
    }
    if (began) {
      const auto& cut = job.cuts.get();
      if (cut && k < cut->size()) {
        const auto& stretch = (*cut)[k];
        std::size_t at = 0;
        for (std::size_t j = 0; j < k; ++j) at += static_cast<std::size_t>((*cut)[j].lines);
        Part part;
        part.into = std::span(job.lines).subspan(at, static_cast<std::size_t>(stretch.lines));
        part.expect(part.into.size());
        part.line_orders.reserve(part.into.size());
        const auto take = [&](RegisterLine&& l, const StretchPlace& place) { part.add(std::move(l), place); };
        if (bank_register_service::each_stretch_line(**reader, job.account, stretch, take) && !part.overfull) {
          part.sort_lines();
          lines = std::move(part);
        }
      }
    }
    // Before the end of the transaction, which must not be stopped halfway.
    sqlite3_progress_handler(c.raw(), 0, nullptr, nullptr);
    if (tx) (void)tx->commit();
    if (narrowed) (void)c.exec(fmt::format("PRAGMA cache_size = {}", **cache));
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
      derived = derived_of(std::move(job.lines), std::move(stretches));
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

}  // namespace

Result<std::shared_ptr<const Derived>> read_here(db::Database& db, std::int64_t bank_account_id,
                                                 const db::BooksStamp& stamp) {
  maker.stop();
  std::vector<LineFacts> lines;
  Part whole;
  if (auto read = each_register_line(
          db, bank_account_id, [&](RegisterLine&& l, std::int64_t id) { whole.add(std::move(l), id); },
          [&](std::size_t n) {
            lines.resize(n);
            whole.into = lines;
            whole.expect(n);
          });
      !read)
    return fail(read.error());
  // The listing gives at most the lines it counted first, under the one lock.
  if (whole.overfull) return fail(AppError::other("The register listed more lines than it counted"));
  std::vector<Part> parts;
  parts.push_back(std::move(whole));
  auto derived = derived_of(std::move(lines), std::move(parts));
  if (!derived) return fail(AppError::other("The register is too long to keep in memory"));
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
    if (auto made = maker.wait_for(bank_account_id, *making)) {
      // The maker hands it over before it keeps it, so a window asked for at once might not find
      // it kept and read the whole register again on the company's connection.
      if (kept.find(bank_account_id, *making) != made) kept.keep(bank_account_id, *making, made);
      return made;
    }
  // Read here when it cannot be made apart, or its making failed (an error then shows here).
  auto c = db.lock();
  auto stamp = db::books_stamp(c);
  if (!stamp) return fail(stamp.error());
  if (auto found = kept.find(bank_account_id, *stamp)) return found;
  return read_here(db, bank_account_id, *stamp);
}

void warm(db::Database& db, std::int64_t bank_account_id, std::int64_t lines) {
  auto c = db.lock();
  // Inside a caller's transaction the stamp counts writes that another connection cannot see.
  if (c.in_transaction()) return;
  auto stamp = db::books_stamp(c);
  if (!stamp || kept.find(bank_account_id, *stamp)) return;
  maker.start(db, bank_account_id, *stamp, lines, true);
}

bool waits_to_print(const RegisterLine& l) {
  return l.to_print && !l.voided && l.source_type == "bank_register" && l.entry_type == "check";
}

RegisterMaking making() {
  return {warm_from.load(), lines_per_stretch.load(), seek_from.load(), snapshots_within_ms.load(),
          payee_sorted_up_to.load()};
}

std::shared_ptr<const Derived> kept_at(std::int64_t bank_account_id, const db::BooksStamp& stamp) {
  return kept.find(bank_account_id, stamp);
}

bool kept_now(db::Database& db, std::int64_t bank_account_id) {
  auto c = db.lock();
  auto stamp = db::books_stamp(c);
  return stamp && kept.find(bank_account_id, *stamp) != nullptr;
}

}  // namespace kept_register

std::string_view memo_shown(const RegisterLine& l) {
  if (l.entry_type) return text_of(l.memo);
  if (filled(l.memo)) return *l.memo;
  return l.description;
}

void set_register_making(const RegisterMaking& making) {
  kept_register::warm_from = making.warm_from_lines;
  kept_register::lines_per_stretch = making.lines_per_stretch;
  kept_register::seek_from = making.seek_from_lines;
  kept_register::snapshots_within_ms = making.snapshots_within_ms;
  kept_register::payee_sorted_up_to = making.payee_sorted_up_to;
}

bool register_kept(db::Database& db, std::int64_t bank_account_id) {
  std::optional<db::BooksStamp> seen;
  {
    auto c = db.lock();
    auto stamp = db::books_stamp(c);
    if (!stamp) return false;
    if (kept_register::kept.find(bank_account_id, *stamp)) return true;
    seen = *stamp;
  }
  return kept_register::maker.wait_for(bank_account_id, *seen) != nullptr;
}

}  // namespace velquorn::bank_register_service
