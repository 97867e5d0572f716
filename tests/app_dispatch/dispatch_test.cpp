// The dispatcher and the command table: exact lookup, decoding by key with its rejection texts,
// synchronous versus pooled commands, and the application lock.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/dispatcher.h"
#include "app/memory_return.h"
#include "app/shared_state.h"
#include "boundary/wire.h"
#include "common/base64.h"
#include "common/file_bytes.h"
#include "common/json_depth.h"
#include "common/steady_clock.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "services/security/session_secrets.h"
#include "support/command_call.h"
#include "support/all_commands_fixture.h"
#include "support/command_fixture.h"
#include "support/json_record.h"

namespace velquorn::app {
namespace {

using namespace std::chrono_literals;

struct Ledger {
  std::atomic<int> calls = 0;
};
struct NeverRegistered {};

struct Customer {
  std::int64_t id = 0;
  std::string name;
};
VQ_TEST_JSON_RECORD(Customer, id, name)

struct Filter {
  std::optional<std::string> name;
  bool is_active = false;
};
VQ_TEST_JSON_RECORD(Filter, name, is_active)

// An argument larger than the block a call keeps its arguments in on the stack, counting its live
// copies: every copy a call makes must be gone once it has answered, however it ended.
struct Bulky {
  static inline std::atomic<int> alive = 0;
  std::array<std::int64_t, 512> pad{};
  std::string text;
  Bulky() { ++alive; }
  Bulky(const Bulky& o) : pad(o.pad), text(o.text) { ++alive; }
  Bulky(Bulky&& o) noexcept : pad(o.pad), text(std::move(o.text)) { ++alive; }
  Bulky& operator=(const Bulky&) = default;
  Bulky& operator=(Bulky&&) = default;
  ~Bulky() { --alive; }
};
void from_json(const json& j, Bulky& b) {
  b.text = j.at("text").get<std::string>();
  b.pad.back() = j.at("last").get<std::int64_t>();
}

// A call's answer, or nothing when none came in time.
std::optional<CommandReply> wait_for(std::future<CommandReply>& f) {
  if (f.wait_for(10s) != std::future_status::ready) return std::nullopt;
  return f.get();
}

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    states.manage(ledger);
    states.manage(std::make_shared<AuthSession>());

    table.add(
        "get_customer", {Area::sales, Effect::read}, CommandKind::Sync,
        [](Ledger& l, std::int64_t id) -> Result<Customer> {
          ++l.calls;
          return Customer{id, "Ada"};
        },
        state<Ledger>("db"), arg<std::int64_t>("id"));
    table.add(
        "get_customers", {Area::sales, Effect::read}, CommandKind::Sync,
        [](Ledger&) {
          return std::vector<Customer>{{1, "Ada"}, {2, "Bo"}};
        },
        state<Ledger>("db"));
    table.add(
        "link_customer", {Area::sales, Effect::read}, CommandKind::Sync,
        [](Ledger& l, std::int64_t customer_id, std::string label) -> Result<std::string> {
          ++l.calls;
          return fmt::format("{}:{}", customer_id, label);
        },
        state<Ledger>("db"), arg<std::int64_t>("customerId"), arg<std::string>("label"));
    table.add(
        "list_things", {Area::sales, Effect::read}, CommandKind::Sync,
        [](std::optional<Filter> filter, std::optional<std::int32_t> limit) -> json {
          return json{{"filter", filter ? json(*filter) : json(nullptr)},
                      {"limit", limit ? json(*limit) : json(nullptr)}};
        },
        opt<Filter>("filter"), opt<std::int32_t>("limit"));
    table.add(
        "set_year", {Area::sales, Effect::read}, CommandKind::Sync,
        [](std::int32_t year) { return year; }, arg<std::int32_t>("year"));
    table.add(
        "echo_value", {Area::sales, Effect::read}, CommandKind::Async,
        [](Ledger& l, json value) {
          ++l.calls;
          return value;
        },
        state<Ledger>("db"), arg<json>("value"));
    table.add(
        "sum_ids", {Area::sales, Effect::read}, CommandKind::Async,
        [](std::vector<std::int64_t> ids) {
          std::int64_t s = 0;
          for (auto i : ids) s += i;
          return s;
        },
        arg<std::vector<std::int64_t>>("ids"));
    table.add(
        "count_bytes", {Area::sales, Effect::read}, CommandKind::Async,
        [](std::vector<std::uint8_t> bytes) {
          int sum = 0;
          for (auto b : bytes) sum += b;
          return sum;
        },
        arg<std::vector<std::uint8_t>>("fileData"));
    table.add(
        "scale_amount", {Area::sales, Effect::read}, CommandKind::Sync,
        [](double amount) { return amount * 2; }, arg<double>("amount"));
    table.add(
        "set_flag", {Area::sales, Effect::read}, CommandKind::Sync, [](bool on) { return !on; },
        arg<bool>("on"));
    table.add("ping", {Area::sales, Effect::read}, CommandKind::Sync,
              [] { return std::string("pong"); });
    table.add("clear_cache", {Area::sales, Effect::read}, CommandKind::Async,
              []() -> Status { return {}; });
    table.add(
        "needs_missing", {Area::sales, Effect::read}, CommandKind::Async,
        [](NeverRegistered&, std::int64_t) { return 1; }, state<NeverRegistered>("session"),
        arg<std::int64_t>("id"));
    table.add("refuse", {Area::sales, Effect::read}, CommandKind::Async,
              []() -> Result<int> { return fail(AppError::validation("Name is required")); });
    table.add("bad_text", {Area::sales, Effect::read}, CommandKind::Sync,
              [] { return std::string("caf\xC3"); });
    table.add("throws", {Area::sales, Effect::read}, CommandKind::Async,
              []() -> int { throw std::runtime_error("boom"); });
    table.add(
        "bulky", {Area::sales, Effect::read}, CommandKind::Sync,
        [](Bulky first, std::int64_t n, Bulky second) {
          return fmt::format("{}{} {} {}{}", first.text, first.pad.back(), n, second.text,
                             second.pad.back());
        },
        arg<Bulky>("first"), arg<std::int64_t>("n"), arg<Bulky>("second"));
    table.add(
        "bulky_throws", {Area::sales, Effect::read}, CommandKind::Async,
        [](Bulky b, std::int64_t) -> int { throw std::runtime_error("boom " + b.text); },
        arg<Bulky>("first"), arg<std::int64_t>("n"));
    table.add("large_reply", {Area::sales, Effect::read}, CommandKind::Async,
              [] { return std::string(3u << 20, 'x'); });
    // Long in wall time and small in work, as a call is that waits its turn for the connection.
    table.add("waits_its_turn", {Area::sales, Effect::read}, CommandKind::Async, [] {
      std::this_thread::sleep_for(3 * MemoryReturn::kLargeCall);
      return std::string("done");
    });
    table.add("where_am_i", {Area::sales, Effect::read}, CommandKind::Sync, [] {
      return fmt::format("{}", std::hash<std::thread::id>{}(std::this_thread::get_id()));
    });
    table.add("where_async", {Area::sales, Effect::read}, CommandKind::Async, [] {
      return fmt::format("{}", std::hash<std::thread::id>{}(std::this_thread::get_id()));
    });
    table.add("slow_async", {Area::sales, Effect::read}, CommandKind::Async, [this] {
      release.wait();
      return std::string("slow");
    });
    table.add("gather", {Area::sales, Effect::read}, CommandKind::Async, [this] {
      // Every one of these waits until eight are running at once.
      together.arrive_and_wait();
      return true;
    });
    table.add(
        "get_auth_status", {Area::none, Effect::local, WhileLocked::open}, CommandKind::Async,
        [](AuthSession& s) {
          return json{{"is_authenticated", s.get()}};
        },
        state<AuthSession>("session"));
    table.add(
        "unlock_app", {Area::none, Effect::local, WhileLocked::open}, CommandKind::Async,
        [](AuthSession& s, std::string password) {
          s.set(password == "open sesame");
          return s.get();
        },
        state<AuthSession>("session"), arg<std::string>("password"));
    table.freeze();
  }

