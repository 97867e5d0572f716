// The host over real TLS on loopback, in this process: the memory 64 sign-ins arriving together
// take (first, so that no earlier benchmark's memory is in its figures); a `describe` round trip
// on a signed-in connection; a connection made and signed in (one Argon2id check, timed alone
// beside it); and 56 sessions (127.0.0.2 to .9, seven from each) sending 200 requests each at
// once.
//
// Each benchmark starts a host of its own, so one benchmark's connections never count toward
// another's limits. Every figure is reported as a counter with the one-minute load average of
// the machine at its start and end ("load_start", "load_end"), and the process's CPU time beside
// the wall time: on a shared machine the CPU time and the ratios within one run say more than
// the wall time alone. The CPU time is the whole process's, client and host together.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/shared_state.h"
#include "bench_support.h"
#include "boundary/wire.h"
#include "commands/hosting/hosting_commands.h"
#include "net/host_server.h"
#include "services/hosting/company_user_service.h"
#include "services/security/password_hash.h"
#include "support/wire_client.h"

using namespace velquorn;
using Clock = std::chrono::steady_clock;

namespace {

using bench::require;
using test::WireClient;

constexpr const char* kPassword = "correct horse battery";
// The eight source addresses a host tells apart; each may keep eight connections open.
constexpr int kAddresses = 8;
std::string source(int i) { return "127.0.0." + std::to_string(2 + i % kAddresses); }
std::string login(int i) { return "user" + std::to_string(i % kAddresses); }

const net::NetworkProbe kNoProbe{.lan_address = [] { return std::optional<std::string>(); },
                                 .adapters = [] { return std::vector<net::Adapter>(); }};

double load_average() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

// The value below which `share` of the samples lie (nearest rank).
double percentile(std::vector<double> samples, double share) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto rank = static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(rank, samples.size() - 1)];
}

// The machine's load and the process's CPU time over one benchmark.
class Surroundings {
 public:
  Surroundings() : load_(load_average()), cpu_(process_cpu_seconds()) {}
  double cpu_seconds() const { return process_cpu_seconds() - cpu_; }
  void report(benchmark::State& state) const {
    state.counters["load_start"] = load_;
    state.counters["load_end"] = load_average();
  }

 private:
  double load_;
  double cpu_;
};

// A company hosted on a port the system chose, with one paired machine and eight administrators
// (user0 to user7), so that leases on any document are theirs to take.
class Host {
 public:
  explicit Host(const char* name) : db_(bench::open_company(name)), state_(db_) {
    std::signal(SIGPIPE, SIG_IGN);
    auto started = hosting_commands::start_hosting(app::CompanyDir{bench::scratch_dir()}, state_, db_, 0, kNoProbe);
    require(started.has_value(), "start hosting");
    port_ = (*started)["port"].get<std::uint16_t>();
    for (int i = 0; i < kAddresses; ++i)
      require(company_user_service::insert_user(*db_, login(i), "Bench user " + std::to_string(i), kPassword, true, {})
                  .has_value(),
              "create a user");
    token_ = pair();
  }
  ~Host() { hosting_commands::end_hosting(state_); }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  std::uint16_t port() const { return port_; }

  // A connection from `from`, its handshake done; nothing when the host turned it away.
  std::unique_ptr<WireClient> connect(const std::string& from) const {
    // A busy machine may take seconds over 64 sign-ins at once; the host's own limits still apply.
    auto client = std::make_unique<WireClient>(port_, from, std::chrono::seconds(60));
    if (!client->handshake()) return nullptr;
    return client;
  }
  bool send_hello(WireClient& client, const std::string& who) const {
    return client.send_json({{"hello", {{"device_token", token_}, {"login", who}, {"password", kPassword}}}});
  }
  static bool welcomed(WireClient& client) {
    const auto greeting = client.read_json();
    return greeting && greeting->contains("welcome");
  }
  std::unique_ptr<WireClient> sign_in(const std::string& from, const std::string& who) const {
    auto client = connect(from);
    if (!client || !send_hello(*client, who) || !welcomed(*client)) return nullptr;
    return client;
  }

