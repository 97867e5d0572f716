// Banking and mail through the host, each beside the service that does the work: 5,000 bank lines
// imported by the import service, by the page's command and as a remote client sends them (the
// host is to stay within 1.2 times the page's command); a bank register of 20,000 lines read whole
// and its first screen of 100 lines, by the register service, by the page's command and through
// the host, with the reply's size; and 50 customer statements mailed to the loopback mail server
// of the e-mail tests, by the statement service and through the host.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/command_table.h"
#include "app/commands.h"
#include "bench_support.h"
#include "common/clock.h"
#include "boundary/company_host_records.h"
#include "boundary/request.h"
#include "boundary/wire.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "models/banking/bank_register.h"
#include "models/banking/bank_statement.h"
#include "services/banking/bank_import.h"
#include "services/banking/bank_register_service.h"
#include "services/banking/register_listing.h"
#include "services/banking/register_window.h"
#include "services/documents/customer_statement_email.h"
#include "services/mail/email_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_service.h"
#include "support/test_certificate.h"

using namespace velquorn;
namespace fs = std::filesystem;

namespace {

using bench::require;

constexpr int kImportLines = 5'000;
constexpr int kRegisterLines = 20'000;
constexpr int kStatements = 50;
constexpr int kInvoicesPerCustomer = 6;

const app::CommandTable& commands() {
  static const app::CommandTable table = app::build_command_table();
  return table;
}

// An administrator's session on the company, as the host makes one for a signed-in user.
boundary::RemoteSession administrator(boundary::CompanyHostRecords& host, db::Database& db) {
  boundary::RemoteSession s;
  s.user_id = 1;
  s.display_name = "Bench Administrator";
  s.grants = boundary::AreaGrants{true, 0x1F, 0x1F};
  s.host = &host;
  s.database = &db;
  s.now = clock::steady_now();
  return s;
}

std::string request_body(std::string_view command, const json& args) {
  return json{{"id", 1}, {"command", command}, {"args", args}}.dump();
}

bool answered(const std::string& reply) { return reply.find("\"ok\"") != std::string::npos; }

// The page's command, on a registry that lends it the company.
struct LocalCommand {
  app::StateRegistry states;
  const app::CommandEntry* entry = nullptr;
  LocalCommand(db::Database& db, const char* command) : entry(commands().find(command)) {
    states.manage<db::Database>(std::shared_ptr<db::Database>(std::shared_ptr<void>(), &db));
    require(entry != nullptr, command);
  }
  auto run(const json& payload) {
    app::CommandCall call;
    call.payload = payload;
    return entry->run(call, states);
  }
};

// --- importing 5,000 bank lines -----------------------------------------------------------------

const std::vector<models::ParsedTransaction>& import_lines() {
  static const auto lines = [] {
    std::vector<models::ParsedTransaction> out;
    for (int i = 0; i < kImportLines; ++i)
      out.push_back({fmt::format("FIT{:08}", i), fmt::format("2024-{:02}-{:02}", 1 + i % 12, 1 + i % 28),
                     fmt::format("CARD PURCHASE STORE {}", i % 300), (i % 4 ? -1.0 : 1.0) * (5 + i % 9000 / 100.0),
                     i % 4 ? std::optional<std::string>("DEBIT") : std::optional<std::string>("CREDIT"),
                     i % 9 == 0 ? std::optional<std::string>(std::to_string(2000 + i)) : std::nullopt,
                     fmt::format("Ref {}", i)});
    return out;
  }();
  return lines;
}

// A company of its own per round, with one bank account on the checking ledger account, made
// outside the measured time; answers the account's id.
std::int64_t add_bank_account(db::Database& db) {
  auto c = db.lock();
  require(c.exec("INSERT INTO bank_accounts (name, account_type, ledger_account_id) VALUES ('Operating', "
                 "'checking', (SELECT id FROM accounts WHERE account_number = '1010'))")
              .has_value(),
          "bank account");
  return c.last_insert_rowid();
}

// Each way of importing takes a fresh company and the account's id and answers the lines it
// imported.
template <class Import>
void run_import(benchmark::State& state, const char* name, Import&& import) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = bench::open_company(fmt::format("{}-{}.db", name, round++).c_str());
    const auto account = add_bank_account(*db);
    state.ResumeTiming();
    require(import(*db, account) == kImportLines, "every line imported");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  bench::report_count(state, "lines", static_cast<double>(kImportLines) * state.iterations());
}

