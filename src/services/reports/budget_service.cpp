#include "services/reports/budget_service.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "common/dates.h"
#include "common/json.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/list_search.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/row_read.h"
#include "services/company/validation_service.h"
#include "services/ledger/ledger_service.h"
#include "services/security/audit_service.h"

namespace velquorn::budget_service {

namespace {

constexpr std::string_view kBudgets = "budgets";
constexpr std::string_view kItems = "budget_items";
constexpr std::string_view kAlerts = "budget_alerts";

// "Budget {id} not found"
AppError budget_not_found(std::int64_t id) {
  return AppError::not_found(fmt::format("Budget {} not found", id));
}

// The display text of a failed check, as the commands answer it unchanged.
std::optional<std::string> text_of(const Status& s) {
  if (s) return std::nullopt;
  return s.error().to_string();
}

// A refusal whose text is already the one the user sees. A check's refusal keeps its kind, so
// that a client of the host is told the input was refused, not that the host failed.
std::unexpected<AppError> refuse(std::string text) {
  constexpr std::string_view kValidation = "Validation error: ";
  if (text.starts_with(kValidation)) return fail(AppError::validation(text.substr(kValidation.size())));
  return fail(AppError::other(std::move(text)));
}

// An audit text: a compact JSON object of the fields in the order given (alphabetical, as every
// audit text lists them); a figure that is no finite number is written as null.
std::string audit_text(std::initializer_list<std::pair<std::string_view, json>> fields) {
  json j = json::object();
  for (const auto& [key, value] : fields) j[std::string(key)] = value;
  return j.dump();
}

// A checked insert and its "INSERT" audit row, in one transaction; a refusal writes nothing.
template <class Insert>
Result<std::int64_t> create_logged(db::Database& db, std::string_view table,
                                   std::optional<std::string> refusal, Insert&& insert,
                                   std::string new_values) {
  if (refusal) return refuse(std::move(*refusal));
  return audit_service::write_audited(db, insert, [&](std::int64_t id) {
    return audit_service::AuditRow{std::string(table), id, "INSERT", std::nullopt,
                                   std::move(new_values)};
  });
}

// A change and its audit row in one transaction. `before()` gives the old values, read inside
// the transaction (the empty text when there is nothing to read). An update that leaves the row
// as it was logs nothing.
template <class Before, class Write>
Status change_logged(db::Database& db, std::string_view table, std::int64_t id,
                     std::string_view action, Before&& before, Write&& write,
                     std::optional<std::string> new_values) {
  std::string old;
  std::optional<audit_service::RowBefore> row;
  return audit_service::write_audited(
      db,
      [&]() -> Status {
        old = before();
        if (action == "UPDATE") row.emplace(db, table, id);
        return write();
      },
      [&]() -> std::optional<audit_service::AuditRow> {
        if (row && row->unchanged()) return std::nullopt;
        return audit_service::AuditRow{std::string(table), id, std::string(action), old,
                                       std::move(new_values)};
      });
}

std::string nothing_read() { return {}; }

}  // namespace

// --- budgets ------------------------------------------------------------------------------

Result<Budget> load_budget(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto row = db::query_one(c,
                           "SELECT id, name, fiscal_year, start_date, end_date, budget_type, "
                           "status, total_budgeted, total_spent, notes, created_at, updated_at "
                           "FROM budgets WHERE id = ?1",
                           models::map_budget_row, id);
  // A row that cannot be read is as good as none to the screens that ask for one budget.
  if (!row || !*row) return fail(budget_not_found(id));
  return std::move(**row);
}

Result<std::vector<std::int32_t>> query_budget_fiscal_years(db::Database& db) {
  auto c = db.lock();
  return db::query_all(c, "SELECT DISTINCT fiscal_year FROM budgets ORDER BY fiscal_year DESC",
                       [](const db::Statement& st) { return st.get_int32(0); });
}

std::optional<std::string> validate_budget(const Budget& b) {
  if (auto t = text_of(validation_service::require_non_empty(b.name, "Budget name"))) return t;
  if (b.total_budgeted < 0)
    return AppError::validation("Total budgeted cannot be negative").to_string();
  // Bounded like every amount the books take, so that no sum or variance can overflow.
  if (auto t = text_of(money::check_amount(b.total_budgeted, "Total budgeted"))) return t;
  if (auto t = text_of(money::check_amount(b.total_spent, "Total spent"))) return t;
  return std::nullopt;
}

Result<std::int64_t> insert_budget(db::Database& db, const Budget& b) {
  auto c = db.lock();
  if (auto r = db::execute(
          c, "INSERT INTO budgets (name, fiscal_year, start_date, end_date, budget_type, status, "
          "total_budgeted, total_spent, notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
          b.name, b.fiscal_year, b.start_date, b.end_date, b.budget_type, b.status, b.total_budgeted, b.total_spent, b.notes);
      !r)
    return fail(r.error());
  return c.last_insert_rowid();
}

Status update_budget_row(db::Database& db, const Budget& b) {
  if (!b.id) return fail(AppError::validation(std::string(kBudgetIdRequired)));
  auto c = db.lock();
  return db::execute(
      c, "UPDATE budgets SET name = ?1, fiscal_year = ?2, start_date = ?3, end_date = ?4, "
      "budget_type = ?5, status = ?6, total_budgeted = ?7, total_spent = ?8, notes = ?9, "
      "updated_at = datetime('now') WHERE id = ?10",
      b.name, b.fiscal_year, b.start_date, b.end_date, b.budget_type, b.status, b.total_budgeted, b.total_spent, b.notes, *b.id);
}

Status delete_budget_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto found = db::query_int64(c, "SELECT 1 FROM budgets WHERE id = ?1", id);
  if (!found || !*found) return fail(budget_not_found(id));
  return db::execute(c, "DELETE FROM budgets WHERE id = ?1", id);
}