  std::future<CommandReply> send(Dispatcher& d, std::string name,
                                 std::variant<json, std::string> payload, bool* handled = nullptr) {
    auto p = std::make_shared<std::promise<CommandReply>>();
    auto f = p->get_future();
    CommandCall c;
    c.name = std::move(name);
    c.payload = std::move(payload);
    c.respond = [p](CommandReply r) { p->set_value(std::move(r)); };
    const bool h = d.dispatch_command(std::move(c));
    if (handled) *handled = h;
    return f;
  }

  // Sends and waits; fails the test when no answer comes.
  CommandReply call(std::string name, std::variant<json, std::string> payload = json::object()) {
    if (!shared) shared = std::make_unique<Dispatcher>(table, states);
    bool handled = false;
    auto f = send(*shared, std::move(name), std::move(payload), &handled);
    EXPECT_TRUE(handled);
    auto r = wait_for(f);
    EXPECT_TRUE(r.has_value()) << "no answer";
    return r.value_or(CommandReply{});
  }

  std::shared_ptr<Ledger> ledger = std::make_shared<Ledger>();
  StateRegistry states;
  CommandTable table;
  std::promise<void> release_promise;
  std::shared_future<void> release = release_promise.get_future().share();
  std::latch together{8};
  std::unique_ptr<Dispatcher> shared;  // declared last: goes first, while the rest still lives
};

TEST_F(DispatchTest, OnlyTheExactNameIsACommand) {
  Dispatcher d(table, states);
  for (std::string name : {"Get_customers", "get_customers ", " get_customers", "GET_CUSTOMERS",
                           "get_customer_", "get_", "", "plugin:dialog|open"}) {
    bool handled = true;
    auto f = send(d, name, json::object(), &handled);
    EXPECT_FALSE(handled) << '"' << name << '"';
    // Dropped unanswered: the responder is gone without a value.
    EXPECT_THROW(f.get(), std::future_error) << '"' << name << '"';
  }
  EXPECT_EQ(command_not_found("get_invoice"), "Command get_invoice not found");
  EXPECT_EQ(command_not_found(""), "Command  not found");

  // A prefix of another command's name is still its own command.
  auto one = call("get_customer", json{{"id", 7}});
  auto many = call("get_customers");
  EXPECT_EQ(one.body, R"({"id":7,"name":"Ada"})");
  EXPECT_EQ(many.body, R"([{"id":1,"name":"Ada"},{"id":2,"name":"Bo"}])");
}

