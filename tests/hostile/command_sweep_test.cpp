// Every registered command, called as a hostile page would: with each declared argument missing,
// null, of every other JSON kind, as huge and negative numbers, as a 1 MB string and as ill-formed
// dates, with unknown keys added and with payloads that are not objects at all; a record argument
// also field by field, from the fields a default-made record writes. The variants come from the
// command table's own description of each command, so a command added later is swept as it is
// registered.
//
// Each call must end (no hang), must not crash the sanitizer build or throw, and a refusal must be
// a short sentence: no JSON library text and no echo of a huge value. A refused call must leave
// the company file as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/setup.h"
#include "db/database.h"
#include "platform/headless_platform.h"
#include "platform/restart.h"
#include "support/company_fixture.h"

namespace velquorn {
namespace {

namespace fs = std::filesystem;
using app::ArgShape;
using app::ArgSpec;

// Commands that reach a service outside this machine; the sweep never calls them.
const std::set<std::string_view> kNotCalled = {"check_for_update"};

// Tables a refused call may write by design: the audit log, which records attempts as well as
// changes.
const std::set<std::string> kWrittenOnRefusal = {"audit_log"};

// A refusal longer than this echoes input back.
constexpr std::size_t kLongestRefusal = 1200;
// A call that takes longer than this is taken to hang.
constexpr auto kCallLimit = std::chrono::seconds(20);

const std::string& megabyte() {
  static const std::string s(1 << 20, 'A');
  return s;
}

bool looks_like_date(std::string_view key) {
  return key.find("date") != std::string_view::npos || key.find("Date") != std::string_view::npos ||
         key == "as_of" || key == "asOf";
}

json plausible(const ArgSpec& a) {
  switch (a.shape) {
    case ArgShape::Flag: return false;
    case ArgShape::Whole: return 1;
    case ArgShape::Number: return 1.0;
    case ArgShape::Text: return looks_like_date(a.key) ? json("2024-01-31") : json("x");
    case ArgShape::List: return json::array();
    case ArgShape::Record: return a.sample.is_object() ? a.sample : json::object();
  }
  return nullptr;
}

// Values of each JSON kind, then numbers at and beyond every limit, a 1 MB string and dates that
// are not real days.
std::vector<json> hostile_values(const json& like) {
  std::vector<json> out = {nullptr, true, json::array(), json::object(), json::array({nullptr}),
                           "x", 1, -1, 1.5,
                           1e308, -1e308, 9.2e16,
                           std::numeric_limits<std::int64_t>::max(),
                           std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::uint64_t>::max(),
                           megabyte(), "2024-02-30", "0000-00-00", "99999-12-31", "2024-1-1",
                           "\xff\xfe broken"};
  std::erase_if(out, [&](const json& v) { return v == like; });
  return out;
}

struct Call {
  std::string what;  // how the payload was made, for the report
  std::variant<json, std::string> payload;
};

std::vector<Call> variants(const app::CommandEntry& e) {
  std::vector<Call> calls;
  json base = json::object();
  for (const auto& a : e.args) base[std::string(a.key)] = plausible(a);

  calls.push_back({"raw bytes", std::string("\x01\x02 not json")});
  for (json v : {json(nullptr), json::array(), json("x"), json(7)})
    calls.push_back({"payload " + v.dump(), v});
  calls.push_back({"no arguments", json::object()});
  {
    json extra = base;
    extra["zzUnknownKey"] = megabyte();
    extra["__proto__"] = json::object({{"admin", true}});
    calls.push_back({"unknown keys", extra});
  }
  for (const auto& a : e.args) {
    const std::string key(a.key);
    json missing = base;
    missing.erase(key);
    calls.push_back({key + " missing", missing});
    for (const auto& v : hostile_values(base[key])) {
      json p = base;
      p[key] = v;
      calls.push_back({fmt::format("{} = {:.40}", key, v.dump(-1, ' ', false, json::error_handler_t::replace)), p});
    }
    if (!a.sample.is_object()) continue;
    for (const auto& [field, value] : a.sample.items()) {
      json without = base;
      without[key].erase(field);
      calls.push_back({fmt::format("{}.{} missing", key, field), without});
      for (const auto& v : hostile_values(value)) {
        json p = base;
        p[key][field] = v;
        calls.push_back({fmt::format("{}.{} = {:.40}", key, field,
                                     v.dump(-1, ' ', false, json::error_handler_t::replace)),
                         p});
      }
    }
  }
  return calls;
}

// A digest of every row of every table but the named exceptions.
std::string company_content(sqlite3* conn) {
  std::vector<std::string> tables;
  {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(conn, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  std::string out;
  for (const auto& t : tables) {
    if (kWrittenOnRefusal.contains(t)) continue;
    out += "\n#" + t + "\n";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn, fmt::format("SELECT * FROM \"{}\"", t).c_str(), -1, &st, nullptr) != SQLITE_OK)
      continue;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const auto* text = sqlite3_column_text(st, i);
        out += text ? std::string_view(reinterpret_cast<const char*>(text),
                                       static_cast<std::size_t>(sqlite3_column_bytes(st, i)))
                    : std::string_view("NULL");
        out += '|';
      }
      out += '\n';
    }
    sqlite3_finalize(st);
  }
  return out;
}

