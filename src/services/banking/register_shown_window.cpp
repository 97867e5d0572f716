#include "services/banking/register_shown_window.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/text.h"
#include "db/all_rows.h"
#include "db/books_stamp.h"
#include "db/database.h"
#include "db/register_marks.h"
#include "models/row_read.h"
#include "services/banking/register_window.h"

namespace velquorn::bank_register_service {

using models::RegisterWindowRequest;

namespace {

// What keeps a line under each filter, in SQL over the line `jel` and its entry `je`: the same
// test the register kept makes of the shaped line. A written check's kind is its register
// detail's, or, for an entry written before the details were kept, the first word of its text.
constexpr std::string_view kWrittenKind =
    " AND +je.source_type = 'bank_register' AND COALESCE((SELECT d.entry_type FROM bank_register_details d "
    "WHERE d.journal_entry_id = je.id), CASE WHEN je.description IN ('Check', 'Withdrawal') OR je.description "
    "GLOB 'Check *' OR je.description GLOB 'Withdrawal *' THEN 'check' END) IN ('check', 'withdrawal')";

// Unicode's White_Space, which a reference is trimmed of before it counts.
constexpr std::string_view kWhiteSpace =
    " \t\n\v\f\r\u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a"
    "\u2028\u2029\u202f\u205f\u3000";

// The text the register shows as a line's description: the line's own where a pay run names its
// paycheck there or the entry has more than one line on the account, else the entry's.
constexpr std::string_view kShownText =
    "(CASE WHEN COALESCE(jel.description, '') <> '' AND ((je.source_type IN ('payroll', 'paycheck_void', "
    "'payroll_void') AND instr(jel.description, 'Paycheck #') > 0) OR (SELECT COUNT(*) FROM journal_entry_lines x "
    "WHERE x.journal_entry_id = je.id AND x.account_id = jel.account_id) > 1) THEN jel.description "
    "ELSE COALESCE(je.description, '') END)";

// The kind of a line's register entry: its details', or, for an entry written before the details
// were kept (or whose details name none), the first word of its text, as the register reads it.
constexpr std::string_view kEntryKind =
    "COALESCE((SELECT d.entry_type FROM bank_register_details d WHERE d.journal_entry_id = je.id), CASE WHEN "
    "je.description = 'Check' OR je.description GLOB 'Check *' THEN 'check' END)";

// Whether an entry's text, read as the register reads one without details ("Kind #number — payee
// (memo)", register_rules.h), holds a number: after the kind word and " #", a character
// other than white space before the payee's dash and before the memo (the last " (" of a text
// ending with ")"). Such a character is the first one past the white space unless that one begins
// either: a "(" after a space with no " (" after it, or a dash after a space with a space after it
// (which then still holds the number, as a dash, when that space begins the memo).
std::string parsed_number_held() {
  const std::string after = "substr(je.description, instr(je.description, ' #') + 2)";
  const std::string rest = "ltrim(" + after + ", ' ' || char(9, 10, 11, 12, 13))";
  const std::string after_space =
      "(length(" + after + ") > length(" + rest + ") AND substr(" + after + ", length(" + after + ") - length(" +
      rest + "), 1) = ' ')";
  const std::string memo_closes = "je.description GLOB '*)'";
  return "((je.description GLOB 'Deposit #*' OR je.description GLOB 'Withdrawal #*' OR je.description GLOB "
         "'Check #*' OR je.description GLOB 'Transfer out #*' OR je.description GLOB 'Transfer in #*' OR "
         "je.description GLOB 'Transfer #*') AND " +
         rest + " <> '' AND NOT (" + after_space + " AND ((" + memo_closes + " AND " + rest + " GLOB '(*' AND instr(substr(" +
         rest + ", 2), ' (') = 0) OR (" + rest + " GLOB '\u2014 *' AND NOT (" + memo_closes + " AND " + rest +
         " GLOB '\u2014 (*' AND instr(substr(" + rest + ", 3), ' (') = 0)))))";
}

// A line shown under "checks": a check written in the register, or money out with a number (the
// register entry's, read from its text when it has no details, the payment document's, or a
// paycheck's number in its text).
std::string checks_kept_by() {
  const std::string text(kShownText);
  const std::string white(kWhiteSpace);
  return " AND ((+je.source_type = 'bank_register' AND " + std::string(kEntryKind) +
         " = 'check') OR (jel.credit_amount > 0 AND (trim(CASE je.source_type "
         "WHEN 'bank_register' THEN (SELECT d.check_number FROM bank_register_details d WHERE d.journal_entry_id = je.id) "
         "WHEN 'bill_payment' THEN (SELECT bp.reference_number FROM bill_payments bp WHERE bp.id = je.source_id) "
         "WHEN 'payment' THEN (SELECT p.reference_number FROM payments p WHERE p.id = je.source_id) "
         "WHEN 'vendor_payment' THEN (SELECT vp.check_number FROM vendor_payments vp WHERE vp.id = je.source_id) "
         "END, '" + white + "') <> '' OR (+je.source_type = 'bank_register' AND (SELECT d.entry_type FROM "
         "bank_register_details d WHERE d.journal_entry_id = je.id) IS NULL AND " + parsed_number_held() +
         ") OR (instr(" + text + ", 'Paycheck #') > 0 AND substr(" + text + ", instr(" + text +
         ", 'Paycheck #') + 10, 1) GLOB '[0-9A-Za-z]'))))";
}

std::string kept_by(std::string_view show) {
  if (show == "checks") return checks_kept_by();
  if (show == "payments") return " AND jel.credit_amount > 0";
  if (show == "deposits") return " AND jel.debit_amount > 0";
  if (show == "uncleared")
    return " AND NOT EXISTS (SELECT 1 FROM bank_reconciliation_items bri JOIN bank_reconciliations br "
           "ON br.id = bri.reconciliation_id WHERE bri.journal_entry_line_id = jel.id AND br.status = 'finalized')";
  if (show == "to_print")
    return " AND +je.source_type = 'bank_register' AND EXISTS (SELECT 1 FROM bank_register_details d "
           "WHERE d.journal_entry_id = je.id AND d.to_print <> 0)";
  if (show == "written") return std::string(" AND jel.credit_amount > 0") + std::string(kWrittenKind);
  return "";
}

bool whole_day_or_none(const std::optional<std::string>& date) {
  if (!date || date->empty()) return true;
  const std::string& d = *date;
  if (d.size() != 10) return false;
  for (std::size_t k = 0; k < d.size(); ++k)
    if ((k == 4 || k == 7) ? d[k] != '-' : (d[k] < '0' || d[k] > '9')) return false;
  return true;
}

// The lines a filter keeps in one month (or the part of it between the asked dates), with their
// totals in cents, voided entries left out of the totals.
struct MonthFigures {
  std::string month;  // "YYYY-MM"
  std::int64_t lines = 0;
  std::int64_t deposits = 0;
  std::int64_t payments = 0;
};
struct ShownMonths {
  std::vector<MonthFigures> months;  // oldest first, only months with lines
  // The file's marks the figures take in: every write marked up to `last` is counted in them.
  // None when the marks did not stand as they were read: the figures are then never brought up
  // to date by marks, only read again.
  std::optional<db::MarksSeen> marks;
};

// One kept set of month figures for each filter: the register and the check writer ask for
// different filters by turns.
std::array<db::KeptResult<std::int64_t, ShownMonths>, std::size(kRegisterShows)> kept_shown;

// The first date past a month's dates: the month with its last digit moved on (":" follows "9").
std::string month_after(std::string month) {
  if (!month.empty()) ++month.back();
  return month;
}

// The date bounds of a walk or a count: from `low` on (inclusive), up to `high` (inclusive, or
// before it when `high_open`).
struct Span {
  std::string low;
  std::string high;
  bool high_open = false;
  // The dates of one month as the figures group them (`low` the month itself): a date shorter
  // than a month is its own group, not one of the longer dates it begins.
  bool one_month = false;
  // The bounds as the statement's parameters `first` and the one after it.
  std::string sql(int first) const {
    const std::string low = "?" + std::to_string(first);
    return " AND je.entry_date >= " + low + " AND je.entry_date " + (high_open ? "< ?" : "<= ?") +
           std::to_string(first + 1) +
           (one_month ? " AND (length(" + low + ") = 7 OR je.entry_date = " + low + ")" : std::string());
  }
};

// Takes off each month's totals what its voided entries' kept lines add: the reversed entries are
// few, found from the index of reversals and their lines by their entry.
Status less_voided(db::Connection& c, std::int64_t ledger, const std::string& kept, const std::optional<Span>& span,
                   std::vector<MonthFigures>& months) {
  const std::string sql =
      "SELECT substr(je.entry_date, 1, 7), COALESCE(vq_cents(jel.debit_amount), 0), "
      "COALESCE(vq_cents(jel.credit_amount), 0) FROM "
      "(SELECT DISTINCT reverses_entry_id AS id FROM journal_entries WHERE reverses_entry_id IS NOT NULL) v "
      "CROSS JOIN journal_entries je ON je.id = v.id "
      "CROSS JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id WHERE +jel.account_id = ?1" +
      kept + (span ? span->sql(2) : std::string());
  const auto visit = [&](const db::Statement& row) -> Status {
    std::string month;
    std::int64_t debit = 0;
    std::int64_t credit = 0;
    VQ_READ(month, models::rows::text_or(row, 0, ""));
    VQ_READ(debit, models::rows::int64(row, 1));
    VQ_READ(credit, models::rows::int64(row, 2));
    const auto at = std::ranges::lower_bound(months, month, {}, &MonthFigures::month);
    if (at == months.end() || at->month != month) return {};
    at->deposits -= debit;
    at->payments -= credit;
    return {};
  };
  if (span) return db::query_each(c, sql, visit, ledger, span->low, span->high);
  return db::query_each(c, sql, visit, ledger);
}

// The filter's figures for the part of one month between the dates of `span`, read by the date
// index.
Result<MonthFigures> part_month(db::Connection& c, std::int64_t ledger, const std::string& filter,
                                const std::string& month, const Span& span) {
  MonthFigures m;
  m.month = month;
  auto walked = db::query_each(
      c,
      "SELECT COUNT(*), COALESCE(SUM(vq_cents(jel.debit_amount)), 0), COALESCE(SUM(vq_cents(jel.credit_amount)), 0) "
      "FROM journal_entries je CROSS JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id "
      "WHERE +jel.account_id = ?1" +
          span.sql(2) + filter,
      [&](const db::Statement& row) -> Status {
        VQ_READ(m.lines, models::rows::int64(row, 0));
        VQ_READ(m.deposits, models::rows::int64(row, 1));
        VQ_READ(m.payments, models::rows::int64(row, 2));
        return {};
      },
      ledger, span.low, span.high);
  if (!walked) return fail(walked.error());
  std::vector<MonthFigures> one{m};
  if (auto voided = less_voided(c, ledger, filter, span, one); !voided) return fail(voided.error());
  return one.front();
}

// The filter's figures by month over every line of the account.
Result<std::shared_ptr<ShownMonths>> every_month(db::Connection& c, std::int64_t ledger, const std::string& filter) {
  auto months = std::make_shared<ShownMonths>();
  auto walked = db::query_each(
      c,
      "SELECT substr(je.entry_date, 1, 7) AS month, COUNT(*), COALESCE(SUM(vq_cents(jel.debit_amount)), 0), "
      "COALESCE(SUM(vq_cents(jel.credit_amount)), 0) FROM journal_entry_lines jel "
      "JOIN journal_entries je ON je.id = jel.journal_entry_id WHERE jel.account_id = ?1" +
          filter + " GROUP BY month ORDER BY month",
      [&](const db::Statement& row) -> Status {
        MonthFigures m;
        VQ_READ(m.month, models::rows::text_or(row, 0, ""));
        VQ_READ(m.lines, models::rows::int64(row, 1));
        VQ_READ(m.deposits, models::rows::int64(row, 2));
        VQ_READ(m.payments, models::rows::int64(row, 3));
        months->months.push_back(std::move(m));
        return {};
      },
      ledger);
  if (!walked) return fail(walked.error());
  if (auto voided = less_voided(c, ledger, filter, std::nullopt, months->months); !voided) return fail(voided.error());
  return months;
}

// Works one month of the figures out again from its lines, as `every_month` would.
Status month_again(db::Connection& c, std::int64_t ledger, const std::string& filter, const std::string& month,
                   ShownMonths& figures) {
  const Span span{month, month_after(month), true, true};
  auto fresh = part_month(c, ledger, filter, month, span);
  if (!fresh) return fail(fresh.error());
  auto& months = figures.months;
  const auto at = std::ranges::lower_bound(months, month, {}, &MonthFigures::month);
  const bool held = at != months.end() && at->month == month;
  if (fresh->lines == 0) {
    if (held) months.erase(at);
  } else if (held) {
    *at = std::move(*fresh);
  } else {
    months.insert(at, std::move(*fresh));
  }
  return {};
}

// The figures kept for an earlier state of the books brought up to date over the months marked
// since they were read; none when the marks cannot tell (the file's schema moved since, so a
// trigger may have been away, or its marks were taken back) or name so many months that one
// read of every line costs less. In the caller's read of one state.
Result<std::shared_ptr<ShownMonths>> followed(db::Connection& c, std::int64_t ledger, const std::string& filter,
                                              const ShownMonths& was) {
  auto now = db::register_marks_since_schema(c, was.marks->schema);
  if (!now) return fail(now.error());
  if (!*now || (*now)->last < was.marks->last) return std::shared_ptr<ShownMonths>{};
  auto since = db::months_marked_after(c, was.marks->last);
  if (!since) return fail(since.error());
  // A month is read by the date index over every account's entries, the whole account by its
  // own lines: past a quarter of the months held, one read of every line costs less.
  if (since->size() > std::max<std::size_t>(2, was.months.size() / 4)) return std::shared_ptr<ShownMonths>{};
  auto months = std::make_shared<ShownMonths>(was);
  for (const auto& month : *since)
    if (auto again = month_again(c, ledger, filter, month, *months); !again) return fail(again.error());
  months->marks = **now;
  return months;
}

// The filter's figures by month, kept for each state of the books. The ones kept for an earlier
// state are brought up to date over the months marked since, whoever wrote them (this
// connection, another, another program), so a write costs the months it touched; marks that
// cannot tell start from every line again.
Result<std::shared_ptr<const ShownMonths>> shown_months(db::Connection& c, std::int64_t ledger, std::size_t show_at) {
  auto stamp = db::books_stamp(c);
  if (!stamp) return fail(stamp.error());
  auto& kept = kept_shown[show_at];
  auto [was, at] = kept.latest(ledger);
  if (was && at == *stamp) return was;
  // Inside a caller's transaction the stamp counts writes that other connections cannot see.
  const bool keep = !c.in_transaction();
  const std::string filter = kept_by(kRegisterShows[show_at]);
  std::shared_ptr<ShownMonths> months;
  // Another connection's figures may be of another file.
  if (was && was->marks && at.connection == stamp->connection) {
    // The marks and the months they name read in one state of the file (a savepoint of a
    // caller's transaction, whose state it is already).
    auto read = db::Transaction::begin(c, "BEGIN");
    if (!read) return fail(read.error());
    auto brought = followed(c, ledger, filter, *was);
    if (!brought) return fail(brought.error());
    if (auto done = read->commit(); !done) return fail(done.error());
    months = std::move(*brought);
  }
  if (!months) {
    std::optional<db::MarksSeen> marks;
    if (keep) {
      auto standing = db::standing_register_marks(c);
      if (!standing) return fail(standing.error());
      marks = *standing;
    }
    // The marks taken in are read in the same state as the lines.
    auto read = db::Transaction::begin(c, "BEGIN");
    if (!read) return fail(read.error());
    if (marks) {
      auto now = db::register_marks_since_schema(c, marks->schema);
      if (!now) return fail(now.error());
      marks = *now;
    }
    auto every = every_month(c, ledger, filter);
    if (!every) return fail(every.error());
    if (auto done = read->commit(); !done) return fail(done.error());
    months = std::move(*every);
    months->marks = marks;
  }
  if (keep) kept.keep(ledger, *stamp, months);
  return std::shared_ptr<const ShownMonths>(std::move(months));
}

}  // namespace

std::string shown_filter(std::string_view show) { return kept_by(show); }

bool shown_window(const RegisterWindowRequest& r) {
  return r.sort == "date" && unicode::trim_white_space(r.search.value_or("")).empty() &&
         whole_day_or_none(r.from) && whole_day_or_none(r.to) &&
         std::ranges::find(kRegisterShows, r.show) != std::end(kRegisterShows);
}

Result<ShownLines> shown_lines(db::Connection& c, std::int64_t ledger, const RegisterWindowRequest& r) {
  const auto show_at =
      static_cast<std::size_t>(std::ranges::find(kRegisterShows, r.show) - std::begin(kRegisterShows));
  const std::string filter = kept_by(r.show);
  auto whole = shown_months(c, ledger, show_at);
  if (!whole) return fail(whole.error());
  const std::string from = r.from.value_or("");
  const std::string to = r.to.value_or("");
  const std::string from_month = from.substr(0, std::min<std::size_t>(7, from.size()));
  const std::string to_month = to.substr(0, std::min<std::size_t>(7, to.size()));
  // The months between the dates; the months the dates fall in counted over their days in range.
  // Each with the span of dates its figures were counted over, which its walk reads again.
  std::vector<MonthFigures> months;
  std::vector<Span> spans;
  for (const auto& m : (*whole)->months) {
    if (!from.empty() && m.month < from_month) continue;
    if (!to.empty() && m.month > to_month) break;
    const bool first = !from.empty() && m.month == from_month;
    const bool last = !to.empty() && m.month == to_month;
    if (!first && !last) {
      months.push_back(m);
      spans.push_back({m.month, month_after(m.month), true, true});
      continue;
    }
    const Span span{first ? from : m.month, last ? to : month_after(m.month), !last};
    auto part = part_month(c, ledger, filter, m.month, span);
    if (!part) return fail(part.error());
    if (part->lines > 0) {
      months.push_back(std::move(*part));
      spans.push_back(span);
    }
  }
  ShownLines out;
  for (const auto& m : months) {
    out.matched += m.lines;
    out.deposits += m.deposits;
    out.payments += m.payments;
  }
  const bool ascending = r.direction == "asc";
  const std::string_view order = ascending ? " ORDER BY je.entry_date, je.id, jel.line_order, jel.id"
                                           : " ORDER BY je.entry_date DESC, je.id DESC, jel.line_order DESC, jel.id DESC";
  // The walk of one month, by its span's shape.
  const auto walk = [&](const Span& span) {
    return "SELECT jel.id FROM journal_entries je CROSS JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id "
           "WHERE +jel.account_id = ?1" +
           span.sql(4) + filter + std::string(order) + " LIMIT ?2 OFFSET ?3";
  };
  // The window's lines, read month by month from the one holding its first line, and only in the
  // months that hold some: a filter few lines pass reads the few months it has lines in, not
  // every entry of the books between them. Within a month, by the date index over its days.
  std::int64_t skip = r.offset;
  for (std::size_t k = 0; k < months.size() && static_cast<std::int64_t>(out.ids.size()) < r.limit; ++k) {
    const std::size_t at = ascending ? k : months.size() - 1 - k;
    if (skip >= months[at].lines) {
      skip -= months[at].lines;
      continue;
    }
    const Span& span = spans[at];
    const auto wanted = r.limit - static_cast<std::int64_t>(out.ids.size());
    auto ids = db::query_all(
        c, walk(span), [](const db::Statement& st) { return st.get_int64(0); }, ledger, wanted, skip, span.low, span.high);
    if (!ids) return fail(ids.error());
    out.ids.insert(out.ids.end(), ids->begin(), ids->end());
    skip = 0;
  }
  return out;
}

}  // namespace velquorn::bank_register_service
