// The readers of outside files that run in the reader process: a PDF that unpacks to more memory
// or work than it may take is refused within the limits, and damaged XLS workbooks, which crash
// or stall FreeXL, are each answered with a sentence while the program goes on.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include <fmt/format.h>

#include "readers/pdf_text.h"
#include "readers/spreadsheet_reader.h"
#include "services/payroll/state_tax_import.h"
#include "support/test_paths.h"

namespace velquorn::test {
namespace {

using namespace std::chrono_literals;

std::string tax_table_file(std::string_view name) {
  std::ifstream in(fmt::format("{}/tax_tables/{}", test_data_dir(), name), std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string deflated(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(text.data()), text.size(), 9),
            Z_OK);
  out.resize(size);
  return out;
}

// A PDF bomb: one page whose contents are the same compressed stream named `repeats` times, so a
// file of a few KiB makes the reader unpack and interpret `repeats` MiB.
std::string pdf_bomb(const std::string& mebibyte_of_content, int repeats) {
  const std::string stream = deflated(mebibyte_of_content);
  std::string contents;
  for (int i = 0; i < repeats; ++i) contents += "4 0 R ";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [" + contents +
          "] /Resources << /Font << /F1 5 0 R >> >> >>",
      fmt::format("<< /Length {} /Filter /FlateDecode >>\nstream\n", stream.size()) + stream +
          "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t xref = pdf.size();
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (auto at : offsets) pdf += fmt::format("{:010} 00000 n \n", at);
  pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                     objects.size() + 1, xref);
  return pdf;
}

std::string repeated_to_a_mebibyte(std::string_view line) {
  std::string out;
  while (out.size() + line.size() <= (std::size_t{1} << 20)) out += line;
  return out;
}

TEST(PdfBomb, TextThatOutgrowsTheMemoryLimitIsRefusedForMemory) {
  // Every repeat adds 5,000 words of text for the text extractor to hold.
  const std::string bomb =
      pdf_bomb(repeated_to_a_mebibyte("BT /F1 12 Tf 72 712 Td (" + std::string(200, 'A') +
                                      ") Tj ET\n"),
               4000);
  EXPECT_LT(bomb.size(), std::size_t{64} << 10);
  reader_process::Limits limits;
  limits.memory_bytes = std::size_t{192} << 20;
  const auto text = pdf_text::extract(bomb, limits);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "reading the document needed more than 192 MiB of memory");
}

TEST(PdfBomb, ContentThatTakesTooLongIsStoppedAtTheDeadline) {
  // 20 GiB of white space: no memory to speak of, only work.
  const std::string bomb = pdf_bomb(std::string(std::size_t{1} << 20, ' '), 20'000);
  reader_process::Limits limits;
  limits.time = 2s;
  const auto text = pdf_text::extract(bomb, limits);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "reading the document took longer than 2 seconds");

  // The tax-table reader places the sentence in its own.
  const auto file = state_tax_import::extract_tax_table_from_pdf(
      pdf_bomb(std::string(std::size_t{1} << 20, ' '), 4), "OH", 2026);
  EXPECT_EQ(file.errors, std::vector<std::string>(
                             {"PDF appears to be empty or contains only images (OCR not supported)"}));
}

// Each way a document can make the PDF reader size its table of objects, alone in a snippet.
TEST(PdfObjects, EveryCountTheReaderSizesItsTableByIsSeen) {
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t declared;
  };
  const std::vector<Case> cases = {
      {"a trailer's size", "trailer\n<< /Size 30000000 /Root 1 0 R >>", 30'000'000},
      {"a size whose name is spelt with an escape", "<< /S#69ze 30000000 >>", 30'000'000},
      {"a size with a plus sign", "<< /Size +700000 >>", 700'000},
      {"a size running into a control byte", "<< /Size 30000000\x10" "00 >>", 30'000'000},
      {"an object's number", "29999999 0 obj\n<< >>\nendobj", 30'000'000},
      {"a table's later subsection",
       "xref\n0 1\n0000000000 65535 f \n1000000 2\n0000000009 00000 n \n0000000074 00000 n \n"
       "trailer\n<< /Size 3 >>",
       1'000'002},
      {"an empty subsection just before the trailer",
       "xref\n0 1\n0000000000 65535 f \n5000000 0\ntrailer <<>>", 5'000'000},
      {"a cross-reference stream's index", "<< /Type /XRef /Index [0 3 5000000 10] /W [1 2 1] >>",
       5'000'010},
      {"the largest of several", "1 0 obj endobj 7 0 obj endobj trailer << /Size 5 >>", 8},
      {"table entries are not subsections",
       "xref\n0 2\n0000000000 65535 f \n0009000000 00000 n \ntrailer", 2},
      {"a real number is no size", "<< /Size 30000000.5 >>", 0},
      {"a negative number is no size", "<< /Size -30000000 >>", 0},
      {"names that only begin like it", "<< /SizeOf 30000000 /Sized 4000000 >>", 0},
      {"a reference declares nothing", "<< /Root 30000000 0 R >>", 0},
      {"an index's lone last number adds nothing", "<< /Index [0 3 9000000] >>", 3},
      {"a count past any table stays a count", "<< /Size 99999999999999999999999999 >>",
       std::uint64_t{1} << 40},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_text::declared_objects(c.text), c.declared) << c.what;
}

// A document is read up to the most objects its size may declare, and refused past it unread.
TEST(PdfObjects, ADocumentDeclaringMoreObjectsThanItsSizeCanHoldIsRefused) {
  const std::string good = pdf_bomb("BT /F1 12 Tf 72 712 Td (Flat rate 4.5%) Tj ET\n", 1);
  ASSERT_TRUE(good.find("/Size 6 ") != std::string::npos);
  // The same document with its trailer's size raised to `extra` past what its size allows.
  const auto declaring = [&](std::uint64_t extra) {
    std::string doc;
    std::uint64_t size = pdf_text::most_objects(good.size());
    // The count's own digits lengthen the file; settle both together.
    for (int round = 0; round < 4; ++round) {
      doc = good;
      doc.replace(doc.find("/Size 6 "), 8, fmt::format("/Size {} ", size + extra));
      size = pdf_text::most_objects(doc.size());
    }
    EXPECT_EQ(pdf_text::declared_objects(doc), pdf_text::most_objects(doc.size()) + extra);
    return doc;
  };
  const auto at_bound = pdf_text::extract(declaring(0));
  ASSERT_TRUE(at_bound) << at_bound.error();
  EXPECT_NE(at_bound->find("Flat rate 4.5%"), std::string::npos) << *at_bound;

  const auto past = declaring(1);
  const auto refused = pdf_text::extract(past);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), fmt::format("the document declares more objects than a file of {} "
                                         "bytes can hold",
                                         past.size()));
}

