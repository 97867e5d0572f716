#include "services/payroll/pay_run_journal.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::pay_run_journal {

namespace {

using models::JournalEntryLine;
using models::PayrollItem;
using money::round_cents;

// The account of a system role, else of a second role (each found by its role, else by the
// role's built-in number).
Result<std::int64_t> account_with_fallback(db::Database& db, std::string_view first,
                                           std::string_view second) {
  auto id = account_service::find_role_account_id(db, first);
  if (id) return id;
  return account_service::find_role_account_id(db, second);
}

struct Entry {
  std::int64_t account_id = 0;
  std::optional<std::int64_t> class_id;
  double amount = 0;
};

// A run's sums are made here from its paychecks' figures. Those were bounded when they were
// written, but a row from before the bounds, or a very large run, must give a refusal rather
// than overflow.
constexpr std::string_view kRunAmount = "An amount on this pay run";
constexpr std::string_view kRunTotal = "A total of this pay run";

// One figure summed over the paychecks and rounded to cents as a whole, so shares of a cent on
// each paycheck add up as they did. Each figure is bounded before it is added, so the sum stays
// far inside a double's range; a sum past what a line can hold is refused.
template <class Figure>
Result<double> sum_of(const std::vector<const PayrollItem*>& items, Figure figure) {
  double sum = 0;
  for (const auto* p : items) {
    const double v = figure(*p);
    if (auto r = money::check_amount(v, kRunAmount); !r) return fail(r.error());
    sum += v;
  }
  if (auto r = money::check_amount(sum, kRunTotal); !r) return fail(r.error());
  return round_cents(sum);
}

// Adds a line's amount, in whole cents, to the entry's running difference.
Status add_to(std::int64_t& cents, double amount) {
  if (auto r = money::check_amount(amount, kRunTotal); !r) return r;
  auto added = money::add_cents(cents, *money::to_cents(amount));
  if (!added) return fail(money::sum_too_large());
  cents = *added;
  return {};
}

}  // namespace

Result<std::int64_t> find_payroll_liabilities_account(db::Database& db) {
  return account_with_fallback(db, "payroll_liabilities", "accounts_payable");
}

Result<std::map<std::int64_t, std::vector<PostingSplit>>> load_posting_splits(db::Database& db,
                                                                             std::int64_t run_id) {
  auto c = db.lock();
  std::map<std::int64_t, std::vector<PostingSplit>> out;
  auto walked = db::query_each(
      c,
      "SELECT s.payroll_item_id, s.class_id, s.account_id, s.hours FROM payroll_item_splits s "
      "JOIN payroll_items i ON i.id = s.payroll_item_id WHERE i.pay_run_id = ?1 ORDER BY "
      "s.payroll_item_id, s.sort_order, s.id",
      [&](const db::Statement& st) -> Status {
        using namespace models::rows;
        std::int64_t item = 0;
        PostingSplit s;
        VQ_READ(item, int64(st, 0));
        VQ_READ(s.class_id, opt_int64(st, 1));
        VQ_READ(s.account_id, opt_int64(st, 2));
        VQ_READ(s.weight, amount(st, 3));
        out[item].push_back(s);
        return {};
      },
      run_id);
  if (!walked) return fail(walked.error());
  for (auto& [item, splits] : out) {
    double hours = 0;
    for (const auto& s : splits) hours += s.weight;
    if (hours <= 0)
      for (auto& s : splits) s.weight = 1;
  }
  return out;
}

Result<std::map<std::int64_t, double>> load_employer_local_taxes(db::Database& db,
                                                                 std::int64_t run_id) {
  auto c = db.lock();
  std::map<std::int64_t, double> out;
  auto walked = db::query_each(
      c,
      "SELECT pi.employee_id, COALESCE(SUM(plt.tax_amount), 0) AS tax FROM payroll_items pi "
      "JOIN payroll_local_taxes plt ON plt.payroll_item_id = pi.id WHERE pi.pay_run_id = ?1 AND "
      "plt.is_employer_paid = 1 GROUP BY pi.employee_id",
      [&](const db::Statement& st) -> Status {
        using namespace models::rows;
        std::int64_t employee = 0;
        double tax = 0;
        VQ_READ(employee, int64(st, 0));
        VQ_READ(tax, amount(st, 1));
        out[employee] = tax;
        return {};
      },
      run_id);
  if (!walked) return fail(walked.error());
  return out;
}

