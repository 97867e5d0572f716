// Moving the books' figures with a line (ledger_balance_moves.h), and the amounts moved between the
// lines of a posted entry: a line appended, its credit changed, taken out, moved to another
// account or given another class and location.
#include "services/ledger/ledger_balance_moves.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/dates.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/in_transaction.h"
#include "db/kept_statement.h"
#include "db/month_balances.h"
#include "db/month_span.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "services/security/audit_service.h"
#include "services/company/company_registry_service.h"

namespace velquorn::ledger_service {

namespace detail {

namespace {

// The kept figures' writes. Each adds to its row, or makes it; the account is found to be there
// once, before its first write (kAccountThere), and one that is not is refused there.
constexpr std::string_view kDimensionMonth =
    "INSERT INTO perf_dimension_months (month, account_id, class_id, location_id, lines, debit_cents, "
    "credit_cents) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
    "ON CONFLICT (month, account_id, class_id, location_id) DO UPDATE SET "
    "lines = lines + excluded.lines, debit_cents = debit_cents + excluded.debit_cents, "
    "credit_cents = credit_cents + excluded.credit_cents";
constexpr std::string_view kDimensionDay =
    "INSERT INTO perf_dimension_days (day, account_id, class_id, location_id, lines, debit_cents, "
    "credit_cents) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
    "ON CONFLICT (day, account_id, class_id, location_id) DO UPDATE SET "
    "lines = lines + excluded.lines, debit_cents = debit_cents + excluded.debit_cents, "
    "credit_cents = credit_cents + excluded.credit_cents";
constexpr std::string_view kDimensionTotal =
    "INSERT INTO perf_dimension_totals (account_id, class_id, location_id, lines, debit_cents, credit_cents) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT (account_id, class_id, location_id) DO UPDATE SET "
    "lines = lines + excluded.lines, debit_cents = debit_cents + excluded.debit_cents, "
    "credit_cents = credit_cents + excluded.credit_cents";
constexpr std::string_view kAccountMonth =
    "INSERT INTO perf_account_months (account_id, month, debit_cents, credit_cents) "
    "VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (account_id, month) DO UPDATE SET "
    "debit_cents = debit_cents + excluded.debit_cents, "
    "credit_cents = credit_cents + excluded.credit_cents";
constexpr std::string_view kAccountDayLines =
    "INSERT INTO perf_account_day_lines (day, account_id, lines, debit_cents, credit_cents) "
    "VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT (day, account_id) DO UPDATE SET lines = lines + excluded.lines, "
    "debit_cents = debit_cents + excluded.debit_cents, credit_cents = credit_cents + excluded.credit_cents";
constexpr std::string_view kAccountThere = "SELECT 1 FROM accounts WHERE id = ?1";
// The entry's lines under its names, by month and by day: one row for all the entry's accounts.
constexpr std::string_view kPartyMonth =
    "INSERT INTO perf_party_months (month, source, customer_id, vendor_id, lines, debit_cents, credit_cents) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (month, source, customer_id, vendor_id) DO UPDATE SET "
    "lines = lines + excluded.lines, debit_cents = debit_cents + excluded.debit_cents, "
    "credit_cents = credit_cents + excluded.credit_cents";
constexpr std::string_view kPartyDay =
    "INSERT INTO perf_party_days (day, source, customer_id, vendor_id, lines, debit_cents, credit_cents) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (day, source, customer_id, vendor_id) DO UPDATE SET "
    "lines = lines + excluded.lines, debit_cents = debit_cents + excluded.debit_cents, "
    "credit_cents = credit_cents + excluded.credit_cents";
// The running balance is set from the months' whole cents rather than moved by the amount: a
// double that is moved entry by entry drifts from the cents once the balance passes 2^53 cents
// (about 90 entries of the largest amount), the sum of the cents never does. While the months are
// being built (db/month_balances.h) they hold only what was written since: the running balance
// moves by the amount instead, and is set from the months once they are whole.
constexpr std::string_view kRunningBalance =
    "UPDATE accounts SET current_balance = CASE WHEN EXISTS (SELECT 1 FROM perf_totals_build) "
    "THEN vq_amount(COALESCE(vq_cents(current_balance), 0) + ?2) "
    "ELSE vq_amount((SELECT COALESCE(SUM(debit_cents), 0) - COALESCE(SUM(credit_cents), 0) "
    "FROM perf_account_months WHERE account_id = ?1)) END, "
    "updated_at = datetime('now') WHERE id = ?1";

BalanceMove& operator+=(BalanceMove& a, const BalanceMove& b) {
  a.debit_cents += b.debit_cents;
  a.credit_cents += b.credit_cents;
  a.lines += b.lines;
  return a;
}

// What the moves of one date come to, key by key, in the order each key first appears.
struct DimensionSum {
  std::int64_t class_id = 0;
  std::int64_t location_id = 0;
  BalanceMove move;
};
struct AccountSum {
  std::int64_t account_id = 0;
  BalanceMove move;
  std::vector<DimensionSum> dimensions;
};

std::vector<AccountSum> add_up(std::span<const LineMove> moves) {
  std::vector<AccountSum> sums;
  std::unordered_map<std::int64_t, std::size_t> by_account;
  for (const auto& m : moves) {
    const auto [at, fresh] = by_account.try_emplace(m.account_id, sums.size());
    if (fresh) sums.push_back({m.account_id, {}, {}});
    auto& account = sums[at->second];
    account.move += m.move;
    const std::int64_t class_id = m.tags.class_id.value_or(0);
    const std::int64_t location_id = m.tags.location_id.value_or(0);
    // An account's lines carry few classes and locations between them.
    auto d = std::find_if(account.dimensions.begin(), account.dimensions.end(), [&](const DimensionSum& x) {
      return x.class_id == class_id && x.location_id == location_id;
    });
    if (d == account.dimensions.end()) d = account.dimensions.insert(d, {class_id, location_id, {}});
    d->move += m.move;
  }
  return sums;
}

bool moves_nothing(const BalanceMove& m) { return m.debit_cents == 0 && m.credit_cents == 0 && m.lines == 0; }

// The writes of the kept figures, each prepared once for every key of a move.
struct FigureWrites {
  db::KeptStatement dimension_month, dimension_day, dimension_total, account_month, balance, account_day_lines,
      party_month, party_day, account_there;

