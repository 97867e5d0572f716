#include "support/books_invariants.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string_view>
#include <tuple>

#include "common/dates.h"
#include "common/json_writer.h"
#include "common/money.h"
#include "common/sha256.h"
#include "common/text_case.h"
#include "db/books_check.h"
#include "db/kept_engine.h"
#include "db/kept_tables.h"
#include "db/month_balances.h"
#include "db/settled_documents.h"
#include "services/ledger/ledger_service.h"
#include "services/payroll/pay_run_journal.h"
#include "services/payroll/payroll_loaders.h"
#include "services/payroll/tax_liability_service.h"
#include "services/reports/dashboard_service.h"
#include "services/reports/report_service.h"
#include "services/reports/tax_summary_service.h"
#include "services/sales/customer_statement_service.h"

namespace velquorn::test {

namespace {

using Row = std::vector<std::string>;

// Every row of a query, each column as text (NULL as "NULL"); a failure is recorded in `errors`.
std::vector<Row> query_rows(db::Database& db, const std::string& sql, std::vector<std::string>& errors,
                            const std::vector<std::string>& params = {}) {
  std::vector<Row> out;
  auto c = db.lock();
  auto st = c.prepare(sql);
  if (!st) {
    errors.push_back(fmt::format("query failed ({}): {}", sql, st.error().message));
    return out;
  }
  for (std::size_t i = 0; i < params.size(); ++i) st->bind(static_cast<int>(i + 1), params[i]);
  for (;;) {
    auto row = st->step();
    if (!row) {
      errors.push_back(fmt::format("query failed ({}): {}", sql, row.error().message));
      return out;
    }
    if (!*row) return out;
    Row r;
    // By the value's own type: asking for another type first builds an error to throw away, and
    // the checks read every row of the books after every test.
    for (int i = 0; i < st->column_count(); ++i) {
      switch (sqlite3_column_type(st->raw(), i)) {
        case SQLITE_NULL: r.emplace_back("NULL"); break;
        case SQLITE_INTEGER: r.push_back(std::to_string(sqlite3_column_int64(st->raw(), i))); break;
        case SQLITE_TEXT: r.push_back(*st->get_text(i)); break;
        case SQLITE_FLOAT: r.push_back(fmt::format("{:.6f}", sqlite3_column_double(st->raw(), i))); break;
        default: r.emplace_back("?");
      }
    }
    out.push_back(std::move(r));
  }
}

double as_double(const std::string& s) { return s == "NULL" ? 0.0 : std::stod(s); }
std::int64_t cents(double v) { return std::llround(v * 100.0); }

// The REAL columns of every table, read from the schema, each with whether it is a figure that
// is always there: declared NOT NULL, or given a default (the services leave those to the
// default or write them, never NULL). A REAL column with neither is an optional figure.
struct RealColumn {
  std::string table, column;
  bool always_there = false;
};

// The REAL columns of every table of the books, by table: every table is there, with no column
// when it has no REAL one.
//
// A table's columns follow from its CREATE statement alone, and nearly every test's company has
// the schema of every other's, so the columns are kept per process by the tables' names and
// statements (made one text by SQLite, which costs less than reading them row by row): a
// company of another schema (an upgrade test's) is read for itself. Shared rather than copied
// out: the command sweep asks after every accepted call.
using ColumnsByTable = std::map<std::string, std::vector<RealColumn>, std::less<>>;
std::shared_ptr<const ColumnsByTable> real_columns(db::Database& db, std::vector<std::string>& errors) {
  const std::size_t errors_before = errors.size();
  static constexpr const char* kTables =
      "SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name";
  const auto whole = query_rows(db,
                                fmt::format("SELECT COALESCE(group_concat(name || char(10) || COALESCE(sql, '') "
                                            "|| char(10), ''), '') FROM ({})",
                                            kTables),
                                errors);
  const std::string schema = whole.empty() ? "" : whole[0][0];
  using ByTable = ColumnsByTable;
  static std::mutex kept_mutex;
  static std::map<std::string, std::shared_ptr<const ByTable>> kept;
  std::shared_ptr<const ByTable> found_columns;
  {
    std::lock_guard lock(kept_mutex);
    if (const auto found = kept.find(schema); found != kept.end()) found_columns = found->second;
  }
  if (!found_columns) {
    auto by_table = std::make_shared<ByTable>();
    const auto tables = query_rows(db, kTables, errors);
    for (const auto& t : tables) {
      auto& table_columns = (*by_table)[t[0]];
      const auto columns = query_rows(
          db, "SELECT name, upper(type), \"notnull\", dflt_value FROM pragma_table_info(?1)", errors, {t[0]});
      for (const auto& c : columns)
        if (c[1].find("REAL") != std::string::npos)
          table_columns.push_back({t[0], c[0], c[2] == "1" || c[3] != "NULL"});
    }
    if (errors.size() == errors_before && !tables.empty()) {
      std::lock_guard lock(kept_mutex);
      kept.try_emplace(schema, by_table);
    }
    found_columns = std::move(by_table);
  }
  return found_columns;
}

// Which tables of the books hold rows, asked once per check of the books. A rule whose every
// query is driven by tables that hold nothing cannot find a row that breaks it, and most of a
// test's company is empty tables, whose rules cost far more to compile than to run. Compiling a
// question per table would cost the same again, so they are asked together, in statements of at
// most 400 parts (SQLite joins no more than 500 in one), and only of the tables some rule is
// gated on or whose figures are counted: a table not asked counts as holding rows.
class Holding {
 public:
  // `columns` as real_columns finds them, for every table.
  Holding(db::Database& db, std::vector<std::string>& errors, const std::set<std::string_view>& gating,
          const ColumnsByTable& columns)
      : tables_(columns) {
    for (const auto& [table, real] : columns)
      if (!real.empty()) asked_.insert(table);
    for (const auto t : gating)
      if (tables_.contains(t)) asked_.emplace(t);
    std::string probe;
    std::size_t parts = 0;
    const auto ask = [&] {
      const std::size_t errors_before = errors.size();
      for (auto& r : query_rows(db, probe, errors)) holding_.insert(std::move(r[0]));
      // A question that failed leaves every table counted as holding rows: every rule runs.
      if (errors.size() != errors_before) failed_ = true;
      probe.clear();
      parts = 0;
    };

    // A name as an SQL text (') or identifier ("): the quote doubled inside.
    const auto quoted = [](std::string_view name, char quote) {
      std::string out(1, quote);
      for (const char ch : name) out.append(ch == quote ? 2 : 1, ch);
      return out + quote;
    };
    for (const auto& table : asked_) {
      probe += fmt::format("{}SELECT {} WHERE EXISTS (SELECT 1 FROM {})", probe.empty() ? "" : " UNION ALL ",
                           quoted(table, '\''), quoted(table, '"'));
      if (++parts == 400) ask();
    }
    if (parts > 0) ask();
  }

  bool holds(std::string_view table) const { return failed_ || !asked_.contains(table) || holding_.contains(table); }

  // Whether a rule over `tables` has anything to read: one of them holds rows, or is not there
  // at all (its rule then runs, to report the table missing as before).
  bool any(std::span<const std::string_view> tables) const {
    return std::ranges::any_of(tables, [&](std::string_view t) { return !tables_.contains(t) || holds(t); });
  }

