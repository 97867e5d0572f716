#pragma once
// The mileage tests' company: a fresh database per test with the mileage commands in a table,
// short forms of logging, approving and paying trips through their commands, and the books
// checked after every scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "support/command_fixture.h"

namespace velquorn::test {

class MileageTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A trip's fields: 10 miles at a tenth of the amount a mile (0.70 for 7.00) on the day given,
  // no links.
  json trip_fields(std::string_view date = "2026-03-10", double amount = 7.0,
                   std::string_view from = "Office", std::string_view to = "Client");
  // A trip through create_mileage_entry; answers its id.
  std::int64_t trip(json fields);
  std::int64_t trip_on(std::string_view date = "2026-03-10", double amount = 7.0) {
    return trip(trip_fields(date, amount));
  }
  // A trip approved through approve_mileage_entry.
  std::int64_t approved(std::string_view date = "2026-03-10", double amount = 7.0);
  std::int64_t vehicle(std::string_view name);
  // Pays the trips back from the bank account on the ledger account 1000; answers the reply.
  json pay(const std::vector<std::int64_t>& ids, std::string_view date = "2026-03-31",
           std::optional<std::string> reference = std::nullopt);
  json pay_request(const std::vector<std::int64_t>& ids, std::string_view date,
                   std::optional<std::string> reference = std::nullopt);

  std::int64_t audit_rows(std::string_view table_name);
  // Every row a refusal must leave as it was: trips, entries, lines, audit rows.
  std::string books_and_trips();

  std::int64_t bank = 0;
};

}  // namespace velquorn::test
