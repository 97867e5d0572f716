/*
 * Runs openssl on the first call to write a key and a self-signed certificate into a temporary
 * folder named after the process id; later calls return the same paths.
 */
#include "support/test_certificate.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace velquorn::test {

namespace fs = std::filesystem;

const TestCertificate& test_certificate() {
  // The initializer runs once even when threads meet here; if it throws, the next call tries
  // again.
  static const TestCertificate made = [] {
    const fs::path dir =
        fs::temp_directory_path() / fmt::format("velquorn-test-tls-{}", ::getpid());
    fs::create_directories(dir);
    TestCertificate c{dir / "cert.pem", dir / "key.pem"};
    const std::string command = fmt::format(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '{}' -out '{}' "
        ">/dev/null 2>&1",
        c.key.string(), c.certificate.string());
    if (std::system(command.c_str()) != 0 || !fs::exists(c.certificate))
      throw std::runtime_error("the openssl program could not make a test certificate");
    // Removed when the test program ends.
    static struct Cleanup {
      fs::path dir;
      ~Cleanup() {
        // The error code keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
      }
    } cleanup{dir};
    return c;
  }();
  return made;
}

}  // namespace velquorn::test