namespace {

// The accounts every run posts to.
struct RunAccounts {
  std::int64_t wages = 0;
  std::int64_t taxes = 0;
  std::int64_t net = 0;
  std::int64_t liabilities = 0;
};

Result<RunAccounts> find_run_accounts(db::Database& db) {
  auto wages_account = account_with_fallback(db, "wages", "payroll_taxes");
  if (!wages_account) return fail(wages_account.error());
  auto taxes_account = account_with_fallback(db, "payroll_taxes", "wages");
  if (!taxes_account) return fail(taxes_account.error());
  auto net_account = account_service::find_role_account_id(db, "checking");
  if (!net_account) return fail(net_account.error());
  auto liabilities_account = find_payroll_liabilities_account(db);
  if (!liabilities_account) return fail(liabilities_account.error());
  return RunAccounts{*wages_account, *taxes_account, *net_account, *liabilities_account};
}

// The class of each employee of the whole run: as stored on its paychecks from the second
// posting version on, else the employee's own.
Result<std::map<std::int64_t, std::optional<std::int64_t>>> classes_of_run(
    db::Database& db, const models::PayRun& run) {
  std::map<std::int64_t, std::optional<std::int64_t>> class_of;
  const bool stored_classes = run.posting_version && *run.posting_version > 1;
  if (stored_classes) {
    for (const auto& item : run.items) class_of[item.employee_id] = item.class_id;
  } else if (!run.items.empty()) {
    std::vector<std::int64_t> ids;
    ids.reserve(run.items.size());
    for (const auto& item : run.items) ids.push_back(item.employee_id);
    auto c = db.lock();
    auto walked = db::query_each(
        c, "SELECT id, class_id FROM employees WHERE id IN (SELECT value FROM json_each(?1))",
        [&](const db::Statement& st) -> Status {
          using namespace models::rows;
          std::int64_t id = 0;
          std::optional<std::int64_t> cls;
          VQ_READ(id, int64(st, 0));
          VQ_READ(cls, opt_int64(st, 1));
          class_of[id] = cls;
          return {};
        },
        db::id_list(ids));
    if (!walked) return fail(walked.error());
  }
  return class_of;
}

// What the lines of one run are made from: its paychecks, their classes, their stored splits
// (from the third posting version on) and the employer-paid local taxes of each employee.
struct RunPostingData {
  const models::PayRun& run;
  const std::vector<const PayrollItem*>& items;
  std::map<std::int64_t, std::optional<std::int64_t>> class_of;
  std::map<std::int64_t, std::vector<PostingSplit>> splits;
  std::map<std::int64_t, double> employer_local;
  bool with_splits = false;

  std::optional<std::int64_t> class_for(std::int64_t employee) const {
    auto it = class_of.find(employee);
    return it == class_of.end() ? std::nullopt : it->second;
  }
  double employer_local_of(std::int64_t employee) const {
    auto it = employer_local.find(employee);
    return it == employer_local.end() ? 0.0 : it->second;
  }
};

Status load_posting_data(db::Database& db, RunPostingData& data) {
  auto classes = classes_of_run(db, data.run);
  if (!classes) return fail(classes.error());
  data.class_of = std::move(*classes);
  data.with_splits = data.run.posting_version && *data.run.posting_version > 2;
  if (!data.run.id) return {};
  if (data.with_splits) {
    auto loaded = load_posting_splits(db, *data.run.id);
    if (!loaded) return fail(loaded.error());
    data.splits = std::move(*loaded);
  }
  auto local = load_employer_local_taxes(db, *data.run.id);
  if (!local) return fail(local.error());
  data.employer_local = std::move(*local);
  return {};
}

// The entry's lines as they are made, numbered and balanced at the end.
struct RunLines {
  std::vector<JournalEntryLine> lines;

