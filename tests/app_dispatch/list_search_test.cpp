// The lists that search their rows for a typed text, called as the page calls them: a search no
// stored text could match is refused in the program's words before the database meets a pattern
// it cannot take, and the longest one allowed is searched.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/command_table.h"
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
  struct Case {
    std::string_view command;
    std::string_view key = "search";  // the filter's text searched with LIKE
  };
  const Case lists[] = {
      {"get_invoices"},          {"get_customers"},  {"get_vendors"},   {"get_receipts", "vendor_name"},
      {"get_products"},          {"get_services"},   {"get_currencies"}, {"get_employees"},
      {"get_vehicles"},          {"get_classes"},    {"get_locations"}, {"get_projects"},
      {"get_budgets"},           {"get_bank_transactions"},             {"get_bank_transaction_totals"},
  };
  const std::string too_long = "Validation error: A search can be at most 4000 characters.";
  // Characters are counted, not bytes: 4,000 two-byte letters are still 4,000 characters.
  const std::string longest = repeated("\xC3\xA9", 4000);
  for (const auto& list : lists) {
    SCOPED_TRACE(list.command);
    const auto asked = [&](std::string text) {
      return call_command(commands, states, list.command, {{"filter", {{list.key, std::move(text)}}}});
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
    if (searched.value.is_array())
      EXPECT_EQ(searched.value, json::array());
    else
      EXPECT_EQ(searched.value.at("line_count"), 0) << searched.value.dump();
  }
}

}  // namespace
}  // namespace velquorn::test