Status refresh_budget_totals(db::Database& db, std::int64_t budget_id) {
  // A budget with any spending line totals its spending lines alone; one of income lines only
  // totals those. A line whose account or type is missing is a spending line.
  static constexpr std::string_view kRefresh =
      "WITH lines AS (SELECT bi.budgeted_amount, bi.actual_amount, "
      "COALESCE((SELECT at.category = 'revenue' FROM accounts a JOIN account_types at "
      "ON at.id = a.account_type_id WHERE a.id = bi.account_id), 0) AS is_income "
      "FROM budget_items bi WHERE bi.budget_id = ?1), "
      "counted AS (SELECT * FROM lines WHERE is_income = CASE WHEN EXISTS "
      "(SELECT 1 FROM lines WHERE is_income = 0) THEN 0 ELSE 1 END) "
      "UPDATE budgets SET total_budgeted = (SELECT COALESCE(SUM(budgeted_amount), 0) FROM counted), "
      "total_spent = (SELECT COALESCE(SUM(actual_amount), 0) FROM counted), "
      "updated_at = datetime('now') WHERE id = ?1";
  auto c = db.lock();
  return db::execute(c, kRefresh, budget_id);
}

std::string budget_audit_json(const Budget& b) {
  return audit_text({{"fiscal_year", b.fiscal_year}, {"name", b.name}});
}

Result<std::int64_t> create_budget(db::Database& db, const Budget& budget) {
  return create_logged(db, kBudgets, validate_budget(budget),
                       [&] { return insert_budget(db, budget); }, budget_audit_json(budget));
}

Status update_budget(db::Database& db, const Budget& budget) {
  if (auto refusal = validate_budget(budget)) return refuse(std::move(*refusal));
  if (!budget.id) return fail(AppError::validation(std::string(kBudgetIdRequired)));
  // No row to read leaves the old values empty.
  auto before = [&] {
    auto old = load_budget(db, *budget.id);
    return old ? budget_audit_json(*old) : std::string();
  };
  return change_logged(db, kBudgets, *budget.id, "UPDATE", before,
                       [&] { return update_budget_row(db, budget); }, budget_audit_json(budget));
}

Status delete_budget(db::Database& db, std::int64_t id) {
  auto before = [&] {
    auto old = load_budget(db, id);
    return old ? budget_audit_json(*old) : std::string();
  };
  return change_logged(db, kBudgets, id, "DELETE", before,
                       [&] { return delete_budget_row(db, id); }, std::nullopt);
}

// --- lines --------------------------------------------------------------------------------

