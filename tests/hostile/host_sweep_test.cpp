// Every operation of the host's table, asked by an administrator through the host's whole request
// path (`answer_request`, the request's body as a client sends it) with hostile arguments. An
// operation a page command stands behind takes the local sweep's variants of that command, its
// keys as the wire names them; one of the host's own takes those of its reader's record, learnt
// from the reader's own refusals. Besides those: arguments as lists of the wrong length, a key
// given twice, and texts whose bytes are not UTF-8 at all.
//
// Each call must end, must not crash or throw, and must answer a readable reply. A refusal is a
// sentence of the program's own (no JSON library, SQLite or system text, no value quoted past 40
// characters) and not the host's fallback for a handler that threw; a refused call changes
// nothing in the company file, its audit log included; an accepted call stores no infinity or NaN.
// Outside servers are the loopback fakes of the installation, or a port held closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/command_table.h"
#include "boundary/command_binding.h"
#include "boundary/commands/outside_exchange.h"
#include "boundary/company_host_records.h"
#include "boundary/operation_table.h"
#include "boundary/request.h"
#include "boundary/wire.h"
#include "common/https_client.h"
#include "hostile/sweep_support.h"
#include "support/books_invariants.h"
#include "support/remote_test_values.h"
#include "support/sql_query.h"
#include "support/test_certificate.h"
#include "support/text_pattern.h"

namespace velquorn {
namespace {

using app::ArgShape;
using app::ArgSpec;
using boundary::BoundaryOperation;

// Every outside exchange of the host goes to the installation's loopback server, whatever
// address it names: nothing leaves the machine, and the handlers meet an answer they must judge.
class LoopbackOnly final : public https_client::Transport {
 public:
  explicit LoopbackOnly(std::string base) : base_(std::move(base)) {}
  https_client::Outcome send(const https_client::Request& request) override {
    https_client::Request r = request;
    r.url = base_;
    r.schemes = https_client::Schemes::HttpsOnly;
    return inner_.send(r);
  }

 private:
  std::string base_;
  https_client::CurlTransport inner_{test::test_certificate().certificate};
};

// A value as a client writes it. Bytes that are not UTF-8 travel as they are: the writer turns
// them into replacement characters, which are turned back into the byte 0xFF here (no plausible
// value holds a replacement character).
std::string written(const json& value) {
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  for (std::size_t at = 0; (at = text.find("\xEF\xBF\xBD", at)) != std::string::npos;)
    text.replace(at, 3, "\xFF");
  return text;
}

// A request's body as a client writes it, the arguments given as text or JSON.
std::string request_body(std::string_view command, const std::variant<json, std::string>& args) {
  const auto* raw = std::get_if<std::string>(&args);
  return fmt::format(R"({{"id":7,"command":{},"args":{}}})", json(std::string(command)).dump(),
                     raw ? *raw : written(std::get<json>(args)));
}

// A sweep's call as a client writes it, made while its lent value is at home (see sweep::Call).
// The same few values are lent to every argument of every operation, and writing the megabyte
// text or a value nested past the limit out again for each call was a fifth of the sweep's time:
// each is written once, and put in the place of a mark the payload holds for it meanwhile.
std::string request_body(std::string_view command, sweep::Call& call) {
  if (!call.lent) return request_body(command, call.payload);
  static std::map<const json*, std::string> lent_texts;
  auto [kept, fresh] = lent_texts.try_emplace(call.lent);
  if (fresh) kept->second = written(*call.lent);
  // Only a string that is the mark itself writes out as these bytes: any quote inside a string
  // is written escaped.
  static const json mark = "\x01lent\x01";
  static const std::string mark_text = mark.dump();
  json& payload = std::get<json>(call.payload);
  payload[call.at] = mark;
  std::string body = request_body(command, call.payload);
  payload[call.at] = nullptr;
  const auto at = body.find(mark_text);
  EXPECT_NE(at, std::string::npos) << call.what;
  EXPECT_EQ(body.find(mark_text, at + 1), std::string::npos) << call.what << " holds the mark twice";
  if (at != std::string::npos) body.replace(at, mark_text.size(), kept->second);
  return body;
}

// What the reader's refusal "invalid type: map, expected X" says a member is, as the sweep
// describes an argument; a word list gives its first word as the plausible value.
ArgSpec spec_from_expected(std::string_view key, const std::string& expected) {
  ArgSpec a{key, true, ArgShape::Record, json::object()};
  if (expected == "i64" || expected == "i32" || expected == "u64") {
    a.shape = ArgShape::Whole;
  } else if (expected == "f64") {
    a.shape = ArgShape::Number;
  } else if (expected == "a string") {
    a.shape = ArgShape::Text;
    a.sample = nullptr;
  } else if (expected == "a boolean") {
    a.shape = ArgShape::Flag;
  } else if (expected == "a sequence") {
    a.shape = ArgShape::List;
  } else if (expected.starts_with("`") || expected.starts_with("one of `")) {
    a.shape = ArgShape::Text;
    const auto first = expected.find('`');
    a.sample = expected.substr(first + 1, expected.find('`', first + 1) - first - 1);
  }
  return a;
}

class HostSweep : public sweep::SweptCompany {
 protected:
  void SetUp() override {
    SweptCompany::SetUp();
    if (HasFatalFailure()) return;
    test::exec_sql(*db,
                   "INSERT INTO users (id, login, display_name, password_hash, is_admin) "
                   "VALUES (1, 'root', 'Root', 'x', 1)");
    admin.user_id = 1;
    admin.display_name = "Root";
    admin.grants = boundary::AreaGrants{true, 0x1F, 0x1F};
    admin.database = db.get();
    admin.host = &host;
    const std::string outside = update_server_->url("/outside");
    boundary::commands::outside::set_transport_factory_for_tests(
        [outside] { return std::make_unique<LoopbackOnly>(outside); });
  }
  void TearDown() override {
    boundary::commands::outside::set_transport_factory_for_tests({});
    SweptCompany::TearDown();
  }

