// One remote operation asked by an administrator through the host's request path, on a company
// with a few books. The input is the operation's name, a line break, then the bytes of its
// `args`; a name the table does not know picks an operation by its bytes, so every row can be
// reached. Whatever the arguments, the call ends and answers a readable reply body; the company
// is put back as it was seeded before the next input.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "boundary/commands/outside_exchange.h"
#include "boundary/company_host_records.h"
#include "boundary/operation_table.h"
#include "boundary/request.h"
#include "boundary/wire.h"
#include "common/https_client.h"
#include "db/database.h"
#include "fuzz/fuzz_target.h"

namespace {

namespace boundary = velquorn::boundary;
namespace https_client = velquorn::https_client;
using velquorn::json;

// No outside server is reached: every exchange finds no answer.
class NoServer final : public https_client::Transport {
 public:
  https_client::Outcome send(const https_client::Request&) override {
    return std::unexpected(https_client::Failure{https_client::Failure::Kind::NoAnswer, 0, "no server"});
  }
};

struct RemoteCompany {
  std::shared_ptr<velquorn::db::Database> db;
  sqlite3* seeded = nullptr;  // the books as seeded, copied back before each input
};

std::string request(std::string_view command, std::string_view args) {
  return std::string(R"({"id":1,"command":)") + json(std::string(command)).dump() + R"(,"args":)" +
         std::string(args) + "}";
}

boundary::RemoteSession administrator(velquorn::db::Database& db, boundary::CompanyHostRecords& host) {
  boundary::RemoteSession s;
  s.user_id = 1;
  s.display_name = "Root";
  s.grants = boundary::AreaGrants{true, 0x1F, 0x1F};
  s.database = &db;
  s.host = &host;
  return s;
}

void copy_books(sqlite3* to, sqlite3* from) {
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  if (!b || sqlite3_backup_step(b, -1) != SQLITE_DONE || sqlite3_backup_finish(b) != SQLITE_OK) std::abort();
}

// Moves with every commit that reaches the books, this connection's own included; a transaction
// rolled back leaves it as it was.
unsigned int data_version(velquorn::db::Database& db) {
  unsigned int version = 0;
  if (sqlite3_file_control(db.lock().raw(), "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) std::abort();
  return version;
}

RemoteCompany& remote_company() {
  static RemoteCompany c = [] {
    // The operations' rows come from the page commands' table, built once.
    static const auto table = velquorn::app::build_command_table();
    boundary::commands::outside::set_transport_factory_for_tests([] { return std::make_unique<NoServer>(); });
    auto opened = velquorn::db::Database::open(":memory:");
    if (!opened) std::abort();
    RemoteCompany made;
    made.db = std::shared_ptr<velquorn::db::Database>(std::move(*opened));
    {
      auto conn = made.db->lock();
      if (!conn.exec("INSERT INTO users (id, login, display_name, password_hash, is_admin) "
                     "VALUES (1, 'root', 'Root', 'x', 1)"))
        std::abort();
    }
    // A customer with an invoice and a payment, an estimate, a vendor with a bill, an employee
    // and a bank account: ids 1 name something wherever an id goes.
    boundary::CompanyHostRecords host;
    auto s = administrator(*made.db, host);
    const char* seed[][2] = {
        {"create_customer", R"({"customer":{"company_name":"Acme Supply"}})"},
        {"create_bank_account",
         R"({"account":{"name":"Operating","account_type":"checking","ledger_account_id":LEDGER,"current_balance":0}})"},
        {"create_invoice",
         R"({"invoice":{"invoice_number":"","customer_id":1,"invoice_date":"2024-01-15","due_date":"2024-02-15",)"
         R"("status":"sent","line_items":[{"description":"Work","quantity":4,"unit_price":250,"line_order":0}]}})"},
        {"record_payment",
         R"({"payment":{"invoice_id":1,"payment_date":"2024-01-20","amount":400,"bank_account_id":1}})"},
        {"create_estimate",
         R"({"estimate":{"estimate_number":"","customer_id":1,"estimate_date":"2024-01-10","expiry_date":"2024-02-10",)"
         R"("status":"sent","line_items":[{"description":"Work","quantity":2,"unit_price":100,"line_order":1}]}})"},
        {"create_vendor", R"({"vendor":{"company_name":"Paper Mill","is_active":true}})"},
        {"create_employee", R"({"employee":{"first_name":"Eve","last_name":"Stone","pay_rate":52000}})"},
    };
    std::string ledger;
    {
      auto conn = made.db->lock();
      auto st = conn.prepare("SELECT id FROM accounts WHERE account_number = '1010'");
      if (!st) std::abort();
      const auto row = st->step();
      if (!row || !*row) std::abort();
      const auto id = st->get_int64(0);
      if (!id) std::abort();
      ledger = std::to_string(*id);
    }
    for (const auto& [command, given] : seed) {
      std::string args = given;
      if (const auto at = args.find("LEDGER"); at != std::string::npos) args.replace(at, 6, ledger);
      const auto made_reply = boundary::wire::read_boundary_reply(boundary::answer_request(s, request(command, args)));
      if (!made_reply || !made_reply->outcome) {
        std::fprintf(stderr, "the fuzz company's %s was refused\n", command);
        std::abort();
      }
    }
    if (sqlite3_open(":memory:", &made.seeded) != SQLITE_OK) std::abort();
    copy_books(made.seeded, made.db->lock().raw());
    return made;
  }();
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& c = remote_company();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto line = input.find('\n');
  const std::string_view name = input.substr(0, line);
  const std::string_view args = line == std::string_view::npos ? std::string_view("null") : input.substr(line + 1);
  const auto table = boundary::operation_table();
  const boundary::BoundaryOperation* op = boundary::find_operation(name);
  if (!op) {
    std::uint64_t h = 1469598103934665603ULL;
    for (const unsigned char ch : name) h = (h ^ ch) * 1099511628211ULL;
    op = &table[h % table.size()];
  }

  boundary::CompanyHostRecords host;
  auto s = administrator(*c.db, host);
  const unsigned int before = data_version(*c.db);
  const std::string body = boundary::answer_request(s, request(op->name, args));
  auto reply = boundary::wire::read_boundary_reply(body);
  if (!reply) std::abort();
  // A refusal is told in words.
  if (!reply->outcome && (reply->outcome.error().code.empty() || reply->outcome.error().message.empty())) std::abort();

  // Most inputs are refused and roll back whatever they began: the books are copied back only
  // when a change reached them, as copying them (and compiling every statement again for the
  // schema the copy brings) cost more than most calls.
  if (data_version(*c.db) != before) copy_books(c.db->lock().raw(), c.seeded);
  return 0;
}
