// UTF-8 decoding, repair, white space and lower-casing on ICU.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/text_case.h"
#include "common/text_cut.h"

namespace velquorn::unicode {
namespace {

struct Piece {
  char32_t code_point;
  std::size_t size;
  bool well_formed;
  bool truncated;
};

std::vector<Piece> pieces(std::string_view s) {
  std::vector<Piece> out;
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = decode_utf8_at(s, i);
    out.push_back({c.code_point, c.size, c.well_formed, c.truncated});
    i += c.size;
  }
  return out;
}

bool operator==(const Piece& a, const Piece& b) {
  return a.code_point == b.code_point && a.size == b.size && a.well_formed == b.well_formed &&
         a.truncated == b.truncated;
}

TEST(Utf8Decoding, IllFormedSequencesReadAsTheirMaximalSubparts) {
  constexpr char32_t R = kReplacementCharacter;
  const struct {
    std::string bytes;
    std::vector<Piece> want;
  } cases[] = {
      {"a\xC3\xA9", {{U'a', 1, true, false}, {U'\u00E9', 2, true, false}}},
      {"\xF0\x9F\x98\x80", {{U'\U0001F600', 4, true, false}}},
      {"\xEF\xBF\xBD", {{R, 3, true, false}}},  // a real U+FFFD is well-formed
      // Overlong forms, surrogates and values past U+10FFFF: the lead byte alone.
      {"\xC0\xAF", {{R, 1, false, false}, {R, 1, false, false}}},
      {"\xE0\x80\x80", {{R, 1, false, false}, {R, 1, false, false}, {R, 1, false, false}}},
      {"\xED\xA0\x80", {{R, 1, false, false}, {R, 1, false, false}, {R, 1, false, false}}},
      {"\xF4\x90\x80\x80",
       {{R, 1, false, false}, {R, 1, false, false}, {R, 1, false, false}, {R, 1, false, false}}},
      {"\xFF", {{R, 1, false, false}}},
      // A broken sequence is one replacement; the byte that broke it is read again.
      {"\xE2\x82x", {{R, 2, false, false}, {U'x', 1, true, false}}},
      {"\xF0\x9F\x98\xC3\xA9", {{R, 3, false, false}, {U'\u00E9', 2, true, false}}},
      // Cut short by the end of the text.
      {"x\xE2\x82", {{U'x', 1, true, false}, {R, 2, false, true}}},
      {"\xF0", {{R, 1, false, true}}},
      {"\x80", {{R, 1, false, false}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pieces(c.bytes), c.want) << testing::PrintToString(c.bytes);
    EXPECT_EQ(is_valid_utf8(c.bytes), std::ranges::all_of(c.want, &Piece::well_formed))
        << testing::PrintToString(c.bytes);
  }
}

// ASCII is passed over eight bytes at a time: a byte that is not ASCII is met wherever it falls
// in or across those eight, and at the text's end.
TEST(Utf8Decoding, ValidityIsTheSameWhereverASequenceFallsInALongText) {
  const std::string sequences[] = {"\xFF", "\x80", "\xC3\xA9", "\xE2\x82", "\xF0\x9F\x98\x80", "\xC0\xAF",
                                   "\xED\xA0\x80"};
  for (const std::string& seq : sequences)
    for (std::size_t before = 0; before <= 17; ++before)
      for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{9}}) {
        const std::string text = std::string(before, 'a') + seq + std::string(after, 'b');
        EXPECT_EQ(is_valid_utf8(text), std::ranges::all_of(pieces(text), &Piece::well_formed))
            << testing::PrintToString(text);
      }
  EXPECT_TRUE(is_valid_utf8(std::string(64, 'a')));
  EXPECT_FALSE(is_valid_utf8(std::string(64, 'a') + "\xC3"));
}

