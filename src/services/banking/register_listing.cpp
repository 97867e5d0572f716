#include "services/banking/register_listing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "db/month_span.h"
#include "db/totals_build_steps.h"
#include "db/one_row.h"
#include "db/register_payees.h"
#include "models/row_read.h"
#include "services/banking/bank_account_service.h"
#include "services/banking/register_rules.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::bank_register_service {

namespace {

struct RawRegisterRow {
  RegisterLine line;
  std::int64_t line_id = 0;
  std::optional<std::string> line_description;
  std::optional<std::string> entry_description;
  double debit = 0;
  double credit = 0;
  std::int64_t bank_lines = 0;
  std::int64_t other_lines = 0;
  std::optional<std::string> other_name;
  std::optional<std::string> customer_company, customer_first, customer_last;
  std::optional<std::string> detail_type, detail_payee, detail_memo, detail_number, doc_reference;
  std::optional<std::int64_t> detail_account;
  bool detail_to_print = false;
  std::optional<std::int64_t> related_document;
  std::optional<std::int64_t> line_order;  // read for a stretch's lines only
};

constexpr std::string_view kRegisterColumns = R"sql(
SELECT je.id, je.entry_number, je.entry_date, je.description, jel.description,
       jel.debit_amount, jel.credit_amount, je.source_type, je.source_id,
       je.vendor_id, v.company_name, je.customer_id, c.company_name, c.first_name, c.last_name,
       d.entry_type, d.payee, d.memo, d.check_number, d.bank_account_id, COALESCE(d.to_print, 0),
       CASE je.source_type
         WHEN 'bill_payment' THEN (SELECT bp.reference_number FROM bill_payments bp WHERE bp.id = je.source_id)
         WHEN 'payment' THEN (SELECT p.reference_number FROM payments p WHERE p.id = je.source_id)
         WHEN 'vendor_payment' THEN (SELECT vp.check_number FROM vendor_payments vp WHERE vp.id = je.source_id)
       END,
       CASE je.source_type
         WHEN 'bill_payment' THEN (SELECT bp.bill_id FROM bill_payments bp WHERE bp.id = je.source_id)
         WHEN 'payment' THEN (SELECT p.invoice_id FROM payments p WHERE p.id = je.source_id)
       END,
       EXISTS (SELECT 1 FROM journal_entries r WHERE r.reverses_entry_id = je.id),
       EXISTS (SELECT 1 FROM bank_reconciliation_items bri
               JOIN bank_reconciliations br ON br.id = bri.reconciliation_id
               WHERE bri.journal_entry_line_id = jel.id AND br.status = 'finalized'),
       jel.id)sql";
constexpr std::string_view kRegisterFrom = R"sql(
FROM journal_entry_lines jel
JOIN journal_entries je ON je.id = jel.journal_entry_id
LEFT JOIN vendors v ON v.id = je.vendor_id
LEFT JOIN customers c ON c.id = je.customer_id
LEFT JOIN bank_register_details d ON d.journal_entry_id = je.id AND je.source_type = 'bank_register')sql";
// Newest first, as the register shows its lines: the exact reverse of the order its running
// balance accumulates in.
constexpr std::string_view kRegisterOrder =
    " ORDER BY je.entry_date DESC, je.id DESC, jel.line_order DESC, jel.id DESC";
// The few lines picked by id are read oldest first and turned round after: on a long ledger the
// query asked for them newest first answered the opening screen about half as fast again.
constexpr std::string_view kOldestFirst = " ORDER BY je.entry_date, je.id, jel.line_order, jel.id";
constexpr std::string_view kEveryLine = " WHERE jel.account_id = ?1";
// The lines a JSON array of line ids (?2) names, found by their ids (the "+" keeps the account's
// index, which would read every line of the account, out of it).
constexpr std::string_view kPickedLines = " WHERE jel.id IN (SELECT value FROM json_each(?2)) AND +jel.account_id = ?1";