namespace {

constexpr std::string_view kItemColumns =
    "SELECT bi.id, bi.budget_id, bi.account_id, bi.class_id, bi.location_id, bi.period_start, "
    "bi.period_end, bi.budgeted_amount, bi.actual_amount, bi.variance, bi.notes, bi.created_at, "
    "bi.updated_at, a.account_number, a.name AS account_name, cl.name AS class_name, "
    "l.name AS location_name, "
    "(SELECT at.category = 'revenue' FROM account_types at WHERE at.id = a.account_type_id) "
    "AS is_income "
    "FROM budget_items bi JOIN accounts a ON a.id = bi.account_id "
    "LEFT JOIN classes cl ON cl.id = bi.class_id LEFT JOIN locations l ON l.id = bi.location_id ";

Result<std::vector<BudgetItem>> items_of(db::Connection& c, std::int64_t budget_id) {
  return db::query_all(
      c, fmt::format("{}WHERE bi.budget_id = ?1 ORDER BY a.account_number, bi.id", kItemColumns),
      models::map_budget_item_row, budget_id);
}

std::vector<ActualScope> scopes_of(const std::vector<BudgetItem>& items) {
  std::vector<ActualScope> scopes;
  scopes.reserve(items.size());
  for (const auto& item : items)
    scopes.push_back({item.account_id, item.class_id, item.location_id, item.period_start, item.period_end});
  return scopes;
}

// A budget's lines with each actual read from the posted lines now, and its variance from that:
// every screen that shows a budget's actuals shows what the books say, refreshed or not, as the
// report does. Nothing is stored.
Result<std::vector<BudgetItem>> items_now(db::Connection& c, std::int64_t budget_id) {
  auto items = items_of(c, budget_id);
  if (!items) return items;
  auto actuals = read_actuals(c, scopes_of(*items));
  if (!actuals) return fail(actuals.error());
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto& item = (*items)[i];
    item.actual_amount = (*actuals)[i];
    item.variance = models::budget_variance(item.is_income, item.budgeted_amount, item.actual_amount);
  }
  return items;
}

// What the budget's lines come to, as refresh_budget_totals stores it: its spending lines when it
// has any, else its income lines; and every line's variance.
struct LineTotals {
  double spent = 0;
  double variance = 0;
};
LineTotals totals_of(const std::vector<BudgetItem>& items) {
  const bool any_spending = std::ranges::any_of(items, [](const BudgetItem& i) { return !i.is_income; });
  LineTotals t;
  for (const auto& i : items) {
    if (i.is_income != any_spending) t.spent += i.actual_amount;
    t.variance += i.variance;
  }
  t.spent = money::round_cents(t.spent);
  t.variance = money::round_cents(t.variance);
  return t;
}

Result<bool> income_account(db::Connection& c, std::int64_t account_id) {
  auto row = db::query_one(
      c,
      "SELECT at.category = 'revenue' FROM accounts a JOIN account_types at "
      "ON a.account_type_id = at.id WHERE a.id = ?1",
      [](const db::Statement& st) { return models::rows::flag64_exact_or(st, 0, false); },
      account_id);
  if (!row) return fail(row.error());
  return row->value_or(false);
}

// The account's normal side and whether it is an income account, for every account named.
struct AccountSide {
  bool debit_normal = true;
};
Result<std::unordered_map<std::int64_t, AccountSide>> sides_of(
    db::Connection& c, const std::vector<std::int64_t>& accounts) {
  std::unordered_map<std::int64_t, AccountSide> out;
  auto walked = db::query_each(
      c,
      "SELECT a.id, at.normal_balance FROM accounts a LEFT JOIN account_types at "
      "ON at.id = a.account_type_id WHERE a.id IN (SELECT value FROM json_each(?1))",
      [&](db::Statement& row) -> Status {
        auto id = row.get_int64(0);
        auto side = row.get_opt_text(1);
        if (!id) return fail(id.error());
        if (!side) return fail(side.error());
        // An account without a type, or a type without a normal balance, reads as debit.
        out[*id].debit_normal = !*side || **side == "debit";
        return {};
      },
      db::id_list(accounts));
  if (!walked) return fail(walked.error());
  return out;
}

