// Replies written value by value are the same bytes as the whole reply built as one tree and
// dumped the way the command table dumps it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/json_writer.h"

namespace velquorn {
namespace writer_test {

struct Line {
  std::string name;
  double amount = 0;
  std::optional<std::int64_t> ref;
};
void to_json(json& j, const Line& l) {
  j = json::object();
  j["name"] = l.name;
  j["amount"] = l.amount;
  j["ref"] = l.ref;
}

// A record that writes itself, with lists of records and of itself inside.
struct Doc {
  std::string title;
  std::vector<Line> lines;
  std::optional<std::string> note;
  std::vector<Doc> parts;
  double total = 0;
};
void to_json(json& j, const Doc& d) {
  j = json::object();
  j["title"] = d.title;
  j["lines"] = d.lines;
  j["note"] = d.note;
  j["parts"] = d.parts;
  j["total"] = d.total;
}
void write_json(JsonWriter& w, const Doc& d) {
  w.begin_object();
  w.field("title", d.title);
  w.field("lines", d.lines);
  w.field("note", d.note);
  w.field("parts", d.parts);
  w.field("total", d.total);
  w.end_object();
}

// A record that writes itself as an empty object.
struct Nothing {};
void to_json(json& j, const Nothing&) { j = json::object(); }
void write_json(JsonWriter& w, const Nothing&) { w.begin_object().end_object(); }

}  // namespace writer_test

namespace {

using writer_test::Doc;
using writer_test::Line;
using writer_test::Nothing;

std::string tree_text(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

TEST(JsonWriter, WritesTheBytesOfTheTreesDump) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const Line plain{"Rent", 1250.5, 7};
  const Line odd{"naïve ☃ 𝄞 \"quoted\" back\\slash\n\ttab \x01 \x7f", -0.0, std::nullopt};
  const Line broken{"cut \xff\xfe here \xc3", 0.1 + 0.2, std::numeric_limits<std::int64_t>::min()};
  const Doc nested{"Q1",
                   {plain, odd, broken},
                   std::nullopt,
                   {Doc{"January", {plain}, "first", {}, 1250.5}, Doc{}, Doc{"", {}, "", {Doc{"deep", {}, std::nullopt, {}}}, -1e-7}},
                   1e21};

  struct Case {
    const char* what;
    std::function<std::string()> written;
    json tree;
  };
  const std::vector<Case> cases{
      {"an empty list", [] { return json_text_of(std::vector<int>{}).text; }, json(std::vector<int>{})},
      {"an empty record list", [] { return json_text_of(std::vector<Doc>{}).text; }, json(std::vector<Doc>{})},
      {"texts", [] { return json_text_of(std::vector<std::string>{"", "é", "☃𝄞", "\x01\x1f", "a\"b\\c/"}).text; },
       json(std::vector<std::string>{"", "é", "☃𝄞", "\x01\x1f", "a\"b\\c/"})},
      {"broken UTF-8 replaced", [] { return json_text_of(std::vector<std::string>{"\xff", "ok\xc3"}).text; },
       json(std::vector<std::string>{"\xff", "ok\xc3"})},
      // One writer writes every value of a reply: a text longer than its serializer's buffer, cut
      // inside a character where the buffer fills, leaves nothing behind for the values after it.
      {"long texts then short ones",
       [] {
         return json_text_of(std::vector<std::string>{std::string(511, 'a') + "\xe2\x98", "\x98" "b",
                                                      std::string(2000, '"') + "\xc3", "", "c"})
             .text;
       },
       json(std::vector<std::string>{std::string(511, 'a') + "\xe2\x98", "\x98" "b", std::string(2000, '"') + "\xc3",
                                     "", "c"})},
      {"numbers at the edges",
       [&] {
         return json_text_of(std::vector<double>{0.0, -0.0, 0.1 + 0.2, 1e308, -1.7976931348623157e308, 5e-324,
                                                 2.2250738585072014e-308, 1e21, 1e-7, 123456789012.34, inf,
                                                 -inf, std::nan("")})
             .text;
       },
       json(std::vector<double>{0.0, -0.0, 0.1 + 0.2, 1e308, -1.7976931348623157e308, 5e-324,
                                2.2250738585072014e-308, 1e21, 1e-7, 123456789012.34, inf, -inf, std::nan("")})},
      {"whole numbers at the edges",
       [] {
         return json_text_of(std::vector<std::int64_t>{0, -1, std::numeric_limits<std::int64_t>::min(),
                                                       std::numeric_limits<std::int64_t>::max()})
             .text;
       },
       json(std::vector<std::int64_t>{0, -1, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max()})},
      {"unsigned", [] { return json_text_of(std::vector<std::uint64_t>{std::numeric_limits<std::uint64_t>::max()}).text; },
       json(std::vector<std::uint64_t>{std::numeric_limits<std::uint64_t>::max()})},
      {"absent values", [] { return json_text_of(std::vector<std::optional<std::string>>{std::nullopt, "x"}).text; },
       json(std::vector<std::optional<std::string>>{std::nullopt, "x"})},
      {"lists of lists", [] { return json_text_of(std::vector<std::vector<int>>{{}, {1}, {2, 3}}).text; },
       json(std::vector<std::vector<int>>{{}, {1}, {2, 3}})},
      {"records", [&] { return json_text_of(std::vector<Line>{plain, odd, broken}).text; },
       json(std::vector<Line>{plain, odd, broken})},
      {"nested records that write themselves", [&] { return json_text_of(nested).text; }, json(nested)},
      {"a list of them", [&] { return json_text_of(std::vector<Doc>{nested, Doc{}, nested}).text; },
       json(std::vector<Doc>{nested, Doc{}, nested})},
      {"records that write themselves, absent or there",
       [&] { return json_text_of(std::vector<std::optional<Doc>>{std::nullopt, nested, std::nullopt}).text; },
       json(std::vector<std::optional<Doc>>{std::nullopt, nested, std::nullopt})},
      {"empty objects", [] { return json_text_of(std::vector<Nothing>{{}, {}}).text; },
       json(std::vector<Nothing>{{}, {}})},
      {"a tree inside", [] { return json_text_of(std::vector<json>{json::object(), json::array(), json{{"k", {1, nullptr}}}}).text; },
       json(std::vector<json>{json::object(), json::array(), json{{"k", {1, nullptr}}}})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.written(), tree_text(c.tree)) << c.what;
}

TEST(JsonWriter, KeysAndValuesBuiltByHand) {
  std::string out;
  JsonWriter w(out);
  w.begin_object().field("a", 1).key("list").begin_array();
  for (int i = 0; i < 3; ++i) w.begin_object().field("i", i).field("name\t☃", std::string("x")).end_object();
  w.end_array().field("empty", std::vector<int>{}).key("inner").begin_object().end_object().end_object();
  const json tree = {{"a", 1},
                     {"list", {{{"i", 0}, {"name\t☃", "x"}}, {{"i", 1}, {"name\t☃", "x"}}, {{"i", 2}, {"name\t☃", "x"}}}},
                     {"empty", json::array()},
                     {"inner", json::object()}};
  EXPECT_EQ(out, tree_text(tree));
}

}  // namespace
}  // namespace velquorn
