#pragma once
// An aiosmtpd server on loopback (smtp_server.py beside this file) in one of its modes, for the
// life of the object; what it received is read back as the summaries the script writes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/json.h"
#include "support/company_fixture.h"
#include "support/test_certificate.h"
#include "support/python_fake.h"
#include "support/test_paths.h"

namespace velquorn::test {

// One aiosmtpd server in a mode, for the life of the object.
class SmtpPeer {
 public:
  explicit SmtpPeer(const std::string& mode) {
    const auto& cert = test_certificate();
    const std::string script = std::filesystem::path(source_dir()) / "tests" / "documents" / "smtp_server.py";
    const std::string port_file = (dir_ / "port").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/usr/bin/python3", "python3", script.c_str(), "--mode", mode.c_str(), "--cert",
              cert.certificate.c_str(), "--key", cert.key.c_str(), "--out", dir_.path().c_str(),
              "--port-file", port_file.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    port_ = port_written(pid_, port_file);
  }
  ~SmtpPeer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  // The summaries of the messages received so far, in order.
  std::vector<json> received() const {
    std::vector<json> out;
    for (int n = 1;; ++n) {
      std::ifstream in(dir_ / (std::to_string(n) + ".json"));
      if (!in) return out;
      out.push_back(json::parse(in));
    }
  }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace velquorn::test