 private:
  const ColumnsByTable& tables_;
  std::set<std::string, std::less<>> asked_;
  std::set<std::string, std::less<>> holding_;
  bool failed_ = false;
};

// No stored REAL anywhere is an infinity (SQLite keeps NaN as NULL, so NaN shows as a NULL figure),
// and no figure that is always there is NULL, over the REAL columns real_columns found; only the
// named tables' when `only` is given (the command sweep asks after every accepted call, and
// counting every table each time cost it more than the calls).
void check_stored_figures(db::Database& db, std::vector<std::string>& errors, const Holding* holding,
                          const ColumnsByTable& by_table, const std::set<std::string>* only = nullptr) {
  // Most tables of a test's company hold no row, and compiling a table's count cost more than
  // running it: over the whole books only the tables that hold rows are counted. The tables a
  // call committed to are counted as they are.
  for (const auto& [table, columns] : by_table) {
    if (columns.empty() || (only && !only->contains(table))) continue;
    if (holding && !holding->holds(table)) continue;
    // One pass over each table: per column, a count of infinities and one of missing figures.
    // The names come from the schema itself.
    std::string sql = "SELECT ";
    for (const auto& c : columns)
      sql += fmt::format("COALESCE(SUM(typeof(\"{0}\") = 'real' AND abs(\"{0}\") > 1.7976931348623157e308), 0), "
                         "COALESCE(SUM(\"{0}\" IS NULL), 0), ",
                         c.column);
    sql.resize(sql.size() - 2);
    sql += fmt::format(" FROM \"{}\"", table);
    const auto rows = query_rows(db, sql, errors);
    if (rows.empty()) continue;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const auto& c = columns[i];
      if (rows[0][2 * i] != "0")
        errors.push_back(fmt::format("{}.{} holds an infinity in {} row(s)", c.table, c.column, rows[0][2 * i]));
      if (c.always_there && rows[0][2 * i + 1] != "0")
        errors.push_back(fmt::format("{}.{} is a figure but is NULL (or was NaN) in {} row(s)", c.table,
                                     c.column, rows[0][2 * i + 1]));
    }
  }
}

void check_entries(db::Database& db, std::vector<std::string>& errors) {
  for (const auto& r : query_rows(db,
                                  "SELECT je.id, je.entry_number FROM journal_entries je WHERE NOT EXISTS "
                                  "(SELECT 1 FROM journal_entry_lines l WHERE l.journal_entry_id = je.id)",
                                  errors))
    errors.push_back(fmt::format("entry {} ({}) has no lines", r[0], r[1]));
  for (const auto& r : query_rows(db,
                                  "SELECT id, entry_number, is_posted FROM journal_entries "
                                  "WHERE is_posted IS NOT 1",
                                  errors))
    errors.push_back(fmt::format("entry {} ({}) is not posted (is_posted {})", r[0], r[1], r[2]));
}

// A line `l` whose entry is still there: the kept balances (by month, and the running balance
// made from them) leave out a line whose entry is gone, so the rule does too.
#define VQ_LINE_OF_AN_ENTRY "EXISTS (SELECT 1 FROM journal_entries je WHERE je.id = l.journal_entry_id)"

// The product's own statement of sound books (db/books_check.h): amounts, balanced entries,
// account balances, invoices and bills against their lines and payments, the audit log. Every
// fault it finds, not only the first.
void check_sound_books(db::Database& db, std::vector<std::string>& errors) {
  auto faults = db::books_faults(db, std::numeric_limits<std::size_t>::max());
  if (!faults) {
    errors.push_back("the books check could not run: " + faults.error().message);
    return;
  }
  errors.insert(errors.end(), faults->begin(), faults->end());
}

// Per date: per account number, the net of the lines dated on or before it, counted only when
// the account has an amount by then (the ledger's own rule for which accounts are listed). The
// lines are summed once by day and account and carried forward from one date to the next: a sum
// over the lines for each date cost the check more than the trial balances it is held against.
std::map<std::string, std::map<std::string, std::int64_t>> plain_trial_balances(db::Database& db,
                                                                                std::vector<std::string> dates,
                                                                                std::vector<std::string>& errors) {
  std::ranges::sort(dates);
  const auto [gone, end] = std::ranges::unique(dates);
  dates.erase(gone, end);
  // Day, account id, account number, debit cents, credit cents; days in order, as the dates.
  const auto days = query_rows(db,
                               "SELECT je.entry_date, a.id, a.account_number, "
                               "COALESCE(SUM(vq_cents(jel.debit_amount)), 0), "
                               "COALESCE(SUM(vq_cents(jel.credit_amount)), 0) "
                               "FROM accounts a JOIN journal_entry_lines jel ON jel.account_id = a.id "
                               "JOIN journal_entries je ON je.id = jel.journal_entry_id "
                               "GROUP BY je.entry_date, a.id ORDER BY je.entry_date, a.id",
                               errors);
  struct Sums {
    std::string number;
    std::int64_t debit = 0, credit = 0;
  };
  // By account id, so that of two accounts under one number the later stands, as it did when
  // each date was summed alone.
  std::map<std::int64_t, Sums> through;
  std::map<std::string, std::map<std::string, std::int64_t>> out;
  std::size_t next = 0;
  bool overflowed = false;
  for (const auto& date : dates) {
    for (; next < days.size() && days[next][0] <= date; ++next) {
      const auto& r = days[next];
      auto& sums = through[std::stoll(r[1])];
      sums.number = r[2];
      // As SQLite's SUM refuses a total beyond what an integer holds.
      if (__builtin_add_overflow(sums.debit, std::stoll(r[3]), &sums.debit) ||
          __builtin_add_overflow(sums.credit, std::stoll(r[4]), &sums.credit))
        overflowed = true;
    }
    if (overflowed) {
      errors.push_back(fmt::format("the lines through {} sum past what an integer holds", date));
      break;
    }
    auto& on_date = out[date];
    for (const auto& [id, sums] : through)
      if (sums.debit > 0 || sums.credit > 0) on_date[sums.number] = sums.debit - sums.credit;
  }
  return out;
}

void check_trial_balances(db::Database& db, std::vector<std::string>& errors) {
  std::vector<std::string> dates{"0001-01-01", "9999-12-31"};
  for (const auto& r : query_rows(db, "SELECT DISTINCT entry_date FROM journal_entries ORDER BY 1", errors))
    dates.push_back(r[0]);
  using ledger_service::TrialBalanceMethod;
  // A running balance past 2^53 cents holds no cent as a double: the way through the running
  // balances can only be exact below it.
  bool running_exact = true;
  for (const auto& r : query_rows(db, "SELECT COALESCE(MAX(ABS(current_balance)), 0) >= 90071992547409.92 FROM accounts",
                                  errors))
    running_exact = r[0] == "0";
  const auto by_date = plain_trial_balances(db, dates, errors);
  for (const auto& date : dates) {
    const auto found = by_date.find(date);
    if (found == by_date.end()) continue;  // the lines could not be summed through it
    const auto& expected = found->second;
    for (auto method : {TrialBalanceMethod::Auto, TrialBalanceMethod::FromRunningBalances,
                        TrialBalanceMethod::FromLines}) {
      if (method == TrialBalanceMethod::FromRunningBalances && !running_exact) continue;
      auto tb = ledger_service::trial_balance(db, date, method);
      if (!tb) {
        errors.push_back(fmt::format("trial balance on {} failed: {}", date, tb.error().to_string()));
        continue;
      }
      if (cents(tb->total_debits) != cents(tb->total_credits) || !tb->is_balanced)
        errors.push_back(fmt::format("trial balance on {} does not add up: debits {} credits {}", date,
                                     tb->total_debits, tb->total_credits));
      std::map<std::string, std::int64_t> got;
      for (const auto& e : tb->entries) got[e.account_number] = cents(e.debit_balance - e.credit_balance);
      // To the cent, or, beyond 2^53 cents where a double holds no cent, to its own precision.
      auto same = [](std::int64_t a, std::int64_t b) {
        return a == b || std::abs(static_cast<double>(a) - static_cast<double>(b)) <=
                             std::abs(static_cast<double>(b)) * 0x1p-51;
      };
      const bool agree = got.size() == expected.size() &&
                         std::equal(got.begin(), got.end(), expected.begin(), [&](const auto& x, const auto& y) {
                           return x.first == y.first && same(x.second, y.second);
                         });
      if (!agree) {
        std::ostringstream s;
        s << "trial balance on " << date << " (method " << static_cast<int>(method)
          << ") disagrees with the lines:";
        for (const auto& [k, v] : expected)
          if (!got.count(k) || !same(got[k], v)) s << " " << k << " lines " << v << " cents, listed " << (got.count(k) ? std::to_string(got[k]) : "absent") << ";";
        for (const auto& [k, v] : got)
          if (!expected.count(k)) s << " " << k << " listed " << v << " cents without lines;";
        errors.push_back(s.str());
      }
    }
  }
}

// A kept row's key and figures, as an error names them.
struct Described {
  std::string key;
  std::string figures;
};

// Kept totals against a fresh sum of their lines, both ways: a kept row that no sum gives, and a
// sum that no kept row holds. Both queries give the same columns in the same order.
void compare_with_lines(db::Database& db, std::string_view kept, std::string_view from_lines, std::string_view what,
                        const std::function<Described(const Row&)>& describe, std::vector<std::string>& errors) {
  for (const auto& r : query_rows(db, fmt::format("{} EXCEPT {}", kept, from_lines), errors)) {
    const auto d = describe(r);
    errors.push_back(fmt::format("{}: {} hold {}, which its lines do not add up to", d.key, what, d.figures));
  }
  for (const auto& r : query_rows(db, fmt::format("{} EXCEPT {}", from_lines, kept), errors)) {
    const auto d = describe(r);
    errors.push_back(fmt::format("{}: its lines add up to {}, which {} do not hold", d.key, d.figures, what));
  }
}

// A row of totals by month or day under account, class and location: date, account, class,
// location, lines, debits, credits.
std::function<Described(const Row&)> dated_dimension_row(std::string_view on_or_in) {
  return [on_or_in](const Row& r) {
    return Described{fmt::format("account {} class {} location {} {} {}", r[1], r[2], r[3], on_or_in, r[0]),
                     fmt::format("{} lines, debits {} and credits {} cents", r[4], r[5], r[6])};
  };
}

// The balances by month against their lines: every account's month holds the cents of the
// lines dated in it, nothing more and nothing less (months that net to nothing on both sides may
// stay as rows of zeros).
void check_month_balances(db::Database& db, std::vector<std::string>& errors) {
  // A build beside the company's use ends first: until then the totals are not read.
  if (auto built = db::wait_for_month_totals(db); !built)
    errors.push_back("the month totals could not be built: " + built.error().message);
  compare_with_lines(db,
                     "SELECT account_id, month, debit_cents, credit_cents FROM perf_account_months "
                     "WHERE debit_cents != 0 OR credit_cents != 0",
                     "SELECT jel.account_id, substr(je.entry_date, 1, 7), SUM(vq_cents(jel.debit_amount)) AS d, "
                     "SUM(vq_cents(jel.credit_amount)) AS c FROM journal_entry_lines jel "
                     "JOIN journal_entries je ON je.id = jel.journal_entry_id GROUP BY 1, 2 HAVING d != 0 OR c != 0",
                     "the balances by month",
                     [](const Row& r) {
                       return Described{fmt::format("account {} in {}", r[0], r[1]),
                                        fmt::format("debits {} and credits {} cents", r[2], r[3])};
                     },
                     errors);
}

// The totals by class and location against their lines, the same way: every key holds the
// number and the cents of its lines, and a key without lines holds nothing.
void check_dimension_months(db::Database& db, std::vector<std::string>& errors) {
  compare_with_lines(db,
                     "SELECT month, account_id, class_id, location_id, lines, debit_cents, credit_cents "
                     "FROM perf_dimension_months WHERE lines != 0 OR debit_cents != 0 OR credit_cents != 0",
                     "SELECT substr(je.entry_date, 1, 7), jel.account_id, COALESCE(jel.class_id, 0), "
                     "COALESCE(jel.location_id, 0), COUNT(*), COALESCE(SUM(vq_cents(jel.debit_amount)), 0), "
                     "COALESCE(SUM(vq_cents(jel.credit_amount)), 0) FROM journal_entry_lines jel "
                     "JOIN journal_entries je ON je.id = jel.journal_entry_id GROUP BY 1, 2, 3, 4",
                     "the totals by dimension", dated_dimension_row("in"), errors);
}

// The totals by day and account, by day, account, class and location, and by account, class and
// location over every date, against their lines the same way: the day is the entry's whole date.
void check_day_totals(db::Database& db, std::vector<std::string>& errors) {
  compare_with_lines(db,
                     "SELECT day, account_id, debit_cents, credit_cents FROM perf_account_day_lines "
                     "WHERE debit_cents != 0 OR credit_cents != 0",
                     "SELECT je.entry_date, jel.account_id, SUM(vq_cents(jel.debit_amount)) AS d, "
                     "SUM(vq_cents(jel.credit_amount)) AS c FROM journal_entry_lines jel "
                     "JOIN journal_entries je ON je.id = jel.journal_entry_id GROUP BY 1, 2 HAVING d != 0 OR c != 0",
                     "the balances by day",
                     [](const Row& r) {
                       return Described{fmt::format("account {} on {}", r[1], r[0]),
                                        fmt::format("debits {} and credits {} cents", r[2], r[3])};
                     },
                     errors);
  compare_with_lines(db,
                     "SELECT day, account_id, class_id, location_id, lines, debit_cents, credit_cents "
                     "FROM perf_dimension_days WHERE lines != 0 OR debit_cents != 0 OR credit_cents != 0",
                     "SELECT je.entry_date, jel.account_id, COALESCE(jel.class_id, 0), "
                     "COALESCE(jel.location_id, 0), COUNT(*), COALESCE(SUM(vq_cents(jel.debit_amount)), 0), "
                     "COALESCE(SUM(vq_cents(jel.credit_amount)), 0) FROM journal_entry_lines jel "
                     "JOIN journal_entries je ON je.id = jel.journal_entry_id GROUP BY 1, 2, 3, 4",
                     "the totals by day", dated_dimension_row("on"), errors);
  compare_with_lines(db,
                     "SELECT account_id, class_id, location_id, lines, debit_cents, credit_cents "
                     "FROM perf_dimension_totals WHERE lines != 0 OR debit_cents != 0 OR credit_cents != 0",
                     "SELECT account_id, COALESCE(class_id, 0), COALESCE(location_id, 0), COUNT(*), "
                     "COALESCE(SUM(vq_cents(debit_amount)), 0), COALESCE(SUM(vq_cents(credit_amount)), 0) "
                     "FROM journal_entry_lines l WHERE " VQ_LINE_OF_AN_ENTRY " GROUP BY 1, 2, 3",
                     "the totals over every date",
                     [](const Row& r) {
                       return Described{fmt::format("account {} class {} location {}", r[0], r[1], r[2]),
                                        fmt::format("{} lines, debits {} and credits {} cents", r[3], r[4], r[5])};
                     },
                     errors);
  compare_with_lines(db,
                     "SELECT day, account_id, lines, debit_cents, credit_cents FROM perf_account_day_lines "
                     "WHERE lines != 0 OR debit_cents != 0 OR credit_cents != 0",
                     "SELECT je.entry_date, jel.account_id, COUNT(*), COALESCE(SUM(vq_cents(jel.debit_amount)), 0), "
                     "COALESCE(SUM(vq_cents(jel.credit_amount)), 0) FROM journal_entry_lines jel "
                     "JOIN journal_entries je ON je.id = jel.journal_entry_id GROUP BY 1, 2",
                     "the lines by day",
                     [](const Row& r) {
                       return Described{fmt::format("account {} on {}", r[1], r[0]),
                                        fmt::format("{} lines, debits {} and credits {} cents", r[2], r[3], r[4])};
                     },
                     errors);
}

// The totals by day and by month under what the entry names (its source, customer and vendor, 0
// for none) against their lines the same way.
void check_party_totals(db::Database& db, std::vector<std::string>& errors) {
  for (const auto& [table, date, width] : {std::tuple{"perf_party_days", "day", "je.entry_date"},
                                           std::tuple{"perf_party_months", "month", "substr(je.entry_date, 1, 7)"}})
    compare_with_lines(db,
                       fmt::format("SELECT {}, source, customer_id, vendor_id, lines, debit_cents, credit_cents "
                                   "FROM {} WHERE lines != 0 OR debit_cents != 0 OR credit_cents != 0",
                                   date, table),
                       fmt::format("SELECT {}, COALESCE(NULLIF(je.source_type, ''), 'manual'), "
                                   "COALESCE(je.customer_id, 0), COALESCE(je.vendor_id, 0), COUNT(*), "
                                   "COALESCE(SUM(vq_cents(jel.debit_amount)), 0), "
                                   "COALESCE(SUM(vq_cents(jel.credit_amount)), 0) FROM journal_entry_lines jel "
                                   "JOIN journal_entries je ON je.id = jel.journal_entry_id GROUP BY 1, 2, 3, 4",
                                   width),
                       fmt::format("the totals by name ({})", table),
                       [](const Row& r) {
                         return Described{fmt::format("{} for customer {} and vendor {} on {}", r[1], r[2], r[3], r[0]),
                                          fmt::format("{} lines, debits {} and credits {} cents", r[4], r[5], r[6])};
                       },
                       errors);
}

// Every table kept beside the books (db/kept_tables.h), once whole, against the books by its own
// check: the rows it holds are those its check sums afresh, both ways.
void check_kept_tables(db::Database& db, std::vector<std::string>& errors) {
  for (const auto& t : db::program_kept_tables().all()) {
    // A log of writes holds nothing the books say afterwards.
    if (t.log) continue;
    db::KeptState state;
    {
      auto c = db.lock();
      auto found = db::kept_state(c, t);
      if (!found) {
        errors.push_back(fmt::format("{}: its state could not be read: {}", t.name, found.error().message));
        continue;
      }
      state = *found;
    }
    if (state != db::KeptState::whole) continue;
    // Each side whole before the other is taken from it: either may be a compound of its own.
    compare_with_lines(db, fmt::format("SELECT * FROM ({})", t.kept_rows), fmt::format("SELECT * FROM ({})", t.fresh_rows),
                       t.name,
                       [](const Row& r) {
                         std::string key;
                         for (const auto& v : r) key += (key.empty() ? "" : ", ") + v;
                         return Described{fmt::format("the row ({})", key), "those figures"};
                       },
                       errors);
  }
}

// The worksheet days against their lines the same way: every account's day holds, under the
// reconciliation that clears them (0 for none), the number of its lines with an amount and the
// cents going in and out; and their stamp agrees with the reconciliation items.
void check_worksheet_days(db::Database& db, std::vector<std::string>& errors) {
  // A scenario that takes the reconciliation items away on purpose leaves nothing to count by.
  if (query_rows(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'bank_reconciliation_items'", errors)
          .empty())
    return;
  compare_with_lines(db,
                     "SELECT account_id, day, reconciliation_id, lines, deposit_cents, payment_cents "
                     "FROM perf_worksheet_days WHERE lines != 0 OR deposit_cents != 0 OR payment_cents != 0",
                     "SELECT account_id, day, holder, COUNT(*), COALESCE(SUM(CASE WHEN d >= 0 THEN d END), 0), "
                     "COALESCE(SUM(CASE WHEN d < 0 THEN -d END), 0) FROM (SELECT jel.account_id AS account_id, "
                     "je.entry_date AS day, COALESCE(ri.reconciliation_id, 0) AS holder, "
                     "vq_cents(jel.debit_amount - jel.credit_amount) AS d FROM journal_entry_lines jel "
                     "JOIN journal_entries je ON je.id = jel.journal_entry_id "
                     "LEFT JOIN bank_reconciliation_items ri ON ri.journal_entry_line_id = jel.id "
                     "WHERE jel.debit_amount - jel.credit_amount IS NOT NULL) GROUP BY 1, 2, 3",
                     "the worksheet days",
                     [](const Row& r) {
                       return Described{fmt::format("account {} on {} held by reconciliation {}", r[0], r[1], r[2]),
                                        fmt::format("{} lines, {} cents in and {} out", r[3], r[4], r[5])};
                     },
                     errors);
  for (const auto& r : query_rows(db,
                                  "SELECT w.items, i.n FROM perf_worksheet_stamp w, (SELECT COUNT(*) AS n, "
                                  "COALESCE(SUM(vq_mark(id, reconciliation_id, journal_entry_line_id)), 0) AS m "
                                  "FROM bank_reconciliation_items) i WHERE w.id = 1 AND (w.items != i.n OR "
                                  "w.item_marks != i.m)",
                                  errors))
    errors.push_back(fmt::format("the worksheet days' stamp counts {} reconciliation items, the file holds {}", r[0], r[1]));
}

void check_reversals(db::Database& db, std::vector<std::string>& errors) {
  using Line = std::tuple<std::string, std::int64_t, std::int64_t>;
  auto lines_of = [&](const std::string& id) {
    std::vector<Line> out;
    for (const auto& r : query_rows(db,
                                    "SELECT account_id, debit_amount, credit_amount FROM journal_entry_lines "
                                    "WHERE journal_entry_id = ?1",
                                    errors, {id}))
      out.emplace_back(r[0], cents(as_double(r[1])), cents(as_double(r[2])));
    std::sort(out.begin(), out.end());
    return out;
  };
  for (const auto& r : query_rows(db,
                                  "SELECT id, reverses_entry_id FROM journal_entries "
                                  "WHERE reverses_entry_id IS NOT NULL",
                                  errors)) {
    auto mirrored = lines_of(r[1]);
    for (auto& [account, debit, credit] : mirrored) std::swap(debit, credit);
    std::sort(mirrored.begin(), mirrored.end());
    if (lines_of(r[0]) != mirrored)
      errors.push_back(fmt::format("entry {} does not mirror entry {} that it reverses", r[0], r[1]));
  }
}

// Stock on hand is what its history adds up to; quantities are not money, so they are compared
// within a small tolerance rather than in cents.
void check_stock(db::Database& db, std::vector<std::string>& errors) {
  constexpr double kTolerance = 1e-5;
  for (const auto& r : query_rows(db,
                                  "SELECT p.id, p.name, COALESCE(p.quantity_on_hand, 0), "
                                  "COALESCE((SELECT SUM(sa.quantity_change) FROM stock_adjustments sa "
                                  "WHERE sa.product_id = p.id), 0) FROM products p "
                                  "WHERE p.track_inventory = 1 ORDER BY p.id",
                                  errors)) {
    if (std::abs(as_double(r[2]) - as_double(r[3])) > kTolerance)
      errors.push_back(fmt::format("product {} ({}) has {} on hand but its stock history adds up to {}",
                                   r[0], r[1], r[2], r[3]));
  }
  for (const auto& r : query_rows(db,
                                  "SELECT id, product_id, quantity_before, quantity_change, quantity_after "
                                  "FROM stock_adjustments ORDER BY id",
                                  errors)) {
    if (std::abs(as_double(r[2]) + as_double(r[3]) - as_double(r[4])) > kTolerance)
      errors.push_back(fmt::format("stock adjustment {} of product {}: {} + {} is not {}", r[0], r[1], r[2],
                                   r[3], r[4]));
  }
}


// Bank lines and the entries categorizing them posted: each such entry is still the match of the
// line it names, numbered "BC-" and eight upper-case hex digits, dated on the line's date, and
// its first line carries the line's amount; an open line holds no match and no reconciled time.
void check_bank_lines(db::Database& db, std::vector<std::string>& errors) {
  for (const auto& r : query_rows(db,
                                  "SELECT je.id, je.entry_number, je.source_id FROM journal_entries je "
                                  "WHERE je.source_type = 'bank_transaction' AND NOT EXISTS (SELECT 1 FROM "
                                  "bank_transactions bt WHERE bt.id = je.source_id AND bt.matched_journal_entry_id = je.id)",
                                  errors))
    errors.push_back(fmt::format("entry {} ({}) names bank line {}, which is not matched to it", r[0], r[1], r[2]));
  for (const auto& r : query_rows(db,
                                  "SELECT id, entry_number FROM journal_entries WHERE source_type = 'bank_transaction' "
                                  "AND NOT (length(entry_number) = 11 AND entry_number GLOB "
                                  "'BC-[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]')",
                                  errors))
    errors.push_back(fmt::format("categorized entry {} is numbered {}, not BC- and eight hex digits", r[0], r[1]));
  for (const auto& r : query_rows(db,
                                  "SELECT je.id, je.entry_number, je.entry_date, bt.transaction_date, bt.amount, "
                                  "(SELECT l.debit_amount - l.credit_amount FROM journal_entry_lines l "
                                  "WHERE l.journal_entry_id = je.id ORDER BY l.line_order, l.id LIMIT 1) "
                                  "FROM journal_entries je JOIN bank_transactions bt ON bt.id = je.source_id "
                                  "WHERE je.source_type = 'bank_transaction'",
                                  errors)) {
    if (r[2] != r[3])
      errors.push_back(fmt::format("entry {} ({}) is dated {} but its bank line {}", r[0], r[1], r[2], r[3]));
    if (cents(as_double(r[4])) != cents(as_double(r[5])))
      errors.push_back(fmt::format("entry {} ({}) carries {} on its first line for a bank line of {}", r[0], r[1],
                                   r[5], r[4]));
  }
  for (const auto& r : query_rows(db,
                                  "SELECT id, matched_journal_entry_id, reconciled_at FROM bank_transactions "
                                  "WHERE reconciliation_status = 'unreconciled' AND "
                                  "(matched_journal_entry_id IS NOT NULL OR reconciled_at IS NOT NULL)",
                                  errors))
    errors.push_back(fmt::format("open bank line {} holds match {} and reconciled time {}", r[0], r[1], r[2]));
}

// --- bank lines: statement import -------------------------------------------------------------

// The import skips a line whose bank id is already on file for the account, so an id stands for
// one line of an account (the empty id included; lines without id are not counted).
void check_bank_line_ids(db::Database& db, std::vector<std::string>& errors) {
  for (const auto& r : query_rows(db,
                                  "SELECT bank_account_id, transaction_id, COUNT(*) FROM bank_transactions "
                                  "WHERE transaction_id IS NOT NULL GROUP BY bank_account_id, transaction_id "
                                  "HAVING COUNT(*) > 1 ORDER BY bank_account_id, transaction_id",
                                  errors))
    errors.push_back(fmt::format("bank account {} holds the transaction id \"{}\" {} times", r[0], r[1],
                                 r[2]));
}

// --- online payments: a card payment is recorded once -----------------------------------------

// A paid checkout is recorded under its payment reference; the same reference twice on one
// invoice is the one payment taken twice.
void check_online_payments(db::Database& db, std::vector<std::string>& errors) {
  for (const auto& r : query_rows(db,
                                  "SELECT invoice_id, reference_number, COUNT(*) FROM payments "
                                  "WHERE payment_method = 'Stripe' AND reference_number IS NOT NULL "
                                  "AND reference_number <> '' AND voided_at IS NULL "
                                  "GROUP BY invoice_id, reference_number HAVING COUNT(*) > 1 "
                                  "ORDER BY invoice_id, reference_number",
                                  errors))
    errors.push_back(fmt::format("invoice {} holds the card payment \"{}\" {} times", r[0], r[1], r[2]));
}

// --- the accountant's entries: each brought in once, from a copy these books sent ---------------

// A record of an entry brought in names an entry of the accountant's (or none, once that entry was
// deleted), and the copy it came from is one these books exported.
void check_accountant_imports(db::Database& db, std::vector<std::string>& errors) {
  for (const auto& r : query_rows(db,
                                  "SELECT i.copy_id, i.entry_number, coalesce(j.source_type, 'none') "
                                  "FROM accountant_entries_imported i "
                                  "LEFT JOIN journal_entries j ON j.id = i.journal_entry_id "
                                  "WHERE i.journal_entry_id IS NOT NULL "
                                  "AND (j.id IS NULL OR j.source_type IS NOT 'accountant') "
                                  "ORDER BY i.copy_id, i.entry_number",
                                  errors))
    errors.push_back(fmt::format("the accountant's entry {} of copy {} was posted as an entry of "
                                 "source {}",
                                 r[1], r[0], r[2]));
  for (const auto& r : query_rows(db,
                                  "SELECT copy_id, entry_number FROM accountant_entries_imported "
                                  "WHERE copy_id NOT IN (SELECT copy_id FROM accountant_copies_sent) "
                                  "ORDER BY copy_id, entry_number",
                                  errors))
    errors.push_back(fmt::format("the accountant's entry {} came from copy {}, which these books "
                                 "never sent",
                                 r[1], r[0]));
}

// --- exchange rates ------------------------------------------------------------------------------

// Every stored rate converts: a finite number above zero (a 0 has no inverse, an infinity posts
// nonsense), between codes kept upper-case by every writer.
void check_exchange_rates(db::Database& db, std::vector<std::string>& errors) {
  for (const auto& r : query_rows(db,
                                  "SELECT id, from_currency_code, to_currency_code, typeof(rate), "
                                  "CASE WHEN typeof(rate) IN ('real', 'integer') AND rate > 0 "
                                  "AND rate < 9e999 THEN 1 ELSE 0 END FROM exchange_rates ORDER BY id",
                                  errors)) {
    if (r[4] != "1")
      errors.push_back(fmt::format("exchange rate {} ({} to {}) is not a finite number above zero ({})",
                                   r[0], r[1], r[2], r[3]));
    for (const auto* code : {&r[1], &r[2]})
      if (*code != unicode::full_upper(std::string_view(*code)))
        errors.push_back(fmt::format("exchange rate {} holds the code \"{}\", not upper-case", r[0], *code));
  }
}

// --- classes -------------------------------------------------------------------------------------

// The class tree is a tree: following parent links from any class never comes back to it. Each
// walk is bounded by the number of classes, so a loop is reported instead of followed for ever;
// a class whose parents only lead into a loop is not named, the loop's own members are.
void check_class_tree(db::Database& db, std::vector<std::string>& errors) {
  for (const auto& r : query_rows(db,
                                  "WITH RECURSIVE up(start, id, steps) AS ("
                                  " SELECT id, parent_id, 1 FROM classes WHERE parent_id IS NOT NULL"
                                  " UNION ALL SELECT up.start, c.parent_id, up.steps + 1 FROM up"
                                  " JOIN classes c ON c.id = up.id"
                                  " WHERE c.parent_id IS NOT NULL AND up.id <> up.start"
                                  " AND up.steps <= (SELECT COUNT(*) FROM classes))"
                                  " SELECT DISTINCT start FROM up WHERE id = start ORDER BY start",
                                  errors))
    errors.push_back(fmt::format("class {} is among its own ancestors", r[0]));
}

// --- the bank register and reconciliations ------------------------------------------------------

// Reconciliations chain and still tie out (a change to a locked entry would break the tie-out);
// voids happen once and mirror what they void; register entries keep their details row.
void check_register_and_reconciliations(db::Database& db, std::vector<std::string>& errors) {
  // A test that took the reconciliation tables away to see a caller fail leaves nothing to check.
  const auto tables = query_rows(db,
                                 "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                 "('bank_reconciliations', 'bank_reconciliation_items')",
                                 errors);
  const bool reconciliations = !tables.empty() && tables[0][0] == "2";
  if (reconciliations) {
  for (const auto& r : query_rows(db,
                                  "SELECT bank_account_id, COUNT(*) FROM bank_reconciliations "
                                  "WHERE status = 'draft' GROUP BY bank_account_id HAVING COUNT(*) > 1",
                                  errors))
    errors.push_back(fmt::format("bank account {} has {} draft reconciliations", r[0], r[1]));

  std::string account;
  double previous_ending = 0;
  for (const auto& r : query_rows(
           db,
           "SELECT br.bank_account_id, br.id, br.beginning_balance, br.statement_ending_balance, "
           "(SELECT COALESCE(SUM(jel.debit_amount - jel.credit_amount), 0) FROM bank_reconciliation_items bri "
           " JOIN journal_entry_lines jel ON jel.id = bri.journal_entry_line_id "
           " JOIN journal_entries je ON je.id = jel.journal_entry_id "
           " JOIN bank_accounts ba ON ba.id = br.bank_account_id "
           " WHERE bri.reconciliation_id = br.id AND jel.account_id = ba.ledger_account_id "
           " AND je.entry_date <= br.statement_date) "
           "FROM bank_reconciliations br WHERE br.status = 'finalized' "
           "ORDER BY br.bank_account_id, br.statement_date, br.id",
           errors)) {
    if (r[0] != account) {
      account = r[0];
      previous_ending = 0;
    }
    const double beginning = as_double(r[2]);
    const double ending = as_double(r[3]);
    if (std::abs(beginning - previous_ending) > 0.005)
      errors.push_back(fmt::format("finalized reconciliation {} begins at {} instead of {}", r[1], beginning,
                                   previous_ending));
    if (std::abs(beginning + as_double(r[4]) - ending) > 0.005 + 1e-9)
      errors.push_back(fmt::format("finalized reconciliation {} no longer ties out: {} + {} is not {}", r[1],
                                   beginning, as_double(r[4]), ending));
    previous_ending = ending;
  }
  }

  for (const auto& r : query_rows(db,
                                  "SELECT reverses_entry_id, COUNT(*) FROM journal_entries WHERE reverses_entry_id "
                                  "IS NOT NULL GROUP BY reverses_entry_id HAVING COUNT(*) > 1",
                                  errors))
    errors.push_back(fmt::format("entry {} is reversed {} times", r[0], r[1]));

  for (const auto& r : query_rows(db,
                                  "SELECT v.id, v.bill_id, o.bill_id, v.amount, o.amount, "
                                  "COALESCE(v.discount_amount, 0), COALESCE(o.discount_amount, 0) "
                                  "FROM bill_payments v JOIN bill_payments o ON o.id = v.voids_payment_id",
                                  errors))
    if (r[1] != r[2] || cents(as_double(r[3])) != -cents(as_double(r[4])) ||
        cents(as_double(r[5])) != -cents(as_double(r[6])))
      errors.push_back(fmt::format("voiding bill payment {} does not mirror the payment it voids", r[0]));

  for (const auto& r : query_rows(db,
                                  "SELECT je.id, je.source_id, d.bank_account_id FROM journal_entries je "
                                  "LEFT JOIN bank_register_details d ON d.journal_entry_id = je.id "
                                  "WHERE je.source_type = 'bank_register' AND (d.journal_entry_id IS NULL "
                                  "OR je.source_id IS NOT d.bank_account_id)",
                                  errors))
    errors.push_back(fmt::format("register entry {} (bank account {}) has no details row on its account "
                                 "(it has {})",
                                 r[0], r[1], r[2]));

  for (const auto& r : query_rows(db,
                                  "SELECT journal_entry_id, entry_type FROM bank_register_details "
                                  "WHERE to_print <> 0 AND entry_type <> 'check'",
                                  errors))
    errors.push_back(fmt::format("register entry {} waits to print but is a {}", r[0], r[1]));
}

// ---- the financial reports agree with the books

// Books with invoices, every one of them posted and in home currency. A test that stores bare
// invoice rows to exercise something else (a merge, a list) has no receivable to compare with.
bool invoices_all_posted_at_home(db::Database& db, std::vector<std::string>& errors) {
  const auto invoices = query_rows(db,
                                   "SELECT COUNT(*), COALESCE(SUM(i.journal_entry_id IS NULL AND NOT EXISTS "
                                   "(SELECT 1 FROM journal_entries je WHERE je.source_type = 'invoice' "
                                   "AND je.source_id = i.id)), 0), "
                                   "COALESCE(SUM(COALESCE(i.exchange_rate, 1) <> 1), 0) FROM invoices i "
                                   "WHERE i.status NOT IN ('void', 'draft')",
                                   errors);
  return !invoices.empty() && invoices[0][0] != "0" && invoices[0][1] == "0" && invoices[0][2] == "0";
}

// The report trial balance and the balance sheet on both bases balance, short only of the lines
// the reports leave out (each 0.01 or less); the cash flow's ending less beginning cash is the
// change in the cash accounts.
void check_reports(db::Database& db, std::vector<std::string>& errors) {
  const auto span = query_rows(db, "SELECT MIN(entry_date), MAX(entry_date) FROM journal_entries", errors);
  if (span.empty() || span[0][0] == "NULL") return;
  const std::string first = span[0][0], last = span[0][1];
  const auto count = query_rows(db, "SELECT COUNT(*) FROM accounts", errors);
  const double left_out = 0.01 * (count.empty() ? 0.0 : as_double(count[0][0])) + 0.005;

  auto tb = report_service::build_trial_balance(db, last);
  if (!tb) {
    errors.push_back("report trial balance on " + last + " failed: " + tb.error().to_string());
  } else if (std::abs(tb->total_debits - tb->total_credits) > left_out) {
    errors.push_back(fmt::format("report trial balance on {} does not balance: debits {:.2f} credits {:.2f}", last,
                                 tb->total_debits, tb->total_credits));
  }
  for (bool cash : {false, true}) {
    auto bs = cash ? report_service::apply_cash_basis_adjustment(db, last)
                   : report_service::load_balance_sheet_accounts(db, last);
    if (!bs) {
      errors.push_back(fmt::format("{} balance sheet on {} failed: {}", cash ? "cash" : "accrual", last,
                                   bs.error().to_string()));
    } else if (std::abs(bs->total_assets - bs->total_liabilities - bs->total_equity) > left_out) {
      errors.push_back(fmt::format("{} balance sheet on {} does not balance: assets {:.2f}, liabilities {:.2f}, "
                                   "equity {:.2f}",
                                   cash ? "cash" : "accrual", last, bs->total_assets, bs->total_liabilities,
                                   bs->total_equity));
    }
  }

  // Over the whole history and over its second half.
  const auto middle = query_rows(db,
                                 "SELECT entry_date FROM journal_entries ORDER BY entry_date "
                                 "LIMIT 1 OFFSET (SELECT COUNT(*) / 2 FROM journal_entries)",
                                 errors);
  std::vector<std::string> starts{first};
  if (!middle.empty() && middle[0][0] != first) starts.push_back(middle[0][0]);
  for (const auto& start : starts) {
    auto cf = report_service::build_cash_flow_statement(db, start, last);
    if (!cf) {
      errors.push_back(fmt::format("cash flow {} to {} failed: {}", start, last, cf.error().to_string()));
      continue;
    }
    const auto moved = query_rows(db,
                                  "SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0) "
                                  "FROM journal_entry_lines l JOIN journal_entries je ON je.id = l.journal_entry_id "
                                  "JOIN accounts a ON a.id = l.account_id WHERE a.account_type_id = 1 "
                                  "AND je.entry_date >= ?1 AND je.entry_date <= ?2",
                                  errors, {start, last});
    // The statement leaves out groups that changed by 0.01 or less; the movement may differ by
    // those, at most a cent a group.
    if (!moved.empty() &&
        std::abs(cents(cf->ending_cash - cf->beginning_cash) - cents(as_double(moved[0][0]))) * 0.01 >
            left_out)
      errors.push_back(fmt::format("cash flow {} to {}: ending less beginning cash is {:.2f}, the cash accounts "
                                   "moved {:.2f}",
                                   start, last, cf->ending_cash - cf->beginning_cash, as_double(moved[0][0])));
  }

}

// The dashboard's year is the profit and loss of that calendar year on the same basis (for the
// years of the first and the last entry), and what it shows as receivable, less the customer
// credit not yet applied or refunded, is the receivable account's balance (books whose invoices
// were all posted at home; an invoice paid without payment rows still counts as owed there).
void check_dashboard(db::Database& db, std::vector<std::string>& errors) {
  const auto span = query_rows(db,
                               "SELECT substr(MIN(entry_date), 1, 4), substr(MAX(entry_date), 1, 4) "
                               "FROM journal_entries",
                               errors);
  if (span.empty() || span[0][0] == "NULL") return;
  std::set<int> years;
  for (const auto& y : span[0]) {
    try {
      years.insert(std::stoi(y));
    } catch (const std::exception&) {
      // A date stored in another form has no calendar year to compare.
    }
  }
  for (int year : years) {
    const std::string start = fmt::format("{:04}-01-01", year), end = fmt::format("{:04}-12-31", year);
    for (bool cash : {false, true}) {
      auto stats = dashboard_service::compute_dashboard_stats(db, year, cash);
      auto pl = cash ? report_service::load_cash_basis_pl(db, start, end)
                     : report_service::load_pl_account_totals(db, start, end);
      const char* basis = cash ? "cash" : "accrual";
      if (!stats || !pl) {
        errors.push_back(fmt::format("{} dashboard or profit and loss of {} failed: {}", basis, year,
                                     (!stats ? stats.error() : pl.error()).to_string()));
        continue;
      }
      if (cents(stats->total_revenue) != cents(pl->total_revenue) ||
          cents(stats->total_expenses) != cents(pl->total_expenses) ||
          cents(stats->net_income) != cents(pl->total_revenue - pl->total_expenses))
        errors.push_back(fmt::format("{} dashboard of {} shows revenue {:.2f}, expenses {:.2f}, net {:.2f}; the "
                                     "profit and loss {:.2f} and {:.2f}",
                                     basis, year, stats->total_revenue, stats->total_expenses,
                                     stats->net_income, pl->total_revenue, pl->total_expenses));
    }
  }

  if (!invoices_all_posted_at_home(db, errors)) return;
  auto stats = dashboard_service::compute_dashboard_stats(db, std::nullopt, false);
  if (!stats) {
    errors.push_back("dashboard failed: " + stats.error().to_string());
    return;
  }
  const auto ar = query_rows(
      db,
      "SELECT COALESCE((SELECT SUM(l.debit_amount - l.credit_amount) FROM journal_entry_lines l "
      "JOIN accounts a ON a.id = l.account_id WHERE a.system_role = 'accounts_receivable'), 0), "
      "COALESCE((SELECT SUM(cc.amount - cc.applied_amount - COALESCE(cc.refunded_amount, 0)) "
      "FROM customer_credits cc WHERE COALESCE(cc.status, '') <> 'void'), 0), "
      "COALESCE((SELECT SUM(x) FROM (SELECT i.amount_paid "
      "- COALESCE((SELECT SUM(p.amount) FROM payments p WHERE p.invoice_id = i.id), 0) "
      "- COALESCE((SELECT SUM(ca.amount) FROM customer_credit_applications ca WHERE ca.invoice_id = i.id), 0) AS x "
      "FROM invoices i WHERE i.status NOT IN ('void', 'draft')) WHERE x > 0.005), 0), "
      // A settled invoice paid a little over (a cent is taken) leaves that credit in the
      // receivable account, though the dashboard no longer counts the invoice as open.
      "COALESCE((SELECT SUM(balance_due) FROM invoices WHERE status = 'paid' AND balance_due < 0), 0)",
      errors);
  if (ar.empty()) return;
  const double unapplied = as_double(ar[0][1]);
  const double overpaid = as_double(ar[0][3]);
  if (cents(stats->accounts_receivable - unapplied + overpaid) != cents(as_double(ar[0][0]) + as_double(ar[0][2])))
    errors.push_back(fmt::format("the dashboard's receivables {:.2f} less unapplied customer credit {:.2f}, with "
                                 "{:.2f} overpaid on settled invoices, is not the receivable account's {:.2f} "
                                 "(with {:.2f} paid without payment rows)",
                                 stats->accounts_receivable, unapplied, overpaid, as_double(ar[0][0]),
                                 as_double(ar[0][2])));
}

// A customer's statement through the last dated entry of the books closes at what the customer
// owes on its invoices less the credit it still holds. Only books whose invoices were all posted
// in home currency, as for the receivable above, and only customers whose invoices' paid amounts
// are all explained by payment rows and credit applications.
void check_customer_statements(db::Database& db, std::vector<std::string>& errors) {
  if (!invoices_all_posted_at_home(db, errors)) return;
  const auto last = query_rows(
      db,
      "SELECT MAX(d) FROM (SELECT MAX(invoice_date) AS d FROM invoices "
      "UNION ALL SELECT MAX(payment_date) FROM payments UNION ALL SELECT MAX(DATE(voided_at)) FROM payments "
      "UNION ALL SELECT MAX(payment_date) FROM received_payments UNION ALL SELECT MAX(bounced_at) FROM received_payments "
      "UNION ALL SELECT MAX(credit_date) FROM customer_credits UNION ALL SELECT MAX(refund_date) FROM customer_credits)",
      errors);
  if (last.empty() || last[0][0] == "NULL") return;
  const std::string through = last[0][0];
  const auto customers = query_rows(
      db,
      "SELECT c.id, "
      "COALESCE((SELECT SUM(i.balance_due) FROM invoices i WHERE i.customer_id = c.id "
      "AND i.status NOT IN ('void', 'draft')), 0), "
      "COALESCE((SELECT SUM(cc.amount - cc.applied_amount - COALESCE(cc.refunded_amount, 0)) "
      "FROM customer_credits cc WHERE cc.customer_id = c.id AND COALESCE(cc.status, '') <> 'void' "
      "AND cc.amount - cc.applied_amount - COALESCE(cc.refunded_amount, 0) > 0.005), 0) "
      "FROM customers c WHERE NOT EXISTS (SELECT 1 FROM invoices i WHERE i.customer_id = c.id "
      "AND i.status NOT IN ('void', 'draft') AND i.amount_paid "
      "- COALESCE((SELECT SUM(p.amount) FROM payments p WHERE p.invoice_id = i.id AND p.voided_at IS NULL), 0) "
      "- COALESCE((SELECT SUM(ca.amount) FROM customer_credit_applications ca WHERE ca.invoice_id = i.id), 0) "
      "> 0.005)",
      errors);
  for (const auto& row : customers) {
    const std::int64_t id = std::stoll(row[0]);
    auto statement = customer_statement_service::build_customer_statement(db, id, through, through);
    if (!statement) {
      // A date stored in another form cannot end a statement; that is the stored row's fault.
      if (statement.error().kind != ErrorKind::Validation)
        errors.push_back(fmt::format("statement of customer {} through {} failed: {}", id, through,
                                     statement.error().to_string()));
      continue;
    }
    const double owed = as_double(row[1]) - as_double(row[2]);
    if (cents(statement->closing_balance) != cents(owed))
      errors.push_back(fmt::format("statement of customer {} through {} closes at {:.2f}; its open invoices "
                                   "less its unapplied credit come to {:.2f}",
                                   id, through, statement->closing_balance, owed));
  }
}

// --- payroll: tax tables, employees' protected numbers, leave balances and wage split ---------

// Each query answers the rows that break one rule, as texts that name them.
void check_payroll(db::Database& db, std::vector<std::string>& errors) {
  const std::vector<std::pair<const char*, const char*>> rules = {
      {"state code not upper-case",
       "SELECT 'state_tax_tables ' || id || ' ' || state_code FROM state_tax_tables "
       "WHERE state_code <> UPPER(state_code) UNION ALL "
       "SELECT 'employer_suta_rates ' || id || ' ' || state_code FROM employer_suta_rates "
       "WHERE state_code <> UPPER(state_code) UNION ALL "
       "SELECT 'state_suta_tables ' || id || ' ' || state_code FROM state_suta_tables "
       "WHERE state_code <> UPPER(state_code)"},
      {"more than one state table of a state and year",
       "SELECT state_code || ' ' || tax_year FROM state_tax_tables GROUP BY state_code, tax_year "
       "HAVING COUNT(*) > 1"},
      {"more than one bracket of a table, status and order",
       "SELECT state_tax_table_id || ' ' || filing_status || ' ' || bracket_order "
       "FROM state_tax_brackets GROUP BY state_tax_table_id, filing_status, bracket_order "
       "HAVING COUNT(*) > 1"},
      {"a number stored in the clear while encryption is on",
       "SELECT 'employee ' || id || ' ' || col FROM ("
       "SELECT id, 'ssn_encrypted' AS col, ssn_encrypted AS v FROM employees UNION ALL "
       "SELECT id, 'bank_routing_number', bank_routing_number FROM employees UNION ALL "
       "SELECT id, 'bank_account_number', bank_account_number FROM employees) "
       "WHERE (SELECT COALESCE(MAX(encryption_enabled), 0) FROM encryption_settings) = 1 "
       "AND COALESCE(v, '') <> '' AND substr(v, 1, 4) <> 'ENC:'"},
      {"a last-four column holding more than four digits or anything but digits",
       "SELECT 'employee ' || id || ' ' || COALESCE(ssn_last_four, '') || '/' || "
       "COALESCE(bank_account_last_four, '') FROM employees "
       "WHERE (ssn_last_four IS NOT NULL AND (length(ssn_last_four) > 4 OR "
       "ssn_last_four GLOB '*[^0-9]*')) OR (bank_account_last_four IS NOT NULL AND "
       "(length(bank_account_last_four) > 4 OR bank_account_last_four GLOB '*[^0-9]*'))"},
      {"a leave balance that is not its newest ledger row's balance",
       "SELECT 'employee ' || e.id || ' ' || t.leave_type || ' ' || t.balance || ' vs ' || "
       "COALESCE((SELECT l.balance_after FROM pto_ledger l WHERE l.employee_id = e.id "
       "AND l.leave_type = t.leave_type ORDER BY l.id DESC LIMIT 1), 0) FROM employees e "
       "JOIN (SELECT id, 'vacation' AS leave_type, COALESCE(pto_balance, 0) AS balance "
       "FROM employees UNION ALL SELECT id, 'sick', COALESCE(sick_balance, 0) FROM employees) t "
       "ON t.id = e.id WHERE abs(t.balance - COALESCE((SELECT l.balance_after FROM pto_ledger l "
       "WHERE l.employee_id = e.id AND l.leave_type = t.leave_type ORDER BY l.id DESC LIMIT 1), "
       "0)) >= 0.005"},
      {"two pay lines of an employee with the same class and account",
       "SELECT 'employee ' || employee_id FROM employee_pay_lines "
       "GROUP BY employee_id, COALESCE(class_id, -1), COALESCE(account_id, -1) "
       "HAVING COUNT(*) > 1"},
      {"pay lines not numbered 0 to n-1",
       "SELECT 'employee ' || employee_id FROM employee_pay_lines GROUP BY employee_id "
       "HAVING MIN(sort_order) <> 0 OR MAX(sort_order) <> COUNT(*) - 1 "
       "OR COUNT(DISTINCT sort_order) <> COUNT(*)"},
      {"more than one assignment of a local tax to an employee",
       "SELECT 'employee ' || employee_id || ' tax ' || local_tax_id FROM employee_local_taxes "
       "GROUP BY employee_id, local_tax_id HAVING COUNT(*) > 1"},
  };
  for (const auto& [rule, sql] : rules)
    for (const auto& r : query_rows(db, sql, errors))
      errors.push_back(fmt::format("{}: {}", rule, r.empty() ? "?" : r[0]));
}

// --- pay runs: the entry of a processed run, the totals and net pay of every run --------------

// --- payroll voids: one reversal per paycheck voided alone, and its leave moved back ---------

void check_payroll_voids(db::Database& db, std::vector<std::string>& errors) {
  const std::vector<std::pair<const char*, const char*>> rules = {
      {"a paycheck voided alone without exactly one paycheck_void entry on its voiding run",
       "SELECT 'paycheck ' || pi.id FROM payroll_items pi JOIN pay_runs v ON v.id = pi.pay_run_id "
       "WHERE v.voids_run_id IS NOT NULL AND (v.status <> 'void' OR (SELECT COUNT(*) FROM "
       "journal_entries je WHERE je.source_type = 'paycheck_void' AND je.source_id = pi.id) <> 1 "
       "OR v.void_journal_entry_id IS NOT (SELECT je.id FROM journal_entries je WHERE "
       "je.source_type = 'paycheck_void' AND je.source_id = pi.id LIMIT 1))"},
      {"a paycheck_void entry whose paycheck is not on a voiding run",
       "SELECT 'entry ' || je.id FROM journal_entries je WHERE je.source_type = 'paycheck_void' "
       "AND NOT EXISTS (SELECT 1 FROM payroll_items pi JOIN pay_runs v ON v.id = pi.pay_run_id "
       "WHERE pi.id = je.source_id AND v.voids_run_id IS NOT NULL)"},
      {"a voided paycheck's leave that does not net to zero",
       "SELECT 'paycheck ' || pi.id || ' ' || l.leave_type FROM payroll_items pi JOIN pay_runs v "
       "ON v.id = pi.pay_run_id JOIN pto_ledger l ON l.pay_run_id = COALESCE(v.voids_run_id, v.id) "
       "AND l.employee_id = pi.employee_id WHERE v.status = 'void' GROUP BY pi.id, l.leave_type "
       "HAVING abs(SUM(l.hours)) >= 0.005"},
  };
  for (const auto& [rule, sql] : rules)
    for (const auto& r : query_rows(db, sql, errors))
      errors.push_back(fmt::format("{}: {}", rule, r.empty() ? "?" : r[0]));
}

void check_pay_runs(db::Database& db, std::vector<std::string>& errors) {
  const std::vector<std::pair<const char*, const char*>> rules = {
      {"a processed run without its entry or posting version 3",
       "SELECT 'run ' || id FROM pay_runs WHERE status = 'processed' AND (journal_entry_id IS NULL "
       "OR COALESCE(posting_version, 0) <> 3 OR NOT EXISTS (SELECT 1 FROM journal_entries je "
       "WHERE je.id = pay_runs.journal_entry_id))"},
      {"a pay run entry that does not balance to the cent",
       "SELECT 'run ' || pr.id FROM pay_runs pr JOIN journal_entry_lines l ON "
       "l.journal_entry_id = pr.journal_entry_id WHERE pr.status = 'processed' GROUP BY pr.id "
       "HAVING SUM(CAST(ROUND(l.debit_amount * 100) AS INTEGER)) <> "
       "SUM(CAST(ROUND(l.credit_amount * 100) AS INTEGER))"},
      {"a draft or approved run with an entry or leave rows",
       "SELECT 'run ' || id FROM pay_runs WHERE status IN ('draft', 'approved') AND "
       "(journal_entry_id IS NOT NULL OR EXISTS (SELECT 1 FROM pto_ledger l WHERE "
       "l.pay_run_id = pay_runs.id))"},
      {"run totals that are not the sums over its paychecks",
       "SELECT 'run ' || pr.id FROM pay_runs pr WHERE "
       "abs(pr.total_gross_pay - (SELECT COALESCE(SUM(gross_pay), 0) FROM payroll_items WHERE "
       "pay_run_id = pr.id)) >= 0.005 OR abs(pr.total_deductions - (SELECT "
       "COALESCE(SUM(total_deductions), 0) FROM payroll_items WHERE pay_run_id = pr.id)) >= 0.005 "
       "OR abs(pr.total_net_pay - (SELECT COALESCE(SUM(net_pay), 0) FROM payroll_items WHERE "
       "pay_run_id = pr.id)) >= 0.005 OR abs(pr.total_employer_taxes - (SELECT "
       "COALESCE(SUM(employer_social_security + employer_medicare + employer_futa + "
       "employer_suta), 0) FROM payroll_items WHERE pay_run_id = pr.id) - (SELECT "
       "COALESCE(SUM(plt.tax_amount), 0) FROM payroll_local_taxes plt JOIN payroll_items pi ON "
       "pi.id = plt.payroll_item_id WHERE pi.pay_run_id = pr.id AND plt.is_employer_paid = 1 "
       // A voiding run carries its paycheck's four employer taxes only.
       "AND pr.voids_run_id IS NULL)) >= 0.005"},
      {"a paycheck whose local taxes are missing from its deductions",
       "SELECT 'paycheck ' || pi.id FROM payroll_items pi WHERE (SELECT COALESCE(SUM(tax_amount), "
       "0) FROM payroll_local_taxes WHERE payroll_item_id = pi.id AND is_employer_paid = 0) > "
       "pi.total_deductions + 0.005"},
      {"a paycheck with negative net pay",
       "SELECT 'paycheck ' || id FROM payroll_items WHERE net_pay < 0"},
  };
  for (const auto& [rule, sql] : rules)
    for (const auto& r : query_rows(db, sql, errors))
      errors.push_back(fmt::format("{}: {}", rule, r.empty() ? "?" : r[0]));

  // Account by account, a processed run's entry with its paycheck voids is what the builder
  // makes of the paychecks still on it; a void run's entries with its void net to nothing.
  for (const auto& r : query_rows(db,
                                  "SELECT id, journal_entry_id, status FROM pay_runs WHERE status "
                                  "IN ('processed', 'void') AND voids_run_id IS NULL AND "
                                  "journal_entry_id IS NOT NULL",
                                  errors)) {
    const std::int64_t run_id = std::stoll(r[0]);
    const bool standing = r[2] == "processed";
    auto run = payroll_loaders::load_pay_run_with_items(db, run_id);
    if (!run) {
      errors.push_back(fmt::format("pay run {} unreadable: {}", run_id, run.error().message));
      continue;
    }
    std::vector<const models::PayrollItem*> items;
    if (standing)
      for (const auto& item : run->items) items.push_back(&item);
    auto lines = pay_run_journal::build_pay_run_journal_lines(db, *run, items);
    if (!lines) {
      errors.push_back(fmt::format("pay run {} lines: {}", run_id, lines.error().message));
      continue;
    }
    // A paycheck voided alone was paid back to the account its check was drawn on, so on a
    // standing run the entries that moved its pay there (the check's, a reissue's) count too.
    const std::string transfers =
        standing ? " UNION ALL SELECT l.journal_entry_id FROM payroll_items pi JOIN pay_runs v ON "
                   "v.id = pi.pay_run_id JOIN journal_entry_lines l ON l.id = pi.check_line_id "
                   "WHERE v.voids_run_id = ?1 AND l.journal_entry_id IS NOT (SELECT journal_entry_id "
                   "FROM pay_runs WHERE id = ?1) UNION ALL SELECT rr.journal_entry_id FROM "
                   "paycheck_reissues rr JOIN payroll_items pi ON pi.id = rr.payroll_item_id JOIN "
                   "pay_runs v ON v.id = pi.pay_run_id WHERE v.voids_run_id = ?1"
                 : "";
    std::map<std::int64_t, std::int64_t> expected, posted;
    if (standing)
      for (const auto& l : *lines)
        expected[l.account_id] += std::llround(l.debit_amount * 100) - std::llround(l.credit_amount * 100);
    // A paycheck paid out of the run's net pay carries it on a line of its own on the paying
    // bank's ledger account; that line counts where the builder puts net pay.
    std::int64_t net_account = 0;
    for (const auto& l : *lines)
      if (l.description && l.description->starts_with("Net Pay - Pay Run ")) net_account = l.account_id;
    // A void run's entries net to nothing on the accounts the lines really stand on. On a
    // standing run a printed check whose line was later voided by a reissue still stands in the
    // run's entry ("Paycheck #..."), and counts where net pay goes too.
    for (const auto& row : query_rows(db,
                                      std::string("SELECT CASE WHEN ") +
                                      (standing ? "" : "0 AND ") +
                                      "(id IN (SELECT check_line_id FROM "
                                      "payroll_items WHERE pay_run_id = ?1 AND check_line_id IS "
                                      "NOT NULL) OR (journal_entry_id = (SELECT journal_entry_id "
                                      "FROM pay_runs WHERE id = ?1) AND EXISTS (SELECT 1 FROM "
                                      "paycheck_reissues rr JOIN payroll_items pp ON pp.id = "
                                      "rr.payroll_item_id WHERE pp.pay_run_id = ?1 AND "
                                      "journal_entry_lines.description LIKE 'Paycheck #' || "
                                      "rr.old_check_number || ' \u2014 %'))) THEN 0 ELSE account_id END, "
                                      "SUM(CAST(ROUND(debit_amount * 100) AS "
                                      "INTEGER) - CAST(ROUND(credit_amount * 100) AS INTEGER)) "
                                      "FROM journal_entry_lines WHERE journal_entry_id IN (SELECT "
                                      "journal_entry_id FROM pay_runs WHERE id = ?1 UNION ALL "
                                      "SELECT void_journal_entry_id FROM pay_runs WHERE id = ?1 "
                                      "UNION ALL SELECT void_journal_entry_id FROM pay_runs WHERE "
                                      "voids_run_id = ?1" + transfers + ") GROUP BY 1",
                                      errors, {r[0]})) {
      const std::int64_t account = std::stoll(row[0]);
      posted[account == 0 ? net_account : account] += std::stoll(row[1]);
    }
    std::erase_if(expected, [](const auto& kv) { return kv.second == 0; });
    std::erase_if(posted, [](const auto& kv) { return kv.second == 0; });
    if (expected != posted)
      errors.push_back(fmt::format("a pay run entry that differs from its paychecks: run {}", run_id));
  }
  check_payroll_voids(db, errors);
}
}  // namespace

namespace {

// --- direct deposit: files, their entries and the net pay they moved -------------------------

void check_direct_deposit(db::Database& db, std::vector<std::string>& errors) {
  const std::vector<std::pair<const char*, const char*>> rules = {
      {"a paycheck in more than one pay-run file",
       "SELECT 'paycheck ' || de.payroll_item_id FROM direct_deposit_entries de JOIN "
       "direct_deposit_files f ON f.id = de.file_id WHERE f.kind = 'payroll' AND "
       "de.payroll_item_id IS NOT NULL GROUP BY de.payroll_item_id HAVING COUNT(DISTINCT f.id) > 1"},
      {"a paycheck whose file is not the file that holds its entry",
       "SELECT 'paycheck ' || pi.id FROM payroll_items pi WHERE pi.direct_deposit_file_id IS NOT "
       "NULL AND NOT EXISTS (SELECT 1 FROM direct_deposit_entries de WHERE de.file_id = "
       "pi.direct_deposit_file_id AND de.payroll_item_id = pi.id)"},
      {"a stored trace number that is not the bank's identification and a 7-digit sequence",
       "SELECT 'entry ' || de.id FROM direct_deposit_entries de WHERE length(de.trace_number) <> "
       "15 OR de.trace_number GLOB '*[^0-9]*' OR substr(de.trace_number, 1, 8) <> (SELECT "
       "substr(d1.trace_number, 1, 8) FROM direct_deposit_entries d1 WHERE d1.file_id = "
       "de.file_id ORDER BY d1.id LIMIT 1) OR CAST(substr(de.trace_number, 9) AS INTEGER) <> (SELECT COUNT(*) FROM "
       "direct_deposit_entries d2 WHERE d2.file_id = de.file_id AND d2.id <= de.id)"},
      {"a file whose entry count or total is not its entries'",
       "SELECT 'file ' || f.id FROM direct_deposit_files f WHERE f.entry_count <> (SELECT "
       "COUNT(*) FROM direct_deposit_entries de WHERE de.file_id = f.id) OR abs(f.total_amount - "
       "(SELECT COALESCE(SUM(amount), 0) FROM direct_deposit_entries de WHERE de.file_id = f.id)) "
       ">= 0.005"},
      {"a deposited paycheck whose line is not a credit of its net pay on the file's bank",
       "SELECT 'paycheck ' || pi.id FROM payroll_items pi JOIN direct_deposit_files f ON f.id = "
       "pi.direct_deposit_file_id LEFT JOIN journal_entry_lines l ON l.id = pi.check_line_id "
       "LEFT JOIN bank_accounts b ON b.id = f.bank_account_id WHERE l.id IS NULL OR "
       "l.account_id <> b.ledger_account_id OR abs(l.credit_amount - pi.net_pay) >= 0.005 OR "
       "l.debit_amount <> 0 OR pi.check_bank_account_id IS NOT f.bank_account_id"},
      // The run's net pay is on its net-pay line and the lines split off it, whatever was paid;
      // voided paychecks' net pay stays in the run's entry and is taken out by their voids.
      // A paycheck voided alone moves to a voiding run of its own; the run's entry still holds
      // its net pay (the void posts its own entry), so it counts here with the run's.
      {"a processed run whose net-pay credits are not the net pay of its paychecks, those voided "
       "alone since included",
       "SELECT 'run ' || pr.id FROM pay_runs pr WHERE pr.status = 'processed' AND "
       "pr.journal_entry_id IS NOT NULL AND abs((SELECT COALESCE(SUM(l.credit_amount), 0) FROM "
       "journal_entry_lines l WHERE l.journal_entry_id = pr.journal_entry_id AND (l.description "
       "= 'Net Pay - Pay Run ' || pr.pay_run_number OR l.description LIKE 'Paycheck #%' OR "
       "l.id IN (SELECT check_line_id FROM "
       "payroll_items WHERE pay_run_id = pr.id OR pay_run_id IN (SELECT id FROM pay_runs WHERE "
       "voids_run_id = pr.id)))) - (SELECT COALESCE(SUM(net_pay), 0) FROM payroll_items pi WHERE "
       "pi.pay_run_id = pr.id OR pi.pay_run_id IN (SELECT id FROM pay_runs WHERE voids_run_id = "
       "pr.id))) >= 0.005"},
  };
  for (const auto& [rule, sql] : rules)
    for (const auto& r : query_rows(db, sql, errors))
      errors.push_back(fmt::format("{}: {}", rule, r.empty() ? "?" : r[0]));
  // Each recorded file's digest is the SHA-256 of the text at its path, while the file is there.
  for (const auto& r : query_rows(db,
                                  "SELECT id, file_name, file_sha256 FROM direct_deposit_files "
                                  "WHERE file_name IS NOT NULL",
                                  errors)) {
    std::ifstream in(r[1], std::ios::binary);
    if (!in) continue;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (sha256::hex_digest(text) != r[2])
      errors.push_back(fmt::format("a file whose file_sha256 is not the digest of its text: file {}", r[0]));
  }
}

// --- filings: the newest row recorded for a path holds the SHA-256 of the file at that path,
// while the file is there ----------------------------------------------------------------------

void check_filings(db::Database& db, std::vector<std::string>& errors) {
  // A path written again belongs to its newest row; older rows of that path describe a file that
  // was since replaced.
  for (const auto& r : query_rows(db,
                                  "SELECT id, file_name, file_sha256 FROM filings f WHERE "
                                  "file_name IS NOT NULL AND id = (SELECT MAX(id) FROM filings g "
                                  "WHERE g.file_name = f.file_name)",
                                  errors)) {
    std::ifstream in(r[1], std::ios::binary);
    if (!in) continue;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (sha256::hex_digest(text) != r[2])
      errors.push_back(fmt::format("a filing whose file_sha256 is not the digest of its file: filing {}", r[0]));
  }
}

// --- printed paychecks: check numbers and check lines ------------------------------------------
// A check number is used once per bank account across paychecks, numbers retired by reissues,
// bills paid by check and register checks; a paycheck's check line is a credit of exactly its
// net pay on its bank's ledger account; a reissue's entry gives the old check back (line 1) and draws the new one (line 2)
// for the same amount.

void check_paychecks(db::Database& db, std::vector<std::string>& errors) {
  const std::vector<std::pair<const char*, const char*>> rules = {
      // One check per number on a bank account, whatever wrote it: a paycheck, a number a
      // reissue retired, a bill paid by check (a Pay Bills payment and its bills are one
      // check), a register check.
      {"a check number used twice on one bank account",
       "SELECT bank || ' #' || number FROM (SELECT check_bank_account_id AS bank, "
       "TRIM(check_number) AS number, 'paycheck ' || id AS who FROM payroll_items WHERE "
       "check_number IS NOT NULL UNION ALL SELECT bank_account_id, TRIM(old_check_number), "
       "'reissue ' || id FROM paycheck_reissues UNION ALL SELECT bank_account_id, "
       "TRIM(reference_number), COALESCE('vendor payment ' || vendor_payment_id, 'bill payment ' "
       "|| id) FROM bill_payments WHERE payment_method = 'check' AND voids_payment_id IS NULL "
       "UNION ALL SELECT bank_account_id, TRIM(check_number), 'vendor payment ' || id FROM "
       "vendor_payments WHERE check_number IS NOT NULL UNION ALL SELECT bank_account_id, "
       "TRIM(check_number), 'register ' || journal_entry_id FROM bank_register_details WHERE "
       "check_number IS NOT NULL) WHERE bank IS NOT NULL AND number <> '' GROUP BY bank, number "
       "HAVING COUNT(DISTINCT who) > 1"},
      {"a paycheck whose check line is not a credit of exactly its net pay on its bank's "
       "ledger account",
       "SELECT 'paycheck ' || pi.id FROM payroll_items pi LEFT JOIN journal_entry_lines l ON l.id "
       "= pi.check_line_id LEFT JOIN bank_accounts b ON b.id = pi.check_bank_account_id WHERE "
       "pi.check_line_id IS NOT NULL AND pi.check_bank_account_id IS NOT NULL AND (l.id IS NULL "
       "OR b.id IS NULL OR l.account_id <> "
       "b.ledger_account_id OR abs(l.credit_amount - pi.net_pay) >= 0.005 OR l.debit_amount <> 0)"},
      // Renumbering the replacement onto another bank may move its line; the amounts stay.
      {"a reissue whose entry is not the old check given back and the new one drawn",
       "SELECT 'reissue ' || r.id FROM paycheck_reissues r WHERE (SELECT COUNT(*) FROM "
       "journal_entry_lines l WHERE l.journal_entry_id = r.journal_entry_id) <> 2 OR NOT EXISTS "
       "(SELECT 1 FROM journal_entry_lines d JOIN journal_entry_lines c ON c.journal_entry_id = "
       "d.journal_entry_id AND c.line_order = 2 WHERE d.journal_entry_id = r.journal_entry_id AND "
       "d.line_order = 1 AND d.credit_amount = 0 AND c.debit_amount = 0 AND abs(d.debit_amount - "
       "c.credit_amount) < 0.005)"},
  };
  for (const auto& [rule, sql] : rules)
    for (const auto& r : query_rows(db, sql, errors))
      errors.push_back(fmt::format("{}: {}", rule, r.empty() ? "?" : r[0]));
}

std::vector<std::string> entries_through(db::Database& db, const std::string& date) {
  std::vector<std::string> out;
  std::vector<std::string> errors;
  for (const auto& r : query_rows(db,
                                  "SELECT je.id, je.entry_number, je.entry_date, je.source_type, je.source_id, "
                                  "je.is_posted, je.is_adjusting, je.is_closing, "
                                  "(SELECT GROUP_CONCAT(x, ';') FROM (SELECT l.account_id || ',' || "
                                  "printf('%.2f', l.debit_amount) || ',' || printf('%.2f', l.credit_amount) || ',' || "
                                  "IFNULL(l.class_id, '-') || ',' || IFNULL(l.location_id, '-') AS x "
                                  "FROM journal_entry_lines l WHERE l.journal_entry_id = je.id ORDER BY l.id)) "
                                  "FROM journal_entries je WHERE je.entry_date <= ?1 ORDER BY je.id",
                                  errors, {date})) {
    std::string joined;
    for (const auto& col : r) joined += col + "|";
    out.push_back(std::move(joined));
  }
  for (auto& e : errors) out.push_back("error: " + e);
  return out;
}

}  // namespace

ClosedPeriodSnapshot snapshot_closed_period(db::Database& db) {
  ClosedPeriodSnapshot snap;
  snap.closed_through = ledger_service::fetch_period_closed_through(db);
  if (snap.closed_through) snap.entries = entries_through(db, *snap.closed_through);
  return snap;
}

namespace {

// --- payroll records: tax payments and prior-payroll balances ---------------------------------

void check_payroll_records(db::Database& db, std::vector<std::string>& errors) {
  const std::vector<std::pair<const char*, const char*>> rules = {
      {"a tax payment with a bank account but no entry, or an entry but no bank account",
       "SELECT 'payment ' || id FROM tax_payments "
       "WHERE (bank_account_id IS NULL) <> (journal_entry_id IS NULL)"},
      {"a posted tax payment whose entry is not its own two lines: payroll liabilities (or "
       "accounts payable) debited and its bank's ledger account credited by its amount",
       "SELECT 'payment ' || tp.id FROM tax_payments tp WHERE tp.journal_entry_id IS NOT NULL AND ("
       "NOT EXISTS (SELECT 1 FROM journal_entries je WHERE je.id = tp.journal_entry_id AND "
       "je.source_type = 'tax_payment' AND je.source_id = tp.id) "
       "OR (SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = tp.journal_entry_id) <> 2 "
       "OR (SELECT COUNT(*) FROM journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
       "WHERE l.journal_entry_id = tp.journal_entry_id AND (a.system_role IN "
       "('payroll_liabilities', 'accounts_payable') OR a.account_number IN ('2300', '2000')) AND "
       "abs(l.debit_amount - tp.amount) < 0.005 AND l.credit_amount = 0) <> 1 "
       "OR (SELECT COUNT(*) FROM journal_entry_lines l JOIN bank_accounts b ON "
       "b.ledger_account_id = l.account_id WHERE l.journal_entry_id = tp.journal_entry_id AND "
       "b.id = tp.bank_account_id AND abs(l.credit_amount - tp.amount) < 0.005 AND "
       "l.debit_amount = 0) <> 1)"},
      {"more than one prior-payroll row of an employee and year",
       "SELECT 'employee ' || employee_id || ' ' || tax_year FROM prior_payroll "
       "GROUP BY employee_id, tax_year HAVING COUNT(*) > 1"},
      {"a prior-payroll as-of date outside its tax year",
       "SELECT 'prior_payroll ' || id FROM prior_payroll "
       "WHERE substr(as_of, 1, 5) <> CAST(tax_year AS TEXT) || '-'"},
  };
  for (const auto& [rule, sql] : rules)
    for (const auto& r : query_rows(db, sql, errors))
      errors.push_back(fmt::format("{}: {}", rule, r.empty() ? "?" : r[0]));
}

// --- sales tax filings: a payment from a bank is one live entry of its own ----------------------

void check_sales_tax_payments(db::Database& db, std::vector<std::string>& errors) {
  constexpr const char* kLive =
      "je.source_type = 'sales_tax_payment' AND je.reverses_entry_id IS NULL AND NOT EXISTS "
      "(SELECT 1 FROM journal_entries r WHERE r.reverses_entry_id = je.id)";
  const std::vector<std::pair<std::string, std::string>> rules = {
      {"a filing paid from a bank without exactly one live payment entry, or another filing with one",
       fmt::format("SELECT 'filing ' || f.id FROM sales_tax_filings f WHERE (SELECT COUNT(*) FROM "
                   "journal_entries je WHERE je.source_id = f.id AND {}) <> "
                   "(f.paid_bank_account_id IS NOT NULL)", kLive)},
      {"a sales tax payment entry whose filing is gone",
       fmt::format("SELECT 'entry ' || je.id FROM journal_entries je WHERE {} AND NOT EXISTS "
                   "(SELECT 1 FROM sales_tax_filings f WHERE f.id = je.source_id)", kLive)},
      {"a filing's payment entry that is not its own two lines: sales tax payable debited and its "
       "bank's ledger account credited by the amount paid",
       fmt::format(
           "SELECT 'filing ' || f.id FROM sales_tax_filings f JOIN journal_entries je ON "
           "je.source_id = f.id AND {} WHERE f.paid_bank_account_id IS NOT NULL AND ("
           "f.payment_journal_entry_id IS NOT je.id "
           "OR (SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = je.id) <> 2 "
           "OR (SELECT COUNT(*) FROM journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
           "WHERE l.journal_entry_id = je.id AND (a.system_role = 'sales_tax_payable' OR "
           "(a.account_number = '2200' AND NOT EXISTS (SELECT 1 FROM accounts s WHERE "
           "s.system_role = 'sales_tax_payable'))) AND abs(l.debit_amount - f.paid_amount) < 0.005 "
           "AND l.credit_amount = 0) <> 1 "
           "OR (SELECT COUNT(*) FROM journal_entry_lines l JOIN bank_accounts b ON "
           "b.ledger_account_id = l.account_id WHERE l.journal_entry_id = je.id AND "
           "b.id = f.paid_bank_account_id AND abs(l.credit_amount - f.paid_amount) < 0.005 AND "
           "l.debit_amount = 0) <> 1)",
           kLive)},
  };
  for (const auto& [rule, sql] : rules)
    for (const auto& r : query_rows(db, sql, errors))
      errors.push_back(fmt::format("{}: {}", rule, r.empty() ? "?" : r[0]));
}

// --- imported IIF entries: balanced, numbered "JE-" and eight upper-case hex digits, keyed by the
// file's transaction, and never on receivables or payables -----------------------------------------

void check_iif_entries(db::Database& db, std::vector<std::string>& errors) {
  const std::vector<std::pair<std::string, std::string>> rules = {
      {"an imported entry whose debits and credits differ",
       "SELECT 'entry ' || je.id FROM journal_entries je WHERE je.source_type = 'iif_import' AND "
       "(SELECT COALESCE(SUM(CAST(round(l.debit_amount * 100) AS INTEGER)), 0) - "
       "COALESCE(SUM(CAST(round(l.credit_amount * 100) AS INTEGER)), 0) FROM journal_entry_lines l "
       "WHERE l.journal_entry_id = je.id) <> 0"},
      {"an imported entry not numbered \"JE-\" and eight upper-case hex digits",
       "SELECT 'entry ' || je.id FROM journal_entries je WHERE je.source_type = 'iif_import' AND "
       "(length(je.entry_number) <> 11 OR substr(je.entry_number, 1, 3) <> 'JE-' OR "
       "substr(je.entry_number, 4) GLOB '*[^0-9A-F]*')"},
      {"an imported entry without its file key",
       "SELECT 'entry ' || je.id FROM journal_entries je WHERE je.source_type = 'iif_import' AND "
       "(je.external_ref IS NULL OR substr(je.external_ref, 1, 4) <> 'iif:')"},
      {"an imported entry with a line on receivables or payables",
       "SELECT DISTINCT 'entry ' || je.id FROM journal_entries je JOIN journal_entry_lines l ON "
       "l.journal_entry_id = je.id JOIN accounts a ON a.id = l.account_id WHERE je.source_type = "
       "'iif_import' AND a.system_role IN ('accounts_receivable', 'accounts_payable')"},
  };
  for (const auto& [rule, sql] : rules)
    for (const auto& r : query_rows(db, sql, errors))
      errors.push_back(fmt::format("{}: {}", rule, r.empty() ? "?" : r[0]));
}

// --- mileage: a paid trip is linked to its one live "MI-" entry ---------------------------------

void check_mileage_reimbursements(db::Database& db, std::vector<std::string>& errors) {
  constexpr const char* kReversed =
      "EXISTS (SELECT 1 FROM journal_entries r WHERE r.reverses_entry_id = je.id)";
  const std::vector<std::pair<std::string, std::string>> rules = {
      {"a trip linked to a payment that is not reimbursed, or not paid on the entry's date",
       "SELECT 'trip ' || m.id FROM mileage_entries m LEFT JOIN journal_entries je ON je.id = "
       "m.reimbursement_entry_id WHERE m.reimbursement_entry_id IS NOT NULL AND (je.id IS NULL OR "
       "m.status <> 'reimbursed' OR m.reimbursed_on IS NOT je.entry_date)"},
      {"a trip's payment entry that is not a live \"mileage_reimbursement\" entry numbered "
       "\"MI-\" and eight upper-case hex digits",
       fmt::format("SELECT DISTINCT 'entry ' || je.id FROM mileage_entries m JOIN journal_entries "
                   "je ON je.id = m.reimbursement_entry_id WHERE je.source_type IS NOT "
                   "'mileage_reimbursement' OR length(je.entry_number) <> 11 OR "
                   "substr(je.entry_number, 1, 3) <> 'MI-' OR substr(je.entry_number, 4) GLOB "
                   "'*[^0-9A-F]*' OR {}",
                   kReversed)},
      {"a payment entry whose debits are not its trips' amounts to the cent, one line per trip",
       "SELECT 'entry ' || je.id FROM journal_entries je WHERE je.source_type = "
       "'mileage_reimbursement' AND EXISTS (SELECT 1 FROM mileage_entries m WHERE "
       "m.reimbursement_entry_id = je.id) AND ((SELECT COUNT(*) FROM journal_entry_lines l WHERE "
       "l.journal_entry_id = je.id AND l.debit_amount <> 0) <> (SELECT COUNT(*) FROM "
       "mileage_entries m WHERE m.reimbursement_entry_id = je.id) OR (SELECT "
       "CAST(round(SUM(l.debit_amount) * 100) AS INTEGER) FROM journal_entry_lines l WHERE "
       "l.journal_entry_id = je.id) <> (SELECT SUM(CAST(round(m.total_amount * 100) AS INTEGER)) "
       "FROM mileage_entries m WHERE m.reimbursement_entry_id = je.id))"},
      {"a payment entry without exactly one credit, of its trips' sum, on a bank account's "
       "ledger account",
       "SELECT 'entry ' || je.id FROM journal_entries je WHERE je.source_type = "
       "'mileage_reimbursement' AND EXISTS (SELECT 1 FROM mileage_entries m WHERE "
       "m.reimbursement_entry_id = je.id) AND ((SELECT COUNT(*) FROM journal_entry_lines l WHERE "
       "l.journal_entry_id = je.id AND l.credit_amount <> 0) <> 1 OR NOT EXISTS (SELECT 1 FROM "
       "journal_entry_lines l JOIN bank_accounts b ON b.ledger_account_id = l.account_id WHERE "
       "l.journal_entry_id = je.id AND l.credit_amount <> 0 AND CAST(round(l.credit_amount * 100) "
       "AS INTEGER) = (SELECT SUM(CAST(round(m.total_amount * 100) AS INTEGER)) FROM "
       "mileage_entries m WHERE m.reimbursement_entry_id = je.id)))"},
      {"a reversed payment entry that a trip still names",
       fmt::format("SELECT DISTINCT 'entry ' || je.id FROM journal_entries je JOIN "
                   "mileage_entries m ON m.reimbursement_entry_id = je.id WHERE je.source_type = "
                   "'mileage_reimbursement' AND {}",
                   kReversed)},
  };
  for (const auto& [rule, sql] : rules)
    for (const auto& r : query_rows(db, sql, errors))
      errors.push_back(fmt::format("{}: {}", rule, r.empty() ? "?" : r[0]));
}

// --- payroll tax forms: period totals, the 941 adjustments, reclassified withholding ----------

void check_tax_forms(db::Database& db, std::vector<std::string>& errors) {
  const std::vector<std::pair<const char*, const char*>> rules = {
      {"more than one 941 adjustment row of a quarter, or one outside quarters 1 to 4, or one "
       "kept with nothing in it",
       "SELECT year || '-Q' || quarter FROM form_941_adjustments GROUP BY year, quarter "
       "HAVING COUNT(*) > 1 OR MIN(quarter) < 1 OR MAX(quarter) > 4 OR "
       "(abs(MAX(sick_pay)) < 0.005 AND abs(MAX(tips_gtl)) < 0.005 AND MAX(note) IS NULL)"},
      {"a tax payment entry left behind by its payment, or a payment naming a missing entry",
       "SELECT 'entry ' || je.id FROM journal_entries je WHERE je.source_type = 'tax_payment' "
       "AND NOT EXISTS (SELECT 1 FROM tax_payments tp WHERE tp.id = je.source_id) UNION ALL "
       "SELECT 'payment ' || tp.id FROM tax_payments tp WHERE tp.journal_entry_id IS NOT NULL "
       "AND NOT EXISTS (SELECT 1 FROM journal_entries je WHERE je.id = tp.journal_entry_id)"},
      // A split by hand moves the whole other deduction into federal and state tax: what its
      // audit row says left other_deductions is what the reclassification row added, so the
      // paycheck's withholding in total is what it was.
      {"a reviewed reclassification that changed a paycheck's federal + state + other withholding",
       "SELECT 'paycheck ' || wr.payroll_item_id FROM withholding_reclassifications wr "
       "JOIN payroll_items pi ON pi.id = wr.payroll_item_id WHERE wr.source = 'review' AND ("
       "abs(COALESCE(pi.other_deductions, 0)) >= 0.005 OR NOT EXISTS (SELECT 1 FROM audit_log a "
       "WHERE a.table_name = 'payroll_items' AND a.record_id = wr.payroll_item_id "
       "AND a.action = 'UPDATE' AND json_valid(a.old_values) AND json_valid(a.new_values) "
       "AND abs(json_extract(a.old_values, '$.other_deductions') - wr.federal_amount - "
       "wr.state_amount) < 0.005 "
       "AND abs(json_extract(a.new_values, '$.federal_tax_added') - wr.federal_amount) < 0.005 "
       "AND abs(json_extract(a.new_values, '$.state_tax_added') - wr.state_amount) < 0.005))"},
  };
  for (const auto& [rule, sql] : rules)
    for (const auto& r : query_rows(db, sql, errors))
      errors.push_back(fmt::format("{}: {}", rule, r.empty() ? "?" : r[0]));

  // The four quarters add up to the year, figure by figure, for every year with processed pay.
  for (const auto& r : query_rows(db,
                                  "SELECT DISTINCT CAST(substr(pay_date, 1, 4) AS INTEGER) FROM "
                                  "pay_runs WHERE status = 'processed' AND pay_date GLOB "
                                  "'[0-9][0-9][0-9][0-9]-*'",
                                  errors)) {
    const auto year = static_cast<std::int32_t>(std::stol(r[0]));
    auto s = tax_liability_service::compute_tax_liability_summary(db, year);
    if (!s || s->quarters.size() != 4) {
      errors.push_back(fmt::format("tax totals of {} unreadable", year));
      continue;
    }
    const auto figures = [](const models::TaxLiabilityPeriod& p) {
      return std::vector<double>{p.total_gross_wages, p.social_security, p.medicare, p.futa,
                                 p.suta, p.total_employer_taxes, p.employee_federal_tax,
                                 p.employee_state_tax, p.employee_social_security,
                                 p.employee_medicare, p.total_federal_liability,
                                 p.total_state_liability, p.total_liability, p.tips,
                                 p.pretax_retirement, p.sec125, p.ss_taxable_wages,
                                 p.medicare_taxable_wages};
    };
    std::vector<double> sum(figures(s->ytd_totals).size(), 0.0);
    std::int32_t runs = 0;
    for (const auto& q : s->quarters) {
      const auto f = figures(q);
      for (std::size_t i = 0; i < f.size(); ++i) sum[i] += f[i];
      runs += q.pay_run_count;
    }
    const auto year_figures = figures(s->ytd_totals);
    for (std::size_t i = 0; i < sum.size(); ++i)
      if (std::fabs(sum[i] - year_figures[i]) >= 0.005)
        errors.push_back(fmt::format("the quarters of {} do not add up to the year: figure {} is "
                                     "{:.2f} against {:.2f}",
                                     year, i, sum[i], year_figures[i]));
    if (runs != s->ytd_totals.pay_run_count)
      errors.push_back(fmt::format("the quarters of {} count {} pay runs, the year {}", year, runs,
                                   s->ytd_totals.pay_run_count));
  }
}

// --- money in: received payments, credits, deposits, sales receipts ----------------------------

void check_money_in(db::Database& db, std::vector<std::string>& errors) {
  // Undeposited Funds holds exactly what the undeposited list shows. As with invoices, only
  // documents that reached the books count: rows a fixture writes by hand without their entry
  // (list and report fixtures) are not written receipts.
  const auto held = query_rows(
      db,
      "SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0) FROM journal_entry_lines l JOIN "
      "accounts a ON a.id = l.account_id WHERE a.system_role = 'undeposited_funds'",
      errors);
  const auto waiting = query_rows(
      db,
      "SELECT (SELECT COALESCE(SUM(amount), 0) FROM sales_receipts WHERE bank_account_id IS NULL AND "
      "deposit_id IS NULL AND voided_at IS NULL AND journal_entry_id IS NOT NULL) + (SELECT "
      "COALESCE(SUM(amount), 0) FROM payments WHERE to_undeposited_funds = 1 AND deposit_id IS NULL AND "
      "voided_at IS NULL AND received_payment_id IS NULL AND (journal_entry_id IS NOT NULL OR EXISTS "
      "(SELECT 1 FROM journal_entries je WHERE je.source_type = 'payment' AND je.source_id = "
      "payments.id))) + (SELECT "
      "COALESCE(SUM(amount), 0) FROM received_payments WHERE to_undeposited_funds = 1 AND deposit_id IS "
      "NULL AND journal_entry_id IS NOT NULL)",
      errors);
  if (!held.empty() && !waiting.empty() &&
      cents(as_double(held[0][0])) != cents(as_double(waiting[0][0])))
    errors.push_back(fmt::format("Undeposited Funds holds {} but the waiting items add up to {}",
                                 held[0][0], waiting[0][0]));
  // A deposit's total is its items less its fees, and every item carries its deposit.
  for (const auto& r : query_rows(
           db,
           "SELECT d.deposit_number, d.total, COALESCE(d.fee_total, 0), (SELECT COALESCE(SUM(amount), 0) "
           "FROM deposit_items i WHERE i.deposit_id = d.id), (SELECT COALESCE(SUM(amount), 0) FROM "
           "deposit_fees f WHERE f.deposit_id = d.id), (SELECT COUNT(*) FROM deposit_items i WHERE "
           "i.deposit_id = d.id AND COALESCE(CASE i.source_type WHEN 'received_payment' THEN (SELECT "
           "deposit_id FROM received_payments WHERE id = i.source_id) WHEN 'sales_receipt' THEN (SELECT "
           "deposit_id FROM sales_receipts WHERE id = i.source_id) ELSE (SELECT deposit_id FROM payments "
           "WHERE id = i.source_id) END, -1) <> d.id) FROM deposits d WHERE d.journal_entry_id IS NOT NULL",
           errors)) {
    if (cents(as_double(r[1])) != cents(as_double(r[3])) - cents(as_double(r[4])) ||
        cents(as_double(r[2])) != cents(as_double(r[4])))
      errors.push_back(fmt::format("deposit {}: total {} and fees {} do not match items {} less fees {}",
                                   r[0], r[1], r[2], r[3], r[4]));
    if (r[5] != "0") errors.push_back(fmt::format("deposit {}: {} items do not point back at it", r[0], r[5]));
  }
  // A received payment is its live shares plus what it first left on account.
  for (const auto& r : query_rows(
           db,
           "SELECT rp.receipt_number, rp.amount, (SELECT COALESCE(SUM(p.amount), 0) FROM payments p WHERE "
           "p.received_payment_id = rp.id AND p.returns_payment_id IS NULL), COALESCE((SELECT "
           "SUM(-p.amount) FROM payments p WHERE p.received_payment_id = rp.id AND p.returns_payment_id "
           "IS NOT NULL), 0), rp.bounced_at, (SELECT amount FROM customer_credits WHERE id = rp.credit_id) "
           "FROM received_payments rp WHERE rp.journal_entry_id IS NOT NULL",
           errors)) {
    const auto credit = r[5] == "NULL" ? 0 : cents(as_double(r[5]));
    // A returned payment's credit stands voided at nothing.
    if (r[4] == "NULL" && cents(as_double(r[1])) != cents(as_double(r[2])) + credit)
      errors.push_back(fmt::format("received payment {}: {} is not its shares {} plus its credit {}", r[0],
                                   r[1], r[2], r[5]));
  }
  // Credits: 0 <= applied + refunded <= amount, and applied is their application rows.
  for (const auto& r : query_rows(
           db,
           "SELECT c.credit_number, c.amount, c.applied_amount, COALESCE(c.refunded_amount, 0), "
           "(SELECT COALESCE(SUM(a.amount), 0) FROM customer_credit_applications a WHERE a.credit_id = "
           "c.id), COALESCE(c.status, '') FROM customer_credits c WHERE COALESCE(c.status, '') <> 'void' "
           "AND (c.id IN (SELECT credit_id FROM received_payments) OR EXISTS (SELECT 1 FROM "
           "customer_credit_applications a WHERE a.credit_id = c.id))",
           errors)) {
    const auto used = cents(as_double(r[2])) + cents(as_double(r[3]));
    if (used < 0 || used > cents(as_double(r[1])))
      errors.push_back(fmt::format("credit {}: applied {} and refunded {} are outside 0..{}", r[0], r[2], r[3], r[1]));
    if (cents(as_double(r[2])) != cents(as_double(r[4])))
      errors.push_back(fmt::format("credit {}: applied {} but its applications add up to {}", r[0], r[2], r[4]));
  }
  // A void sales receipt has no tax rows and its entry is reversed.
  for (const auto& r : query_rows(
           db,
           "SELECT r.receipt_number FROM sales_receipts r WHERE r.voided_at IS NOT NULL AND (EXISTS (SELECT "
           "1 FROM sales_receipt_tax t WHERE t.receipt_id = r.id) OR (r.journal_entry_id IS NOT NULL AND "
           "NOT EXISTS (SELECT 1 FROM journal_entries x WHERE x.reverses_entry_id = r.journal_entry_id)))",
           errors))
    errors.push_back(fmt::format("void sales receipt {} keeps tax rows or an unreversed entry", r[0]));
}

// --- invoices ---------------------------------------------------------------------------------

// Entries an invoice makes (its own, its payments', its late fees', its void refund's) and the
// reversals of those, for invoices and payments that exist. Receivable lines other documents post (opening balances, manual entries,
// customer credits) are those documents' own rules.
constexpr const char* kInvoicingEntries =
    "(SELECT je.id FROM journal_entries je LEFT JOIN journal_entries o ON o.id = je.reverses_entry_id "
    "WHERE (COALESCE(o.source_type, je.source_type) IN ('invoice', 'late_fee', 'refund') "
    "AND COALESCE(o.source_id, je.source_id) IN (SELECT id FROM invoices)) "
    "OR (COALESCE(o.source_type, je.source_type) = 'payment' "
    "AND COALESCE(o.source_id, je.source_id) IN (SELECT id FROM payments)))";

void check_invoices(db::Database& db, std::vector<std::string>& errors) {
  // Receivables: what invoicing posted there is the open balance of the posted invoices, with the
  // credits applied to them added back (a credit took its part off receivables when it was
  // issued). A foreign invoice converts each line, payment and fee on its own, so it may differ
  // by a cent for each of them; a home-currency invoice must agree to the cent.
  const auto posted = query_rows(
      db,
      std::string("SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0) FROM journal_entry_lines l "
                  "WHERE l.account_id = (SELECT id FROM accounts WHERE system_role = 'accounts_receivable' "
                  "UNION ALL SELECT id FROM accounts WHERE account_number = '1100' LIMIT 1) "
                  "AND l.journal_entry_id IN ") + kInvoicingEntries,
      errors);
  const auto open = query_rows(
      db,
      "SELECT COALESCE(SUM(ROUND((i.balance_due + COALESCE((SELECT SUM(a.amount) FROM "
      "customer_credit_applications a WHERE a.invoice_id = i.id), 0)) * COALESCE(i.exchange_rate, 1), 2)), 0), "
      "COALESCE(SUM(CASE WHEN COALESCE(i.exchange_rate, 1) = 1 THEN 0 ELSE 0.01 * (1 + "
      "(SELECT COUNT(*) FROM invoice_line_items x WHERE x.invoice_id = i.id) + "
      "(SELECT COUNT(*) FROM payments p WHERE p.invoice_id = i.id) + "
      "(SELECT COUNT(*) FROM journal_entries f WHERE f.source_type = 'late_fee' AND f.source_id = i.id)) END), 0) "
      "FROM invoices i WHERE i.journal_entry_id IS NOT NULL",
      errors);
  // Money in: a received payment's shares and every returned-check row sit in payments while
  // their entries (the whole received sum, the bounce) are those documents' own.
  const auto shares = query_rows(
      db,
      "SELECT COALESCE(SUM(amount), 0) FROM payments WHERE received_payment_id IS NOT NULL "
      "OR returns_payment_id IS NOT NULL",
      errors);
  if (!posted.empty() && !open.empty() && !shares.empty()) {
    const double on_books = as_double(posted[0][0]) - as_double(shares[0][0]);
    const double owed = as_double(open[0][0]);
    const double slack = as_double(open[0][1]);
    if (std::abs(on_books - owed) > slack + 0.005)
      errors.push_back(fmt::format(
          "receivables from invoicing are {:.2f} but the posted invoices owe {:.2f}", on_books, owed));
  }

  // Each written invoice against its lines, payments and credits is the product's own rule
  // (check_sound_books).
}


// --- bills and payments to vendors -----------------------------------------------------------

// Entries bills and vendor payments make (a bill's own, its single payments', its void refunds',
// Pay Bills payments', vendor credits') and the reversals of those. Payable lines other documents
// post (opening balances, manual entries) are those documents' own rules.
constexpr const char* kPayablesEntries =
    "(SELECT je.id FROM journal_entries je LEFT JOIN journal_entries o ON o.id = je.reverses_entry_id "
    "WHERE (COALESCE(o.source_type, je.source_type) IN ('bill', 'refund') "
    "AND COALESCE(o.source_id, je.source_id) IN (SELECT id FROM bills)) "
    "OR (COALESCE(o.source_type, je.source_type) = 'bill_payment' "
    "AND COALESCE(o.source_id, je.source_id) IN (SELECT id FROM bill_payments)) "
    "OR (COALESCE(o.source_type, je.source_type) = 'vendor_payment' "
    "AND COALESCE(o.source_id, je.source_id) IN (SELECT id FROM vendor_payments)) "
    "OR COALESCE(o.id, je.id) IN (SELECT journal_entry_id FROM vendor_credits) "
    // A vendor's refund of a credit puts back on payables what the credit no longer holds.
    "OR (COALESCE(o.source_type, je.source_type) = 'vendor_credit_refund' "
    "AND COALESCE(o.source_id, je.source_id) IN (SELECT id FROM vendor_credits)))";

void check_bills(db::Database& db, std::vector<std::string>& errors) {
  // Payables: what bills and vendor payments posted there is the open balance of the posted bills
  // less what live vendor credits still hold unapplied. A foreign bill converts each line and
  // payment on its own, so it may differ by a cent for each of them; a balance left at a fraction
  // of a cent (a payment up to a cent over, a discount under half a cent) posts to the cent.
  const auto posted = query_rows(
      db,
      std::string("SELECT COALESCE(SUM(l.credit_amount - l.debit_amount), 0) FROM journal_entry_lines l "
                  "WHERE l.account_id = (SELECT id FROM accounts WHERE system_role = 'accounts_payable' "
                  "UNION ALL SELECT id FROM accounts WHERE account_number = '2000' LIMIT 1) "
                  "AND l.journal_entry_id IN ") + kPayablesEntries,
      errors);
  const auto open = query_rows(
      db,
      "SELECT COALESCE(SUM(ROUND(b.balance_due * COALESCE(b.exchange_rate, 1), 2)), 0), "
      "COALESCE(SUM(CASE WHEN COALESCE(b.exchange_rate, 1) = 1 THEN 0 ELSE 0.01 * (1 + "
      "(SELECT COUNT(*) FROM bill_line_items x WHERE x.bill_id = b.id) + "
      "(SELECT COUNT(*) FROM bill_payments p WHERE p.bill_id = b.id)) END), 0) + "
      "COALESCE(SUM(CASE WHEN ABS(b.balance_due * 100 - ROUND(b.balance_due * 100)) > 1e-6 THEN 0.01 "
      "ELSE 0 END), 0), "
      "(SELECT COALESCE(SUM(c.amount - c.applied_amount - COALESCE(c.refunded_amount, 0)), 0) "
      "FROM vendor_credits c WHERE c.status <> 'void' AND c.journal_entry_id IS NOT NULL) "
      "FROM bills b WHERE b.journal_entry_id IS NOT NULL",
      errors);
  if (!posted.empty() && !open.empty()) {
    const double on_books = as_double(posted[0][0]);
    const double owed = as_double(open[0][0]) - as_double(open[0][2]);
    const double slack = as_double(open[0][1]);
    if (std::abs(on_books - owed) > slack + 0.005)
      errors.push_back(fmt::format("payables from bills are {:.2f} but the posted bills owe {:.2f}",
                                   on_books, owed));
  }

  // Each bill against its lines, payments and credits is the product's own rule (check_sound_books).

  // The stock logged under a bill is what the bill asks for: its product lines, nothing for a void
  // bill, a bill made from an order, or a bill that is gone. A bill row without lines was made by
  // hand (no bill is written without one), so its stock is its fixture's business.
  for (const auto& r : query_rows(
           db,
           "SELECT s.reference_id, s.product_id, SUM(s.quantity_change), COALESCE((SELECT SUM(l.quantity) "
           "FROM bill_line_items l JOIN bills b ON b.id = l.bill_id WHERE b.id = s.reference_id AND "
           "l.product_id = s.product_id AND b.status <> 'void' AND b.purchase_order_id IS NULL), 0) "
           "FROM stock_adjustments s WHERE s.reference_type = 'bill' AND (NOT EXISTS (SELECT 1 FROM bills b "
           "WHERE b.id = s.reference_id) OR EXISTS (SELECT 1 FROM bill_line_items l WHERE l.bill_id = "
           "s.reference_id)) GROUP BY s.reference_id, s.product_id "
           "UNION ALL SELECT b.id, l.product_id, 0, SUM(l.quantity) FROM bills b JOIN bill_line_items l "
           "ON l.bill_id = b.id WHERE l.product_id IS NOT NULL AND b.status <> 'void' AND b.purchase_order_id "
           "IS NULL AND NOT EXISTS (SELECT 1 FROM stock_adjustments s WHERE s.reference_type = 'bill' AND "
           "s.reference_id = b.id AND s.product_id = l.product_id) GROUP BY b.id, l.product_id",
           errors)) {
    if (std::abs(as_double(r[2]) - as_double(r[3])) > 0.00005)
      errors.push_back(fmt::format("bill {} logged {} of product {} but asks for {}", r[0], r[2], r[1], r[3]));
  }

  // A live vendor payment is the sum of the bill payments it made.
  for (const auto& r : query_rows(
           db,
           "SELECT vp.payment_number, vp.amount, vp.discount_total, "
           "(SELECT COALESCE(SUM(p.amount), 0) FROM bill_payments p WHERE p.vendor_payment_id = vp.id "
           "AND p.voids_payment_id IS NULL), (SELECT COALESCE(SUM(p.discount_amount), 0) FROM bill_payments p "
           "WHERE p.vendor_payment_id = vp.id AND p.voids_payment_id IS NULL) "
           "FROM vendor_payments vp WHERE vp.voided_at IS NULL",
           errors)) {
    if (cents(as_double(r[1])) != cents(as_double(r[3])) || cents(as_double(r[2])) != cents(as_double(r[4])))
      errors.push_back(fmt::format("vendor payment {} of {} (discounts {}) is not its bill payments {} ({})",
                                   r[0], r[1], r[2], r[3], r[4]));
  }
}

// The receivable aging's total is the receivable account's balance, and the payable aging's the
// payable account's, on the latest date the books or their documents carry (and so after it). An
// invoice or bill kept as history is paid and in neither; an open one is posted. Compared by the
// invoice and bill rules instead: a side with a foreign-currency document (the agings count each
// document in its own currency, the accounts hold home currency), a side with an open document or
// live credit that has no entry (which only a test's bare rows make), and a side whose account
// holds lines no document of that side posted (entries made by hand, a payroll tax payment in
// books without a payroll liabilities account): the aging has no document to list them under.
void check_agings(db::Database& db, std::vector<std::string>& errors) {
  const auto last = query_rows(
      db,
      "SELECT MAX(d) FROM (SELECT MAX(entry_date) AS d FROM journal_entries UNION ALL SELECT MAX(invoice_date) "
      "FROM invoices UNION ALL SELECT MAX(bill_date) FROM bills UNION ALL SELECT MAX(credit_date) FROM "
      "customer_credits UNION ALL SELECT MAX(credit_date) FROM vendor_credits)",
      errors);
  if (last.empty() || last[0][0] == "NULL") return;
  const std::string on = last[0][0];
  const std::string receivable_apart = std::string("SELECT (SELECT COUNT(*) FROM invoices i WHERE i.status <> 'void' AND (COALESCE(i.exchange_rate, 1) <> 1 OR "
       "(i.status <> 'draft' AND i.balance_due > 0.005 AND i.journal_entry_id IS NULL AND NOT EXISTS (SELECT 1 "
       "FROM journal_entries je WHERE je.source_type = 'invoice' AND je.source_id = i.id)))) + "
       "(SELECT COUNT(*) FROM customer_credits WHERE COALESCE(status, '') <> 'void' AND journal_entry_id IS NULL) + "
       "(SELECT COUNT(*) FROM journal_entry_lines l WHERE l.account_id = (SELECT id FROM accounts WHERE "
       "system_role = 'accounts_receivable') AND l.journal_entry_id NOT IN (SELECT journal_entry_id FROM "
       "customer_credits WHERE journal_entry_id IS NOT NULL) AND l.journal_entry_id NOT IN ") +
      kInvoicingEntries + ")";
  const std::string payable_apart = std::string("SELECT (SELECT COUNT(*) FROM bills WHERE status <> 'void' AND (COALESCE(exchange_rate, 1) <> 1 OR "
       "(balance_due > 0.005 AND journal_entry_id IS NULL))) + (SELECT COUNT(*) FROM vendor_credits "
       "WHERE status <> 'void' AND journal_entry_id IS NULL) + (SELECT COUNT(*) FROM journal_entry_lines l WHERE "
       "l.account_id = (SELECT id FROM accounts WHERE system_role = 'accounts_payable') AND l.journal_entry_id "
       "NOT IN ") + kPayablesEntries + ")";
  struct Side {
    const char* name;
    const char* role;
    const char* number;
    std::string apart;  // counts what puts the side out of this comparison
    double sign;
    Result<report_service::AgingReport> (*build)(db::Database&, std::string_view);
  };
  const Side sides[] = {
      {"receivable", "accounts_receivable", "1100",
       receivable_apart,
       1.0,
       &report_service::build_ar_aging},
      {"payable", "accounts_payable", "2000",
       payable_apart,
       -1.0,
       &report_service::build_ap_aging},
  };
  for (const auto& side : sides) {
    const auto apart = query_rows(db, side.apart, errors);
    if (apart.empty() || apart[0][0] != "0") continue;
    const auto held = query_rows(
        db,
        "SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0) FROM journal_entry_lines l "
        "JOIN journal_entries je ON je.id = l.journal_entry_id WHERE je.entry_date <= ?1 AND l.account_id = "
        "(SELECT id FROM accounts WHERE system_role = ?2 UNION ALL SELECT id FROM accounts WHERE account_number = ?3 "
        "LIMIT 1)",
        errors, {on, side.role, side.number});
    if (held.empty()) continue;
    auto aging = side.build(db, on);
    if (!aging) {
      errors.push_back(fmt::format("{} aging on {} failed: {}", side.name, on, aging.error().to_string()));
      continue;
    }
    // A payment a fraction of a cent over the balance posts its whole cent, while the aging, which
    // works from the payments as stored, leaves the half cent out: the cents the postings took
    // beyond such a document's total are on the account and in no aging row.
    const auto settled = query_rows(
        db, side.sign > 0 ? "SELECT d.id, d.total, p.amount, 0 FROM invoices d JOIN payments p ON p.invoice_id = d.id "
                            "ORDER BY d.id"
                          : "SELECT d.id, d.total, p.amount, COALESCE(p.discount_amount, 0) FROM bills d "
                            "JOIN bill_payments p ON p.bill_id = d.id ORDER BY d.id",
        errors);
    double over = 0;
    for (std::size_t i = 0; i < settled.size();) {
      const auto& id = settled[i][0];
      const double total = as_double(settled[i][1]);
      double stored = 0, posted = 0;
      for (; i < settled.size() && settled[i][0] == id; ++i) {
        stored += as_double(settled[i][2]) + as_double(settled[i][3]);
        posted += money::round_cents(as_double(settled[i][2])) + money::round_cents(as_double(settled[i][3]));
      }
      if (stored > total && money::within_half_cent(total - stored)) over += money::round_cents(total - posted);
    }
    const double balance = side.sign * as_double(held[0][0]) - over;
    if (cents(aging->totals.total) != cents(balance))
      errors.push_back(fmt::format("the {} aging on {} totals {:.2f}, the {} account holds {:.2f}", side.name, on,
                                   aging->totals.total, side.name, balance));
  }
}

// The settled dates kept with the invoices and bills hold what the documents, payments and
// credits applied give them afresh, with nothing left noted in the log of documents touched; and
// each aging read by them equals the one read from every document, on the latest days something
// was dated or settled and on the day before each.
// The tables the settled dates' rule reads for each kind: its kept rows, the fresh rows and the
// days it ages on.
constexpr std::string_view kSettledInvoiceReads[] = {"perf_invoice_settled", "invoices", "payments",
                                                     "customer_credit_applications", "journal_entries"};
constexpr std::string_view kSettledBillReads[] = {"perf_bill_settled", "bills", "bill_payments",
                                                  "vendor_credit_applications"};

void check_settled_documents(db::Database& db, std::vector<std::string>& errors, const Holding& holding) {
  {
    auto c = db.lock();
    if (!db::settled_documents_kept(c)) return;
    auto stand = db::settled_documents_stand(c);
    if (!stand || !*stand)
      errors.push_back("the settled dates do not stand for the documents, payments and credits applied (the log of "
                       "documents touched holds notes, or is not as the program makes it)");
  }
  using Build = Result<report_service::AgingReport> (*)(db::Database&, std::string_view);
  struct Kind {
    const char* what;
    const char* kept;
    std::string_view fresh;
    const char* days;
    Build by_kept, from_every;
    std::span<const std::string_view> reads;
  };
  const Kind kinds[] = {
      {"invoice", "perf_invoice_settled", db::kFreshSettledInvoices,
       "SELECT invoice_date AS d FROM invoices UNION SELECT payment_date FROM payments UNION SELECT applied_date FROM "
       "customer_credit_applications UNION SELECT entry_date FROM journal_entries WHERE source_type = 'late_fee'",
       &report_service::build_ar_aging, &report_service::build_ar_aging_over_every_invoice, kSettledInvoiceReads},
      {"bill", "perf_bill_settled", db::kFreshSettledBills,
       "SELECT bill_date AS d FROM bills UNION SELECT payment_date FROM bill_payments UNION SELECT applied_date FROM "
       "vendor_credit_applications",
       &report_service::build_ap_aging, &report_service::build_ap_aging_over_every_bill, kSettledBillReads},
  };
  for (const auto& k : kinds) {
    if (!holding.any(k.reads)) continue;
    compare_with_lines(db, fmt::format("SELECT {} FROM {}", db::kSettledColumns, k.kept), std::string(k.fresh),
                       "the settled dates",
                       [&](const Row& r) {
                         return Described{fmt::format("{} {} of {}", k.what, r[0], r[1]),
                                          fmt::format("settled on '{}', span {}, party {}, due {}, owes {}, "
                                                      "last settled {}",
                                                      r[2], r[3], r[4], r[5], r[6], r[7])};
                       },
                       errors);
    const auto days =
        query_rows(db, fmt::format("SELECT d FROM ({}) WHERE d IS NOT NULL ORDER BY d DESC LIMIT 12", k.days),
                   errors);
    for (const auto& day : days) {
      const auto parsed = dates::parse(day[0]);
      std::vector<std::string> on = {day[0]};
      if (parsed)
        on.push_back(dates::format(std::chrono::year_month_day{std::chrono::sys_days{*parsed} - std::chrono::days{1}}));
      for (const auto& as_of : on) {
        auto kept = k.by_kept(db, as_of);
        auto every = k.from_every(db, as_of);
        if (!kept || !every) {
          errors.push_back(fmt::format("the {} aging on {} failed", k.what, as_of));
          continue;
        }
        if (json(*kept) != json(*every))
          errors.push_back(fmt::format("the {} aging on {} by the settled dates is {}, from every document {}", k.what,
                                       as_of, json(*kept).dump(), json(*every).dump()));
      }
    }
  }
}

// --- sales orders -----------------------------------------------------------------------------

// Each order line's invoiced quantity lies between 0 and its quantity and is what the invoices
// still standing (not void) bill of it; an order's status is what its lines derive, except that a
// cancelled order stays cancelled and an order closed short stays closed.
void check_sales_orders(db::Database& db, std::vector<std::string>& errors) {
  for (const auto& r : query_rows(
           db,
           "SELECT so.order_number, li.id, li.quantity, li.quantity_invoiced, "
           "COALESCE((SELECT SUM(il.quantity) FROM invoice_line_items il JOIN invoices i "
           "ON i.id = il.invoice_id WHERE il.sales_order_line_item_id = li.id AND i.status != 'void'), 0) "
           "FROM sales_order_line_items li JOIN sales_orders so ON so.id = li.sales_order_id "
           "ORDER BY li.id",
           errors)) {
    const double quantity = as_double(r[2]);
    const double invoiced = as_double(r[3]);
    const double billed = as_double(r[4]);
    if (invoiced < -1e-9 || invoiced > quantity + 1e-9)
      errors.push_back(fmt::format("order {} line {}: {} invoiced of {} ordered", r[0], r[1], r[3], r[2]));
    // Billing up to 0.0005 over the remainder is taken as all of it, so the two may differ by that.
    if (std::fabs(std::min(billed, quantity) - invoiced) > 0.001)
      errors.push_back(fmt::format("order {} line {}: {} marked invoiced but invoices bill {}", r[0],
                                   r[1], r[3], r[4]));
  }
  for (const auto& r : query_rows(
           db,
           "SELECT so.order_number, so.status, "
           "CASE WHEN NOT EXISTS (SELECT 1 FROM sales_order_line_items li WHERE li.sales_order_id = so.id "
           "AND MAX(0, li.quantity - li.quantity_invoiced) > 0.0005) THEN 'closed' "
           "WHEN EXISTS (SELECT 1 FROM sales_order_line_items li WHERE li.sales_order_id = so.id "
           "AND li.quantity_invoiced > 0) THEN 'partially_invoiced' ELSE 'open' END "
           // An order without lines is no order the services make (a hand-made row of a fixture),
           // so its status is not judged.
           "FROM sales_orders so WHERE EXISTS (SELECT 1 FROM sales_order_line_items li "
           "WHERE li.sales_order_id = so.id) ORDER BY so.id",
           errors)) {
    const std::string& stored = r[1];
    const std::string& derived = r[2];
    const bool ok = stored == "cancelled" || stored == derived ||
                    (stored == "closed" && derived != "closed");  // closed short
    if (!ok)
      errors.push_back(fmt::format("order {} is {} but its lines make it {}", r[0], stored, derived));
  }
}

// --- credits, write-offs and Opening Balance Equity ------------------------------------------

void check_credits(db::Database& db, std::vector<std::string>& errors) {
  // Every credit memo and write-off: 0 <= applied + refunded <= amount, applied is its
  // applications, and what it left on receivables (its entry, any reversal, its refunds) is what
  // it still takes off them: amount less refunds while it stands (a write-off at its invoice's
  // rate), nothing once void.
  for (const auto& r : query_rows(
           db,
           "SELECT c.credit_number, c.amount, c.applied_amount, COALESCE(c.refunded_amount, 0), "
           "(SELECT COALESCE(SUM(a.amount), 0) FROM customer_credit_applications a WHERE a.credit_id = c.id), "
           "(SELECT COUNT(*) FROM customer_credit_applications a WHERE a.credit_id = c.id), "
           "COALESCE(c.is_write_off, 0), COALESCE(c.status, ''), "
           "(SELECT COALESCE(SUM(l.credit_amount - l.debit_amount), 0) FROM journal_entry_lines l JOIN "
           "journal_entries je ON je.id = l.journal_entry_id WHERE l.account_id = (SELECT id FROM accounts "
           "WHERE system_role = 'accounts_receivable' UNION ALL SELECT id FROM accounts WHERE account_number "
           "= '1100' LIMIT 1) AND (je.id = c.journal_entry_id OR je.reverses_entry_id = c.journal_entry_id OR "
           "(je.source_type = 'customer_credit_refund' AND je.source_id = c.id))), "
           "COALESCE((SELECT i.exchange_rate FROM customer_credit_applications a JOIN invoices i ON i.id = "
           "a.invoice_id WHERE a.credit_id = c.id LIMIT 1), 1), "
           "(SELECT COUNT(*) FROM journal_entries x WHERE x.reverses_entry_id = c.journal_entry_id) "
           "FROM customer_credits c JOIN journal_entries e ON e.id = c.journal_entry_id "
           "WHERE e.source_type IN ('customer_credit', 'write_off')",
           errors)) {
    const auto c = [&](std::size_t k) { return cents(as_double(r[k])); };
    const bool write_off = r[6] != "0";
    const bool voided = r[7] == "void";
    if (c(2) + c(3) < 0 || c(2) + c(3) > c(1))
      errors.push_back(fmt::format("credit {}: applied {} and refunded {} are outside 0..{}", r[0], r[2], r[3], r[1]));
    if (c(2) != c(4))
      errors.push_back(fmt::format("credit {}: applied {} but its applications add up to {}", r[0], r[2], r[4]));
    if (write_off && (c(2) != c(1) || r[5] != "1"))
      errors.push_back(fmt::format("write-off {}: applied {} of {} in {} applications", r[0], r[2], r[1], r[5]));
    if (voided && (c(2) != 0 || r[10] == "0"))
      errors.push_back(fmt::format("void credit {}: {} still applied or its entry not reversed", r[0], r[2]));
    const double rate = write_off ? as_double(r[9]) : 1.0;
    const std::int64_t expected = voided ? 0 : cents((as_double(r[1]) - as_double(r[3])) * rate);
    if (std::llabs(c(8) - expected) > 1)
      errors.push_back(fmt::format("credit {}: takes {} off receivables but stands at {:.2f}", r[0], r[8],
                                   static_cast<double>(expected) / 100.0));
  }
  // Every vendor credit and prepayment: 0 <= applied + refunded <= amount, applied is its
  // applications, and a void one has nothing applied and its entry reversed.
  for (const auto& r : query_rows(
           db,
           "SELECT c.credit_number, c.amount, c.applied_amount, COALESCE(c.refunded_amount, 0), "
           "(SELECT COALESCE(SUM(a.amount), 0) FROM vendor_credit_applications a WHERE a.credit_id = c.id), "
           "COALESCE(c.status, ''), (SELECT COUNT(*) FROM journal_entries x WHERE x.reverses_entry_id = "
           "c.journal_entry_id) FROM vendor_credits c WHERE c.journal_entry_id IS NOT NULL",
           errors)) {
    const auto c = [&](std::size_t k) { return cents(as_double(r[k])); };
    if (c(2) + c(3) < 0 || c(2) + c(3) > c(1))
      errors.push_back(fmt::format("vendor credit {}: applied {} and refunded {} are outside 0..{}", r[0], r[2], r[3], r[1]));
    if (c(2) != c(4))
      errors.push_back(fmt::format("vendor credit {}: applied {} but its applications add up to {}", r[0], r[2], r[4]));
    if (r[5] == "void" && (c(2) != 0 || r[6] == "0"))
      errors.push_back(fmt::format("void vendor credit {}: {} still applied or its entry not reversed", r[0], r[2]));
  }
  // Opening Balance Equity: once its newest entry is the move to its place, it holds nothing.
  const auto equity = query_rows(
      db,
      "SELECT (SELECT je.source_type FROM journal_entry_lines l JOIN journal_entries je ON je.id = "
      "l.journal_entry_id WHERE l.account_id = a.id ORDER BY je.id DESC LIMIT 1), (SELECT "
      "COALESCE(SUM(l.credit_amount - l.debit_amount), 0) FROM journal_entry_lines l WHERE l.account_id = a.id) "
      "FROM accounts a WHERE a.system_role = 'opening_balance_equity'",
      errors);
  for (const auto& r : equity)
    if (r[0] == "opening_balance_close" && cents(as_double(r[1])) != 0)
      errors.push_back(fmt::format("Opening Balance Equity holds {} after it was moved", r[1]));
}

// --- time entries: billed time stands on a live invoice ----------------------------------------

// Voiding an invoice hands its time back unbilled, so no entry may still name a void invoice.
void check_time_entries(db::Database& db, std::vector<std::string>& errors) {
  for (const auto& r : query_rows(
           db,
           "SELECT t.id, i.invoice_number FROM time_entries t JOIN invoices i ON i.id = t.invoice_id "
           "WHERE i.status = 'void' ORDER BY t.id",
           errors))
    errors.push_back(fmt::format("time entry {} is billed on void invoice {}", r[0], r[1]));
}

// --- purchase orders --------------------------------------------------------------------------

// Each order line's received quantity is what its receipt items took in and never more than was
// ordered; its billed quantity is what the order's bills that are not void bill of it, a bill
// line counted on the first order line (in line order) with its product, description and unit
// price that still has room, else the first such line; a bill made from an order logs no stock.
void check_purchase_orders(db::Database& db, std::vector<std::string>& errors) {
  for (const auto& r : query_rows(
           db,
           "SELECT po.po_number, li.id, li.quantity, COALESCE(li.received_quantity, 0), "
           "COALESCE((SELECT SUM(ri.quantity_received) FROM purchase_order_receipt_items ri "
           "WHERE ri.line_item_id = li.id), 0) "
           "FROM purchase_order_line_items li JOIN purchase_orders po ON po.id = li.purchase_order_id "
           "ORDER BY li.id",
           errors)) {
    const double received = as_double(r[3]);
    if (std::fabs(received - as_double(r[4])) > 1e-6)
      errors.push_back(fmt::format("order {} line {}: {} marked received but its receipts take in {}",
                                   r[0], r[1], r[3], r[4]));
    if (received > as_double(r[2]) + 1e-9)
      errors.push_back(fmt::format("order {} line {}: {} received of {} ordered", r[0], r[1], r[3], r[2]));
  }
  struct OrderLine {
    std::string id, product, description;
    double quantity, price, billed_stored, billed = 0;
  };
  std::map<std::string, std::vector<OrderLine>> orders;
  for (const auto& r : query_rows(
           db,
           "SELECT purchase_order_id, id, COALESCE(product_id, ''), description, quantity, unit_price, "
           "COALESCE(billed_quantity, 0) FROM purchase_order_line_items ORDER BY purchase_order_id, "
           "line_order, id",
           errors))
    orders[r[0]].push_back({r[1], r[2], r[3], as_double(r[4]), as_double(r[5]), as_double(r[6])});
  for (const auto& r : query_rows(
           db,
           "SELECT b.purchase_order_id, COALESCE(bl.product_id, ''), bl.description, bl.quantity, "
           "bl.unit_price FROM bill_line_items bl JOIN bills b ON b.id = bl.bill_id "
           "WHERE b.purchase_order_id IS NOT NULL AND b.status != 'void' ORDER BY b.id, bl.line_order, bl.id",
           errors)) {
    auto& lines = orders[r[0]];
    OrderLine* first = nullptr;
    OrderLine* with_room = nullptr;
    for (auto& l : lines) {
      if (l.product != r[1] || l.description != r[2] || std::fabs(l.price - as_double(r[4])) > 1e-9) continue;
      if (!first) first = &l;
      if (l.quantity - l.billed > 0.0005) {
        with_room = &l;
        break;
      }
    }
    if (auto* target = with_room ? with_room : first) target->billed += as_double(r[3]);
  }
  for (const auto& [order, lines] : orders)
    for (const auto& l : lines)
      if (std::fabs(l.billed - l.billed_stored) > 1e-6)
        errors.push_back(fmt::format("purchase order {} line {}: {} marked billed but its bills bill {}",
                                     order, l.id, l.billed_stored, l.billed));
  for (const auto& r : query_rows(
           db,
           "SELECT b.bill_number, COUNT(*) FROM stock_adjustments sa JOIN bills b "
           "ON sa.reference_type = 'bill' AND sa.reference_id = b.id "
           "WHERE b.purchase_order_id IS NOT NULL GROUP BY b.id",
           errors))
    errors.push_back(fmt::format("bill {} was made from a purchase order but logged {} stock moves", r[0], r[1]));
}

}  // namespace

// Over the whole history, on both bases and for every return with a stored line (and Schedule C):
// the tax summary's income less deductions, less the line kept off the return, plus the unmapped
// revenue less the unmapped expense, is the profit and loss's net income, short only of the
// amounts each report leaves out (a cent an account at most).
void check_tax_summary(db::Database& db, std::vector<std::string>& errors) {
  const auto span = query_rows(db, "SELECT MIN(entry_date), MAX(entry_date) FROM journal_entries", errors);
  if (span.empty() || span[0][0] == "NULL") return;
  const std::string first = span[0][0], last = span[0][1];
  const auto count = query_rows(db, "SELECT COUNT(*) FROM accounts", errors);
  const double left_out = 0.01 * (count.empty() ? 0.0 : as_double(count[0][0])) + 0.005;
  std::set<std::string> forms{"schedule_c"};
  for (const auto& row : query_rows(db, "SELECT DISTINCT form FROM account_tax_lines", errors)) forms.insert(row[0]);
  std::map<std::string, std::string> category;
  for (const auto& row : query_rows(db,
                                    "SELECT a.id, t.category FROM accounts a JOIN account_types t"
                                    " ON t.id = a.account_type_id",
                                    errors))
    category[row[0]] = row[1];
  for (const bool cash : {false, true}) {
    const char* basis = cash ? "cash" : "accrual";
    auto pl = report_service::build_profit_loss(db, first, last, cash);
    if (!pl) {
      errors.push_back(fmt::format("{} profit and loss {} to {} failed: {}", basis, first, last, pl.error().to_string()));
      continue;
    }
    for (const auto& form : forms) {
      auto s = tax_summary_service::compute_tax_summary(db, form, first, last, basis);
      if (!s) {
        errors.push_back(fmt::format("{} tax summary on {} failed: {}", basis, form, s.error().to_string()));
        continue;
      }
      double kept_off = 0, unmapped = 0;
      for (const auto& l : s->lines)
        if (l.code == "none") kept_off = l.amount;
      for (const auto& u : s->unmapped)
        unmapped += category[std::to_string(u.account_id)] == "revenue" ? u.amount : -u.amount;
      const double net = s->total_income - s->total_deductions - kept_off + unmapped;
      if (std::abs(net - pl->net_income) > left_out)
        errors.push_back(fmt::format("{} tax summary on {} from {} to {} comes to {:.2f}, the profit and loss's net "
                                     "income is {:.2f}",
                                     basis, form, first, last, net, pl->net_income));
    }
  }
}

// --- fixed assets: depreciation within its base, one entry per month, one disposal entry -------

namespace {

void check_fixed_assets(db::Database& db, std::vector<std::string>& errors) {
  const std::vector<std::pair<std::string, std::string>> rules = {
      {"an asset depreciated (rows plus prior depreciation) beyond its cost less salvage",
       "SELECT 'asset ' || a.id FROM fixed_assets a WHERE a.prior_depreciation + COALESCE((SELECT "
       "SUM(d.amount) FROM fixed_asset_depreciation d WHERE d.asset_id = a.id), 0) > a.cost - "
       "a.salvage_value + " VELQUORN_SQL_HALF_CENT},
      {"a depreciation entry that is not its own source, has no rows, or is not dated on the month "
       "end its rows name",
       "SELECT 'entry ' || je.id FROM journal_entries je WHERE je.source_type = 'depreciation' AND "
       "(je.source_id IS NOT je.id OR NOT EXISTS (SELECT 1 FROM fixed_asset_depreciation d WHERE "
       "d.journal_entry_id = je.id) OR EXISTS (SELECT 1 FROM fixed_asset_depreciation d WHERE "
       "d.journal_entry_id = je.id AND d.period_end <> je.entry_date) OR je.entry_date <> "
       "date(je.entry_date, 'start of month', '+1 month', '-1 day'))"},
      {"a depreciation entry whose debits are not its rows' amounts",
       "SELECT 'entry ' || je.id FROM journal_entries je WHERE je.source_type = 'depreciation' AND "
       "abs((SELECT COALESCE(SUM(l.debit_amount), 0) FROM journal_entry_lines l WHERE "
       "l.journal_entry_id = je.id) - (SELECT COALESCE(SUM(d.amount), 0) FROM "
       "fixed_asset_depreciation d WHERE d.journal_entry_id = je.id)) > " VELQUORN_SQL_HALF_CENT},
      {"a disposed asset without exactly one disposal entry, the one it names",
       "SELECT 'asset ' || a.id FROM fixed_assets a WHERE a.status = 'disposed' AND ((SELECT COUNT(*) "
       "FROM journal_entries je WHERE je.source_type = 'asset_disposal' AND je.source_id = a.id) <> 1 "
       "OR a.disposal_journal_entry_id IS NULL OR NOT EXISTS (SELECT 1 FROM journal_entries je WHERE "
       "je.id = a.disposal_journal_entry_id AND je.source_type = 'asset_disposal' AND je.source_id = "
       "a.id))"},
      {"a disposed asset depreciated in or after its disposal month",
       "SELECT 'asset ' || a.id FROM fixed_assets a JOIN fixed_asset_depreciation d ON d.asset_id = "
       "a.id WHERE a.status = 'disposed' AND d.period_end >= date(a.disposed_date, 'start of month')"},
      {"an active asset with a disposal entry or disposal figures",
       "SELECT 'asset ' || a.id FROM fixed_assets a WHERE a.status = 'active' AND (EXISTS (SELECT 1 "
       "FROM journal_entries je WHERE je.source_type = 'asset_disposal' AND je.source_id = a.id) OR "
       "a.disposal_journal_entry_id IS NOT NULL OR a.disposed_date IS NOT NULL)"},
  };
  for (const auto& [rule, sql] : rules)
    for (const auto& r : query_rows(db, sql, errors))
      errors.push_back(fmt::format("{}: {}", rule, r.empty() ? "?" : r[0]));
}

}  // namespace

// ---- the cash basis's figures kept by day

namespace {

// The cash basis's figures are kept by day for a state of the books: the whole history asked
// first, then each of its last six months and the whole history again (added up from what the
// first request gathered), are each what a fresh gathering for that period alone finds, to the
// cent, with the same count of settlements without a date of their own.
void check_cash_basis_by_day(db::Database& db, std::vector<std::string>& errors) {
  const auto span = query_rows(db,
                               "SELECT MIN(d), MAX(d) FROM (SELECT entry_date AS d FROM journal_entries "
                               "UNION ALL SELECT payment_date FROM payments UNION ALL SELECT payment_date FROM bill_payments)",
                               errors);
  if (span.empty() || span[0][0] == "NULL" || span[0][1].size() < 7) return;
  const std::string first = span[0][0], last = span[0][1];
  std::vector<std::pair<std::string, std::string>> periods{{first, last}};
  int year = std::atoi(last.substr(0, 4).c_str()), month = std::atoi(last.substr(5, 2).c_str());
  for (int k = 0; k < 6 && month >= 1 && month <= 12; ++k) {
    periods.emplace_back(fmt::format("{:04}-{:02}-01", year, month), fmt::format("{:04}-{:02}-31", year, month));
    if (--month == 0) month = 12, --year;
  }
  auto totals = [&](const std::pair<std::string, std::string>& p) -> std::optional<report_service::CashBasisTotals> {
    auto c = db.lock();
    auto t = report_service::compute_cash_basis_pl_totals(c, p.first, p.second);
    if (!t) {
      errors.push_back(fmt::format("cash basis from {} to {} failed: {}", p.first, p.second, t.error().to_string()));
      return std::nullopt;
    }
    return std::move(*t);
  };
  // What is kept as it stands, brought up to date through the writes since it was gathered (by a
  // report before this check, or by this check after the scenario's previous step), against each
  // period worked out alone from the settlements. The whole span first, so the months are added
  // up from its days.
  std::vector<std::optional<report_service::CashBasisTotals>> kept;
  for (const auto& p : periods) kept.push_back(totals(p));
  // What the company file keeps by day, brought up to date through the file's marks as opening
  // the company does (filled, the first time), and read back as the first report after opening
  // reads it.
  bool filed = false;
  if (!db.lock().in_transaction()) {
    if (auto r = report_service::file_cash_basis_days(db); !r)
      errors.push_back(fmt::format("the cash-basis days kept in the file: {}", r.error().to_string()));
    else
      filed = true;
  }
  // Read back once: the whole span first, as for the kept figures, and the months added up from
  // the days read. Reading the file again for each period read the same days each time.
  std::vector<std::optional<report_service::CashBasisTotals>> from_file;
  if (filed) {
    report_service::forget_kept_cash_basis(report_service::CashBasisRestart::from_company_file);
    for (const auto& p : periods) from_file.push_back(totals(p));
  }
  for (std::size_t i = 0; i < periods.size(); ++i) {
    report_service::forget_kept_cash_basis();
    const auto alone = totals(periods[i]);
    if (!alone || !kept[i]) continue;
    const auto& [from, to] = periods[i];
    if (i < from_file.size() && from_file[i]) {
      std::map<report_service::AccountLocationKey, double> diff;
      for (const auto side : {&report_service::CashBasisTotals::revenue, &report_service::CashBasisTotals::expenses}) {
        for (const auto& [key, v] : (*from_file[i]).*side) diff[key] += v.second;
        for (const auto& [key, v] : (*alone).*side) diff[key] -= v.second;
      }
      for (const auto& [key, v] : diff)
        if (std::abs(v) > 0.005)
          errors.push_back(fmt::format("cash basis from {} to {}: account {} at location {} read from the file's "
                                       "days differs by {:.2f} from a fresh gathering",
                                       from, to, key.first, key.second ? std::to_string(*key.second) : "none", v));
      if (from_file[i]->undated_settlement_count != alone->undated_settlement_count)
        errors.push_back(fmt::format("cash basis from {} to {}: {} settlements without a date in the file's days, "
                                     "{} found afresh",
                                     from, to, from_file[i]->undated_settlement_count, alone->undated_settlement_count));
    }
    if (alone->undated_settlement_count != kept[i]->undated_settlement_count)
      errors.push_back(fmt::format("cash basis from {} to {}: {} settlements without a date kept, {} found afresh",
                                   from, to, kept[i]->undated_settlement_count, alone->undated_settlement_count));
    for (const auto side : {&report_service::CashBasisTotals::revenue, &report_service::CashBasisTotals::expenses}) {
      std::map<report_service::AccountLocationKey, std::pair<double, double>> both;  // kept, fresh
      for (const auto& [key, v] : (*kept[i]).*side) both[key].first += v.second;
      for (const auto& [key, v] : (*alone).*side) both[key].second += v.second;
      for (const auto& [key, v] : both)
        if (std::abs(v.first - v.second) > 0.005)
          errors.push_back(fmt::format("cash basis from {} to {}: account {} at location {} kept {:.2f}, found afresh "
                                       "{:.2f}",
                                       from, to, key.first, key.second ? std::to_string(*key.second) : "none",
                                       v.first, v.second));
    }
  }
  // Gathered again for the whole span, so the scenario's next writes are followed from here.
  totals(periods.front());
}


// --- imported history ---------------------------------------------------------------------------

// Invoices and bills brought in from another program's history stand without an entry: in a
// posted status with none, they have no payment, credit, collected tax or stock move (anything
// moving money against them posts them first), and their paid figure is nothing or the whole
// total, with the balance the rest.
void check_imported_history(db::Database& db, std::vector<std::string>& errors) {
  for (const auto& r : query_rows(
           db,
           "SELECT 'invoice ' || i.invoice_number, i.total, i.amount_paid, i.balance_due, "
           "(SELECT COUNT(*) FROM payments p WHERE p.invoice_id = i.id) + (SELECT COUNT(*) FROM "
           "customer_credit_applications a WHERE a.invoice_id = i.id) + (SELECT COUNT(*) FROM "
           "sales_tax_collected t WHERE t.invoice_id = i.id) + (SELECT COUNT(*) FROM stock_adjustments s "
           "WHERE s.reference_type = 'invoice' AND s.reference_id = i.id) "
           "FROM invoices i WHERE i.journal_entry_id IS NULL AND i.status NOT IN ('draft', 'void') "
           "AND NOT EXISTS (SELECT 1 FROM journal_entries je WHERE je.source_type = 'invoice' AND je.source_id = i.id) "
           "AND EXISTS (SELECT 1 FROM invoice_line_items l WHERE l.invoice_id = i.id AND l.line_total <> 0) "
           "UNION ALL SELECT 'bill ' || b.bill_number, b.total, b.amount_paid, b.balance_due, "
           "(SELECT COUNT(*) FROM bill_payments p WHERE p.bill_id = b.id) + (SELECT COUNT(*) FROM "
           "vendor_credit_applications a WHERE a.bill_id = b.id) + (SELECT COUNT(*) FROM stock_adjustments s "
           "WHERE s.reference_type = 'bill' AND s.reference_id = b.id) "
           "FROM bills b WHERE b.journal_entry_id IS NULL AND b.status <> 'void' AND b.total <> 0 "
           "AND EXISTS (SELECT 1 FROM bill_line_items l WHERE l.bill_id = b.id AND l.line_total <> 0)",
           errors)) {
    const auto c = [&](std::size_t k) { return cents(as_double(r[k])); };
    if (r[4] != "0")
      errors.push_back(fmt::format("{} has no entry but money or stock moved against it", r[0]));
    if (c(2) != 0 && c(2) != c(1))
      errors.push_back(fmt::format("{} has no entry but is part paid ({} of {})", r[0], r[2], r[1]));
    if (c(3) != c(1) - c(2))
      errors.push_back(fmt::format("{}: balance due {} is not total less paid", r[0], r[3]));
  }
}

// --- grouped order import: one import key names one document ------------------------------------

// An order brought in from a grouped file carries its key ("{grouping column}:{key}") so a second
// run leaves it alone; two documents of one table under one key would mean an order written twice.
void check_grouped_import_keys(db::Database& db, std::vector<std::string>& errors) {
  for (const auto* table : {"invoices", "sales_orders", "purchase_orders"})
    for (const auto& r : query_rows(db,
                                    fmt::format("SELECT external_ref, COUNT(*) FROM {} WHERE external_ref "
                                                "IS NOT NULL GROUP BY external_ref HAVING COUNT(*) > 1",
                                                table),
                                    errors))
      errors.push_back(fmt::format("{}: import key {} names {} documents", table, r[0], r[1]));
}

// --- Web Connector: an added transaction's key names its own table ---------------------------

// The key "qbwc:{connection}:{kind}:{ref}" that recognises a transaction sent again lies on a row
// of the table its kind names; elsewhere it would let the same request be stored twice.
void check_web_connector_refs(db::Database& db, std::vector<std::string>& errors) {
  struct Home {
    const char* table;
    std::vector<std::string> kinds;
  };
  const Home homes[] = {{"invoices", {"invoice", "salesreceipt"}},
                        {"sales_orders", {"salesorder"}},
                        {"purchase_orders", {"purchaseorder"}},
                        {"bills", {"bill"}},
                        {"payments", {"payment"}}};
  for (const auto& home : homes) {
    for (const auto& r :
         query_rows(db,
                    fmt::format("SELECT id, external_ref FROM {} WHERE external_ref LIKE 'qbwc:%' "
                                "ORDER BY id",
                                home.table),
                    errors)) {
      // qbwc:{connection}:{kind}:{ref}; the ref itself may hold colons.
      const std::string& key = r[1];
      const auto first = key.find(':', 5);
      const auto second = first == std::string::npos ? first : key.find(':', first + 1);
      const std::string kind =
          second == std::string::npos ? "" : key.substr(first + 1, second - first - 1);
      if (std::find(home.kinds.begin(), home.kinds.end(), kind) == home.kinds.end())
        errors.push_back(fmt::format("{} {} carries the Web Connector key \"{}\" of another kind",
                                     home.table, r[0], key));
    }
  }
}

// --- the host's users and paired machines --------------------------------------------------------

// A grant names one of the five areas as written; a machine is known by the 64 lower-case hex
// digits of its token's hash.
void check_host_access(db::Database& db, std::vector<std::string>& errors) {
  for (const auto& r : query_rows(db,
                                  "SELECT user_id, area FROM user_grants WHERE area NOT IN "
                                  "('sales', 'purchasing', 'banking', 'payroll', 'books') ORDER BY user_id, area",
                                  errors))
    errors.push_back(fmt::format("user {} holds a grant on \"{}\", which is not an area", r[0], r[1]));
  for (const auto& r : query_rows(db,
                                  "SELECT id, token_hash FROM paired_devices WHERE length(token_hash) <> 64 "
                                  "OR token_hash GLOB '*[^0-9a-f]*' ORDER BY id",
                                  errors))
    errors.push_back(fmt::format("paired device {} has the token hash \"{}\"", r[0], r[1]));
}

}  // namespace

::testing::AssertionResult books_invariants(db::Database& db, const ClosedPeriodSnapshot* before) {
  std::vector<std::string> errors;
  using Check = void (*)(db::Database&, std::vector<std::string>&);
  // Each family of rules with the tables that drive its queries: when none of them holds a row,
  // no query of the family can return one, and it is not asked. No tables: always asked.
  struct Family {
    Check check;
    std::initializer_list<std::string_view> reads;
  };
  const Family families[] = {
      {check_entries, {"journal_entries"}},
      {check_sound_books, {}},
      {check_month_balances, {}},
      {check_dimension_months, {"perf_dimension_months", "journal_entry_lines"}},
      {check_day_totals,
       {"perf_dimension_days", "perf_dimension_totals", "perf_account_day_lines", "journal_entry_lines"}},
      {check_worksheet_days, {"perf_worksheet_days", "perf_worksheet_stamp", "journal_entry_lines"}},
      {check_party_totals, {"perf_party_days", "perf_party_months", "journal_entry_lines"}},
      {check_kept_tables, {}},
      {check_trial_balances, {}},
      {check_reversals, {"journal_entries"}},
      {check_stock, {"products", "stock_adjustments"}},
      {check_bank_lines, {"journal_entries", "bank_transactions"}},
      {check_bank_line_ids, {"bank_transactions"}},
      {check_exchange_rates, {"exchange_rates"}},
      {check_class_tree, {"classes"}},
      {check_register_and_reconciliations,
       {"bank_reconciliations", "journal_entries", "bill_payments", "bank_register_details"}},
      {check_reports, {"journal_entries"}},
      {check_agings, {"journal_entries", "invoices", "bills", "customer_credits", "vendor_credits"}},
      {nullptr, {}},  // the settled dates, below
      {check_dashboard, {"journal_entries"}},
      {check_tax_summary, {"journal_entries"}},
      {check_cash_basis_by_day, {"journal_entries", "payments", "bill_payments"}},
      {check_customer_statements, {"invoices"}},
      {check_invoices, {"journal_entry_lines", "invoices", "payments"}},
      {check_bills, {"journal_entry_lines", "bills", "vendor_credits", "stock_adjustments", "vendor_payments"}},
      {check_sales_orders, {"sales_orders", "sales_order_line_items"}},
      {check_purchase_orders, {"purchase_order_line_items", "bill_line_items", "stock_adjustments"}},
      {check_payroll,
       {"state_tax_tables", "employer_suta_rates", "state_suta_tables", "state_tax_brackets", "employees",
        "employee_pay_lines", "employee_local_taxes"}},
      {check_pay_runs, {"pay_runs", "payroll_items", "journal_entries"}},
      {check_direct_deposit, {"direct_deposit_entries", "direct_deposit_files", "payroll_items", "pay_runs"}},
      {check_paychecks,
       {"payroll_items", "paycheck_reissues", "bill_payments", "vendor_payments", "bank_register_details"}},
      {check_payroll_records, {"tax_payments", "prior_payroll"}},
      {check_filings, {"filings"}},
      {check_tax_forms,
       {"form_941_adjustments", "journal_entries", "tax_payments", "withholding_reclassifications", "pay_runs"}},
      {check_sales_tax_payments, {"sales_tax_filings", "journal_entries"}},
      {check_mileage_reimbursements, {"mileage_entries", "journal_entries"}},
      {check_online_payments, {"payments"}},
      {check_accountant_imports, {"accountant_entries_imported"}},
      {check_iif_entries, {"journal_entries"}},
      {check_money_in,
       {"journal_entry_lines", "sales_receipts", "payments", "received_payments", "deposits", "customer_credits"}},
      {check_credits, {}},
      {check_time_entries, {"time_entries"}},
      {check_fixed_assets, {"fixed_assets", "journal_entries"}},
      {check_imported_history, {"invoices", "bills"}},
      {check_web_connector_refs, {}},
      {check_grouped_import_keys, {}},
      {check_host_access, {"user_grants", "paired_devices"}},
  };
  std::set<std::string_view> gating(std::begin(kSettledInvoiceReads), std::end(kSettledInvoiceReads));
  gating.insert(std::begin(kSettledBillReads), std::end(kSettledBillReads));
  for (const auto& f : families) gating.insert(f.reads.begin(), f.reads.end());
  const auto columns = real_columns(db, errors);
  const Holding holding(db, errors, gating, *columns);
  check_stored_figures(db, errors, &holding, *columns);
  for (const auto& f : families) {
    if (!f.check) check_settled_documents(db, errors, holding);
    else if (f.reads.size() == 0 || holding.any(f.reads)) f.check(db, errors);
  }
  if (before && before->closed_through) {
    // The same range again, whatever the closed-through date is now.
    ClosedPeriodSnapshot now;
    now.entries = entries_through(db, *before->closed_through);
    if (now.entries != before->entries) {
      std::ostringstream s;
      s << "the closed period through " << *before->closed_through << " changed:";
      for (const auto& e : before->entries)
        if (std::find(now.entries.begin(), now.entries.end(), e) == now.entries.end()) s << "\n  was: " << e;
      for (const auto& e : now.entries)
        if (std::find(before->entries.begin(), before->entries.end(), e) == before->entries.end()) s << "\n  now: " << e;
      errors.push_back(s.str());
    }
  }
  if (errors.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "the books broke " << errors.size() << " rule(s):";
  for (const auto& e : errors) failure << "\n- " << e;
  return failure;
}

void rebalance_after_hand_edits(db::Database& db) {
  auto c = db.lock();
  ASSERT_TRUE(db::rebuild_month_balances(c));
  ASSERT_TRUE(c.exec(
      "UPDATE accounts SET current_balance = COALESCE((SELECT (SUM(debit_cents) - SUM(credit_cents)) "
      "/ 100.0 FROM perf_account_months m WHERE m.account_id = accounts.id), 0)"));
}

std::vector<std::string> stored_figure_faults(db::Database& db, const std::set<std::string>& tables) {
  std::vector<std::string> errors;
  if (tables.empty()) return errors;  // a call that committed nothing stored no figure
  check_stored_figures(db, errors, nullptr, *real_columns(db, errors), &tables);
  return errors;
}

::testing::AssertionResult inventory_account_matches(db::Database& db, const std::string& as_of,
                                                     double total_value) {
  std::vector<std::string> errors;
  auto account = query_rows(db, "SELECT id, account_number FROM accounts WHERE system_role = 'inventory_asset'",
                            errors);
  if (account.empty())
    account = query_rows(db, "SELECT id, account_number FROM accounts WHERE account_number = '1200'", errors);
  if (account.empty())
    return ::testing::AssertionFailure() << "no inventory account" << (errors.empty() ? "" : ": " + errors[0]);
  const auto rows = query_rows(db,
                               "SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0) "
                               "FROM journal_entry_lines l JOIN journal_entries je ON je.id = l.journal_entry_id "
                               "WHERE l.account_id = ?1 AND je.is_posted = 1 AND je.entry_date <= ?2",
                               errors, {account[0][0], as_of});
  if (!errors.empty() || rows.empty())
    return ::testing::AssertionFailure() << "cannot read the inventory account: "
                                         << (errors.empty() ? "no row" : errors[0]);
  const double balance = as_double(rows[0][0]);
  if (cents(balance) == cents(total_value)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "account " << account[0][1] << " holds " << fmt::format("{:.2f}", balance)
                                       << " on " << as_of << " but the valuation's total is "
                                       << fmt::format("{:.2f}", total_value);
}

}  // namespace velquorn::test
