#include "support/test_paths.h"

#if !defined(VELQUORN_BINARY) || !defined(VELQUORN_TEST_DATA_DIR) || !defined(VELQUORN_PYTHON)
#error "VELQUORN_BINARY, VELQUORN_TEST_DATA_DIR and VELQUORN_PYTHON name the test build's program, tests/data and the interpreter"
#endif

namespace velquorn::test {

const char* program_path() { return VELQUORN_BINARY; }

const char* test_data_dir() { return VELQUORN_TEST_DATA_DIR; }

const char* python_path() { return VELQUORN_PYTHON; }

}  // namespace velquorn::test