  std::string stored_hash() const {
    auto conn = db_->lock();
    auto st = conn.prepare("SELECT password_hash FROM users LIMIT 1");
    require(st && *st->step(), "read a password hash");
    return *st->get_text(0);
  }
  // The connections the host holds open now.
  std::size_t live() {
    return state_.with([](const auto& host) { return host->listener->limits().live(); });
  }
  // Waits (at most two seconds) until the host has seen every closed connection end.
  void until_idle() {
    for (int i = 0; i < 200 && live() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    require(live() == 0, "the host's sessions to end");
  }

 private:
  std::string pair() {
    auto code = hosting_commands::begin_pairing(state_);
    require(code.has_value(), "begin pairing");
    const std::string certificate = state_.with([](const auto& host) { return host->certificate; });
    auto proof = boundary::wire::pairing_proof(boundary::wire::pairing_code_normalise(*code), certificate);
    require(proof.has_value(), "pairing proof");
    auto client = connect("127.0.0.1");
    require(client != nullptr, "connect to pair");
    client->send_json({{"pair", {{"device_name", "Bench machine"}, {"proof", *proof}}}});
    const auto greeting = client->read_json();
    require(greeting && greeting->contains("paired"), "pair");
    return (*greeting)["paired"]["device_token"].get<std::string>();
  }

  std::shared_ptr<db::Database> db_;
  app::HostState state_;
  std::uint16_t port_ = 0;
  std::string token_;
};

// Runs `work(i)` for i below `n` on n threads that all start at the same moment; the seconds
// from that moment until the last has finished.
template <class Work>
double run_together(int n, Work work) {
  std::barrier start(n + 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      work(i);
    });
  start.arrive_and_wait();
  const auto t = Clock::now();
  for (auto& thread : threads) thread.join();
  return std::chrono::duration<double>(Clock::now() - t).count();
}

bool answered_ok(const std::optional<json>& reply) { return reply && reply->contains("ok"); }

// --- the memory of 64 sign-ins at once ------------------------------------------------------------

constexpr int kTogether = 64;  // the most connections a host keeps open, eight from each address

