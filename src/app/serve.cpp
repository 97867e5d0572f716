#include "app/serve.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "app/dispatcher.h"
#include "app/embedded_page.h"
#include "app/request_body.h"
#include "app/serve_connections.h"
#include "common/abandon.h"
#include "common/file_bytes.h"
#include "common/json.h"
#include "common/reply_outlet.h"
#include "platform/browser_files.h"

namespace velquorn::app {

namespace {

constexpr std::string_view kLoopback = "127.0.0.1";
// The largest call carries one whole file of the most the program takes in, as base64 (four
// characters for three bytes: 22.4 MB for 16 MiB), with room for the call's other arguments and
// for a text file of that size whose quotes and line ends JSON writes as two characters. A larger
// call is refused by its declared length before a byte of it is read: a file over the limit costs
// the server nothing. A file sent up to be written to disk arrives by its own path and has a limit
// of its own (kUploadLimit).
constexpr std::size_t kMaxBody = std::size_t{24} << 20;
static_assert(kMaxBody >= file_bytes::kMaxBase64 + (std::size_t{1} << 20));
// How often a call that has not answered yet looks whether its client is still connected.
constexpr std::chrono::milliseconds kPresenceCheck{200};
constexpr std::string_view kBodyTooLarge =
    "The call is larger than 24 MB, more than a file of 16 MB (the most Velquorn keeps) needs.";

bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of one cookie in a Cookie header, if it is there.
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const auto semi = header.find(';');
    const auto part = trim(header.substr(0, semi));
    const auto eq = part.find('=');
    if (eq != std::string_view::npos && trim(part.substr(0, eq)) == name)
      return trim(part.substr(eq + 1));
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  return std::nullopt;
}

// The declared length of a request's body: none is 0 (a GET; the gate refuses a call without
// one), one that does not parse is taken as too large.
std::uint64_t declared_length(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return 0;
  const std::string text = req.get_header_value("Content-Length");
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size())
    return std::numeric_limits<std::uint64_t>::max();
  return n;
}

