#include "services/banking/register_search_window.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "db/register_payees.h"
#include "models/row_read.h"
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

// What a search looks for, as the kept register tests each line: the search lower-cased among
// the words (unless it holds the gap between them, which no word does), the accounts whose name
// holds it (a category kept as its account's id), and an amount where it reads as one.
struct Sought {
  std::optional<std::string> words;
  std::string categories = "[]";  // the accounts' ids, as a JSON array
  std::optional<double> amount;
  std::optional<std::int64_t> amount_cents;
};

Result<Sought> sought(db::Connection& c, std::string_view search) {
  Sought s;
  const std::string needle = unicode::to_lower(unicode::trim_white_space(search));
  s.amount = searched_amount(needle);
  if (s.amount) s.amount_cents = db::line_cents(*s.amount);
  if (needle.find(db::kRegisterWordGap) != std::string::npos) return s;
  s.words = needle;
  std::vector<std::int64_t> ids;
  auto walked = db::query_each(c, "SELECT id, name FROM accounts", [&](const db::Statement& row) -> Status {
    std::int64_t id = 0;
    std::optional<std::string> name;
    VQ_READ(id, models::rows::int64(row, 0));
    VQ_READ(name, models::rows::opt_text(row, 1));
    if (name && unicode::to_lower(*name).find(needle) != std::string::npos) ids.push_back(id);
    return {};
  });
  if (!walked) return fail(walked.error());
  s.categories = db::id_list(ids);
  return s;
}

// The line and its entry, which a filter tests: joined to each row after the row's own tests, the
// rows kept the outer walk.
constexpr std::string_view kSearchLineAndEntry =
    " CROSS JOIN journal_entry_lines jel ON jel.id = p.line_id CROSS JOIN journal_entries je "
    "ON je.id = jel.journal_entry_id";

// A row the search keeps: its words hold the search (?4, bytes), its category is one of the
// accounts named (?5), or its payment or deposit is the amount (?7). The amount is first sought
// among the kept cents (?6, the amount's): two amounts within half a cent have cents at most one
// apart, so only those rows have their line read for the test on its amounts as they are stored.
constexpr std::string_view kSearched =
    " AND (instr(p.words, ?4) > 0 OR p.category_account IN (SELECT value FROM json_each(?5)) OR "
    "((abs(p.credit_cents - ?6) <= 1 OR abs(p.net_cents + p.credit_cents - ?6) <= 1) AND EXISTS (SELECT 1 FROM "
    "journal_entry_lines x WHERE x.id = p.line_id AND (abs(COALESCE(x.credit_amount, 0) - ?7) < 0.005 OR "
    "abs(COALESCE(x.debit_amount, 0) - ?7) < 0.005))))";

// A line of a voided entry: counted, but left out of the totals.
constexpr std::string_view kVoided =
    "p.entry_id IN (SELECT reverses_entry_id FROM journal_entries WHERE reverses_entry_id IS NOT NULL)";

bool date_given(const std::optional<std::string>& date) { return date && !date->empty(); }

// The rows the request keeps: the account's (?1), between its dates (?8 and ?9, each only when
// given, so that a bound left out leaves SQLite free to walk the rows by another index), searched,
// under its filter.
std::string kept_rows(const RegisterWindowRequest& r) {
  const std::string filter = shown_filter(r.show);
  std::string rows = "perf_register_payees p";
  if (!filter.empty()) rows += kSearchLineAndEntry;
  // Without dates every row of the account is met: the table read through in its own order costs
  // less than the day index with a step into the table for each row.
  rows += date_given(r.from) || date_given(r.to) ? " WHERE p.account_id = ?1" : " WHERE +p.account_id = ?1";
  if (date_given(r.from)) rows += " AND p.entry_date >= ?8";
  if (date_given(r.to)) rows += " AND p.entry_date <= ?9";
  return rows + std::string(kSearched) + filter;
}

// `sql` over the kept rows prepared with what they are kept by bound.
Result<db::Statement> searched_statement(db::Connection& c, const std::string& sql, std::int64_t ledger,
                               const RegisterWindowRequest& r, const Sought& s) {
  auto st = c.prepare(sql);
  if (!st) return fail(std::move(st.error()));
  st->bind(1, ledger);
  if (s.words) st->bind(4, db::Blob{*s.words});
  else st->bind(4, nullptr);
  st->bind(5, s.categories);
  st->bind(6, s.amount_cents);
  st->bind(7, s.amount);
  if (date_given(r.from)) st->bind(8, *r.from);
  if (date_given(r.to)) st->bind(9, *r.to);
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

// The first `keep` matched lines of the window's order, held as the rows go by (a heap whose top
// is the last of them kept), so that a search many lines match holds no more than the window and
// what is above it: by date either way, or by payee either way with a payee's lines newest first.
class WindowLines {
 public:
  WindowLines(bool by_payee, bool ascending, std::size_t keep) : before_{by_payee, ascending}, keep_(keep) {}

  void offer(Place&& p) {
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

}  // namespace

Result<ShownLines> searched_lines(db::Connection& c, std::int64_t ledger, const RegisterWindowRequest& r) {
  auto s = sought(c, *r.search);
  if (!s) return fail(s.error());
  // One walk of the account's rows, each tested as it is met, its line and entry read only where a
  // filter asks: the matched lines are counted and summed as they come, and those of the window
  // kept.
  auto walk = searched_statement(
      c,
      fmt::format("SELECT p.line_id, CASE WHEN {0} THEN 0 ELSE p.net_cents + p.credit_cents END, "
                  "CASE WHEN {0} THEN 0 ELSE p.credit_cents END, p.entry_date, p.entry_id, p.line_order, p.payee "
                  "FROM {1}",
                  kVoided, kept_rows(r)),
      ledger, r, *s);
  if (!walk) return fail(walk.error());
  const auto offset = static_cast<std::size_t>(r.offset);
  const bool by_payee = r.sort == "payee";
  WindowLines window(by_payee, r.direction == "asc", offset + static_cast<std::size_t>(r.limit));
  ShownLines out;
  auto walked = db::each_row(*walk, [&](const db::Statement& row) -> Status {
    std::int64_t deposit = 0;
    std::int64_t payment = 0;
    VQ_READ(deposit, models::rows::int64(row, 1));
    VQ_READ(payment, models::rows::int64(row, 2));
    out.deposits += deposit;
    out.payments += payment;
    ++out.matched;
    Place p;
    VQ_READ(p.line_id, models::rows::int64(row, 0));
    VQ_READ(p.date, models::rows::opt_text(row, 3));
    VQ_READ(p.entry, models::rows::int64(row, 4));
    VQ_READ(p.line_order, models::rows::opt_int64(row, 5));
    if (by_payee) VQ_READ(p.payee, models::rows::text(row, 6));
    window.offer(std::move(p));
    return {};
  });
  if (!walked) return fail(walked.error());
  out.ids = window.ids_from(offset);
  return out;
}

}  // namespace velquorn::bank_register_service
