#include "net_client/fake_host.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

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
  process_.emplace(
      program,
      std::vector<std::string>{"--script", script_path.string(), "--record", (dir_ / "record.json").string(),
                               "--cert", certificate_, "--key", key_},
      2);
  if (process_->port() == 0) ADD_FAILURE() << "the fake host did not start";
  if (process_->lines().size() == 2) fingerprint_ = process_->lines()[1];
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