  // The reply body for arguments given as text or JSON.
  std::string ask(std::string_view command, const std::variant<json, std::string>& args) {
    return answer(request_body(command, args));
  }
  // The reply body for a request's body.
  std::string answer(const std::string& body) {
    admin.now = test::kRemoteT0 + std::chrono::seconds(++asked_);
    return boundary::answer_request(admin, body);
  }

  // The arguments of one of the host's own rows, as its reader asks for them: each member it
  // says is missing, typed by its refusal of a map in that place. Members it can go without are
  // not named by the reader, and are met only by the whole-payload variants.
  std::vector<ArgSpec> learn_arguments(const BoundaryOperation& op, std::vector<std::string>& keys) {
    static const test::TextPattern missing("^missing field `([^`]+)`$");
    static const test::TextPattern expected("^invalid type: map, expected (.+)$");
    std::vector<ArgSpec> specs;
    json args = json::object();
    keys.reserve(32);  // the specs view these names
    for (int round = 0; round < 32; ++round) {
      const auto reply = json::parse(ask(op.name, args));
      if (!reply.contains("err") || reply["err"]["code"] != "invalid_args") break;
      const std::string message = reply["err"]["message"];
      const auto named = missing.whole(message);
      if (!named) break;
      keys.push_back((*named)[1]);
      json probe = args;
      probe[keys.back()] = json::object();
      const auto answer = json::parse(ask(op.name, probe));
      std::string words;
      if (answer.contains("err") && answer["err"]["code"] == "invalid_args") {
        const std::string said = answer["err"]["message"];
        if (const auto m = expected.whole(said)) words = (*m)[1];
      }
      specs.push_back(spec_from_expected(keys.back(), words));
      args[keys.back()] = sweep::plausible(specs.back());
    }
    return specs;
  }

