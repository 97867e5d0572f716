#include "support/command_call.h"

#include <sqlite3.h>

#include <memory>
#include <utility>

#include "db/database.h"

namespace velquorn::test {

namespace {

// Rows the company connection has changed so far, temporary tables and undone changes included.
std::int64_t rows_changed(db::Database& db) { return sqlite3_total_changes64(db.lock().raw()); }

}  // namespace

app::CommandReply run_command(const app::CommandTable& table, const app::StateRegistry& states,
                              std::string_view name, json args) {
  const auto* entry = table.find(name);
  EXPECT_NE(entry, nullptr) << name;
  if (!entry) return {false, "no such command"};
  app::CommandCall c;
  c.name = std::string(name);
  c.payload = std::move(args);
  // A command whose contract says it changes nothing in the company file is held to that in
  // every test that calls it, with that test's real arguments.
  const bool changes_nothing =
      (entry->contract.effect == app::Effect::read || entry->contract.effect == app::Effect::file) &&
      entry->contract.on_read == app::OnRead::changes_nothing;
  const std::shared_ptr<db::Database> db = changes_nothing ? states.find<db::Database>() : nullptr;
  const std::int64_t before = db ? rows_changed(*db) : 0;
  auto reply = entry->run(c, states);
  if (db)
    EXPECT_EQ(rows_changed(*db), before)
        << name << " is declared " << app::effect_name(entry->contract.effect)
        << " but changed rows of the company file";
  return reply;
}

Reply call_command(const app::CommandTable& table, const app::StateRegistry& states,
                   std::string_view name, json args) {
  auto reply = run_command(table, states, name, std::move(args));
  if (!reply.ok) return {false, nullptr, std::move(reply.body)};
  return {true, json::parse(reply.body), ""};
}

json call_ok(const app::CommandTable& table, const app::StateRegistry& states,
             std::string_view name, json args) {
  auto r = call_command(table, states, name, std::move(args));
  EXPECT_TRUE(r.ok) << name << ": " << r.text;
  // A member of a local is not moved from by itself; a long reply copied here cost as much as it
  // took to parse.
  return std::move(r.value);
}

std::string call_refused(const app::CommandTable& table, const app::StateRegistry& states,
                         std::string_view name, json args) {
  auto r = call_command(table, states, name, std::move(args));
  EXPECT_FALSE(r.ok) << name << " answered " << r.value.dump();
  return r.text;
}

std::vector<std::string> keys_of(const json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace velquorn::test
