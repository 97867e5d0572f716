// The custom transaction report: every journal line of a period, read whole or written as it is
// read.
// Each body reads under one hold of the database lock so its figures come from one state of the
// books, and sorts and totals after the reads. Nothing here writes.
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <ranges>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/dates.h"
#include "common/json_writer.h"
#include "common/money.h"
#include "common/reply_outlet.h"
#include "db/all_rows.h"
#include "db/books_stamp.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "db/row_window.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "db/month_balances.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/custom_transaction_window.h"
#include "services/reports/report_service.h"

namespace velquorn::report_service {

namespace {

using namespace models::rows;

}  // namespace


// A row written field by field: hundreds of thousands of them make one reply, and a tree for
// each would cost more than reading it.

namespace {

enum class TransactionGrouping { None, Month, Account };

TransactionGrouping grouping_of(const std::optional<std::string>& group_by) {
  return group_by == "month" ? TransactionGrouping::Month : group_by == "account" ? TransactionGrouping::Account : TransactionGrouping::None;
}

// Where a walk of the report's lines starts: the first line of an entry, `within` lines into it.
struct TransactionWalkFrom {
  std::string entry_date;
  std::int64_t entry_id = 0;
  std::int64_t within = 0;
};

// The report's lines in its order (the line's id last, so that lines of one entry with the same
// order fall the same way in every read), from `from` on when given. A walk from a line of the
// whole books goes by the entries' date index, so that stopping early reads only as far as it
// went; one account's lines are found by the account's index and ordered, as for the whole report.
db::ParamQuery report_query(std::string_view start, std::string_view end, std::optional<std::int64_t> account_id,
                            const std::optional<std::string>& source_type, const TransactionWalkFrom* from) {
  const bool by_date = from && !account_id;
  // A missing or empty source word reads as "manual", in the filter as in the rows.
  db::ParamQuery q;
  q.sql =
      "SELECT je.entry_date, a.account_number, a.name, "
      "COALESCE(NULLIF(l.description, ''), NULLIF(je.description, ''), ''), "
      "COALESCE(NULLIF(je.source_type, ''), 'manual'), l.debit_amount, l.credit_amount, cl.name, je.id "
      "FROM journal_entries je ";
  q.sql += by_date ? "CROSS JOIN" : "JOIN";
  q.sql +=
      " journal_entry_lines l ON l.journal_entry_id = je.id "
      "JOIN accounts a ON a.id = l.account_id LEFT JOIN classes cl ON cl.id = l.class_id";
  q.add(" WHERE je.entry_date >= ?", std::string(start));
  q.add(" AND je.entry_date <= ?", std::string(end));
  if (account_id) q.add(" AND l.account_id = ?", *account_id);
  if (source_type && !source_type->empty()) {
    q.add(" AND COALESCE(NULLIF(je.source_type, ''), 'manual') = ?", *source_type);
  }
  if (from) {
    q.add(" AND je.entry_date >= ?", from->entry_date);
    q.add(" AND (je.entry_date > ?", from->entry_date);
    q.add(" OR je.id >= ?)", from->entry_id);
  }
  q.sql += " ORDER BY je.entry_date, je.id, l.line_order, l.id";
  return q;
}

// Reads the row the statement stands on (the columns of report_query) into `row`, its label
// included; `entry_id` is the line's entry.
Status read_row(const db::Statement& s, TransactionGrouping grouping, CustomTransactionRow& row, std::int64_t& entry_id) {
  VQ_READ(row.entry_date, text(s, 0));
  VQ_READ(row.account_number, text(s, 1));
  VQ_READ(row.account_name, text(s, 2));
  VQ_READ(row.description, text(s, 3));
  VQ_READ(row.source_type, text(s, 4));
  VQ_READ(row.debit, amount(s, 5));
  VQ_READ(row.credit, amount(s, 6));
  VQ_READ(row.class_name, opt_text(s, 7));
  VQ_READ(entry_id, int64(s, 8));
  row.group.clear();
  if (grouping == TransactionGrouping::Month) row.group = row.entry_date.substr(0, 7);
  if (grouping == TransactionGrouping::Account) row.group = row.account_number + " " + row.account_name;
  return {};
}

// Sums of lines in whole cents, as the totals kept by day hold them: a report's figures are the
// same whether its lines were read or its days, and come to the cent whatever the order added.
struct CentSums {
  std::int64_t debit_cents = 0;
  std::int64_t credit_cents = 0;
  void add(const CustomTransactionRow& row) {
    debit_cents += db::line_cents(row.debit).value_or(0);
    credit_cents += db::line_cents(row.credit).value_or(0);
  }
  void add(const CentSums& other) {
    debit_cents += other.debit_cents;
    credit_cents += other.credit_cents;
  }
  double debit() const { return db::amount_of(debit_cents); }
  double credit() const { return db::amount_of(credit_cents); }
};

// Hands each line of the period to `visit` as its row, in the report's order, under the lock;
// one row is filled again for every line. A failure of `visit` ends the walk with it.
Status each_custom_transaction_row(db::Database& db, std::string_view start, std::string_view end,
                                   std::optional<std::int64_t> account_id,
                                   const std::optional<std::string>& source_type,
                                   const std::optional<std::string>& group_by,
                                   const std::function<Status(const CustomTransactionRow&)>& visit) {
  const db::ParamQuery q = report_query(start, end, account_id, source_type, nullptr);
  const TransactionGrouping grouping = grouping_of(group_by);
  auto conn = db.lock();
  CustomTransactionRow row;
  std::int64_t entry_id = 0;
  return db::query_each(conn, q, [&](const db::Statement& s) -> Status {
    if (auto r = read_row(s, grouping, row, entry_id); !r) return r;
    return visit(row);
  });
}

}  // namespace

Result<CustomTransactionReport> build_custom_transaction_report(
    db::Database& db, std::string_view start, std::string_view end,
    std::optional<std::int64_t> account_id, const std::optional<std::string>& source_type,
    const std::optional<std::string>& group_by) {
  CustomTransactionReport out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  CentSums total;
  auto walked = each_custom_transaction_row(
      db, start, end, account_id, source_type, group_by,
      [&](const CustomTransactionRow& row) -> Status {
        total.add(row);
        out.rows.push_back(row);
        return {};
      });
  if (!walked) return fail(walked.error());
  out.total_debit = total.debit();
  out.total_credit = total.credit();
  return out;
}

Result<JsonText> custom_transaction_report_text(
    db::Database& db, std::string_view start, std::string_view end,
    std::optional<std::int64_t> account_id, const std::optional<std::string>& source_type,
    const std::optional<std::string>& group_by) {
  // The fields in the record's order; the totals follow the rows they add up.
  JsonText out;
  JsonWriter w(out.text);
  w.begin_object();
  w.field("start_date", std::string(start));
  w.field("end_date", std::string(end));
  w.key("rows");
  w.begin_array();
  CentSums total;
  auto walked = each_custom_transaction_row(
      db, start, end, account_id, source_type, group_by,
      [&](const CustomTransactionRow& row) -> Status {
        w.write(row);
        total.add(row);
        if (!ReplyOutlet::pass_on(out.text))
          return fail(AppError::other("The report was not sent: its reader went away."));
        return {};
      });
  if (!walked) return fail(walked.error());
  w.end_array();
  w.field("total_debit", total.debit());
  w.field("total_credit", total.credit());
  w.end_object();
  return out;
}


namespace {

// Every so many lines the outline keeps a mark to start a window's walk from; a run of lines of
// one label at least that long keeps its sums there too (a shorter one is summed by the window
// whose heading it is, reading at most that many lines past the window).
std::atomic<std::int64_t> mark_every{kCustomTransactionMarkEvery};
// Whether an outline may be read from the totals kept by day (when they are ready and answer the
// request); off, every outline walks the report's lines.
std::atomic<bool> outline_from_days{true};

// A line the outline marked: where a walk starting at it starts, which line of the report it is,
// and the place on the screen of the first row it brings (its run's heading, when it starts one).
struct TransactionMark {
  TransactionWalkFrom from;
  std::int64_t line = 0;
  std::int64_t row = 0;
  bool starts_run = false;
};

// What a window needs of the whole report, read once for each request and state of the books.
struct TransactionOutline {
  std::int64_t every = 0;  // lines between marks
  bool by_days = false;    // read from the totals kept by day, a mark at each day
  std::int64_t lines = 0;
  std::int64_t rows = 0;
  double total_debit = 0;
  double total_credit = 0;
  bool classed = false;
  std::vector<std::string> sources;
  std::vector<TransactionMark> marks;
  // The sums of each run of at least as many lines as lie between marks (every run, when read from
  // the days), by the report line it starts at.
  std::unordered_map<std::int64_t, std::pair<double, double>> long_runs;
};

using TransactionRequest = std::tuple<std::string, std::string, std::optional<std::int64_t>, std::optional<std::string>, int>;
db::KeptResult<TransactionRequest, TransactionOutline> kept_outline;

// The outline read from the totals kept by day rather than from every line: each day's lines,
// counted and summed, in the report's order of dates, a walk's mark at the first line of each day
// (a window then reads from the day it starts in), and the runs by month summed whole. For the
// whole books or one source word, grouped by month or not; the days' keys are the entries' own
// dates, compared as the lines' read compares them.
Status read_outline_from_days(db::Connection& c, const std::string& start, const std::string& end,
                              const std::optional<std::string>& source_type, TransactionGrouping grouping,
                              TransactionOutline& o) {
  std::string label;  // the month of the run the last day was in
  std::int64_t run_first = 0;
  CentSums run, total;
  const auto close_run = [&] { o.long_runs.emplace(run_first, std::pair{run.debit(), run.credit()}); };
  const auto visit = [&](const db::Statement& s) -> Status {
    std::string day;
    std::int64_t lines = 0;
    CentSums sums;
    VQ_READ(day, text(s, 0));
    VQ_READ(lines, int64(s, 1));
    VQ_READ(sums.debit_cents, int64(s, 2));
    VQ_READ(sums.credit_cents, int64(s, 3));
    if (lines <= 0) return {};
    const bool starts_run = grouping == TransactionGrouping::Month && (o.lines == 0 || day.substr(0, 7) != label);
    if (starts_run) {
      if (o.lines > 0) close_run();
      label = day.substr(0, 7);
      run_first = o.lines;
      run = {};
    }
    o.marks.push_back(TransactionMark{TransactionWalkFrom{day, 0, 0}, o.lines, o.rows, starts_run});
    o.rows += lines + (starts_run ? 1 : 0);
    o.lines += lines;
    run.add(sums);
    total.add(sums);
    return {};
  };
  // Both tables are keyed by day first: the period is one range of them, in order.
  Status walked = source_type
                      ? db::query_each(c,
                                       "SELECT day, SUM(lines), SUM(debit_cents), SUM(credit_cents) FROM perf_party_days "
                                       "WHERE day >= ?1 AND day <= ?2 AND source = ?3 GROUP BY day ORDER BY day",
                                       visit, start, end, *source_type)
                      : db::query_each(c,
                                       "SELECT day, SUM(lines), SUM(debit_cents), SUM(credit_cents) "
                                       "FROM perf_account_day_lines WHERE day >= ?1 AND day <= ?2 GROUP BY day ORDER BY day",
                                       visit, start, end);
  if (!walked) return walked;
  if (grouping == TransactionGrouping::Month && o.lines > 0) close_run();
  o.total_debit = total.debit();
  o.total_credit = total.credit();
  if (o.lines == 0) return {};

  // Whether a line has a class: any class in the period's days first; the lines of one source word
  // are looked at only when there is (the first classed line of that word ends the read).
  auto classed = db::one_row(db::query_int64(
      c, "SELECT EXISTS (SELECT 1 FROM perf_dimension_days WHERE day >= ?1 AND day <= ?2 AND class_id != 0 AND lines > 0)",
      start, end));
  if (!classed) return fail(classed.error());
  if (*classed != 0 && source_type) {
    classed = db::one_row(db::query_int64(
        c,
        "SELECT EXISTS (SELECT 1 FROM journal_entries je CROSS JOIN journal_entry_lines l "
        "JOIN classes cl ON cl.id = l.class_id WHERE je.entry_date >= ?1 AND je.entry_date <= ?2 "
        "AND l.journal_entry_id = je.id AND COALESCE(NULLIF(je.source_type, ''), 'manual') = ?3)",
        start, end, *source_type));
    if (!classed) return fail(classed.error());
  }
  o.classed = *classed != 0;

  if (source_type) {
    o.sources = {*source_type};
    return {};
  }
  auto sources = db::query_all(
      c, "SELECT DISTINCT source FROM perf_party_days WHERE day >= ?1 AND day <= ?2 AND lines > 0",
      [](const db::Statement& s) { return text(s, 0); }, start, end);
  if (!sources) return fail(sources.error());
  const std::set<std::string> sorted(sources->begin(), sources->end());
  o.sources.assign(sorted.begin(), sorted.end());
  return {};
}

// The caller holds the connection from the stamp until its rows are read.
Result<std::shared_ptr<const TransactionOutline>> outline_of(db::Connection& c, const TransactionRequest& request) {
  auto stamp = db::books_stamp(c);
  if (!stamp) return fail(stamp.error());
  const std::int64_t every = std::max<std::int64_t>(mark_every.load(), 1);
  const auto& [start, end, account_id, source_type, grouping_number] = request;
  const auto grouping = static_cast<TransactionGrouping>(grouping_number);
  const bool by_days = outline_from_days.load() && grouping != TransactionGrouping::Account && !account_id &&
                       db::month_totals_ready(c);
  if (auto found = kept_outline.find(request, *stamp); found && found->every == every && found->by_days == by_days)
    return found;
  const db::ParamQuery q = report_query(start, end, account_id, source_type, nullptr);

  auto outline = std::make_shared<TransactionOutline>();
  TransactionOutline& o = *outline;
  o.every = every;
  o.by_days = by_days;
  if (by_days) {
    if (auto r = read_outline_from_days(c, start, end, source_type, grouping, o); !r) return fail(r.error());
    if (!c.in_transaction()) kept_outline.keep(request, *stamp, outline);
    return std::shared_ptr<const TransactionOutline>(std::move(outline));
  }
  CustomTransactionRow row;
  std::int64_t entry_id = 0;
  std::string label;  // the run's label
  std::int64_t run_first = 0;
  CentSums run, total;
  std::int64_t last_entry = 0;
  std::string last_date;
  std::int64_t within = 0;
  std::set<std::string> sources;
  const auto close_run = [&] {
    if (o.lines - run_first >= every) o.long_runs.emplace(run_first, std::pair{run.debit(), run.credit()});
  };
  auto walked = db::query_each(c, q, [&](const db::Statement& s) -> Status {
    if (auto r = read_row(s, grouping, row, entry_id); !r) return r;
    within = (o.lines > 0 && entry_id == last_entry && row.entry_date == last_date) ? within + 1 : 0;
    last_entry = entry_id;
    last_date = row.entry_date;
    const bool starts_run = grouping != TransactionGrouping::None && (o.lines == 0 || row.group != label);
    if (starts_run) {
      if (o.lines > 0) close_run();
      label = row.group;
      run_first = o.lines;
      run = {};
    }
    if (o.lines % every == 0)
      o.marks.push_back(TransactionMark{TransactionWalkFrom{row.entry_date, entry_id, within}, o.lines, o.rows, starts_run});
    o.rows += starts_run ? 2 : 1;
    ++o.lines;
    run.add(row);
    total.add(row);
    o.classed = o.classed || row.class_name.has_value();
    if (!sources.contains(row.source_type)) sources.insert(row.source_type);
    return {};
  });
  if (!walked) return fail(walked.error());
  if (grouping != TransactionGrouping::None && o.lines > 0) close_run();
  o.total_debit = total.debit();
  o.total_credit = total.credit();
  o.sources.assign(sources.begin(), sources.end());
  // Inside a caller's transaction the stamp counts writes that other connections cannot see.
  if (!c.in_transaction()) kept_outline.keep(request, *stamp, outline);
  return std::shared_ptr<const TransactionOutline>(std::move(outline));
}

}  // namespace

void set_custom_transaction_marks_every(std::int64_t lines) { mark_every.store(lines); }
void set_custom_transaction_outline_from_days(bool allowed) { outline_from_days.store(allowed); }

Result<CustomTransactionWindow> custom_transaction_window(
    db::Database& db, std::string_view start, std::string_view end,
    std::optional<std::int64_t> account_id, const std::optional<std::string>& source_type,
    const std::optional<std::string>& group_by, const models::RowWindow& window) {
  auto stretch = db::read_window(window.offset, window.limit, {"window", "rows", kMostCustomTransactionRows});
  if (!stretch) return fail(stretch.error());
  const TransactionGrouping grouping = grouping_of(group_by);
  // An empty source word is no filter, the same request as none.
  std::optional<std::string> source;
  if (source_type && !source_type->empty()) source = source_type;

  auto c = db.lock();  // from the stamp to the last line read
  auto outline = outline_of(c, TransactionRequest{std::string(start), std::string(end), account_id, source,
                                       static_cast<int>(grouping)});
  if (!outline) return fail(outline.error());
  const TransactionOutline& o = **outline;

  CustomTransactionWindow w;
  w.start_date = std::string(start);
  w.end_date = std::string(end);
  w.total_rows = o.rows;
  w.offset = window.offset;
  w.total_debit = o.total_debit;
  w.total_credit = o.total_credit;
  w.classed = o.classed;
  w.sources = o.sources;
  const std::int64_t first = stretch->first_of(o.rows);
  const std::int64_t last = stretch->last_of(o.rows);
  if (first >= last) return w;

  // The walk starts at the last mark at or before the window's first row.
  const auto after = std::ranges::upper_bound(o.marks, first, std::less{}, &TransactionMark::row);
  const TransactionMark& mark = *std::prev(after);
  const db::ParamQuery q = report_query(start, end, account_id, source, &mark.from);

  w.rows.reserve(static_cast<std::size_t>(last - first));
  std::int64_t at = mark.row;       // the screen row the next line's first row takes
  std::int64_t line = mark.line;    // the report line read next
  std::int64_t skip = mark.from.within;
  std::optional<std::size_t> open;  // a heading in the window whose short run is being summed
  CentSums open_sums;
  std::string label;
  CustomTransactionRow row;
  std::int64_t entry_id = 0;
  auto walked = db::query_each(c, q, [&](const db::Statement& st) -> Result<db::Walk> {
    if (skip > 0) {  // the lines of the mark's entry before the marked one
      --skip;
      return db::Walk::on;
    }
    if (auto r = read_row(st, grouping, row, entry_id); !r) return fail(r.error());
    const bool starts_run = grouping != TransactionGrouping::None && (line == mark.line ? mark.starts_run : row.group != label);
    if (starts_run) {
      open.reset();  // the run before ends here
      if (at >= last) return db::Walk::stop;
      if (at >= first) {
        CustomTransactionWindowRow heading;
        heading.kind = "group";
        heading.group = row.group;
        if (const auto sums = o.long_runs.find(line); sums != o.long_runs.end()) {
          heading.debit = sums->second.first;
          heading.credit = sums->second.second;
        } else {
          heading.debit = 0.0;
          heading.credit = 0.0;
          open = w.rows.size();
          open_sums = {};
        }
        w.rows.push_back(std::move(heading));
      }
      ++at;
    }
    if (at >= last && !open) return db::Walk::stop;
    label = row.group;
    if (open) {
      open_sums.add(row);
      w.rows[*open].debit = open_sums.debit();
      w.rows[*open].credit = open_sums.credit();
    }
    if (at >= first && at < last) {
      CustomTransactionWindowRow shown;
      shown.kind = "line";
      shown.line = row;
      w.rows.push_back(std::move(shown));
    }
    ++at;
    ++line;
    return db::Walk::on;
  });
  if (!walked) return fail(walked.error());
  if (static_cast<std::int64_t>(w.rows.size()) != last - first)
    return fail(AppError::other("The report's lines changed while it was read"));
  return w;
}

}  // namespace velquorn::report_service
