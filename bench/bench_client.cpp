// The client's side of a remote request on loopback, against the scripted fake host of
// tests/wire/fake_host.py: `remote_invoke` of `describe` (the command layer, the request's JSON,
// the lock and the reply's reading) beside the raw round trip of the same frames over a connection
// of the same kind to the same host. The difference is what this machine adds to a request.
//
// And `client_sign_in` against the real host in process over a company of its own: two TLS
// connections, each with its handshake and its hello, and the host's Argon2id check of the
// password on each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/shared_state.h"
#include "bench_support.h"
#include "boundary/wire.h"
#include "commands/hosting/client_commands.h"
#include "commands/hosting/company_user_commands.h"
#include "commands/hosting/hosting_commands.h"
#include "common/json.h"
#include "net/client_connection.h"
#include "net/client_profile.h"
#include "services/security/session_secrets.h"
#include "support/python_fake.h"

using namespace velquorn;
namespace fs = std::filesystem;

namespace {

const json kDescribe = {{"ok", {{"company_name", "Bench Books"}, {"maintenance_holder", nullptr}}}};

// The fake host, started once: two connections signed in for `remote_invoke`, then raw ones. It
// makes a certificate of its own.
struct Fake {
  fs::path dir = bench::scratch_dir() / "fake-host";
  std::unique_ptr<test::PythonFake> process;
  std::string address, fingerprint;

  Fake() {
    fs::create_directories(dir);
    const json welcome = {{"send", {{"welcome", {{"display_name", "Bench"}}}}}};
    const json script = json::array({json::array({{{"read", 1}}, welcome, {{"serve", kDescribe}}}),
                                     json::array({{{"read", 1}}, welcome, {{"serve", kDescribe}}}),
                                     json::array({{{"serve", kDescribe}}})});
    std::ofstream(dir / "script.json") << script.dump();
    // The build names this source relative to its own folder, where the program lies.
    fs::path source(__FILE__);
    if (source.is_relative()) source = fs::read_symlink("/proc/self/exe").parent_path() / source;
    const fs::path program = source.parent_path() / ".." / "tests" / "wire" / "fake_host.py";
    process = std::make_unique<test::PythonFake>(
        program,
        std::vector<std::string>{"--script", (dir / "script.json").string(), "--record", "-", "--lifetime", "600"},
        2);
    bench::require(process->port() != 0 && process->lines().size() == 2, "the fake host did not start");
    address = "127.0.0.1:" + std::to_string(process->port());
    fingerprint = process->lines()[1];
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
    // The client's own company keeps its pairing; this run has no encryption password.
    static auto own_company = bench::open_company("client-fake/accounting.db");
    static security::SessionKey key;
    return client_commands::client_sign_in(root, client, *own_company, key, "bench", "pw").has_value();
  }();
  (void)ready;
  return client;
}

void BM_RemoteInvokeDescribe(benchmark::State& state) {
  app::ClientState& client = signed_in();
  for (auto _ : state) {
    auto reply = client_commands::remote_invoke(client, "describe", json::object());
    if (!reply || !reply->text.starts_with(R"({"ok":)")) {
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

constexpr const char* kPassword = "correct horse battery";

// The real host over a company of its own, with one user, and a data root of this machine paired
// with it. Each run of the benchmark has a host of its own: the host admits 30 connections a minute
// from one address, and a repeated run would meet the last one's.
struct RealHost {
  fs::path company, root;
  std::shared_ptr<db::Database> db;
  std::unique_ptr<app::HostState> host;
  // The client machine's own company, where its pairing is kept, and its (unset) encryption key.
  std::unique_ptr<db::Database> client_company;
  security::SessionKey client_key;

  explicit RealHost(int run)
      : company(bench::scratch_dir() / ("hosted-" + std::to_string(run))),
        root(bench::scratch_dir() / ("client-root-" + std::to_string(run))) {
    fs::create_directories(company);
    fs::create_directories(root);
    db = bench::open_company(("hosted-" + std::to_string(run) + "/accounting.db").c_str());
    host = std::make_unique<app::HostState>(db);
    auto started = hosting_commands::start_hosting(app::CompanyDir{company}, *host, db, 0);
    bench::require(started.has_value(), "could not start hosting");
    bench::require(company_user_service::insert_user(*db, "bench", "Bench User", kPassword, true, {})
                       .has_value(),
                   "could not add the user");
    const auto code = hosting_commands::begin_pairing(*host);
    bench::require(code.has_value(), "could not open a pairing offer");
    app::DataRoot data_root{root};
    const auto port = (*started)["port"].get<std::uint16_t>();
    client_company = bench::open_company(("client-" + std::to_string(run) + "/accounting.db").c_str());
    bench::require(client_commands::client_pair(data_root, *client_company, client_key,
                                                "127.0.0.1:" + std::to_string(port), *code, "Bench")
                       .has_value(),
                   "could not pair with the host");
  }
  ~RealHost() { hosting_commands::end_hosting(*host); }
};

void BM_ClientSignIn(benchmark::State& state) {
  static int runs = 0;
  RealHost h(++runs);
  app::DataRoot root{h.root};
  app::ClientState client;
  for (auto _ : state) {
    auto reply = client_commands::client_sign_in(root, client, *h.client_company, h.client_key, "bench", kPassword);
    if (!reply) {
      state.SkipWithError(reply.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
}
// A sign-in takes two of the 30 connections a minute, so a run is a fixed count well inside that.
// The host's work is on its own threads: wall-clock time.
BENCHMARK(BM_ClientSignIn)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
