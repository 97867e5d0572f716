// The lists that search their rows for a typed text, called as the page calls them: a search no
// stored text could match is refused in the program's words before the database meets a pattern
// it cannot take, and the longest one allowed is searched.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <string_view>

#include "app/command_table.h"
#include "db/database.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

class ListSearches : public CommandDbTest {
 protected:
  const app::CommandTable commands = app::build_command_table();
};

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(ListSearches, EveryListRefusesASearchPastTheLongestTextInTheSameWords) {
  // A bank account with a register line and a reconciliation open on it, so that the searches
  // matched in memory have lines to match against.
  const std::int64_t bank = bank_account("1015");
  ASSERT_TRUE(call_command(commands, states, "create_bank_register_entry",
                           {{"entry",
                             {{"bank_account_id", bank}, {"entry_type", "deposit"}, {"date", "2024-02-01"},
                              {"amount", 25}, {"payee", "Harbor Co"}, {"category_account_id", account("4000")}}}})
                  .ok);
  const Reply started = call_command(commands, states, "start_bank_reconciliation",
                                     {{"bankAccountId", bank}, {"statementDate", "2024-02-29"},
                                      {"statementEndingBalance", 25}});
  ASSERT_TRUE(started.ok) << started.text;
  const std::int64_t reconciliation = started.value.at("id").get<std::int64_t>();

  struct Case {
    std::string_view command;
    json args;                  // the call without its search
    json::json_pointer search;  // where the searched text goes
    json::json_pointer found;   // what it found: a list, or a count of lines
  };
  const auto filter = [](std::string_view command, std::string key = "search") {
    return Case{command, {{"filter", json::object()}}, json::json_pointer("/filter/" + key), json::json_pointer("")};
  };
  const auto report = [](std::string_view op) {
    return Case{"run_custom_report",
                {{"query",
                  {{"data_source", "transactions"},
                   {"columns", {"date", "description"}},
                   {"filters", {{{"field", "description"}, {"op", op}}}}}}},
                json::json_pointer("/query/filters/0/value"), json::json_pointer("/rows")};
  };
  const Case lists[] = {
      filter("get_invoices"),  filter("get_customers"), filter("get_vendors"), filter("get_receipts", "vendor_name"),
      filter("get_products"),  filter("get_services"),  filter("get_currencies"), filter("get_employees"),
      filter("get_vehicles"),  filter("get_classes"),   filter("get_locations"), filter("get_projects"),
      filter("get_budgets"),   filter("get_bank_transactions"),
      {"get_bank_transaction_totals", {{"filter", json::object()}}, json::json_pointer("/filter/search"),
       json::json_pointer("/line_count")},
      // Matched in memory rather than by the database.
      {"get_bank_register", {{"bankAccountId", bank}, {"window", json::object()}}, json::json_pointer("/window/search"),
       json::json_pointer("/lines")},
      {"get_reconciliation_worksheet", {{"reconciliationId", reconciliation}, {"window", json::object()}},
       json::json_pointer("/window/search"), json::json_pointer("/lines")},
      report("contains"),      report("starts_with"),
  };
  const std::string too_long = "Validation error: A search can be at most 4000 characters.";
  // Characters are counted, not bytes: 4,000 two-byte letters are still 4,000 characters.
  const std::string longest = repeated("\xC3\xA9", 4000);
  const auto changes = [&] {
    auto c = db->lock();
    return sqlite3_total_changes64(c.raw());
  };
  const auto changed_before = changes();
  for (const auto& list : lists) {
    SCOPED_TRACE(list.command);
    const auto asked = [&](std::string text) {
      json args = list.args;
      args[list.search] = std::move(text);
      return call_command(commands, states, list.command, std::move(args));
    };
    const Reply huge = asked(std::string(64 << 10, 'x'));
    EXPECT_FALSE(huge.ok);
    EXPECT_EQ(huge.text, too_long);
    const Reply one_over = asked(std::string(4001, 'x'));
    EXPECT_FALSE(one_over.ok);
    EXPECT_EQ(one_over.text, too_long);
    const Reply searched = asked(longest);
    ASSERT_TRUE(searched.ok) << searched.text;
    // Nothing stored holds it: an empty list, or totals over no lines.
    const json& found = searched.value.at(list.found);
    if (found.is_array())
      EXPECT_EQ(found, json::array());
    else
      EXPECT_EQ(found, 0) << searched.value.dump();
  }
  // Searching, refused or not, writes nothing.
  EXPECT_EQ(changes(), changed_before);
}

}  // namespace
}  // namespace velquorn::test
