// The layers include only downward: common and the readers of outside files at the bottom, then
// db, models, services, the remote operations, the network and the commands. A helper parked in a higher layer, or a lower one
// reaching up for one, shows here with the file and the include.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/test_paths.h"
#include "support/text_pattern.h"

namespace {

using velquorn::test::TextPattern;

namespace fs = std::filesystem;

const fs::path kSource = fs::path(velquorn::test::source_dir()) / "src";

// The folders of src/ by height; a folder not named here (app, platform) stands above all of
// them. The remote operations (boundary) run services, the host and client on the network (net)
// carry them, and the commands start and call both.
const std::map<std::string, int> kHeight = {
    {"common", 0}, {"readers", 0}, {"db", 1}, {"models", 2}, {"services", 3},
    {"boundary", 4}, {"net", 5}, {"commands", 6},
};
constexpr int kAbove = 7;

// What a command module may take from the shell above it: the table it registers with and the
// registry of shared state it is handed (both kept in src/app, where the table is assembled), and
// the desktop's interfaces (dialogs, printing, opening files) that a command calls for its user.
bool command_may_include(const std::string& include) {
  return include == "app/command_table.h" || include == "app/shared_state.h" ||
         include.starts_with("platform/");
}

int height_of(const std::string& folder) {
  const auto at = kHeight.find(folder);
  return at == kHeight.end() ? kAbove : at->second;
}

TEST(Layers, NoLowerLayerIncludesAHigherOne) {
  const TextPattern project_include(R"re(#\s*include\s*"(([a-z_]+)/[^"]*)")re");
  std::size_t files = 0;
  std::ostringstream upward;
  for (const auto& [folder, height] : kHeight) {
    const fs::path dir = kSource / folder;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      const auto ext = e.path().extension();
      if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      ++files;
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string s = text.str();
      for (const auto& include : project_include.every(s)) {
        const std::string target = include[2];
        // A system header in a folder of its own (<nlohmann/json.hpp> is written with <>).
        if (!fs::is_directory(kSource / target)) continue;
        if (folder == "commands" && command_may_include(include[1])) continue;
        if (height_of(target) > height)
          upward << fs::relative(e.path(), kSource).string() << ": " << include.str() << "\n";
      }
    }
  }
  EXPECT_GT(files, 100u) << "sources not found under " << kSource;
  EXPECT_EQ(upward.str(), "");
}

}  // namespace
