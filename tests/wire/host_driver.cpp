// The host test driver: one company and its local commands behind standard input and output, so
// that a test in another process can run the host exactly as the desktop does and talk to it
// over real connections (tests/wire/wire_client.py).
//
//   velquorn_host_driver [--company DIR]
//
// Without --company it makes a fresh company in a temporary folder, removed at the end; with it,
// it opens (and migrates) the company in DIR, which it keeps. It starts as the program does:
// the same set-up, the same command table, the same dispatcher.
//
// Its first line of output is
//   {"ready":true,"company_dir":"...","database":".../accounting.db"}
// Then it reads one JSON object a line, {"command": NAME, "args": {...}}, runs it through the
// dispatcher, waits for its answer and writes one line:
//   {"command":NAME,"ok":VALUE}      the command's answer
//   {"command":NAME,"err":"TEXT"}    its rejection text (an unknown name or an unreadable line too)
// One command of its own is not a program command: {"command":"advance_clock","args":{"seconds":N}}
// moves the program's monotonic clock N seconds forward (pairing offers, hold-backs, edit holds
// and rate windows see the time pass), answering {"ok":{"advanced":N}}. Another, `operation_table`,
// answers the host's table of remote operations in its order, each entry as
// {"name","area","kind","stores_on_read"} (kind: read, write, admin or any; area: the area word),
// so that a test or a person can ask every name the host serves and know the refusal to expect.
// A third, `check_books`, runs SQLite's integrity check and the tests' rules of the books
// (tests/support/books_invariants) on the open company, answering
// {"integrity":"ok","invariants":true,"faults":""} (the check's lines and the broken rules when
// not), so that a test that killed a driver can judge the folder it left by opening it again.
// A fourth, {"command":"limit_outside_exchanges","args":{"seconds":N}}, lets each exchange with an
// outside server (the bank feed, the card server) take at most N seconds instead of the host's
// own limit, so that a test can wait one out; null puts the host's own back.
//
// At the end of its input it stops hosting (every session closed, every host thread joined),
// lets the dispatcher's workers finish and closes the database, then exits with status 0.
// Standard error carries only diagnostics for a person; nothing parses it.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "app/dispatcher.h"
#include "app/setup.h"
#include "app/shared_state.h"
#include "boundary/commands/outside_exchange.h"
#include "boundary/operation_table.h"
#include "commands/hosting/hosting_commands.h"
#include "common/https_client.h"
#include "common/json.h"
#include "platform/headless_platform.h"
#include "services/banking/register_rules.h"
#include "db/database.h"
#include "support/books_invariants.h"
#include "support/test_clock.h"

namespace {

using namespace velquorn;
namespace fs = std::filesystem;

void write_line(const json& line) {
  const std::string text = line.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

json rejected(std::string_view command, std::string text) {
  return json{{"command", command}, {"err", std::move(text)}};
}

json operation_table() {
  static constexpr std::string_view kKinds[] = {"read", "write", "admin", "any"};
  json out = json::array();
  for (const auto& op : boundary::operation_table())
    out.push_back({{"name", op.name},
                   {"area", area_name(op.area)},
                   {"kind", kKinds[static_cast<std::size_t>(op.kind)]},
                   {"stores_on_read", op.stores_on_read}});
  return out;
}

json check_books(db::Database& db) {
  std::string integrity;
  {
    auto c = db.lock();
    auto st = c.prepare("PRAGMA integrity_check");
    if (!st) return json{{"integrity", st.error().message}, {"invariants", false}, {"faults", ""}};
    for (;;) {
      auto row = st->step();
      if (!row) {
        integrity += row.error().message;
        break;
      }
      if (!*row) break;
      if (!integrity.empty()) integrity += "\n";
      integrity += st->get_text(0).value_or("?");
    }
  }
  const ::testing::AssertionResult books = test::books_invariants(db);
  return json{{"integrity", integrity}, {"invariants", static_cast<bool>(books)}, {"faults", books ? "" : books.message()}};
}

// One command through the dispatcher, waiting for its answer whichever thread gives it.
json run(app::Dispatcher& dispatcher, const app::StateRegistry& states, const std::string& name, json args) {
  if (name == "advance_clock") {
    const json seconds = args.is_object() ? args.value("seconds", json()) : json();
    if (!seconds.is_number() || seconds.get<double>() < 0)
      return rejected(name, "advance_clock takes a number of seconds, 0 or more");
    test::advance_steady_clock(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(seconds.get<double>())));
    return json{{"command", name}, {"ok", {{"advanced", seconds}}}};
  }
  if (name == "limit_outside_exchanges") {
    const json seconds = args.is_object() ? args.value("seconds", json()) : json();
    if (seconds.is_null()) {
      boundary::commands::outside::set_outside_limits_for_tests(std::nullopt);
    } else if (seconds.is_number() && seconds.get<double>() > 0) {
      boundary::commands::outside::set_outside_limits_for_tests(boundary::commands::outside::OutsideLimits{
          .exchange = std::chrono::duration_cast<std::chrono::milliseconds>(
              std::chrono::duration<double>(seconds.get<double>()))});
    } else {
      return rejected(name, "limit_outside_exchanges takes a number of seconds above 0, or null");
    }
    return json{{"command", name}, {"ok", {{"seconds", seconds}}}};
  }
  if (name == "operation_table") return json{{"command", name}, {"ok", operation_table()}};
  if (name == "check_books") {
    const auto db = states.find<db::Database>();
    if (!db) return rejected(name, "no company is open");
    return json{{"command", name}, {"ok", check_books(*db)}};
  }
  std::promise<app::CommandReply> answered;
  auto reply = answered.get_future();
  app::CommandCall call;
  call.name = name;
  call.payload = args.is_null() ? json::object() : std::move(args);
  call.respond = [&answered](app::CommandReply r) { answered.set_value(std::move(r)); };
  if (!dispatcher.dispatch_command(std::move(call))) return rejected(name, app::command_not_found(name));
  app::CommandReply got = reply.get();
  if (!got.ok) return rejected(name, std::move(got.body));
  json value = json::parse(got.body, nullptr, false);
  if (value.is_discarded()) return rejected(name, "the command's answer is not JSON: " + got.body);
  return json{{"command", name}, {"ok", std::move(value)}};
}

int usage(const char* why) {
  std::fprintf(stderr, "velquorn_host_driver: %s\nusage: velquorn_host_driver [--company DIR]\n", why);
  return 2;
}

}  // namespace

