// The administrators' user operations read their arguments as their clients have always sent
// them: left out, null, of the wrong type, by position, with members the host does not know, with
// grant rows that cannot be read. Each answer is the whole reply as the wire carries it, recorded
// from the operations while they read their arguments by lists of their own; the users they leave
// are read back at the end, so a default taken otherwise shows there too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/remote_company.h"

namespace velquorn::test {
namespace {

using boundary::AreaGrants;

// Runs one table of user requests, in order, against a single company and compares each reply,
// character for character, with a recorded one. SetUp builds the calling session, wire_reply turns
// an operation and its arguments into request text and gives back the answer without its id, and
// the test feeds it row by row. The rows share state: users made by early rows are changed by
// number in later ones, and the last row lists what is left. Moving a row, or adding or dropping a
// successful creation, therefore means working out the later ids and the final list again.
class HostUserArgs : public RemoteCompanyTest {
 protected:
  void SetUp() override {
    // Overriding SetUp replaces the base version, so it has to be called by hand, and first:
    // session() and the requests that follow depend on the fixture being ready.
    RemoteCompanyTest::SetUp();
    // Every row is sent under this one session. Root has no row among the company's users: the
    // closing list_users starts with Ann as id 1 and holds just the users the table created.
    root = session(1, "Root", AreaGrants{true, 0x1F, 0x1F});
  }
  // The reply exactly as the wire carries it, the request's own id set aside.
  std::string wire_reply(std::string_view operation, const json& args, bool with_args = true) {
    // The request id can be a constant because each call is answered before the next is made, and
    // wire_reply drops it again from the reply.
    json r = json{{"id", 1}, {"command", operation}};
    // Leaving the member out and sending it as null are two different request texts; the flag lets
    // a caller choose, which the last check of the test needs.
    if (with_args) r["args"] = args;
    // The request goes in as text, so the host's own parsing is part of what is tested. A reply
    // that is not JSON makes parse throw, which fails the test.
    json reply = json::parse(boundary::answer_request(root, r.dump()));
    reply.erase("id");
    // The dump is compact and keeps the members in the order the host wrote them: list_users is
    // expected with id, login, display_name, which is not alphabetical. A host that reorders
    // members or changes number formatting therefore fails here, even if the values are equal.
    return reply.dump();
  }
  boundary::RemoteSession root;
};

// The operation and the reply are views, not copies, so both must point at text that outlives the
// table. String literals do; a row built from a temporary std::string would be left dangling.
struct UserArgsCase {
  std::string_view operation;
  // A null here means that the request carries no args member at all, since the loop turns it into
  // with_args = false. An empty object or array is sent as it stands and is read differently: for
  // create_user, {} misses `login`, while [] has length 0.
  json args;
  std::string_view reply;
};

// Takes each member as json rather than as string and bools, so that a row can be spoilt on
// purpose: grant(5, true, false) has a number for its area, grant("sales", "yes", false) a string
// for a flag. All three members are written each time; rows that need one missing, one extra or
// the positional form are spelled out in the table.
json grant(json area, json can_read, json can_write) {
  return json{{"area", std::move(area)}, {"can_read", std::move(can_read)}, {"can_write", std::move(can_write)}};
}

// Covers three stages of an answer. Arguments that cannot be read give invalid_args, naming the
// record, the member or the type that was expected. Arguments that are read but break a rule of
// the service, such as the password "short", give validation. The rest give ok, with the new id
// for create_user and null for the operations that change a user. A refused creation leaves
// nothing behind: Ann gets id 1 although many refusals come before her.
TEST_F(HostUserArgs, EachOperationAnswersItsArgumentsAsItAlwaysHas) {
  // Eight characters, exactly the shortest password the service accepts, so the rows that use it
  // are never refused for its length.
  const json pw = "12345678";
  // Serves both as a readable row inside a grants list and, put directly in place of the list, as
  // the map that is refused where a sequence is expected.
  const json sales = grant("sales", true, false);
  // Positional arguments are spelled json::array because bare braces can mean something else:
  // empty ones give null, and a list of pairs that start with a string becomes an object. To trace
  // one user: Bo is made as 2 with is_admin true; json::array({2}) then sets his grants with the
  // last two members left out, so the defaults, false and an empty list, replace what he had, and
  // list_users shows him as no administrator. Cy's books grant is likewise replaced by sales, not
  // joined by it.
  const std::vector<UserArgsCase> cases = {
      // create_user: the record as a whole.
      {"create_user", nullptr, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct CreateUserArgs"}})"},
      {"create_user", json::object(), R"({"err":{"code":"invalid_args","message":"missing field `login`"}})"},
      {"create_user", "kim", R"({"err":{"code":"invalid_args","message":"invalid type: string \"kim\", expected struct CreateUserArgs"}})"},
      {"create_user", 5, R"({"err":{"code":"invalid_args","message":"invalid type: integer `5`, expected struct CreateUserArgs"}})"},
      {"create_user", true, R"({"err":{"code":"invalid_args","message":"invalid type: boolean `true`, expected struct CreateUserArgs"}})"},
      // Members left out, null or of the wrong type.
      {"create_user", {{"login", "a"}, {"password", pw}}, R"({"err":{"code":"invalid_args","message":"missing field `display_name`"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}}, R"({"err":{"code":"invalid_args","message":"missing field `password`"}})"},
      {"create_user", {{"login", nullptr}, {"display_name", "A"}, {"password", pw}}, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected a string"}})"},
      {"create_user", {{"login", 5}, {"display_name", "A"}, {"password", pw}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `5`, expected a string"}})"},
      {"create_user", {{"login", "a"}, {"display_name", json::array()}, {"password", pw}}, R"({"err":{"code":"invalid_args","message":"invalid type: sequence, expected a string"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", 12345678}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `12345678`, expected a string"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", pw}, {"is_admin", nullptr}}, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected a boolean"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", pw}, {"is_admin", "yes"}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"yes\", expected a boolean"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", pw}, {"is_admin", 1}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `1`, expected a boolean"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", pw}, {"grants", nullptr}}, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected a sequence"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", pw}, {"grants", sales}}, R"({"err":{"code":"invalid_args","message":"invalid type: map, expected a sequence"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", pw}, {"grants", "sales"}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"sales\", expected a sequence"}})"},
      // The page's own keys are not the host's.
      {"create_user", {{"login", "a"}, {"displayName", "A"}, {"password", pw}}, R"({"err":{"code":"invalid_args","message":"missing field `display_name`"}})"},
      // A grant row that cannot be read.
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", pw}, {"grants", {5}}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `5`, expected struct GrantRecord"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", pw}, {"grants", {nullptr}}}, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct GrantRecord"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", pw}, {"grants", {json::object()}}}, R"({"err":{"code":"invalid_args","message":"missing field `area`"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", pw}, {"grants", {grant(5, true, false)}}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `5`, expected a string"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", pw}, {"grants", {grant("sales", "yes", false)}}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"yes\", expected a boolean"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", pw}, {"grants", {grant("sales", true, nullptr)}}}, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected a boolean"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", pw}, {"grants", {sales, json::array({"books", true})}}}, R"({"err":{"code":"invalid_args","message":"invalid length 2, expected struct GrantRecord with 3 elements"}})"},
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", pw}, {"grants", {json::array({"books", true, true, 4})}}}, R"({"err":{"code":"invalid_args","message":"invalid length 4, expected fewer elements in array"}})"},
      // Read, then refused by the service.
      {"create_user", {{"login", "a"}, {"display_name", "A"}, {"password", "short"}}, R"({"err":{"code":"validation","message":"Validation error: The password must be at least 8 characters."}})"},
      // Made: the defaults, extra members passed over, a grant row by position or with members of its own.
      {"create_user", {{"login", "ann"}, {"display_name", "Ann"}, {"password", pw}}, R"({"ok":1})"},
      {"create_user", {{"login", "bo"}, {"display_name", "Bo"}, {"password", pw}, {"is_admin", true}, {"grants", json::array()}, {"note", 5}}, R"({"ok":2})"},
      {"create_user", {{"login", "cy"}, {"display_name", "Cy"}, {"password", pw}, {"grants", {json::array({"books", false, true})}}}, R"({"ok":3})"},
      {"create_user", {{"login", "di"}, {"display_name", "Di"}, {"password", pw}, {"grants", {json{{"area", "payroll"}, {"can_read", true}, {"can_write", false}, {"extra", nullptr}}}}}, R"({"ok":4})"},
      // By position: the last two may be left out, no more.
      {"create_user", json::array({"ed", "Ed", pw}), R"({"ok":5})"},
      {"create_user", json::array({"fay", "Fay", pw, false, json::array({sales})}), R"({"ok":6})"},
      {"create_user", json::array({"gus", "Gus", pw, true, json::array(), "more"}), R"({"err":{"code":"invalid_args","message":"invalid length 6, expected fewer elements in array"}})"},
      {"create_user", json::array({"hal", "Hal"}), R"({"err":{"code":"invalid_args","message":"invalid length 2, expected struct CreateUserArgs with 5 elements"}})"},
      {"create_user", json::array(), R"({"err":{"code":"invalid_args","message":"invalid length 0, expected struct CreateUserArgs with 5 elements"}})"},
      {"create_user", json::array({"ivy", "Ivy", pw, nullptr}), R"({"err":{"code":"invalid_args","message":"invalid type: null, expected a boolean"}})"},

      // set_user_grants
      {"set_user_grants", nullptr, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct SetGrantsArgs"}})"},
      {"set_user_grants", json::object(), R"({"err":{"code":"invalid_args","message":"missing field `user_id`"}})"},
      {"set_user_grants", "1", R"({"err":{"code":"invalid_args","message":"invalid type: string \"1\", expected struct SetGrantsArgs"}})"},
      {"set_user_grants", {{"user_id", nullptr}}, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected i64"}})"},
      {"set_user_grants", {{"user_id", "1"}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"1\", expected i64"}})"},
      {"set_user_grants", {{"user_id", 1.5}}, R"({"err":{"code":"invalid_args","message":"invalid type: floating point `1.5`, expected i64"}})"},
      {"set_user_grants", {{"user_id", 1}, {"is_admin", nullptr}}, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected a boolean"}})"},
      {"set_user_grants", {{"user_id", 1}, {"is_admin", "no"}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"no\", expected a boolean"}})"},
      {"set_user_grants", {{"user_id", 1}, {"grants", nullptr}}, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected a sequence"}})"},
      {"set_user_grants", {{"user_id", 1}, {"grants", 3}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `3`, expected a sequence"}})"},
      {"set_user_grants", {{"user_id", 1}, {"grants", {grant("sales", true, "no")}}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"no\", expected a boolean"}})"},
      {"set_user_grants", {{"user_id", 1}, {"grants", {json{{"can_read", true}, {"can_write", true}}}}}, R"({"err":{"code":"invalid_args","message":"missing field `area`"}})"},
      {"set_user_grants", {{"userId", 1}}, R"({"err":{"code":"invalid_args","message":"missing field `user_id`"}})"},
      {"set_user_grants", {{"user_id", 1}, {"grants", {grant("books", true, true)}}, {"other", "x"}}, R"({"ok":null})"},
      {"set_user_grants", json::array({2}), R"({"ok":null})"},
      {"set_user_grants", json::array({3, false, json::array({grant("sales", false, true)})}), R"({"ok":null})"},
      {"set_user_grants", json::array({3, false, json::array(), 9}), R"({"err":{"code":"invalid_args","message":"invalid length 4, expected fewer elements in array"}})"},
      {"set_user_grants", json::array(), R"({"err":{"code":"invalid_args","message":"invalid length 0, expected struct SetGrantsArgs with 3 elements"}})"},

      // set_user_active
      {"set_user_active", nullptr, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct SetActiveArgs"}})"},
      {"set_user_active", json::object(), R"({"err":{"code":"invalid_args","message":"missing field `user_id`"}})"},
      {"set_user_active", 4, R"({"err":{"code":"invalid_args","message":"invalid type: integer `4`, expected struct SetActiveArgs"}})"},
      {"set_user_active", {{"user_id", 4}}, R"({"err":{"code":"invalid_args","message":"missing field `is_active`"}})"},
      {"set_user_active", {{"is_active", false}}, R"({"err":{"code":"invalid_args","message":"missing field `user_id`"}})"},
      {"set_user_active", {{"user_id", 4}, {"is_active", nullptr}}, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected a boolean"}})"},
      {"set_user_active", {{"user_id", 4}, {"is_active", 0}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `0`, expected a boolean"}})"},
      {"set_user_active", {{"user_id", "4"}, {"is_active", false}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"4\", expected i64"}})"},
      {"set_user_active", {{"user_id", 4}, {"isActive", false}}, R"({"err":{"code":"invalid_args","message":"missing field `is_active`"}})"},
      {"set_user_active", json::array({4}), R"({"err":{"code":"invalid_args","message":"invalid length 1, expected struct SetActiveArgs with 2 elements"}})"},
      {"set_user_active", json::array({4, false, true}), R"({"err":{"code":"invalid_args","message":"invalid length 3, expected fewer elements in array"}})"},
      {"set_user_active", json::array({4, false}), R"({"ok":null})"},
      {"set_user_active", {{"user_id", 5}, {"is_active", false}, {"why", "left"}}, R"({"ok":null})"},

      // change_user_password
      {"change_user_password", nullptr, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct ChangePasswordArgs"}})"},
      {"change_user_password", json::object(), R"({"err":{"code":"invalid_args","message":"missing field `user_id`"}})"},
      {"change_user_password", json::array({1}), R"({"err":{"code":"invalid_args","message":"invalid length 1, expected struct ChangePasswordArgs with 2 elements"}})"},
      {"change_user_password", {{"user_id", 1}}, R"({"err":{"code":"invalid_args","message":"missing field `new_password`"}})"},
      {"change_user_password", {{"user_id", 1}, {"new_password", nullptr}}, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected a string"}})"},
      {"change_user_password", {{"user_id", 1}, {"new_password", 87654321}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `87654321`, expected a string"}})"},
      {"change_user_password", {{"user_id", -1.0}, {"new_password", "87654321"}}, R"({"err":{"code":"invalid_args","message":"invalid type: floating point `-1.0`, expected i64"}})"},
      {"change_user_password", {{"user_id", 1}, {"newPassword", "87654321"}}, R"({"err":{"code":"invalid_args","message":"missing field `new_password`"}})"},
      {"change_user_password", {{"user_id", 1}, {"new_password", "short"}}, R"({"err":{"code":"validation","message":"Validation error: The password must be at least 8 characters."}})"},
      {"change_user_password", json::array({1, "87654321", "x"}), R"({"err":{"code":"invalid_args","message":"invalid length 3, expected fewer elements in array"}})"},
      {"change_user_password", json::array({1, "87654321"}), R"({"ok":null})"},
      {"change_user_password", {{"user_id", 2}, {"new_password", "87654321"}, {"old_password", 1}}, R"({"ok":null})"},

      // The page's commands lend the operations their arguments, and are not served themselves.
      {"create_company_user", {{"login", "jo"}, {"displayName", "Jo"}, {"password", pw}, {"isAdmin", false}, {"grants", json::array()}}, R"({"err":{"code":"unknown_command","message":"'create_company_user' is not a command this host understands."}})"},
      {"set_company_user_active", {{"user_id", 1}, {"is_active", true}}, R"({"err":{"code":"unknown_command","message":"'set_company_user_active' is not a command this host understands."}})"},

      // What the calls above left.
      {"list_users", nullptr, R"({"ok":[{"id":1,"login":"ann","display_name":"Ann","is_admin":false,"is_active":true,"grants":[{"area":"books","can_read":true,"can_write":true}]},{"id":2,"login":"bo","display_name":"Bo","is_admin":false,"is_active":true,"grants":[]},{"id":3,"login":"cy","display_name":"Cy","is_admin":false,"is_active":true,"grants":[{"area":"sales","can_read":false,"can_write":true}]},{"id":4,"login":"di","display_name":"Di","is_admin":false,"is_active":false,"grants":[{"area":"payroll","can_read":true,"can_write":false}]},{"id":5,"login":"ed","display_name":"Ed","is_admin":false,"is_active":false,"grants":[]},{"id":6,"login":"fay","display_name":"Fay","is_admin":false,"is_active":true,"grants":[{"area":"sales","can_read":true,"can_write":false}]}]})"},
  };
  // The loop must run front to back. For instance, set_user_active on 4 and 5 succeeds because Di
  // and Ed were created further up, and their is_active false is seen in the closing list.
  for (const auto& c : cases) {
    // Names the operation and its arguments in each failure, since the rows share one assertion
    // and its line alone would not tell them apart.
    SCOPED_TRACE(std::string(c.operation) + " " + c.args.dump());
    // Null arguments are left out of the request here, so the rows with nullptr test the missing
    // member; the explicit null is compared after the loop.
    const std::string reply = wire_reply(c.operation, c.args, !c.args.is_null());
    // Expects rather than asserts, so one changed reply does not hide the others. When a creation
    // fails, though, later rows that use its id may fail as a consequence; look at the first
    // failure first.
    EXPECT_EQ(reply, c.reply);
    // With VQ_PRINT_ARGS set to anything, even to nothing, each actual reply is printed as a raw
    // string literal in the form the table uses, in row order, ready to be pasted in. The form
    // holds as long as no reply contains a closing parenthesis followed by a quote, which would
    // end the literal early.
    if (std::getenv("VQ_PRINT_ARGS")) std::printf("R\"(%s)\",\n", reply.c_str());
  }
  // Arguments sent as null are read as none at all.
  EXPECT_EQ(wire_reply("set_user_active", nullptr), wire_reply("set_user_active", nullptr, false));
}

}  // namespace
}  // namespace velquorn::test
