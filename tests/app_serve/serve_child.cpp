/*
 * Runs the program as a child process and talks to it over loopback. `start_serving` joins `spawn`
 * and `first_line`, taking the port and token from the child's first output line, and
 * `visit_for_cookie` then trades the token for a cookie. `raw_exchange`, which `raw_get` builds
 * on, works on a plain socket and parses the answer by hand. The functions share no state: the
 * caller holds the pid and the read end of the pipe, and ends the child itself before collecting
 * it with `wait_exit`.
 */
#include "app_serve/serve_child.h"
#include "support/test_paths.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <httplib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

namespace velquorn::app::test_serve {

namespace fs = std::filesystem;

// The argument and environment arrays are built before the fork. If the test has other threads,
// one may hold the allocator's lock at that moment, so the child makes only plain system calls
// until execve.
Child spawn(const std::vector<std::string>& args, const fs::path& appdata, const fs::path& errors,
            const EnvChanges& env) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  EnvChanges changes = env;
  // Set after the caller's changes are copied, so `appdata` wins over an APPDATA given in `env`.
  changes["APPDATA"] = appdata.string();
  std::vector<std::string> env_text;
  // An inherited variable named in the changes is skipped, so it can't appear twice. One with no
  // new value isn't added back below, which is how it gets removed.
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (!changes.contains(std::string(entry.substr(0, entry.find('='))))) env_text.emplace_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) env_text.push_back(name + "=" + *value);
  std::vector<char*> argv{const_cast<char*>(test::program_path())};
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // These pointers reach into `env_text`, which must not grow from here on.
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    // Truncated at each start, so the file holds the errors of the latest child only.
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) dup2(err, STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    execve(argv[0], argv.data(), envp.data());
    // _exit leaves out the parent's exit handlers and buffered output, which the fork copied.
    // `wait_exit` reports 127 when the program could not be run.
    _exit(127);
  }
  // With the parent's copy of the write end open, a child that died early would never show as end
  // of file, and `first_line` would sit out its whole timeout.
  close(fds[1]);
  return {pid, fds[0]};
}

std::string first_line(int fd, std::chrono::seconds timeout) {
  std::string text;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (text.find('\n') == std::string::npos) {
    // The time left is worked out anew on each pass, so the limit covers the whole line, however
    // many pieces it comes in.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return "";
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text.substr(0, text.find('\n'));
}

// Waits without a limit. A child ended by SIGKILL, signal 9, gives 137; -1 means the wait itself
// failed.
int wait_exit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

fs::path company_file(const fs::path& appdata) {
  for (const auto& e : fs::recursive_directory_iterator(appdata))
    if (e.path().filename() == "accounting.db") return e.path();
  return {};
}

// A file that can't be opened reads as "", so this can be used freely in failure messages.
std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Port 0 lets the system pick a free port, which only the start line reveals. A line of the wrong
// form leaves `port` at 0, with the line kept for the caller's message.
Serving start_serving(const fs::path& appdata, const fs::path& errors, const EnvChanges& env) {
  Serving s;
  s.child = spawn({"--serve", "--port", "0"}, appdata, errors, env);
  if (s.child.pid <= 0) return s;
  s.start_line = first_line(s.child.out, std::chrono::seconds(120));
  const std::string prefix = "Velquorn is serving at http://127.0.0.1:";
  if (!s.start_line.starts_with(prefix)) return s;
  const auto rest = s.start_line.substr(prefix.size());
  const auto slash = rest.find("/?token=");
  if (slash == std::string::npos) return s;
  s.port = std::stoi(rest.substr(0, slash));
  // The marker "/?token=" is 8 characters long: in "40123/?token=abc" it starts at 5, so the token
  // starts at 13.
  s.token = rest.substr(slash + 8);
  return s;
}

std::string visit_for_cookie(const Serving& s) {
  httplib::Client client("127.0.0.1", s.port);
  client.set_read_timeout(30);
  auto visit = client.Get(("/?token=" + s.token).c_str());
  // The client doesn't follow redirects unless told to, so the 303 and its cookie are seen here.
  if (!visit || visit->status != 303) return "";
  const std::string set_cookie = visit->get_header_value("Set-Cookie");
  return set_cookie.substr(0, set_cookie.find(';'));
}

std::optional<RawAnswer> raw_get(int port, std::string_view target,
                                 std::string_view extra_headers) {
  // "Connection: close" makes the server end the connection, which is how `raw_exchange` knows the
  // answer is complete.
  return raw_exchange(port, "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(port) + "\r\n" + std::string(extra_headers) +
                                "Connection: close\r\n\r\n");
}

std::optional<RawAnswer> raw_exchange(int port, std::string_view request, bool end_sending) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string text;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    // MSG_NOSIGNAL turns a connection closed by the server into an error instead of a SIGPIPE that
    // would end the test. A partial send leaves `text` empty and so gives no answer.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
      if (end_sending) shutdown(fd, SHUT_WR);
      // Every caller's server ends the connection after its answer; the limit only stops a
      // server that has gone quiet, so a long answer that keeps arriving on a loaded machine is
      // read to its end.
      constexpr auto kQuiet = std::chrono::seconds(60);
      auto until = std::chrono::steady_clock::now() + kQuiet;
      char buf[65536];
      while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        until = std::chrono::steady_clock::now() + kQuiet;
      }
    }
  }
  close(fd);

  const auto head_end = text.find("\r\n\r\n");
  if (!text.starts_with("HTTP/1.1 ") || head_end == std::string::npos) return std::nullopt;
  RawAnswer answer;
  // The status follows the 9 characters of "HTTP/1.1 ".
  answer.status = std::atoi(text.c_str() + 9);
  std::size_t at = text.find("\r\n") + 2;
  while (at < head_end) {
    const auto end = text.find("\r\n", at);
    const auto colon = text.find(':', at);
    // The colon must lie before the line's end, or a line without one would borrow the colon of a
    // later line.
    if (colon != std::string::npos && colon < end) {
      std::size_t value = colon + 1;
      while (value < end && text[value] == ' ') ++value;
      answer.headers[text.substr(at, colon - at)] = text.substr(value, end - value);
    }
    at = end + 2;
  }
  answer.body = text.substr(head_end + 4);
  // Cuts off bytes beyond the stated length. The minimum keeps a short body as it came, where
  // resize would pad it with zero bytes.
  if (const auto length = answer.header("Content-Length"); !length.empty())
    answer.body.resize(std::min<std::size_t>(answer.body.size(), std::stoul(length)));
  return answer;
}

}  // namespace velquorn::app::test_serve
