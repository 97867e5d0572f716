// The export writers: the cell figures a spreadsheet holds as numbers, the content document of a
// sheet, the ZIP archive read back entry by entry, and replacing the chosen file only once the
// new one is complete.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "commands/desktop/export_commands.h"
#include "readers/spreadsheet_reader.h"
#include "services/documents/ods_file.h"
#include "support/command_call.h"
#include "support/company_fixture.h"

namespace velquorn::export_commands {
namespace {

using namespace velquorn::ods;

namespace fs = std::filesystem;

// Checks the spreadsheet export from the inside out: single figures, the content document, the
// finished archive, and then the commands that put files on disk. Archives are read back by
// unzip(), which uses le() and inflate_raw() and does not rely on the program's own reader;
// mismatches are recorded as test failures while it goes on reading. The command tests work in a
// temporary folder of their own, where counting the directory entries reveals any leftover working
// file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// --- a reader of the archives the writer makes: local headers in order, stored or deflated -------

struct ReadEntry {
  std::string name;
  // The starting values here and below differ from what the tests expect, so a field that was
  // never filled in cannot pass by accident.
  int method = -1;
  std::uint16_t time = 0xFFFF;
  std::uint16_t date = 0xFFFF;
  std::string data;
};

// Reads a little-endian number of up to four bytes, starting with the highest: 50 4B 03 04 becomes
// 0x04034B50. The cast to unsigned char prevents sign extension of bytes from 0x80 up, and at()
// throws on a truncated archive instead of reading past its end.
std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s.at(at + i));
  return v;
}

std::string inflate_raw(const std::string& packed, std::size_t size) {
  std::string out(size, '\0');
  z_stream z{};
  // Negative window bits tell zlib to expect raw deflate data without its own header and checksum,
  // which is how ZIP entries are stored.
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  // zlib declares its input pointer without const but does not write through it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // The output buffer has exactly the size given in the header, so Z_STREAM_END is reached only if
  // the data is complete and no longer than that.
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

// Walks the local headers from the start, checks each CRC, and checks that the central directory
// names the same entries at the same offsets.
std::vector<ReadEntry> unzip(const std::string& zip) {
  std::vector<ReadEntry> entries;
  std::vector<std::size_t> offsets;
  std::size_t at = 0;
  // The walk ends at the first signature that is not a local header, which leaves `at` at the
  // start of the central directory. Sizes come from the local headers, so an archive that left
  // them zero and wrote them after the data could not be read this way.
  while (at + 4 <= zip.size() && le(zip, at, 4) == 0x04034b50) {
    ReadEntry e;
    offsets.push_back(at);
    e.method = static_cast<int>(le(zip, at + 8, 2));
    e.time = static_cast<std::uint16_t>(le(zip, at + 10, 2));
    e.date = static_cast<std::uint16_t>(le(zip, at + 12, 2));
    const std::uint32_t crc = le(zip, at + 14, 4);
    const std::uint32_t packed = le(zip, at + 18, 4);
    const std::uint32_t size = le(zip, at + 22, 4);
    const std::uint32_t name_len = le(zip, at + 26, 2);
    const std::uint32_t extra_len = le(zip, at + 28, 2);
    e.name = zip.substr(at + 30, name_len);
    const std::string body = zip.substr(at + 30 + name_len + extra_len, packed);
    // Method 0 is stored data and is taken as it is; any other method is treated as deflate.
    e.data = e.method == 0 ? body : inflate_raw(body, size);
    EXPECT_EQ(e.data.size(), size) << e.name;
    // The ZIP checksum covers the unpacked bytes, so it is computed after inflating.
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                    static_cast<uInt>(e.data.size())),
              crc)
        << e.name;
    entries.push_back(std::move(e));
    // The fixed part of a local header is 30 bytes. For the first entry that makes 30 + 8 for the
    // name + 0 extra + 46 of data, so the next header starts at 84.
    at += 30 + name_len + extra_len + packed;
  }
  // The central directory follows and agrees.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(le(zip, at, 4), 0x02014b50u);
    // Programs usually open entries through the central directory, so a wrong offset here would
    // break the file even though the walk above succeeded.
    EXPECT_EQ(le(zip, at + 42, 4), offsets[i]);
    const std::uint32_t name_len = le(zip, at + 28, 2);
    EXPECT_EQ(zip.substr(at + 46, name_len), entries[i].name);
    // A central record has 46 fixed bytes followed by the name, the extra field and the comment,
    // whose lengths are all needed to find the next record.
    at += 46 + name_len + le(zip, at + 30, 2) + le(zip, at + 32, 2);
  }
  // The end record must follow the last central record directly, and its total must match the
  // entries found.
  EXPECT_EQ(le(zip, at, 4), 0x06054b50u);
  EXPECT_EQ(le(zip, at + 10, 2), entries.size());
  return entries;
}

