// The host's remote-operation core in process: one request from its body to its reply body
// through the table and the gate (a `describe`, which reads nothing of the books), a `catch_up`
// over a full ring, lease acquire and release from 56 threads at once, and an 8 MiB request body
// read with the check for repeated keys.
#include <benchmark/benchmark.h>

#include <string>

#include "boundary/company_host_records.h"
#include "boundary/leases.h"
#include "boundary/news.h"
#include "boundary/request.h"
#include "boundary/wire.h"

using namespace velquorn;

namespace {

boundary::RemoteSession session_on(boundary::CompanyHostRecords& host, std::int64_t user) {
  boundary::RemoteSession s;
  s.user_id = user;
  s.display_name = "User " + std::to_string(user);
  s.grants = boundary::AreaGrants{true, 0x1F, 0x1F};
  s.host = &host;
  s.now = clock::steady_now();
  return s;
}

void BM_NoOpRequest(benchmark::State& state) {
  boundary::CompanyHostRecords host;
  auto session = session_on(host, 1);
  const std::string body = R"({"id":42,"command":"describe","args":null})";
  for (auto _ : state) {
    session.now = clock::steady_now();
    std::string reply = boundary::answer_request(session, body);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_NoOpRequest)->Unit(benchmark::kMicrosecond);

void BM_CatchUpFullRing(benchmark::State& state) {
  boundary::CompanyHostRecords host;
  for (int i = 0; i < 1500; ++i)
    boundary::news::publish(host, boundary::Notice::record_busy("invoices", i, "Someone with a long name"));
  auto session = session_on(host, 1);
  const std::uint64_t oldest = host.with_news([](const boundary::NewsRing& r) { return r.oldest(); });
  for (auto _ : state) {
    auto reply = boundary::news::catch_up(session, json{{"seen", oldest - 1}});
    if (!reply || (*reply)["notices"].size() != boundary::NewsRing::kCapacity) state.SkipWithError("not a full ring");
    std::string text = boundary::wire::write_boundary_reply(7, reply);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_CatchUpFullRing)->Unit(benchmark::kMicrosecond);

boundary::CompanyHostRecords& shared_host() {
  static boundary::CompanyHostRecords host;
  return host;
}

// One acquire and one release of a lease of the thread's own, with every thread on one map.
void BM_LeaseAcquireRelease(benchmark::State& state) {
  auto session = session_on(shared_host(), 1000 + state.thread_index());
  const json args = json{{"table", "invoices"}, {"id", state.thread_index()}};
  for (auto _ : state) {
    session.now = clock::steady_now();
    auto taken = boundary::leases::acquire_lease(session, args);
    auto freed = boundary::leases::release_lease(session, args);
    if (!taken || !freed) state.SkipWithError("a lease call failed");
  }
}
BENCHMARK(BM_LeaseAcquireRelease)->Threads(56)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_EightMiBRequest(benchmark::State& state) {
  // Many small objects of distinct keys: the shape that costs the duplicate check most.
  std::string body = R"({"id":1,"command":"import_bank_transactions","args":{"rows":[)";
  int i = 0;
  while (body.size() < boundary::wire::kMaxFrameBytes - 200) {
    if (i) body += ',';
    body += R"({"date":"2026-01-02","amount":12.5,"memo":"row )" + std::to_string(i++) + R"("})";
  }
  body += "]}}";
  state.counters["bytes"] = static_cast<double>(body.size());
  for (auto _ : state) {
    auto request = boundary::wire::read_boundary_request(body);
    if (!request) state.SkipWithError("unreadable");
    benchmark::DoNotOptimize(request);
  }
}
BENCHMARK(BM_EightMiBRequest)->Unit(benchmark::kMillisecond);

}  // namespace
