#include "support/command_call.h"

#include <sqlite3.h>

#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "db/database.h"

namespace velquorn::test {

namespace {

// Rows the company connection has changed so far, temporary tables and undone changes included.
std::int64_t rows_changed(db::Database& db) { return sqlite3_total_changes64(db.lock().raw()); }

// The tree json::parse makes of a reply, built so that nothing read is copied. An object's
// members sit in one vector of (fixed key, value) pairs, which cannot be moved when it grows: so
// as json::parse added member after member, each growth copied every value read so far, a
// reply's long list of rows among them. Here the members and elements of every open object and
// list wait in two stacks, and each object or list is made once it is whole, at its full size. A
// key given twice keeps its first place and its last value, as with json::parse; text that is not
// JSON is left to json::parse, for its own error.
class ReplyTree {
 public:
  bool null() { return put(json(nullptr)); }
  bool boolean(bool v) { return put(json(v)); }
  bool number_integer(json::number_integer_t v) { return put(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
  bool number_float(json::number_float_t v, const std::string&) { return put(json(v)); }
  bool string(std::string& v) { return put(json(std::move(v))); }
  bool binary(json::binary_t& v) { return put(json::binary(std::move(v))); }
  bool start_object(std::size_t) {
    open_.push_back({true, members_.size()});
    return true;
  }
  // The member's value is put in its place when it has been read.
  bool key(std::string& k) {
    members_.emplace_back(std::move(k), json());
    return true;
  }
  bool end_object() {
    const std::size_t first = open_.back().first;
    open_.pop_back();
    json object = json::object();
    auto& members = object.get_ref<json::object_t&>();
    members.reserve(members_.size() - first);
    for (auto m = members_.begin() + static_cast<std::ptrdiff_t>(first); m != members_.end(); ++m) {
      if (const auto given = members.find(m->first); given != members.end())
        given->second = std::move(m->second);
      else
        members.emplace_back(std::move(m->first), std::move(m->second));
    }
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(first), members_.end());
    return put(std::move(object));
  }
  bool start_array(std::size_t) {
    open_.push_back({false, items_.size()});
    return true;
  }
  bool end_array() {
    const auto first = items_.begin() + static_cast<std::ptrdiff_t>(open_.back().first);
    open_.pop_back();
    json array = json::array();
    auto& items = array.get_ref<json::array_t&>();
    items.reserve(static_cast<std::size_t>(items_.end() - first));
    std::move(first, items_.end(), std::back_inserter(items));
    items_.erase(first, items_.end());
    return put(std::move(array));
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  json take() { return std::move(whole_); }

 private:
  struct Open {
    bool object;
    std::size_t first;  // where its members, or its elements, begin in their stack
  };
  bool put(json v) {
    if (open_.empty())
      whole_ = std::move(v);
    else if (open_.back().object)
      members_.back().second = std::move(v);
    else
      items_.push_back(std::move(v));
    return true;
  }

  std::vector<Open> open_;
  std::vector<std::pair<std::string, json>> members_;
  std::vector<json> items_;
  json whole_;
};

}  // namespace

json parsed_reply(const std::string& body) {
  ReplyTree tree;
  if (!json::sax_parse(body, &tree)) return json::parse(body);
  return tree.take();
}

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
  if (db) {
    EXPECT_EQ(rows_changed(*db), before)
        << name << " is declared " << app::effect_name(entry->contract.effect)
        << " but changed rows of the company file";
  }
  return reply;
}

Reply call_command(const app::CommandTable& table, const app::StateRegistry& states,
                   std::string_view name, json args) {
  auto reply = run_command(table, states, name, std::move(args));
  if (!reply.ok) return {false, nullptr, std::move(reply.body)};
  return {true, parsed_reply(reply.body), ""};
}

json call_ok(const app::CommandTable& table, const app::StateRegistry& states,
             std::string_view name, json args) {
  auto r = call_command(table, states, name, std::move(args));
  EXPECT_TRUE(r.ok) << name << ": " << r.text;
  // A member of a local is not moved from by itself; a long reply copied here cost as much as it
  // took to parse.
  return std::move(r.value);
}

std::string call_ok_text(const app::CommandTable& table, const app::StateRegistry& states,
                         std::string_view name, json args) {
  auto reply = run_command(table, states, name, std::move(args));
  EXPECT_TRUE(reply.ok) << name << ": " << reply.body;
  return reply.ok ? std::move(reply.body) : std::string();
}

testing::AssertionResult same_reply(const std::string& a, const std::string& b) {
  // A long window of rows costs far more to parse than to compare as text, and nearly every pair
  // a test compares is the same text.
  if (a == b) return testing::AssertionSuccess();
  const json first = parsed_reply(a);
  const json second = parsed_reply(b);
  if (first == second) return testing::AssertionSuccess();
  // Where they part, as the changes that make the first the second; the values are long.
  std::string changes = json::diff(first, second).dump();
  constexpr std::size_t kShown = 2000;
  if (changes.size() > kShown) changes = changes.substr(0, kShown) + "...";
  return testing::AssertionFailure() << "the replies differ: " << changes;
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
