// A call's body with a whole file inside it, read as any body is: the long texts are read apart
// from the rest (so the file is not held three or four times over while the body is read), and
// the arguments and refusals are those of the strict reader over the whole body.
#include <gtest/gtest.h>

#include <string>

#include "app/request_body.h"
#include "common/json.h"
#include "common/json_depth.h"

namespace velquorn::app {
namespace {

TEST(LongTextsInABody, ReadAsTheStrictReaderReadsTheWholeBody) {
  const std::string file(100'000, 'a');
  const std::string escaped = file + "\\\"q\\\\ \\/\\b\\f\\n\\r\\t" + file;
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"one file among other arguments", R"({"content":")" + file + R"(","filename":"s.csv","n":1})"},
      {"the simple escapes", R"({"content":")" + escaped + R"("})"},
      {"unicode escapes, left to the strict reader", R"({"content":")" + file + R"(\u00e9\ud83d\ude00"})"},
      {"several files nested in lists and records, and short texts between",
       R"({"a":["x",")" + file + R"(",{"k":"y","b":")" + escaped + R"("}],"c":"z","d":")" + file + R"("})"},
      {"a long key", R"({")" + file + R"(":"v","w":")" + file + R"("})"},
      {"a body that is one long text", "\"" + file + "\""},
      {"white space before a colon", R"({"content"  :  ")" + file + R"("  })"},
      {"text of several bytes a character", R"({"content":")" + file + "\xC3\xA9\xE2\x82\xAC" + R"("})"},
      // Refused, at the place the whole body gives.
      {"a fault after the file", R"({"content":")" + file + R"(", "n": 01})"},
      {"a repeated key after the file", R"({"content":")" + file + R"(","content":"b"})"},
      {"a control character in the file", R"({"content":")" + file + "\x01" + R"("})"},
      {"bytes that are not UTF-8 in the file", R"({"content":")" + file + "\xC3" + R"("})"},
      {"an escape JSON has not", R"({"content":")" + file + R"(\x"})"},
      {"a file never closed", R"({"content":")" + file},
      {"an escape at the very end", R"({"content":")" + file + "\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto whole = parse_json_without_repeated_keys(c.body);
    auto read = payload_from_body("application/json", c.body);
    if (!whole.value) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().message, "invalid JSON body: " + whole.problem);
      continue;
    }
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(std::get<json>(*read), *whole.value);
  }
}

// The desktop window's message, {"cmd", "args"}, read with its long texts apart: the same call, or
// the same refusal, as the strict reader gives over the whole message, nested one level deeper
// than a body may be.
TEST(WindowMessages, ReadAsTheStrictReaderReadsTheWholeMessage) {
  const std::string file(100'000, 'a');
  std::string deep = "0";
  for (std::size_t i = 0; i < kMaxJsonDepth; ++i) deep = "[" + deep + "]";
  std::string deep_enough = "0";
  for (std::size_t i = 0; i + 1 < kMaxJsonDepth; ++i) deep_enough = "[" + deep_enough + "]";
  struct Case {
    const char* what;
    std::string message;
    bool readable;
    std::string refusal;  // the reader's own words, when it has them
  };
  const std::string too_deep = "The page sent a call whose arguments hold " + json_words::too_deep(kMaxJsonDepth) + ".";
  const Case cases[] = {
      {"a file among the arguments", R"({"cmd":"parse_bank_file","args":{"content":")" + file + R"(","filename":"s.csv"}})",
       true, ""},
      {"the file before the name", R"({"args":{"content":")" + file + R"("},"cmd":"preview_iif_import"})", true, ""},
      {"no arguments", R"({"cmd":"get_company"})", true, ""},
      {"null arguments", R"({"cmd":"get_company","args":null,"pad":")" + file + R"("})", true, ""},
      {"arguments as deep as a body may hold", R"({"cmd":"x","args":{"a":)" + deep_enough + "}}", true, ""},
      {"arguments deeper than a body may hold", R"({"cmd":"x","args":{"a":)" + deep + "}}", false, too_deep},
      {"arguments that are a list", R"({"cmd":"x","args":[")" + file + R"("]})", false, ""},
      {"a name that is not a text", R"({"cmd":7,"args":{"content":")" + file + R"("}})", false, ""},
      {"no name", R"({"args":{"content":")" + file + R"("}})", false, ""},
      {"the name repeated after the file", R"({"cmd":"a","args":{"content":")" + file + R"("},"cmd":"b"})", false, ""},
      {"a file never closed", R"({"cmd":"a","args":{"content":")" + file, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto whole = parse_json_nested_at_most(c.message, kMaxJsonDepth + 1);
    const auto call = read_window_message(c.message);
    EXPECT_EQ(call.readable, c.readable);
    EXPECT_EQ(call.refusal, c.refusal);
    if (!c.readable) continue;
    ASSERT_TRUE(whole.value);
    EXPECT_EQ(call.name, whole.value->at("cmd").get<std::string>());
    const auto args = whole.value->find("args");
    EXPECT_EQ(call.args, args == whole.value->end() || args->is_null() ? json::object() : *args);
  }
}

}  // namespace
}  // namespace velquorn::app
