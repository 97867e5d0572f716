// A workbook's sheet read a row at a time: the cells each kind of row gives, what the reader
// passes over (comments, CDATA, other elements), and the cell limit stopping the reading where it
// is reached, so what comes after (even a broken row) is never read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/zip_writer.h"
#include "readers/spreadsheet_reader.h"

namespace velquorn::test {
namespace {

using spreadsheet::CellKind;

// A workbook whose first sheet's data is `sheet_data` (the children of <sheetData>), with
// `strings` as its shared strings when given.
std::string workbook(const std::string& sheet_data, const std::string& strings = "",
                     const std::string& sheet_prefix = "") {
  // An empty prefix leaves the tags bare under a default namespace. "x" turns `p` into "x:" and
  // `ns` into "xmlns:x", and the caller must then write its own rows and cells with the same
  // prefix.
  const std::string p = sheet_prefix.empty() ? "" : sheet_prefix + ":";
  const std::string ns = sheet_prefix.empty() ? "xmlns" : "xmlns:" + sheet_prefix;
  // The declared dimension is A1:C3 whatever `sheet_data` holds. The cases expect widths of 1 or
  // 2, so a reader that took its width from this element would fail them.
  const std::string sheet = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<{0}worksheet {1}=\"http://schemas.openxmlformats.org/"
      "spreadsheetml/2006/main\"><{0}dimension ref=\"A1:C3\"/><{0}sheetData>{2}</{0}sheetData></{0}worksheet>",
      p, ns, sheet_data);
  const std::string book =
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
      "name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  const std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" Type=\"worksheet\"/></Relationships>";
  const std::string sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + strings + "</sst>";
  std::vector<zip::Entry> entries = {{"[Content_Types].xml", "<Types/>"},
                                     {"xl/workbook.xml", book},
                                     {"xl/_rels/workbook.xml.rels", rels},
                                     {"xl/worksheets/sheet1.xml", sheet}};
  if (!strings.empty()) entries.push_back({"xl/sharedStrings.xml", sst});
  auto archive = zip::write_archive(entries);
  // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
  // function that returns a string. After a failure the caller gets empty bytes and goes on.
  EXPECT_TRUE(archive) << archive.error().message;
  return archive.value_or("");
}

// The used range's cells as texts: a text cell's text, a number's value, "-" for an empty cell.
std::vector<std::string> texts(const spreadsheet::CellRange& range) {
  // The range keeps its cells in one flat list, row after row: a sheet two wide with 1 and 2 above
  // a lone 3 comes out as 1, 2, 3, "-".
  std::vector<std::string> out;
  for (const auto& c : range.cells) {
    // Kinds other than these three become "?", which no case expects, so a cell read as the wrong
    // kind shows up as a mismatch. A text cell holding "-" would look the same as an empty one.
    if (c.kind == CellKind::Text) out.push_back(c.text);
    else if (c.kind == CellKind::Float) out.push_back(fmt::format("{}", c.number));
    else if (c.kind == CellKind::Empty) out.push_back("-");
    else out.push_back("?");
  }
  return out;
}

// Each value tells its place: row(3, 2) gives A3 = 30 and B3 = 31. The column is a single letter
// counted from A, so `cells` must not pass 26, and values stay distinct between rows only up to 10
// cells.
std::string row(int r, int cells) {
  std::string out = fmt::format("<row r=\"{}\">", r);
  for (int c = 0; c < cells; ++c) out += fmt::format("<c r=\"{}{}\"><v>{}</v></c>", char('A' + c), r, r * 10 + c);
  return out + "</row>";
}

TEST(SheetRows, EachKindOfRowGivesItsCells) {
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::string> cells;
    // Needed beside the flat list, since four cells alone could be two rows of two or four rows of
    // one.
    std::size_t width;
  };
  // Shared strings are counted from 0, so index 1 is the second one, its two runs joined. In the
  // comment case row 3 carries its own number, so the place of row 2 is filled with "-"; had the
  // commented row been read, "9" would stand there. The CDATA text comes back with its row tags as
  // plain characters.
  const Case cases[] = {
      {"numbers, shared and inline strings",
       workbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>in line</t></is></c></row>"
                "<row r=\"2\"><c r=\"A2\"><v>2.5</v></c><c r=\"B2\" t=\"s\"><v>0</v></c></row>",
                "<si><t>first</t></si><si><r><t>sec</t></r><r><t>ond</t></r></si>"),
       {"second", "in line", "2.5", "first"},
       2},
      {"a prefixed sheet", workbook("<x:row r=\"1\"><x:c r=\"A1\"><x:v>7</x:v></x:c></x:row>", "", "x"), {"7"}, 1},
      {"rows without numbers follow the last",
       workbook("<row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row>"), {"1", "2", "3", "-"}, 2},
      {"an empty row and a gap keep their places",
       workbook(row(1, 1) + "<row r=\"2\"/>" + row(3, 1)), {"10", "-", "30"}, 1},
      {"comments and CDATA holding rows are passed over",
       workbook(row(1, 1) + "<!-- <row r=\"2\"><c r=\"A2\"><v>9</v></c></row> -->" +
                "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t><![CDATA[<row>x</row>]]></t></is></c></row>"),
       {"10", "-", "<row>x</row>"},
       1},
      {"elements named like rows are not rows",
       workbook(row(1, 2) + "<rowBreaks><brk id=\"1\"/></rowBreaks>"), {"10", "11"}, 2},
  };
  for (const auto& c : cases) {
    // Adds the label to failure messages, which otherwise would not tell the cases apart. A
    // failing ASSERT leaves the whole test, so the cases after it are not run.
    SCOPED_TRACE(c.label);
    auto range = spreadsheet::read_first_sheet(c.bytes);
    ASSERT_TRUE(range) << range.error().message;
    EXPECT_EQ(range->width(), c.width);
    EXPECT_EQ(texts(*range), c.cells);
  }
}

