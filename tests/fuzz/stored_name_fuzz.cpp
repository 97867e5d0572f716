// The name of a stored file made from any name a sender gives: it is a name the folder accepts,
// and the path it makes stays directly inside the folder.
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "services/storage/stored_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sf = velquorn::stored_files;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path folder = "/company/receipts";
  for (const auto rule : {sf::ExtensionRule::after_last_dot, sf::ExtensionRule::last_dot_piece}) {
    const auto ext = sf::stored_extension(name, rule);
    if (ext && ext->size() > sf::kMaxExtension) std::abort();
    const auto stored = sf::stored_name("0f8fad5b-d9cb-469f-a165-70867728950e", ext);
    const auto path = sf::file_in(folder, stored);
    if (!path || path->parent_path() != folder || path->filename() != stored) std::abort();
  }
  // A row's name is taken only when it could have been made so.
  if (const auto path = sf::file_in(folder, name); path && path->parent_path() != folder) std::abort();
  return 0;
}
