#pragma once
// The fixed-asset tests' company: the ledger's commands over a fresh database, an asset built
// from a plain default (a 1,200.00 van over twelve months from 2024-01-15) with the fields a case
// changes, and the books checked against their invariants after every scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"

namespace velquorn::test {

class AssetsTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The default asset with `changes` merged over it.
  json asset(const json& changes = json::object());
  // Saves through the command and answers the id; fails the test when refused.
  std::int64_t save(const json& changes = json::object());
  // The listed record of the asset.
  json listed(std::int64_t id);
  // The schedule of a record as the page sends it.
  json schedule(const json& record);
  json post_through(const std::string& date) { return ok("post_depreciation", {{"throughDate", date}}); }
  // The books and the register as text: entries, lines, balances, depreciation rows and assets.
  std::string books_text();

  void close_books(const std::string& date);

  bool check_books_after = true;
  std::optional<ClosedPeriodSnapshot> closed_snapshot;
};

}  // namespace velquorn::test