void BM_ImportFiveThousand_Service(benchmark::State& state) {
  run_import(state, "import-service", [](db::Database& db, std::int64_t account) {
    auto r = bank_import::import_parsed_transactions(db, account, import_lines());
    return r ? r->imported : -1;
  });
}

void BM_ImportFiveThousand_PageCommand(benchmark::State& state) {
  const json lines = import_lines();
  run_import(state, "import-local", [&](db::Database& db, std::int64_t account) {
    LocalCommand command(db, "import_bank_transactions");
    auto reply = command.run(json{{"bankAccountId", account}, {"transactions", lines}});
    return reply.ok ? json::parse(reply.body).value("imported", -1) : -1;
  });
}

// The request's body as a client sends it, read, checked, imported in one transaction with the
// bank rules run, stamped and announced, to the reply's body.
void BM_ImportFiveThousand_Host(benchmark::State& state) {
  const std::string body =
      request_body("import_bank_transactions", {{"bank_account_id", 0}, {"transactions", import_lines()}});
  state.counters["request_bytes"] = static_cast<double>(body.size());
  (void)commands();
  run_import(state, "import-host", [&](db::Database& db, std::int64_t account) {
    boundary::CompanyHostRecords host;
    auto session = administrator(host, db);
    // The account's id goes in place of the 0 above, outside the JSON writer's time.
    std::string sent = body;
    const auto at = sent.find("\"bank_account_id\":0");
    sent.replace(at, 19, fmt::format("\"bank_account_id\":{}", account));
    const std::string reply = boundary::answer_request(session, sent);
    if (!answered(reply)) {
      state.SkipWithError(reply.substr(0, 300).c_str());
      return -1;
    }
    return json::parse(reply)["ok"].value("imported", -1);
  });
}

// --- a register of 20,000 lines ------------------------------------------------------------------

struct RegisterBooks {
  std::unique_ptr<db::Database> db;
  std::int64_t bank_account = 0;
};

RegisterBooks& register_books() {
  static RegisterBooks books = [] {
    RegisterBooks b;
    b.db = bench::open_company("register-20k.db");
    auto c = b.db->lock();
    const auto id_of = [&](const char* number) {
      auto id = db::one_row(db::query_int64(c, "SELECT id FROM accounts WHERE account_number = ?1", number));
      require(id.has_value(), number);
      return *id;
    };
    require(c.exec("BEGIN").has_value(), "begin");
    bench::RegisterAccounts accounts;
    accounts.ledger = id_of("1010");
    accounts.income = id_of("4000");
    accounts.expense = id_of("6200");
    require(c.exec(fmt::format("INSERT INTO bank_accounts (name, account_type, ledger_account_id, current_balance) "
                               "VALUES ('Bench Checking', 'checking', {}, 0)",
                               accounts.ledger))
                .has_value(),
            "bank account");
    accounts.bank_account = b.bank_account = c.last_insert_rowid();
    bench::write_register_lines(c, accounts, kRegisterLines, "BR-R");
    require(db::rebuild_month_balances(c).has_value(), "balances by month");
    require(c.exec("COMMIT").has_value(), "commit");
    return b;
  }();
  return books;
}

// The whole register (arg 0) or its first screen of 100 lines (arg 1), as the page and a remote
// client ask for it.
json register_args(const benchmark::State& state, std::int64_t account) {
  if (state.range(0) == 0) return {{"bank_account_id", account}, {"limit", 0}};
  return {{"bank_account_id", account}, {"window", {{"offset", 0}, {"limit", 100}}}};
}

