// The long-reply tests count a document's entries by reading its text, without building it: the
// count must be the list's own, whatever else the document holds around and inside it.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

#include "support/json_list_length.h"

namespace velquorn::test {
namespace {

TEST(JsonListLength, CountsOnlyTheListAskedFor) {
  struct Case {
    std::string text, member;
    std::optional<std::size_t> length;
  };
  const Case cases[] = {
      {"[]", "", 0},
      {R"([1, "two", null, true, 2.5, {"a": [1, 2]}, [3, [4, 5]]])", "", 7},
      {R"({"customers": [{"id": 1, "tags": [1, 2, 3]}, {"id": 2}], "vendors": [1, 2, 3]})", "customers", 2},
      {R"({"vendors": [1, 2, 3], "customers": [[], {}]})", "customers", 2},
      // A member of the same name further in is not the top object's.
      {R"({"other": {"customers": [1, 2, 3]}, "customers": [1]})", "customers", 1},
      {R"({"other": {"customers": [1, 2, 3]}})", "customers", std::nullopt},
      {R"({"customers": 3})", "customers", std::nullopt},
      {R"({"customers": [1, 2})", "customers", std::nullopt},
      {R"([1, 2)", "", std::nullopt},
      {R"([1, 2] [3])", "", std::nullopt},
      {R"({"a": [1]})", "", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json_list_length(c.text, c.member), c.length) << c.text << " member " << c.member;
}

}  // namespace
}  // namespace velquorn::test
