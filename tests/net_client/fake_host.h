#pragma once
// The scripted host of tests/wire/fake_host.py, run on loopback for one test: it answers each
// accepted connection as its script says and records every application byte it receives.
#include <optional>
#include <string>

#include "common/json.h"
#include "support/company_fixture.h"
#include "support/python_fake.h"

namespace velquorn::test {

class FakeHost {
 public:
  // `script`: one list of steps per accepted connection (see the script's own description).
  // `same_certificate_as`: serve that fake's certificate rather than a new one.
  explicit FakeHost(const json& script, const FakeHost* same_certificate_as = nullptr);
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  int port() const { return process_ ? process_->port() : 0; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
  const std::string& fingerprint() const { return fingerprint_; }
  std::string certificate_der() const;

  // What the fake has received so far: {"connections": [{"bytes": N, "frames": [...]}, ...]}.
  json record() const;
  // Waits (up to a few seconds) until the record satisfies `done`, and answers the record.
  template <class F>
  json record_when(F done) const {
    json r;
    for (int i = 0; i < 100; ++i) {
      r = record();
      if (done(r)) break;
      wait_a_little();
    }
    return r;
  }

 private:
  static void wait_a_little();
  TempDir dir_;
  std::optional<PythonFake> process_;  // started once the certificate exists
  std::string fingerprint_;
  std::string certificate_;
  std::string key_;
};

}  // namespace velquorn::test