void BM_RegisterTwentyThousand_Service(benchmark::State& state) {
  auto& books = register_books();
  std::size_t lines = 0;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      auto r = bank_register_service::list_register_lines(*books.db, books.bank_account, 0);
      require(r.has_value(), "register");
      lines = r->size();
      benchmark::DoNotOptimize(r->data());
    } else {
      auto w = bank_register_service::register_window(*books.db, books.bank_account, {});
      require(w.has_value(), "window");
      lines = w->lines.size();
      benchmark::DoNotOptimize(w);
    }
  }
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_RegisterTwentyThousand_PageCommand(benchmark::State& state) {
  auto& books = register_books();
  LocalCommand command(*books.db, "get_bank_register");
  json payload = {{"bankAccountId", books.bank_account}, {"limit", 0}, {"window", nullptr}};
  if (state.range(0) == 1) payload = {{"bankAccountId", books.bank_account}, {"window", {{"offset", 0}, {"limit", 100}}}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto reply = command.run(payload);
    if (!reply.ok) state.SkipWithError(reply.body.substr(0, 300).c_str());
    bytes = reply.body.size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

// From the request's body to the reply's body: the read, the gate, the register and the JSON text
// a client receives; the reply's size against the frame's limit.
void BM_RegisterTwentyThousand_Host(benchmark::State& state) {
  auto& books = register_books();
  (void)commands();
  boundary::CompanyHostRecords host;
  auto session = administrator(host, *books.db);
  const std::string body = request_body("get_bank_register", register_args(state, books.bank_account));
  std::size_t bytes = 0;
  for (auto _ : state) {
    session.now = clock::steady_now();
    const std::string reply = boundary::answer_request(session, body);
    if (!answered(reply)) state.SkipWithError(reply.substr(0, 300).c_str());
    bytes = reply.size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  state.counters["frame_limit_bytes"] = static_cast<double>(boundary::wire::kMaxFrameBytes);
  // The host sends no frame over the limit: the client gets `too_large` in place of this reply.
  if (bytes > boundary::wire::kMaxFrameBytes) state.SetLabel("over the frame: the client is answered too_large");
}

// --- mailing 50 statements -----------------------------------------------------------------------

// The e-mail tests' mail server (tests/documents/smtp_server.py) in its plain mode, started once
// with the system's Python as the tests start it; each message it takes is written to a file of
// its own in `received`.
struct MailServer {
  fs::path dir = bench::scratch_dir() / "smtp";
  fs::path received = dir / "received";
  pid_t pid = -1;
  int port = 0;

  MailServer() {
    fs::create_directories(received);
    // The build names this source relative to its own folder, where the program lies.
    fs::path source(__FILE__);
    if (source.is_relative()) source = fs::read_symlink("/proc/self/exe").parent_path() / source;
    const std::string script = (source.parent_path() / ".." / "tests" / "documents" / "smtp_server.py").string();
    const auto& cert = test::test_certificate();
    const std::string port_file = (dir / "port").string();
    pid = ::fork();
    if (pid == 0) {
      ::execl("/usr/bin/python3", "python3", script.c_str(), "--mode", "plain", "--cert", cert.certificate.c_str(),
              "--key", cert.key.c_str(), "--out", received.c_str(), "--port-file", port_file.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 400 && !fs::exists(port_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream(port_file) >> port;
    require(port > 0, "the mail server did not start");
  }
  ~MailServer() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  std::size_t messages() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(received), fs::directory_iterator{}));
  }
};

MailServer& mail_server() {
  static MailServer server;
  return server;
}

struct StatementBooks {
  std::unique_ptr<db::Database> db;
  std::vector<std::int64_t> customers;
};

// 50 customers with an address to mail to, each with six invoices in 2024, and the company's mail
// settings pointed at the loopback server.
StatementBooks& statement_books() {
  static StatementBooks books = [] {
    StatementBooks b;
    b.db = bench::open_company("statements-mail.db");
    std::mt19937_64 rng(bench::kSeed + 9);
    for (int i = 0; i < kStatements; ++i) {
      models::Customer customer;
      customer.company_name = fmt::format("Mailed Customer {}", i);
      customer.email = fmt::format("customer{}@example.com", i);
      customer.billing_address_line1 = fmt::format("{} Ledger Lane", i + 1);
      customer.payment_terms = 30;
      auto id = customer_service::insert_customer(*b.db, customer);
      require(id.has_value(), "customer");
      b.customers.push_back(*id);
      for (int k = 0; k < kInvoicesPerCustomer; ++k) {
        auto invoice = bench::generated_invoice(rng, i * kInvoicesPerCustomer + k);
        invoice.customer_id = *id;
        invoice.status = models::InvoiceStatus::Sent;
        require(invoice_service::create_invoice(*b.db, std::move(invoice)).has_value(), "invoice");
      }
    }
    auto c = b.db->lock();
    require(c.exec(fmt::format("UPDATE email_settings SET smtp_host = '127.0.0.1', smtp_port = {}, smtp_username = "
                               "'billing', smtp_password = 's3cret', smtp_encryption = 'none', from_email = "
                               "'billing@example.com', from_name = 'Billing', is_configured = 1 WHERE id = 1",
                               mail_server().port))
                .has_value(),
            "mail settings");
    return b;
  }();
  return books;
}

// Every statement went out and the server took every message.
void require_all_mailed(const std::vector<giving::StatementEmailResult>& rows, std::size_t before) {
  for (const auto& row : rows) require(row.sent, row.message.c_str());
  require(rows.size() == kStatements, "a row per customer");
  require(mail_server().messages() == before + kStatements, "every message received");
}

void BM_MailFiftyStatements_Service(benchmark::State& state) {
  auto& books = statement_books();
  auto settings = email_service::load_email_settings(*books.db);
  require(settings.has_value(), "mail settings");
  for (auto _ : state) {
    const auto before = mail_server().messages();
    auto rows = customer_statement_email::send_customer_statements(*books.db, books.customers, "2024-01-01",
                                                                   "2024-12-31", *settings);
    require(rows.has_value(), "statements");
    state.PauseTiming();
    require_all_mailed(*rows, before);
    state.ResumeTiming();
  }
  bench::report_count(state, "messages", static_cast<double>(kStatements) * state.iterations());
}

// The batch as a remote client asks for it: the host's settings, each message bounded, the run's
// budget, and the rows of the reply.
void BM_MailFiftyStatements_Host(benchmark::State& state) {
  auto& books = statement_books();
  (void)commands();
  boundary::CompanyHostRecords host;
  auto session = administrator(host, *books.db);
  const std::string body = request_body(
      "email_customer_statements",
      {{"customer_ids", books.customers}, {"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}});
  for (auto _ : state) {
    const auto before = mail_server().messages();
    session.now = clock::steady_now();
    const std::string reply = boundary::answer_request(session, body);
    state.PauseTiming();
    if (!answered(reply)) {
      state.SkipWithError(reply.substr(0, 300).c_str());
      break;
    }
    // The reply's rows are written only, never read back as records: read the two members checked.
    std::vector<giving::StatementEmailResult> rows;
    for (const auto& row : json::parse(reply)["ok"]) {
      rows.push_back({.sent = row.at("sent").get<bool>(), .message = row.at("message").get<std::string>()});
    }
    require_all_mailed(rows, before);
    state.ResumeTiming();
  }
  bench::report_count(state, "messages", static_cast<double>(kStatements) * state.iterations());
}

}  // namespace

BENCHMARK(BM_ImportFiveThousand_Service)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportFiveThousand_PageCommand)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportFiveThousand_Host)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RegisterTwentyThousand_Service)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterTwentyThousand_PageCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterTwentyThousand_Host)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Wall time: the messages wait on the mail server, a process of its own.
BENCHMARK(BM_MailFiftyStatements_Service)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MailFiftyStatements_Host)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
