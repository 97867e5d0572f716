#include "services/banking/reconciliation_window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/money.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/books_stamp.h"
#include "db/database.h"
#include "db/list_search.h"
#include "db/row_window.h"
#include "services/banking/bank_reconciliation_service.h"
#include "services/banking/bank_register_service.h"
#include "services/banking/register_window.h"

namespace velquorn::bank_reconciliation_service {

using models::ReconciliationLine;
using models::WorksheetWindow;
using models::WorksheetWindowRequest;

namespace {

// Joins a line's searched words; no typed search holds it, so a match never spans two words.
constexpr char kWordGap = '\x1f';

// See set_worksheet_ticking: read by every tick, set by tests before their ticks.
std::atomic<std::size_t> most_recent_ticks{WorksheetTicking{}.most_recent_ticks};
std::atomic<std::size_t> most_ticked_lines{WorksheetTicking{}.most_ticked_lines};

// The worksheet's lines as built, shared by every state of it the ticks since have made.
struct Built {
  std::vector<ReconciliationLine> lines;  // in the worksheet's own order
  std::vector<std::string> search_text;   // per line: its searched words, lower-cased
};

// Lines as ticks left them, by place, with their searched words.
using Ticked = std::unordered_map<std::uint32_t, std::pair<ReconciliationLine, std::string>>;

struct Derived {
  models::ReconciliationWorksheet sheet;  // the reconciliation and the foot; its lines are `built`'s
  std::shared_ptr<const Built> built;
  // The lines ticked since the build: the earlier ones shared by every state of the worksheet
  // since they were settled, the latest ones (which stand over those) its own.
  std::shared_ptr<const Ticked> settled = std::make_shared<const Ticked>();
  Ticked recent;
  std::int64_t cleared_count = 0;