// The posted lines of some accounts over one period, by account, class and location, in cents.
using LineKey = std::tuple<std::int64_t, std::optional<std::int64_t>, std::optional<std::int64_t>>;
Result<std::map<LineKey, ledger_service::AccountCents>> lines_by_tag(
    db::Connection& c, std::string_view start, std::string_view end,
    const std::vector<std::int64_t>& accounts) {
  std::map<LineKey, ledger_service::AccountCents> out;
  auto walked = db::query_each(
      c,
      "SELECT jel.account_id, jel.class_id, jel.location_id, SUM(vq_cents(jel.debit_amount)), "
      "SUM(vq_cents(jel.credit_amount)) FROM journal_entries je CROSS JOIN journal_entry_lines jel "
      "WHERE jel.journal_entry_id = je.id AND je.entry_date >= ?1 AND je.entry_date <= ?2 "
      "AND je.is_posted = 1 AND jel.account_id IN (SELECT value FROM json_each(?3)) "
      "GROUP BY jel.account_id, jel.class_id, jel.location_id",
      [&](db::Statement& row) -> Status {
        auto account = row.get_int64(0);
        auto cls = row.get_opt_int64(1);
        auto loc = row.get_opt_int64(2);
        auto debit = row.get_opt_int64(3);
        auto credit = row.get_opt_int64(4);
        if (!account) return fail(account.error());
        if (!cls) return fail(cls.error());
        if (!loc) return fail(loc.error());
        if (!debit) return fail(debit.error());
        if (!credit) return fail(credit.error());
        auto& sums = out[{*account, *cls, *loc}];
        sums.debit += debit->value_or(0);
        sums.credit += credit->value_or(0);
        return {};
      },
      start, end, db::id_list(accounts));
  if (!walked) return fail(walked.error());
  return out;
}

}  // namespace

std::optional<std::string> validate_budget_item(const BudgetItem& item) {
  if (item.budgeted_amount < 0)
    return AppError::validation("Budgeted amount cannot be negative").to_string();
  if (auto t = text_of(money::check_amount(item.budgeted_amount, "Budgeted amount"))) return t;
  if (auto t = text_of(money::check_amount(item.actual_amount, "Actual amount"))) return t;
  return std::nullopt;
}

Result<bool> is_income_account(db::Database& db, std::int64_t account_id) {
  auto c = db.lock();
  return income_account(c, account_id);
}

Result<std::vector<double>> read_actuals(db::Connection& c, std::span<const ActualScope> scopes) {
  std::vector<double> out(scopes.size(), 0.0);
  if (scopes.empty()) return out;
  std::vector<std::int64_t> accounts;
  for (const auto& s : scopes) accounts.push_back(s.account_id);
  auto sides = sides_of(c, accounts);
  if (!sides) return fail(sides.error());

  // Lines share their periods (most take the budget's own), so each period is read once: for
  // every account from the balances by month where a line takes the whole account and the dates
  // are calendar dates, and by class and location from the posted lines otherwise.
  std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> by_period;
  for (std::size_t i = 0; i < scopes.size(); ++i)
    if (scopes[i].start <= scopes[i].end) by_period[{scopes[i].start, scopes[i].end}].push_back(i);

  for (const auto& [period, members] : by_period) {
    const auto& [start, end] = period;
    const bool calendar = dates::is_valid(start) && dates::is_valid(end);
    std::optional<ledger_service::CentsByAccount> whole;
    std::optional<std::map<LineKey, ledger_service::AccountCents>> tagged;
    for (std::size_t i : members) {
      const auto& s = scopes[i];
      ledger_service::AccountCents sums;
      if (calendar && !s.class_id && !s.location_id) {
        if (!whole) {
          auto read = ledger_service::balances(c, ledger_service::DateSpan::between(start, end));
          if (!read) return fail(read.error());
          whole = std::move(*read);
        }
        if (auto it = whole->find(s.account_id); it != whole->end()) sums = it->second;
      } else {
        if (!tagged) {
          std::vector<std::int64_t> named;
          for (std::size_t k : members) named.push_back(scopes[k].account_id);
          auto read = lines_by_tag(c, start, end, named);
          if (!read) return fail(read.error());
          tagged = std::move(*read);
        }
        for (auto it = tagged->lower_bound({s.account_id, std::nullopt, std::nullopt});
             it != tagged->end() && std::get<0>(it->first) == s.account_id; ++it) {
          const auto& [account, cls, loc] = it->first;
          if (s.class_id && cls != s.class_id) continue;
          if (s.location_id && loc != s.location_id) continue;
          sums.debit += it->second.debit;
          sums.credit += it->second.credit;
        }
      }
      const auto side = sides->find(s.account_id);
      const bool debit_normal = side == sides->end() || side->second.debit_normal;
      out[i] = db::amount_of(debit_normal ? sums.net() : -sums.net());
    }
  }
  return out;
}