  void add(std::string description, std::int64_t account, std::optional<std::int64_t> cls,
           double debit, double credit) {
    JournalEntryLine l;
    l.account_id = account;
    l.description = std::move(description);
    l.debit_amount = debit;
    l.credit_amount = credit;
    l.class_id = cls;
    lines.push_back(std::move(l));
  }
};

// One expense the run debits: wages, employer taxes or employer benefits.
struct Category {
  std::string description;
  std::optional<std::int64_t> account;
  std::pair<const char*, const char*> lookup;
  bool wages;
  double (*amount)(const PayrollItem&, double local);
};

// A category's total spread over the paychecks' stored splits: each paycheck's amount in
// proportion to its splits' hours, a wage split to its own account; the shares are rounded to
// cents with the last taking what is left, so they add up to the total.
void add_split_lines(const RunPostingData& data, const Category& cat, double total,
                     RunLines& out) {
  auto amount_of = [&](const PayrollItem& p) {
    return cat.amount(p, data.employer_local_of(p.employee_id));
  };
  std::vector<Entry> entries;
  auto add = [&](std::int64_t account, std::optional<std::int64_t> cls, double part) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
      return e.account_id == account && e.class_id == cls;
    });
    if (it == entries.end()) entries.push_back({account, cls, part});
    else it->amount += part;
  };
  for (const auto* p : data.items) {
    std::vector<PostingSplit> shares;
    if (p->id) {
      auto it = data.splits.find(*p->id);
      if (it != data.splits.end()) shares = it->second;
    }
    if (shares.empty()) shares.push_back({data.class_for(p->employee_id), std::nullopt, 1});
    const double a = amount_of(*p);
    double w = 0;
    for (const auto& s : shares) w += s.weight;
    for (const auto& s : shares) {
      const double part = w != 0 ? s.weight * a / w : 0;
      add(cat.wages && s.account_id ? *s.account_id : *cat.account, s.class_id, part);
    }
  }
  double sum = 0;
  for (const auto& e : entries) sum += e.amount;
  if (!entries.empty() && !money::is_zero(sum)) {
    if (entries.size() == 1) {
      entries.front().amount = total;
    } else {
      std::stable_partition(entries.begin(), entries.end(),
                            [](const Entry& e) { return e.class_id.has_value(); });
      double given = 0;
      for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        entries[i].amount = round_cents(entries[i].amount / sum * total);
        given += entries[i].amount;
      }
      entries.back().amount = round_cents(total - given);
    }
  } else {
    entries = {{*cat.account, std::nullopt, total}};
  }
  for (const auto& e : entries)
    if (!money::is_zero(e.amount)) out.add(cat.description, e.account_id, e.class_id, e.amount, 0);
}

// A category's total spread over the employees' classes by their amounts.
void add_class_lines(const RunPostingData& data, const Category& cat, double total,
                     RunLines& out) {
  auto amount_of = [&](const PayrollItem& p) {
    return cat.amount(p, data.employer_local_of(p.employee_id));
  };
  std::vector<ledger_service::WeightedPart<std::int64_t>> parts;
  std::vector<std::optional<std::int64_t>> order;
  for (const auto* p : data.items) {
    const auto cls = data.class_for(p->employee_id);
    auto it = std::find(order.begin(), order.end(), cls);
    if (it == order.end()) {
      order.push_back(cls);
      parts.push_back({cls, amount_of(*p)});
    } else {
      parts[static_cast<std::size_t>(it - order.begin())].weight += amount_of(*p);
    }
  }
  for (const auto& part : ledger_service::allocate_by_weights(std::move(parts), total))
    if (!money::is_zero(part.amount)) out.add(cat.description, *cat.account, part.key, part.amount, 0);
}

// The debits of wages, employer taxes and employer benefits.
Status add_expense_lines(db::Database& db, const RunPostingData& data, const RunAccounts& accounts,
                         RunLines& out) {
  const std::string& n = data.run.pay_run_number;
  std::vector<Category> categories = {
      {fmt::format("Wages - Pay Run {}", n), accounts.wages, {"", ""}, true,
       [](const PayrollItem& p, double) { return p.gross_pay - p.cash_tips - p.shareholder_health; }},
      {fmt::format("Employer Taxes - Pay Run {}", n), accounts.taxes, {"", ""}, false,
       [](const PayrollItem& p, double local) {
         return p.employer_social_security + p.employer_medicare + p.employer_futa +
                p.employer_suta + local;
       }},
      {fmt::format("Employer Benefits - Pay Run {}", n), std::nullopt, {"employee_benefits", "wages"}, false,
       [](const PayrollItem& p, double) { return p.retirement_employer + p.employer_fringe_cost; }},
  };
  for (auto& cat : categories) {
    auto summed = sum_of(data.items, [&](const PayrollItem& p) {
      return cat.amount(p, data.employer_local_of(p.employee_id));
    });
    if (!summed) return fail(summed.error());
    const double total = *summed;
    if (money::is_zero(total)) continue;
    if (!cat.account) {
      auto found = account_with_fallback(db, cat.lookup.first, cat.lookup.second);
      if (!found) return fail(found.error());
      cat.account = *found;
    }
    if (data.with_splits) add_split_lines(data, cat, total, out);
    else add_class_lines(data, cat, total, out);
  }
  return {};
}