TEST(SheetRows, TheCellLimitStopsTheReadingWhereItIsReached) {
  spreadsheet::Limits limits;
  // Two full rows of three cells reach this exactly, so the third row is what passes it. `over`
  // below spells out the same 6 and must change with it.
  limits.max_cells = 6;
  const std::string broken = "<row r=\"9\"><c r=\"A9\"><v>1</c></row>";
  const std::string over = "The worksheet has more than 6 cells.";
  // The worksheet part itself ending inside a row, with no closing tags after it.
  const auto cut_short = [](const std::string& sheet_data) {
    const std::string sheet = "<worksheet><sheetData>" + sheet_data;
    // There is no content types part here; the sheet is found through the workbook's rId1 and the
    // relationship leading from it to worksheets/sheet1.xml.
    const zip::Entry entries[] = {
        {"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet}};
    return zip::write_archive(entries).value_or("");
  };
  std::string many_rows;
  for (int r = 1; r <= 5000; ++r) many_rows += row(r, 3);
  const std::string not_xml = "the part xl/worksheets/sheet1.xml is not well-formed XML";
  struct Case {
    const char* label;
    std::string bytes;
    std::string refusal;  // empty when the sheet is read
    bool explained;
  };
  // What comes first decides the refusal. After nine cells the broken or cut row goes unnoticed
  // and the limit's message is given; after three cells the reading still goes on, meets the break
  // and reports the XML instead.
  const Case cases[] = {
      {"at the limit", workbook(row(1, 3) + row(2, 3)), "", false},
      {"beyond it", workbook(row(1, 3) + row(2, 3) + row(3, 3)), over, true},
      // Once the limit is reached nothing after it is read, so a broken row there changes nothing.
      {"beyond it, a broken row after", workbook(row(1, 3) + row(2, 3) + row(3, 3) + broken), over, true},
      {"beyond it, a cut row after", cut_short(row(1, 3) + row(2, 3) + row(3, 3) + "<row r=\"4\"><c>"), over, true},
      {"beyond it, thousands of rows after", workbook(many_rows), over, true},
      {"a broken row within it", workbook(row(1, 3) + broken), not_xml, false},
      {"a sheet cut inside a row", cut_short(row(1, 3) + "<row r=\"2\"><c r=\"A2\"><v>1</v>"), not_xml, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string& bytes = c.bytes;
    auto range = spreadsheet::read_first_sheet(bytes, limits);
    // An empty refusal marks a case that must read. The `continue` below keeps it from reaching
    // the checks on error(), which only a failed result has.
    if (c.refusal.empty()) {
      ASSERT_TRUE(range) << range.error().message;
      EXPECT_EQ(range->cells.size(), 6u);
      continue;
    }
    ASSERT_FALSE(range);
    EXPECT_EQ(range.error().message, c.refusal);
    EXPECT_EQ(range.error().explained, c.explained);
  }
}

// An ODS workbook whose content.xml holds `tables` (the children of <office:spreadsheet>), or
// `content` as it stands when given.
std::string ods(const std::string& tables, const std::string& content = "") {
  // `content` wins whenever it is not empty, and `tables` is then ignored. With both empty, a full
  // document around an empty spreadsheet is built, which the case with no table relies on.
  const std::string text =
      !content.empty()
          ? content
          : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:automatic-styles/>"
            "<office:body><office:spreadsheet>" +
                tables + "</office:spreadsheet></office:body></office:document-content>";
  const zip::Entry entries[] = {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", text}};
  auto archive = zip::write_archive(entries);
  EXPECT_TRUE(archive) << archive.error().message;
  return archive.value_or("");
}

std::string ods_table(const std::string& rows, const char* name = "S") {
  return fmt::format("<table:table table:name=\"{}\">{}</table:table>", name, rows);
}

// Row `r` of an ODS sheet: `cells` numbers.
std::string ods_row(int r, int cells) {
  // The row is written without a number, so `r` only shapes the values: ods_row(6, 1) holds 60
  // wherever it stands, and its place comes from the rows before it.
  std::string out = "<table:table-row>";
  for (int c = 0; c < cells; ++c)
    out += fmt::format("<table:table-cell office:value-type=\"float\" office:value=\"{}\"><text:p>{}</text:p></table:table-cell>",
                       r * 10 + c, r * 10 + c);
  return out + "</table:table-row>";
}

std::string ods_text_cell(const std::string& paragraphs, const std::string& attributes = "") {
  // `attributes` goes straight after the tag name, so it must bring its own leading space. No
  // value type is written, and the cases expect such a cell to read as text, taken from its
  // paragraphs.
  return "<table:table-cell" + attributes + ">" + paragraphs + "</table:table-cell>";
}

TEST(OdsRows, EachKindOfRowGivesItsCells) {
  const std::string empty_row = "<table:table-row><table:table-cell/></table:table-row>";
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::string> cells;
    std::size_t width;
  };
  // In the repeat case two rows of two x cells give 4 texts, three empty rows at width 2 give 6
  // dashes, and 60 with its empty neighbour makes 12; the last 1048570 empty rows add nothing. The
  // second table's unclosed row would break the XML, so the reading must end with the first table.
  // A commented row leaves no gap here: 30 directly follows 10, since places are counted.
  const Case cases[] = {
      {"numbers and texts",
       ods(ods_table(ods_row(1, 2) + "<table:table-row>" + ods_text_cell("<text:p>a<text:s text:c=\"2\"/>b</text:p>") +
                     ods_text_cell("<text:p>one</text:p><text:p>two</text:p>") + "</table:table-row>")),
       {"10", "11", "a  b", "one\ntwo"},
       2},
      {"repeated rows and cells are expanded, empty ones only move the place",
       ods(ods_table("<table:table-row table:number-rows-repeated=\"2\">" +
                     ods_text_cell("<text:p>x</text:p>", " table:number-columns-repeated=\"2\"") +
                     "</table:table-row><table:table-row table:number-rows-repeated=\"3\"><table:table-cell/></table:table-row>" +
                     ods_row(6, 1) + "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell/></table:table-row>")),
       {"x", "x", "x", "x", "-", "-", "-", "-", "-", "-", "60", "-"},
       2},
      {"rows inside groups and header rows count in their places",
       ods(ods_table("<table:table-header-rows>" + ods_row(1, 1) + "</table:table-header-rows><table:table-row-group>" +
                     empty_row + ods_row(3, 1) + "</table:table-row-group>")),
       {"10", "-", "30"},
       1},
      {"only the first table is the sheet",
       ods(ods_table(ods_row(1, 1)) + ods_table(ods_row(2, 3) + "<table:table-row><table:table-cell>", "T")),
       {"10"},
       1},
      {"a table inside a cell stays in its row",
       ods(ods_table("<table:table-row><table:table-cell><table:table>" + ods_row(8, 2) +
                     "</table:table><text:p>outer</text:p></table:table-cell></table:table-row>" + ods_row(2, 1))),
       {"outer", "20"},
       1},
      {"comments holding rows are passed over",
       ods(ods_table(ods_row(1, 1) + "<!-- " + ods_row(2, 1) + " -->" + ods_row(3, 1))), {"10", "30"}, 1},
      {"an empty first table", ods("<table:table table:name=\"S\"/>" + ods_table(ods_row(1, 1))), {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto range = spreadsheet::read_first_sheet(c.bytes);
    ASSERT_TRUE(range) << range.error().message;
    // An empty first table must give width 0 and no cells, not the rows of the table after it.
    EXPECT_EQ(range->width(), c.width);
    EXPECT_EQ(texts(*range), c.cells);
  }
}

TEST(OdsRows, BrokenOrCutSheetsAndTheCellLimitAreRefusedInOurWords) {
  spreadsheet::Limits limits;
  limits.max_cells = 6;
  const std::string broken = "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"></table:table-row>";
  const std::string over = "The worksheet has more than 6 cells.";
  const std::string not_xml = "the part content.xml is not well-formed XML";
  // Declares the prefixes and opens everything down to the table, so the text is sound up to the
  // point where it is cut.
  const std::string head =
      "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\"><office:body>"
      "<office:spreadsheet><table:table table:name=\"S\">";
  // content.xml itself ending after `rows`, with no closing tags after them.
  const auto cut_short = [&](const std::string& rows) { return ods("", head + rows); };
  std::string many_rows;
  for (int r = 1; r <= 5000; ++r) many_rows += ods_row(r, 3);
  struct Case {
    const char* label;
    std::string bytes;
    std::string refusal;  // empty when the sheet is read
    bool explained;
  };
  // The repeated row stands for 4000000000 cells, far too many to set aside, so the limit has to
  // act on the count and not after expanding. A sheet cut between rows is refused although each of
  // its rows is complete, because the closing tags are missing.
  const Case cases[] = {
      {"at the limit", ods(ods_table(ods_row(1, 3) + ods_row(2, 3))), "", false},
      {"beyond it", ods(ods_table(ods_row(1, 3) + ods_row(2, 3) + ods_row(3, 3))), over, true},
      {"beyond it by a repeated row",
       ods(ods_table("<table:table-row table:number-rows-repeated=\"4000000000\">" + ods_text_cell("<text:p>x</text:p>") +
                     "</table:table-row>")),
       over, true},
      // Once the limit is reached nothing after it is read, so a broken row there changes nothing.
      {"beyond it, a broken row after", ods(ods_table(ods_row(1, 3) + ods_row(2, 3) + ods_row(3, 3) + broken)), over, true},
      {"beyond it, a cut row after", cut_short(ods_row(1, 3) + ods_row(2, 3) + ods_row(3, 3) + "<table:table-row><table:ta"),
       over, true},
      {"beyond it, thousands of rows after", ods(ods_table(many_rows)), over, true},
      {"a broken row within it", ods(ods_table(ods_row(1, 3) + broken)), not_xml, false},
      {"a sheet cut inside a row", cut_short(ods_row(1, 3) + "<table:table-row><table:table-cell>"), not_xml, false},
      {"a sheet cut between rows", cut_short(ods_row(1, 3)), not_xml, false},
      {"a sheet cut inside a tag", cut_short(ods_row(1, 3) + "<table:table-row table:style-na"), not_xml, false},
      {"no table", ods(""), "the workbook has no sheet", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto range = spreadsheet::read_first_sheet(c.bytes, limits);
    if (c.refusal.empty()) {
      ASSERT_TRUE(range) << range.error().message;
      EXPECT_EQ(range->cells.size(), 6u);
      continue;
    }
    ASSERT_FALSE(range);
    EXPECT_EQ(range.error().message, c.refusal);
    EXPECT_EQ(range.error().explained, c.explained);
  }
}

}  // namespace
}  // namespace velquorn::test