TEST(Utf8Decoding, ReaderAndRepairAgree) {
  const struct {
    std::string bytes;
    std::string repaired;
  } cases[] = {
      {"", ""},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82x\xE2\x82", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repair_utf8(c.bytes), c.repaired) << testing::PrintToString(c.bytes);
    std::string rebuilt;
    Utf8Reader reader(c.bytes);
    while (auto cp = reader.next()) append_utf8(rebuilt, *cp);
    EXPECT_EQ(rebuilt, c.repaired) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Decoding, CodePointCountSkipsTrailBytesOnly) {
  EXPECT_EQ(code_point_count(""), 0u);
  EXPECT_EQ(code_point_count("abc"), 3u);
  EXPECT_EQ(code_point_count("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 3u);
  EXPECT_EQ(code_point_count("\x80\x80x"), 1u);
}

TEST(WhiteSpace, TrimmedFromBothEndsOnly) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" \t\n\r\v\f", ""},
      {"\u00A0 caf\u00E9 \u2028", "caf\u00E9"},
      {"\u3000\u2003a b\u205F\u1680", "a b"},
      {"\u0085x\u202F", "x"},
      {"a\u00A0\u00A0b", "a\u00A0\u00A0b"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // ZERO WIDTH SPACE is not White_Space
      // Ill-formed bytes are never white space, even an overlong form of a space.
      {"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},
      {" \xE2\x80 ", "\xE2\x80"},
      {"x\xE2\x80\xA8", "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(trim_white_space(c.in), c.out) << testing::PrintToString(c.in);
  // Each ASCII character is trimmed exactly when it has the White_Space property, at either end,
  // also beside a character that is not ASCII.
  for (int b = 0; b < 0x80; ++b) {
    const std::string ch(1, static_cast<char>(b));
    const bool space = is_white_space(static_cast<char32_t>(b));
    for (const std::string& inner : {std::string("x"), std::string("\u00E9"), std::string("x\u00A0y")}) {
      EXPECT_EQ(trim_white_space(ch + inner + ch), space ? inner : ch + inner + ch) << b;
      EXPECT_EQ(trim_white_space(inner + ch + ch), space ? inner : inner + ch + ch) << b;
      EXPECT_EQ(trim_white_space(ch + "\u2028" + inner), space ? inner : ch + "\u2028" + inner) << b;
    }
  }
  EXPECT_FALSE(is_white_space(U'\u200B'));
  EXPECT_TRUE(is_white_space(U'\u3000'));
}

// A whole text is mapped character by character, ASCII as each character alone maps it.
TEST(FullCase, AWholeTextMapsAsEachOfItsCharacters) {
  for (int b = 0; b < 0x80; ++b) {
    const std::string ch(1, static_cast<char>(b));
    EXPECT_EQ(full_upper(std::string_view(ch)), full_upper(static_cast<char32_t>(b))) << b;
    EXPECT_EQ(full_lower(std::string_view(ch)), full_lower(static_cast<char32_t>(b))) << b;
  }
  EXPECT_EQ(full_upper(std::string_view("stra\u00DFe \u01C6x\xFFq")), "STRASSE \u01C4X\xFFQ");
  EXPECT_EQ(full_lower(std::string_view("\u0130STANBUL Caf\u00C9\xE2\x82")), "i\u0307stanbul caf\u00E9\xE2\x82");
}

TEST(LowerCase, SimpleMappingOfEachCharacter) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Paid", "paid"},
      {"@AZ[`az{ 09\x7F", "@az[`az{ 09\x7F"},  // the letters' neighbours in ASCII stay as they are
      {"\u212A", "k"},                    // KELVIN SIGN
      {"\u0130", "i"},                    // CAPITAL I WITH DOT ABOVE: one code point, no dot
      {"\u00C0\u00C9", "\u00E0\u00E9"},
      {"\u03A3\u0391", "\u03C3\u03B1"},   // no final-sigma context in a simple mapping
      {"\u017F\u00DF", "\u017F\u00DF"},   // already lower-case (folding would change them)
      {"\u1E9E", "\u00DF"},
      {"\U00010400", "\U00010428"},       // outside the Basic Multilingual Plane
      {"A\xFF" "B\xE2\x82", "a\xFF" "b\xE2\x82"},  // ill-formed bytes kept as they are
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.in), c.out) << testing::PrintToString(c.in);
}

// What a refusal repeats of a value sent to it: short values whole, long ones by their first 40
// characters (whole characters, not bytes), broken bytes made readable.
TEST(Echoed, RepeatsAtMostFortyCharactersOfAValue) {
  const std::string megabyte(1 << 20, 'A');
  const std::string forty_euros = [] {
    std::string s;
    for (int i = 0; i < 45; ++i) s += "\u20ac";
    return s;
  }();
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"EUR", "EUR"},
      {std::string(40, 'x'), std::string(40, 'x')},
      {std::string(41, 'x'), std::string(40, 'x') + "\u2026"},
      {megabyte, std::string(40, 'A') + "\u2026"},
      {forty_euros, forty_euros.substr(0, 40 * 3) + "\u2026"},
      {"ab\xff", "ab\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(echoed(c.in), c.out) << c.in.substr(0, 60);
}

// The bound itself: a text up to the bound is kept whole; past it, the first characters and "…"
// make exactly the bound.
TEST(RefusalBound, CutsOnlyPastTheBound) {
  const std::size_t most = kMostRefusalCharacters;
  std::string euros_at_bound;
  for (std::size_t i = 0; i < most; ++i) euros_at_bound += "\u20ac";
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"Not found: Customer 7 not found", "Not found: Customer 7 not found"},
      {std::string(most, 'x'), std::string(most, 'x')},
      {euros_at_bound, euros_at_bound},
      {std::string(most + 1, 'x'), std::string(most - 1, 'x') + "\u2026"},
      {euros_at_bound + "x", euros_at_bound.substr(0, (most - 1) * 3) + "\u2026"},
      {std::string(std::size_t{1} << 20, 'x'), std::string(most - 1, 'x') + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(bounded_refusal(c.in), c.out) << c.in.substr(0, 40);
}

}  // namespace
}  // namespace velquorn::unicode