  static Result<FigureWrites> prepare(db::Connection& c) {
    std::vector<db::KeptStatement> kept;
    kept.reserve(9);
    for (const auto sql : {kDimensionMonth, kDimensionDay, kDimensionTotal, kAccountMonth, kRunningBalance,
                           kAccountDayLines, kPartyMonth, kPartyDay, kAccountThere}) {
      auto st = db::KeptStatement::keep(c, sql);
      if (!st) return fail(st.error());
      kept.push_back(std::move(*st));
    }
    return FigureWrites{std::move(kept[0]), std::move(kept[1]), std::move(kept[2]), std::move(kept[3]),
                        std::move(kept[4]), std::move(kept[5]), std::move(kept[6]), std::move(kept[7]),
                        std::move(kept[8])};
  }

  // Refuses an account that is not there before anything of it is written.
  Status require_account(std::int64_t account_id) {
    auto there = account_there.has_row(account_id);
    if (!there) return fail(there.error());
    if (!*there) return fail(AppError::not_found(fmt::format("Account {} not found", account_id)));
    return {};
  }

  // The entry's month and day under its names.
  Status names(const EntryKeys& at, const BalanceMove& m) {
    if (moves_nothing(m)) return {};
    if (auto r = party_month.execute(db::month_of(at.date), at.source, at.customer_id, at.vendor_id, m.lines,
                                     m.debit_cents, m.credit_cents);
        !r)
      return r;
    return party_day.execute(at.date, at.source, at.customer_id, at.vendor_id, m.lines, m.debit_cents,
                             m.credit_cents);
  }

  Status dimensions(std::int64_t account_id, std::string_view entry_date, const DimensionSum& d) {
    if (moves_nothing(d.move)) return {};
    const auto& m = d.move;
    if (auto r = dimension_month.execute(db::month_of(entry_date), account_id, d.class_id, d.location_id, m.lines,
                                         m.debit_cents, m.credit_cents);
        !r)
      return r;
    if (auto r = dimension_day.execute(entry_date, account_id, d.class_id, d.location_id, m.lines, m.debit_cents,
                                       m.credit_cents);
        !r)
      return r;
    return dimension_total.execute(account_id, d.class_id, d.location_id, m.lines, m.debit_cents, m.credit_cents);
  }