TEST_F(DispatchTest, RejectionTexts) {
  const std::string bytes_reason =
      "command {} expected a value for key {} but the IPC call used a bytes payload";
  struct Case {
    const char* name;
    std::variant<json, std::string> payload;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"get_customer", json::object(),
       "invalid args `id` for command `get_customer`: command get_customer missing required key "
       "id"},
      // The snake_case form of a camelCase key does not count.
      {"link_customer", json{{"customer_id", 4}, {"label", "x"}},
       "invalid args `customerId` for command `link_customer`: command link_customer missing "
       "required key customerId"},
      // Not an object: every required argument is missing; the first one is named.
      {"link_customer", json::array({4, "x"}),
       "invalid args `customerId` for command `link_customer`: command link_customer missing "
       "required key customerId"},
      {"get_customer", json(42),
       "invalid args `id` for command `get_customer`: command get_customer missing required key "
       "id"},
      {"get_customer", json(nullptr),
       "invalid args `id` for command `get_customer`: command get_customer missing required key "
       "id"},
      // The first failing parameter is the only one named.
      {"link_customer", json{{"customerId", "four"}, {"label", 5}},
       "invalid args `customerId` for command `link_customer`: expected a whole number, found "
       "the string \"four\""},
      {"link_customer", json{{"customerId", 4}, {"label", 5}},
       "invalid args `label` for command `link_customer`: expected a string, found the number 5"},
      // Numbers and flags are not converted into one another.
      {"get_customer", json{{"id", true}},
       "invalid args `id` for command `get_customer`: expected a whole number, found true"},
      {"get_customer", json{{"id", 1.5}},
       "invalid args `id` for command `get_customer`: expected a whole number, found the number "
       "1.5"},
      {"get_customer", json{{"id", nullptr}},
       "invalid args `id` for command `get_customer`: expected a whole number, found null"},
      {"set_year", json{{"year", 3000000000LL}},
       "invalid args `year` for command `set_year`: expected a whole number from -2147483648 to "
       "2147483647, found the number 3000000000"},
      {"sum_ids", json{{"ids", json::array({1, "2"})}},
       "invalid args `ids` for command `sum_ids`: expected a whole number, found the string \"2\""},
      {"count_bytes", json{{"fileData", json::array({0, 255, 256})}},
       "invalid args `fileData` for command `count_bytes`: expected a whole number from 0 to 255, "
       "found the number 256"},
      {"count_bytes", json{{"fileData", json::array({-1})}},
       "invalid args `fileData` for command `count_bytes`: expected a whole number from 0 to 255, "
       "found the number -1"},
      {"count_bytes", json{{"fileData", "AAEC"}},
       "invalid args `fileData` for command `count_bytes`: expected a list, found the string "
       "\"AAEC\""},
      {"scale_amount", json{{"amount", false}},
       "invalid args `amount` for command `scale_amount`: expected a number, found false"},
      {"set_flag", json{{"on", 1}},
       "invalid args `on` for command `set_flag`: expected true or false, found the number 1"},
      {"list_things", json{{"limit", "ten"}},
       "invalid args `limit` for command `list_things`: expected a whole number, found the "
       "string \"ten\""},
      // Raw bytes are refused for optional and required arguments alike.
      {"get_customer", std::string("\x01\x02"),
       fmt::format("invalid args `id` for command `get_customer`: {}",
                   fmt::format(fmt::runtime(bytes_reason), "get_customer", "id"))},
      {"list_things", std::string("raw"),
       fmt::format("invalid args `filter` for command `list_things`: {}",
                   fmt::format(fmt::runtime(bytes_reason), "list_things", "filter"))},
      // The state is looked up before the argument after it.
      {"needs_missing", json::object(),
       "state not managed for field `session` on command `needs_missing`. You must call "
       "`.manage()` before using this command"},
      {"refuse", json::object(), "Validation error: Name is required"},
      {"throws", json::object(), "boom"},
  };
  for (const auto& c : cases) {
    auto r = call(c.name, c.payload);
    EXPECT_FALSE(r.ok) << c.name << ": " << r.body;
    EXPECT_EQ(r.body, c.expected) << c.name;
  }
  // Nothing ran for the calls that failed while decoding.
  EXPECT_EQ(ledger->calls.load(), 0);
}

// The readers of the page refuse a deeper text before building it; a call built in this process
// meets the same limit in the table, before any argument or state is read.
TEST_F(DispatchTest, ArgumentsNestedPastTheLimitAreRefusedBeforeAnythingRuns) {
  const auto lists = [](std::size_t depth) {
    json v = 0;
    for (std::size_t i = 0; i < depth; ++i) {
      json outer = json::array();
      outer.push_back(std::move(v));
      v = std::move(outer);
    }
    return v;
  };
  // Built by moving, never copying: the library copies a value by recursing through it.
  const auto with_value = [](json value) {
    json args = json::object();
    args["id"] = 1;
    args["value"] = std::move(value);
    return args;
  };
  // The arguments object is the first level.
  auto at_the_limit = call("echo_value", with_value(lists(kMaxJsonDepth - 1)));
  EXPECT_TRUE(at_the_limit.ok) << at_the_limit.body;
  EXPECT_EQ(ledger->calls.load(), 1);

  for (const char* name : {"echo_value", "get_customer", "ping", "needs_missing"}) {
    const std::string refusal = fmt::format(
        "invalid args for command `{}`: the arguments hold lists or objects nested more than 64 "
        "levels deep",
        name);
    for (std::size_t depth : {kMaxJsonDepth, std::size_t{5000}, std::size_t{200000}}) {
      auto r = call(name, with_value(lists(depth)));
      EXPECT_FALSE(r.ok) << name << " " << depth;
      EXPECT_EQ(r.body, refusal) << name << " " << depth;
    }
    auto whole = call(name, lists(5000));
    EXPECT_EQ(whole.body, refusal) << name;
  }
  EXPECT_EQ(ledger->calls.load(), 1);
}

