// Every domain posts through the ledger, so the ledger may not lean on any of them: its sources
// include nothing of sales, purchases, catalog or payroll (services or models), and no service
// outside it writes journal_entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_paths.h"
#include "support/text_pattern.h"

namespace {

using velquorn::test::TextPattern;

namespace fs = std::filesystem;

const fs::path kSource = fs::path(velquorn::test::source_dir()) / "src";

std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> sources_under(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && (e.path().extension() == ".h" || e.path().extension() == ".cpp"))
      out.push_back(e.path());
  return out;
}

TEST(LedgerLayering, TheLedgerIncludesNoDomainThatPostsThroughIt) {
  const auto files = sources_under(kSource / "services" / "ledger");
  ASSERT_FALSE(files.empty()) << "no sources found under " << kSource;
  const TextPattern domain_include(R"re(#\s*include\s*"[^"]*\b(sales|purchases|catalog|payroll)/[^"]*")re");
  std::vector<std::string> found;
  for (const auto& f : files) {
    const std::string text = read(f);
    for (const auto& include : domain_include.every(text))
      found.push_back(f.filename().string() + ": " + include.str());
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

TEST(LedgerLayering, OnlyTheLedgerChangesAPostedEntry) {
  const TextPattern patch(R"re(UPDATE\s+journal_entries\b)re", /*ignore_case=*/true);
  std::vector<std::string> found;
  for (const auto& f : sources_under(kSource)) {
    const auto rel = fs::relative(f, kSource).generic_string();
    // The schema's own steps (the migrations) rewrite old rows once.
    if (rel.starts_with("services/ledger/") || rel.starts_with("db/migrations/")) continue;
    const std::string text = read(f);
    // The pattern is held only against the text around each place the table is named (the
    // whitespace before it, the six letters before that and the character after it), where any
    // match of it lies: walking every source whole cost the test seconds.
    std::string lowered = text;
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    constexpr std::string_view kTable = "journal_entries";
    for (auto at = lowered.find(kTable); at != std::string::npos; at = lowered.find(kTable, at + 1)) {
      std::size_t from = at;
      while (from > 0 && std::string_view(" \t\n\v\f\r").find(text[from - 1]) != std::string_view::npos) --from;
      from = from < 6 ? 0 : from - 6;
      if (patch.first(std::string_view(text).substr(from, at + kTable.size() + 1 - from))) {
        found.push_back(rel);
        break;
      }
    }
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