  // An account's month, day and running balance; its totals by dimension are written first.
  Status account(db::Connection& c, const EntryKeys& at, const AccountSum& a) {
    if (auto r = require_account(a.account_id); !r) return r;
    const std::string_view entry_date = at.date;
    for (const auto& d : a.dimensions)
      if (auto r = dimensions(a.account_id, entry_date, d); !r) return r;
    const auto& m = a.move;
    if (m.debit_cents != 0 || m.credit_cents != 0)
      if (auto r = account_month.execute(a.account_id, db::month_of(entry_date), m.debit_cents, m.credit_cents); !r)
        return r;
    if (!moves_nothing(m))
      if (auto r = account_day_lines.execute(entry_date, a.account_id, m.lines, m.debit_cents, m.credit_cents); !r)
        return r;
    if (auto r = balance.execute(a.account_id, m.debit_cents - m.credit_cents); !r) return r;
    if (c.changes() == 0) return fail(AppError::not_found(fmt::format("Account {} not found", a.account_id)));
    return {};
  }
};

}  // namespace

// The line's month, day and every date's total under its account, class and location, moved with
// the account's.
Status move_dimensions(db::Connection& c, std::int64_t account_id, std::string_view entry_date,
                       const LineTags& tags, const BalanceMove& m) {
  if (moves_nothing(m)) return {};
  auto writes = FigureWrites::prepare(c);
  if (!writes) return fail(writes.error());
  // The totals of an account that is not there stay as they are, and nothing is refused.
  auto there = writes->account_there.has_row(account_id);
  if (!there) return fail(there.error());
  if (!*there) return {};
  return writes->dimensions(account_id, entry_date, {tags.class_id.value_or(0), tags.location_id.value_or(0), m});
}

// The one place the books' figures move: an account's balance for the month and the day of
// `entry_date`, its totals by class and location, and its running balance, in the transaction
// that writes the lines. The writes, not the adding up, are what posting costs, so the lines'
// moves are added up by key first.
Status move_balances(db::Connection& c, const EntryKeys& at, std::span<const LineMove> moves) {
  if (moves.empty()) return {};
  const auto sums = add_up(moves);
  auto writes = FigureWrites::prepare(c);
  if (!writes) return fail(writes.error());
  BalanceMove all;
  for (const auto& a : sums) {
    if (auto r = writes->account(c, at, a); !r) return r;
    all += a.move;
  }
  return writes->names(at, all);
}

Status move_balance(db::Connection& c, std::int64_t account_id, const EntryKeys& at, const LineTags& tags,
                    const BalanceMove& m) {
  const LineMove one{account_id, tags, m};
  return move_balances(c, at, std::span(&one, 1));
}

namespace {
constexpr std::string_view kInsertLine =
    "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, "
    "debit_amount, credit_amount, line_order, class_id, location_id) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
}  // namespace

Status insert_line(db::Connection& c, std::int64_t entry_id, const EntryKeys& at, const JournalEntryLine& l) {
  return insert_lines(c, entry_id, at, std::span(&l, 1));
}

Status insert_lines(db::Connection& c, std::int64_t entry_id, const EntryKeys& at,
                    std::span<const JournalEntryLine> lines) {
  // The figures move first: an account that is not there moves nothing, which says which record
  // is missing where the line's foreign key would not.
  std::vector<LineMove> moves;
  moves.reserve(lines.size());
  for (const auto& l : lines)
    moves.push_back({l.account_id, {l.class_id, l.location_id}, adding(l.debit_amount, l.credit_amount)});
  if (auto r = move_balances(c, at, moves); !r) return r;
  auto insert = db::KeptStatement::keep(c, kInsertLine);
  if (!insert) return fail(insert.error());
  for (const auto& l : lines)
    if (auto r = insert->execute(entry_id, l.account_id, l.description, l.debit_amount, l.credit_amount,
                                 l.line_order, l.class_id, l.location_id);
        !r)
      return r;
  return {};
}

// The date of an entry, whose month its lines' figures belong to.
Result<std::string> entry_date_of(db::Connection& c, std::int64_t entry_id) {
  return db::one_row(db::query_one(
      c, "SELECT entry_date FROM journal_entries WHERE id = ?1",
      [](const db::Statement& st) { return st.get_text(0); }, entry_id));
}

Result<StoredEntryKeys> entry_keys_of(db::Connection& c, std::int64_t entry_id) {
  return db::one_row(db::query_one(
      c, "SELECT entry_date, source_type, customer_id, vendor_id FROM journal_entries WHERE id = ?1",
      [](const db::Statement& st) -> Result<StoredEntryKeys> {
        auto date = st.get_text(0);
        if (!date) return fail(date.error());
        auto source = st.get_opt_text(1);
        if (!source) return fail(source.error());
        auto customer = st.get_opt_int64(2);
        if (!customer) return fail(customer.error());
        auto vendor = st.get_opt_int64(3);
        if (!vendor) return fail(vendor.error());
        return StoredEntryKeys{std::move(*date), std::move(*source), *customer, *vendor};
      },
      entry_id));
}

}  // namespace detail

using detail::adding;
using detail::entry_keys_of;
using detail::insert_line;
using detail::LineTags;
using detail::move_balance;
using detail::move_dimensions;
using detail::taking_out;

namespace {
struct LineAmounts {
  std::int64_t account_id = 0;
  detail::StoredEntryKeys entry;
  double debit = 0;
  double credit = 0;
  LineTags tags;
};
Result<LineAmounts> read_line_amounts(db::Connection& c, std::int64_t line_id) {
  return db::one_row(db::query_one(
      c,
      "SELECT jel.account_id, je.entry_date, jel.debit_amount, jel.credit_amount, jel.class_id, "
      "jel.location_id, je.source_type, je.customer_id, je.vendor_id "
      "FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id WHERE jel.id = ?1",
      [](const db::Statement& st) -> Result<LineAmounts> {
        auto account = st.get_int64(0);
        if (!account) return fail(account.error());
        auto date = st.get_text(1);
        if (!date) return fail(date.error());
        auto debit = st.get_real(2);
        if (!debit) return fail(debit.error());
        auto credit = st.get_real(3);
        if (!credit) return fail(credit.error());
        auto class_id = st.get_opt_int64(4);
        if (!class_id) return fail(class_id.error());
        auto location_id = st.get_opt_int64(5);
        if (!location_id) return fail(location_id.error());
        auto source = st.get_opt_text(6);
        if (!source) return fail(source.error());
        auto customer = st.get_opt_int64(7);
        if (!customer) return fail(customer.error());
        auto vendor = st.get_opt_int64(8);
        if (!vendor) return fail(vendor.error());
        return LineAmounts{*account,
                           {std::move(*date), std::move(*source), *customer, *vendor},
                           *debit,
                           *credit,
                           {*class_id, *location_id}};
      },
      line_id));
}
}  // namespace

Result<std::int64_t> append_entry_line(db::Database& db, std::int64_t entry_id,
                                       const JournalEntryLine& line) {
  auto c = db.lock();
  auto order = db::one_row(db::query_int64(
      c, "SELECT COALESCE(MAX(line_order), 0) + 1 FROM journal_entry_lines WHERE journal_entry_id = ?1",
      entry_id));
  if (!order) return fail(order.error());
  auto at = entry_keys_of(c, entry_id);
  if (!at) return fail(at.error());
  JournalEntryLine placed = line;
  placed.line_order = static_cast<std::int32_t>(*order);
  if (auto r = insert_line(c, entry_id, at->keys(), placed); !r) return fail(r.error());
  return c.last_insert_rowid();
}

Status set_line_credit(db::Database& db, std::int64_t line_id, double credit) {
  auto c = db.lock();
  auto line = read_line_amounts(c, line_id);
  if (!line) return fail(line.error());
  if (auto r = db::execute(
          c, "UPDATE journal_entry_lines SET credit_amount = ?1 WHERE id = ?2",
          credit, line_id);
      !r)
    return r;
  const std::int64_t credit_change =
      db::line_cents(credit).value_or(0) - db::line_cents(line->credit).value_or(0);
  return move_balance(c, line->account_id, line->entry.keys(), line->tags, {0, credit_change, 0});
}

Status remove_entry_line(db::Database& db, std::int64_t line_id) {
  auto c = db.lock();
  auto line = read_line_amounts(c, line_id);
  if (!line) return fail(line.error());
  if (auto r = db::execute(c, "DELETE FROM journal_entry_lines WHERE id = ?1", line_id); !r) return r;
  return move_balance(c, line->account_id, line->entry.keys(), line->tags, taking_out(line->debit, line->credit));
}

Status move_entry_line(db::Database& db, std::int64_t line_id, std::int64_t account_id,
                       std::string_view description) {
  auto c = db.lock();
  auto line = read_line_amounts(c, line_id);
  if (!line) return fail(line.error());
  if (auto r = db::execute(
          c, "UPDATE journal_entry_lines SET description = ?1, account_id = ?2 WHERE id = ?3",
          description, account_id, line_id);
      !r)
    return r;
  if (line->account_id == account_id) return {};
  if (auto r = move_balance(c, line->account_id, line->entry.keys(), line->tags, taking_out(line->debit, line->credit));
      !r)
    return r;
  return move_balance(c, account_id, line->entry.keys(), line->tags, adding(line->debit, line->credit));
}

Status retag_entry_line(db::Connection& c, std::int64_t entry_id, std::int64_t line_id,
                        std::optional<std::int64_t> class_id, std::optional<std::int64_t> location_id) {
  auto line = read_line_amounts(c, line_id);
  if (!line) return fail(line.error());
  if (auto r = db::execute(
          c, "UPDATE journal_entry_lines SET class_id = ?1, location_id = ?2 WHERE id = ?3 AND journal_entry_id = ?4",
          class_id, location_id, line_id, entry_id);
      !r)
    return r;
  if (c.changes() == 0) return {};
  if (auto r = move_dimensions(c, line->account_id, line->entry.date, line->tags,
                               taking_out(line->debit, line->credit));
      !r)
    return r;
  return move_dimensions(c, line->account_id, line->entry.date, {class_id, location_id},
                         adding(line->debit, line->credit));
}

}  // namespace velquorn::ledger_service
