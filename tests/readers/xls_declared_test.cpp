// The cells an XLS workbook's worksheets declare, read from the file before FreeXL opens it: the
// count through the compound file's chains (regular and mini sectors, chains that loop, a sheet
// reached only through the sheet list, sector table lists that come round), and the reader refusing a small workbook that declares a
// huge sheet within a memory limit far below what FreeXL would set aside for it, while a
// workbook declaring what it holds still reads.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "readers/spreadsheet_reader.h"
#include "readers/xls_declared.h"
#include "support/test_paths.h"

namespace velquorn::test {
namespace {

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

void set32(std::string& out, std::size_t at, std::uint32_t v) {
  std::string bytes;
  put32(bytes, v);
  out.replace(at, 4, bytes);
}

void set16(std::string& out, std::size_t at, std::uint16_t v) {
  std::string bytes;
  put16(bytes, v);
  out.replace(at, 2, bytes);
}

std::string record(std::uint16_t type, const std::string& body) {
  std::string out;
  put16(out, type);
  put16(out, static_cast<std::uint16_t>(body.size()));
  return out + body;
}

// BIFF8's layout: first row, last row + 1 (32 bits each), first column, last column + 1, unused.
std::string dimension(std::uint32_t rows, std::uint16_t columns) {
  std::string body;
  put32(body, 0);
  put32(body, rows);
  put16(body, 0);
  put16(body, columns);
  put16(body, 0);
  return record(0x0200, body);
}

// The older workbooks' layout, rows in 16 bits.
std::string old_dimension(std::uint16_t rows, std::uint16_t columns) {
  std::string body;
  for (const std::uint16_t v : {std::uint16_t{0}, rows, std::uint16_t{0}, columns, std::uint16_t{0}})
    put16(body, v);
  return record(0x0200, body);
}

// The first record of a BIFF8 workbook, which says it is one.
std::string biff8_beginning() {
  std::string body;
  put16(body, 0x0600);
  put16(body, 0x0005);
  body.resize(16, '\0');
  return record(0x0809, body);
}

std::string sheet_entry(std::uint32_t position) {
  std::string body;
  put32(body, position);
  body += std::string(4, '\0');
  return record(0x0085, body);
}

constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::size_t kSector = 512;

struct Stream {
  std::string bytes;
  std::string name = "Workbook";
  bool mini = false;  // held in the mini stream, as a stream under 4096 bytes is
  bool loops = false;  // its chain's last sector leads back to its first
  std::uint32_t declared_size = 0;  // the size its directory entry gives; 0: its own
};

std::string directory_entry(const std::string& name, std::uint8_t type, std::uint32_t start,
                            std::uint32_t size) {
  std::string out;
  for (const char c : name) put16(out, static_cast<unsigned char>(c));
  put16(out, 0);
  out.resize(64, '\0');
  put16(out, static_cast<std::uint16_t>(2 * (name.size() + 1)));
  out += static_cast<char>(type);
  out.resize(0x74, '\0');
  put32(out, start);
  put32(out, size);
  out.resize(128, '\0');
  return out;
}

// A compound file of 512-byte sectors: sector 0 the sector table, 1 the directory, then either
// the stream's sectors, or the mini table and the mini stream holding the stream.
std::string compound_file(const Stream& s) {
  std::string stream = s.bytes;
  std::vector<std::uint32_t> table{0xFFFFFFFD, kEnd};
  std::string sectors;
  std::uint32_t root_start = kEnd, root_size = 0, stream_start = 2, mini_table = kEnd;
  const auto chain = [&](std::uint32_t first, std::size_t count, bool loops) {
    for (std::size_t i = 0; i < count; ++i)
      table.push_back(i + 1 < count ? first + static_cast<std::uint32_t>(i) + 1
                                    : (loops ? first : kEnd));
  };
  if (s.mini) {
    const std::size_t minis = (stream.size() + 63) / 64;
    std::string minitable;
    for (std::size_t i = 0; i < minis; ++i)
      put32(minitable, i + 1 < minis ? static_cast<std::uint32_t>(i) + 1 : (s.loops ? 0 : kEnd));
    minitable.resize(kSector, '\xFF');
    std::string container = stream;
    container.resize(minis * 64, '\0');
    const std::size_t count = (container.size() + kSector - 1) / kSector;
    container.resize(count * kSector, '\0');
    mini_table = 2;
    chain(2, 1, false);
    root_start = 3;
    root_size = static_cast<std::uint32_t>(minis * 64);
    chain(3, count, false);
    stream_start = 0;
    sectors = minitable + container;
  } else {
    const std::size_t count = (stream.size() + kSector - 1) / kSector;
    chain(2, count, s.loops);
    sectors = stream;
    sectors.resize(count * kSector, '\0');
  }
  table.resize(kSector / 4, kFree);

  std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  header.resize(0x18, '\0');
  for (const std::uint16_t v : {std::uint16_t{0x3E}, std::uint16_t{3}, std::uint16_t{0xFFFE},
                                std::uint16_t{9}, std::uint16_t{6}})
    put16(header, v);
  header.resize(0x2C, '\0');
  for (const std::uint32_t v : {1u, 1u, 0u, 4096u, mini_table, s.mini ? 1u : 0u, kEnd, 0u})
    put32(header, v);
  put32(header, 0);
  while (header.size() < kSector) put32(header, kFree);

  std::string fat;
  for (const auto v : table) put32(fat, v);
  std::string directory = directory_entry("Root Entry", 5, root_start, root_size) +
                          directory_entry(s.name, 2, stream_start,
                                          s.declared_size ? s.declared_size
                                                          : static_cast<std::uint32_t>(stream.size()));
  directory.resize(kSector, '\0');
  return header + fat + directory + sectors;
}

// A stream at least the size a stream outside the mini stream has.
std::string padded(std::string stream) {
  stream.resize(std::max<std::size_t>(stream.size(), 4096), '\0');
  return stream;
}

TEST(DeclaredCells, CountsEveryDeclaredSheetThroughTheContainer) {
  // A DIMENSION record hidden in another record's body, at the position the sheet list names.
  const std::string hidden_lead = sheet_entry(24);
  const std::string hidden =
      hidden_lead + record(0x00FC, std::string(8, '\0') + dimension(300, 9));
  ASSERT_EQ(hidden.find(dimension(300, 9)), 24u);
  struct Case {
    const char* what;
    Stream stream;
    std::optional<std::uint64_t> cells;
    bool damaged = false;
  };
  const std::vector<Case> cases = {
      {"one sheet", {padded(dimension(100, 7))}, 100 * 7},
      {"two sheets", {padded(dimension(100, 7) + dimension(65536, 256))}, 100 * 7 + 65536 * 256},
      {"rows past 16 bits", {padded(dimension(1'000'000, 200))}, 1'000'000ull * 200},
      {"the older layout", {padded(old_dimension(200, 5)), "Book"}, 200 * 5},
      {"a chain that comes back to its start", {padded(dimension(100, 7)), "Workbook", false, true},
       100 * 7},
      {"a chain that comes back before the stream's size",
       {padded(dimension(100, 7)), "Workbook", false, true, 1u << 30}, 100 * 7, true},
      {"in the mini stream", {dimension(100, 7), "Workbook", true}, 100 * 7},
      {"a mini chain that comes back before the stream's size",
       {dimension(100, 7), "Workbook", true, true, 4000}, 100 * 7, true},
      {"a mini chain that comes back", {dimension(100, 7) + std::string(200, '\0'), "Workbook",
                                        true, true},
       100 * 7},
      {"reached only through the sheet list", {padded(hidden)}, 300 * 9},
      {"no workbook stream", {padded(dimension(100, 7)), "Other"}, std::nullopt},
      {"a BIFF8 workbook's whole record", {padded(biff8_beginning() + dimension(100, 7))}, 100 * 7},
      // FreeXL reads a record's fields past its end, from bytes that are not the record's.
      {"a BIFF8 workbook's record cut short",
       {padded(biff8_beginning() + record(0x0200, std::string(4, '\0')) + dimension(100, 7))},
       100 * 7, true},
      {"the older layout in a BIFF8 workbook",
       {padded(biff8_beginning() + old_dimension(200, 5))}, 200 * 5, true},
      {"an older record cut short", {padded(record(0x0200, std::string(8, '\0'))), "Book"}, 0,
       true},
  };
  for (const auto& c : cases) {
    const auto declared = xls_declared::declared_cells(compound_file(c.stream));
    ASSERT_EQ(declared.has_value(), c.cells.has_value()) << c.what;
    if (!declared) continue;
    EXPECT_EQ(declared->cells, *c.cells) << c.what;
    EXPECT_EQ(declared->damaged, c.damaged) << c.what;
  }
}

TEST(DeclaredCells, WhatIsNoCompoundFileDeclaresNothing) {
  const std::string whole = compound_file({padded(dimension(100, 7))});
  std::string bad_shift = whole;
  set16(bad_shift, 0x1E, 7);
  std::string lost_directory = whole;
  set32(lost_directory, 0x30, 4000);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"a zip archive", "PK\x03\x04" + std::string(600, '\0')},
      {"the header cut short", whole.substr(0, 300)},
      {"the header alone", whole.substr(0, 512)},
      {"a sector size no compound file has", bad_shift},
      {"a directory past the file's end", lost_directory},
  };
  for (const auto& [what, bytes] : cases)
    EXPECT_EQ(xls_declared::declared_cells(bytes), std::nullopt) << what;
}