// Every line of every entry that touches the account: how many lines each entry has on either
// side of the account and which other account names its category, in one pass instead of three
// lookups per register line. The entries' largest lines are picked as the rows come, not by a
// sort of every row.
constexpr std::string_view kEntryLinesQuery = R"sql(
SELECT x.journal_entry_id, x.account_id, x.debit_amount, x.credit_amount, x.line_order, x.id
FROM journal_entry_lines x
WHERE x.journal_entry_id IN (SELECT journal_entry_id FROM journal_entry_lines WHERE account_id = ?1))sql";
// The same for the entries of the lines a JSON array of line ids (?2) names.
constexpr std::string_view kPickedEntryLinesQuery = R"sql(
SELECT x.journal_entry_id, x.account_id, x.debit_amount, x.credit_amount, x.line_order, x.id
FROM journal_entry_lines x
WHERE x.journal_entry_id IN (SELECT journal_entry_id FROM journal_entry_lines
                             WHERE id IN (SELECT value FROM json_each(?2)) AND +account_id = ?1))sql";

// The same for the entries with ids from ?2 to ?3: a stretch of a listing read in stretches at
// once. The account's index by entry walks only the stretch's lines.
constexpr std::string_view kStretchEntryLinesQuery = R"sql(
SELECT x.journal_entry_id, x.account_id, x.debit_amount, x.credit_amount, x.line_order, x.id
FROM journal_entry_lines x
WHERE x.journal_entry_id IN (SELECT journal_entry_id FROM journal_entry_lines
                             WHERE account_id = ?1 AND journal_entry_id BETWEEN ?2 AND ?3))sql";
constexpr std::string_view kStretchLines = " WHERE jel.account_id = ?1 AND jel.journal_entry_id BETWEEN ?2 AND ?3";
// A stretch's rows also say where each line stands among its entry's lines, and come unsorted:
// its reader puts them in order itself, for a sort in SQL holds every row of the stretch whole
// (up to a page cache's worth, on each of the readers at once).
constexpr std::string_view kLineOrderColumn = ", jel.line_order";
constexpr int kLineOrderAt = 26;

// Which of the account's lines a walk reads: every one; those a JSON array of line ids names; or
// those of the entries in a stretch of ids.
struct LineChoice {
  std::optional<std::string> picked;
  std::optional<std::pair<std::int64_t, std::int64_t>> entries;  // the first id and the last
  std::size_t entries_at_most = 0;  // when known: room for the entries' shapes made at once
};

// Walks the account's lines the choice names with the query for that kind of choice: `picked`
// binds the ids, `stretch` the first and last entry, `every` the account alone.
template <class Visit>
Status walk_choice(db::Connection& c, const LineChoice& choice, std::string_view picked, std::string_view stretch,
                   std::string_view every, std::int64_t account_id, Visit visit) {
  if (choice.picked) return db::query_each(c, picked, visit, account_id, *choice.picked);
  if (choice.entries) return db::query_each(c, stretch, visit, account_id, choice.entries->first, choice.entries->second);
  return db::query_each(c, every, visit, account_id);
}

// One entry's lines as the register sees them from the account. Held for every entry of a
// stretch while it is read, on every reader at once, so kept narrow: the account of its largest
// line elsewhere is read only while it has other lines (an optional would take another eight
// bytes of each).
struct EntryShape {
  std::int64_t journal_entry_id = 0;
  std::int64_t largest_account = 0;  // of its other lines, the largest's account
  std::uint32_t bank_lines = 0;
  std::uint32_t other_lines = 0;

  std::optional<std::int64_t> largest_other() const {
    return other_lines > 0 ? std::optional(largest_account) : std::nullopt;
  }
};
static_assert(sizeof(EntryShape) == 24);

