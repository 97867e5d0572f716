// Replies written value by value are the same bytes as the whole reply built as one tree and
// dumped the way the command table dumps it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/json_writer.h"
#include "common/text.h"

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

// The writer's text of a value and the dump of the value's tree.
template <class T>
std::pair<std::string, std::string> both(const T& v) {
  return {json_text_of(v).text, tree_text(json(v))};
}

// Texts, numbers, flags and nulls are written straight to the reply by the serializer's rules,
// not through a tree: each must come out as the library's own dump of it, alone and as a field.
TEST(JsonWriter, ScalarsAreWrittenAsTheSerializerWritesThem) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  controls += '\x7f';
  struct Case {
    const char* what;
    std::pair<std::string, std::string> texts;
  };
  const std::vector<Case> cases{
      {"empty text", both(std::string())},
      {"every control character and DEL", both(controls)},
      {"quotes, backslashes, a slash", both(std::string(R"(say "hi" \ \\ / \u0041)"))},
      {"a NUL inside", both(std::string("a\0b", 3))},
      {"two-, three- and four-byte characters",
       both(std::string("\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf "
                        "\xf0\x90\x80\x80 \xf4\x8f\xbf\xbf caf\xc3\xa9 \xe2\x98\x83 \xf0\x9d\x84\x9e"))},
      {"bytes that start nothing", both(std::string("\x80 \xbf \xc0 \xc1 \xf5 \xf8 \xfe \xff"))},
      {"overlong forms", both(std::string("\xc0\x80 \xc1\xbf \xe0\x80\x80 \xe0\x9f\xbf \xf0\x80\x80\x80 \xf0\x8f\xbf\xbf"))},
      {"surrogate halves and past U+10FFFF", both(std::string("\xed\xa0\x80 \xed\xbf\xbf \xf4\x90\x80\x80"))},
      {"cut by the end, each length", both(std::vector<std::string>{"\xc3", "\xe2\x98", "\xf0\x9d\x84", "a\xf0\x9d"})},
      {"broken by what follows, read again",
       both(std::vector<std::string>{"\xe2\x98x", "\xe2x\x98", "\xe2\xc3\xa9", "\xf0\x9d\x84\"", "\xc3\n",
                                     "\xf0\x9d\xe2\x98\x83", "\xe2\xe2\xe2", "\xc3\xc3\xa9\xc3"})},
      {"long text broken where a buffer would fill",
       both(std::vector<std::string>{std::string(508, 'a') + "\xe2\x98\x83\xe2\x98" + std::string(600, '\n') + "\xff",
                                     std::string(1030, '\x01') + "\xc3"})},
      {"a view and a C text", both(std::vector<std::string_view>{"v\t", "\xe2\x98"})},
      {"a C text", both("c\"\xc3")},
      {"whole numbers",
       both(std::vector<std::int64_t>{0, 7, -1, 1000000, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int32_t>::min()})},
      {"unsigned numbers", both(std::vector<std::uint64_t>{0, 42, std::numeric_limits<std::uint64_t>::max()})},
      {"narrow numbers", both(std::vector<std::int8_t>{-128, 0, 127})},
      {"narrow unsigned numbers", both(std::vector<std::uint8_t>{0, 255})},
      {"short numbers", both(std::vector<short>{-3, 32767})},
      {"a lone narrow number", both(std::int16_t{-32768})},
      {"a lone unsigned", both(std::uint32_t{4294967295u})},
      {"doubles",
       both(std::vector<double>{0.0, -0.0, 0.1, 0.1 + 0.2, 1.5, -2.0, 100.0, 1e15, 1e16, 1e17, 1e20, 1e21, 1.5e300,
                                1e-4, 1e-5, 123.456e-10, 9007199254740992.0, 9007199254740993.0, 5e-324,
                                std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(), 2.5e-308})},
      {"what JSON cannot hold", both(std::vector<double>{std::nan(""), -std::nan(""), inf, -inf})},
      {"a lone double", both(1e21)},
      {"a lone negative zero", both(-0.0)},
      {"a lone NaN", both(std::nan(""))},
      {"floats", both(std::vector<float>{0.1f, 3.0f, -1e30f, std::numeric_limits<float>::infinity()})},
      {"flags", both(std::vector<bool>{true, false})},
      {"a lone flag", both(false)},
      {"null", both(nullptr)},
      {"absent and present", both(std::vector<std::optional<double>>{std::nullopt, 0.1, std::nan("")})},
      {"a lone absent text", both(std::optional<std::string>{})},
      {"a lone present text", both(std::optional<std::string>{"\xe2\x98"})},
      {"absent inside absent", both(std::vector<std::optional<std::optional<int>>>{std::nullopt, std::optional<int>{}, 3})},
      {"maps by text", both(std::map<std::string, int>{{"b", 1}, {"a", -2}, {"\xc3\xa9\n", 3}, {"\xff", 4}})},
      {"an empty map", both(std::map<std::string, std::vector<int>>{})},
      {"a map of lists", both(std::map<std::string, std::vector<std::optional<std::string>>>{{"k", {std::nullopt, "\x01"}}, {"j", {}}})},
      {"fixed lists", both(std::array<std::array<double, 2>, 2>{{{0.1, -0.0}, {1e21, 3}}})},
      {"nested empty lists", both(std::vector<std::vector<std::vector<int>>>{{}, {{}}, {{}, {1}}})},
      {"lists in a tree", both(json{{"k", json::array({json::array(), json::object(), "\xff", 0.1})}})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.texts.first, c.texts.second) << c.what;
}

