#pragma once
// Every command of the program in one table over a fresh company, called as the page calls it
// and, for a signed-in administrator, through the host's whole request path: for checks that hold
// for every path a command is reached by.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "app/commands.h"
#include "boundary/company_host_records.h"
#include "boundary/request.h"
#include "common/json.h"
#include "services/security/session_secrets.h"
#include "support/command_fixture.h"
#include "support/remote_test_values.h"

namespace velquorn::test {

class AllCommandsTest : public CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    ASSERT_TRUE(db);
    states.manage(std::make_shared<security::SessionKey>());
    app::register_all_commands(table);
    table.freeze();
    root.user_id = 1;
    root.display_name = "Root";
    root.grants = boundary::AreaGrants{true, 0x1f, 0x1f};
    root.database = db.get();
    root.host = &host;
    root.now = kRemoteT0;
  }

  // The answer through the host's whole request path: its `ok`, or {"err": {code, message}}.
  json ask(std::string_view command, json args) {
    const json request = json{{"id", 1}, {"command", command}, {"args", std::move(args)}};
    const json reply = json::parse(boundary::answer_request(root, request.dump()));
    return reply.contains("ok") ? reply["ok"] : json{{"err", reply["err"]}};
  }
  // Through the host when `hosted`, else through the command table; a refusal either way as
  // {"err": {"message": its text, ...}}.
  json run(bool hosted, std::string_view command, json args) {
    if (hosted) return ask(command, std::move(args));
    const Reply reply = call(command, std::move(args));
    return reply.ok ? reply.value : json{{"err", {{"message", reply.text}}}};
  }
  static bool refused(const json& answer) { return answer.is_object() && answer.contains("err"); }
  using CommandDbTest::refused;

  boundary::CompanyHostRecords host;
  boundary::RemoteSession root;  // user 1, "Root", an administrator
};

}  // namespace velquorn::test