// The shapes of the entries touching `account_id`, by entry id ascending. The rows come an entry
// at a time as the plan walks the entries' index, so each entry is folded into its shape as its
// lines come and no row is kept (a long register's rows took tens of megabytes); should a plan
// ever give them otherwise, they are read again, kept, put in order and folded after.
Result<std::vector<EntryShape>> entry_shapes(db::Connection& c, std::int64_t account_id, const LineChoice& choice) {
  struct EntryLine {
    std::int64_t entry = 0;
    std::int64_t account = 0;
    std::optional<double> amount;  // none where either side is NULL, as in SQL
    std::optional<std::int64_t> line_order;
    std::int64_t id = 0;
  };
  // Of each entry's other lines, the largest names its category; of lines of one size the first
  // by line order, then by id. A NULL comes before any number and after it going down, as SQL
  // orders them.
  const auto larger = [](const EntryLine& a, const EntryLine& b) {
    if (a.amount != b.amount) return a.amount > b.amount;
    return std::tie(a.line_order, a.id) < std::tie(b.line_order, b.id);
  };
  std::vector<EntryShape> shapes;
  // Grown by doubling, a stretch's shapes would be held up to twice over, and thrice as they move.
  shapes.reserve(choice.entries_at_most);
  std::optional<EntryLine> largest;  // of the last shape's entry
  const auto fold = [&](const EntryLine& l) {
    if (shapes.empty() || shapes.back().journal_entry_id != l.entry) {
      shapes.push_back({.journal_entry_id = l.entry});
      largest.reset();
    }
    EntryShape& e = shapes.back();
    if (l.account == account_id) {
      ++e.bank_lines;
      return;
    }
    ++e.other_lines;
    if (!largest || larger(l, *largest)) {
      largest = l;
      e.largest_account = l.account;
    }
  };
  const auto read = [](const db::Statement& row) -> Result<EntryLine> {
    EntryLine l;
    std::optional<double> debit;
    std::optional<double> credit;
    VQ_READ(l.entry, models::rows::int64(row, 0));
    VQ_READ(l.account, models::rows::int64(row, 1));
    VQ_READ(debit, models::rows::opt_amount(row, 2));
    VQ_READ(credit, models::rows::opt_amount(row, 3));
    VQ_READ(l.line_order, models::rows::opt_int64(row, 4));
    VQ_READ(l.id, models::rows::int64(row, 5));
    if (debit && credit) l.amount = *debit + *credit;
    return l;
  };
  bool in_order = true;
  auto walked = walk_choice(c, choice, kPickedEntryLinesQuery, kStretchEntryLinesQuery, kEntryLinesQuery, account_id,
                            [&](const db::Statement& row) -> Status {
    auto l = read(row);
    if (!l) return fail(l.error());
    if (!shapes.empty() && l->entry < shapes.back().journal_entry_id) {
      in_order = false;
      return fail(AppError::other("The entries' lines came out of order"));
    }
    fold(*l);
    return {};
  });
  if (in_order) {
    if (!walked) return fail(walked.error());
    return shapes;
  }
  std::vector<EntryLine> rows;
  walked = walk_choice(c, choice, kPickedEntryLinesQuery, kStretchEntryLinesQuery, kEntryLinesQuery, account_id,
                       [&](const db::Statement& row) -> Status {
    auto l = read(row);
    if (!l) return fail(l.error());
    rows.push_back(*l);
    return {};
  });
  if (!walked) return fail(walked.error());
  std::ranges::stable_sort(rows, {}, &EntryLine::entry);
  shapes.clear();
  for (const auto& l : rows) fold(l);
  return shapes;
}

// The names of the accounts `shapes` point at.
Result<std::unordered_map<std::int64_t, std::optional<std::string>>> other_account_names(
    db::Connection& c, const std::vector<EntryShape>& shapes) {
  std::unordered_map<std::int64_t, std::optional<std::string>> names;
  for (const auto& e : shapes)
    if (const auto other = e.largest_other()) names.try_emplace(*other);
  if (names.empty()) return names;
  auto walked = db::query_each(c, "SELECT id, name FROM accounts", [&](const db::Statement& row) -> Status {
    auto id = row.get_int64(0);
    if (!id) return fail(id.error());
    auto at = names.find(*id);
    if (at == names.end()) return {};
    VQ_READ(at->second, models::rows::opt_text(row, 1));
    return {};
  });
  if (!walked) return fail(walked.error());
  return names;
}

Result<RawRegisterRow> map_register_row(const db::Statement& st) {
  namespace rows = models::rows;
  RawRegisterRow r;
  auto& l = r.line;
  VQ_READ(l.journal_entry_id, rows::int64(st, 0));
  VQ_READ(l.entry_number, rows::text_or(st, 1, ""));
  VQ_READ(l.date, rows::text_or(st, 2, ""));
  VQ_READ(r.entry_description, rows::opt_text(st, 3));
  VQ_READ(r.line_description, rows::opt_text(st, 4));
  VQ_READ(r.debit, rows::amount_or(st, 5, 0));
  VQ_READ(r.credit, rows::amount_or(st, 6, 0));
  VQ_READ(l.source_type, rows::opt_text(st, 7));
  VQ_READ(l.source_id, rows::opt_int64(st, 8));
  VQ_READ(l.vendor_id, rows::opt_int64(st, 9));
  VQ_READ(l.vendor_name, rows::opt_text(st, 10));
  VQ_READ(l.customer_id, rows::opt_int64(st, 11));
  VQ_READ(r.customer_company, rows::opt_text(st, 12));
  VQ_READ(r.customer_first, rows::opt_text(st, 13));
  VQ_READ(r.customer_last, rows::opt_text(st, 14));
  VQ_READ(r.detail_type, rows::opt_text(st, 15));
  VQ_READ(r.detail_payee, rows::opt_text(st, 16));
  VQ_READ(r.detail_memo, rows::opt_text(st, 17));
  VQ_READ(r.detail_number, rows::opt_text(st, 18));
  VQ_READ(r.detail_account, rows::opt_int64(st, 19));
  VQ_READ(r.detail_to_print, rows::flag_nonzero(st, 20));
  VQ_READ(r.doc_reference, rows::opt_text(st, 21));
  VQ_READ(r.related_document, rows::opt_int64(st, 22));
  VQ_READ(l.voided, rows::flag_nonzero(st, 23));
  VQ_READ(l.cleared, rows::flag_nonzero(st, 24));
  VQ_READ(r.line_id, rows::int64(st, 25));
  return r;
}

}  // namespace

