// The host's remote-operation core in process: one request from its body to its reply body
// through the table and the gate (a `describe`, which reads nothing of the books), a `catch_up`
// over a full ring, lease acquire and release from 56 threads at once, and an 8 MiB request body
// read with the check for repeated keys; one remote update through the binder beside the
// same update committed by the bare service; and a vendor read and created by the binder beside
// the local command and the vendor service; an invoice of three lines created through the host
// beside the bare service, one payment over a hundred bills, and the list of ten thousand
// invoices with its reply's size; ten thousand time entries and the budget against the actual
// figures of the large books, each read by the page's command and through the host, and the
// refresh of a 200-line budget's actual figures through the host. The books: a journal entry of
// four lines through the host beside the bare service, the trial balance, profit and loss and
// balance sheet through the host beside the page's command on the large books, and a month of the
// general ledger with its reply's size.
#include <benchmark/benchmark.h>

#include <string>

#include "app/command_table.h"
#include "app/commands.h"
#include "bench_support.h"
#include "boundary/command_binding.h"
#include "boundary/company_host_records.h"
#include "boundary/leases.h"
#include "boundary/news.h"
#include "boundary/request.h"
#include "boundary/runner.h"
#include "boundary/wire.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "services/ledger/journal_entry_service.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/vendor_service.h"
#include "services/sales/invoice_service.h"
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