// The driver stands in for the host of the wire tests, whose bank-feed, payment and mail servers
// are fakes on loopback: its outside exchanges may reach them over plain http.
class LoopbackTransport final : public velquorn::https_client::Transport {
 public:
  velquorn::https_client::Outcome send(const velquorn::https_client::Request& request) override {
    velquorn::https_client::Request r = request;
    r.schemes = velquorn::https_client::Schemes::HttpsOrLoopbackHttp;
    return inner_.send(r);
  }

 private:
  velquorn::https_client::CurlTransport inner_;
};

int main(int argc, char** argv) {
  velquorn::bank_register_service::use_register_rules();
  velquorn::boundary::commands::outside::set_transport_factory_for_tests(
      [] { return std::make_unique<LoopbackTransport>(); });
  // A client that leaves while the host writes to it must not end the driver.
  ::signal(SIGPIPE, SIG_IGN);
  std::optional<fs::path> given;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--company" && i + 1 < argc) {
      given = fs::absolute(argv[++i]);
    } else {
      return usage("unknown or incomplete option");
    }
  }

  fs::path temporary;
  fs::path company_dir;
  fs::path data_root;
  if (given) {
    company_dir = *given;
    data_root = company_dir.parent_path();
  } else {
    const fs::path base = fs::temp_directory_path() / "velquorn-host-driver-XXXXXX";
    std::string pattern = base.string();
    if (!::mkdtemp(pattern.data())) return usage("no temporary folder could be made");
    temporary = pattern;
    data_root = temporary / "root";
    company_dir = data_root / "company";
  }
  std::error_code ec;
  fs::create_directories(company_dir, ec);
  if (ec) return usage("the company folder cannot be made");

  int status = 0;
  {
    app::StateRegistry states;
    app::SetupOptions options;
    options.diagnostics = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); };
    if (auto done = app::setup_app_in(states, company_dir, data_root, options); !done) {
      std::fprintf(stderr, "%s\n", done.error().message.c_str());
      status = 1;
    } else {
      states.manage<platform::Platform>(
          std::make_shared<platform::HeadlessPlatform>(platform::DataFolders{data_root, company_dir}));
      const app::CommandTable table = app::build_command_table();
      {
        app::Dispatcher dispatcher(table, states, 2);
        write_line({{"ready", true},
                    {"company_dir", company_dir.string()},
                    {"database", (company_dir / app::kDatabaseFile).string()}});
        std::string line;
        while (std::getline(std::cin, line)) {
          if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
          const json request = json::parse(line, nullptr, false);
          if (!request.is_object() || !request.contains("command") || !request["command"].is_string()) {
            write_line(rejected("", "each line is one object: {\"command\": NAME, \"args\": {...}}"));
            continue;
          }
          write_line(run(dispatcher, states, request["command"].get<std::string>(), request.value("args", json::object())));
        }
        // The host's threads end before the workers and then the database go, as at the
        // program's own exit.
        if (auto host = states.find<app::HostState>()) hosting_commands::end_hosting(*host);
      }
    }
  }
  if (!temporary.empty()) fs::remove_all(temporary, ec);
  return status;
}
