#pragma once
// Calling a command as the dispatcher does: found in its table by name, given its arguments as
// the page sends them, and run against the program's shared states.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.h"
#include "common/json.h"

namespace velquorn::test {

// A command's answer: the reply parsed when it succeeded, the rejection text when it did not.
struct Reply {
  bool ok = false;
  json value;        // the answer when ok
  std::string text;  // the rejection otherwise
};

// Runs the named command and answers its reply as it stands. A name the table does not know
// fails the test and answers a rejection.
app::CommandReply run_command(const app::CommandTable& table, const app::StateRegistry& states,
                              std::string_view name, json args);

// The same with the answer of a successful call parsed.
Reply call_command(const app::CommandTable& table, const app::StateRegistry& states,
                   std::string_view name, json args);

// The parsed answer of a call that must succeed (null, after failing the test, when it does not).
json call_ok(const app::CommandTable& table, const app::StateRegistry& states,
             std::string_view name, json args);

// The reply text of a call that must succeed, as the command wrote it (empty, after failing the
// test, when it does not). For comparing two replies with same_reply, which parses them only
// when their texts differ.
std::string call_ok_text(const app::CommandTable& table, const app::StateRegistry& states,
                         std::string_view name, json args);

// Whether two replies' texts hold the same value, as their parsed trees compared would say:
// equal texts do; texts that differ are parsed and compared, so that a value written two ways
// (1 and 1.0) still counts as the same, and a failure names where they part.
testing::AssertionResult same_reply(const std::string& a, const std::string& b);

// The rejection text of a call that must fail.
std::string call_refused(const app::CommandTable& table, const app::StateRegistry& states,
                         std::string_view name, json args);

// A reply's text as json::parse reads it (the same tree, the same error), read without copying
// what it has read.
json parsed_reply(const std::string& body);

// The keys of a JSON object in the order it holds them: what an answer's shape is checked by.
std::vector<std::string> keys_of(const json& j);

}  // namespace velquorn::test