TEST_F(DispatchTest, LargeArgumentsArriveWholeAndNoCopyOutlivesTheCall) {
  const json first = {{"text", "a"}, {"last", 7}};
  const json second = {{"text", "b"}, {"last", 9}};
  const int before = Bulky::alive;

  auto r = call("bulky", json{{"first", first}, {"n", 3}, {"second", second}});
  EXPECT_TRUE(r.ok) << r.body;
  EXPECT_EQ(r.body, R"("a7 3 b9")");
  EXPECT_EQ(Bulky::alive, before);

  // Refused after the first argument was read; refused at the last one; thrown inside.
  for (const json& payload : {json{{"first", first}, {"second", second}},
                              json{{"first", first}, {"n", 3}, {"second", {{"text", 1}}}}}) {
    r = call("bulky", payload);
    EXPECT_FALSE(r.ok) << payload.dump();
    EXPECT_EQ(Bulky::alive, before) << payload.dump();
  }
  r = call("bulky_throws", json{{"first", first}, {"n", 1}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "boom a");
  EXPECT_EQ(Bulky::alive, before);
}

// After a call with a large reply the free memory is handed back once the reply is gone; small
// calls alone never ask for it.
TEST_F(DispatchTest, LargeWorkGivesMemoryBack) {
  Dispatcher d(table, states);
  for (int i = 0; i < 20; ++i) {
    auto f = send(d, "ping", json::object());
    ASSERT_TRUE(wait_for(f));
  }
  auto f = send(d, "large_reply", json::object());
  auto r = wait_for(f);
  ASSERT_TRUE(r && r->ok);
  EXPECT_EQ(r->body.size(), (3u << 20) + 2);
  r.reset();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (d.memory_returns() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(d.memory_returns(), 1u);
}

// A call is large by its own work or its reply, never by the wall time it spent waiting.
TEST(MemoryReturnRule, LargeByWorkOrReplyAlone) {
  using std::chrono::milliseconds;
  struct Case {
    milliseconds worked;
    std::size_t reply;
    bool large;
  };
  const Case cases[] = {
      {milliseconds(0), 0, false},
      {MemoryReturn::kLargeCall - milliseconds(1), MemoryReturn::kLargeReply - 1, false},
      {MemoryReturn::kLargeCall, 0, true},
      {milliseconds(0), MemoryReturn::kLargeReply, true},
      {MemoryReturn::kLargeCall * 10, MemoryReturn::kLargeReply * 4, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MemoryReturn::large(c.worked, c.reply), c.large) << c.worked.count() << " ms, " << c.reply << " bytes";
}

TEST(MemoryReturnRule, WaitingIsNoWork) {
  const auto before = clock::thread_work_time();
  std::this_thread::sleep_for(3 * MemoryReturn::kLargeCall);
  EXPECT_FALSE(MemoryReturn::large(clock::thread_work_time() - before, 0));
  // Work itself counts: spinning until the thread has used the limit's worth makes a large call.
  volatile std::uint64_t sink = 0;
  while (clock::thread_work_time() - before < MemoryReturn::kLargeCall) sink = sink + 1;
  EXPECT_TRUE(MemoryReturn::large(clock::thread_work_time() - before, 0));
}

// Calls that spent long waiting (as every post does behind others on the one connection) give
// nothing back: only their work would have left memory free.
TEST_F(DispatchTest, AWaitingCallGivesNoMemoryBack) {
  Dispatcher d(table, states);
  std::vector<std::future<CommandReply>> waiting;
  for (int i = 0; i < 4; ++i) waiting.push_back(send(d, "waits_its_turn", json::object()));
  for (auto& f : waiting) {
    auto r = wait_for(f);
    ASSERT_TRUE(r && r->ok);
  }
  // Longer than a return's settling, so one asked for would have been made by now.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(d.memory_returns(), 0u);
}

TEST_F(DispatchTest, AnswersAreJson) {
  struct Case {
    const char* name;
    std::variant<json, std::string> payload;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"get_customer", json{{"id", 9}, {"extra", "ignored"}}, R"({"id":9,"name":"Ada"})"},
      {"link_customer", json{{"customerId", 3}, {"label", "x"}}, R"("3:x")"},
      // Optional arguments: absent, null and present.
      {"list_things", json::object(), R"({"filter":null,"limit":null})"},
      {"list_things", json{{"filter", nullptr}, {"limit", nullptr}},
       R"({"filter":null,"limit":null})"},
      {"list_things", json::array({1, 2}), R"({"filter":null,"limit":null})"},
      {"list_things", json{{"filter", {{"name", "A"}, {"is_active", true}}}, {"limit", 5}},
       R"({"filter":{"name":"A","is_active":true},"limit":5})"},
      {"sum_ids", json{{"ids", json::array({1, 2, 40})}}, "43"},
      {"count_bytes", json{{"fileData", json::array({0, 1, 255})}}, "256"},
      {"scale_amount", json{{"amount", 2}}, "4.0"},
      // A command without arguments ignores whatever comes, bytes included.
      {"ping", json{{"anything", 1}}, R"("pong")"},
      {"ping", std::string("raw"), R"("pong")"},
      {"clear_cache", json(nullptr), "null"},
  };
  for (const auto& c : cases) {
    auto r = call(c.name, c.payload);
    EXPECT_TRUE(r.ok) << c.name << ": " << r.body;
    EXPECT_EQ(r.body, c.expected) << c.name;
  }
  // A stored text with broken UTF-8 is answered with a replacement character where it breaks.
  auto bad = call("bad_text");
  EXPECT_TRUE(bad.ok) << bad.body;
  EXPECT_EQ(bad.body, "\"caf\uFFFD\"");
}

TEST_F(DispatchTest, SyncRunsOnTheCallerAsyncOnThePool) {
  Dispatcher d(table, states);
  EXPECT_GE(d.worker_count(), 8u);
  const auto here = fmt::format("{}", std::hash<std::thread::id>{}(std::this_thread::get_id()));

  auto sync = send(d, "where_am_i", json::object());
  // Answered before dispatch_command returned.
  ASSERT_EQ(sync.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(sync.get().body, json(here).dump());

  auto async = send(d, "where_async", json::object());
  auto r = wait_for(async);
  ASSERT_TRUE(r);
  EXPECT_NE(r->body, json(here).dump());
}

TEST_F(DispatchTest, SlowAsyncDoesNotHoldBackLaterCalls) {
  Dispatcher d(table, states);
  auto slow = send(d, "slow_async", json::object());
  auto quick_sync = send(d, "ping", json::object());
  auto quick_async = send(d, "sum_ids", json{{"ids", {1, 1}}});
  // The synchronous call sent after the slow one is answered first, and so is the later
  // asynchronous one.
  ASSERT_EQ(quick_sync.wait_for(0s), std::future_status::ready);
  auto qa = wait_for(quick_async);
  ASSERT_TRUE(qa);
  EXPECT_EQ(qa->body, "2");
  EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout);
  release_promise.set_value();
  auto s = wait_for(slow);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->body, R"("slow")");
}

TEST_F(DispatchTest, EightAsyncCommandsRunAtOnce) {
  Dispatcher d(table, states);
  std::vector<std::future<CommandReply>> replies;
  for (int i = 0; i < 8; ++i) replies.push_back(send(d, "gather", json::object()));
  for (auto& f : replies) {
    auto r = wait_for(f);
    ASSERT_TRUE(r) << "the pool ran fewer than eight commands at once";
    EXPECT_EQ(r->body, "true");
  }
}

TEST_F(DispatchTest, EveryAcceptedCallIsAnsweredBeforeTheDispatcherGoes) {
  std::vector<std::future<CommandReply>> replies;
  {
    Dispatcher d(table, states, 1);
    for (int i = 0; i < 20; ++i) replies.push_back(send(d, "sum_ids", json{{"ids", {i}}}));
  }
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(replies[i].wait_for(0s), std::future_status::ready);
    EXPECT_EQ(replies[i].get().body, std::to_string(i));
  }
}

