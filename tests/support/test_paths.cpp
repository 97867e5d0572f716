#include "support/test_paths.h"

#if !defined(VELQUORN_BINARY) || !defined(VELQUORN_TEST_DATA_DIR)
#error "VELQUORN_BINARY and VELQUORN_TEST_DATA_DIR name the test build's program and tests/data"
#endif

namespace velquorn::test {

const char* program_path() { return VELQUORN_BINARY; }

const char* test_data_dir() { return VELQUORN_TEST_DATA_DIR; }

}  // namespace velquorn::test
