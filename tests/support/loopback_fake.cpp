/*
 * Starts the named script from the fakes folder beside the test data and builds loopback URLs from
 * the port it reports; port 0 means it failed.
 */
#include "support/loopback_fake.h"

#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace velquorn::test {

LoopbackFake::LoopbackFake(const std::string& script)
    : process_(std::filesystem::path(test_data_dir()) / ".." / "fakes" / script, {}) {
  if (process_.port() == 0) ADD_FAILURE() << "the fake " << script << " did not start";
}

std::string LoopbackFake::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + path;
}

}  // namespace velquorn::test
