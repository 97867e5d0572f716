#include "services/banking/register_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "common/money.h"
#include "common/text.h"
#include "db/books_stamp.h"
#include "db/database.h"
#include "db/list_search.h"
#include "db/month_balances.h"
#include "db/register_payees.h"
#include "db/row_window.h"
#include "services/banking/register_date_window.h"
#include "services/banking/register_kept.h"
#include "services/banking/register_listing.h"
#include "services/banking/register_payee_window.h"
#include "services/banking/register_search_window.h"
#include "services/banking/register_shown_window.h"

namespace velquorn::bank_register_service {

using models::RegisterLine;
using models::RegisterWindow;
using models::RegisterWindowRequest;

namespace {

using kept_register::ColumnOrder;
using kept_register::Derived;
using kept_register::kKeyedSorts;
using kept_register::kWordGap;
using kept_register::LineFacts;
using kept_register::Word;
using kept_register::kCategory;
using kept_register::kMemo;
using kept_register::kPayee;

bool shown_by(const LineFacts& l, std::string_view show) {
  if (show == "payments") return l.payment > 0;
  if (show == "deposits") return l.deposit > 0;
  if (show == "checks") return l.check_entry || (l.has_reference && l.payment > 0);
  if (show == "uncleared") return !l.cleared;
  if (show == "to_print") return l.to_print;
  if (show == "written") return l.written_entry && l.payment > 0;
  return true;
}

Status check_request(const RegisterWindowRequest& r) {
  if (r.sort != "date" && std::ranges::find(kKeyedSorts, r.sort) == std::end(kKeyedSorts))
    return fail(AppError::validation(fmt::format("Unknown register sort '{}'", unicode::echoed(r.sort))));
  if (r.direction != "asc" && r.direction != "desc")
    return fail(AppError::validation(fmt::format("Unknown sort direction '{}'", unicode::echoed(r.direction))));
  if (std::ranges::find(kRegisterShows, r.show) == std::end(kRegisterShows))
    return fail(AppError::validation(fmt::format("Unknown register filter '{}'", unicode::echoed(r.show))));
  if (auto ok = db::read_window(r.offset, r.limit, {"register window", "lines", kMostWindowLines}); !ok)
    return fail(ok.error());
  if (r.search)
    if (auto ok = db::check_search(*r.search); !ok) return ok;
  return {};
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

// The Num column as a number: the reference when it reads as one, else 0. Read from the
// lower-cased word, which reads as the same number: no other letter lowers to one a number holds.
double num_of(std::string_view reference) {
  const std::string t(unicode::trim_white_space(reference));
  if (t.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && std::isfinite(v) ? v : 0;
}

// The words compare as the lower-cased texts they were made from.
ColumnOrder make_order(const Derived& d, std::string_view sort) {
  const std::size_t n = d.lines.size();
  if (sort == "num") return order_by(n, [&](std::uint32_t i) { return num_of(d.word(i, kept_register::kReference)); });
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

Result<RegisterWindow> register_window(db::Database& db, std::int64_t bank_account_id,
                                       const RegisterWindowRequest& request) {
  if (auto ok = check_request(request); !ok) return fail(ok.error());
  // A search is read from the kept payees' words, in date or payee order, beside the rows of the
  // lines another connection's commit left noted, unless the register is kept at the books' state
  // now (a long one is made behind its screen's first rows) and the order is by date: testing its
  // lines in memory costs a small part of testing every kept row in SQL, while in payee order its
  // first sort by payee would cost more, and a register not kept would be a whole build. One still
  // being made is not waited for: on a loaded machine its making took longer than the SQL. While
  // the rows are being built (or the noted lines are many) the window by date answers nothing and
  // the kept register answers.
  if (searched_window(request) && !(request.sort == "date" && kept_register::kept_now(db, bank_account_id))) {
    auto w = window_by_date(db, bank_account_id, request);
    if (!w) return fail(w.error());
    if (*w) return std::move(**w);
  }
  // The kept payees answer a payee order from an index range, kept register or not (its order
  // by payee would be a sort of every line the first time).
  if (payee_window(request) || shown_payee_window(request)) {
    bool kept = false;
    {
      auto c = db.lock();
      kept = db::register_payee_rows(c).has_value();
    }
    if (kept) {
      auto w = window_by_date(db, bank_account_id, request);
      if (!w) return fail(w.error());
      if (*w) return std::move(**w);
    }
  }
  if ((date_window(request) || shown_window(request)) && !kept_register::kept_now(db, bank_account_id)) {
    auto w = window_by_date(db, bank_account_id, request);
    if (!w) return fail(w.error());
    if (*w) {
      // Sorts and searches still read the register kept: a screen opened on a long one has it
      // made behind its first rows (a filtered window, as the check writer asks, makes none).
      if (date_window(request) && request.offset == 0 && (*w)->total >= kept_register::making().warm_from_lines)
        kept_register::warm(db, bank_account_id, (*w)->total);
      return std::move(**w);
    }
  }
  auto made = kept_register::derived_register(db, bank_account_id);
  if (!made) return fail(made.error());
  // The kept register says which lines the window shows; they are read by their ids at the state
  // of the books it was derived at, under one lock. A write since it was made (rare: it was made
  // a moment ago) has it read again here.
  auto c = db.lock();
  auto stamp = db::books_stamp(c);
  if (!stamp) return fail(stamp.error());
  std::shared_ptr<const Derived> derived = kept_register::kept_at(bank_account_id, *stamp);
  if (derived != *made && !c.in_transaction()) {
    if (!derived) {
      auto again = kept_register::read_here(db, bank_account_id, *stamp);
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

  const db::RowStretch stretch{request.offset, request.limit};
  const auto first = static_cast<std::size_t>(stretch.first_of(w.matched));
  const auto last = static_cast<std::size_t>(stretch.last_of(w.matched));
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