std::string_view register_listing_sql() {
  static const std::string every = fmt::format("{}{}{}{}", kRegisterColumns, kRegisterFrom, kEveryLine, kRegisterOrder);
  return every;
}

namespace {

void shape_register_line(RawRegisterRow& r, std::int64_t bank_account_id);

// The account's lines, every one newest first, a stretch of entries' in no set order, or those
// picked by id oldest first, each shaped as the register shows it (all but its balance) and handed to
// `take`. What each entry's other lines say of a line is read first, so every row is shaped as it
// is stepped and only the finished line is kept. `expected` hears, before the first line, at most how many
// lines there will be.
template <class Expected, class Take>
Status walk_register_lines(db::Connection& c, std::int64_t ledger, std::int64_t bank_account_id,
                           const LineChoice& choice, Expected expected, Take take) {
  auto shapes = entry_shapes(c, ledger, choice);
  if (!shapes) return fail(shapes.error());
  auto names = other_account_names(c, *shapes);
  if (!names) return fail(names.error());
  std::size_t bank_lines = 0;
  for (const auto& e : *shapes) bank_lines += static_cast<std::size_t>(e.bank_lines);
  expected(bank_lines);
  static const std::string some = fmt::format("{}{}{}{}", kRegisterColumns, kRegisterFrom, kPickedLines, kOldestFirst);
  static const std::string stretch =
      fmt::format("{}{}{}{}", kRegisterColumns, kLineOrderColumn, kRegisterFrom, kStretchLines);
  return walk_choice(c, choice, some, stretch, register_listing_sql(), ledger, [&](const db::Statement& row) -> Status {
    auto r = map_register_row(row);
    if (!r) return fail(r.error());
    if (choice.entries) VQ_READ(r->line_order, models::rows::opt_int64(row, kLineOrderAt));
    const auto at = std::ranges::lower_bound(*shapes, r->line.journal_entry_id, {}, &EntryShape::journal_entry_id);
    if (at != shapes->end() && at->journal_entry_id == r->line.journal_entry_id) {
      r->bank_lines = at->bank_lines;
      r->other_lines = at->other_lines;
      if (const auto other = at->largest_other()) r->other_name = names->at(*other);
    }
    shape_register_line(*r, bank_account_id);
    if constexpr (std::is_same_v<decltype(take(*r)), Status>) {
      return take(*r);
    } else {
      take(*r);
      return {};
    }
  });
}

// Everything the register shows of a line but its balance.
void shape_register_line(RawRegisterRow& r, std::int64_t bank_account_id) {
  RegisterLine& l = r.line;
  const std::string source = l.source_type.value_or("");
  // The same texts the kept payees are made from (register_rules.h).
  auto texts = register_line_texts({.source_type = source,
                                        .entry_description = r.entry_description,
                                        .line_description = r.line_description,
                                        .bank_lines = r.bank_lines,
                                        .detail_type = r.detail_type,
                                        .detail_payee = r.detail_payee,
                                        .detail_number = r.detail_number,
                                        .doc_reference = r.doc_reference,
                                        .vendor_name = l.vendor_name,
                                        .customer_company = r.customer_company,
                                        .customer_first = r.customer_first,
                                        .customer_last = r.customer_last});
  l.description = std::move(texts.description);
  l.customer_name = std::move(texts.customer_name);
  l.reference = std::move(texts.reference);
  l.payee = std::move(texts.payee);

  if ((source == "bank_register" || source == "bank_transaction") && r.other_lines > 1)
    l.category = fmt::format("Split ({} accounts)", r.other_lines);
  else
    l.category = r.other_name.value_or("");

  if (source == "bank_register") {
    if (r.detail_type) {
      l.entry_type = r.detail_type;
      l.memo = r.detail_memo;
    } else if (texts.parsed) {
      l.entry_type = std::move(texts.parsed->entry_type);
      l.memo = std::move(texts.parsed->memo);
    }
    // A transfer seen from the other account's register runs the other way.
    if (r.detail_account && *r.detail_account != bank_account_id && l.entry_type) {
      if (*l.entry_type == "transfer")
        l.entry_type = "transfer_in";
      else if (*l.entry_type == "transfer_in")
        l.entry_type = "transfer";
    }
    l.to_print = r.detail_to_print;
  }

  l.document_kind = "journal_entry";
  l.document_id = l.journal_entry_id;
  auto link = [&](std::string_view kind, std::optional<std::int64_t> doc) {
    if (!doc) return;
    l.document_kind = std::string(kind);
    l.document_id = *doc;
  };
  if (source == "bank_register") link("register", l.journal_entry_id);
  else if (source == "payment") link("invoice", r.related_document);
  else if (source == "bill_payment") link("bill", r.related_document);
  else if (source == "payroll") link("pay_run", l.source_id);
  else if (source == "vendor_payment") link("vendor", l.vendor_id);
  else if (source == "received_payment") link("customer", l.customer_id);

  l.payment = r.credit;
  l.deposit = r.debit;
}

// One line's effect on the balance in whole cents, as the month balances count it.
std::int64_t line_effect(double debit, double credit) {
  return db::line_cents(debit).value_or(0) - db::line_cents(credit).value_or(0);
}

// The balance in cents of the lines of `ledger` dated before each of `dates` (sorted, distinct),
// as every balance at a date is read: whole months from the kept months and the rest of the
// date's month from the kept days. The account's months are read once for every date, so a
// window whose lines fall on as many days as it has (one in payee order) reads a short range of
// days for each and never the months again; while the totals are being built, each date's from
// the lines.
Result<std::vector<std::int64_t>> balances_before(db::Connection& c, std::int64_t ledger,
                                                  const std::vector<std::string>& dates) {
  std::vector<std::int64_t> out;
  out.reserve(dates.size());
  if (!db::account_totals_ready(c)) {
    for (const auto& date : dates) {
      auto before = ledger_service::balances(c, ledger_service::DateSpan::before(date), ledger);
      if (!before) return fail(before.error());
      const auto it = before->find(ledger);
      out.push_back(it == before->end() ? 0 : it->second.net());
    }
    return out;
  }
  std::vector<std::pair<std::string, std::int64_t>> months;  // oldest first, with each one's net
  auto read = db::query_each(
      c, "SELECT month, debit_cents, credit_cents FROM perf_account_months WHERE account_id = ?1 ORDER BY month",
      [&](const db::Statement& row) -> Status {
        std::string month;
        std::int64_t debit = 0;
        std::int64_t credit = 0;
        VQ_READ(month, models::rows::text(row, 0));
        VQ_READ(debit, models::rows::int64(row, 1));
        VQ_READ(credit, models::rows::int64(row, 2));
        months.emplace_back(std::move(month), debit - credit);
        return {};
      },
      ledger);
  if (!read) return fail(read.error());
  for (const auto& date : dates) {
    const db::DateCut cut = db::cut_at(date, false);
    std::int64_t net = 0;
    for (const auto& [month, cents] : months)
      if (cut.counts_month(month)) net += cents;
    // The days come first in the key: one range of days of every account, this one's kept.
    auto days = db::query_int64(
        c,
        fmt::format("SELECT COALESCE(SUM(debit_cents), 0) - COALESCE(SUM(credit_cents), 0) FROM perf_account_day_lines "
                    "WHERE account_id = ?3 AND day {} ?1 AND day {} ?2",
                    cut.low_op, cut.high_op),
        cut.low, cut.high, ledger);
    if (!days) return fail(days.error());
    out.push_back(net + cut.sign * days->value_or(0));
  }
  return out;
}

// The days whose lines the kept payees do not hold as the books do (db/register_payees.h): none
// when they hold every day; every day when they cannot be read; after another connection's commit
// that the file's triggers noted, the days of the noted lines, where their kept rows stand and
// where the books have them now: every other day's kept rows stand. The noted lines are few: the
// "+" keeps the account's index, which would read every line of the account, out of both.
Result<std::optional<std::unordered_set<std::string>>> days_the_kept_payees_miss(db::Connection& c,
                                                                                  std::int64_t ledger) {
  std::optional<std::unordered_set<std::string>> none;
  if (db::register_payees_kept(c)) return std::optional{std::unordered_set<std::string>{}};
  if (!db::register_payee_rows(c)) return none;
  static const std::string sql = fmt::format(
      "WITH fresh (line_id, account_id, payee, entry_date, entry_id, line_order, net_cents) AS ({1}) "
      "SELECT entry_date FROM perf_register_payees WHERE line_id IN ({0}) AND +account_id = ?1 "
      "UNION SELECT entry_date FROM fresh WHERE +account_id = ?1",
      db::noted_payee_rows().left_out, db::noted_payee_rows().fresh);
  std::unordered_set<std::string> days;
  auto read = db::query_each(
      c, sql,
      [&](const db::Statement& row) -> Status {
        std::string day;
        VQ_READ(day, models::rows::text_or(row, 0, ""));
        days.insert(std::move(day));
        return {};
      },
      ledger);
  if (!read) return fail(read.error());
  return std::optional{std::move(days)};
}

// The whole history's balance in cents after each of `rows` (lines of `ledger`, by line id): for
// each date among them, the balance before that date, then that date's own lines up to the last
// of `rows` on it, so a line's balance costs part of its day and never the lines before it.
Result<std::unordered_map<std::int64_t, std::int64_t>> whole_history_balances(
    db::Connection& c, std::int64_t ledger, const std::vector<std::pair<std::int64_t, RegisterLine>>& rows) {
  std::unordered_map<std::int64_t, std::int64_t> balances;
  // Each date's last entry among the rows: the day's lines are read up to its lines.
  std::vector<std::pair<std::string, std::int64_t>> last_entry;
  for (const auto& [id, l] : rows) last_entry.emplace_back(l.date, l.journal_entry_id);
  std::ranges::sort(last_entry);
  std::vector<std::string> dates;
  std::vector<std::int64_t> last_of_date;
  for (auto& [date, entry] : last_entry) {
    if (!dates.empty() && dates.back() == date) {
      last_of_date.back() = entry;
      continue;
    }
    dates.push_back(date);
    last_of_date.push_back(entry);
  }
  auto before = balances_before(c, ledger, dates);
  if (!before) return fail(before.error());
  std::unordered_set<std::int64_t> wanted;
  for (const auto& [id, l] : rows) wanted.insert(id);
  // The day's lines of the account from the kept payees' index by day (db/register_payees.h),
  // which holds each line's effect: the books' day is every entry of that day. Else the day's
  // entries through the date index, each one's lines by their entry (the "+" keeps the account's
  // index, which would read every line of the account, out of it).
  auto days_unkept = days_the_kept_payees_miss(c, ledger);
  if (!days_unkept) return fail(days_unkept.error());
  constexpr std::string_view kKeptDayLines =
      "SELECT line_id, net_cents FROM perf_register_payees WHERE account_id = ?1 AND entry_date = ?2 "
      "AND entry_id <= ?3 ORDER BY entry_id, line_order, line_id";
  constexpr std::string_view kBooksDayLines =
      "SELECT jel.id, jel.debit_amount, jel.credit_amount FROM journal_entries je "
      "CROSS JOIN journal_entry_lines jel ON jel.journal_entry_id = je.id "
      "WHERE je.entry_date = ?2 AND je.id <= ?3 AND +jel.account_id = ?1 "
      "ORDER BY je.id, jel.line_order, jel.id";
  for (std::size_t k = 0; k < dates.size(); ++k) {
    std::int64_t running = (*before)[k];
    const bool kept_effects = *days_unkept && !(*days_unkept)->contains(dates[k]);
    auto walked = db::query_each(
        c, kept_effects ? kKeptDayLines : kBooksDayLines,
        [&](const db::Statement& row) -> Status {
          std::int64_t id = 0;
          VQ_READ(id, models::rows::int64(row, 0));
          if (kept_effects) {
            std::int64_t effect = 0;
            VQ_READ(effect, models::rows::int64(row, 1));
            running += effect;
          } else {
            double debit = 0;
            double credit = 0;
            VQ_READ(debit, models::rows::amount_or(row, 1, 0));
            VQ_READ(credit, models::rows::amount_or(row, 2, 0));
            running += line_effect(debit, credit);
          }
          if (wanted.contains(id)) balances[id] = running;
          return {};
        },
        ledger, dates[k], last_of_date[k]);
    if (!walked) return fail(walked.error());
  }
  return balances;
}

}  // namespace

