#pragma once
// A running host over a test company, for the host's tests to meet with WireClient
// (support/wire_client.h).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shared_state.h"
#include "common/json.h"
#include "support/company_fixture.h"
#include "support/wire_client.h"

namespace velquorn::test {

// A company hosted on a port the system chose.
class HostedCompany : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::uint16_t port() const;
  std::string certificate() const;
  // A user with the password "correct horse"; grants as area word to (read, write).
  std::int64_t add_user(const std::string& login, const std::string& display_name, bool admin = false,
                        bool active = true, const std::vector<std::tuple<std::string, bool, bool>>& grants = {});
  // Opens an offer on the host and pairs a machine with it; the device token.
  std::string pair_machine(std::string_view source = "127.0.0.1", std::string_view name = "Front desk");
  // The pairing hello's proof for `code` against this host.
  std::string proof_for(std::string_view code) const;
  // A signed-in client; fails the test when the welcome does not come.
  std::unique_ptr<WireClient> sign_in(const std::string& token, const std::string& login,
                                      std::string_view source = "127.0.0.1",
                                      const std::string& password = "correct horse");
  // The greeting's JSON for a sign-in attempt that the host answers and closes.
  json try_sign_in(const std::string& token, const std::string& login, const std::string& password,
                   std::string_view source = "127.0.0.1");
  // The access log's events, oldest first.
  std::vector<std::string> access_events();

  TempDir dir;
  std::shared_ptr<db::Database> db;
  std::shared_ptr<app::HostState> state;
  std::unique_ptr<app::CompanyDir> company_dir;
};

}  // namespace velquorn::test