std::string hex(std::string_view s) {
  std::string out;
  for (unsigned char c : s) out += fmt::format("{:02x} ", c);
  return out;
}

// Every text of one or two bytes, and of three or four where the first byte leads a sequence and
// the later ones are at the edges of what may follow (either side of each bound a lead sets): each is replaced, copied or escaped exactly
// as the serializer does it.
TEST(JsonWriter, EveryShortByteSequenceIsWrittenAsTheSerializerWritesIt) {
  std::vector<std::string> texts;
  for (int a = 0; a < 256; ++a) {
    texts.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) texts.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  const std::vector<int> edges{0x00, 0x22, 0x5c, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc3, 0xe2, 0xf0, 0xff};
  for (int a = 0xc0; a < 256; ++a)
    for (int b : edges)
      for (int c : edges) {
        const std::string three{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        texts.push_back(three);
        for (int d : {0x41, 0x80, 0xbf, 0xc0}) texts.push_back(three + static_cast<char>(d));
      }
  int wrong = 0;
  for (const auto& t : texts) {
    const auto [written, dumped] = both(t);
    if (written == dumped) continue;
    ADD_FAILURE() << "bytes " << hex(t) << "written " << hex(written) << "dumped " << hex(dumped);
    if (++wrong == 10) break;
  }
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

// Values written straight sit between their neighbours as the tree's members do: a comma before
// each but the first, none after a key.
TEST(JsonWriter, ScalarFieldsTakeTheirPlaceAmongOthers) {
  std::string out;
  JsonWriter w(out);
  w.begin_array().write(0.1).write("t\n").begin_object();
  w.field("d", -0.0).field("b", true).field("n", nullptr).field("o", std::optional<int>{}).field("e", "\xe2\x98");
  w.field("u", std::uint64_t{18446744073709551615u}).field("i", std::int64_t{-9}).field("w", std::vector<bool>{false});
  w.end_object().write(std::optional<double>{1e21}).write(false).end_array();
  const json tree = json::array({0.1, "t\n",
                                 {{"d", -0.0}, {"b", true}, {"n", nullptr}, {"o", nullptr}, {"e", "\xe2\x98"},
                                  {"u", std::uint64_t{18446744073709551615u}}, {"i", -9}, {"w", {false}}},
                                 1e21, false});
  EXPECT_EQ(out, tree_text(tree));
}

// A record's keys are made once into the text `key` writes for them: made so, each must be the
// same bytes as the key written afresh, escapes, replaced bytes, commas and all.
TEST(JsonWriter, AKeyMadeOnceIsWrittenAsTheKeyItself) {
  const std::vector<std::string_view> keys{"id",         "",      "say \"hi\"", "back\\slash", "tab\tnew\nline",
                                           std::string_view("\0\x1f\x7f", 3), "\xe2\x98\x83 \xf0\x9d\x84\x9e",
                                           "cut \xe2\x98",  "\xff"};
  const KeyTexts texts(keys);
  std::string made, written;
  JsonWriter by_text(made), by_key(written);
  by_text.begin_object();
  by_key.begin_object();
  json tree = json::object();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    by_text.key_text(texts[i]).write(static_cast<int>(i));
    by_key.key(keys[i]).write(static_cast<int>(i));
    tree[std::string(keys[i])] = i;
  }
  by_text.end_object();
  by_key.end_object();
  EXPECT_EQ(made, written);
  EXPECT_EQ(made, tree_text(tree));
}

std::string escaped(std::string_view text, BrokenUtf8 broken) {
  std::string out;
  append_json_text_body(out, text, broken);
  return out;
}

// The same escaping a byte at a time, bytes past ASCII copied: what the escaping of whole runs
// must come to where broken UTF-8 is kept.
std::string escaped_bytewise(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') out += {'\\', c};
    else if (b >= 0x20) out += c;
    else if (c == '\b') out += "\\b";
    else if (c == '\f') out += "\\f";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += fmt::format("\\u{:04x}", b);
  }
  return out;
}