Result<std::int64_t> count_register_lines(db::Database& db, std::int64_t bank_account_id) {
  auto ledger = bank_account_service::resolve_bank_ledger_account(db, bank_account_id);
  if (!ledger) return fail(ledger.error());
  auto c = db.lock();
  // The kept totals count every line of the account, by class and location: a few rows rather
  // than a walk of the account's index. While they are being built, every line has its entry
  // (the entries' lines go with them), so the account's index counts them.
  if (db::month_totals_ready(c))
    return db::one_row(db::query_int64(
        c, "SELECT COALESCE(SUM(lines), 0) FROM perf_dimension_totals WHERE account_id = ?1", *ledger));
  return db::one_row(db::query_int64(c, "SELECT COUNT(*) FROM journal_entry_lines WHERE account_id = ?1", *ledger));
}

Result<std::vector<EntryStretch>> register_stretches(db::Database& db, std::int64_t bank_account_id, int n) {
  auto ledger = bank_account_service::resolve_bank_ledger_account(db, bank_account_id);
  if (!ledger) return fail(ledger.error());
  // The account's lines by entry, in one walk of its index by entry: a cut is the entry of the
  // line that far into them. Its lines and every later entry's go to the stretch after the cut,
  // so no entry is cut in two.
  auto c = db.lock();
  auto entries = db::query_all(
      c, "SELECT journal_entry_id FROM journal_entry_lines WHERE account_id = ?1 ORDER BY journal_entry_id",
      [](const db::Statement& st) { return st.get_int64(0); }, *ledger);
  if (!entries) return fail(entries.error());
  const auto lines = static_cast<std::int64_t>(entries->size());
  const auto count = std::max(n, 1);
  const auto cut = [&](int at) {
    if (at <= 0) return std::numeric_limits<std::int64_t>::min();
    const std::int64_t skipped = lines * at / count;
    if (at >= count || skipped >= lines) return std::numeric_limits<std::int64_t>::max();
    return (*entries)[static_cast<std::size_t>(skipped)];
  };
  std::vector<EntryStretch> stretches;
  // Where the stretch from each cut starts among the lines by entry.
  const auto start = [&](std::int64_t first) {
    return std::ranges::lower_bound(*entries, first) - entries->begin();
  };
  for (int k = 0; k < count; ++k) {
    const std::int64_t first = cut(k);
    const std::int64_t next = cut(k + 1);
    const auto lines_in = (next == std::numeric_limits<std::int64_t>::max() ? entries->end() - entries->begin()
                                                                             : start(next)) - start(first);
    // Two cuts in one entry leave the stretch between them empty.
    stretches.push_back({first, next == std::numeric_limits<std::int64_t>::max() ? next : next - 1, lines_in});
  }
  return stretches;
}

