#pragma once
// Runs the independent NACHA checker (nacha_check.py beside this file) over a file's text and
// answers what it found: {"ok", "errors", "entries", "service_class", "modifier", ...}.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/json.h"
#include "support/company_fixture.h"
#include "support/test_paths.h"

namespace velquorn::test {

// Runs one of the independent checkers beside this file (a Python script printing one JSON
// object) with the arguments given, already quoted.
inline json run_file_checker(std::string_view script_name, const std::string& arguments) {
  const std::string script = std::filesystem::path(source_dir()) / "tests" / "payroll" / script_name;
  const std::string command = std::string("'") + python_path() + "' '" + script + "' " + arguments;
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

inline json nacha_check_file(const std::filesystem::path& file) {
  return run_file_checker("nacha_check.py", "'" + file.string() + "'");
}

inline json nacha_check(const std::string& text) {
  TempDir dir;
  const auto file = dir / "ach.txt";
  std::ofstream(file, std::ios::binary) << text;
  return nacha_check_file(file);
}

}  // namespace velquorn::test
