// ZIP archives written through libzip: the same entries give the same bytes on every write, and
// an independent reader (the `unzip` program) accepts the archive and gives the entries back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/zip_writer.h"
#include "support/company_fixture.h"
#include "support/run_program.h"

namespace velquorn::zip {
namespace {

std::string to_file(const test::TempDir& dir, std::string_view name, const std::string& bytes) {
  const auto path = (dir / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A report-sized entry that deflates well, an empty one, one stored, a name outside ASCII and one
// in a folder.
std::string many_rows() {
  std::string rows;
  for (int i = 0; i < 5000; ++i)
    rows += "<row><cell>Rent</cell><cell>" + std::to_string(i) + "</cell></row>";
  return rows;
}

TEST(ZipArchive, WrittenTwiceIsByteIdenticalAndReadBackWhole) {
  const std::string rows = many_rows();
  const Entry entries[] = {
      {"mimetype", "application/vnd.oasis.opendocument.spreadsheet", Method::Stored},
      {"content.xml", rows},
      {"empty.txt", ""},
      {"META-INF/manifest.xml", "<manifest/>"},
      {"caf\u00e9.txt", "caf\u00e9 \u2014 \x01\xff"},
  };
  auto first = write_archive(entries);
  ASSERT_TRUE(first) << first.error().message;
  auto second = write_archive(entries);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(*first, *second);
  // The stored entry comes first, unchanged, right after its header's fixed part and name.
  EXPECT_EQ(first->substr(0, 4), "PK\x03\x04");
  EXPECT_EQ(first->substr(30, 8), "mimetype");
  EXPECT_EQ(first->substr(38, 46), "application/vnd.oasis.opendocument.spreadsheet");
  EXPECT_LT(first->size(), rows.size() / 4) << "the rows are deflated";

  test::TempDir dir;
  const auto path = to_file(dir, "archive.zip", *first);
  const test::ProgramRun tested = test::run_program({"unzip", "-tq", path});
  EXPECT_EQ(tested.status, 0) << tested.output;
  for (const Entry& e : entries) {
    const test::ProgramRun extracted = test::run_program({"unzip", "-p", path, std::string(e.name)});
    EXPECT_EQ(extracted.status, 0) << e.name;
    EXPECT_EQ(extracted.output, e.data) << e.name;
  }
  // Every entry in the order given, with the method asked for and the fixed time
  // (zipinfo's -T: yyyymmdd.hhmmss).
  const test::ProgramRun listed = test::run_program({"zipinfo", "-T", path});
  ASSERT_EQ(listed.status, 0);
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t nl; (nl = listed.output.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(listed.output.substr(at, nl - at));
  // Two lines about the archive, one an entry, one of totals.
  ASSERT_EQ(lines.size(), std::size(entries) + 3) << listed.output;
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    const std::string& line = lines[i + 2];
    SCOPED_TRACE(line);
    EXPECT_TRUE(line.ends_with(" " + std::string(entries[i].name)));
    EXPECT_NE(line.find(entries[i].method == Method::Stored ? " stor " : " def"), std::string::npos);
    EXPECT_NE(line.find(" 19800101.000000 "), std::string::npos);
  }
}

TEST(ZipArchive, AnArchiveWithoutEntriesIsRefused) {
  auto archive = write_archive({});
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error().message, "A ZIP archive needs at least one entry");
}

}  // namespace
}  // namespace velquorn::zip