Result<double> compute_budget_item_actual(db::Database& db, const ActualScope& scope) {
  auto c = db.lock();
  auto read = read_actuals(c, std::span(&scope, 1));
  if (!read) return fail(read.error());
  return read->front();
}

Result<std::vector<BudgetSummary>> query_budgets(db::Database& db, const BudgetFilter& f) {
  // The count and the variance are correlated subqueries on the lines, served by their index
  // on the budget; every line counts in the variance, income and spending alike.
  db::ParamQuery q{
      "SELECT b.id, b.name, b.fiscal_year, b.start_date, b.end_date, b.budget_type, b.status, "
      "b.total_budgeted, b.total_spent, "
      "(SELECT COUNT(*) FROM budget_items bi WHERE bi.budget_id = b.id) AS item_count, "
      "(SELECT COALESCE(SUM(bi.variance), 0) FROM budget_items bi WHERE bi.budget_id = b.id) "
      "AS variance FROM budgets b WHERE 1=1",
      {}};
  if (f.fiscal_year) q.add(" AND b.fiscal_year = ?", std::int64_t{*f.fiscal_year});
  if (f.budget_type) q.add(" AND b.budget_type = ?", *f.budget_type);
  if (f.status) q.add(" AND b.status = ?", *f.status);
  if (f.search) {
    if (auto added = db::add_search(q, " AND b.name LIKE ?", *f.search); !added) return fail(std::move(added.error()));
  }
  q.sql += " ORDER BY b.fiscal_year DESC, b.start_date DESC, b.id";
  auto c = db.lock();
  auto rows = db::query_all(c, q, models::map_budget_summary_row);
  if (!rows) return rows;
  // What was spent, and the variance, from the posted lines now rather than the last refresh.
  for (auto& row : *rows) {
    auto items = items_now(c, row.id);
    if (!items) return fail(items.error());
    const LineTotals t = totals_of(*items);
    row.total_spent = t.spent;
    row.variance = t.variance;
    row.variance_percent = row.total_budgeted > 0 ? row.variance / row.total_budgeted * 100 : 0;
  }
  return rows;
}

Result<std::vector<BudgetItem>> query_budget_items(db::Database& db, std::int64_t budget_id) {
  auto c = db.lock();
  return items_now(c, budget_id);
}

Result<Budget> load_budget_now(db::Database& db, std::int64_t id) {
  auto budget = load_budget(db, id);
  if (!budget) return budget;
  auto c = db.lock();
  auto items = items_now(c, id);
  if (!items) return fail(items.error());
  budget->total_spent = totals_of(*items).spent;
  return budget;
}

