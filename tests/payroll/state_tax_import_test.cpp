// Tax table files: the templates, the CSV readers and their value readers, the store step, the
// forgiving base64 of outside files, the committed workbooks in each format, PDFs made by the
// program's own writer, and the caps on outside files.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <zip.h>

#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "common/base64.h"
#include "common/number_text.h"
#include "payroll/payroll_fixture.h"
#include "services/documents/pdf_service.h"
#include "services/payroll/state_tax_import.h"
#include "support/test_paths.h"

namespace velquorn::test {
namespace {

namespace sti = state_tax_import;
using models::ParsedTaxTableFile;
using spreadsheet::CellKind;

// The whole file is read in binary mode, since a newline translation would damage the packed
// workbooks. A file that cannot be opened marks the test as failed but still returns an empty
// string, because an EXPECT does not leave the function. The test then runs on with no bytes.
std::string fixture(std::string_view name) {
  std::ifstream in(fmt::format("{}/tax_tables/{}", test_data_dir(), name), std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

json base64_of(std::string_view bytes) { return base64::encode(bytes); }

// A PDF of the given lines, one page each "\f"-separated group, drawn by the document writer.
std::string pdf_of(const std::vector<std::string>& pages) {
  // Each element of pages becomes one page, and the line breaks inside an element become separate
  // lines of text on it.
  auto ctx = pdf_service::new_document("Tax table");
  for (std::size_t p = 0; p < pages.size(); ++p) {
    // The new document is drawn on straight away for the first element, so a page is added only
    // from the second element on.
    if (p > 0) pdf_service::new_page(ctx);
    float y = 270;
    std::size_t start = 0;
    const std::string& text = pages[p];
    // The test is <= and not <, so an empty page text still draws one empty line. For "" the
    // search finds nothing, end becomes 0, an empty string is drawn, and start becomes 1, which
    // ends the loop.
    while (start <= text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      pdf_service::draw_text(pdf_service::current_layer(ctx), text.substr(start, end - start), 10,
                             20, y, ctx.font);
      y -= 6;
      start = end + 1;
    }
  }
  // The context is given up to the writer here, so nothing may be drawn on it afterwards. The
  // check below must be an EXPECT, because an ASSERT cannot be used in a function that returns a
  // value.
  auto bytes = pdf_service::finish_document(std::move(ctx));
  EXPECT_TRUE(bytes) << bytes.error().message;
  return bytes.value_or("");
}

// A ZIP archive of the given parts, stored or deflated by libzip.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& parts) {
  // The archive is built wholly in memory: libzip writes into a growable buffer source, which is
  // then opened again and read back as a string. The libzip results are not tested here, so a
  // failure shows up only in the test that uses the bytes.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  // Opening an archive from a source hands that source over, and closing the archive drops it. The
  // extra reference taken here keeps the buffer alive so that the finished bytes can still be read
  // after zip_close.
  zip_source_keep(out);
  zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  for (const auto& [name, data] : parts) {
    // The last argument 0 tells libzip not to free the data, and it does not copy it either. The
    // bytes are read only when the archive is closed, so parts must stay unchanged until then. The
    // loop binds by reference for this reason, as a copy made per round would be gone too early.
    zip_source_t* src = zip_source_buffer(archive, data.data(), data.size(), 0);
    zip_file_add(archive, name.c_str(), src, ZIP_FL_OVERWRITE);
  }
  // Only this call compresses the parts and writes the archive into the buffer, so it has to come
  // before the size is asked for.
  zip_close(archive);
  zip_source_open(out);
  // The size is found by moving to the end and asking for the position. The second seek goes back
  // to the start, without which the read would begin at the end and return nothing.
  zip_source_seek(out, 0, SEEK_END);
  const auto size = zip_source_tell(out);
  zip_source_seek(out, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  // This drops the extra reference taken above, the last one still held after the archive was
  // closed.
  zip_source_free(out);
  zip_error_fini(&error);
  return bytes;
}

// Tests that call commands or look into the database use this fixture. Those that only call the
// reader functions are plain TESTs and do without it.
class TaxTableFiles : public PayrollTest {};

// The byte counts pin the template texts, so an edit to a template that changes its length has to
// change the number here as well. The kind word is read without regard to case, as "Bracketed" and
// "NO_TAX" show, and both an empty word and the unknown "graduated" end at the flat rate template.
TEST(TaxTableTemplates, EachKindHasItsTemplateAndOtherWordsGetTheFlatOne) {
  struct Case {
    const char* word;
    std::size_t bytes;
    const char* first_line;
  };
  for (const Case& c : {Case{"Bracketed", 304, "# Bracketed tax table template"},
                        Case{"NO_TAX", 53, "# This state has no income tax"},
                        Case{"federal_percentage", 122, "# Federal percentage tax table"},
                        Case{"flat_rate", 107, "# Flat rate tax table template"},
                        Case{"", 107, "# Flat rate tax table template"},
                        Case{"graduated", 107, "# Flat rate tax table template"}}) {
    const auto text = sti::select_tax_table_template(models::parse_state_tax_type(c.word));
    EXPECT_EQ(text.size(), c.bytes) << c.word;
    EXPECT_TRUE(text.starts_with(c.first_line)) << c.word;
    EXPECT_FALSE(text.ends_with("\n")) << c.word;
  }
}

// The same text goes through both readers, because a column decides whether a number is a rate or
// an amount, not the way it is written.
TEST(TaxTableValues, RatesAndAmountsAsWritten) {
  struct Case {
    const char* text;
    std::optional<double> rate;
    std::optional<double> amount;
  };
  // For a rate the size of the number decides: above 1 it is divided by 100, so "12.5" gives 0.125
  // and "$40000" gives 400, while "0.05" stays as it is. The rate reader does not limit its result
  // to 1. The amount reader keeps the number as written, minus sign included. Text that is no
  // number, such as "1.2.3", gives no value rather than 0.
  for (const Case& c : {Case{"5%", 0.05, 5}, Case{"5", 0.05, 5}, Case{"0.05", 0.05, 0.05},
                        Case{"1", 1, 1}, Case{"1%", 1, 1}, Case{"12.5", 0.125, 12.5},
                        Case{"n/a", std::nullopt, std::nullopt}, Case{"", std::nullopt, std::nullopt},
                        Case{"$40000", 400, 40000}, Case{"-7.5", 0.075, -7.5},
                        Case{"1.2.3", std::nullopt, std::nullopt}}) {
    EXPECT_EQ(sti::parse_rate_value(c.text), c.rate) << c.text;
    EXPECT_EQ(number_text::parse_amount_text(c.text), c.amount) << c.text;
  }
}

TEST(TaxTableCsv, KindsRowsAndMessages) {
  struct Case {
    std::string content;
    // The kind stays unset only for content without a single usable line. A header alone is enough
    // to choose one.
    std::optional<models::StateTaxType> kind;
    std::size_t rows;
    std::optional<double> flat_rate;
    std::optional<double> deduction;
    // Errors and warnings are kept apart because the store step refuses a record with errors,
    // while warnings are passed along with the result.
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
  };
  using models::StateTaxType;
  const std::vector<std::string> none;
  // A file of comments alone counts as empty. A bracket header without rows is only a warning, but
  // a flat rate file without a rate is an error. In the second bracket case the blank line and the
  // "Total" line, which has no rate, are passed over, so four lines below the header give two
  // rows. Windows line ends and a last line without a line break are read as well.
  const std::vector<Case> cases = {
      {"", std::nullopt, 0, {}, {}, {"Empty file"}, none},
      {"# only a comment\n", std::nullopt, 0, {}, {}, {"Empty file"}, none},
      {"Over,But not over,Rate", StateTaxType::Bracketed, 0, {}, {}, none,
       {"No bracket rows found in CSV"}},
      {"filing_status,min_income,rate", StateTaxType::FlatRate, 0, {}, {},
       {"Could not detect flat rate from CSV"}, none},
      {"filing_status,min_income,max_income,base_tax,rate\r\nsingle,0,10000,0,0.02\r\n",
       StateTaxType::Bracketed, 1, {}, {}, none, none},
      {"Over,But not over,Base,Rate %\n0,10000,0,2%\n\n10000,,200,4\nTotal,,,,\n",
       StateTaxType::Bracketed, 2, {}, {}, none, none},
      {"State,Rate,Deduction\nXY,4%,3360", StateTaxType::FlatRate, 0, 0.04, 3360, none, none},
      {"Rate,Deduction\n150,2000", StateTaxType::FlatRate, 0, {}, 150,
       {"Could not detect flat rate from CSV"}, none},
      {"type,value\nflat_rate,0.04\nstandard_deduction,3360", StateTaxType::FlatRate, 0, 0.04, {},
       none, none},
      // The program's own templates, used as downloaded: the comment lines are passed over.
      {std::string(sti::select_tax_table_template(StateTaxType::Bracketed)),
       StateTaxType::Bracketed, 6, {}, {}, none, none},
      {std::string(sti::select_tax_table_template(StateTaxType::FederalPercentage)),
       StateTaxType::FlatRate, 0, 0.2, {}, none, none},
  };
  for (const Case& c : cases) {
    // The state code comes back in capitals and the year is the one passed in. Both hold even for
    // empty content, so the record can always be traced to its request.
    const ParsedTaxTableFile f = sti::parse_csv_text(c.content, "oh", 2025);
    SCOPED_TRACE(c.content);
    EXPECT_EQ(f.state_code, "OH");
    EXPECT_EQ(f.tax_year, 2025);
    EXPECT_EQ(f.tax_type, c.kind);
    EXPECT_EQ(f.rows.size(), c.rows);
    EXPECT_EQ(f.flat_rate, c.flat_rate);
    EXPECT_EQ(f.standard_deduction, c.deduction);
    EXPECT_EQ(f.errors, c.errors);
    EXPECT_EQ(f.warnings, c.warnings);
  }
}

// The columns are found by the words in the header, not by position: this file has no status
// column, so its first column is the lower bound. The line "single-ignored" has one field and no
// rate, and so gives no row.
TEST(TaxTableCsv, BracketRowsReadTheirColumnsByHeaderWords) {
  const auto f = sti::parse_csv_text(
      "Over,But not over,Base,Rate %\nsingle-ignored\n0,10000,0,2%\n40000,,1400,0.05\nTotal,,,,",
      "OH", 2026);
  // This has to stop the test when the count is wrong, since the lines below index into the rows.
  ASSERT_EQ(f.rows.size(), 2u);
  EXPECT_EQ(f.rows[0].min_income, 0);
  EXPECT_EQ(f.rows[0].max_income, 10000);
  EXPECT_EQ(f.rows[0].rate, 0.02);
  EXPECT_FALSE(f.rows[0].filing_status) << "no status column";
  // An empty upper bound means that the bracket has no upper limit. It must stay unset, as a 0
  // would read as a bracket that ends at nothing.
  EXPECT_EQ(f.rows[1].max_income, std::nullopt);
  EXPECT_EQ(f.rows[1].base_tax, 1400);
  // A column the header does not name leaves its field unset.
  EXPECT_FALSE(f.rows[1].plus_rate_on_excess);
}

// There are two levels of failure. A wrong file name or broken base64 fails the call itself, while
// bytes that arrive whole but cannot be read as a workbook give a successful call whose record
// lists the error.
TEST(TaxTableFileNames, EndingsChooseTheReaderAndOthersAreRefused) {
  // The ending is compared without regard to case. CSV content is taken as plain text, whereas the
  // workbook formats below expect base64.
  EXPECT_TRUE(sti::parse_tax_table_file("Rate\n4%", "rates.CSV", "oh", 2026));
  // The dot belongs to the ending, so a file named just "csv" is refused like any unknown format.
  for (const char* name : {"rates.txt", "a.cs", "csv"}) {
    auto r = sti::parse_tax_table_file("x", name, "oh", 2026);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().message, sti::kUnsupportedFormat);
  }
  // The "-" belongs to the URL form of base64, which this reader does not accept.
  auto bad = sti::parse_tax_table_file("QUJD-RA==", "rates.xlsx", "oh", 2026);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "Invalid file data: Invalid base64 character");
  // "QUJD" is sound base64 for the three bytes "ABC", so decoding succeeds and the fault is found
  // only when the workbook is opened.
  auto not_a_book = sti::parse_tax_table_file("QUJD", "rates.ods", "oh", 2026);
  ASSERT_TRUE(not_a_book);
  EXPECT_EQ(not_a_book->errors, std::vector<std::string>{std::string(sti::kCannotOpenWorkbook)});
}

// Line breaks may stand anywhere, even between two "=" signs, and blanks may stand at the ends,
// but a blank inside the text is refused. Padding may be missing.
TEST(TaxTableBase64, ForgivingDecoding) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  // Each character carries 6 bits and only whole bytes are kept. "QUI" has 18 bits, which gives
  // "AB" and drops 2. In "QUJDR" the fifth character has too few bits for a byte and is dropped
  // without an error. A "=" followed by more data is refused.
  for (const Case& c : {Case{"QUJD", "ABC"}, Case{"QUI=", "AB"}, Case{"QUI", "AB"},
                        Case{"  QUJD\r\nREVG\n", "ABCDEF"}, Case{"QUJDR", "ABC"},
                        Case{"", ""}, Case{"QU=\n=", "A"}, Case{"QU JD", std::nullopt},
                        Case{"QU-D", std::nullopt}, Case{"QU_D", std::nullopt},
                        Case{"Q=UJD", std::nullopt}, Case{"QUJD\xc3\xa9", std::nullopt}}) {
    auto r = sti::decode_base64_text(c.text);
    if (c.bytes) {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(*r, *c.bytes) << c.text;
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().message, "Invalid base64 character");
    }
  }
  // The size is known before anything is decoded.
  auto big = base64::decode_forgiving(std::string(32, 'A'), 23);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message, "File is too large");
  // 32 characters make 32 / 4 * 3 = 24 bytes, so a limit of 24 is still met and the limit of 23
  // above is not.
  EXPECT_TRUE(base64::decode_forgiving(std::string(32, 'A'), 24));
}