// The sheet of `compound_file` with further sector table lists after it, each leading to the
// next of `leads` (given as list numbers, or kEnd), the header counting `count` of them. Their
// entries name no sector.
std::string with_lists(std::uint32_t count, const std::vector<std::uint32_t>& leads) {
  std::string file = compound_file({padded(dimension(100, 7))});
  const auto first = static_cast<std::uint32_t>(file.size() / kSector - 1);
  for (const std::uint32_t lead : leads) {
    std::string list;
    while (list.size() < kSector - 4) put32(list, kFree);
    put32(list, lead == kEnd ? kEnd : first + lead);
    file += list;
  }
  set32(file, 0x44, first);
  set32(file, 0x48, count);
  return file;
}

TEST(DeclaredCells, AChainOfSectorTableListsThatComesRoundBeforeItsCountIsDamage) {
  struct Case {
    const char* what;
    std::string file;
    bool damaged;
  };
  const std::vector<Case> cases = {
      {"one list, ended", with_lists(1, {kEnd}), false},
      {"a count past the chain's end", with_lists(1000, {kEnd}), false},
      {"one list leading to itself, counted once", with_lists(1, {0}), false},
      {"one list leading to itself, counted 8384 times", with_lists(8384, {0}), true},
      {"two lists leading to each other, counted three times", with_lists(3, {1, 0}), true},
  };
  for (const auto& c : cases) {
    const auto declared = xls_declared::declared_cells(c.file);
    ASSERT_TRUE(declared) << c.what;
    EXPECT_EQ(declared->damaged, c.damaged) << c.what;
    if (!c.damaged) EXPECT_EQ(declared->cells, 100u * 7) << c.what;
  }
  // Damage whatever the rest of the file holds: here the directory lies past the file's end.
  std::string lost_directory = with_lists(8384, {0});
  set32(lost_directory, 0x30, 4000);
  const auto declared = xls_declared::declared_cells(lost_directory);
  ASSERT_TRUE(declared);
  EXPECT_TRUE(declared->damaged);
  // The reader refuses it as damaged before FreeXL builds its sector table.
  const auto range = spreadsheet::read_first_sheet(lost_directory, spreadsheet::Limits{});
  ASSERT_FALSE(range);
  EXPECT_EQ(range.error().message, "not a readable XLS workbook");
}