// Reimbursements, advances and their repayments, and the net pay.
Status add_pay_lines(db::Database& db, const RunPostingData& data, const RunAccounts& accounts,
                     RunLines& out) {
  const std::string& n = data.run.pay_run_number;
  const auto& items = data.items;
  auto reimbursed = sum_of(items, [](const PayrollItem& p) { return p.reimbursements; });
  if (!reimbursed) return fail(reimbursed.error());
  const double reimbursements = *reimbursed;
  if (money::is_positive(reimbursements)) {
    auto account = account_with_fallback(db, "employee_reimbursements", "wages");
    if (!account) return fail(account.error());
    out.add(fmt::format("Employee Reimbursements - Pay Run {}", n), *account, std::nullopt,
            reimbursements, 0);
  }
  if (items.empty()) return {};
  auto advanced = sum_of(items, [](const PayrollItem& p) { return p.advance_amount; });
  if (!advanced) return fail(advanced.error());
  auto repaid = sum_of(items, [](const PayrollItem& p) { return p.advance_repayment; });
  if (!repaid) return fail(repaid.error());
  auto netted = sum_of(items, [](const PayrollItem& p) { return p.net_pay; });
  if (!netted) return fail(netted.error());
  const double advances = *advanced;
  const double repayments = *repaid;
  if (money::is_positive(advances) || money::is_positive(repayments)) {
    auto account = account_service::find_role_account_id(db, "employee_advances");
    if (!account) return fail(account.error());
    if (money::is_positive(advances))
      out.add(fmt::format("Employee Advances - Pay Run {}", n), *account, std::nullopt, advances,
              0);
    if (money::is_positive(repayments))
      out.add(fmt::format("Advance Repayments - Pay Run {}", n), *account, std::nullopt, 0,
              repayments);
  }
  const double net = *netted;
  if (money::is_positive(net))
    out.add(fmt::format("Net Pay - Pay Run {}", n), accounts.net, std::nullopt, 0, net);
  return {};
}

// Whole cents on every line, so the liabilities line balances the entry exactly; the lines'
// cents are summed checked. Then the lines are numbered from 1.
Status balance_and_number(const models::PayRun& run, const RunAccounts& accounts, RunLines& out) {
  std::int64_t difference = 0;
  for (auto& l : out.lines) {
    l.debit_amount = round_cents(l.debit_amount);
    l.credit_amount = round_cents(l.credit_amount);
    if (auto r = add_to(difference, l.debit_amount); !r) return r;
    if (auto r = add_to(difference, -l.credit_amount); !r) return r;
  }
  if (difference != 0) {
    const double amount = std::abs(money::from_cents(difference));
    out.add(fmt::format("Payroll Tax Liabilities - Pay Run {}", run.pay_run_number),
            accounts.liabilities, std::nullopt, difference > 0 ? 0 : amount,
            difference > 0 ? amount : 0);
  }
  std::int32_t order = 1;
  for (auto& l : out.lines) l.line_order = order++;
  return {};
}

}  // namespace

Result<std::vector<JournalEntryLine>> build_pay_run_journal_lines(
    db::Database& db, const models::PayRun& run, const std::vector<const PayrollItem*>& items) {
  auto accounts = find_run_accounts(db);
  if (!accounts) return fail(accounts.error());
  RunPostingData data{run, items, {}, {}, {}, false};
  if (auto r = load_posting_data(db, data); !r) return fail(r.error());
  RunLines out;
  if (auto r = add_expense_lines(db, data, *accounts, out); !r) return fail(r.error());
  if (auto r = add_pay_lines(db, data, *accounts, out); !r) return fail(r.error());
  if (auto r = balance_and_number(run, *accounts, out); !r) return fail(r.error());
  return std::move(out.lines);
}

}  // namespace velquorn::pay_run_journal