// The three files must give the same cells, so that everything after the sheet reader can ignore
// the format a table came in.
TEST(TaxTableWorkbooks, EachFormatReadsTheSameCells) {
  for (const char* ext : {"xlsx", "ods", "xls"}) {
    SCOPED_TRACE(ext);
    const std::string bytes = fixture(fmt::format("bracketed.{}", ext));
    auto range = spreadsheet::read_first_sheet(bytes);
    ASSERT_TRUE(range) << range.error().message;
    ASSERT_EQ(range->width(), 5u);
    // The cells lie in one flat list, row after row, so six rows of five make 30. Cell c of a row
    // is at row * 5 + c, and index 25 is the first cell of the sixth row.
    ASSERT_EQ(range->cells.size(), 30u) << "six rows, the empty one included; no second sheet";
    const auto line = [&](std::size_t row) {
      std::string out;
      for (std::size_t c = 0; c < 5; ++c)
        out += (c ? "," : "") + sti::cell_text(range->cells[row * 5 + c]);
      return out;
    };
    EXPECT_EQ(line(0), "Filing Status,Over,But Not Over,Base Tax,Rate");
    EXPECT_EQ(line(1), "single,0,10000,0,0.02");
    // The cell text is the number as the sheet holds it. The 4.5 becomes the rate 0.045 only
    // later, when the table reader handles the column.
    EXPECT_EQ(line(2), "single,10000.5,40000,200,4.5");
    EXPECT_EQ(line(3), ",,,,");
    // The comma lies inside one cell. A reader that turned the row into unquoted CSV would split
    // it and move the following cells one column to the right.
    EXPECT_EQ(range->cells[25].text, "Total, incl. credits");
    EXPECT_EQ(range->cells[26].kind, CellKind::DateTime) << "a date reads as an empty field";
    EXPECT_EQ(range->cells[27].kind, CellKind::Empty);
    // The older binary format keeps booleans as numbers 0 and 1 in its reader.
    EXPECT_EQ(sti::cell_text(range->cells[28]), std::string_view(ext) == "xls" ? "1" : "true");
  }
}