  std::size_t size() const { return built->lines.size(); }
  const std::pair<ReconciliationLine, std::string>* ticked(std::uint32_t i) const {
    if (const auto at = recent.find(i); at != recent.end()) return &at->second;
    if (const auto at = settled->find(i); at != settled->end()) return &at->second;
    return nullptr;
  }
  const ReconciliationLine& line(std::uint32_t i) const {
    const auto* t = ticked(i);
    return t ? t->first : built->lines[i];
  }
  const std::string& search_text(std::uint32_t i) const {
    const auto* t = ticked(i);
    return t ? t->second : built->search_text[i];
  }
};

// The one worksheet kept (the last one a screen asked for) with the state of the books it was
// built at. A tick moves the stamp; `follow_tick` moves the kept worksheet with it.
db::KeptResult<std::int64_t, Derived> kept;
std::atomic<std::int64_t> builds{0};

std::string searched_words(const ReconciliationLine& l) {
  std::string text = unicode::to_lower(l.entry_number);
  text += kWordGap;
  text += unicode::to_lower(l.description.value_or(""));
  text += kWordGap;
  return text;
}

Result<std::shared_ptr<const Derived>> derived_worksheet(db::Database& db, std::int64_t reconciliation_id) {
  // The lock is held from the stamp to the read, so the kept worksheet is that of the stamp.
  auto c = db.lock();
  auto stamp = db::books_stamp(c);
  if (!stamp) return fail(stamp.error());
  if (auto found = kept.find(reconciliation_id, *stamp)) return found;
  auto sheet = build_reconciliation_worksheet(db, reconciliation_id);
  if (!sheet) return fail(sheet.error());
  builds.fetch_add(1, std::memory_order_relaxed);
  auto derived = std::make_shared<Derived>();
  auto built = std::make_shared<Built>();
  built->search_text.reserve(sheet->lines.size());
  for (const auto& l : sheet->lines) {
    built->search_text.push_back(searched_words(l));
    if (l.cleared) ++derived->cleared_count;
  }
  built->lines = std::move(sheet->lines);
  sheet->lines.clear();
  derived->built = std::move(built);
  derived->sheet = std::move(*sheet);
  kept.keep(reconciliation_id, *stamp, derived);
  return std::shared_ptr<const Derived>(std::move(derived));
}

constexpr std::string_view kSorts[] = {"date", "entry", "description", "amount", "cleared"};

Status check_request(const WorksheetWindowRequest& r) {
  if (std::ranges::find(kSorts, r.sort) == std::end(kSorts))
    return fail(AppError::validation(fmt::format("Unknown worksheet sort '{}'", unicode::echoed(r.sort))));
  if (r.direction != "asc" && r.direction != "desc")
    return fail(AppError::validation(fmt::format("Unknown sort direction '{}'", unicode::echoed(r.direction))));
  if (auto ok = db::read_window(r.offset, r.limit, {"worksheet window", "lines", kMostWorksheetWindowLines}); !ok)
    return fail(ok.error());
  if (r.search)
    if (auto ok = db::check_search(*r.search); !ok) return ok;
  return {};
}

// Positions (worksheet order) of the lines the request keeps, in its order.
std::vector<std::uint32_t> kept_in_order(const Derived& d, const WorksheetWindowRequest& r) {
  const std::string needle = unicode::to_lower(unicode::trim_white_space(r.search.value_or("")));
  const auto amount = needle.empty() ? std::nullopt : bank_register_service::searched_amount(needle);
  const bool words = !needle.empty() && needle.find(kWordGap) == std::string::npos;

  std::vector<std::uint32_t> order;
  order.reserve(d.size());
  for (std::uint32_t i = 0; i < d.size(); ++i) {
    if (!needle.empty()) {
      const bool said = words && d.search_text(i).find(needle) != std::string::npos;
      // A payment shows as a positive figure, so its search is too.
      const bool costs = amount && money::same_amount(std::abs(d.line(i).amount), *amount);
      if (!said && !costs) continue;
    }
    order.push_back(i);
  }

  const bool ascending = r.direction == "asc";
  if (r.sort == "date") {
    if (!ascending) std::ranges::reverse(order);
    return order;
  }
  // Equal keys keep the worksheet's own order whichever the direction.
  auto sort_by = [&](auto key_of) {
    using Key = decltype(key_of(d.line(0)));
    std::vector<std::pair<Key, std::uint32_t>> keyed;
    keyed.reserve(order.size());
    for (auto i : order) keyed.emplace_back(key_of(d.line(i)), i);
    std::ranges::sort(keyed, [ascending](const auto& a, const auto& b) {
      if (a.first < b.first) return ascending;
      if (b.first < a.first) return !ascending;
      return a.second < b.second;
    });
    for (std::size_t k = 0; k < keyed.size(); ++k) order[k] = keyed[k].second;
  };
  if (r.sort == "entry") sort_by([](const ReconciliationLine& l) { return unicode::to_lower(l.entry_number); });
  else if (r.sort == "description")
    sort_by([](const ReconciliationLine& l) { return unicode::to_lower(l.description.value_or("")); });
  else if (r.sort == "amount") sort_by([](const ReconciliationLine& l) { return l.amount; });
  else sort_by([](const ReconciliationLine& l) { return l.cleared; });
  return order;
}

// A window in the worksheet's own order, unsearched: read from a range of its lines, with no
// worksheet built.
bool by_range(const WorksheetWindowRequest& r) {
  return r.sort == "date" && unicode::trim_white_space(r.search.value_or("")).empty();
}

// Whether the worksheet kept is that of the books now (a window then cuts it instead).
bool kept_now(db::Database& db, std::int64_t reconciliation_id) {
  auto c = db.lock();
  auto stamp = db::books_stamp(c);
  return stamp && kept.find(reconciliation_id, *stamp) != nullptr;
}

}  // namespace

void follow_tick(db::Database& db, std::int64_t reconciliation_id, const db::BooksStamp& before,
                 std::int64_t journal_entry_line_id, const models::ReconciliationTick& tick) {
  auto c = db.lock();
  auto now = db::books_stamp(c);
  // Another connection's commit in between may have changed any line: leave it to a rebuild.
  if (!now || now->connection != before.connection || now->data_version != before.data_version) return;
  auto rec = load_reconciliation(db, reconciliation_id);
  if (!rec) return;
  kept.follow(reconciliation_id, before, *now, [&](const Derived& was) -> std::shared_ptr<const Derived> {
    const auto& lines = was.built->lines;
    // The line keeps its place whatever its ticks: found among the lines as built.
    const auto at = std::ranges::find(lines, journal_entry_line_id, &ReconciliationLine::journal_entry_line_id);
    // The tick's line is in the worksheet exactly when the tick shows it; else the kept one is
    // not this worksheet as the tick saw it.
    if ((at != lines.end()) != tick.line.has_value()) return nullptr;
    auto next = std::make_shared<Derived>(was);
    next->sheet.reconciliation = std::move(*rec);
    if (tick.line) {
      const auto place = static_cast<std::uint32_t>(at - lines.begin());
      if (was.line(place).cleared != tick.line->cleared) next->cleared_count += tick.line->cleared ? 1 : -1;
      next->recent[place] = {*tick.line, searched_words(*tick.line)};
      if (next->recent.size() > most_recent_ticks.load(std::memory_order_relaxed)) {
        auto settled = std::make_shared<Ticked>(*next->settled);
        for (auto& [i, changed] : next->recent) (*settled)[i] = std::move(changed);
        next->recent.clear();
        if (settled->size() > most_ticked_lines.load(std::memory_order_relaxed)) {
          // Folded into a copy of the lines once in many ticks, so no tick copies many of them.
          auto folded = std::make_shared<Built>(*next->built);
          for (auto& [i, changed] : *settled) {
            folded->lines[i] = std::move(changed.first);
            folded->search_text[i] = std::move(changed.second);
          }
          settled->clear();
          next->built = std::move(folded);
        }
        next->settled = std::move(settled);
      }
    }
    next->sheet.cleared_deposits = tick.cleared_deposits;
    next->sheet.cleared_payments = tick.cleared_payments;
    next->sheet.cleared_balance = tick.cleared_balance;
    next->sheet.difference = tick.difference;
    next->sheet.book_balance = tick.book_balance;
    return next;
  });
}

void set_worksheet_ticking(const WorksheetTicking& ticking) {
  most_recent_ticks.store(ticking.most_recent_ticks, std::memory_order_relaxed);
  most_ticked_lines.store(ticking.most_ticked_lines, std::memory_order_relaxed);
}

std::int64_t worksheet_builds() { return builds.load(std::memory_order_relaxed); }

Result<WorksheetWindow> worksheet_window(db::Database& db, std::int64_t reconciliation_id,
                                         const WorksheetWindowRequest& request) {
  if (auto ok = check_request(request); !ok) return fail(ok.error());
  if (by_range(request) && !kept_now(db, reconciliation_id)) {
    auto read = read_worksheet_stretch(db, reconciliation_id, request.offset, request.limit,
                                       request.direction == "desc");
    if (!read) return fail(read.error());
    WorksheetWindow w;
    w.reconciliation = std::move(read->reconciliation);
    w.total = read->total;
    w.matched = read->total;
    w.offset = request.offset;
    w.cleared_count = read->foot.cleared_count;
    w.uncleared_count = w.total - w.cleared_count;
    w.cleared_deposits = read->foot.cleared_deposits;
    w.cleared_payments = read->foot.cleared_payments;
    w.cleared_balance = read->foot.cleared_balance;
    w.difference = read->foot.difference;
    w.book_balance = read->foot.book_balance;
    w.lines = std::move(read->lines);
    return w;
  }
  auto derived = derived_worksheet(db, reconciliation_id);
  if (!derived) return fail(derived.error());
  const Derived& d = **derived;
  const auto order = kept_in_order(d, request);

  WorksheetWindow w;
  w.reconciliation = d.sheet.reconciliation;
  w.total = static_cast<std::int64_t>(d.size());
  w.matched = static_cast<std::int64_t>(order.size());
  w.offset = request.offset;
  w.cleared_count = d.cleared_count;
  w.uncleared_count = w.total - d.cleared_count;
  w.cleared_deposits = d.sheet.cleared_deposits;
  w.cleared_payments = d.sheet.cleared_payments;
  w.cleared_balance = d.sheet.cleared_balance;
  w.difference = d.sheet.difference;
  w.book_balance = d.sheet.book_balance;
  const db::RowStretch stretch{request.offset, request.limit};
  const auto first = static_cast<std::size_t>(stretch.first_of(w.matched));
  const auto last = static_cast<std::size_t>(stretch.last_of(w.matched));
  w.lines.reserve(last - first);
  for (std::size_t k = first; k < last; ++k) w.lines.push_back(d.line(order[k]));
  return w;
}

}  // namespace velquorn::bank_reconciliation_service
