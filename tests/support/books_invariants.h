#pragma once
// The rules the books must keep whatever a scenario did to them. A test runs these after its
// scenario; later areas add the rules of their own documents here.
//
//   auto before = snapshot_closed_period(*db);   // once the period is closed
//   ... scenario ...
//   EXPECT_TRUE(books_invariants(*db, &before));
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"

namespace velquorn::test {

// The figures of every entry dated on or before the closed-through date, as they stood when the
// snapshot was taken. Memos may change in a closed period; dates, flags, accounts, amounts,
// classes and locations may not, and no entry may come or go.
struct ClosedPeriodSnapshot {
  std::optional<std::string> closed_through;
  std::vector<std::string> entries;
};
ClosedPeriodSnapshot snapshot_closed_period(db::Database& db);

// Succeeds when:
// - every journal entry is posted, has at least one line, and its debits equal its credits;
// - every account's current_balance is a finite amount equal to the sum of its lines' debit minus credit;
// - the ledger's trial balance, on every date that has entries and after the last, adds up to
//   the cent, and both ways of finding it agree with a plain sum over the lines;
// - every reversing entry mirrors the entry it reverses line for line;
// - given a snapshot, the closed period holds exactly what it held then;
// - every tracked product's quantity_on_hand equals the sum of its stock adjustments, and every
//   adjustment's quantity_after is its quantity_before plus its change;
// - payroll: state codes of the tax tables and SUTA rates are upper-case; one state table per
//   state and year, one bracket per table, status and order; with encryption on, every
//   non-empty SSN and bank number is in the "ENC:" form; last-four columns hold at most four
//   digits; each leave balance equals, within half a cent, its newest leave-ledger row's
//   balance_after (0 without one); an employee's pay lines differ in class or account and are
//   numbered 0 to n-1; one assignment per employee and local tax.
// Otherwise fails with every broken rule listed.
::testing::AssertionResult books_invariants(db::Database& db,
                                            const ClosedPeriodSnapshot* before = nullptr);

// After an inventory valuation was posted for `as_of`: the inventory account (the account with
// the inventory role, else number 1200) holds exactly `total_value` in posted lines dated on or
// before that day, to the cent.
::testing::AssertionResult inventory_account_matches(db::Database& db, const std::string& as_of,
                                                     double total_value);

}  // namespace velquorn::test