// This runs the whole path through the commands: base64 to bytes, bytes to cells, cells to a table
// record, and the record to JSON.
TEST_F(TaxTableFiles, WorkbooksGiveTheBracketAndFlatRecords) {
  for (const char* ext : {"xlsx", "ods", "xls"}) {
    SCOPED_TRACE(ext);
    const json b = ok("parse_state_tax_excel_bytes",
                      {{"bytesBase64", base64_of(fixture(fmt::format("bracketed.{}", ext)))},
                       {"stateCode", "mt"},
                       {"taxYear", 2026}});
    EXPECT_EQ(b["state_code"], "MT");
    EXPECT_EQ(b["tax_type"], "bracketed");
    EXPECT_EQ(b["errors"], json::array());
    // The last row's text "Total, incl. credits" stays one cell, so the boolean after it stays
    // in its own column (the base tax) and no format reads a rate from that row.
    ASSERT_EQ(b["rows"].size(), 3u) << b.dump();
    // The sheet's 4.5 has become 0.045 here. A value that is not set appears as null and its key
    // stays present.
    EXPECT_EQ(b["rows"][1],
              json({{"filing_status", "single"}, {"min_income", 10000.5}, {"max_income", 40000},
                    {"base_tax", 200}, {"rate", 0.045}, {"plus_rate_on_excess", nullptr}}));
    // The status is still written as in the sheet. It is turned into the stored form only when the
    // table is imported.
    EXPECT_EQ(b["rows"][2]["filing_status"], "Married Filing Jointly");

    const json f = ok("parse_state_tax_excel_bytes",
                      {{"bytesBase64", base64_of(fixture(fmt::format("flat.{}", ext)))},
                       {"stateCode", "XY"},
                       {"taxYear", 2026}});
    EXPECT_EQ(f["tax_type"], "flat_rate");
    EXPECT_EQ(f["flat_rate"], 0.0425);
    EXPECT_EQ(f["standard_deduction"], 3360);
  }
  // The same through the file command, base64 with line breaks as a mail program writes it.
  std::string text = base64::encode(fixture("bracketed.xlsx"));
  // A break goes in after every 76 characters. The step is 77 because the break just inserted
  // counts too: the first goes in at 76, the next line starts at 77, and its break belongs at 153.
  for (std::size_t at = 76; at < text.size(); at += 77) text.insert(at, "\n");
  const json via_file = ok("parse_state_tax_file", {{"content", text},
                                                    {"filename", "MT.XLSX"},
                                                    {"stateCode", "mt"},
                                                    {"taxYear", 2026}});
  EXPECT_EQ(via_file["rows"].size(), 3u);
}