std::string json_text(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

void forbid(httplib::Response& res) {
  res.status = 403;
  res.set_content("Forbidden", "text/plain; charset=utf-8");
}

// Where the token visit sends the browser back to: the path it asked for, as long as no browser
// can read it as another host. Browsers treat "\" as "/" and drop tabs and line breaks, so
// "/\evil.example/" would leave this server: only a path of plain URL characters is kept, with
// its leading slashes folded into one ("//evil" is a host to a browser). Percent escapes stay
// escaped; a browser does not decode them to find a host. Anything else goes to the start page.
std::string redirect_path(std::string_view target) {
  std::string_view path = target.substr(0, target.find_first_of("?#"));
  while (path.size() > 1 && path[0] == '/' && path[1] == '/') path.remove_prefix(1);
  static constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~!$&'()*+,;=:@/%";
  if (path.empty() || path[0] != '/' || path.find_first_not_of(kPlain) != std::string_view::npos)
    return "/";
  return std::string(path);
}

// A command call must say how long its arguments are: without a Content-Length the only end of
// the body is the client closing the connection, and the call would wait for a timeout first.
bool lacks_length(const httplib::Request& req) {
  if (req.method == "GET" || req.method == "HEAD") return false;
  return req.get_header_value_count("Content-Length") != 1 || req.has_header("Transfer-Encoding");
}

// How a download names itself to the browser: the file name as plain ASCII for old readers and
// in full (RFC 8187) for the rest. A PDF is shown in the tab that fetched it; anything else is
// always saved, never shown as a page of this origin.
std::string content_disposition(std::string_view name, bool show) {
  std::string ascii;
  std::string encoded;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    ascii += (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') ? '_' : ch;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    encoded += plain ? std::string(1, ch) : fmt::format("%{:02X}", c);
  }
  return fmt::format("{}; filename=\"{}\"; filename*=UTF-8''{}", show ? "inline" : "attachment",
                     ascii, encoded);
}

// A reply that a command writes in pieces (common/reply_outlet.h), on its way to the browser: the
// command's worker puts pieces in, the connection's thread takes them out and sends each as a
// chunk. At most kQueued bytes wait, so a slow reader slows the writer rather than filling memory;
// a reader that has gone makes the writer's next piece fail, so the command stops and its worker
// is free again.
class ReplyPieces {
 public:
  static constexpr std::size_t kQueued = 4 * ReplyOutlet::kPiece;

  // The writer's side: waits for room; false once nobody reads any more.
  bool put(std::string_view piece) {
    std::unique_lock l(mutex_);
    room_.wait(l, [&] { return gone_ || queued_ < kQueued; });
    if (gone_) return false;
    pieces_.emplace_back(piece);
    queued_ += piece.size();
    started_ = true;
    ready_.notify_all();
    return true;
  }
  // The command's answer: the text after the last piece, or its failure.
  void finish(CommandReply reply) {
    std::lock_guard l(mutex_);
    reply_ = std::move(reply);
    ready_.notify_all();
  }
  // Waits for the first piece or the answer: whether the reply goes in pieces. While it waits,
  // `present` is asked every `every` whether the caller is still there; once it says no,
  // `abandoned` is raised, and the command stops at its next step and answers.
  bool in_pieces(std::chrono::milliseconds every, const std::function<bool()>& present,
                 velquorn::abandon::Flag abandoned) {
    std::unique_lock l(mutex_);
    while (!ready_.wait_for(l, every, [&] { return started_ || reply_; }))
      if (abandoned && !abandoned->load() && !present()) abandoned->store(true);
    return started_;
  }
  // The answer of a reply that was not sent in pieces (after in_pieces() said so).
  CommandReply answer() {
    std::lock_guard l(mutex_);
    return std::move(*reply_);
  }
  // The connection's side: sends what is waiting, then, once the answer is there, the rest. False
  // ends the answer unfinished: the reader gets no last chunk, so it cannot take a reply cut short
  // for a whole one.
  bool send(httplib::DataSink& sink) {
    std::unique_lock l(mutex_);
    ready_.wait(l, [&] { return !pieces_.empty() || reply_; });
    while (!pieces_.empty()) {
      std::string piece = std::move(pieces_.front());
      pieces_.pop_front();
      queued_ -= piece.size();
      room_.notify_all();
      l.unlock();
      if (!sink.write(piece.data(), piece.size())) return abandon();
      l.lock();
    }
    if (!reply_) return true;
    if (!reply_->ok) {
      fmt::print(stderr, "velquorn: a reply sent in pieces failed part way: {}\n", reply_->body);
      return false;
    }
    const std::string rest = std::move(reply_->body);
    l.unlock();
    if (!rest.empty() && !sink.write(rest.data(), rest.size())) return abandon();
    sink.done();
    return true;
  }
  // Nobody reads any more: the writer's next piece fails.
  bool abandon() {
    std::lock_guard l(mutex_);
    gone_ = true;
    room_.notify_all();
    return false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;  // a piece or the answer came
  std::condition_variable room_;   // a piece left, or the reader went
  std::deque<std::string> pieces_;
  std::size_t queued_ = 0;
  bool started_ = false;
  bool gone_ = false;
  std::optional<CommandReply> reply_;
};

}  // namespace

std::string serving_line(int port, std::string_view token) {
  return fmt::format("Velquorn is serving at http://{}:{}/?token={}", kLoopback, port, token);
}

struct LoopbackServer::Impl {
  Impl(Dispatcher& d, const PageFiles& p, ConnectionLimits limits,
       std::shared_ptr<platform::BrowserFiles> f)
      : dispatcher(d), page(p), files(std::move(f)), server(limits) {}

  Dispatcher& dispatcher;
  const PageFiles& page;
  std::shared_ptr<platform::BrowserFiles> files;
  ConnectionServer server;
  std::string token;
  std::string host;    // "127.0.0.1:PORT", the only Host accepted
  std::string origin;  // "http://127.0.0.1:PORT", the only Origin accepted
  std::string cookie;  // the cookie's name
  int port = -1;
  // Calls are delivered to the dispatcher one at a time, as from a window's event thread:
  // synchronous commands run one after another, asynchronous ones go to the pool at once.
  std::mutex delivery;

  std::mutex run_mutex;
  bool entered = false;  // run() has started (or is about to start) listening
  std::atomic<bool> stopping = false;
  std::atomic<bool> finished = false;

  bool allowed(const httplib::Request& req) const {
    if (req.get_header_value_count("Host") != 1 || req.get_header_value("Host") != host)
      return false;
    const auto origins = req.get_header_value_count("Origin");
    if (origins > 1 || (origins == 1 && req.get_header_value("Origin") != origin)) return false;
    return true;
  }

  bool has_cookie(const httplib::Request& req) const {
    for (std::size_t i = 0, n = req.get_header_value_count("Cookie"); i < n; ++i) {
      // Keep the header alive: the value found is a view into it.
      const std::string header = req.get_header_value("Cookie", i);
      auto v = cookie_value(header, cookie);
      if (v && same_secret(*v, token)) return true;
    }
    return false;
  }

  httplib::Server::HandlerResponse gate(const httplib::Request& req, httplib::Response& res) {
    using R = httplib::Server::HandlerResponse;
    if (!allowed(req)) {
      forbid(res);
      return R::Handled;
    }
    if ((req.method == "GET" || req.method == "HEAD") && req.has_param("token")) {
      if (req.get_param_value_count("token") != 1 ||
          !same_secret(req.get_param_value("token"), token)) {
        forbid(res);
        return R::Handled;
      }
      res.status = 303;
      res.set_header("Location", redirect_path(req.target));
      res.set_header("Set-Cookie",
                     fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", cookie, token));
      return R::Handled;
    }
    if (!has_cookie(req)) {
      forbid(res);
      return R::Handled;
    }
    if (lacks_length(req)) {
      res.status = 411;
      res.set_content(json_text("a command call needs a Content-Length header (and no "
                                "Transfer-Encoding)"),
                      "application/json");
      return R::Handled;
    }
    // Refused before a byte of it is read (the library would read a body over its limit to the
    // end only to drop it); the connection ends with the answer.
    const bool upload = req.path == platform::kUploadPath;
    if (declared_length(req) > (upload ? platform::kUploadLimit : kMaxBody)) {
      res.status = 413;
      res.set_content(json_text(upload ? platform::upload_too_large_text(declared_length(req))
                                       : std::string(kBodyTooLarge)),
                      "application/json");
      return R::Handled;
    }
    return R::Unhandled;
  }

  void serve_page(const httplib::Request& req, httplib::Response& res) {
    ConnectionServer::answering();
    auto a = page.answer(req.path);
    if (!a) {
      res.status = 500;
      res.set_content(a.error().to_string(), "text/plain; charset=utf-8");
      return;
    }
    if (!a->policy.empty()) res.set_header("Content-Security-Policy", a->policy);
    res.set_content(std::move(a->body), a->content_type.c_str());
  }

  // A file the program writes for the page: the answer waits until it is written, then carries
  // it, once. Whether it went out in full decides whether the command that wrote it keeps what it
  // did (browser_files.h), so a HEAD, which would send no bytes, takes nothing.
  void download(const httplib::Request& req, httplib::Response& res) {
    ConnectionServer::answering();
    if (req.method != "GET") {
      res.status = 405;
      res.set_header("Allow", "GET");
      res.set_content("A download is fetched with GET", "text/plain; charset=utf-8");
      return;
    }
    const std::string token = req.matches[1];
    Result<platform::BrowserFiles::Fetched> got =
        fail(AppError::not_found("There are no downloads here."));
    if (files) got = files->claim(token, [] { return ConnectionServer::client_present(); });
    if (!got) {
      res.status = 404;
      res.set_content(got.error().message, "text/plain; charset=utf-8");
      return;
    }
    const std::string type(platform::download_content_type(got->name));
    const bool pdf = type == "application/pdf";
    res.set_header("Content-Disposition", content_disposition(got->name, pdf));
    // The browser's own viewer shows a PDF; anything else may never run as a page of this origin.
    if (!pdf) res.set_header("Content-Security-Policy", "sandbox");
    // Read as it is sent, a piece at a time: a file may be far larger than is worth holding.
    res.set_content_provider(
        got->size, type,
        [fetched = std::make_shared<platform::BrowserFiles::Fetched>(std::move(*got))](
            std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          auto piece = fetched->read_at(offset, std::min(length, ReplyOutlet::kPiece));
          return piece && !piece->empty() && sink.write(piece->data(), piece->size());
        });
    ConnectionServer::after_answer(
        [files = files, token](bool sent) { files->delivered(token, sent); });
  }

  // A file the person chose in the browser, sent up as the body: written into a fresh slot of the
  // run folder as it arrives (never held whole), answered with the path a command opens.
  void upload(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& reader) {
    const auto refuse = [&](int status, const std::string& text) {
      res.status = status;
      res.set_content(json_text(text), "application/json");
    };
    if (!files) return refuse(404, "Files cannot be sent here.");
    if (req.get_param_value_count("name") != 1)
      return refuse(400, "A file sent up needs its name (the \"name\" parameter).");
    ConnectionServer::answering();
    auto stored = files->receive(req.get_param_value("name"));
    if (!stored) {
      ConnectionServer::close_after_answer();
      return refuse(stored.error().kind == ErrorKind::Validation ? 400 : 500,
                    stored.error().message);
    }
    Status written;
    const bool read = reader([&](const char* data, std::size_t size) {
      written = stored->write({data, size});
      return written.has_value();
    });
    if (!written) {
      ConnectionServer::close_after_answer();
      return refuse(written.error().kind == ErrorKind::Validation ? 413 : 500,
                    written.error().message);
    }
    if (!read || stored->size() != declared_length(req)) {
      ConnectionServer::close_after_answer();
      return refuse(400, "The file did not arrive whole. Nothing was kept; try again.");
    }
    auto path = stored->finish();
    if (!path) return refuse(500, path.error().message);
    res.set_content(json({{"path", *path}, {"size", stored->size()}}).dump(), "application/json");
  }

  void call(const httplib::Request& req, httplib::Response& res) {
    ConnectionServer::answering();
    const std::string name = req.matches[1];
    CommandCall c;
    c.name = name;
    auto payload = payload_from_body(req.get_header_value("Content-Type"), req.body);
    if (!payload) {
      res.status = 400;
      res.set_content(json_text(payload.error().message), "application/json");
      return;
    }
    c.payload = std::move(*payload);
    // Read, the body is no longer needed: a file sent inside it would otherwise be held once more
    // beside the file's text for as long as its command runs. The request is the library's own
    // object, made for this request alone; nothing reads its body after this.
    std::string().swap(const_cast<std::string&>(req.body));
    auto pieces = std::make_shared<ReplyPieces>();
    c.respond = [pieces](CommandReply r) { pieces->finish(std::move(r)); };
    const abandon::Flag abandoned = abandon::make_flag();
    // A posting runs on this connection's thread, outside the delivery's turn: it is one of many
    // callers' writes at once, as on the pool, and it is answered whole.
    if (dispatcher.run_in_caller(c, abandoned)) return answer_whole(pieces->answer(), res);
    bool handled;
    {
      std::lock_guard g(delivery);
      // An HTTP/1.0 reader knows no chunks: its reply is made whole first, as every reply was.
      ReplyOutlet::Take take;
      if (req.version != "HTTP/1.0")
        take = [pieces](std::string_view piece) { return pieces->put(piece); };
      handled = dispatcher.dispatch_command(std::move(c), std::move(take), abandoned);
    }
    if (handled && pieces->in_pieces(kPresenceCheck, &ConnectionServer::client_present, abandoned)) {
      // A long reply leaves as it is written, in chunks, rather than whole at the end.
      res.status = 200;
      res.set_chunked_content_provider(
          "application/json",
          [pieces](std::size_t, httplib::DataSink& sink) { return pieces->send(sink); },
          [pieces](bool) { pieces->abandon(); });
      return;
    }
    answer_whole(handled ? pieces->answer() : CommandReply{false, command_not_found(name)}, res);
  }

  static void answer_whole(CommandReply reply, httplib::Response& res) {
    res.status = reply.ok ? 200 : 400;
    res.set_content(reply.ok ? std::move(reply.body) : json_text(reply.body), "application/json");
  }
};

LoopbackServer::LoopbackServer(Dispatcher& dispatcher, const PageFiles& page,
                               ConnectionLimits limits,
                               std::shared_ptr<platform::BrowserFiles> files)
    : impl_(std::make_unique<Impl>(dispatcher, page, limits, std::move(files))) {
  auto& s = impl_->server;
  // Each route's own limit is checked at the gate; this only has to let the largest one through.
  s.set_payload_max_length(std::max<std::size_t>(kMaxBody, platform::kUploadLimit));
  s.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                         {"Referrer-Policy", "no-referrer"},
                         {"Cache-Control", "no-store"}});
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return impl_->gate(req, res);
  });
  s.Post(std::string(platform::kUploadPath),
         [this](const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& reader) { impl_->upload(req, res, reader); });
  s.Post("/ipc/(.*)",
         [this](const httplib::Request& req, httplib::Response& res) { impl_->call(req, res); });
  s.Get("/ipc/.*", [](const httplib::Request&, httplib::Response& res) {
    ConnectionServer::answering();
    res.status = 405;
    res.set_header("Allow", "POST");
    res.set_content("Commands are called with POST", "text/plain; charset=utf-8");
  });
  s.Get("/download/([0-9a-f]{32})", [this](const httplib::Request& req, httplib::Response& res) {
    impl_->download(req, res);
  });
  s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    impl_->serve_page(req, res);
  });
  s.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        // The library's own text is for the developer, not the page: it goes to the log, and
        // the page gets a sentence in the form of every other refusal.
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          fmt::print(stderr, "velquorn: a request failed inside the server: {}\n", e.what());
        } catch (...) {
          fmt::print(stderr, "velquorn: a request failed inside the server\n");
        }
        res.status = 500;
        res.set_content(json_text("The request could not be answered. Try again; if it keeps "
                                  "failing, restart Velquorn."),
                        "application/json");
      });
}

