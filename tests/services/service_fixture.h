#pragma once
// The service item tests' company: a fresh database per test, a shortcut for storing services,
// and the service commands reached through a command table as the dispatcher reaches them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.h"
#include "common/json.h"
#include "models/catalog/service.h"
#include "support/command_call.h"
#include "support/command_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

// One audit entry of the services table, as stored.
struct ServiceAudit {
  std::int64_t record_id = 0;
  std::string action;
  std::optional<std::string> old_values;
  std::optional<std::string> new_values;
};

class ServiceTest : public CommandDbTest {
 protected:
  void SetUp() override;

  std::int64_t scalar_int(std::string_view sql) { return query_int(*db, sql); }

  models::Service service(std::string name, std::optional<std::string> code = std::nullopt);
  // Stores the service through the store; fails the test when that fails.
  std::int64_t add(std::string name, std::optional<std::string> code = std::nullopt,
                   bool is_active = true);
  std::vector<ServiceAudit> audit_entries();

  // A command of the service family, called with `args` as the page would send them.
  app::CommandReply call(std::string_view name, const json& args) {
    return run_command(table, states, name, args);
  }

};

}  // namespace velquorn::test
