#pragma once
// The card-payment server's stand-in (tests/fakes/stripe_server.py) on loopback for the life of
// the object: steered, and read back, over its own plain-http control addresses.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/https_client.h"
#include "common/json.h"
#include "support/company_fixture.h"
#include "support/python_fake.h"
#include "support/test_paths.h"

namespace velquorn::test {

class StripeFake {
 public:
  StripeFake() {
    const std::string script =
        (std::filesystem::path(test_data_dir()).parent_path() / "fakes" / "stripe_server.py").string();
    const std::string port_file = (dir_ / "port").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/usr/bin/python3", "python3", script.c_str(), "--port-file", port_file.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    port_ = port_written(pid_, port_file);
  }
  ~StripeFake() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  StripeFake(const StripeFake&) = delete;
  StripeFake& operator=(const StripeFake&) = delete;

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

  // One order to the fake (see the script): a reply of its own for a path, a payment, a delay.
  void control(const json& order) const {
    https_client::Request r;
    r.method = https_client::Method::Post;
    r.url = "http://127.0.0.1:" + std::to_string(port_) + "/__control";
    r.form = order.dump();
    https_client::CurlTransport().send(r);
  }
  // The API requests received so far: method, path, authorization, content_type, body.
  json requests() const {
    https_client::Request r;
    r.url = "http://127.0.0.1:" + std::to_string(port_) + "/__requests";
    auto answer = https_client::CurlTransport().send(r);
    if (!answer) return json::array();
    return json::parse(answer->body);
  }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace velquorn::test