TEST_F(DispatchTest, LockedApplicationOnlyOpensTheLockScreen) {
  // Installed the way the application lock's module does: locked while a password is set and
  // not entered.
  std::atomic<bool> password_set = true;
  table.set_lock_gate([&password_set](const StateRegistry& r) {
    auto session = r.find<AuthSession>();
    return password_set && session && !session->get();
  });

  auto locked = call("get_customer", json{{"id", 1}});
  EXPECT_FALSE(locked.ok);
  EXPECT_EQ(locked.body, kLockedText);
  EXPECT_EQ(call("clear_cache").body, kLockedText);
  EXPECT_EQ(ledger->calls.load(), 0);
  // Unknown names stay unknown.
  {
    Dispatcher d(table, states);
    bool handled = true;
    send(d, "no_such_command", json::object(), &handled);
    EXPECT_FALSE(handled);
  }

  auto status = call("get_auth_status");
  EXPECT_TRUE(status.ok);
  EXPECT_EQ(status.body, R"({"is_authenticated":false})");
  EXPECT_EQ(call("unlock_app", json{{"password", "guess"}}).body, "false");
  EXPECT_EQ(call("get_customer", json{{"id", 1}}).body, kLockedText);

  EXPECT_EQ(call("unlock_app", json{{"password", "open sesame"}}).body, "true");
  auto open = call("get_customer", json{{"id", 1}});
  EXPECT_TRUE(open.ok) << open.body;

  // Without a password nothing is ever locked.
  states.find<AuthSession>()->set(false);
  password_set = false;
  EXPECT_TRUE(call("get_customer", json{{"id", 2}}).ok);
}

// Every kind of parameter in one command: each value must reach its own place, and each refusal
// must name its own key or label, whatever kinds stand before and after it.
struct Clock {
  std::int64_t tick = 0;
};

