// A call's body with a whole file inside it, read as any body is: the long texts are read apart
// from the rest (so the file is not held three or four times over while the body is read), and
// the arguments and refusals are those of the strict reader over the whole body.
#include <gtest/gtest.h>

#include <string>

#include "app/request_body.h"
#include "common/json.h"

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

}  // namespace
}  // namespace velquorn::app