// The update as the host binds a command to it: its arguments, its contract and a call of the
// service on the request's database.
const boundary::BoundCommand& rename_operation() {
  static const auto bound = boundary::bind_command(boundary::CommandRow{
      "rename_customer", "rename_customer",
      Contract{Area::sales, Effect::write}.record("RenameArgs").replies(ReplyKind::null).writes(HostWrite{
          .table = "customers",
          .finish = Finish::update,
          .id_path = "id",
          .missing_id = {"invalid_args", "Customer ID required"},
          .lease = true,
          .version = true}),
      {{.key = "id", .type = boundary::args::Type::i64}, {.key = "companyName", .type = boundary::args::Type::text}},
      {"db"},
      false,
      [](const json& payload, db::Database& db, std::shared_ptr<security::SessionKey>) {
        auto r = rename_customer(db, payload["id"].get<std::int64_t>(), payload["companyName"].get<std::string>());
        if (!r) return boundary::CommandOutcome{.ok = false, .body = r.error().to_string(), .kind = r.error().kind};
        return boundary::CommandOutcome{.ok = true, .body = "null"};
      }});
  return *bound;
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
    auto r = boundary::run_bound(rename_operation(), session,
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

// --- sales and purchasing -------------------------------------------------------------------------

std::int64_t one_invoice_customer(db::Database& db) {
  auto c = db.lock();
  bench::require(c.exec("INSERT INTO customers (company_name) VALUES ('Bench Buyer')").has_value(), "customer");
  return c.last_insert_rowid();
}

json three_line_invoice(std::int64_t customer) {
  json lines = json::array();
  for (int i = 0; i < 3; ++i)
    lines.push_back({{"description", "Item " + std::to_string(i)}, {"quantity", 2}, {"unit_price", 12.5 + i},
                     {"line_order", i}});
  return json{{"invoice_number", ""},    {"customer_id", customer}, {"invoice_date", "2024-06-01"},
              {"due_date", "2024-07-01"}, {"status", "sent"},       {"line_items", lines}};
}

// A posted invoice of three lines made by the service: checked, numbered, stored, posted and
// audited in one commit.
void BM_ServiceCreateInvoice(benchmark::State& state) {
  auto db = bench::open_company("service_create_invoice.db");
  const auto customer = one_invoice_customer(*db);
  const auto invoice = three_line_invoice(customer).get<models::Invoice>();
  for (auto _ : state)
    if (!invoice_service::create_invoice(*db, invoice)) state.SkipWithError("create failed");
}
BENCHMARK(BM_ServiceCreateInvoice)->Unit(benchmark::kMicrosecond);

// The same invoice as a remote client sends it, from the request's body to the reply's body.
void BM_RemoteCreateInvoice(benchmark::State& state) {
  auto db = bench::open_company("remote_create_invoice.db");
  (void)commands();
  const auto customer = one_invoice_customer(*db);
  boundary::CompanyHostRecords host;
  auto session = session_on(host, 1, db.get());
  const std::string body =
      json{{"id", 1}, {"command", "create_invoice"}, {"args", {{"invoice", three_line_invoice(customer)}}}}.dump();
  for (auto _ : state) {
    session.now = clock::steady_now();
    std::string reply = boundary::answer_request(session, body);
    if (reply.find("\"ok\"") == std::string::npos) state.SkipWithError(reply.c_str());
  }
}
BENCHMARK(BM_RemoteCreateInvoice)->Unit(benchmark::kMicrosecond);

// One payment over a hundred open bills of one vendor, through the host, with a notice per bill.
void BM_RemotePayHundredBills(benchmark::State& state) {
  auto db = bench::open_company("remote_pay_bills.db");
  (void)commands();
  models::Vendor v;
  v.company_name = "Bench Mill";
  v.is_active = true;
  const auto vendor = vendor_service::create_vendor(*db, v);
  bench::require(vendor.has_value(), "vendor");
  std::int64_t account = 0;
  {
    auto c = db->lock();
    auto id = db::query_int64(c, "SELECT id FROM accounts WHERE account_number = '6400'");
    bench::require(id && *id, "expense account");
    account = **id;
  }
  boundary::CompanyHostRecords host;
  auto session = session_on(host, 1, db.get());
  int numbered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    json bills = json::array();
    for (int i = 0; i < 100; ++i) {
      models::Bill b;
      b.bill_number = "BB-" + std::to_string(++numbered);
      b.vendor_id = *vendor;
      b.bill_date = "2024-06-01";
      b.due_date = "2024-07-01";
      b.subtotal = b.total = b.balance_due = 10;
      models::BillLineItem line;
      line.account_id = account;
      line.description = "Stock";
      line.quantity = 1;
      line.unit_price = line.line_total = 10;
      b.line_items.push_back(line);
      auto id = bill_service::create_bill(*db, b);
      bench::require(id.has_value(), "bill");
      bills.push_back({{"bill_id", *id}, {"amount", 10}});
    }
    const std::string body =
        json{{"id", 1}, {"command", "pay_bills"}, {"args", {{"request", {{"payment_date", "2024-06-12"}, {"bills", bills}}}}}}
            .dump();
    session.now = clock::steady_now();
    state.ResumeTiming();
    std::string reply = boundary::answer_request(session, body);
    if (reply.find("\"ok\"") == std::string::npos) state.SkipWithError(reply.c_str());
  }
}
BENCHMARK(BM_RemotePayHundredBills)->Unit(benchmark::kMillisecond)->Iterations(5);

// The list of ten thousand invoices through the host: time, the reply's bytes, and the number of
// such invoices at which the reply would pass the frame's limit (and be refused as too large).
void BM_RemoteListTenThousandInvoices(benchmark::State& state) {
  auto db = bench::open_company("remote_list_invoices.db");
  (void)commands();
  const auto customer = one_invoice_customer(*db);
  {
    auto c = db->lock();
    bench::require(
        c.exec(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                           "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, "
                           "subtotal, tax_amount, total, amount_paid, balance_due) SELECT printf('INV-%06d', i), {}, "
                           "'2024-06-01', '2099-12-31', 'sent', 125.5, 0, 125.5, 0, 125.5 FROM n",
                           customer))
            .has_value(),
        "invoices");
  }
  boundary::CompanyHostRecords host;
  auto session = session_on(host, 1, db.get());
  const std::string body = json{{"id", 1}, {"command", "list_invoices"}, {"args", json::object()}}.dump();
  std::size_t bytes = 0;
  for (auto _ : state) {
    session.now = clock::steady_now();
    std::string reply = boundary::answer_request(session, body);
    if (reply.find("\"ok\"") == std::string::npos) state.SkipWithError(reply.substr(0, 200).c_str());
    bytes = reply.size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  state.counters["invoices_at_limit"] =
      bytes ? static_cast<double>(boundary::wire::kMaxFrameBytes) * 10000.0 / static_cast<double>(bytes) : 0;
}
BENCHMARK(BM_RemoteListTenThousandInvoices)->Unit(benchmark::kMillisecond);

// The page's command run on this machine, and the same read as a remote client asks it.
void run_local(benchmark::State& state, db::Database& db, const char* command, const json& payload) {
  app::StateRegistry states;
  states.manage<db::Database>(std::shared_ptr<db::Database>(std::shared_ptr<void>(), &db));
  const app::CommandEntry* entry = commands().find(command);
  app::CommandCall call;
  call.payload = payload;
  for (auto _ : state) {
    auto reply = entry->run(call, states);
    if (!reply.ok) state.SkipWithError(reply.body.substr(0, 200).c_str());
    benchmark::DoNotOptimize(reply);
  }
}
void run_remote(benchmark::State& state, db::Database& db, const char* command, const json& args) {
  boundary::CompanyHostRecords host;
  auto session = session_on(host, 1, &db);
  const std::string body = json{{"id", 1}, {"command", command}, {"args", args}}.dump();
  for (auto _ : state) {
    session.now = clock::steady_now();
    std::string reply = boundary::answer_request(session, body);
    if (reply.find("\"ok\"") == std::string::npos) state.SkipWithError(reply.substr(0, 200).c_str());
    benchmark::DoNotOptimize(reply);
  }
}

// Ten thousand time entries of one customer, a rate on every other one.
std::unique_ptr<db::Database> time_entry_books(const char* name) {
  auto db = bench::open_company(name);
  (void)commands();
  const auto customer = one_invoice_customer(*db);
  auto c = db->lock();
  bench::require(c.exec(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                                    "INSERT INTO time_entries (customer_id, entry_date, duration_minutes, description, "
                                    "is_billable, is_billed, hourly_rate) SELECT {}, date('2024-01-01', (i % 365) || "
                                    "' days'), 15 + i % 240, 'Work ' || i, 1, 0, CASE WHEN i % 2 = 0 THEN 85 END FROM n",
                                    customer))
                     .has_value(),
                 "time entries");
  return db;
}