// The export's texts are escaped by the replies' rules, but bytes that are not UTF-8 are kept:
// its texts are made UTF-8 before they are escaped, and one escaped in pieces may be cut inside a
// character, whose halves must come out as they went in.
TEST(JsonWriter, BrokenUtf8KeptIsCopiedAndEverythingElseEscapedAsInReplies) {
  struct Case {
    const char* what;
    std::string text;
    std::string kept;
  };
  const std::vector<Case> cases{
      {"nothing to escape", "plain / text", "plain / text"},
      {"the short escapes", "\"\\\b\f\n\r\t", "\\\"\\\\\\b\\f\\n\\r\\t"},
      {"other control characters, DEL copied", std::string("\0\x01\x1f\x7f", 4), "\\u0000\\u0001\\u001f\x7f"},
      {"characters of every length", "\xc3\xa9 \xe2\x98\x83 \xf0\x9d\x84\x9e", "\xc3\xa9 \xe2\x98\x83 \xf0\x9d\x84\x9e"},
      {"bytes that start nothing", "\x80\xbf\xc0\xff", "\x80\xbf\xc0\xff"},
      {"a character cut by the end", "a\xe2\x98", "a\xe2\x98"},
      {"cut characters beside escapes", "\xe2\"\xc3\n", "\xe2\\\"\xc3\\n"},
      {"overlong and surrogate forms", "\xc0\x80 \xed\xa0\x80", "\xc0\x80 \xed\xa0\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escaped(c.text, BrokenUtf8::kept), c.kept) << c.what;
    // Where the text is UTF-8 the two rules agree, and agree with the serializer.
    if (unicode::is_valid_utf8(c.text)) {
      EXPECT_EQ(escaped(c.text, BrokenUtf8::replaced), c.kept) << c.what;
      EXPECT_EQ('"' + c.kept + '"', tree_text(json(c.text))) << c.what;
    }
  }
  // Every text of one or two bytes, and each with a run of plain bytes before and after it.
  int wrong = 0;
  for (int a = 0; a < 256 && wrong < 10; ++a)
    for (int b = -1; b < 256 && wrong < 10; ++b) {
      std::string t(1, static_cast<char>(a));
      if (b >= 0) t += static_cast<char>(b);
      for (const std::string& text : {t, "ab" + t + "cd"}) {
        const std::string kept = escaped(text, BrokenUtf8::kept);
        if (kept == escaped_bytewise(text)) continue;
        ADD_FAILURE() << "bytes " << hex(text) << "kept " << hex(kept) << "bytewise " << hex(escaped_bytewise(text));
        ++wrong;
      }
    }
}

// Escaped in pieces with broken UTF-8 kept, a text is the text escaped whole, wherever it is cut.
TEST(JsonWriter, ATextEscapedInPiecesIsTheTextEscapedWhole) {
  const std::string text = "caf\xc3\xa9 \"\xe2\x98\x83\"\n\xf0\x9d\x84\x9e\\ \x01;";
  const std::string whole = escaped(text, BrokenUtf8::kept);
  for (std::size_t i = 0; i <= text.size(); ++i)
    for (std::size_t k = i; k <= text.size(); ++k) {
      std::string pieces;
      for (const auto& [from, to] : {std::pair{std::size_t{0}, i}, std::pair{i, k}, std::pair{k, text.size()}})
        append_json_text_body(pieces, std::string_view(text).substr(from, to - from), BrokenUtf8::kept);
      EXPECT_EQ(pieces, whole) << "cut at " << i << " and " << k;
    }
}

}  // namespace
}  // namespace velquorn