namespace {

// A write of a budget's lines and the budget's totals after it, as one transaction: the totals
// never disagree with the lines, and a failure of either leaves both as they were.
template <class Write>
auto with_totals(db::Database& db, std::int64_t budget_id, Write&& write)
    -> decltype(write(std::declval<db::Connection&>())) {
  auto c = db.lock();
  auto tx = db::Transaction::begin(c);
  if (!tx) return fail(tx.error());
  auto written = write(c);
  if (!written) return written;
  if (auto r = refresh_budget_totals(db, budget_id); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return written;
}

// The variance a line is stored with, by its account's kind; never the one sent.
Result<double> variance_of(db::Connection& c, const BudgetItem& item) {
  auto income = income_account(c, item.account_id);
  if (!income) return fail(income.error());
  return models::budget_variance(*income, item.budgeted_amount, item.actual_amount);
}

}  // namespace

Result<std::int64_t> insert_budget_item(db::Database& db, const BudgetItem& item) {
  return with_totals(db, item.budget_id, [&](db::Connection& c) -> Result<std::int64_t> {
    auto variance = variance_of(c, item);
    if (!variance) return fail(variance.error());
    if (auto r = db::execute(
            c,
            "INSERT INTO budget_items (budget_id, account_id, class_id, location_id, "
            "period_start, period_end, budgeted_amount, actual_amount, variance, notes) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
            item.budget_id, item.account_id, item.class_id, item.location_id, item.period_start,
            item.period_end, item.budgeted_amount, item.actual_amount, *variance, item.notes);
        !r)
      return fail(r.error());
    return c.last_insert_rowid();
  });
}

Status update_budget_item_row(db::Database& db, const BudgetItem& item) {
  if (!item.id) return fail(AppError::validation(std::string(kItemIdRequired)));
  return with_totals(db, item.budget_id, [&](db::Connection& c) -> Status {
    auto variance = variance_of(c, item);
    if (!variance) return fail(variance.error());
    // budget_id is never written: a line stays with the budget it was made in.
    return db::execute(c,
                       "UPDATE budget_items SET account_id = ?1, class_id = ?2, location_id = ?3, "
                       "period_start = ?4, period_end = ?5, budgeted_amount = ?6, "
                       "actual_amount = ?7, variance = ?8, notes = ?9, "
                       "updated_at = datetime('now') WHERE id = ?10",
                       item.account_id, item.class_id, item.location_id, item.period_start,
                       item.period_end, item.budgeted_amount, item.actual_amount, *variance,
                       item.notes, *item.id);
  });
}

Status delete_budget_item_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto budget = db::query_int64(c, "SELECT budget_id FROM budget_items WHERE id = ?1", id);
  if (!budget || !*budget)
    return fail(AppError::not_found(fmt::format("Budget item {} not found", id)));
  // The alerts that watch the line go with it (their reference cascades).
  return with_totals(db, **budget, [&](db::Connection& conn) {
    return db::execute(conn, "DELETE FROM budget_items WHERE id = ?1", id);
  });
}

Status refresh_budget_item_actuals(db::Database& db, std::int64_t budget_id) {
  return with_totals(db, budget_id, [&](db::Connection& c) -> Status {
    auto items = items_of(c, budget_id);
    if (!items) return fail(items.error());
    // Every figure is read before any is stored: a read that fails stores nothing.
    auto actuals = read_actuals(c, scopes_of(*items));
    if (!actuals) return fail(actuals.error());
    for (std::size_t i = 0; i < items->size(); ++i) {
      const auto& item = (*items)[i];
      const double actual = (*actuals)[i];
      if (auto r = db::execute(
              c,
              "UPDATE budget_items SET actual_amount = ?1, variance = ?2, "
              "updated_at = datetime('now') WHERE id = ?3",
              actual, models::budget_variance(item.is_income, item.budgeted_amount, actual),
              *item.id);
          !r)
        return r;
    }
    return {};
  });
}

