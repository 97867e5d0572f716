#pragma once
// A test against `velquorn --serve` on a company of its own: the program started on a data folder
// in the test's temporary folder, its cookie taken, and the program stopped after the test unless
// the test stopped it itself (and set `s.child.pid` to -1).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "app_serve/serve_child.h"
#include "support/company_fixture.h"

namespace velquorn::app::test_serve {

class ServingCompany : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(appdata);
    s = start_serving(appdata, dir / "stderr.txt");
    ASSERT_GT(s.port, 0) << s.start_line << "\n" << read_text(dir / "stderr.txt");
    cookie = visit_for_cookie(s);
    ASSERT_FALSE(cookie.empty());
  }
  void TearDown() override {
    if (s.child.pid > 0) {
      kill(s.child.pid, SIGTERM);
      wait_exit(s.child.pid);
    }
  }

  test::TempDir dir;
  std::filesystem::path appdata = dir / "appdata";
  Serving s;
  std::string cookie;
};

}  // namespace velquorn::app::test_serve
