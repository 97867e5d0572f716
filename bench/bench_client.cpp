// The client's side of a remote request on loopback, against the scripted fake host of
// tests/wire/fake_host.py: `remote_invoke` of `describe` (the command layer, the request's JSON,
// the lock and the reply's reading) beside the raw round trip of the same frames over a connection
// of the same kind to the same host. The difference is what this machine adds to a request.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/shared_state.h"
#include "boundary/wire.h"
#include "commands/hosting/client_commands.h"
#include "common/json.h"
#include "net/client_connection.h"
#include "net/client_profile.h"

using namespace velquorn;
namespace fs = std::filesystem;

namespace {

const json kDescribe = {{"ok", {{"company_name", "Bench Books"}, {"maintenance_holder", nullptr}}}};

// The fake host, started once: two connections signed in for `remote_invoke`, then raw ones.
struct Fake {
  fs::path dir = fs::temp_directory_path() / ("velquorn-bench-client-" + std::to_string(::getpid()));
  int pid = -1;
  std::string address, fingerprint;

  Fake() {
    fs::create_directories(dir);
    const json welcome = {{"send", {{"welcome", {{"display_name", "Bench"}}}}}};
    const json script = json::array({json::array({{{"read", 1}}, welcome, {{"serve", kDescribe}}}),
                                     json::array({{{"read", 1}}, welcome, {{"serve", kDescribe}}}),
                                     json::array({{{"serve", kDescribe}}})});
    std::ofstream(dir / "script.json") << script.dump();
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                             "-subj /CN=bench -keyout '" + key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;
    // The build names this source relative to its own folder, where the program lies.
    fs::path source(__FILE__);
    if (source.is_relative()) source = fs::read_symlink("/proc/self/exe").parent_path() / source;
    const fs::path program = source.parent_path() / ".." / "tests" / "wire" / "fake_host.py";
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execlp("python3", "python3", program.c_str(), "--script", (dir / "script.json").c_str(), "--record", "-", "--cert", cert.c_str(), "--key", key.c_str(), "--lifetime", "600",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string lines[2];
    for (auto& line : lines) {
      char c = 0;
      while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    }
    ::close(fds[0]);
    address = "127.0.0.1:" + lines[0];
    fingerprint = lines[1];
  }
  ~Fake() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Fake& fake() {
  static Fake f;
  return f;
}

// Signed in once: each sign-in takes the next two of the fake's scripted connections.
app::ClientState& signed_in() {
  static app::ClientState client;
  static const bool ready = [] {
    Fake& f = fake();
    app::DataRoot root{f.dir};
    net::save_host_profile(root.path, {f.address, f.fingerprint, "token", ""});
    return client_commands::client_sign_in(root, client, "bench", "pw").has_value();
  }();
  (void)ready;
  return client;
}

void BM_RemoteInvokeDescribe(benchmark::State& state) {
  app::ClientState& client = signed_in();
  for (auto _ : state) {
    auto reply = client_commands::remote_invoke(client, "describe", json::object());
    if (!reply || !reply->contains("ok")) {
      state.SkipWithError("describe failed");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_RemoteInvokeDescribe)->Unit(benchmark::kMicrosecond);

void BM_RawRoundTrip(benchmark::State& state) {
  signed_in();  // the raw connection is the fake's third
  Fake& f = fake();
  static auto connection = net::client::connect(f.address, f.fingerprint);
  if (!connection) {
    state.SkipWithError("could not connect to the fake host");
    return;
  }
  std::uint64_t id = 0;
  for (auto _ : state) {
    const std::string body = "{\"id\":" + std::to_string(++id) + ",\"command\":\"describe\",\"args\":{}}";
    if (!boundary::wire::write_frame(*connection->stream, body)) state.SkipWithError("write failed");
    auto reply = boundary::wire::read_frame(*connection->stream);
    if (!reply || !*reply) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_RawRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
