/*
 * Rewrites the standard chart of accounts for a non-profit in four steps: renames, hides, new
 * accounts, new classes. The tables of constants say what to change, and `run_steps` compares each
 * row with what the database holds and writes only the differences through the account and
 * tracking services. What was done is gathered in one result. The public function at the end holds
 * the lock and the transaction around all the steps, and hands the result out only after the
 * commit.
 */
#include "services/ledger/nonprofit_chart_service.h"

#include <array>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "common/ascii.h"
#include "services/tracking/tracking_service.h"
#include "services/ledger/account_service.h"

namespace velquorn::nonprofit_chart_service {

namespace {

// Pairs a built-in account's role with its new name. The role is the key, so the account is found
// whatever it is called or numbered now.
struct Rename {
  std::string_view role;
  std::string_view name;
};
constexpr std::array<Rename, 5> kRenames{{
    {"owner_capital", "Net Assets Without Donor Restrictions"},
    {"retained_earnings", "Net Assets, Prior Years"},
    {"sales_revenue", "Contributions"},
    {"service_revenue", "Program Service Revenue"},
    {"accounts_receivable", "Pledges & Grants Receivable"},
}};

// No role here may also stand in `kRenames`: the hide step passes on a copy from the list loaded
// at the start, which would still carry the old name.
constexpr std::array<std::string_view, 5> kHiddenRoles{
    "inventory_asset", "cost_of_goods_sold", "purchase_discounts", "freight_income", "sales_tax_payable"};

// Account types seeded with the schema: 10 Owner Equity, 12 Sales Revenue, 13 Other Revenue.
struct NewAccount {
  std::string_view number;
  std::string_view name;
  std::int64_t type_id;
};
// Numbers and names must differ between rows, because the test for a taken one looks at the list
// loaded before any insert and would miss an earlier row's account.
constexpr std::array<NewAccount, 5> kNewAccounts{{
    {"3300", "Net Assets With Donor Restrictions", 10},
    {"4400", "Grants", 12},
    {"4500", "Fundraising Events", 12},
    {"4600", "In-Kind Contributions", 13},
    {"4700", "Membership Dues", 12},
}};

struct NewClass {
  std::string_view name;
  std::string_view description;
};
constexpr std::array<NewClass, 3> kNewClasses{{
    {"Program Services", "Work carried out to fulfil the organisation's purpose"},
    {"Management & General", "Running the organisation itself"},
    {"Fundraising", "Raising the money that pays for the rest"},
}};

using Accounts = std::vector<account_service::Account>;

// The first account in number order holding the role, as the list was loaded.
const account_service::Account* holder_of(const Accounts& accounts, std::string_view role) {
  // The pointer leads into the caller's list, so it holds only while that list is unchanged; null
  // means no account has the role.
  for (const auto& a : accounts)
    if (a.system_role && *a.system_role == role) return &a;
  return nullptr;
}

std::string numbered(const account_service::Account& a) {
  return fmt::format("{} {}", a.account_number, a.name);
}

Status run_steps(db::Database& db, NonprofitChartResult& out) {
  // One list serves renames, hides and additions; the steps' own changes are not read back, so a
  // renamed account is hidden or matched under the name it had when the run began.
  auto accounts = account_service::list_all_accounts(db);
  if (!accounts) return fail(accounts.error());

  for (const auto& row : kRenames) {
    const auto* a = holder_of(*accounts, row.role);
    // A chart without the role is passed over, not refused, and an account already bearing the
    // name is neither written nor reported again.
    if (!a || a->name == row.name) continue;
    auto changed = *a;
    changed.name = std::string(row.name);
    if (auto r = account_service::update_account_checked(db, changed); !r) return r;
    // `a` still has the old name here, since only the copy was changed.
    out.renamed.push_back(fmt::format("{} \u2192 {}", a->name, row.name));
  }

  for (const auto role : kHiddenRoles) {
    const auto* a = holder_of(*accounts, role);
    if (!a || !a->is_active) continue;
    auto changed = *a;
    changed.is_active = false;
    // A built-in account with a balance or posted lines must stay visible; that is reported, not
    // a failure of the run.
    if (account_service::update_account_checked(db, changed))
      out.hidden.push_back(numbered(*a));
    else
      out.left_alone.push_back(numbered(*a));
  }

  for (const auto& row : kNewAccounts) {
    bool taken = false;
    // Either match is enough: an account 4400 called "Consulting" keeps "Grants" from being added,
    // and so does an account "Grants" numbered 4950. Names must match exactly, case included.
    for (const auto& a : *accounts)
      if (a.account_number == row.number || a.name == row.name) taken = true;
    if (taken) continue;
    account_service::Account account;
    account.account_number = std::string(row.number);
    account.name = std::string(row.name);
    account.account_type_id = row.type_id;
    account.is_system_account = false;
    account.is_active = true;
    if (auto r = account_service::insert_account(db, account); !r) return fail(r.error());
    out.added.push_back(fmt::format("{} {}", row.number, row.name));
  }

  auto classes = tracking_service::query_classes(db, tracking_service::ClassFilter{});
  if (!classes) return fail(classes.error());
  for (const auto& row : kNewClasses) {
    bool taken = false;
    // Case is ignored here, so an existing class "fundraising" stands in for "Fundraising".
    for (const auto& c : *classes)
      if (ascii::equal_ignoring_case(c.name, row.name)) taken = true;
    if (taken) continue;
    tracking_service::Class c;
    c.name = std::string(row.name);
    c.description = std::string(row.description);
    c.is_active = true;
    if (auto r = tracking_service::insert_class(db, c); !r) return fail(r.error());
    out.classes_added.push_back(std::string(row.name));
  }
  return {};
}

}  // namespace

Result<NonprofitChartResult> convert_chart_to_nonprofit(db::Database& db) {
  auto c = db.lock();
  auto tx = db::Transaction::begin(c);
  if (!tx) return fail(tx.error());
  NonprofitChartResult out;
  if (auto r = run_steps(db, out); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return out;
}

}  // namespace velquorn::nonprofit_chart_service
