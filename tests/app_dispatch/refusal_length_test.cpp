// A refusal names a long value by its start and stays a sentence: each command below is handed
// (or meets on file) a value of a mebibyte, and its refusal must name the value's first characters
// and stay far below the bound every refusal is held to as it leaves the program.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/dispatcher.h"
#include "boundary/wire.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "services/security/session_secrets.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

// Characters (code points) of a UTF-8 text: the bytes that start one.
std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The mebibyte each case quotes: a readable start, so a refusal that names it can be told from
// one that names nothing.
const std::string& huge_value() {
  static const std::string value = "Marguerite Quennell " + std::string(std::size_t{1} << 20, 'q');
  return value;
}

// The same mebibyte written into a stored row by SQL, as rows kept from before a bound existed.
constexpr const char* kHugeSql = "('Marguerite Quennell ' || printf('%.*c', 1048576, 'q'))";

class RefusalLength : public CommandDbTest {
 protected:
  void SetUp() override {
    CommandDbTest::SetUp();
    ASSERT_TRUE(db);
    states.manage(std::make_shared<security::SessionKey>());
    app::register_all_commands(table);
    table.freeze();
  }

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
    return json::array({{{"area", huge_value()}, {"can_read", true}, {"can_write", false}}});
  }
  std::int64_t stored_employee() {
    exec(fmt::format("INSERT INTO employees (first_name, last_name) VALUES ({}, 'Stone')", kHugeSql));
    return integer("SELECT MAX(id) FROM employees");
  }
  std::int64_t disposed_asset() {
    exec(fmt::format(
        "INSERT INTO fixed_assets (name, asset_account_id, accumulated_account_id, expense_account_id, "
        "acquired_date, in_service_date, cost, useful_life_months, status) SELECT {0}, a.id, a.id, a.id, "
        "'2024-01-01', '2024-01-01', 1000, 12, 'disposed' FROM accounts a ORDER BY a.id LIMIT 1",
        kHugeSql));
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
  const std::string start = unicode::echoed(huge_value());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string refusal = refused(c.command, c.args(*this));
    EXPECT_LT(characters(refusal), 400u) << refusal.substr(0, 300);
    EXPECT_NE(refusal.find(start), std::string::npos) << refusal.substr(0, 300);
  }
}

// An import answers row by row: the duplicate's row message names the name by its start.
TEST_F(RefusalLength, AnImportedDuplicateIsNamedByItsStart) {
  exec(fmt::format("INSERT INTO customers (company_name) VALUES ({})", kHugeSql));
  const json result = ok("execute_import", customer_csv(huge_value()));
  ASSERT_EQ(result["errors"].size(), 1u) << result.dump().substr(0, 300);
  const std::string message = result["errors"][0]["message"].get<std::string>();
  EXPECT_LT(characters(message), 400u) << message.substr(0, 300);
  EXPECT_NE(message.find(unicode::echoed(huge_value())), std::string::npos) << message.substr(0, 300);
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
    EXPECT_LE(characters(text), unicode::kMostRefusalCharacters);
    EXPECT_TRUE(text.ends_with("\u2026")) << text.substr(text.size() - 20);
    EXPECT_EQ(unicode::repair_utf8(text), text) << "a character was cut in two";
  };
  bounded(app::detail::reject(euros).body);
  bounded(app::detail::refuse(AppError::validation(euros)).body);

  // A name no command or operation has is named by its start.
  for (const std::string& unknown :
       {app::command_not_found(huge_value()), boundary::wire::unknown_command(huge_value()).message}) {
    EXPECT_LT(characters(unknown), 200u);
    EXPECT_NE(unknown.find(unicode::echoed(huge_value())), std::string::npos) << unknown;
  }

  const std::string reply =
      boundary::wire::write_boundary_reply(7, std::unexpected(boundary::BoundaryError::make("validation", euros)));
  const json parsed = json::parse(reply);
  bounded(parsed["err"]["message"].get<std::string>());
  EXPECT_EQ(parsed["err"]["code"], "validation");
}

// The bound itself: a text up to the bound is kept whole; past it, the first characters and "…"
// make exactly the bound.
TEST(RefusalBound, CutsOnlyPastTheBound) {
  const std::size_t most = unicode::kMostRefusalCharacters;
  std::string euros_at_bound;
  for (std::size_t i = 0; i < most; ++i) euros_at_bound += "\u20ac";
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"Not found: Customer 7 not found", "Not found: Customer 7 not found"},
      {std::string(most, 'x'), std::string(most, 'x')},
      {euros_at_bound, euros_at_bound},
      {std::string(most + 1, 'x'), std::string(most - 1, 'x') + "\u2026"},
      {euros_at_bound + "x", euros_at_bound.substr(0, (most - 1) * 3) + "\u2026"},
      {std::string(std::size_t{1} << 20, 'x'), std::string(most - 1, 'x') + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode::bounded_refusal(c.in), c.out) << c.in.substr(0, 40);
}

}  // namespace
}  // namespace velquorn::test
