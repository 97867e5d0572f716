// The entry point of the test program that holds every area's tests (tests/<area>/). The areas are
// compiled into one program because a compile unit of test code spends most of its time on the
// GoogleTest and JSON templates it instantiates, whatever its size: batches that mix areas cost
// about half as much as one batch an area. Each area still runs as a program of its own name:
// build-test/test_<area> is a link to this program, which runs only the tests whose source lies
// in tests/<area>/ (`--area=<area>` does the same under any name). Under its own name, without
// --area, it runs every test.
//
// A --gtest_filter given as well narrows the area's tests further, as it would in a program of
// that area alone; sharding (GTEST_TOTAL_SHARDS) then divides what is left.
#include <gtest/gtest.h>

#include "app/commands.h"
#include "services/banking/register_rules.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// GoogleTest's pattern syntax: '*' any run of characters, '?' any one character.
bool glob_matches(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool any_matches(std::string_view patterns, std::string_view name) {
  while (true) {
    const size_t colon = patterns.find(':');
    if (glob_matches(patterns.substr(0, colon), name)) return true;
    if (colon == std::string_view::npos) return false;
    patterns.remove_prefix(colon + 1);
  }
}

// A filter "positive-negative", as GoogleTest reads it: an empty positive part means every test.
bool filter_selects(std::string_view filter, std::string_view name) {
  const size_t dash = filter.find('-');
  std::string_view positive = filter.substr(0, dash);
  if (positive.empty()) positive = "*";
  if (!any_matches(positive, name)) return false;
  return dash == std::string_view::npos || !any_matches(filter.substr(dash + 1), name);
}

// The area of a test is the folder under tests/ that holds its source. The last "tests/" of the
// path is taken, so a checkout that itself lies under a folder named "tests" is no trouble.
std::string area_of(std::string_view file) {
  size_t at = std::string_view::npos;
  for (size_t from = 0; (from = file.find("tests/", from)) != std::string_view::npos; ++from) {
    if (from == 0 || file[from - 1] == '/') at = from;
  }
  if (at == std::string_view::npos) return {};
  file.remove_prefix(at + std::strlen("tests/"));
  const size_t slash = file.find('/');
  return slash == std::string_view::npos ? std::string{} : std::string(file.substr(0, slash));
}

std::string area_from_arguments(int& argc, char** argv) {
  std::string area;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--area=", 7) == 0) {
      area = argv[i] + 7;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  if (!area.empty()) return area;
  std::string_view name = argv[0];
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (name.starts_with("test_")) return std::string(name.substr(5));
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // As the program's start sets them, before any test opens a company.
  velquorn::bank_register_service::use_register_rules();
  // The host's table is made from the commands' contracts, as the program's start makes it.
  (void)velquorn::app::build_command_table();
  const std::string area = area_from_arguments(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (area.empty()) return RUN_ALL_TESTS();

  const std::string given = GTEST_FLAG_GET(filter);
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  std::string chosen;
  int in_area = 0;
  std::vector<std::string> homeless;
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int i = 0; i < suite.total_test_count(); ++i) {
      const ::testing::TestInfo& test = *suite.GetTestInfo(i);
      const std::string full = std::string(test.test_suite_name()) + "." + test.name();
      const std::string home = area_of(test.file());
      // A test outside tests/<area>/ (one in a shared header) would be run by no area at all.
      if (home.empty() || home == "support") homeless.push_back(full + " (" + test.file() + ")");
      if (home != area) continue;
      ++in_area;
      if (!filter_selects(given, full)) continue;
      if (!chosen.empty()) chosen += ':';
      chosen += full;
    }
  }
  if (!homeless.empty()) {
    for (const std::string& test : homeless) {
      std::fprintf(stderr, "test outside any area's folder: %s\n", test.c_str());
    }
    return 2;
  }
  if (in_area == 0) {
    std::fprintf(stderr, "no tests in area \"%s\" (tests/%s/)\n", area.c_str(), area.c_str());
    return 2;
  }
  // A name that matches nothing, when the given filter leaves none of the area's tests.
  GTEST_FLAG_SET(filter, chosen.empty() ? std::string("-*") : chosen);
  return RUN_ALL_TESTS();
}