LoopbackServer::~LoopbackServer() = default;

Status LoopbackServer::bind(int port, std::optional<std::string> token) {
  if (port < 0 || port > 65535)
    return fail(AppError::validation(fmt::format("port {} is not a TCP port", port)));
  if (token) {
    impl_->token = std::move(*token);
  } else {
    unsigned char raw[32];
    if (RAND_bytes(raw, sizeof raw) != 1)
      return fail(AppError::other("cannot draw random bytes for the access token"));
    impl_->token.clear();
    for (unsigned char b : raw) impl_->token += fmt::format("{:02x}", b);
    OPENSSL_cleanse(raw, sizeof raw);
  }

  auto& s = impl_->server;
  const std::string host(kLoopback);
  if (port == 0) {
    const int bound = s.bind_to_any_port(host);
    if (bound <= 0) return fail(AppError::io(fmt::format("cannot listen on {}", host)));
    port = bound;
  } else if (!s.bind_to_port(host, port)) {
    return fail(AppError::io(fmt::format("cannot listen on {}:{}", host, port)));
  }
  s.widen_backlog();
  impl_->port = port;
  impl_->host = fmt::format("{}:{}", kLoopback, port);
  impl_->origin = fmt::format("http://{}:{}", kLoopback, port);
  impl_->cookie = fmt::format("velquorn-{}", port);
  return {};
}

