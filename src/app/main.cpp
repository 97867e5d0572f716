// Velquorn's entry point. Until the desktop shell and the server are in place the program opens
// a company database given on the command line (or a private scratch one) and says where it is.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "db/database.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      std::printf("Velquorn %s\n", VELQUORN_VERSION);
      return 0;
    }
  }
  std::filesystem::path file;
  if (argc > 1) {
    file = argv[1];
  } else {
    const char* home = std::getenv("HOME");
    file = std::filesystem::path(home ? home : ".") / ".local/share/velquorn-scratch/accounting.db";
    std::filesystem::create_directories(file.parent_path());
  }
  auto db = velquorn::db::Database::open(file);
  if (!db) {
    std::fprintf(stderr, "Failed to initialize database: %s\n",
                 velquorn::from_db_error(db.error()).to_string().c_str());
    return 1;
  }
  std::printf("Velquorn %s: company database open at %s (schema version %d)\n", VELQUORN_VERSION,
              file.string().c_str(), velquorn::db::schema_version());
  return 0;
}