TEST(PdfObjects, TheDamagedDocumentThatCostTheReaderAGigabyteIsRefusedUnread) {
  // Found by fuzzing: 1,222 bytes whose trailer declares 30 million objects and whose stream
  // lengths are wrong, so the reader's repair walked all of them for every word of the stream.
  std::ifstream in(fmt::format("{}/../fuzz/corpus/pdf_text/declares_thirty_million_objects",
                               test_data_dir()),
                   std::ios::binary);
  ASSERT_TRUE(in);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(pdf_text::declared_objects(bytes), 30'000'000u);
  const auto file = state_tax_import::extract_tax_table_from_pdf(bytes, "OH", 2026);
  EXPECT_EQ(file.errors, std::vector<std::string>({fmt::format(
                             "Could not extract text from PDF: the document declares more "
                             "objects than a file of {} bytes can hold",
                             bytes.size())}));
}

// Damaged copies of a real workbook: cut short, bytes flipped in the compound file's header, the
// sectors of its workbook stream, and record lengths set to extremes.
std::vector<std::pair<std::string, std::string>> damaged_workbooks(const std::string& good) {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t cut : {std::size_t{0}, std::size_t{8}, std::size_t{76}, std::size_t{512},
                          std::size_t{1100}, good.size() / 2, good.size() - 1})
    out.emplace_back(fmt::format("cut at {}", cut), good.substr(0, cut));
  std::mt19937 random(69);
  const auto flipped = [&](std::size_t from, std::size_t to, int bytes) {
    std::string copy = good;
    for (int i = 0; i < bytes; ++i) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(from, to - 1)(random);
      copy[at] = static_cast<char>(copy[at] ^ (1 << (random() % 8)));
    }
    return copy;
  };
  for (int i = 0; i < 10; ++i)
    out.emplace_back(fmt::format("header flip {}", i), flipped(0, 512, 1 + i % 3));
  for (int i = 0; i < 12; ++i)
    out.emplace_back(fmt::format("body flip {}", i), flipped(512, good.size(), 1 + i % 4));
  for (int i = 0; i < 12; ++i) {
    std::string copy = good;
    const std::size_t at = std::uniform_int_distribution<std::size_t>(512, good.size() - 4)(random);
    const std::uint16_t extreme = (i % 3 == 0) ? 0xFFFF : (i % 3 == 1) ? 0 : 0x7FFF;
    std::memcpy(copy.data() + at, &extreme, sizeof extreme);
    out.emplace_back(fmt::format("length {:#x} at {}", extreme, at), copy);
  }
  return out;
}

