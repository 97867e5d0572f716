#pragma once
// The bytes of a file a command answers (a download, a drawn document): base64 text. Anything
// else, or text that is not base64, fails the test and gives no bytes.
#include <gtest/gtest.h>

#include <string>

#include "common/base64.h"
#include "common/json.h"

namespace velquorn::test {

inline std::string downloaded(const json& reply) {
  EXPECT_TRUE(reply.is_string()) << "a file is answered as base64 text, not " << reply.dump().substr(0, 80);
  if (!reply.is_string()) return {};
  auto bytes = base64::decode(reply.get_ref<const std::string&>());
  EXPECT_TRUE(bytes.has_value()) << "the answer is not base64 text";
  return bytes ? std::move(*bytes) : std::string();
}

}  // namespace velquorn::test
