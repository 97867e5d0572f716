#pragma once
// `velquorn --serve` as a child process of a test: started on a data folder of the test's own,
// its start line read, its cookie fetched, and its end waited for.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquorn::app::test_serve {

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's standard output
};

// Changes to the environment the child inherits: a value to set, or none to remove the variable.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Runs the program with `args`, APPDATA set to `appdata` and standard error into `errors`.
Child spawn(const std::vector<std::string>& args, const std::filesystem::path& appdata,
            const std::filesystem::path& errors, const EnvChanges& env = {});

// The first line of the child's output, or "" when none came within the time.
std::string first_line(int fd, std::chrono::seconds timeout);

// The child's exit status, or 128 + the signal that ended it.
int wait_exit(pid_t pid);

std::string read_text(const std::filesystem::path& p);

// The company file a served program made under its data folder; empty when there is none yet.
std::filesystem::path company_file(const std::filesystem::path& appdata);

// A server started with `--serve --port 0`, its address read from the start line.
struct Serving {
  Child child;
  int port = 0;
  std::string token;
  std::string start_line;
};
// Fails (port 0) when no proper start line came within two minutes (a sanitizer build migrates
// a new company slowly).
Serving start_serving(const std::filesystem::path& appdata, const std::filesystem::path& errors,
                      const EnvChanges& env = {});

// "name=value" of the cookie the token visit sets, or "" when the visit failed.
std::string visit_for_cookie(const Serving& s);

// A GET answered in full over a plain connection. The HTTP library's client refuses a header line
// over 8 KiB, and the page's policy header, which names a digest for every script, is longer;
// browsers take far longer lines. Header names are kept as the server wrote them.
struct RawAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
  std::string header(const std::string& name) const {
    const auto h = headers.find(name);
    return h == headers.end() ? std::string() : h->second;
  }
};
// Sends "GET <target>" with the loopback Host and `extra_headers` (whole lines, each ending in
// CRLF); nothing when the connection failed or the answer did not parse.
std::optional<RawAnswer> raw_get(int port, std::string_view target, std::string_view extra_headers);
// Sends `request` as it is (a whole request, Host included) and reads the answer until the server
// closes the connection; with `end_sending`, the client's side is shut once the request is sent.
std::optional<RawAnswer> raw_exchange(int port, std::string_view request, bool end_sending = false);

}  // namespace velquorn::app::test_serve