void BM_LocalTenThousandTimeEntries(benchmark::State& state) {
  auto db = time_entry_books("local_time_entries.db");
  run_local(state, *db, "get_time_entries", json::object());
}
BENCHMARK(BM_LocalTenThousandTimeEntries)->Unit(benchmark::kMillisecond);

void BM_RemoteTenThousandTimeEntries(benchmark::State& state) {
  auto db = time_entry_books("remote_time_entries.db");
  run_remote(state, *db, "get_time_entries", json::object());
}
BENCHMARK(BM_RemoteTenThousandTimeEntries)->Unit(benchmark::kMillisecond);

// The large books (the ledger benchmark's) with a budget of one line per account for 2024; the
// budget's id.
std::int64_t budget_on_large_books(db::Database& db) {
  bench::load_ledger_bare(db, bench::kLedgerAccounts, bench::kLedgerEntries);
  (void)commands();
  auto c = db.lock();
  bench::require(db::rebuild_month_balances(c).has_value(), "balances by month");
  bench::require(c.exec("INSERT INTO budgets (name, fiscal_year, start_date, end_date, budget_type, status, "
                        "total_budgeted, total_spent) VALUES ('Plan 2024', 2024, '2024-01-01', '2024-12-31', "
                        "'annual', 'active', 0, 0)")
                     .has_value(),
                 "budget");
  const auto budget = c.last_insert_rowid();
  bench::require(c.exec(fmt::format("INSERT INTO budget_items (budget_id, account_id, period_start, period_end, "
                                    "budgeted_amount, actual_amount, variance) SELECT {}, id, '2024-01-01', "
                                    "'2024-12-31', 1000, 0, 0 FROM accounts ORDER BY id LIMIT 200",
                                    budget))
                     .has_value(),
                 "budget lines");
  return budget;
}

void BM_LocalBudgetVsActualLargeBooks(benchmark::State& state) {
  auto db = bench::open_company("local_budget_vs_actual.db");
  const auto budget = budget_on_large_books(*db);
  run_local(state, *db, "get_budget_vs_actual", json{{"budgetId", budget}});
}
BENCHMARK(BM_LocalBudgetVsActualLargeBooks)->Unit(benchmark::kMillisecond);

void BM_RemoteBudgetVsActualLargeBooks(benchmark::State& state) {
  auto db = bench::open_company("remote_budget_vs_actual.db");
  const auto budget = budget_on_large_books(*db);
  run_remote(state, *db, "get_budget_vs_actual", json{{"budget_id", budget}});
}
BENCHMARK(BM_RemoteBudgetVsActualLargeBooks)->Unit(benchmark::kMillisecond);

// Every actual figure of the 200-line budget worked out again from the large books and stored.
void BM_RemoteRefreshTwoHundredLineBudget(benchmark::State& state) {
  auto db = bench::open_company("remote_refresh_budget.db");
  const auto budget = budget_on_large_books(*db);
  run_remote(state, *db, "refresh_budget_actuals", json{{"budget_id", budget}});
}
BENCHMARK(BM_RemoteRefreshTwoHundredLineBudget)->Unit(benchmark::kMillisecond);

// --- the books -----------------------------------------------------------------------------------

json four_line_entry(db::Database& db, std::int64_t n) {
  const auto account = [&](std::string_view number) {
    auto c = db.lock();
    auto id = db::one_row(db::query_int64(c, "SELECT id FROM accounts WHERE account_number = ?1", number));
    bench::require(id.has_value(), "account");
    return *id;
  };
  json lines = json::array({{{"account_id", account("6200")}, {"debit_amount", 60}},
                            {{"account_id", account("6300")}, {"debit_amount", 40}},
                            {{"account_id", account("1000")}, {"credit_amount", 75}},
                            {{"account_id", account("2100")}, {"credit_amount", 25}}});
  return json{{"entry_number", "B-" + std::to_string(n)}, {"entry_date", "2024-06-01"}, {"is_posted", true},
              {"lines", lines}};
}

