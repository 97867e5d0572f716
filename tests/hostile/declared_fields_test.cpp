// Every date and every bounded text the command table declares, as an argument or as a field of a
// record argument, sent a value its declaration refuses: each call is refused in the field's own
// words and changes nothing in the company, its audit log included. The cases are made from the
// declarations, so a command or a field added later is held to its type as it is registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/command_table.h"
#include "app/commands.h"
#include "common/field_words.h"
#include "hostile/sweep_support.h"
#include "models/record_shape.h"

namespace velquorn {
namespace {

using app::ArgSpec;
using sweep::CompanyContent;
using sweep::plausible;
using sweep::SweptCompany;

// One call of the table: where the value went, the arguments and the refusal the
// declaration words for it.
struct BadValue {
  std::string where;
  json args;
  std::string refusal;
  // How a refusal of this value while the arguments are read names it: a refusal that names
  // neither is of another argument or field read before it, and this value is not reached.
  std::vector<std::string> names;
};

bool is_date(const models::record::TypeInfo* type) {
  using models::record::ValueKind;
  if (type && type->kind == ValueKind::optional) type = type->item;
  return type && type->kind == ValueKind::date;
}

// A text one character longer than `max`: of two-byte characters, so that a bound counted in
// bytes rather than characters would refuse a text it should take.
std::string over(std::size_t max) {
  std::string text;
  text.reserve(2 * (max + 1));
  for (std::size_t i = 0; i <= max; ++i) text += "\u00e9";
  return text;
}

constexpr const char* kNotDays[] = {"2024-02-30", "banana"};

std::vector<BadValue> bad_values(const app::CommandEntry& entry) {
  std::vector<BadValue> out;
  json base = json::object();
  for (const auto& a : entry.args) base[std::string(a.key)] = plausible(a);
  for (const ArgSpec& a : entry.args) {
    const std::string key(a.key);
    if (a.date) {
      for (const char* day : kNotDays) {
        json p = base;
        p[key] = day;
        out.push_back({fmt::format("{} = {}", key, day), std::move(p), field_words::not_a_date(key, day),
                       {"invalid args `" + key + "`"}});
      }
    }
    if (a.max_chars > 0) {
      json p = base;
      p[key] = over(a.max_chars);
      out.push_back({fmt::format("{} of {} characters", key, a.max_chars + 1), std::move(p),
                     field_words::too_long(key, a.max_chars), {"invalid args `" + key + "`"}});
    }
    if (!a.record || !base[key].is_object()) continue;
    for (const auto& f : a.record().fields) {
      if (!f.read()) continue;
      const std::string field(f.key);
      if (is_date(f.type)) {
        for (const char* day : kNotDays) {
          json p = base;
          p[key][field] = day;
          out.push_back({fmt::format("{}.{} = {}", key, field, day), std::move(p),
                         field_words::not_a_date(field, day), {"`" + field + "`", field_words::label(field)}});
        }
      } else if (f.max_chars > 0) {
        json p = base;
        p[key][field] = over(f.max_chars);
        out.push_back({fmt::format("{}.{} of {} characters", key, field, f.max_chars + 1), std::move(p),
                       field_words::too_long(field, f.max_chars), {"`" + field + "`", field_words::label(field)}});
      }
    }
  }
  return out;
}

TEST_F(SweptCompany, EveryDeclaredDateAndTextIsRefusedInItsFieldsWordsAndChangesNothing) {
  CompanyContent content(*db);
  const sweep::Shard shard = sweep::sweep_shard();
  std::size_t position = 0, calls = 0, unreached = 0;
  for (const auto& entry : table.entries()) {
    if (position++ % shard.count != shard.index) continue;
    auto cases = bad_values(entry);
    if (cases.empty()) continue;
    for (auto& c : cases) {
      ++calls;
      app::CommandCall call;
      call.name = std::string(entry.name);
      call.payload = std::move(c.args);
      sweep::keep_refreshes_due(*db);
      const auto before = content.read();
      const auto reply = entry.run(call, states);
      const auto changed = CompanyContent::changed(*before, *content.read());
      EXPECT_FALSE(reply.ok) << entry.name << " (" << c.where << ") was taken";
      EXPECT_TRUE(changed.empty()) << entry.name << " (" << c.where << ") changed " << changed.front();
      if (reply.ok) continue;
      const bool names_it = std::ranges::any_of(
          c.names, [&](const std::string& n) { return reply.body.find(n) != std::string::npos; });
      if (reply.body.starts_with("invalid args") && !names_it) {
        ++unreached;
        continue;
      }
      EXPECT_NE(reply.body.find(c.refusal), std::string::npos)
          << entry.name << " (" << c.where << ") answered: " << reply.body.substr(0, 300)
          << "\nnot: " << c.refusal;
    }
  }
  // The table still answers after every refusal.
  app::CommandCall alive;
  alive.name = "get_accounts";
  alive.payload = json::object();
  const auto* accounts = table.find("get_accounts");
  ASSERT_NE(accounts, nullptr);
  EXPECT_TRUE(accounts->run(alive, states).ok);
  std::printf("%zu calls with a value their declaration refuses, %zu behind another value refused first\n",
              calls, unreached);
}

}  // namespace
}  // namespace velquorn
