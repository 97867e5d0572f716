#pragma once
// What 1099 vendors were paid in a tax year, in the one place every 1099 figure comes from: which
// payments count (bill payments and direct payments, card payments left out, voids taken back in
// the year of the void), the company's choice of counting every payment or only the parts that
// went to chosen accounts, the reporting threshold, and the subcontractor summary built on it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error.h"
#include "models/purchases/form_1099.h"
#include "models/purchases/vendor.h"

namespace velquorn::db {
class Connection;
class Database;
}  // namespace velquorn::db

namespace velquorn::vendor_1099_service {

// 600.00 for tax years up to 2025, 2000.00 from 2026 on.
double default_1099_threshold(std::int32_t tax_year);

// The vendors' figures for the year, holding the database lock for the whole run so that the
// totals, the settings and the account split come from one state of the books.
Result<models::Form1099Report> compute_1099_vendor_amounts(db::Database& db, std::int32_t tax_year,
                                                           double threshold);

// "selected" only when the settings row says exactly that; a missing or unreadable row is "all".
Result<models::Form1099Settings> load_1099_account_settings(db::Connection& c);

struct VendorAccountHash {
  std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& k) const noexcept {
    return std::hash<std::int64_t>()(k.first) * 1000003u ^ std::hash<std::int64_t>()(k.second);
  }
};
// (vendor id, account id) → the part of the year's counted payments to that vendor that went to
// that account. Account id 0 stands for payables when the books have no payables account.
using AccountSplit = std::unordered_map<std::pair<std::int64_t, std::int64_t>, double, VendorAccountHash>;
Result<AccountSplit> split_1099_payments_by_account(db::Connection& c, std::int32_t tax_year);

// The year's 1099-NEC report at the threshold given, else the year's default.
Result<models::Form1099Report> build_1099_report(db::Database& db, std::int32_t tax_year,
                                                 std::optional<double> threshold);

// Every vendor marked for 1099s, inactive ones too, with the open balance of its bills.
Result<std::vector<models::VendorSummary>> query_1099_eligible_vendors(db::Database& db);

// Replaces the choice of what counts (all or nothing); the ids are kept under "all" too, so a
// later switch back to "selected" finds them. Answers the choice as read back.
Result<models::Form1099Settings> store_1099_settings(db::Database& db, models::Form1099Settings settings);

// The accounts to choose from: those 1099 vendors were paid through in the year, every active
// expense account, and the chosen ones.
Result<models::Form1099Accounts> query_1099_accounts(db::Database& db, std::int32_t tax_year);

// The active 1099 vendors with their tax-id and W-9 state, bills and open balance, and what
// they were paid in the year, highest first. Failures are plain texts (see the command).
Result<std::vector<models::SubcontractorRow>> list_subcontractors(db::Database& db, std::int32_t tax_year);

}  // namespace velquorn::vendor_1099_service
