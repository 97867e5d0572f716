// Replays a fuzz target's corpus: `velquorn_fuzz_replay <target> <corpus>...` sends every regular
// file below each directory given, in name order, through the target's entry point. A crash or
// sanitizer report fails the run; an unknown target, or an empty or missing corpus, fails it too,
// so a mistyped name or path cannot pass unseen.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/target_table.h"
#include "services/banking/register_rules.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // As the program's start sets them, before a target opens a company.
  velquorn::bank_register_service::use_register_rules();
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <target> <corpus directory>...\n", argv[0]);
    return 2;
  }
  const std::string_view wanted = argv[1];
  const auto* target = velquorn::fuzz::find_target(wanted);
  if (!target) {
    std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
    return 2;
  }
  std::vector<fs::path> files;
  for (int i = 2; i < argc; ++i) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(argv[i], ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file()) files.push_back(it->path());
    if (ec) {
      std::fprintf(stderr, "cannot read the corpus %s: %s\n", argv[i], ec.message().c_str());
      return 1;
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "no corpus files found\n");
    return 1;
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target->run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("replayed %zu inputs through %s\n", files.size(), argv[1]);
  return 0;
}
