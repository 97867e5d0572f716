#pragma once
// `velquorn --serve`: the page and its command channel over HTTP on the loopback interface, for a
// browser on this machine (and the browser tests). Only 127.0.0.1 is bound. The address printed
// at start carries a one-time token; the first visit with it trades the token for a cookie, and
// every request without that cookie, naming another host, or coming from another origin is
// refused with 403 before it reaches any command.
//
//   GET  /download/<token>    a file the program wrote for the page, once (browser_files.h); the
//                             answer waits until the file is written; 404 once spent or given up
//   GET  /<path>              the embedded page (unknown paths get the entry document)
//   POST /ipc/<command>       body: the JSON arguments (or raw bytes as application/octet-stream)
//                             200 with the JSON answer, 400 with the rejection as a JSON string;
//                             411 (a JSON string) at once when the call has no Content-Length
// Connections are kept alive for any number of requests; how long a client may take and how many
// connections are kept are in ConnectionLimits (serve_connections.h explains them).
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::platform {
class BrowserFiles;
}

namespace velquorn::app {

class Dispatcher;
class PageFiles;

// How the server treats its connections. Past max_connections, a new connection takes the place
// of the one that has waited longest for its client; the deadlines end clients that are too slow.
struct ConnectionLimits {
  std::size_t max_connections = 64;
  // From the first byte of a request to the end of its headers.
  std::chrono::milliseconds head_timeout{5000};
  // Each wait for more of a request body, and each wait to write an answer.
  std::chrono::milliseconds io_timeout{5000};
  // A kept-alive connection between two requests.
  std::chrono::milliseconds idle_timeout{10000};
};

// The line printed once the server listens.
std::string serving_line(int port, std::string_view token);

class LoopbackServer {
 public:
  // Both must outlive the server. `files` are the downloads the page fetches; without them there
  // are none.
  LoopbackServer(Dispatcher& dispatcher, const PageFiles& page, ConnectionLimits limits = {},
                 std::shared_ptr<platform::BrowserFiles> files = nullptr);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Binds 127.0.0.1:port; port 0 picks a free one. Call once, before run(). `token` (64 hex
  // digits) is the access token to use, handed down by the run this one restarted from, so an open
  // page's cookie stays valid; without one a new token is drawn.
  Status bind(int port, std::optional<std::string> token = std::nullopt);
  int port() const;
  const std::string& token() const;  // 64 hex digits: 32 random bytes
  std::string cookie_name() const;
  std::string address() const;  // "http://127.0.0.1:PORT/?token=TOKEN"

  // Serves until stop() is called from another thread; requests in flight are finished first,
  // and downloads still waiting for their file are given up.
  Status run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velquorn::app