TEST(CommandParameters, EachKindReachesItsPlaceAndNamesItsOwnKey) {
  CommandTable table;
  std::string log;  // a capturing command: its state lives as long as the table's entry
  table.add(
      "every_kind", {Area::sales, Effect::read}, CommandKind::Sync,
      [&log](Ledger& ledger, std::int64_t first, std::optional<std::string> memo,
             std::vector<std::int64_t> ids, Clock& clock, platform::Window* window, bool last) {
        ++ledger.calls;
        log += "ran;";
        std::int64_t sum = 0;
        for (const auto i : ids) sum += i;
        return fmt::format("{}|{}|{}|{}|{}|{}", first, memo.value_or("-"), sum, clock.tick,
                           window != nullptr, last);
      },
      state<Ledger>("books"), arg<std::int64_t>("first"), opt<std::string>("memo"),
      dflt<std::vector<std::int64_t>>("ids"), facility<Clock>("the clock"), window(), arg<bool>("last"));
  table.freeze();
  const CommandEntry* entry = table.find("every_kind");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->states, std::vector<std::string_view>({"books"}));
  std::vector<std::string_view> keys;
  for (const auto& a : entry->args) keys.push_back(a.key);
  EXPECT_EQ(keys, std::vector<std::string_view>({"first", "memo", "ids", "last"}));
  EXPECT_TRUE(entry->needs_platform);

  const auto ledger = std::make_shared<Ledger>();
  StateRegistry with_clock;
  with_clock.manage(ledger);
  with_clock.manage(std::make_shared<Clock>(Clock{7}));
  StateRegistry without_clock;
  without_clock.manage(ledger);
  int window_stand_in = 0;
  auto* const window = reinterpret_cast<platform::Window*>(&window_stand_in);

  struct Case {
    const char* what;
    json payload;
    bool clock;
    bool given_window;
    bool ok;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"all given", json{{"first", 4}, {"memo", "m"}, {"ids", {1, 2}}, {"last", true}}, true, true,
       true, R"("4|m|3|7|true|true")"},
      {"optional and default left out", json{{"first", 5}, {"last", false}}, true, false, true,
       R"("5|-|0|7|false|false")"},
      {"the first argument", json{{"first", "x"}, {"last", true}}, true, true, false,
       "invalid args `first` for command `every_kind`: expected a whole number, found the string "
       "\"x\""},
      {"the optional one", json{{"first", 1}, {"memo", 2}, {"last", true}}, true, true, false,
       "invalid args `memo` for command `every_kind`: expected a string, found the number 2"},
      {"the defaulted one", json{{"first", 1}, {"ids", "all"}, {"last", true}}, true, true, false,
       "invalid args `ids` for command `every_kind`: expected a list, found the string \"all\""},
      {"the facility", json{{"first", 1}, {"last", true}}, false, true, false,
       "state not managed for field `the clock` on command `every_kind`. You must call "
       "`.manage()` before using this command"},
      {"the argument after the window", json{{"first", 1}}, true, true, false,
       "invalid args `last` for command `every_kind`: command every_kind missing required key "
       "last"},
  };
  int ran = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandCall call;
    call.payload = c.payload;
    if (c.given_window) call.window = window;
    const CommandReply r = entry->run(call, c.clock ? with_clock : without_clock);
    EXPECT_EQ(r.ok, c.ok) << r.body;
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.bad_args, !c.ok);
    if (c.ok) ++ran;
  }
  EXPECT_EQ(ledger->calls.load(), ran);
  EXPECT_EQ(log, "ran;ran;");
}

// An argument that counts the copies of it holding its value: a moved-from one holds none.
struct HeldCopy {
  static inline std::atomic<int> holding = 0;
  bool holds = false;
  HeldCopy() = default;
  HeldCopy(const HeldCopy& o) : holds(o.holds) { holding += holds; }
  HeldCopy(HeldCopy&& o) noexcept : holds(std::exchange(o.holds, false)) {}
  HeldCopy& operator=(HeldCopy&& o) noexcept {
    holding -= holds;
    holds = std::exchange(o.holds, false);
    return *this;
  }
  HeldCopy& operator=(const HeldCopy&) = delete;
  ~HeldCopy() { holding -= holds; }
};
void from_json(const json&, HeldCopy& h) {
  h.holds = true;
  ++HeldCopy::holding;
}

// What a command answers about the arguments it took, read when its reply is written.
struct ReplyWrittenAfterArguments {
  std::size_t size = 0;
};
void to_json(json& j, const ReplyWrittenAfterArguments& r) {
  j = json{{"size", r.size}, {"copiesHeld", HeldCopy::holding.load()}};
}