int LoopbackServer::port() const { return impl_->port; }
const std::string& LoopbackServer::token() const { return impl_->token; }
std::string LoopbackServer::cookie_name() const { return impl_->cookie; }
std::string LoopbackServer::address() const {
  return fmt::format("{}/?token={}", impl_->origin, impl_->token);
}

Status LoopbackServer::run() {
  if (impl_->port < 0) return fail(AppError::other("the server is not bound to a port"));
  {
    std::lock_guard g(impl_->run_mutex);
    if (impl_->stopping) return {};
    impl_->entered = true;
  }
  const bool ok = impl_->server.listen_after_bind();
  impl_->finished = true;
  if (!ok && !impl_->stopping)
    return fail(AppError::io(fmt::format("the server on {} stopped with an error", impl_->host)));
  return {};
}

void LoopbackServer::stop() {
  // A download waiting for its file would hold its connection open past the stop.
  if (impl_->files) impl_->files->close();
  {
    std::lock_guard g(impl_->run_mutex);
    impl_->stopping = true;
    if (!impl_->entered) return;  // run() will not start listening
  }
  // The library ignores a stop that arrives before its accept loop is up; wait for it briefly.
  while (!impl_->server.is_running() && !impl_->finished)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->server.stop_connections();
  impl_->server.stop();
}

}  // namespace velquorn::app
