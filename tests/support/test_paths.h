#pragma once
// Where the tests find the program they start and their data files. Both are absolute paths of
// this checkout and build, known to this one source file alone: a path compiled into every test
// object would keep ccache from sharing them with another checkout.

namespace velquorn::test {

// The test build's `velquorn`.
const char* program_path();

// The folder of the tests' data files (tests/data).
const char* test_data_dir();

}  // namespace velquorn::test