namespace {

// Every line of the account, with room for the entries' shapes made at once: each entry has one
// of the account's lines at least, so their count bounds the entries. Grown by doubling, the
// shapes of a long register were held about twice over at the last step.
Result<LineChoice> every_line(db::Database& db, std::int64_t bank_account_id) {
  auto lines = count_register_lines(db, bank_account_id);
  if (!lines) return fail(lines.error());
  return LineChoice{.entries_at_most = static_cast<std::size_t>(std::max<std::int64_t>(*lines, 0))};
}

}  // namespace

Status each_register_line(db::Database& db, std::int64_t bank_account_id, const RegisterLineSink& take,
                          const std::function<void(std::size_t)>& expect) {
  auto ledger = bank_account_service::resolve_bank_ledger_account(db, bank_account_id);
  if (!ledger) return fail(ledger.error());
  auto c = db.lock();
  auto every = every_line(db, bank_account_id);
  if (!every) return fail(every.error());
  return walk_register_lines(
      c, *ledger, bank_account_id, *every,
      [&](std::size_t n) {
        if (expect) expect(n);
      },
      [&](RawRegisterRow& r) { take(std::move(r.line), r.line_id); });
}

Status each_stretch_line(db::Database& db, std::int64_t bank_account_id, const EntryStretch& stretch,
                         const StretchLineSink& take) {
  auto ledger = bank_account_service::resolve_bank_ledger_account(db, bank_account_id);
  if (!ledger) return fail(ledger.error());
  // Each entry in it has one of its lines at least.
  const LineChoice choice{.entries = std::pair{stretch.first_entry, stretch.last_entry},
                          .entries_at_most = static_cast<std::size_t>(std::max<std::int64_t>(stretch.lines, 0))};
  auto c = db.lock();
  return walk_register_lines(c, *ledger, bank_account_id, choice, [](std::size_t) {},
                             [&](RawRegisterRow& r) { take(std::move(r.line), {r.line_id, r.line_order}); });
}

