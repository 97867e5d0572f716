/*
 * Returns the paths the build passes in as macros, and stops the compilation when one is
 * undefined, so a missing definition shows in the build and not in a test.
 */
#include "support/test_paths.h"

#if !defined(VELQUORN_BINARY) || !defined(VELQUORN_TEST_DATA_DIR) || !defined(VELQUORN_PYTHON) || \
    !defined(VELQUORN_SOURCE_DIR)
#error "VELQUORN_BINARY, VELQUORN_TEST_DATA_DIR, VELQUORN_PYTHON and VELQUORN_SOURCE_DIR name the test build's program, tests/data, the interpreter and the checkout"
#endif

namespace velquorn::test {

const char* program_path() { return VELQUORN_BINARY; }

const char* test_data_dir() { return VELQUORN_TEST_DATA_DIR; }

const char* python_path() { return VELQUORN_PYTHON; }

const char* source_dir() { return VELQUORN_SOURCE_DIR; }

}  // namespace velquorn::test