Result<BudgetVsActual> query_budget_vs_actual(db::Database& db, std::int64_t budget_id) {
  auto budget = load_budget(db, budget_id);
  if (!budget) return fail(budget.error());
  BudgetVsActual r;
  r.budget_id = budget_id;
  r.budget_name = budget->name;
  r.fiscal_year = budget->fiscal_year;
  r.start_date = budget->start_date;
  r.end_date = budget->end_date;
  {
    // Each line's actual is read from the posted lines now, not taken from the figure the last
    // refresh stored: the report is right without a refresh and writes nothing, so it also
    // answers in a copy that cannot be written to.
    auto c = db.lock();
    std::vector<ActualScope> scopes;
    auto lines = db::query_all(
        c,
        "SELECT bi.account_id, a.account_number, a.name, at.category, bi.budgeted_amount, "
        "bi.class_id, bi.location_id, bi.period_start, bi.period_end "
        "FROM budget_items bi JOIN accounts a ON a.id = bi.account_id "
        "JOIN account_types at ON at.id = a.account_type_id WHERE bi.budget_id = ?1 "
        "ORDER BY a.account_number, bi.id",
        [&scopes](const db::Statement& st) -> Result<models::BudgetVsActualLine> {
          using namespace models::rows;
          models::BudgetVsActualLine l;
          ActualScope scope;
          VQ_READ(l.account_id, int64(st, 0));
          VQ_READ(l.account_number, text(st, 1));
          VQ_READ(l.account_name, text(st, 2));
          VQ_READ(l.account_category, text(st, 3));
          VQ_READ(l.budgeted_amount, amount(st, 4));
          VQ_READ(scope.class_id, opt_int64(st, 5));
          VQ_READ(scope.location_id, opt_int64(st, 6));
          VQ_READ(scope.start, text(st, 7));
          VQ_READ(scope.end, text(st, 8));
          scope.account_id = l.account_id;
          scopes.push_back(std::move(scope));
          return l;
        },
        budget_id);
    if (!lines) return fail(lines.error());
    auto actuals = read_actuals(c, scopes);
    if (!actuals) return fail(actuals.error());
    r.items = std::move(*lines);
    for (std::size_t i = 0; i < r.items.size(); ++i) r.items[i].actual_amount = (*actuals)[i];
  }
  bool any_income = false;
  bool any_spending = false;
  for (auto& l : r.items) {
    l.is_income = l.account_category == "revenue";
    l.variance = models::budget_variance(l.is_income, l.budgeted_amount, l.actual_amount);
    l.variance_percent = l.budgeted_amount > 0 ? l.variance / l.budgeted_amount * 100 : 0;
    // More than half a cent unfavourable.
    l.is_over_budget = money::is_negative(l.variance);
    r.total_variance += l.variance;
    if (l.is_income) {
      any_income = true;
      r.income_budgeted += l.budgeted_amount;
      r.income_actual += l.actual_amount;
    } else {
      any_spending = true;
      r.spending_budgeted += l.budgeted_amount;
      r.spending_actual += l.actual_amount;
    }
  }
  if (any_income && any_spending) {
    // Budgeted and actual net income.
    r.total_budgeted = r.income_budgeted - r.spending_budgeted;
    r.total_actual = r.income_actual - r.spending_actual;
  } else {
    r.total_budgeted = r.income_budgeted + r.spending_budgeted;
    r.total_actual = r.income_actual + r.spending_actual;
  }
  // Over the size of the budgeted figure, so a budgeted net loss keeps the variance's sign.
  r.total_variance_percent = money::is_positive(std::abs(r.total_budgeted))
                                 ? r.total_variance / std::abs(r.total_budgeted) * 100
                                 : 0;
  return r;
}

Result<std::int64_t> create_budget_item(db::Database& db, const BudgetItem& item) {
  return create_logged(db, kItems, validate_budget_item(item),
                       [&] { return insert_budget_item(db, item); },
                       audit_text({{"account_id", item.account_id}, {"budget_id", item.budget_id}}));
}

Status update_budget_item(db::Database& db, const BudgetItem& item) {
  if (auto refusal = validate_budget_item(item)) return refuse(std::move(*refusal));
  if (!item.id) return fail(AppError::validation(std::string(kItemIdRequired)));
  return change_logged(
      db, kItems, *item.id, "UPDATE", nothing_read, [&] { return update_budget_item_row(db, item); },
      audit_text({{"budget_id", item.budget_id}, {"budgeted_amount", item.budgeted_amount}}));
}

Status delete_budget_item(db::Database& db, std::int64_t id) {
  return change_logged(db, kItems, id, "DELETE", nothing_read,
                       [&] { return delete_budget_item_row(db, id); }, std::nullopt);
}

// --- alerts -------------------------------------------------------------------------------

Result<std::vector<BudgetAlert>> query_budget_alerts(db::Database& db, std::int64_t budget_id) {
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT ba.id, ba.budget_id, ba.budget_item_id, ba.alert_type, ba.threshold_percent, "
      "ba.is_enabled, ba.last_triggered_at, ba.created_at, b.name AS budget_name, "
      "a.name AS account_name FROM budget_alerts ba JOIN budgets b ON b.id = ba.budget_id "
      "LEFT JOIN budget_items bi ON bi.id = ba.budget_item_id "
      "LEFT JOIN accounts a ON a.id = bi.account_id WHERE ba.budget_id = ?1 "
      "ORDER BY ba.created_at, ba.id",
      models::map_budget_alert_row, budget_id);
}

std::optional<std::string> validate_threshold_percent(double threshold) {
  return text_of(money::check_percent(threshold, "Threshold percent"));
}

Result<std::int64_t> insert_budget_alert(db::Database& db, const BudgetAlert& a) {
  auto c = db.lock();
  if (auto r = db::execute(
          c, "INSERT INTO budget_alerts (budget_id, budget_item_id, alert_type, threshold_percent, "
          "is_enabled) VALUES (?1, ?2, ?3, ?4, ?5)",
          a.budget_id, a.budget_item_id, a.alert_type, a.threshold_percent, a.is_enabled);
      !r)
    return fail(r.error());
  return c.last_insert_rowid();
}