// The cells of the content document between the column declaration and the tail.
std::string sheet_body(const std::string& content) {
  // The column declaration is included and the closing table tag is not. If the declaration were
  // missing, substr would throw rather than return a misleading piece.
  const auto start = content.find("<table:table-column");
  const auto end = content.find("</table:table>");
  return content.substr(start, end - start);
}

TEST(CellNumber, FiguresReadAsNumbersAndEverythingElseStaysText) {
  // Parentheses and each leading minus flip the sign, so "(-5)" and "--5" both give 5. A percent
  // sign is dropped without dividing: "45%" is 45. Unicode minus and the no-break space count like
  // their plain forms. Trailing signs, exponents, dates and symbols without a digit stay text.
  const std::pair<std::string, std::optional<double>> cases[] = {
      {"$1,234.56", 1234.56},   {"(1,234.56)", -1234.56}, {"-$45", -45.0},
      {"45%", 45.0},            {"1 234", 1234.0},        {"--5", 5.0},
      {"(-5)", 5.0},            {"12.", 12.0},            {".5", 0.5},
      {"007", 7.0},             {"+3", 3.0},              {"\u22127", -7.0},
      {"1\u00A0000", 1000.0},   {"( 8 )", -8.0},          {"2024-03-31", std::nullopt},
      {"N/A", std::nullopt},    {"1e5", std::nullopt},    {"5-", std::nullopt},
      {"12.5.3", std::nullopt}, {"$", std::nullopt},      {"-", std::nullopt},
      {"\u2014", std::nullopt}, {"()", std::nullopt},     {"3+", std::nullopt},
      {".", std::nullopt},      {"Total", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_cell_number(text), expected) << text;
  }
  const auto negative_zero = parse_cell_number("(0)");
  ASSERT_TRUE(negative_zero.has_value());
  // -0.0 compares equal to 0.0, so only the sign bit shows that the parentheses were honoured.
  EXPECT_TRUE(std::signbit(*negative_zero));
}

TEST(CellNumber, ValuesAreWrittenShortestAndWithoutExponent) {
  // The last case needs all 17 digits, because a shorter text would read back as a different
  // double. Very large and very small values are spelled out in full.
  const std::pair<double, std::string> cases[] = {
      {1234.5, "1234.5"}, {-12.0, "-12"},        {0.05, "0.05"}, {1000000.0, "1000000"},
      {-0.0, "-0"},       {1e21, "1000000000000000000000"}, {1e-7, "0.0000001"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_cell_value(value), text) << text;
}

TEST(XmlSafeText, ControlCharactersOtherThanLineBreaksAreDropped) {
  // The zero byte is added as a char because a string literal converted to std::string would stop
  // at it. Tab, line feed and carriage return stay; the vertical tab, the zero and 0x1F go.
  EXPECT_EQ(xml_safe_text(std::string("a\tb\nc\rd\ve") + '\0' + "f\x1F"), "a\tb\nc\rdef");
  // Markup characters pass through unchanged, so this step does no escaping; that shows up only in
  // the content document.
  EXPECT_EQ(xml_safe_text("caf\u00e9 \u2014 <&>"), "caf\u00e9 \u2014 <&>");
}

// Markup in a cell or in the sheet's name, and line breaks and control characters in either, come
// back as written (less what XML cannot carry) from a reader of the document.
TEST(OdsContent, TextsAndTheSheetNameReadBackAsWritten) {
  const std::string name = std::string("Q1 & <Q2> \"a\" 'b'\nnext\x01");
  const std::vector<OdsRow> rows = {{{std::string("A&B <c> \"d\" 'e'\nf\x02")}, false}};
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(ods_content_xml(name, rows).c_str()));
  const auto table = doc.first_element_by_path("office:document-content/office:body/office:spreadsheet/table:table");
  // XML readers turn a literal line break inside an attribute into a space, so getting '\n' back
  // means that it was written as a character reference.
  EXPECT_STREQ(table.attribute("table:name").value(), "Q1 & <Q2> \"a\" 'b'\nnext");
  EXPECT_STREQ(table.child("table:table-row").child("table:table-cell").child_value("text:p"),
               "A&B <c> \"d\" 'e'\nf");
}