// A one-sheet ODS workbook of these rows; a cell starting with "=" is a number cell of that value
// as written in the file, any other a text cell.
std::string ods_of(const std::vector<std::vector<std::string>>& rows) {
  // The cell texts go into the XML unescaped, so rows given to this helper must not contain
  // characters such as "<" or "&".
  std::string xml =
      R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet><table:table table:name="A">)";
  for (const auto& row : rows) {
    xml += "<table:table-row>";
    for (const auto& cell : row) {
      // Number cells take their value without the "=", and nothing checks it. That is how NaN and
      // INF get into a file, which a text cell could not show.
      if (cell.starts_with('='))
        xml += fmt::format(R"(<table:table-cell office:value-type="float" office:value="{}"/>)", cell.substr(1));
      else
        xml += fmt::format(R"(<table:table-cell office:value-type="string"><text:p>{}</text:p></table:table-cell>)", cell);
    }
    xml += "</table:table-row>";
  }
  xml += "</table:table></office:spreadsheet></office:body></office:document-content>";
  return zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", xml}});
}

// A rate a spreadsheet holds as a number no table can use is refused by the reader in words that
// quote it, and the refused record stores nothing: no silent table of 0 %.
TEST_F(TaxTableFiles, RatesThatAreNoRatesAreRefusedAndStoreNothing) {
  // Old tables of the state are removed first, so that the count of 0 after each refused import
  // proves that nothing was written.
  exec("DELETE FROM state_tax_tables WHERE state_code = 'OH'");
  const auto flat = [](std::string rate) {
    return ods_of({{"type", "value"}, {"flat_rate", rate}, {"standard_deduction", "=3360"}});
  };
  const auto bracketed = [](std::string rate) {
    return ods_of({{"filing_status", "min_income", "max_income", "base_tax", "rate"},
                   {"single", "=0", "=10000", "=0", "=0.02"},
                   {"single", "=10000", "=40000", "=200", rate},
                   {"single", "=40000", "", "=1400", "=0.05"}});
  };
  // The limit holds after the rate has been scaled: 250 becomes 2.5 and 150 becomes 1.5, both
  // above 1.
  const std::string tail = " is not a rate from 0 to 1 (0% to 100%), so the table was not read.";
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;  // empty: read, and the rate below
    std::optional<double> flat_rate = std::nullopt;
  };
  // For 1e308 only the beginning of the message is compared, since the number is written out in a
  // long row of digits. "4e-2" is a text cell, and it is refused although it could be read as
  // 0.04. The sound rate shows that files from this helper can be read, so the other cases fail
  // because of their rate.
  const std::vector<Case> cases = {
      {"a flat rate of 1e308", flat("=1e308"), "The flat rate \"1000000000"},
      {"a flat rate of NaN", flat("=NaN"), "The flat rate \"NaN\"" + tail},
      {"a flat rate of infinity", flat("=INF"), "The flat rate \"Infinity\"" + tail},
      {"a flat rate written with an exponent", flat("4e-2"), "The flat rate \"4e-2\"" + tail},
      {"a flat rate above 100%", flat("=250"), "The flat rate \"250\"" + tail},
      {"a sound flat rate", flat("=0.0425"), "", 0.0425},
      {"a bracket rate of 1e308", bracketed("=1e308"), "The rate on line 3 \"1000000000"},
      {"a bracket rate of NaN", bracketed("=NaN"), "The rate on line 3 \"NaN\"" + tail},
      {"a bracket rate above 100%", bracketed("=150"), "The rate on line 3 \"150\"" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const json parsed = ok("parse_state_tax_excel_bytes",
                           {{"bytesBase64", base64_of(c.bytes)}, {"stateCode", "OH"}, {"taxYear", 2026}});
    if (c.error.empty()) {
      EXPECT_EQ(parsed["errors"], json::array());
      EXPECT_EQ(parsed["flat_rate"], *c.flat_rate);
      continue;
    }
    // One bad rate gives one error and not a list of follow-up errors.
    ASSERT_EQ(parsed["errors"].size(), 1u) << parsed.dump();
    EXPECT_TRUE(parsed["errors"][0].get<std::string>().starts_with(c.error)) << parsed["errors"][0];
    EXPECT_TRUE(parsed["errors"][0].get<std::string>().ends_with(tail)) << parsed["errors"][0];
    // The record is handed on exactly as the reader returned it, so this also shows that the store
    // step respects the reader's errors. The command itself succeeds and reports the refusal in
    // its result.
    const json stored = ok("import_state_tax_table", {{"parsed", parsed}});
    EXPECT_EQ(stored["success"], false);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_tables WHERE state_code = 'OH'"), 0);
  }
}