Status update_budget_alert_row(db::Database& db, const BudgetAlert& a) {
  if (!a.id) return fail(AppError::validation(std::string(kAlertIdRequired)));
  auto c = db.lock();
  return db::execute(c,
                     "UPDATE budget_alerts SET budget_item_id = ?1, alert_type = ?2, "
                     "threshold_percent = ?3, is_enabled = ?4 WHERE id = ?5",
                     a.budget_item_id, a.alert_type, a.threshold_percent, a.is_enabled, *a.id);
}

Status delete_budget_alert_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM budget_alerts WHERE id = ?1", id);
}

Result<std::vector<TriggeredAlert>> query_triggered_budget_alerts(db::Database& db) {
  // Only active budgets fire, over the figures as last refreshed; the kind of alert changes
  // nothing but what it is called. An income line never fires: earning more is no overspend.
  static constexpr std::string_view kWholeBudgets =
      "SELECT ba.id, b.id, b.name, NULL, NULL, ba.alert_type, ba.threshold_percent, "
      "b.total_budgeted, b.total_spent FROM budget_alerts ba JOIN budgets b ON b.id = ba.budget_id "
      "WHERE ba.is_enabled = 1 AND ba.budget_item_id IS NULL AND b.status = 'active' "
      "AND b.total_budgeted > 0";
  static constexpr std::string_view kLines =
      "SELECT ba.id, b.id, b.name, bi.id, a.name, ba.alert_type, ba.threshold_percent, "
      "bi.budgeted_amount, bi.actual_amount FROM budget_alerts ba "
      "JOIN budgets b ON b.id = ba.budget_id JOIN budget_items bi ON bi.id = ba.budget_item_id "
      "JOIN accounts a ON a.id = bi.account_id JOIN account_types at ON at.id = a.account_type_id "
      "WHERE ba.is_enabled = 1 AND b.status = 'active' AND bi.budgeted_amount > 0 "
      "AND at.category <> 'revenue'";
  std::vector<TriggeredAlert> out;
  auto c = db.lock();
  for (std::string_view sql : {kWholeBudgets, kLines}) {
    auto rows = db::query_all(c, sql, models::map_triggered_alert_row);
    if (!rows) return fail(rows.error());
    for (auto& t : *rows)
      if (t.current_percent >= t.threshold_percent) out.push_back(std::move(t));
  }
  return out;
}

Result<std::int64_t> create_budget_alert(db::Database& db, const BudgetAlert& alert) {
  return create_logged(db, kAlerts, validate_threshold_percent(alert.threshold_percent),
                       [&] { return insert_budget_alert(db, alert); },
                       audit_text({{"alert_type", alert.alert_type}, {"budget_id", alert.budget_id}}));
}

Status update_budget_alert(db::Database& db, const BudgetAlert& alert) {
  if (auto refusal = validate_threshold_percent(alert.threshold_percent))
    return refuse(std::move(*refusal));
  if (!alert.id) return fail(AppError::validation(std::string(kAlertIdRequired)));
  return change_logged(
      db, kAlerts, *alert.id, "UPDATE", nothing_read,
      [&] { return update_budget_alert_row(db, alert); },
      audit_text({{"budget_id", alert.budget_id}, {"threshold_percent", alert.threshold_percent}}));
}

Status delete_budget_alert(db::Database& db, std::int64_t id) {
  return change_logged(db, kAlerts, id, "DELETE", nothing_read,
                       [&] { return delete_budget_alert_row(db, id); }, std::nullopt);
}

Result<BudgetWithItems> load_budget_with_items(db::Database& db, std::int64_t budget_id) {
  auto c = db.lock();
  BudgetWithItems out;
  auto budget = load_budget(db, budget_id);
  if (!budget) return fail(budget.error());
  out.budget = std::move(*budget);
  auto items = items_now(c, budget_id);
  if (!items) return fail(items.error());
  out.items = std::move(*items);
  out.budget.total_spent = totals_of(out.items).spent;
  auto alerts = query_budget_alerts(db, budget_id);
  if (!alerts) return fail(alerts.error());
  out.alerts = std::move(*alerts);
  return out;
}

}  // namespace velquorn::budget_service
