#include "services/reports/general_ledger_window.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "db/books_stamp.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "db/row_window.h"
#include "models/json_io.h"

namespace velquorn::report_service {

namespace {

// The report's outline and where each account's rows start (its heading), with the lines of each
// account a window has read so far (its first lines, or all of them), so that scrolling back and
// forth reads each account at most twice.
struct Laid {
  GeneralLedgerOutline outline;
  bool collapse = false;
  std::vector<std::int64_t> first_row;  // one more than the accounts: the total at the end
  mutable std::mutex mutex;
  mutable std::unordered_map<std::size_t, std::shared_ptr<const GeneralLedgerAccount>> read;
};

using Request = std::tuple<std::string, std::string, std::optional<std::int64_t>, bool>;
db::KeptResult<Request, Laid> kept;

// The caller holds the connection from the stamp until its rows are read.
Result<std::shared_ptr<const Laid>> laid_out(db::Database& db, db::Connection& c, const Request& request) {
  auto stamp = db::books_stamp(c);
  if (!stamp) return fail(stamp.error());
  if (auto found = kept.find(request, *stamp)) return found;
  const auto& [start, end, account_id, collapse] = request;
  auto outline = general_ledger_outline(db, start, end, account_id, collapse);
  if (!outline) return fail(outline.error());
  auto laid = std::make_shared<Laid>();
  laid->outline = std::move(*outline);
  laid->collapse = collapse;
  std::int64_t row = 0;
  for (const auto& a : laid->outline.accounts) {
    laid->first_row.push_back(row);
    row += a.shown_lines + 3;  // the heading, the opening and the closing around the lines
  }
  laid->first_row.push_back(row);
  kept.keep(request, *stamp, laid);
  return std::shared_ptr<const Laid>(std::move(laid));
}

// Some of an account's lines and which of its lines the first of them is (0 its first).
struct AccountLines {
  std::shared_ptr<const GeneralLedgerAccount> read;
  std::int64_t first = 0;
};

// The account's lines `from` to `needed` at least. A window near the top of an account reads its
// lines from the first through the `needed`th alone (the first window of a long period reads no
// more lines than it shows), and a window further down all of them, either kept for the windows
// after; a window deep in an account too long for that, away from the lines kept, reads its own
// stretch, from the day its first line is on, and keeps nothing.
Result<AccountLines> account_lines(db::Database& db, const Laid& l, std::size_t a, std::int64_t from,
                                   std::int64_t needed) {
  std::lock_guard g(l.mutex);
  const GeneralLedgerOutlineAccount& account = l.outline.accounts[a];
  needed = std::min(needed, account.shown_lines);
  const auto kept = l.read.find(a);
  if (kept != l.read.end() && static_cast<std::int64_t>(kept->second->entries.size()) >= needed)
    return AccountLines{kept->second, 0};
  // A window that goes on from the lines kept (a reader scrolling on, or a print reading every
  // row) reads them all once, for the windows after it.
  const bool goes_on = kept != l.read.end() && static_cast<std::int64_t>(kept->second->entries.size()) >= from;
  if (!goes_on && needed > kMostLedgerRows && account.shown_lines > kMostLedgerRows) {
    auto stretch = general_ledger_account_stretch(db, l.outline, account, from, needed - from);
    if (!stretch) return fail(stretch.error());
    if (*stretch && static_cast<std::int64_t>((*stretch)->entries.size()) == needed - from)
      return AccountLines{std::make_shared<const GeneralLedgerAccount>(std::move(**stretch)), from};
  }
  std::shared_ptr<const GeneralLedgerAccount> kept_account;
  if (needed < account.shown_lines && needed <= kMostLedgerRows) {
    auto first = general_ledger_account(db, l.outline, account, l.collapse, needed);
    if (!first) return fail(first.error());
    if (static_cast<std::int64_t>(first->entries.size()) >= needed)
      kept_account = std::make_shared<const GeneralLedgerAccount>(std::move(*first));
  }
  if (!kept_account) {
    auto read = general_ledger_account(db, l.outline, account, l.collapse);
    if (!read) return fail(read.error());
    kept_account = std::make_shared<const GeneralLedgerAccount>(std::move(*read));
  }
  l.read[a] = kept_account;
  return AccountLines{kept_account, 0};
}

}  // namespace

Result<GeneralLedgerWindow> general_ledger_window(db::Database& db, std::string_view start,
                                                  std::string_view end,
                                                  std::optional<std::int64_t> account_id,
                                                  bool collapse_reversals, const RowWindow& window) {
  auto stretch = db::read_window(window.offset, window.limit, {"window", "rows", kMostLedgerRows});
  if (!stretch) return fail(stretch.error());
  auto c = db.lock();  // from the stamp to the last line read
  auto laid = laid_out(db, c, Request{std::string(start), std::string(end), account_id, collapse_reversals});
  if (!laid) return fail(laid.error());
  const Laid& l = **laid;
  GeneralLedgerWindow w;
  w.start_date = l.outline.start_date;
  w.end_date = l.outline.end_date;
  w.total_rows = l.first_row.back();
  w.offset = window.offset;
  const std::int64_t first = stretch->first_of(w.total_rows);
  const std::int64_t last = stretch->last_of(w.total_rows);
  w.rows.reserve(static_cast<std::size_t>(std::max<std::int64_t>(last - first, 0)));
  // The account holding the first row, then each account the stretch reaches.
  auto from = std::upper_bound(l.first_row.begin(), l.first_row.end(), first);
  for (auto a = static_cast<std::size_t>(from - l.first_row.begin()) - 1;
       first < last && a < l.outline.accounts.size() && l.first_row[a] < last; ++a) {
    const GeneralLedgerOutlineAccount& account = l.outline.accounts[a];
    const std::int64_t heading = l.first_row[a];
    const std::int64_t closing = l.first_row[a + 1] - 1;
    const std::int64_t lo = std::max(first, heading);
    const std::int64_t hi = std::min(last, closing + 1);
    // Its lines are read only when the stretch shows one of them.
    AccountLines lines;
    if (lo < closing && hi > heading + 2) {
      auto read = account_lines(db, l, a, std::max<std::int64_t>(lo - heading - 2, 0), hi - heading - 2);
      if (!read) return fail(read.error());
      lines = std::move(*read);
    }
    for (std::int64_t k = lo; k < hi; ++k) {
      GeneralLedgerRow row;
      row.account_number = account.account_number;
      row.account_name = account.account_name;
      if (k == heading) {
        row.kind = "account";
      } else if (k == heading + 1) {
        row.kind = "opening";
        row.balance = db::amount_of(account.opening_cents);
      } else if (k == closing) {
        row.kind = "closing";
        row.balance = db::amount_of(account.closing_cents);
      } else {
        const std::int64_t e = k - heading - 2 - lines.first;
        if (e < 0 || e >= static_cast<std::int64_t>(lines.read->entries.size()))
          return fail(AppError::other("The general ledger's lines changed while it was read"));
        row.kind = "entry";
        row.entry = lines.read->entries[static_cast<std::size_t>(e)];
      }
      w.rows.push_back(std::move(row));
    }
  }
  return w;
}

}  // namespace velquorn::report_service
