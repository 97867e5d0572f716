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
