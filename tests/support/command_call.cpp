#include "support/command_call.h"

#include <utility>

namespace velquorn::test {

app::CommandReply run_command(const app::CommandTable& table, const app::StateRegistry& states,
                              std::string_view name, json args) {
  const auto* entry = table.find(name);
  EXPECT_NE(entry, nullptr) << name;
  if (!entry) return {false, "no such command"};
  app::CommandCall c;
  c.name = std::string(name);
  c.payload = std::move(args);
  return entry->run(c, states);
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
  return r.value;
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
