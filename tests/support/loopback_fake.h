#pragma once
// A fake outside server (a Python script of tests/fakes) run on loopback for one test: started
// with the test, asked for the port it listens on, and stopped when the test ends.
#include <string>

#include "support/python_fake.h"

namespace velquorn::test {

class LoopbackFake {
 public:
  // `script` is a file name in tests/fakes. Fails the test when the fake does not start.
  explicit LoopbackFake(const std::string& script);

  int port() const { return process_.port(); }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(const std::string& path) const;

 private:
  PythonFake process_;
};

}  // namespace velquorn::test
