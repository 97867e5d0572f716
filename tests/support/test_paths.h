#pragma once
// Where the tests find the program they start, their data files and the Python interpreter. All
// are absolute paths of this checkout and build, known to this one source file alone: a path
// compiled into every test object would keep ccache from sharing them with another checkout.

namespace velquorn::test {

// The test build's `velquorn`.
const char* program_path();

// The folder of the tests' data files (tests/data).
const char* test_data_dir();

// The checkout's own folder, for tests that read its sources or files kept beside a test. A
// source's __FILE__ is relative to the build folder when ccache shares objects between
// checkouts, so it does not lead there from wherever the tests are started.
const char* source_dir();

// The Python interpreter the tests' scripts run under: the interpreter itself, as the build found
// it, not whatever `python3` first on the PATH is (a version manager's shim costs a second a start).
const char* python_path();

}  // namespace velquorn::test