TEST_F(TaxTableFiles, BadWorkbooksComeBackAsErrors) {
  // One filled cell in a row repeated 1,048,576 times is a tiny file that would unpack to over a
  // million cells, past the limit of 250,000.
  const std::string one_row_ods = zip_of(
      {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
       {"content.xml",
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet><table:table table:name="A"><table:table-row table:number-rows-repeated="1048576"><table:table-cell office:value-type="float" office:value="1"/></table:table-row></table:table></office:spreadsheet></office:body></office:document-content>)"}});
  // Empty repeats must not count toward the limit. Taken at its word this sheet has 1,048,576 *
  // 16,384 cells, over 17 billion, yet the expected answer is that it is empty.
  const std::string empty_ods = zip_of(
      {{"content.xml",
        R"(<office:document-content xmlns:office="o" xmlns:table="t"><office:body><office:spreadsheet><table:table><table:table-row table:number-rows-repeated="1048576"><table:table-cell table:number-columns-repeated="16384"/></table:table-row></table:table></office:spreadsheet></office:body></office:document-content>)"}});
  // 40 MiB of zero bytes pack down to very little, so the size of the archive says nothing about
  // the size of the part. The limit of 32 MiB has to be applied to the unpacked data.
  const std::string bomb = zip_of({{"xl/workbook.xml", std::string(std::size_t{40} << 20, '\0')}});
  // Only two cells are filled, but they are the opposite corners of the largest sheet. The limit
  // must therefore be applied to the rectangle they span and not to the number of cells in the
  // file.
  const std::string far_cell = zip_of(
      {{"xl/workbook.xml",
        R"(<workbook><sheets><sheet name="A" r:id="rId1" xmlns:r="r"/></sheets></workbook>)"},
       {"xl/_rels/workbook.xml.rels",
        R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
       {"xl/worksheets/sheet1.xml",
        R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row><row r="1048576"><c r="XFD1048576"><v>2</v></c></row></sheetData></worksheet>)"}});
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"no bytes", "", std::string(sti::kCannotOpenWorkbook)},
           {"a PDF", pdf_of({"Rate: 4%"}), std::string(sti::kCannotOpenWorkbook)},
           {"a repeated row past the cap", one_row_ods, "The worksheet has more than 250000 cells."},
           {"only empty repeats", empty_ods, "Empty worksheet"},
           {"a part inflating past the cap", bomb,
            "The part xl/workbook.xml is larger than 32 MiB once unpacked."},
           {"two far corners", far_cell, "The worksheet has more than 250000 cells."},
       }) {
    // Each of these is a successful call with one error in the record, so the page can show the
    // message like any other reading result.
    const json r = ok("parse_state_tax_excel_bytes",
                      {{"bytesBase64", base64_of(c.bytes)}, {"stateCode", "OH"}, {"taxYear", 2026}});
    EXPECT_EQ(r["errors"], json({c.error})) << c.what;
    EXPECT_EQ(r["warnings"], json::array()) << c.what;
  }
  // A list of numbers with 256 in it, which does not fit in a byte, fails the call itself. Only
  // the mention of the bytes argument is checked here, not the full wording.
  EXPECT_NE(refused("parse_state_tax_excel_bytes",
                    {{"bytesBase64", {1, 256}}, {"stateCode", "OH"}, {"taxYear", 2026}})
                .find("bytes"),
            std::string::npos);
}

TEST(TaxTablePdfText, PatternsFindRatesDeductionsAndRanges) {
  {
    // Each block starts with a new record, because the reader fills in the one it is given.
    ParsedTaxTableFile f;
    sti::read_pdf_text("Flat tax rate: 4.25%. Standard deduction: $2,500", f);
    EXPECT_EQ(f.tax_type, models::StateTaxType::FlatRate);
    EXPECT_EQ(f.flat_rate, 0.0425);
    EXPECT_EQ(f.standard_deduction, 2500);
    // The order of the warnings is part of the result: the length of the text first, then what was
    // found, and the advice to check the values last. The amount is shown without its thousands
    // comma.
    EXPECT_EQ(f.warnings,
              (std::vector<std::string>{
                  "Extracted 48 characters from PDF", "Detected flat rate: 4.25%",
                  "Detected standard deduction: $2500",
                  "PDF extraction is approximate. Please verify the extracted values before "
                  "importing."}));
  }
  {
    ParsedTaxTableFile f;
    // Of the four ranges two are kept. The one in the millions is left out, and so is "900 - 100",
    // whose upper end lies below its lower end. The two kept ranges use different words, "to" and
    // "but not over".
    sti::read_pdf_text(
        "Tax rate brackets: $0 to $10,000 2%, $10,000 but not over $40,000 4%, "
        "$2,000,000 to $3,000,000 5%, 900 - 100",
        f);
    EXPECT_EQ(f.tax_type, models::StateTaxType::Bracketed);
    ASSERT_EQ(f.rows.size(), 2u);
    EXPECT_EQ(f.rows[0].max_income, 10000);
    EXPECT_EQ(f.rows[0].rate, 0.02);
    EXPECT_EQ(f.rows[1].min_income, 10000);
    EXPECT_EQ(f.rows[1].rate, 0.04);
    // The text names no filing status, so the rows are given "single".
    EXPECT_EQ(f.rows[1].filing_status, "single");
    EXPECT_EQ(f.warnings[1], "Detected 2 potential tax brackets");
  }
  {
    ParsedTaxTableFile f;
    // The text offers three numbers. 50% and 0.0005 are both passed over and the reader goes on to
    // the third one instead of giving up at the first.
    sti::read_pdf_text("Withholding at 50% or a rate: 0.0005; see 0.1% note", f);
    EXPECT_EQ(f.flat_rate, 0.1) << "a value of 1 or less is a fraction already";
  }
  {
    ParsedTaxTableFile f;
    sti::read_pdf_text("Nothing useful here", f);
    EXPECT_FALSE(f.flat_rate);
    EXPECT_EQ(f.warnings.back(),
              "Could not automatically extract tax table data. Please review the PDF manually and "
              "use CSV import or manual entry.");
    EXPECT_EQ(f.warnings[1], "Could not detect tax rate from PDF");
  }
}

TEST_F(TaxTableFiles, PdfsFromTheDocumentWriter) {
  // The three strings are three pages, so the text of the whole document is searched and not just
  // the first page. The bracket case below puts its lines on one page instead.
  const json flat = ok("parse_state_tax_pdf_bytes",
                       {{"bytesBase64", base64_of(pdf_of({"Withholding", "Flat tax rate: 4.25%",
                                                    "Standard deduction: $2,500"}))},
                        {"stateCode", "co"},
                        {"taxYear", 2026}});
  EXPECT_EQ(flat["tax_type"], "flat_rate");
  EXPECT_EQ(flat["flat_rate"], 0.0425);
  EXPECT_EQ(flat["standard_deduction"], 2500);
  EXPECT_EQ(flat["errors"], json::array());

  const json bracketed = ok(
      "parse_state_tax_pdf_bytes",
      {{"bytesBase64", base64_of(pdf_of({"Tax brackets\n$0 to $10,000 2%\n$10,000 to $40,000 4%"}))},
       {"stateCode", "CO"},
       {"taxYear", 2026}});
  EXPECT_EQ(bracketed["tax_type"], "bracketed");
  EXPECT_EQ(bracketed["rows"].size(), 2u) << bracketed.dump();

  // This is a sound PDF whose page holds no text. It gets another message than the bytes below,
  // which start like a PDF but have no document behind them.
  const json empty = ok("parse_state_tax_pdf_bytes",
                        {{"bytesBase64", base64_of(pdf_of({""}))}, {"stateCode", "CO"}, {"taxYear", 2026}});
  EXPECT_EQ(empty["errors"],
            json({"PDF appears to be empty or contains only images (OCR not supported)"}));
  const json broken = ok("parse_state_tax_pdf_bytes",
                         {{"bytesBase64", base64_of("%PDF-1.4 nothing")}, {"stateCode", "CO"}, {"taxYear", 2026}});
  EXPECT_EQ(broken["errors"],
            json({"Could not extract text from PDF: the file is not a readable PDF document"}));
}

TEST_F(TaxTableFiles, ImportStoresTheTableAndNumbersBracketsPerStatus) {
  exec("DELETE FROM state_tax_tables WHERE state_code = 'OH'");
  // A null status leaves the key out altogether, which is a different input from an empty string,
  // and a missing rate does the same. Both forms are needed in the rows below.
  const auto row = [](json status, double min, std::optional<double> rate) {
    json r = {{"min_income", min}, {"base_tax", min / 100}};
    if (!status.is_null()) r["filing_status"] = status;
    if (rate) r["rate"] = *rate;
    return r;
  };
  json parsed = {{"state_code", "OH"},
                 {"tax_year", 2026},
                 {"tax_type", "bracketed"},
                 {"standard_deduction", 2400},
                 {"rows",
                  {row("Married Filing Jointly", 0, 0.01), row("MFS", 0, 0.02),
                   row("Head of Household", 0, 0.01), row("", 5000, 0.02), row(nullptr, 9000, 0.03),
                   row("Table C", 0, std::nullopt), row("Married", 0, 0.04)}},
                 {"errors", json::array()},
                 {"warnings", {"kept"}}};
  const json r = ok("import_state_tax_table", {{"parsed", parsed}});
  EXPECT_EQ(r["success"], true);
  // Seven rows are sent and six stored, as the "Table C" row has no rate.
  EXPECT_EQ(r["brackets_imported"], 6);
  EXPECT_EQ(r["warnings"], json({"kept"}));
  const auto id = r["table_id"].get<std::int64_t>();
  // A row with an empty or missing status takes the status of the row before it, so the rows at
  // 5000 and 9000 become brackets 2 and 3 of head_of_household. Known statuses are stored in lower
  // case with underscores. The order by id shows the brackets in the order they were written.
  EXPECT_EQ(text("SELECT group_concat(filing_status || ':' || bracket_order || ':' || threshold, ' ') "
                 "FROM (SELECT * FROM state_tax_brackets WHERE state_tax_table_id = ?1 ORDER BY id)",
                 id),
            "married_filing_jointly:1:0.0 mfs:1:0.0 head_of_household:1:0.0 "
            "head_of_household:2:5000.0 head_of_household:3:9000.0 married:1:0.0");
  // The file has one deduction for all, and it has to reach the column of this status too.
  EXPECT_EQ(real("SELECT standard_deduction_head_of_household FROM state_tax_tables WHERE id = ?1", id),
            2400);

  // A flat record over it keeps the id and the old brackets, and clears the notes.
  exec("UPDATE state_tax_tables SET notes = 'old', supplemental_rate = 0.05 WHERE state_code = 'OH'");
  // The record gives no tax_type, so it is stored as a flat rate table. State and year match the
  // table above, which is why the import changes that row and does not add one.
  const json flat = ok("import_state_tax_table",
                       {{"parsed", {{"state_code", "OH"}, {"tax_year", 2026}, {"flat_rate", 0.03},
                                    {"rows", json::array()}, {"errors", json::array()},
                                    {"warnings", json::array()}}}});
  EXPECT_EQ(flat["table_id"], id);
  EXPECT_EQ(flat["brackets_imported"], 0);
  // The IFNULL calls are needed because joining NULL with || would make the whole text NULL. The
  // deduction of 2400 is back to 0, since this record brings none.
  EXPECT_EQ(text("SELECT tax_type || '|' || IFNULL(notes, '-') || '|' || IFNULL(supplemental_rate, '-') "
                 "|| '|' || standard_deduction_single FROM state_tax_tables WHERE id = ?1",
                 id),
            "flat_rate|-|-|0.0");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_brackets WHERE state_tax_table_id = ?1", id), 6);

  // Rows without a rate would leave a table that withholds nothing: refused, the table and its
  // brackets kept. A flat record without its rate likewise.
  parsed["rows"] = {row("single", 0, std::nullopt)};
  const json rateless = ok("import_state_tax_table", {{"parsed", parsed}});
  EXPECT_EQ(rateless["success"], false);
  EXPECT_EQ(rateless["errors"], json({"The file gives no bracket with a rate, so no table was stored."}));
  const json no_flat_rate = ok("import_state_tax_table",
                               {{"parsed", {{"state_code", "OH"}, {"tax_year", 2026}, {"rows", json::array()},
                                            {"errors", json::array()}, {"warnings", json::array()}}}});
  EXPECT_EQ(no_flat_rate["errors"], json({"The file gives no flat rate, so no table was stored."}));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_brackets WHERE state_tax_table_id = ?1", id), 6);
  // The flat table from the import before is untouched by both refusals, kind and rate included.
  EXPECT_EQ(text("SELECT tax_type FROM state_tax_tables WHERE id = ?1", id), "flat_rate");
  EXPECT_EQ(real("SELECT flat_rate FROM state_tax_tables WHERE id = ?1", id), 0.03);
}

// A table of 100,000 brackets sent as the page sends it, one JSON text, is read and stored with
// work that grows with its size: one statement a bracket and a few for the table. (The request's
// reader once searched the whole list again as each bracket closed, which a list this long would
// not outlive.)
TEST_F(TaxTableFiles, AHundredThousandBracketsCostOneStatementEach) {
  constexpr int kBrackets = 100'000;
  std::string body =
      R"({"parsed":{"state_code":"OH","tax_year":2026,"tax_type":"bracketed","errors":[],)"
      R"("warnings":[],"rows":[)";
  // Each bracket is 10 wide at 1 %, so the base tax grows by 0.1 a step, which is i / 10. The
  // doubled braces are how fmt writes a single one.
  for (int i = 0; i < kBrackets; ++i)
    body += fmt::format(R"({}{{"filing_status":"single","min_income":{},"base_tax":{},"rate":0.01}})",
                        i > 0 ? "," : "", i * 10, i / 10.0);
  body += "]}}";
  // The text goes through the reader that refuses repeated keys, so the cost of reading a long
  // list is part of this test and not only the cost of storing it.
  auto request = parse_json_without_repeated_keys(body);
  ASSERT_TRUE(request.value) << request.problem;

  std::int64_t statements = 0;
  sqlite3* raw = db->lock().raw();
  // SQLite calls the function each time a statement starts to run and passes the address of the
  // counter. The function captures nothing, as it must convert to a plain C function pointer.
  sqlite3_trace_v2(
      raw, SQLITE_TRACE_STMT,
      [](unsigned, void* counter, void*, void*) {
        ++*static_cast<std::int64_t*>(counter);
        return 0;
      },
      &statements);
  const json r = ok("import_state_tax_table", std::move(*request.value));
  // Tracing ends here so that the queries below are not counted, and so that no callback is left
  // with the address of a local variable.
  sqlite3_trace_v2(raw, 0, nullptr, nullptr);

  EXPECT_EQ(r["brackets_imported"], kBrackets);
  const auto id = r["table_id"].get<std::int64_t>();
  EXPECT_EQ(integer("SELECT COUNT(*) FROM state_tax_brackets WHERE state_tax_table_id = ?1", id),
            kBrackets);
  // All rows have the same status, so the numbering runs on without a break up to the last one.
  EXPECT_EQ(integer("SELECT MAX(bracket_order) FROM state_tax_brackets WHERE state_tax_table_id = ?1",
                    id),
            kBrackets);
  EXPECT_GE(statements, kBrackets);
  // The room for 20 more covers the statements for the table itself. A second statement for each
  // bracket would double the count and fail here.
  EXPECT_LE(statements, kBrackets + 20);
}

TEST_F(TaxTableFiles, AFailingImportKeepsTheOldTableAndBrackets) {
  exec("DELETE FROM state_tax_tables WHERE state_code = 'KS'");
  // This first import gives the state a table with one bracket at 0.02 and no deduction, the
  // values that must survive the failing import below.
  json parsed = {{"state_code", "KS"}, {"tax_year", 2026}, {"tax_type", "bracketed"},
                 {"rows", {{{"filing_status", "single"}, {"rate", 0.02}}}},
                 {"errors", json::array()}, {"warnings", json::array()}};
  const auto id = ok("import_state_tax_table", {{"parsed", parsed}})["table_id"].get<std::int64_t>();

  // A status that comes back numbers from 1 again and meets its own earlier brackets.
  parsed["standard_deduction"] = 9999;
  // Numbering restarts whenever the status changes, so the third row becomes "single" number 1
  // again and clashes with the first. The failure comes late on purpose, when the table and two
  // brackets have already been handled.
  parsed["rows"] = {{{"filing_status", "single"}, {"rate", 0.01}},
                    {{"filing_status", "married"}, {"rate", 0.02}},
                    {{"filing_status", "single"}, {"rate", 0.03}}};
  EXPECT_NE(refused("import_state_tax_table", {{"parsed", parsed}}).find("Another record already has this"),
            std::string::npos);
  // Neither the 9999 nor the new rates may remain: the change to the table, the removal of the old
  // bracket and the new brackets are undone together.
  EXPECT_EQ(real("SELECT standard_deduction_single FROM state_tax_tables WHERE id = ?1", id), 0);
  EXPECT_EQ(real("SELECT rate FROM state_tax_brackets WHERE state_tax_table_id = ?1", id), 0.02);

  // Errors store nothing; a missing state is refused; the kind word is read strictly.
  const auto before = count("state_tax_tables");
  parsed["state_code"] = "WY";
  parsed["errors"] = {"Could not detect flat rate from CSV"};
  // A record with errors is answered with success false and a null table id, and the errors come
  // back as they were sent. The refusals below fail the call itself instead.
  const json r = ok("import_state_tax_table", {{"parsed", parsed}});
  EXPECT_EQ(r["success"], false);
  EXPECT_TRUE(r["table_id"].is_null());
  EXPECT_EQ(r["errors"], parsed["errors"]);
  parsed["errors"] = json::array();
  parsed["state_code"] = "";
  EXPECT_EQ(refused("import_state_tax_table", {{"parsed", parsed}}),
            "Validation error: State code is required");
  parsed["state_code"] = "WY";
  // The template lookup accepts "Bracketed" with a capital, but a record to be stored must use the
  // exact lower-case word.
  parsed["tax_type"] = "Bracketed";
  EXPECT_NE(refused("import_state_tax_table", {{"parsed", parsed}}).find("tax_type"),
            std::string::npos);
  parsed.erase("warnings");
  // The kind is put right again so that the missing list of warnings is the only fault left. The
  // key must be present even when the list is empty.
  parsed["tax_type"] = "bracketed";
  EXPECT_NE(refused("import_state_tax_table", {{"parsed", parsed}}).find("warnings"),
            std::string::npos);
  EXPECT_EQ(count("state_tax_tables"), before);

  // No year and no kind: a 2026 flat-rate table (of the rate given; with none it is refused).
  const json plain = ok("import_state_tax_table",
                        {{"parsed", {{"state_code", "WY"}, {"flat_rate", 0.03}, {"rows", json::array()},
                                     {"errors", json::array()}, {"warnings", json::array()}}}});
  EXPECT_EQ(plain["tax_year"], 2026);
  EXPECT_EQ(text("SELECT tax_type FROM state_tax_tables WHERE state_code = 'WY' AND tax_year = 2026"),
            "flat_rate");
}

}  // namespace
}  // namespace velquorn::test
