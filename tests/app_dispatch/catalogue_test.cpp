// Every command the program registers is one of the catalogue's 690, with the catalogue's kind
// and the catalogue's shared state parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "support/test_paths.h"

namespace velquorn::app {
namespace {

// The command's name is the map key, and the subsystem and group columns are read but not kept.
struct CatalogueEntry {
  std::string kind;                 // "sync" or "async"
  std::vector<std::string> states;  // sorted
};

// Knows no quoting, so a comma inside a CSV field would yield a sixth part and fail the size check
// in load_catalogue.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) out.push_back(part);
  // getline yields nothing after a final separator, so a row for a command without state, such as
  // "ping,a,b,sync,", would give four parts; this adds the empty fifth.
  if (!text.empty() && text.back() == sep) out.emplace_back();
  return out;
}

// Faults are recorded without stopping, since a function returning a value cannot use ASSERT; an
// unreadable file gives an empty map, which the caller's size check then stops on.
std::map<std::string, CatalogueEntry> load_catalogue() {
  std::ifstream in(std::string(test::test_data_dir()) + "/command-catalogue.csv");
  EXPECT_TRUE(in) << "cannot read the catalogue";
  std::map<std::string, CatalogueEntry> out;
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "name,subsystem,group,kind,states");
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const auto f = split(line, ',');
    EXPECT_EQ(f.size(), 5u) << line;
    if (f.size() != 5) continue;
    CatalogueEntry e{f[3], f[4].empty() ? std::vector<std::string>{} : split(f[4], '+')};
    // Both sides are sorted before they are compared, so the order in which a command declares its
    // states does not matter.
    std::sort(e.states.begin(), e.states.end());
    EXPECT_TRUE(out.emplace(f[0], std::move(e)).second) << "listed twice: " << f[0];
  }
  return out;
}

TEST(CommandCatalogue, RegisteredCommandsMatchTheCatalogue) {
  const auto catalogue = load_catalogue();
  ASSERT_EQ(catalogue.size(), 690u);
  EXPECT_EQ(std::count_if(catalogue.begin(), catalogue.end(),
                          [](auto& e) { return e.second.kind == "sync"; }),
            141);

  const CommandTable table = build_command_table();
  std::size_t matched = 0;
  // The check runs one way: a catalogued command that is not registered is no failure and only
  // lowers the printed count.
  for (const auto& entry : table.entries()) {
    const std::string name(entry.name);
    auto it = catalogue.find(name);
    if (it == catalogue.end()) {
      ADD_FAILURE() << name << " is not in the catalogue";
      continue;
    }
    ++matched;
    EXPECT_EQ(entry.kind == CommandKind::Sync ? "sync" : "async", it->second.kind) << name;
    std::vector<std::string> states(entry.states.begin(), entry.states.end());
    std::sort(states.begin(), states.end());
    EXPECT_EQ(states, it->second.states) << name;
  }
  std::printf("%zu of the %zu catalogued commands are registered\n", matched, catalogue.size());
}

}  // namespace
}  // namespace velquorn::app