Result<std::vector<std::pair<std::int64_t, RegisterLine>>> register_lines_by_id_unbalanced(
    db::Database& db, std::int64_t bank_account_id, const std::vector<std::int64_t>& line_ids) {
  auto ledger = bank_account_service::resolve_bank_ledger_account(db, bank_account_id);
  if (!ledger) return fail(ledger.error());
  std::vector<std::pair<std::int64_t, RegisterLine>> out;
  if (line_ids.empty()) return out;
  const std::string picked = db::id_list(line_ids);
  auto c = db.lock();
  auto walked = walk_register_lines(
      c, *ledger, bank_account_id, LineChoice{.picked = picked}, [&](std::size_t n) { out.reserve(n); },
      [&](RawRegisterRow& r) { out.emplace_back(r.line_id, std::move(r.line)); });
  if (!walked) return fail(walked.error());
  // Read oldest first: turned round to the register's own order.
  std::ranges::reverse(out);
  return out;
}

Status each_listed_register_line(db::Database& db, std::int64_t bank_account_id,
                                 const std::function<Status(const RegisterLine&)>& take) {
  auto ledger = bank_account_service::resolve_bank_ledger_account(db, bank_account_id);
  if (!ledger) return fail(ledger.error());
  // One lock from the sum to the last line: the balances are of the lines walked.
  auto c = db.lock();
  auto whole = db::query_one(
      c,
      "SELECT COALESCE(SUM(vq_cents(jel.debit_amount)), 0) - COALESCE(SUM(vq_cents(jel.credit_amount)), 0) "
      "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id WHERE jel.account_id = ?1",
      [](const db::Statement& st) { return st.get_int64(0); }, *ledger);
  if (!whole) return fail(whole.error());
  std::int64_t running = whole->value_or(0);
  auto every = every_line(db, bank_account_id);
  if (!every) return fail(every.error());
  return walk_register_lines(c, *ledger, bank_account_id, *every, [](std::size_t) {},
                             [&](RawRegisterRow& r) -> Status {
                               r.line.balance = db::amount_of(running);
                               running -= line_effect(r.line.deposit, r.line.payment);
                               return take(r.line);
                             });
}