std::string refusal_fault(const std::string& text) {
  if (text.empty()) return "an empty refusal";
  if (text.size() > kLongestRefusal) return fmt::format("a refusal of {} bytes", text.size());
  for (std::string_view library : {"json.exception", "type must be", "parse_error", "type_error",
                                   "out_of_range", "basic_string", "std::", "stoi", "stod"})
    if (text.find(library) != std::string::npos) return "library text in the refusal";
  return {};
}

TEST(CommandSweep, EveryCommandSurvivesMalformedArgumentsOnAThrowAwayCompany) {
  test::TempDir dir;
  const fs::path company = dir / "companies" / "sweep";
  fs::create_directories(company);
  // Commands that write to a relative path write into the throw-away folder.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  ::setenv("APPDATA", (dir / "appdata").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  auto previous_hook = platform::replace_restart_hook([] {});

  app::StateRegistry states;
  app::SetupOptions options;
  options.diagnostics = [](std::string_view) {};
  ASSERT_TRUE(app::setup_app_in(states, company, dir / "root", options));
  states.manage<platform::Platform>(std::make_shared<platform::HeadlessPlatform>(
      platform::DataFolders{dir / "root", company}));
  auto db = states.find<db::Database>();
  ASSERT_TRUE(db);

  // Read between calls only, when no command is running.
  sqlite3* const conn = db->lock().raw();
  const app::CommandTable table = app::build_command_table();
  std::string baseline = company_content(conn);
  std::size_t calls = 0, refused = 0;
  const auto started = std::chrono::steady_clock::now();

  for (const auto& entry : table.entries()) {
    if (kNotCalled.contains(entry.name)) continue;
    for (auto& v : variants(entry)) {
      ++calls;
      app::CommandCall call;
      call.name = std::string(entry.name);
      call.payload = v.payload;
      const auto changes_before = sqlite3_total_changes64(conn);

      auto done = std::make_shared<std::promise<std::pair<app::CommandReply, std::string>>>();
      auto answer = done->get_future();
      std::thread([&entry, &states, call = std::move(call), done]() mutable {
        try {
          done->set_value({entry.run(call, states), {}});
        } catch (const std::exception& e) {
          done->set_value({{}, fmt::format("threw: {}", e.what())});
        } catch (...) {
          done->set_value({{}, "threw something"});
        }
      }).detach();
      if (answer.wait_for(kCallLimit) != std::future_status::ready) {
        ADD_FAILURE() << entry.name << " (" << v.what << ") did not answer within the limit";
        std::fflush(nullptr);
        std::_Exit(1);  // the call still runs; nothing after it can be trusted
      }
      auto [reply, thrown] = answer.get();
      if (!thrown.empty()) {
        ADD_FAILURE() << entry.name << " (" << v.what << ") " << thrown.substr(0, 300);
        continue;
      }
      if (reply.ok) {
        if (sqlite3_total_changes64(conn) != changes_before) baseline = company_content(conn);
        continue;
      }
      ++refused;
      if (const auto fault = refusal_fault(reply.body); !fault.empty())
        ADD_FAILURE() << entry.name << " (" << v.what << "): " << fault << ": "
                      << reply.body.substr(0, 300);
      if (sqlite3_total_changes64(conn) != changes_before) {
        auto now = company_content(conn);
        if (now != baseline) {
          ADD_FAILURE() << entry.name << " (" << v.what << ") was refused but changed the company: "
                        << reply.body.substr(0, 300);
          baseline = std::move(now);
        }
      }
    }
  }
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%zu calls to %zu commands, %zu refused, in %.1f s\n", calls, table.entries().size(),
              refused, seconds);

  platform::replace_restart_hook(previous_hook);
  fs::current_path(cwd);
}

}  // namespace
}  // namespace velquorn