TEST(OdsContent, ColumnsCellsAndBoldFollowTheRows) {
  // The rows cover the edge cases: the widest has five cells and sets the column count, shorter
  // rows are not padded, a row without cells gets one empty cell, and a blank or all-space cell is
  // written empty without a style. Numeric cells keep the trimmed text as typed beside the parsed
  // value, so "(0)" is shown while the value is -0.
  const std::vector<OdsRow> rows = {
      {{"Account", "Amount"}, true},
      {{"a", "b", "c", "d", "e"}, false},
      {{}, false},
      {{"Total", "1,200.00", "", "   "}, true},
      {{" 42 ", "(0)", "R&D <x>"}, false},
  };
  const std::string body = sheet_body(ods_content_xml("Q1 & <Q2>", rows));
  EXPECT_EQ(
      body,
      R"(<table:table-column table:number-columns-repeated="5"/>)"
      R"(<table:table-row><table:table-cell office:value-type="string" table:style-name="bold"><text:p>Account</text:p></table:table-cell><table:table-cell office:value-type="string" table:style-name="bold"><text:p>Amount</text:p></table:table-cell></table:table-row>)"
      R"(<table:table-row><table:table-cell office:value-type="string"><text:p>a</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>b</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>c</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>d</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>e</text:p></table:table-cell></table:table-row>)"
      R"(<table:table-row><table:table-cell/></table:table-row>)"
      R"(<table:table-row><table:table-cell office:value-type="string" table:style-name="bold"><text:p>Total</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="1200" table:style-name="bold"><text:p>1,200.00</text:p></table:table-cell><table:table-cell/><table:table-cell/></table:table-row>)"
      R"(<table:table-row><table:table-cell office:value-type="float" office:value="42"><text:p>42</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="-0"><text:p>(0)</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>R&amp;D &lt;x&gt;</text:p></table:table-cell></table:table-row>)");
  // In the attribute only & and < are escaped here and > stays, whereas cell text above has &gt;
  // as well.
  EXPECT_NE(ods_content_xml("Q1 & <Q2>", rows).find(R"(<table:table table:name="Q1 &amp; &lt;Q2>">)"),
            std::string::npos);
}