std::string flat_xls() {
  std::ifstream in(fmt::format("{}/tax_tables/flat.xls", test_data_dir()), std::ios::binary);
  EXPECT_TRUE(in);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the workbook's DIMENSION records are: the header of a BIFF8 one is 00 02 0E 00.
std::vector<std::size_t> dimension_records(const std::string& file) {
  std::vector<std::size_t> at;
  for (auto i = file.find(std::string("\x00\x02\x0E\x00", 4)); i != std::string::npos;
       i = file.find(std::string("\x00\x02\x0E\x00", 4), i + 1))
    at.push_back(i);
  return at;
}

TEST(DeclaredCells, TheReaderRefusesAHugeDeclaredSheetBeforeSettingItsCellsAside) {
  const std::string written = flat_xls();
  const auto records = dimension_records(written);
  // The tax table on its first sheet, a second sheet of one cell.
  ASSERT_EQ(records.size(), 2u);
  spreadsheet::Limits limits;
  // FreeXL takes about 16 bytes for each declared cell; the largest sheet here would need 268 MB.
  limits.process.memory_bytes = std::size_t{64} << 20;
  const auto as_written = spreadsheet::read_first_sheet(written, limits);
  ASSERT_TRUE(as_written) << as_written.error().message;

  const std::string too_many = fmt::format("The worksheet has more than {} cells.", limits.max_cells);
  const std::string damaged = "not a readable XLS workbook";
  struct Case {
    const char* what;
    std::uint32_t first_rows;
    std::uint16_t first_columns;
    std::uint32_t second_rows;
    std::uint16_t second_columns;
    std::string refusal;  // empty: the workbook reads
    std::uint16_t first_length = 14;
  };
  const std::vector<Case> cases = {
      {"as written", 3, 3, 1, 1, ""},
      {"a first sheet declared larger than it is, within the cap", 1000, 100, 1, 1, ""},
      {"a first sheet of 65536 rows by 256 columns", 65536, 256, 1, 1, too_many},
      {"a second sheet of 65536 rows by 256 columns", 3, 3, 65536, 256, too_many},
      {"a first sheet of four billion rows", 0xFFFFFFFF, 256, 1, 1, too_many},
      {"a first sheet's size record cut short", 3, 3, 1, 1, damaged, 4},
  };
  for (const auto& c : cases) {
    std::string file = written;
    set32(file, records[0] + 8, c.first_rows);
    set16(file, records[0] + 14, c.first_columns);
    set32(file, records[1] + 8, c.second_rows);
    set16(file, records[1] + 14, c.second_columns);
    set16(file, records[0] + 2, c.first_length);
    const auto declared = xls_declared::declared_cells(file);
    ASSERT_TRUE(declared) << c.what;
    EXPECT_EQ(declared->damaged, c.first_length < 14) << c.what;
    if (!declared->damaged)
      EXPECT_EQ(declared->cells, std::uint64_t{c.first_rows} * c.first_columns +
                                     std::uint64_t{c.second_rows} * c.second_columns)
          << c.what;
    const auto range = spreadsheet::read_first_sheet(file, limits);
    if (c.refusal.empty()) {
      ASSERT_TRUE(range) << c.what << ": " << range.error().message;
      EXPECT_EQ(range->cells.size(), as_written->cells.size()) << c.what;
      EXPECT_EQ(range->last_row, as_written->last_row) << c.what;
      EXPECT_EQ(range->last_column, as_written->last_column) << c.what;
    } else {
      ASSERT_FALSE(range) << c.what;
      EXPECT_EQ(range.error().message, c.refusal) << c.what;
      EXPECT_EQ(range.error().explained, c.refusal == too_many) << c.what;
    }
  }
}

}  // namespace
}  // namespace velquorn::test