// A whole file handed over as text or base64 is held once while its command runs: the text moved
// out of the payload, the base64 emptied once decoded, and the command's own copy gone before its
// reply is written. What is refused is refused in the words of any text and left as it came.
TEST(WholeFileArguments, AreTakenFromThePayloadAndGoneBeforeTheReply) {
  CommandTable table;
  table.add(
      "read_file", {Area::sales, Effect::read}, CommandKind::Sync,
      [](LongText content, HeldCopy) { return ReplyWrittenAfterArguments{content.size()}; },
      arg<LongText>("content"), arg<HeldCopy>("extra"));
  table.add(
      "read_bytes", {Area::sales, Effect::read}, CommandKind::Sync,
      [](file_bytes::FileBytes file) -> Result<std::size_t> {
        if (!file.bytes) return fail(file.bytes.error());
        return file.bytes->size();
      },
      arg<file_bytes::FileBytes>("bytesBase64"));
  table.add(
      "read_optional_file", {Area::sales, Effect::read}, CommandKind::Sync,
      [](std::optional<LongText> content) { return content ? content->size() : 0; },
      opt<LongText>("content"));
  table.freeze();
  const StateRegistry states;
  const json extra = {{"kept", true}};
  const std::string text(100'000, 'x');

  CommandCall call;
  call.payload = json{{"content", text}, {"extra", extra}};
  // A caller that keeps the payload (a sweep that lends it to every command) finds it as it was.
  CommandReply r = table.find("read_file")->run(call, states);
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(r.body, R"({"size":100000,"copiesHeld":0})");
  EXPECT_EQ(std::get<json>(call.payload), (json{{"content", text}, {"extra", extra}}));

  // A call its owner gives up, as the dispatcher and the host's runner do, has the file taken.
  call.files_taken = true;
  r = table.find("read_file")->run(call, states);
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(r.body, R"({"size":100000,"copiesHeld":0})");
  EXPECT_EQ(std::get<json>(call.payload), (json{{"content", ""}, {"extra", extra}}));

  call.payload = json{{"content", text}};
  r = table.find("read_optional_file")->run(call, states);
  EXPECT_EQ(r.body, "100000");
  EXPECT_EQ(std::get<json>(call.payload), (json{{"content", ""}}));

  call.payload = json{{"bytesBase64", base64::encode("hello")}};
  r = table.find("read_bytes")->run(call, states);
  EXPECT_EQ(r.body, "5");
  EXPECT_EQ(std::get<json>(call.payload), (json{{"bytesBase64", ""}}));

  struct Refused {
    const char* what;
    const char* command;
    json payload;
    std::string body;
  };
  const Refused refused[] = {
      {"a number", "read_file", json{{"content", 7}, {"extra", extra}},
       "invalid args `content` for command `read_file`: expected a string, found the number 7"},
      {"broken UTF-8", "read_file", json{{"content", "caf\xC3"}, {"extra", extra}},
       "invalid args `content` for command `read_file`: expected a string of valid UTF-8, found the string \"caf\uFFFD\""},
      {"bytes that are not a text", "read_bytes", json{{"bytesBase64", json::array({1, 2})}},
       "invalid args `bytesBase64` for command `read_bytes`: expected a string, found a list"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    call.payload = c.payload;
    r = table.find(c.command)->run(call, states);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(std::get<json>(call.payload), c.payload);
  }
  EXPECT_EQ(HeldCopy::holding, 0);
}

// The tests read every reply through their own parse, which must make json::parse's tree: the
// same members in the same order, the same numbers, a repeated key where json::parse leaves it,
// and the same error for text that is not JSON.
TEST(ReplyParsing, TheTreeIsTheOneJsonParseMakes) {
  for (const std::string text :
       {R"({"rows":[{"id":1,"name":"Alder","amount":12.5,"memo":null},{"id":2,"name":"B\u00e9","amount":-0.0,"memo":"x"}],"total_rows":2,"offset":0,"classed":false})",
        R"([[], {}, [[1, [2, [3]]]], {"a": {"b": {"c": [], "d": {}}}, "z": 1}])",
        R"({"k": 1, "other": {"k": [1]}, "k": {"now": true}, "last": 0})",
        "18446744073709551615", "-9223372036854775808", "1e308", "0.1", R"("text")", "true", "null", "[]", "{}"}) {
    SCOPED_TRACE(text);
    const json expected = json::parse(text);
    const json parsed = test::parsed_reply(text);
    EXPECT_EQ(parsed, expected);
    EXPECT_EQ(parsed.dump(), expected.dump());
    EXPECT_EQ(parsed.type(), expected.type());
  }
  for (const std::string text : {R"({"a":)", "[1,]", "tru", "", R"({"a":1} x)"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(test::parsed_reply(text), json::parse_error);
  }
}

// Two replies compared as texts hold the same value exactly when their parsed trees are equal:
// a value written another way is the same, and any value changed, added, missing or moved in a
// list is a difference, named in the failure.
TEST(ReplyParsing, RepliesComparedAsTextsAgreeWithTheirTrees) {
  const std::string rows = R"({"lines":[{"id":1,"amount":12.5,"memo":null},{"id":2,"amount":3,"memo":"x"}],"matched":2})";
  struct Case {
    const char* what;
    std::string other;
    bool same;
    const char* named;  // a path the failure names, for a difference
  };
  const Case cases[] = {
      {"the same text", rows, true, ""},
      {"spaced and a whole number written as a real",
       R"({ "lines": [ {"id": 1, "amount": 12.5, "memo": null}, {"id": 2, "amount": 3.0, "memo": "x"} ], "matched": 2 })", true, ""},
      {"a cent off", R"({"lines":[{"id":1,"amount":12.51,"memo":null},{"id":2,"amount":3,"memo":"x"}],"matched":2})", false, "/lines/0/amount"},
      {"a null given a text", R"({"lines":[{"id":1,"amount":12.5,"memo":""},{"id":2,"amount":3,"memo":"x"}],"matched":2})", false, "/lines/0/memo"},
      {"rows swapped", R"({"lines":[{"id":2,"amount":3,"memo":"x"},{"id":1,"amount":12.5,"memo":null}],"matched":2})", false, "/lines/0"},
      {"a row missing", R"({"lines":[{"id":1,"amount":12.5,"memo":null}],"matched":2})", false, "/lines/"},
      {"a member more", R"({"lines":[{"id":1,"amount":12.5,"memo":null},{"id":2,"amount":3,"memo":"x"}],"matched":2,"total":2})", false, "/total"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(test::parsed_reply(rows) == test::parsed_reply(c.other), c.same);
    for (const auto& [a, b] : {std::pair{rows, c.other}, std::pair{c.other, rows}}) {
      const auto said = test::same_reply(a, b);
      EXPECT_EQ(static_cast<bool>(said), c.same);
      if (!c.same) {
        EXPECT_NE(std::string(said.message()).find(c.named), std::string::npos) << said.message();
      }
    }
  }
}

}  // namespace
}  // namespace velquorn::app

// A refusal names a long value by its start and stays a sentence: each command below is handed
// (or meets on file) a value of a mebibyte, and its refusal must name the value's first characters
// and stay far below the bound every refusal is held to as it leaves the program.
namespace velquorn::test {
namespace {

// Characters (code points) of a UTF-8 text: the bytes that start one.
std::size_t refusal_characters(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The mebibyte each case quotes: a readable start, so a refusal that names it can be told from
// one that names nothing.
const std::string& huge_refused_value() {
  static const std::string value = "Marguerite Quennell " + std::string(std::size_t{1} << 20, 'q');
  return value;
}

// The same mebibyte written into a stored row by SQL, as rows kept from before a bound existed.
constexpr const char* kHugeStoredSql = "('Marguerite Quennell ' || printf('%.*c', 1048576, 'q'))";

class RefusalLength : public AllCommandsTest {
 public:
  // Public, for the cases' own functions to set up what they call.
  TempDir folder;

  std::int64_t company_user() {
    return ok("create_company_user", {{"login", "ann"},
                                      {"displayName", "Ann"},
                                      {"password", "12345678"},
                                      {"isAdmin", false},
                                      {"grants", json::array()}})
        .get<std::int64_t>();
  }
  static json huge_grant() {
    // As long as an area may be (a longer one is refused for its length before it is looked up).
    return json::array({{{"area", huge_refused_value().substr(0, 4000)}, {"can_read", true}, {"can_write", false}}});
  }
  std::int64_t stored_employee() {
    exec(fmt::format("INSERT INTO employees (first_name, last_name, pay_rate) VALUES ({}, 'Stone', 52000)", kHugeStoredSql));
    return integer("SELECT MAX(id) FROM employees");
  }
  std::int64_t disposed_asset() {
    exec(fmt::format(
        "INSERT INTO fixed_assets (name, asset_account_id, accumulated_account_id, expense_account_id, "
        "acquired_date, in_service_date, cost, useful_life_months, status) SELECT {0}, a.id, a.id, a.id, "
        "'2024-01-01', '2024-01-01', 1000, 12, 'disposed' FROM accounts a ORDER BY a.id LIMIT 1",
        kHugeStoredSql));
    return integer("SELECT MAX(id) FROM fixed_assets");
  }
  static json customer_csv(const std::string& name) {
    return {{"entityType", "customers"},
            {"content", "company_name\n" + name + "\n"},
            {"mappings", json::array({{{"source_index", 0},
                                       {"source_header", "company_name"},
                                       {"target_field", "company_name"}}})}};
  }
};

// Each case: the command, and what it is handed once its setting-up has run. Its refusal must name
// the value's start, clipped, and nothing more of it.
TEST_F(RefusalLength, EachRefusalNamesAHugeValueByItsStart) {
  struct Case {
    std::string what;
    std::string command;
    std::function<json(RefusalLength&)> args;
  };
  const std::vector<Case> cases = {
      {"a new user's grant of an unknown area", "create_company_user",
       [](RefusalLength&) {
         return json{{"login", "bob"}, {"displayName", "Bob"}, {"password", "12345678"},
                     {"isAdmin", false}, {"grants", huge_grant()}};
       }},
      {"a user's grants naming an unknown area", "set_company_user_grants",
       [](RefusalLength& t) {
         return json{{"userId", t.company_user()}, {"isAdmin", false}, {"grants", huge_grant()}};
       }},
      {"a prenote for an employee whose stored name is huge and who has no bank account",
       "create_prenote_file",
       [](RefusalLength& t) {
         return json{{"employeeIds", json::array({t.stored_employee()})},
                     {"effectiveDate", "2027-03-05"},
                     {"filePath", (t.folder / "prenote.ach").string()}};
       }},
      {"removing a disposed asset with a huge stored name", "delete_fixed_asset",
       [](RefusalLength& t) { return json{{"id", t.disposed_asset()}}; }},
  };
  const std::string start = unicode::echoed(huge_refused_value());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string refusal = refused(c.command, c.args(*this));
    EXPECT_LT(refusal_characters(refusal), 400u) << refusal.substr(0, 300);
    EXPECT_NE(refusal.find(start), std::string::npos) << refusal.substr(0, 300);
  }
}

// An import answers row by row: the duplicate's row message names the name by its start.
TEST_F(RefusalLength, AnImportedDuplicateIsNamedByItsStart) {
  exec(fmt::format("INSERT INTO customers (company_name) VALUES ({})", kHugeStoredSql));
  const json result = ok("execute_import", customer_csv(huge_refused_value()));
  ASSERT_EQ(result["errors"].size(), 1u) << result.dump().substr(0, 300);
  const std::string message = result["errors"][0]["message"].get<std::string>();
  EXPECT_LT(refusal_characters(message), 400u) << message.substr(0, 300);
  EXPECT_NE(message.find(unicode::echoed(huge_refused_value())), std::string::npos) << message.substr(0, 300);
  EXPECT_EQ(count("customers"), 1);
}

// The last line of defence: whatever a message holds, a refusal leaves the command table, the
// dispatcher's unknown-command answer and the host's error reply within the bound, cut on a
// character boundary with "…".
TEST(RefusalBound, EveryWayARefusalLeavesIsBounded) {
  // Three-byte characters, so a cut between bytes of one would show.
  std::string euros;
  for (int i = 0; i < 3000; ++i) euros += "\u20ac";
  const auto bounded = [](const std::string& text) {
    EXPECT_LE(refusal_characters(text), unicode::kMostRefusalCharacters);
    EXPECT_TRUE(text.ends_with("\u2026")) << text.substr(text.size() - 20);
    EXPECT_EQ(unicode::repair_utf8(text), text) << "a character was cut in two";
  };
  bounded(app::detail::reject(euros).body);
  bounded(app::detail::refuse(AppError::validation(euros)).body);

  // A name no command or operation has is named by its start.
  for (const std::string& unknown :
       {app::command_not_found(huge_refused_value()), boundary::wire::unknown_command(huge_refused_value()).message}) {
    EXPECT_LT(refusal_characters(unknown), 200u);
    EXPECT_NE(unknown.find(unicode::echoed(huge_refused_value())), std::string::npos) << unknown;
  }

  const std::string reply =
      boundary::wire::write_boundary_reply(7, std::unexpected(boundary::BoundaryError::make("validation", euros)));
  const json parsed = json::parse(reply);
  bounded(parsed["err"]["message"].get<std::string>());
  EXPECT_EQ(parsed["err"]["code"], "validation");
}

}  // namespace
}  // namespace velquorn::test