// A journal entry of four lines posted by the service: checked, stored, balances moved, audited.
void BM_ServiceCreateJournalEntry(benchmark::State& state) {
  auto db = bench::open_company("service_create_entry.db");
  std::int64_t n = 0;
  for (auto _ : state) {
    auto entry = four_line_entry(*db, ++n).get<models::JournalEntry>();
    if (!journal_entry_service::create_journal_entry(*db, std::move(entry))) state.SkipWithError("create failed");
  }
}
BENCHMARK(BM_ServiceCreateJournalEntry)->Unit(benchmark::kMicrosecond);

// The same entry as a remote client sends it: read, checked, posted, stamped, announced.
void BM_RemoteCreateJournalEntry(benchmark::State& state) {
  auto db = bench::open_company("remote_create_entry.db");
  (void)commands();
  boundary::CompanyHostRecords host;
  auto session = session_on(host, 1, db.get());
  std::int64_t n = 0;
  for (auto _ : state) {
    session.now = clock::steady_now();
    const std::string body =
        json{{"id", 1}, {"command", "create_journal_entry"}, {"args", {{"entry", four_line_entry(*db, ++n)}}}}.dump();
    std::string reply = boundary::answer_request(session, body);
    if (reply.find("\"ok\"") == std::string::npos) state.SkipWithError(reply.c_str());
  }
}
BENCHMARK(BM_RemoteCreateJournalEntry)->Unit(benchmark::kMicrosecond);

// The large books, loaded once for the statements below.
db::Database& large_books() {
  static const std::unique_ptr<db::Database> db = [] {
    auto made = bench::open_company("remote_large_books.db");
    bench::load_ledger_bare(*made, bench::kLedgerAccounts, bench::kLedgerEntries);
    // Bare rows move no month totals: build them, as opening the file would.
    auto c = made->lock();
    bench::require(db::rebuild_month_balances(c).has_value(), "balances by month");
    return made;
  }();
  return *db;
}

// A statement by the page's command on this machine (arg 0) or through the host (arg 1).
void statement(benchmark::State& state, std::string_view command, const json& args) {
  db::Database& db = large_books();
  if (state.range(0) == 0) {
    app::StateRegistry states;
    states.manage<db::Database>(std::shared_ptr<db::Database>(std::shared_ptr<void>(), &db));
    const app::CommandEntry* entry = commands().find(command);
    app::CommandCall call;
    json payload = json::object();
    for (auto it = args.begin(); it != args.end(); ++it) {
      // The page's keys are camelCase.
      std::string key;
      bool upper = false;
      for (const char c : it.key()) {
        if (c == '_') {
          upper = true;
          continue;
        }
        key += upper ? static_cast<char>(c - 'a' + 'A') : c;
        upper = false;
      }
      payload[key] = it.value();
    }
    call.payload = std::move(payload);
    for (auto _ : state) {
      auto reply = entry->run(call, states);
      if (!reply.ok) state.SkipWithError(reply.body.c_str());
      benchmark::DoNotOptimize(reply);
    }
    return;
  }
  boundary::CompanyHostRecords host;
  auto session = session_on(host, 1, &db);
  const std::string body = json{{"id", 1}, {"command", command}, {"args", args}}.dump();
  std::size_t bytes = 0;
  for (auto _ : state) {
    session.now = clock::steady_now();
    std::string reply = boundary::answer_request(session, body);
    if (reply.find("\"ok\"") == std::string::npos) state.SkipWithError(reply.substr(0, 200).c_str());
    bytes = reply.size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

void BM_TrialBalance(benchmark::State& state) {
  statement(state, "get_trial_balance_report", {{"as_of_date", "2024-12-31"}});
}
BENCHMARK(BM_TrialBalance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ProfitLoss(benchmark::State& state) {
  statement(state, "get_profit_loss", {{"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}});
}
BENCHMARK(BM_ProfitLoss)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BalanceSheet(benchmark::State& state) {
  statement(state, "get_balance_sheet", {{"as_of_date", "2024-12-31"}});
}
BENCHMARK(BM_BalanceSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A month of the general ledger of every account through the host: time and the reply's bytes.
void BM_RemoteGeneralLedgerMonth(benchmark::State& state) {
  statement(state, "get_general_ledger", {{"start_date", "2024-06-01"}, {"end_date", "2024-06-30"}});
}
BENCHMARK(BM_RemoteGeneralLedgerMonth)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
