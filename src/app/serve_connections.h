#pragma once
// The connections of the loopback server. cpp-httplib parses requests and routes them; this
// layer owns everything around one connection, because the library's own loop gets three things
// wrong for a page that calls the core many times a second:
//   - latency: Nagle left on and the header and body written separately make every answer on a
//     kept-alive connection wait for the client's delayed ACK (about 40 ms);
//   - keep-alive: the library closes a connection after 5 requests;
//   - compression: every answer the browser accepts Brotli for is compressed at the highest
//     quality, which over loopback costs far more than it saves;
//   - fairness: one thread per connection from a fixed pool and a timeout per read only, so a
//     few hundred clients that send header bytes slowly hold every thread and the page waits.
// Here each connection has its own thread up to a limit; the request head (request line and
// headers) must arrive within a deadline; and when the limit is reached, a new connection takes
// the place of the one that has been waiting longest for its client (never one whose request is
// being answered).
#include <httplib.h>

#include "app/serve.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace velquorn::app {

class ConnectionServer : public httplib::Server {
 public:
  explicit ConnectionServer(ConnectionLimits limits = {});
  ~ConnectionServer() override;

  // Raises the listening socket's backlog above the library's 5, so a burst of connections is
  // accepted rather than left to the client's SYN retry (a second or more). Call after binding.
  void widen_backlog();

  // A route handler calls this when it starts answering a request it has read in full: the
  // connection is then neither evicted nor timed out while the answer is prepared, and may carry
  // the next request afterwards. A request answered without it (refused at the gate, perhaps
  // with its body unread) ends its connection.
  static void answering();

  // For a handler that stopped reading its request's body part way (a refused file sent up): the
  // connection ends after the answer, since what is left of the body would be read as the next
  // request.
  static void close_after_answer();

  // For a handler that waits before it answers: false once the client of the request being
  // answered has closed its connection (a page that gave up, a tab that was closed).
  static bool client_present();

  // For a handler whose answer must be known to have gone out: `sent` is called once the answer
  // was written in full (true) or could not be (false), after the handler returned.
  static void after_answer(std::function<void(bool sent)> sent);

  // Ends every connection that waits for its client; those answering finish their answer and
  // close. No connection is admitted afterwards.
  void stop_connections();

  // Connections open now (admitted and not yet closed).
  std::size_t open_connections() const;

 private:
  bool process_and_close_socket(socket_t sock) override;

  struct Registry;
  ConnectionLimits limits_;
  std::unique_ptr<Registry> registry_;
};

}  // namespace velquorn::app
