#pragma once
// The payroll tests' company: a fresh database per test with the payroll, local tax and state
// tax commands in a table, the database and the session's encryption password as the shared
// states, and the books checked against their invariants after every scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/command_table.h"
#include "app/shared_state.h"
#include "common/json.h"
#include "services/security/session_secrets.h"
#include "support/books_invariants.h"
#include "support/command_call.h"
#include "support/command_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

class PayrollTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates an employee through create_employee with Eve Stone's name and pay plus `fields`;
  // answers its id (0 when the create failed, after failing the test).
  std::int64_t employee(json fields = json::object());
  // A plain local tax definition through the command; answers its id.
  std::int64_t local_tax(std::string_view name, json fields = json::object());

  // Turns encryption on with a password (held by the session, like after entering it).
  void enable_encryption(std::string_view password = "correct horse");
  // Forgets the held password, as after a restart.
  void lock_session();

  std::shared_ptr<security::SessionKey> session_key = std::make_shared<security::SessionKey>();
};

}  // namespace velquorn::test
