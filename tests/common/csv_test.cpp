// The one CSV reader and writer: how a text splits into records and cells (quoting, quoted line
// breaks, line ends, the byte-order mark, the empty last line), where each record begins, the
// refusals, a stream read in pieces splitting as the same bytes in memory do, and the writer's
// cells reading back as written.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/csv.h"

namespace velquorn::test {
namespace {

using Cells = std::vector<std::string>;
using Records = std::vector<Cells>;

// Everything one run of the reader gave. The two vectors grow together, so lines[i] belongs to
// records[i], and a refusal leaves the records read before it in place.
struct Read {
  Records records;
  std::vector<std::size_t> lines;  // the file line each record begins on
  std::string refusal;             // empty when every record read
};

Read read_all(csv::Reader& reader) {
  Read out;
  Cells cells;
  for (;;) {
    // Each call to next() has three outcomes: an error, false at the end of the text, or true with
    // a record in `cells`. The error must be ruled out first, since *more may only be read when
    // there is a value.
    auto more = reader.next(cells);
    if (!more) {
      out.refusal = more.error().message;
      return out;
    }
    if (!*more) return out;
    // Copied rather than moved, because the same vector goes back into next() on the following
    // turn. line() is asked only after next() has succeeded, so it speaks of the record just read.
    out.records.push_back(cells);
    out.lines.push_back(reader.line());
  }
}

Read read_text(std::string_view text, csv::ReadOptions options = {}) {
  csv::Reader reader(text, options);
  return read_all(reader);
}

TEST(CsvReader, SplitsRecordsAndCells) {
  struct Case {
    const char* label;
    std::string text;
    Records records;
    std::vector<std::size_t> lines;
  };
  const Case cases[] = {
      {"nothing", "", {}, {}},
      {"one line feed", "\n", {{""}}, {1}},
      {"plain cells", "a,b", {{"a", "b"}}, {1}},
      {"cells trimmed", " a , b ", {{"a", "b"}}, {1}},
      {"empty cells", ",\na,", {{"", ""}, {"a", ""}}, {1, 2}},
      {"LF and CRLF alike, no empty last record", "a,b\r\nc\n", {{"a", "b"}, {"c"}}, {1, 2}},
      {"two final line feeds give an empty last record", "A\n1\n\n", {{"A"}, {"1"}, {""}}, {1, 2, 3}},
      {"a lone carriage return is text", "a\rb,c", {{"a\rb", "c"}}, {1}},
      {"a comma inside quotes", "\"a,b\",c", {{"a,b", "c"}}, {1}},
      {"quoted white space is trimmed too", "\" x \"", {{"x"}}, {1}},
      {"a doubled quote is one quote", "\"say \"\"hi\"\"\",2", {{"say \"hi\"", "2"}}, {1}},
      {"an empty quoted cell", "\"\",x", {{"", "x"}}, {1}},
      {"text after the closing quote is kept", "\"abc\"def", {{"abcdef"}}, {1}},
      {"a quote inside an unquoted cell is text", "5\" pipe,a\"b", {{"5\" pipe", "a\"b"}}, {1}},
      {"spaces before the opening quote", "a, \"x\ny\",b\nc", {{"a", "x\ny", "b"}, {"c"}}, {1, 3}},
      {"a quoted address over two lines, CRLF read as LF",
       "n,addr\r\nAcme,\"1 Main St\r\nSuite 4\"\r\nBeta,x\r\n",
       {{"n", "addr"}, {"Acme", "1 Main St\nSuite 4"}, {"Beta", "x"}},
       {1, 2, 4}},
      {"a doubled quote does not close", "\"say \"\"hi\n\"\"\",1\n2", {{"say \"hi\n\"", "1"}, {"2"}}, {1, 3}},
      {"a byte-order mark at the start is dropped", "\xEF\xBB\xBF" "A,B\n1,2", {{"A", "B"}, {"1", "2"}}, {1, 2}},
      {"a later mark stays", "A\n\xEF\xBB\xBF" "1", {{"A"}, {"\xEF\xBB\xBF" "1"}}, {1, 2}},
      {"a mark alone is nothing", "\xEF\xBB\xBF", {}, {}},
      {"UTF-8 text splits by bytes", "caf\xC3\xA9,\xE2\x82\xAC" "5", {{"caf\xC3\xA9", "\xE2\x82\xAC" "5"}}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto read = read_text(c.text);
    EXPECT_EQ(read.refusal, "");
    EXPECT_EQ(read.records, c.records);
    EXPECT_EQ(read.lines, c.lines);
  }
  // Untrimmed, the cells keep their spaces (an opening quote's spaces still go).
  EXPECT_EQ(read_text(" a , \"b \" ", {.trim = false}).records, (Records{{" a ", "b  "}}));
}

TEST(CsvReader, RefusesWhatItCannotReadWhole) {
  struct Case {
    const char* label;
    std::string text;
    std::size_t most_record_bytes;
    Records before;  // the records read before the refusal
    std::string refusal_starts;
  };
  const std::string unclosed = "The quoted cell that begins on line ";
  const Case cases[] = {
      {"a quote never closed", "a,\"open", csv::kMostRecordBytes, {}, unclosed + "1 is never closed"},
      {"a quote never closed after good records", "a\nb\nc,\"open\nd,e\n", csv::kMostRecordBytes,
       {{"a"}, {"b"}}, unclosed + "3 is never closed"},
      {"a closed quote then an open one", "\"x\"\"\",\"y\n", csv::kMostRecordBytes, {}, unclosed + "1 is never closed"},
      {"a record beyond its bound", "ab\nabcdef\n", 4, {{"ab"}}, "The record that begins on line 2 is longer than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto read = read_text(c.text, {.most_record_bytes = c.most_record_bytes});
    EXPECT_EQ(read.records, c.before);
    EXPECT_TRUE(read.refusal.starts_with(c.refusal_starts)) << read.refusal;
    // Only the start and the end of the sentence are held fixed; the wording between them may
    // change without breaking this test.
    EXPECT_TRUE(read.refusal.ends_with("try again.") || read.refusal.ends_with("are closed.")) << read.refusal;
  }
}

TEST(CsvReader, AStreamSplitsAsTheSameBytesInMemory) {
  // Records long enough that the reader's pieces end inside cells, quotes and CR LF pairs.
  std::string text = "\xEF\xBB\xBF" "id,note\r\n";
  for (int i = 0; i < 20'000; ++i)
    text += std::to_string(i) + ",\"line " + std::to_string(i) + "\r\nsays \"\"" + std::string(i % 37, 'x') + "\"\"\"\r\n";
  // Ends in a quote left open, so both ways of reading must also agree on the refusal and its line
  // number.
  text += "end,\"never closed\n";
  std::istringstream in(text);
  csv::Reader from_stream(in);
  const auto streamed = read_all(from_stream);
  const auto in_memory = read_text(text);
  // The header and 20,000 rows; the unclosed last record is not counted. It is an ASSERT because
  // the checks below index into the records.
  ASSERT_EQ(in_memory.records.size(), 20'001u);
  // Row 0 has no x, so its text ends in five quotes in a row: two doubled pairs, which read as two
  // quotes, and the one that closes the cell.
  EXPECT_EQ(in_memory.records[1], (Cells{"0", "line 0\nsays \"\""}));
  EXPECT_EQ(in_memory.lines.back(), 2u + 2 * 19'999);
  EXPECT_EQ(streamed.records, in_memory.records);
  EXPECT_EQ(streamed.lines, in_memory.lines);
  EXPECT_EQ(streamed.refusal, in_memory.refusal);
  EXPECT_TRUE(in_memory.refusal.starts_with("The quoted cell that begins on line 40002 ")) << in_memory.refusal;
}

TEST(CsvWriter, CellsReadBackAsWritten) {
  const Cells cells = {"plain", "a,b", "say \"hi\"", "two\nlines", "cr\rhere", "", " padded", "=SUM(A1)"};
  std::string text;
  csv::append_record(text, cells);
  // Only a comma, a quote or a line feed brings quotes around a cell here. The lone carriage
  // return, the leading space and the formula go out bare, as append_record is called without
  // guarding.
  EXPECT_EQ(text, "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",cr\rhere,, padded,=SUM(A1)\n");
  // Trimming must be off for the round trip, or " padded" would come back without its space.
  const auto read = read_text(text, {.trim = false});
  ASSERT_EQ(read.records.size(), 1u);
  EXPECT_EQ(read.records.front(), cells);

  // Guarded, a cell a spreadsheet would run as a formula is written as text.
  const std::pair<const char*, const char*> guarded[] = {
      {"=1+1", "'=1+1"}, {"+1", "'+1"}, {"-2", "'-2"}, {"@x", "'@x"},
      {"\tx", "'\tx"},   {"\rx", "'\rx"}, {"=a,b", "\"'=a,b\""}, {"a=b", "a=b"}, {"", ""},
  };
  // The apostrophe goes in before the quoting is applied, so =a,b ends up with it inside the
  // quotes. Only the first character counts: a=b is left alone.
  for (const auto& [cell, written] : guarded) {
    std::string out;
    csv::append_cell(out, cell, csv::Formulas::guarded);
    EXPECT_EQ(out, written) << cell;
  }
}

}  // namespace
}  // namespace velquorn::test
