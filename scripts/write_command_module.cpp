// Build step: writes the page's module of command names (ui/src/generated/commands.ts) from the
// program's command table, so that the page's type check knows every command the core has.
//
//   write_command_module <output .ts>
//
// The output is rewritten only when its text changes: the page's tools and its bundle see no
// change while the table has none. The module is committed; a test compares the committed text
// with the table (tests/app_dispatch/command_contract_test.cpp).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "app/command_module.h"
#include "app/commands.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_command_module <output .ts>\n");
    return 2;
  }
  const fs::path output = argv[1];
  const velquorn::app::CommandTable table = velquorn::app::build_command_table();
  const std::string text = velquorn::app::command_module_text(table);
  {
    std::ifstream in(output, std::ios::binary);
    if (in && std::string(std::istreambuf_iterator<char>(in), {}) == text) return 0;
  }
  const fs::path tmp = output.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "write_command_module: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  std::error_code ec;
  fs::rename(tmp, output, ec);
  if (ec) {
    std::fprintf(stderr, "write_command_module: cannot write %s: %s\n", output.c_str(),
                 ec.message().c_str());
    return 1;
  }
  return 0;
}