TEST(OdsContent, NoRowsStillDeclaresOneColumn) {
  const std::string content = ods_content_xml("Report", {});
  // The repeat count must be a positive number in OpenDocument, so an empty sheet declares 1 and
  // not 0.
  EXPECT_EQ(sheet_body(content), R"(<table:table-column table:number-columns-repeated="1"/>)");
  EXPECT_TRUE(content.starts_with(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content)"));
  EXPECT_TRUE(content.ends_with(
      "</table:table></office:spreadsheet></office:body></office:document-content>"));
  EXPECT_EQ(content.find('\n'), std::string::npos);
}

TEST(OdsArchive, MimetypeIsStoredFirstAndTheDocumentsFollowDeflatedWithFixedTimes) {
  const std::vector<OdsRow> rows = {{{"Profit & Loss"}, true}, {{"Rent", "$1,500.00"}, false}};
  auto archive = build_ods("Report", rows);
  ASSERT_TRUE(archive.has_value()) << archive.error().message;
  // An office program recognises the type from the archive's first bytes.
  EXPECT_EQ(archive->substr(30, 8), "mimetype");
  // The data starts at 30 + 8 = 38 and is 46 characters long. It is readable there only because
  // the entry is stored uncompressed and has no extra field.
  EXPECT_EQ(archive->substr(38, 46), "application/vnd.oasis.opendocument.spreadsheet");

  const auto entries = unzip(*archive);
  ASSERT_EQ(entries.size(), 5u);
  const char* names[] = {"mimetype", "META-INF/manifest.xml", "content.xml", "styles.xml",
                         "meta.xml"};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, names[i]);
    // Method 8 is deflate; the type entry alone stays stored.
    EXPECT_EQ(entries[i].method, i == 0 ? 0 : 8) << names[i];
    // In the DOS date format, 0x0021 is year 0, month 1, day 1, meaning 1 January 1980. A constant
    // date and time keep the clock out of the file, so equal rows can give equal bytes.
    EXPECT_EQ(entries[i].date, 0x0021) << names[i];
    EXPECT_EQ(entries[i].time, 0) << names[i];
  }
  // These two sizes pin the manifest and the styles by length only, so editing either document
  // means updating its number here.
  EXPECT_EQ(entries[1].data.size(), 559u);
  EXPECT_EQ(entries[3].data.size(), 188u);
  EXPECT_EQ(entries[2].data, ods_content_xml("Report", rows));
  EXPECT_NE(entries[2].data.find(
                R"(<table:table-cell office:value-type="float" office:value="1500"><text:p>$1,500.00</text:p>)"),
            std::string::npos);
  EXPECT_NE(entries[4].data.find(std::string("<meta:generator>Velquorn ") + VELQUORN_VERSION +
                                 "</meta:generator>"),
            std::string::npos);
}

class ExportCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    register_export_commands(table_);
    table_.freeze();
  }
  // Commands are called by name with JSON arguments, so decoding the arguments is tested along
  // with the writing.
  test::Reply call(std::string_view name, json args) {
    return test::call_command(table_, states_, name, std::move(args));
  }
  test::TempDir dir_;
  app::StateRegistry states_;
  app::CommandTable table_;
};

TEST_F(ExportCommands, TwoExportsOfTheSameRowsAreByteEqualFiles) {
  // The second row has an unknown key and no "bold", and the third has no cells; all of them are
  // accepted, so "bold" is optional and extra keys are ignored.
  const json rows = json::array({{{"cells", {"Balance Sheet"}}, {"bold", true}},
                                 {{"cells", {"Cash", "(12.50)"}}, {"extra", 1}},
                                 {{"cells", json::array()}}});
  const fs::path a = dir_.path() / "a.ods";
  const fs::path b = dir_.path() / "b.ods";
  ASSERT_TRUE(call("write_ods_file", {{"path", a.string()}, {"sheetName", "Report"}, {"rows", rows}}).ok);
  ASSERT_TRUE(call("write_ods_file", {{"path", b.string()}, {"sheetName", "Report"}, {"rows", rows}}).ok);
  const std::string first = slurp(a);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, slurp(b));
  const auto entries = unzip(first);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_NE(entries[2].data.find(R"(office:value="-12.5")"), std::string::npos);
  // Nothing but the two chosen files is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2);
}

// The exported file opens as a spreadsheet for a reader of outside workbooks (its own ZIP and XML
// reading): figures as numbers, text as text, in their places.
TEST_F(ExportCommands, AnExportOpensAsASpreadsheet) {
  const json rows = json::array({{{"cells", {"Account", "Amount"}}, {"bold", true}},
                                 {{"cells", {"Cash", "(12.50)"}}},
                                 {{"cells", {"Rent & R\u00e9parations", "$1,500.00"}}}});
  const fs::path p = dir_.path() / "report.ods";
  ASSERT_TRUE(call("write_ods_file", {{"path", p.string()}, {"sheetName", "Report"}, {"rows", rows}}).ok);
  const std::string bytes = slurp(p);
  EXPECT_EQ(spreadsheet::detect_format(bytes), spreadsheet::Format::Ods);
  const auto sheet = spreadsheet::read_first_sheet(bytes);
  ASSERT_TRUE(sheet) << sheet.error().message;
  ASSERT_EQ(sheet->width(), 2u);
  // Three rows of two columns lie row by row, so row r and column c are at r * 2 + c: the amounts
  // are at 3 and 5.
  ASSERT_EQ(sheet->cells.size(), 6u);
  const auto& cells = sheet->cells;
  EXPECT_EQ(cells[0].text, "Account");
  EXPECT_EQ(cells[2].text, "Cash");
  EXPECT_EQ(cells[4].text, "Rent & R\u00e9parations");
  for (const auto& [at, value] : {std::pair{3, -12.5}, std::pair{5, 1500.0}}) {
    const auto& cell = cells[static_cast<std::size_t>(at)];
    // A whole figure such as 1500 may be classed as an integer or a float, so either kind passes
    // and the values are compared as doubles.
    ASSERT_TRUE(cell.kind == spreadsheet::CellKind::Float || cell.kind == spreadsheet::CellKind::Integer)
        << at;
    EXPECT_EQ(cell.kind == spreadsheet::CellKind::Float ? cell.number : double(cell.integer), value);
  }
}

