// The host's remote-operation core in process: one request from its body to its reply body
// through the table and the gate (a `describe`, which reads nothing of the books), a `catch_up`
// over a full ring, lease acquire and release from 56 threads at once, and an 8 MiB request body
// read with the check for repeated keys; one remote update through the write runner beside the
// same update committed by the bare service; and a vendor read and created by the binder beside
// the local command and the vendor service.
#include <benchmark/benchmark.h>

#include <string>

#include "app/command_table.h"
#include "app/commands.h"
#include "bench_support.h"
#include "boundary/company_host_records.h"
#include "boundary/leases.h"
#include "boundary/news.h"
#include "boundary/request.h"
#include "boundary/runner.h"
#include "boundary/wire.h"
#include "services/purchases/vendor_service.h"
#include "services/security/audit_service.h"

using namespace velquorn;

namespace {

boundary::RemoteSession session_on(boundary::CompanyHostRecords& host, std::int64_t user,
                                   db::Database* database = nullptr) {
  boundary::RemoteSession s;
  s.user_id = user;
  s.display_name = "User " + std::to_string(user);
  s.grants = boundary::AreaGrants{true, 0x1F, 0x1F};
  s.host = &host;
  s.now = clock::steady_now();
  s.database = database;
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

// --- the write runner ----------------------------------------------------------------------------

// The bare service's update: the change and its audit row in one committed transaction.
Status rename_customer(db::Database& db, std::int64_t id, const std::string& name) {
  return audit_service::write_audited(
      db,
      [&]() -> Status {
        auto c = db.lock();
        auto st = c.prepare("UPDATE customers SET company_name = ?1 WHERE id = ?2");
        if (!st) return fail(st.error());
        st->bind_all(name, id);
        return st->run();
      },
      [&] {
        return audit_service::AuditRow{"customers", id, "UPDATE", std::nullopt, json{{"company_name", name}}.dump()};
      });
}

constexpr boundary::args::Field kRenameFields[] = {
    {.name = "id", .type = boundary::args::Type::i64},
    {.name = "company_name", .type = boundary::args::Type::text},
    {.name = "expected_row_version", .type = boundary::args::Type::i64,
     .presence = boundary::args::Presence::optional},
};
const boundary::args::Schema kRenameArgs{"RenameArgs", kRenameFields};

const boundary::WriteOperation& rename_operation() {
  static const boundary::WriteOperation op{
      .schema = &kRenameArgs,
      .id_path = {"id"},
      .missing_id = {"invalid_args", "Customer ID required"},
      .version_path = {"expected_row_version"},
      .table = "customers",
      .checks_lease = true,
      .finish = boundary::Finish::update,
      .reply = ReplyKind::null,
      .service = [](boundary::RemoteSession& s, const json& a, std::int64_t id) -> Result<boundary::Changed> {
        if (auto r = rename_customer(*s.database, id, a["company_name"].get<std::string>()); !r) return fail(r.error());
        return boundary::Changed{id, nullptr};
      }};
  return op;
}

std::int64_t one_customer(db::Database& db) {
  auto c = db.lock();
  bench::require(c.exec("INSERT INTO customers (company_name) VALUES ('Bench Co')").has_value(), "customer");
  return c.last_insert_rowid();
}

void BM_BareServiceUpdate(benchmark::State& state) {
  auto db = bench::open_company("bare_update.db");
  const auto id = one_customer(*db);
  std::int64_t n = 0;
  for (auto _ : state)
    if (!rename_customer(*db, id, "Name " + std::to_string(++n))) state.SkipWithError("update failed");
}
BENCHMARK(BM_BareServiceUpdate)->Unit(benchmark::kMicrosecond);

// The same update as a remote client sends it: lease and version checks, the service, the author
// stamp and the audit snapshot in one transaction, then the notices.
void BM_RunnerUpdate(benchmark::State& state) {
  auto db = bench::open_company("runner_update.db");
  const auto id = one_customer(*db);
  boundary::CompanyHostRecords host;
  auto session = session_on(host, 1, db.get());
  std::int64_t n = 0;
  for (auto _ : state) {
    session.now = clock::steady_now();
    audit_service::RemoteRequestScope scope({session.user_id, session.display_name});
    auto r = boundary::run_write(rename_operation(), session,
                                 json{{"id", id}, {"company_name", "Name " + std::to_string(++n)}});
    if (!r) state.SkipWithError(r.error().message.c_str());
  }
}
BENCHMARK(BM_RunnerUpdate)->Unit(benchmark::kMicrosecond);

// --- the binder -----------------------------------------------------------------------------------

const app::CommandTable& commands() {
  static const app::CommandTable table = app::build_command_table();
  return table;
}

std::int64_t one_vendor(db::Database& db) {
  models::Vendor v;
  v.company_name = "Bench Supply";
  v.is_active = true;
  auto id = vendor_service::create_vendor(db, v);
  bench::require(id.has_value(), "vendor");
  return *id;
}

// The page's command on this machine: its arguments read and the vendor loaded and written out.
void BM_LocalGetVendor(benchmark::State& state) {
  auto db = bench::open_company("local_get_vendor.db");
  const auto id = one_vendor(*db);
  app::StateRegistry states;
  states.manage<db::Database>(std::shared_ptr<db::Database>(std::shared_ptr<void>(), db.get()));
  const app::CommandEntry* entry = commands().find("get_vendor");
  app::CommandCall call;
  call.payload = json{{"id", id}};
  for (auto _ : state) {
    auto reply = entry->run(call, states);
    if (!reply.ok) state.SkipWithError(reply.body.c_str());
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_LocalGetVendor)->Unit(benchmark::kMicrosecond);

// The same read as a remote client asks it: the request's body to the reply's body.
void BM_RemoteGetVendor(benchmark::State& state) {
  auto db = bench::open_company("remote_get_vendor.db");
  const auto id = one_vendor(*db);
  (void)commands();
  boundary::CompanyHostRecords host;
  auto session = session_on(host, 1, db.get());
  const std::string body = json{{"id", 1}, {"command", "get_vendor"}, {"args", {{"id", id}}}}.dump();
  if (const auto first = boundary::answer_request(session, body); first.find("\"ok\"") == std::string::npos) {
    state.SkipWithError(first.c_str());
    return;
  }
  for (auto _ : state) {
    session.now = clock::steady_now();
    std::string reply = boundary::answer_request(session, body);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_RemoteGetVendor)->Unit(benchmark::kMicrosecond);

// A vendor created by the service: checked, numbered, stored and audited in one commit.
void BM_ServiceCreateVendor(benchmark::State& state) {
  auto db = bench::open_company("service_create_vendor.db");
  models::Vendor v;
  v.is_active = true;
  std::int64_t n = 0;
  for (auto _ : state) {
    v.company_name = "Vendor " + std::to_string(++n);
    if (!vendor_service::create_vendor(*db, v)) state.SkipWithError("create failed");
  }
}
BENCHMARK(BM_ServiceCreateVendor)->Unit(benchmark::kMicrosecond);

// The same create as a remote client sends it: read, check, the command, the author stamp, the
// snapshot (standing back for the service's audit row), commit and notice.
void BM_RemoteCreateVendor(benchmark::State& state) {
  auto db = bench::open_company("remote_create_vendor.db");
  (void)commands();
  boundary::CompanyHostRecords host;
  auto session = session_on(host, 1, db.get());
  std::int64_t n = 0;
  for (auto _ : state) {
    session.now = clock::steady_now();
    const std::string body =
        json{{"id", 1},
             {"command", "create_vendor"},
             {"args", {{"vendor", {{"company_name", "Vendor " + std::to_string(++n)}, {"is_active", true}}}}}}
            .dump();
    std::string reply = boundary::answer_request(session, body);
    if (reply.find("\"ok\"") == std::string::npos) state.SkipWithError(reply.c_str());
  }
}
BENCHMARK(BM_RemoteCreateVendor)->Unit(benchmark::kMicrosecond);

}  // namespace