void BM_SixtyFourSignInsMemory(benchmark::State& state) {
  Host host("memory.db");
  // The first sign-in's one-time set-up is not counted, and its place is given back first.
  (void)host.sign_in("127.0.0.1", login(0));
  host.until_idle();
  // Each arrives whole (connection, handshake, hello) at the same moment: made one after another,
  // the first would wait past the host's greeting time-out on a busy machine.
  std::vector<std::unique_ptr<WireClient>> clients(kTogether);
  std::atomic<int> welcomed{0};
  const long before = bench::status_kib("VmRSS:");
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  double wall = 0;
  const Surroundings around;
  for (auto _ : state) {
    wall = run_together(kTogether, [&](int i) {
      clients[i] = host.sign_in(source(i), login(i));
      if (clients[i]) welcomed.fetch_add(1);
    });
  }
  const long peak = bench::status_kib("VmHWM:");
  if (welcomed.load() != kTogether) {
    state.SkipWithError(("only " + std::to_string(welcomed.load()) + " of 64 signed in").c_str());
    return;
  }
  // What the process keeps once the sessions have ended.
  clients.clear();
  host.until_idle();
  state.counters["after_MiB"] = mib(bench::status_kib("VmRSS:"));
  state.counters["before_MiB"] = mib(before);
  state.counters["peak_MiB"] = mib(peak);
  state.counters["peak_over_before_MiB"] = mib(peak - before);
  state.counters["all_signed_in_s"] = wall;
  state.counters["cpu_s"] = around.cpu_seconds();
  around.report(state);
}
BENCHMARK(BM_SixtyFourSignInsMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- one request ---------------------------------------------------------------------------------

void BM_DescribeOverTls(benchmark::State& state) {
  static Host host("describe.db");
  static auto client = host.sign_in(source(0), login(0));
  require(client != nullptr, "sign in");
  std::vector<double> micros;
  const Surroundings around;
  std::uint64_t id = 0;
  for (auto _ : state) {
    const auto t = Clock::now();
    const auto reply = client->call("describe", nullptr, ++id);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
    if (!answered_ok(reply)) {
      state.SkipWithError("describe was not answered");
      return;
    }
  }
  state.counters["median_us"] = percentile(micros, 0.5);
  state.counters["p99_us"] = percentile(micros, 0.99);
  state.counters["cpu_us_per_request"] = around.cpu_seconds() * 1e6 / static_cast<double>(micros.size());
  around.report(state);
}
BENCHMARK(BM_DescribeOverTls)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// --- a connection and its sign-in ----------------------------------------------------------------

// The one Argon2id check every sign-in runs, timed alone in the same run for the ratio.
double argon2_millis(const std::string& stored) {
  auto parsed = password_hash::parse(stored);
  require(parsed.has_value(), "parse the stored hash");
  std::vector<double> millis;
  for (int i = 0; i < 8; ++i) {
    const auto t = Clock::now();
    auto matched = password_hash::verify(*parsed, kPassword);
    millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    require(matched && *matched, "verify the password");
  }
  return percentile(millis, 0.5);
}

void BM_ConnectAndSignIn(benchmark::State& state) {
  Host host("sign-in.db");
  std::vector<double> connect_ms, total_ms;
  const Surroundings around;
  int i = 0;
  for (auto _ : state) {
    const auto t = Clock::now();
    auto client = host.connect(source(i));
    const auto connected = Clock::now();
    if (!client || !host.send_hello(*client, login(i)) || !Host::welcomed(*client)) {
      state.SkipWithError("sign-in failed");
      return;
    }
    const auto done = Clock::now();
    connect_ms.push_back(std::chrono::duration<double, std::milli>(connected - t).count());
    total_ms.push_back(std::chrono::duration<double, std::milli>(done - t).count());
    ++i;
    state.PauseTiming();
    client.reset();
    state.ResumeTiming();
  }
  const double cpu = around.cpu_seconds();
  const double argon2 = argon2_millis(host.stored_hash());
  state.counters["median_ms"] = percentile(total_ms, 0.5);
  state.counters["p99_ms"] = percentile(total_ms, 0.99);
  state.counters["tls_connect_ms"] = percentile(connect_ms, 0.5);
  state.counters["argon2_ms"] = argon2;
  state.counters["ratio_to_argon2"] = percentile(total_ms, 0.5) / argon2;
  state.counters["cpu_ms_per_sign_in"] = cpu * 1e3 / static_cast<double>(total_ms.size());
  around.report(state);
}
// Three from each address: well inside the thirty connections an address may open a minute.
BENCHMARK(BM_ConnectAndSignIn)->Iterations(24)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- 56 sessions at once -------------------------------------------------------------------------

constexpr int kSessions = 56;  // seven from each of the eight addresses
constexpr int kRequestsEach = 200;

// Request k of a session: every fifth a `catch_up` from the last number it saw, the others a
// `describe`, a lease taken, the company's settings and the lease renewed or given back.
json request_for(int k, int session, std::uint64_t seen) {
  const json lease = {{"table", "invoices"}, {"id", 1000 + session}};
  const auto request = [&](const char* command, json args) {
    return json{{"id", k + 1}, {"command", command}, {"args", std::move(args)}};
  };
  switch (k % 5) {
    case 0: return request("describe", json::object());
    case 1: return request("acquire_lease", lease);
    case 2: return request("get_company_settings", json::object());
    case 3: return request((k / 5) % 2 ? "release_lease" : "renew_lease", lease);
    default: return request("catch_up", {{"seen", seen}});
  }
}

void BM_FiftySixSessions(benchmark::State& state) {
  Host host("sessions.db");
  std::vector<std::unique_ptr<WireClient>> clients;
  for (int s = 0; s < kSessions; ++s) {
    clients.push_back(host.sign_in(source(s), login(s)));
    require(clients.back() != nullptr, "sign in a session");
  }
  std::vector<std::vector<double>> millis(kSessions);
  std::atomic<int> failures{0};
  std::string first_failure;
  std::mutex failure_mutex;
  double wall = 0;
  const Surroundings around;
  for (auto _ : state) {
    wall = run_together(kSessions, [&](int s) {
      auto& own = millis[s];
      own.reserve(kRequestsEach);
      std::uint64_t seen = 0;
      for (int k = 0; k < kRequestsEach; ++k) {
        const json request = request_for(k, s, seen);
        const auto t = Clock::now();
        const bool sent = clients[s]->send_json(request);
        const auto reply = sent ? clients[s]->read_json() : std::nullopt;
        own.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        if (!answered_ok(reply) || (*reply)["id"] != request["id"]) {
          if (failures.fetch_add(1) == 0) {
            std::lock_guard guard(failure_mutex);
            first_failure = request["command"].get<std::string>() + ": " + (reply ? reply->dump() : "no reply");
          }
          continue;
        }
        if (k % 5 == 4) seen = (*reply)["ok"]["seen"].get<std::uint64_t>();
      }
    });
  }
  if (failures.load() > 0) {
    state.SkipWithError(("requests failed, the first " + first_failure).c_str());
    return;
  }
  std::vector<double> all;
  for (const auto& own : millis) all.insert(all.end(), own.begin(), own.end());
  state.counters["requests"] = static_cast<double>(all.size());
  state.counters["all_answered_s"] = wall;
  state.counters["median_ms"] = percentile(all, 0.5);
  state.counters["p99_ms"] = percentile(all, 0.99);
  state.counters["max_ms"] = percentile(all, 1.0);
  state.counters["cpu_s"] = around.cpu_seconds();
  around.report(state);
}
BENCHMARK(BM_FiftySixSessions)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