TEST_F(ExportCommands, TextIsWrittenExactlyAndReplacesAnEarlierFileWhole) {
  const fs::path p = dir_.path() / "report.csv";
  {
    // The earlier file is far longer than the new text, so a write that did not replace it whole
    // would leave a tail of x characters.
    std::ofstream(p, std::ios::binary) << std::string(5000, 'x');
  }
  const std::string csv = "Name,Amount\r\n\"A, B\",\"1,200.00\"\ncaf\u00e9\n";
  const auto r = call("write_text_file", {{"path", p.string()}, {"content", csv}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(slurp(p), csv);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(ExportCommands, AFailedWriteLeavesTheEarlierFileAsItWas) {
  // A missing folder: the reason in the program's words, and nothing created.
  const fs::path missing = dir_.path() / "no-such-folder" / "x.csv";
  const auto r = call("write_text_file", {{"path", missing.string()}, {"content", "a"}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.text, "Failed to write file: The file or folder does not exist");
  EXPECT_FALSE(fs::exists(missing.parent_path()));

  // A write that fails part way (here the file-size limit, which binds root too): the file already
  // there keeps its contents. Written in place, opening it would have emptied it first.
  const fs::path kept = dir_.path() / "kept.csv";
  std::ofstream(kept, std::ios::binary) << "earlier export";
  // Going over the file-size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, the write fails with an error that the command can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards without special rights. 64 bytes is well below the 5000 to be written.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The reply is only stored here and is checked after the limit and the handler are restored; a
  // failing assertion returns at once and would otherwise leave later tests running under the
  // limit.
  const auto refused = call("write_text_file", {{"path", kept.string()}, {"content", std::string(5000, 'y')}});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "Failed to write file: The file is too large");
  EXPECT_EQ(slurp(kept), "earlier export");
  // The unfinished new file is not left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(ExportCommands, RowsThatDoNotDecodeAreRefusedAndNothingIsWritten) {
  const fs::path p = dir_.path() / "bad.ods";
  // In order: a number among the cells, "bold" as a number, no "cells" at all, a row that is a
  // string, and an object where the array of rows belongs. Unlike "bold", "cells" cannot be left
  // out.
  const json bad_rows[] = {
      json::array({{{"cells", {"a", 5}}}}),
      json::array({{{"cells", {"a"}}, {"bold", 1}}}),
      json::array({{{"bold", true}}}),
      json::array({"not a row"}),
      json::object(),
  };
  for (const auto& rows : bad_rows) {
    const auto r = call("write_ods_file", {{"path", p.string()}, {"sheetName", "Report"}, {"rows", rows}});
    EXPECT_FALSE(r.ok) << rows.dump();
    EXPECT_FALSE(fs::exists(p)) << rows.dump();
  }
  // Missing content and content that is not a string are both refused before any file appears.
  EXPECT_FALSE(call("write_text_file", {{"path", p.string()}}).ok);
  EXPECT_FALSE(call("write_text_file", {{"path", p.string()}, {"content", 3}}).ok);
  EXPECT_FALSE(fs::exists(p));
}

}  // namespace
}  // namespace velquorn::export_commands
