#pragma once
// Writing a company file as another program would: through a bare SQLite connection of its own,
// which has none of the company connection's triggers or functions.
#include <filesystem>
#include <string_view>

namespace velquorn::test {

// Runs `sql` on the file through a connection of its own, then closes it; fails the test when it
// cannot.
void write_behind_the_back(const std::filesystem::path& file, std::string_view sql);

}  // namespace velquorn::test
