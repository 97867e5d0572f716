#pragma once
// A small HTTPS server on 127.0.0.1 for the update check: it answers every request with the one
// reply it was given, and can hold back the reply's head or body until it is released, so a
// client's time-out can be met without waiting for real seconds. The certificate is made by the
// `openssl` program when first needed; clients trust it through its file.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_certificate.h"

namespace velquorn::test {

class HttpsServer {
 public:
  struct Reply {
    std::string head;  // the status line and headers, each ending "\r\n", and "\r\n"
    std::string body;
    bool hold_head = false;  // send nothing until released
    bool hold_body = false;  // send the head, then nothing until released
  };

  explicit HttpsServer(Reply reply);
  ~HttpsServer();  // releases what is held, then closes every connection
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  // The requests received, in order: each head, and the body its Content-Length announced.
  std::vector<std::string> requests() const;

  // A reply with this status and body, with Content-Length.
  static Reply answer(int status, const std::string& body,
                      const std::string& content_type = "application/json");

 private:
  void accept_loop();
  void serve(int fd);

  Reply reply_;
  int listener_ = -1;
  int port_ = 0;
  void* ctx_ = nullptr;  // SSL_CTX
  mutable std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
  bool stopping_ = false;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace velquorn::test
