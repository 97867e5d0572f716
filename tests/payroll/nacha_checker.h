#pragma once
// Runs the independent NACHA checker (nacha_check.py beside this file) over a file's text and
// answers what it found: {"ok", "errors", "entries", "service_class", "modifier", ...}.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/json.h"
#include "support/company_fixture.h"

namespace velquorn::test {

inline json nacha_check_file(const std::filesystem::path& file) {
  const std::string script = std::filesystem::path(__FILE__).parent_path() / "nacha_check.py";
  const std::string command = "python3 '" + script + "' '" + file.string() + "'";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
    ::pclose(pipe);
  }
  try {
    return json::parse(output);
  } catch (...) {
    return json{{"ok", false}, {"errors", json::array({"checker output: " + output})}};
  }
}

inline json nacha_check(const std::string& text) {
  TempDir dir;
  const auto file = dir / "ach.txt";
  std::ofstream(file, std::ios::binary) << text;
  return nacha_check_file(file);
}

}  // namespace velquorn::test