Result<std::vector<RegisterLine>> list_register_lines(db::Database& db, std::int64_t bank_account_id,
                                                      std::int64_t limit) {
  std::vector<RegisterLine> out;
  auto walked = each_listed_register_line(db, bank_account_id, [&](const RegisterLine& line) -> Status {
    if (limit <= 0 || static_cast<std::int64_t>(out.size()) < limit) out.push_back(line);
    return {};
  });
  if (!walked) return fail(walked.error());
  return out;
}

Result<std::vector<std::pair<std::int64_t, RegisterLine>>> balanced_register_lines_by_id(
    db::Database& db, std::int64_t bank_account_id, const std::vector<std::int64_t>& line_ids) {
  auto ledger = bank_account_service::resolve_bank_ledger_account(db, bank_account_id);
  if (!ledger) return fail(ledger.error());
  // One lock from the lines to their balances: both of one state of the books.
  auto c = db.lock();
  auto read = register_lines_by_id_unbalanced(db, bank_account_id, line_ids);
  if (!read) return fail(read.error());
  auto balances = whole_history_balances(c, *ledger, *read);
  if (!balances) return fail(balances.error());
  for (auto& [id, line] : *read) line.balance = db::amount_of(balances->at(id));
  return read;
}

Result<std::vector<RegisterLine>> register_lines_by_id(db::Database& db, std::int64_t bank_account_id,
                                                       const std::vector<std::int64_t>& line_ids) {
  auto read = balanced_register_lines_by_id(db, bank_account_id, line_ids);
  if (!read) return fail(read.error());
  std::vector<RegisterLine> out;
  out.reserve(read->size());
  for (auto& [id, line] : *read) out.push_back(std::move(line));
  return out;
}

}  // namespace velquorn::bank_register_service
