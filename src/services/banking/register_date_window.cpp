#include "services/banking/register_date_window.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/text.h"
#include "db/books_stamp.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "db/totals_build_steps.h"
#include "db/all_rows.h"
#include "db/one_row.h"
#include "db/register_payees.h"
#include "db/row_window.h"
#include "models/row_read.h"
#include "services/banking/bank_account_service.h"
#include "services/banking/register_kept.h"
#include "services/banking/register_listing.h"
#include "services/banking/register_payee_window.h"
#include "services/banking/register_search_window.h"
#include "services/banking/register_shown_window.h"

namespace velquorn::bank_register_service {

using models::RegisterLine;
using models::RegisterWindow;
using models::RegisterWindowRequest;

bool date_window(const RegisterWindowRequest& r) {
  return r.sort == "date" && r.show == "all" && unicode::trim_white_space(r.search.value_or("")).empty() &&
         r.from.value_or("").empty() && r.to.value_or("").empty();
}

namespace {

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

// The day, within `month`, that holds the line `skip` lines into the month in the window's
// direction, and how many of that day's lines come before it: from the kept line counts of the
// account's days, read for that month alone. None when they are not kept (while the totals are
// being built) or do not reach that far.
std::optional<std::pair<std::string, std::int64_t>> seek_day(db::Connection& c, std::int64_t ledger,
                                                            const std::string& month, std::int64_t skip,
                                                            bool ascending) {
  if (!db::month_totals_ready(c)) return std::nullopt;
  std::string next = month;
  ++next.back();
  // The days come first in the key, so one month's days of every account are read and the
  // account's kept: a month of days, not the account's lines.
  const std::string sql = std::string("SELECT day, lines FROM perf_account_day_lines WHERE day >= ?2 AND day < ?3 "
                                      "AND account_id = ?1 AND lines <> 0 ORDER BY day") +
                          (ascending ? "" : " DESC");
  std::optional<std::pair<std::string, std::int64_t>> found;
  auto walked = db::query_each(
      c, sql,
      [&](const db::Statement& row) -> Status {
        if (found) return {};
        std::string day;
        std::int64_t n = 0;
        VQ_READ(day, models::rows::text(row, 0));
        VQ_READ(n, models::rows::int64(row, 1));
        if (skip < n) found = std::pair{std::move(day), skip};
        else skip -= n;
        return {};
      },
      ledger, month, next);
  if (!walked) return std::nullopt;
  return found;
}

// The line ids of the request's window, in its order: the walk starts at the day holding the
// window's first line (its month found from the month counts when the window is deep, then the
// day from the counts of that month's days) and steps through the entries by date, or, for an
// account with few lines among many entries, sorts the account's own lines past that edge;
// whichever reads fewer rows. The edge is a key of the date index, so a window far down reads
// about the lines of its own days, not those above it.
Result<std::vector<std::int64_t>> date_window_ids(db::Connection& c, std::int64_t bank_account_id, std::int64_t ledger,
                                                  std::int64_t total, const RegisterWindowRequest& r) {
  const bool ascending = r.direction == "asc";
  std::int64_t skip = r.offset;
  std::optional<std::string> edge;  // the walk's first date bound: from this month on (or before the next)
  bool whole_day = false;           // the edge is a whole date, where the walk starts (or ends) exactly
  if (r.offset >= kept_register::making().seek_from_lines) {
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
    if (auto day = seek_day(c, ledger, *edge, skip, ascending)) {
      edge = std::move(day->first);
      skip = day->second;
      whole_day = true;
    }
  }
  auto entries = journal_entry_count(c);
  if (!entries) return fail(entries.error());
  // The walk by date reads about (skip + limit) x entries / lines entries; the sort reads every
  // line of the account. Either reads the same rows in the same order, so the count only picks
  // the cheaper one. The "+" keeps the account's index out of the walk by date.
  const bool by_date = static_cast<double>(db::window_end(skip, r.limit)) * static_cast<double>(*entries) <
                       static_cast<double>(total) * static_cast<double>(total);
  std::string bound;
  if (edge && whole_day) {
    bound = ascending ? " AND je.entry_date >= ?4" : " AND je.entry_date <= ?4";
  } else if (edge) {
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

}  // namespace

namespace {

// The window of the lines `picked` names, with the checks waiting to print (filters do not apply
// to them), all read under the caller's lock.
Result<std::optional<RegisterWindow>> finish_window(db::Database& db, db::Connection& c, std::int64_t bank_account_id,
                                     std::int64_t ledger, const RegisterWindowRequest& r, std::int64_t total,
                                     ShownLines picked) {
  auto waiting = db::query_all(
      c,
      // From the few entries waiting to print, not from every line of the account.
      "SELECT jel.id FROM bank_register_details d "
      "CROSS JOIN journal_entries je ON je.id = d.journal_entry_id AND je.source_type = 'bank_register' "
      "CROSS JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id "
      "WHERE d.to_print = 1 AND +jel.account_id = ?1",
      [](const db::Statement& st) { return st.get_int64(0); }, ledger);
  if (!waiting) return fail(waiting.error());
  // Read newest first whatever the order asked; the ids say the window's own order.
  auto read = balanced_register_lines_by_id(db, bank_account_id, picked.ids);
  if (!read) return fail(read.error());
  auto checks = register_lines_by_id(db, bank_account_id, *waiting);
  if (!checks) return fail(checks.error());

  RegisterWindow w;
  w.total = total;
  w.matched = picked.matched;
  w.offset = r.offset;
  w.payments = db::amount_of(picked.payments);
  w.deposits = db::amount_of(picked.deposits);
  if (!read->empty()) {
    // The oldest line of the window is the last one read (newest first); before it stands its
    // balance less its own effect.
    const RegisterLine& oldest = read->back().second;
    w.opening_balance = db::amount_of(db::line_cents(oldest.balance).value_or(0) -
                                      db::line_cents(oldest.deposit).value_or(0) +
                                      db::line_cents(oldest.payment).value_or(0));
  }
  if (r.sort == "payee") {
    // Put in the ids' order, which is not the register's.
    std::unordered_map<std::int64_t, RegisterLine*> by_id;
    for (auto& [id, line] : *read) by_id.emplace(id, &line);
    w.lines.reserve(picked.ids.size());
    for (const auto id : picked.ids) {
      const auto found = by_id.find(id);
      if (found == by_id.end()) return fail(AppError::other(fmt::format("Register line {} was not found", id)));
      w.lines.push_back(std::move(*found->second));
    }
  } else {
    if (r.direction == "asc") std::ranges::reverse(*read);
    for (auto& [id, line] : *read) w.lines.push_back(std::move(line));
  }
  for (auto it = checks->rbegin(); it != checks->rend(); ++it)
    if (kept_register::waits_to_print(*it)) w.checks_to_print.push_back(std::move(*it));
  return std::optional<RegisterWindow>{std::move(w)};
}

}  // namespace

Result<std::optional<RegisterWindow>> window_by_date(db::Database& db, std::int64_t bank_account_id,
                                                    const RegisterWindowRequest& r) {
  auto ledger = bank_account_service::resolve_bank_ledger_account(db, bank_account_id);
  if (!ledger) return fail(ledger.error());
  // One lock throughout: the figures and the lines are of one state of the books.
  auto c = db.lock();
  if (searched_window(r)) {
    // Read from the kept rows while they stand for every line, or beside another connection's
    // commit that the file's triggers noted, or while they are built in steps those made so far
    // beside the account's lines still to be made afresh; when the rows cannot be read, or when
    // the lines to be made afresh for a window are too many, the register kept answers. It
    // answers too while the rows are built if it is kept already (its screen's first window has
    // it made) and the window is in date order: it tests its lines for less than those lines
    // cost made afresh, where in payee order its first sort by payee would cost more.
    KeptBeside beside;
    if (const auto rows = db::register_payee_rows(c)) {
      beside.noted = *rows != "perf_register_payees";
    } else {
      const auto building = db::register_payees_being_built(c);
      if (!building || (r.sort == "date" && kept_register::kept_now(db, bank_account_id)))
        return std::optional<RegisterWindow>{};
      beside = {.noted = building->noted, .built_below = building->from_line};
    }
    auto total = count_register_lines(db, bank_account_id);
    if (!total) return fail(total.error());
    auto picked = searched_lines(c, *ledger, r, *total, beside);
    if (!picked) return fail(picked.error());
    if (!*picked) return std::optional<RegisterWindow>{};
    return finish_window(db, c, bank_account_id, *ledger, r, *total, std::move(**picked));
  }
  // Another connection's commit since the caller found the kept payees readable leaves the
  // register's lines to answer.
  std::optional<std::string> payee_rows;
  if (payee_window(r) || shown_payee_window(r)) {
    payee_rows = db::register_payee_rows(c);
    if (!payee_rows) return std::optional<RegisterWindow>{};
  }
  auto total = count_register_lines(db, bank_account_id);
  if (!total) return fail(total.error());
  if (!date_window(r) && !payee_window(r)) {
    // A filter or dates: the window's lines and what they match from the filter's month figures.
    // A window in payee order takes its count and totals from the same filter and dates' window
    // in date order, its lines from the kept payees.
    RegisterWindowRequest figures = r;
    if (shown_payee_window(r)) {
      figures.sort = "date";
      figures.offset = 0;
      figures.limit = 1;
    }
    auto picked = shown_lines(c, *ledger, figures);
    if (!picked) return fail(picked.error());
    if (shown_payee_window(r)) {
      auto ids = payee_window_ids(c, *ledger, r, *payee_rows, picked->matched);
      if (!ids) return fail(ids.error());
      picked->ids = std::move(*ids);
    }
    return finish_window(db, c, bank_account_id, *ledger, r, *total, std::move(*picked));
  }
  ShownLines picked;
  picked.matched = *total;
  auto shown = payee_window(r) ? payee_window_ids(c, *ledger, r, *payee_rows, *total)
                               : date_window_ids(c, bank_account_id, *ledger, *total, r);
  if (!shown) return fail(shown.error());
  picked.ids = std::move(*shown);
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
        VQ_READ(picked.deposits, models::rows::int64(st, 0));
        VQ_READ(picked.payments, models::rows::int64(st, 1));
        return {};
      },
      *ledger);
  if (!summed) return fail(summed.error());
  // The reversed entries are few: each is found from the index of reversals and its lines by
  // their entry, not by walking every line of the account (the "+" keeps its index out).
  auto voided = db::query_each(
      c,
      "SELECT jel.debit_amount, jel.credit_amount FROM "
      "(SELECT DISTINCT reverses_entry_id AS id FROM journal_entries WHERE reverses_entry_id IS NOT NULL) v "
      "CROSS JOIN journal_entries je ON je.id = v.id "
      "CROSS JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id WHERE +jel.account_id = ?1",
      [&](const db::Statement& st) -> Status {
        double debit = 0;
        double credit = 0;
        VQ_READ(debit, models::rows::amount_or(st, 0, 0));
        VQ_READ(credit, models::rows::amount_or(st, 1, 0));
        picked.deposits -= db::line_cents(debit).value_or(0);
        picked.payments -= db::line_cents(credit).value_or(0);
        return {};
      },
      *ledger);
  if (!voided) return fail(voided.error());
  return finish_window(db, c, bank_account_id, *ledger, r, *total, std::move(picked));
}

}  // namespace velquorn::bank_register_service