  boundary::CompanyHostRecords host;
  boundary::RemoteSession admin;
  int asked_ = 0;
};

// The variants the host's reader meets besides the local sweep's: arguments by position in lists
// of the wrong length, a key given twice, and no arguments member at all.
std::vector<sweep::Call> host_variants(const json& base) {
  std::vector<sweep::Call> calls;
  json positional = json::array();
  for (const auto& [key, value] : base.items()) positional.push_back(value);
  const std::size_t n = positional.size();
  for (const std::size_t length : {std::size_t{0}, n + 1, std::size_t{1000}}) {
    if (length == n) continue;
    json list = json::array();
    for (std::size_t i = 0; i < length; ++i) list.push_back(i < n ? positional[i] : json(1));
    calls.push_back({fmt::format("a list of {} arguments", length), std::move(list)});
  }
  if (n > 1) {
    json shorter = positional;
    shorter.erase(shorter.size() - 1);
    calls.push_back({fmt::format("a list of {} arguments", n - 1), std::move(shorter)});
  }
  // A key twice: the first as plausible, the second hostile. The text is written by hand, as no
  // JSON value holds a key twice.
  std::string text = base.empty() ? std::string("{") : base.dump();
  if (!base.empty()) text.pop_back();
  const std::string key = base.empty() ? std::string("id") : base.begin().key();
  text += fmt::format(R"({}{}:1,{}:"twice"}})", base.empty() ? "" : ",", json(key).dump(), json(key).dump());
  calls.push_back({"key " + key + " given twice", text});
  calls.push_back({"arguments that are not UTF-8", std::string("{\"a\":\"\xC3\x28\xFF\"}")});
  return calls;
}

// The local sweep already sends each command its megabyte texts and lists of 5,000 records, and
// the services are the same behind the host; here they meet the host's reader first, whose work
// on a value grows with its size alone, so smaller ones (still far past any field's width) keep
// the sweep within its time.
constexpr sweep::Sizes kHostSizes{.argument_text = 64 << 10, .field_text = 4 << 10, .long_list = 500};

// A refusal's kind, as its text begins, and the code that kind travels with.
constexpr std::pair<std::string_view, std::string_view> kCodeOfPrefix[] = {
    {"Validation error: ", "validation"}, {"Not found: ", "not_found"}, {"Business rule violation: ", "business_rule"}};

TEST_F(HostSweep, EveryOperationSurvivesMalformedArgumentsThroughTheHost) {
  sweep::CommittedWrites writes(db->lock().raw());
  sweep::CompanyContent content(*db);
  sweep::CallRunner<std::string> runner;
  std::size_t calls = 0, refused = 0, operations = 0, position = 0;
  std::set<std::string> figure_faults;
  std::vector<std::pair<double, std::string>> slowest;  // seconds an operation's calls took
  const sweep::Shard shard = sweep::sweep_shard();
  const auto started = std::chrono::steady_clock::now();

  for (const BoundaryOperation& op : boundary::operation_table()) {
    if (!shard.takes(position++)) continue;
    ++operations;
    // The arguments as the wire names them; the specs view these names.
    std::vector<std::string> keys;
    std::vector<ArgSpec> specs;
    if (op.command) {
      const auto& row = boundary::row_of(*op.command);
      const app::CommandEntry* entry = table.find(row.command);
      ASSERT_NE(entry, nullptr) << op.name;
      keys.reserve(entry->args.size());
      for (ArgSpec a : entry->args) {
        keys.push_back(boundary::wire_key(a.key));
        a.key = keys.back();
        specs.push_back(std::move(a));
      }
    } else {
      specs = learn_arguments(op, keys);
    }
    json base = json::object();
    for (const auto& a : specs) base[std::string(a.key)] = sweep::plausible(a);
    // A record the binder hands to a page command unread is read by that command's own reader,
    // field by field as the local sweep sends it; what differs behind the host is what surrounds
    // the command (the reader of its arguments, the write's transaction, leases, the audit
    // context), which the record's own variants meet. A handler written for the host reads the
    // fields itself, and is swept field by field.
    sweep::Sizes sizes = kHostSizes;
    sizes.record_fields = !op.command || op.handler;
    auto swept = sweep::variants(specs, sizes);
    for (auto& extra : host_variants(base)) swept.push_back(std::move(extra));

    const auto op_started = std::chrono::steady_clock::now();
    for (auto& v : swept) {
      ++calls;
      const std::string request = request_body(op.name, v);
      const sweep::LentValue lent(v, v.payload);
      sweep::keep_refreshes_due(*db);
      (void)writes.take();
      const auto before = content.read();
      const std::string what = fmt::format("{} ({})", op.name, v.what);
      auto [body, thrown] = runner.run(
          [&]() -> sweep::Outcome<std::string> {
            try {
              return {answer(request), {}};
            } catch (const std::exception& e) {
              return {{}, fmt::format("threw: {}", e.what())};
            } catch (...) {
              return {{}, "threw something"};
            }
          },
          what);
      if (!thrown.empty()) {
        ADD_FAILURE() << what << " " << thrown.substr(0, 300);
        continue;
      }
      const auto reply = boundary::wire::read_boundary_reply(body);
      if (!reply) {
        ADD_FAILURE() << what << " answered an unreadable reply: " << body.substr(0, 300);
        continue;
      }
      if (reply->outcome) {
        const auto written = writes.take();
        for (auto& fault : test::stored_figure_faults(*db, written))
          if (figure_faults.insert(fault).second)
            ADD_FAILURE() << what << " stored a figure that is not one: " << fault;
        for (auto& fault : sweep::stored_field_faults(*db, written))
          if (figure_faults.insert(fault).second)
            ADD_FAILURE() << what << " stored what the page could not send: " << fault;
        continue;
      }
      ++refused;
      const auto& err = reply->outcome.error();
      if (err.message == "The host could not finish that request.")
        ADD_FAILURE() << what << " ended in the host's fallback for a handler that threw";
      // The code says whose fault it was: a refusal that words itself as the input's is not
      // answered as the host's own failure.
      for (const auto& [prefix, code] : kCodeOfPrefix)
        if (err.message.starts_with(prefix) && err.code != code)
          ADD_FAILURE() << what << " answered code " << err.code << " for: " << err.message.substr(0, 300);
      if (const auto fault = sweep::refusal_fault(err.message, v, v.payload); !fault.empty())
        ADD_FAILURE() << what << ": " << fault << ": " << err.message.substr(0, 300);
      auto committed = writes.take();
      auto changed = sweep::CompanyContent::changed(*before, *content.read());
      if (!committed.empty() || !changed.empty())
        ADD_FAILURE() << what << " was refused but changed " << sweep::table_names(changed, committed)
                      << ": " << err.message.substr(0, 300);
    }
    slowest.emplace_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - op_started).count(),
                         std::string(op.name));
  }
  std::ranges::sort(slowest, std::greater<>());
  for (std::size_t i = 0; i < std::min<std::size_t>(8, slowest.size()); ++i)
    std::printf("  %.1f s %s\n", slowest[i].first, slowest[i].second.c_str());
  content.close_sweep();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%zu calls to %zu of %zu operations (shard %zu of %zu), %zu refused, in %.1f s\n", calls,
              operations, boundary::operation_table().size(), shard.index + 1, shard.count, refused, seconds);
}

}  // namespace
}  // namespace velquorn