TEST(DamagedXls, EveryDamagedWorkbookIsAnsweredWithASentence) {
  const std::string good = tax_table_file("bracketed.xls");
  ASSERT_TRUE(spreadsheet::read_first_sheet(good));
  for (const auto& [what, bytes] : damaged_workbooks(good)) {
    const auto file = state_tax_import::parse_tax_table_spreadsheet(bytes, "OH", 2026);
    // A workbook read in part may still give a table; one that cannot be read says why, once.
    EXPECT_TRUE(!file.errors.empty() || !file.rows.empty() || file.flat_rate) << what;
    EXPECT_LE(file.errors.size(), 1u) << what;
    for (const auto& error : file.errors) EXPECT_FALSE(error.empty()) << what;
  }
}

TEST(DamagedXls, WorkbooksThatCrashFreeXlCostOnlyTheirRead) {
  // Found by damaging the test workbooks. A double free and a bad shared string end the reader.
  // The wild free and the bad record came of sheets declaring trillions of cells, which the
  // reader now refuses before FreeXL opens the workbook.
  const std::string too_many = fmt::format("The worksheet has more than {} cells.",
                                           spreadsheet::Limits{}.max_cells);
  const struct {
    const char* name;
    std::string message;
    bool explained;
  } cases[] = {
      {"freexl_double_free.xls", "not a readable XLS workbook", false},
      {"freexl_segfault_sst.xls", "not a readable XLS workbook", false},
      {"freexl_wild_free.xls", too_many, true},
      {"freexl_segfault_record.xls", too_many, true},
  };
  for (const auto& [name, message, explained] : cases) {
    std::ifstream in(fmt::format("{}/../fuzz/corpus/spreadsheet/{}", test_data_dir(), name),
                     std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto range = spreadsheet::read_first_sheet(bytes);
    ASSERT_FALSE(range) << name;
    EXPECT_EQ(range.error().message, message) << name;
    EXPECT_EQ(range.error().explained, explained) << name;
  }
  // And the reader still answers the next workbook.
  EXPECT_TRUE(spreadsheet::read_first_sheet(tax_table_file("flat.xls")));
}

TEST(DamagedXls, ALimitTheReaderBreaksIsNamed) {
  spreadsheet::Limits limits;
  limits.max_cells = 4;
  const auto range = spreadsheet::read_first_sheet(tax_table_file("bracketed.xls"), limits);
  ASSERT_FALSE(range);
  EXPECT_EQ(range.error().message, "The worksheet has more than 4 cells.");
  EXPECT_TRUE(range.error().explained);
}

}  // namespace
}  // namespace velquorn::test
