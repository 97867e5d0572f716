#pragma once
// A self-signed certificate for 127.0.0.1 and its key, made by the `openssl` program once per
// test program and removed when it ends: the test servers' TLS identity, and the authority their
// clients are told to trust (verification is never switched off).
#include <filesystem>

namespace velquorn::test {

struct TestCertificate {
  std::filesystem::path certificate;  // PEM; also the authority a client is told to trust
  std::filesystem::path key;
};
const TestCertificate& test_certificate();

}  // namespace velquorn::test
