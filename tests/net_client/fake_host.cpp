#include "net_client/fake_host.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/test_paths.h"

namespace velquorn::test {

namespace {
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

FakeHost::FakeHost(const json& script, const FakeHost* same_certificate_as) {
  const std::string program = std::string(test_data_dir()) + "/../wire/fake_host.py";
  const auto script_path = dir_ / "script.json";
  std::ofstream(script_path) << script.dump();
  if (same_certificate_as) {
    certificate_ = same_certificate_as->certificate_;
    key_ = same_certificate_as->key_;
  } else {
    // A certificate of this fake's own, so that two fakes are two different hosts.
    certificate_ = (dir_ / "cert.pem").string();
    key_ = (dir_ / "key.pem").string();
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=fake-host -keyout '" + key_ + "' -out '" + certificate_ + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "openssl could not make a certificate";
  }
  const std::string record_path = (dir_ / "record.json").string();
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execlp("python3", "python3", program.c_str(), "--script", script_path.c_str(), "--record",
             record_path.c_str(), "--cert", certificate_.c_str(), "--key", key_.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  pid_ = pid;
  std::string lines[2];
  for (auto& line : lines) {
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  }
  ::close(fds[0]);
  try {
    port_ = std::stoi(lines[0]);
  } catch (...) {
    ADD_FAILURE() << "the fake host did not start";
  }
  fingerprint_ = lines[1];
}

FakeHost::~FakeHost() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string FakeHost::certificate_der() const {
  const std::string pem = read_text(certificate_);
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!cert) return {};
  unsigned char* der = nullptr;
  const int len = i2d_X509(cert, &der);
  std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(std::max(len, 0)));
  OPENSSL_free(der);
  X509_free(cert);
  return out;
}

json FakeHost::record() const {
  const std::string text = read_text(dir_ / "record.json");
  auto v = json::parse(text, nullptr, false);
  return v.is_discarded() ? json{{"connections", json::array()}} : v;
}

void FakeHost::wait_a_little() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

}  // namespace velquorn::test
