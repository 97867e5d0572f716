// The operations that talk to an outside server (mail, the bank feed, card payments, the Web
// Connector) read their arguments before anything is sent: each way of sending them wrong is
// refused in the reader's words, naming the record as the host always has. The answers below were
// recorded from the handlers while they read their arguments by lists of their own.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "boundary/remote_company.h"

namespace velquorn::test {
namespace {

using boundary::AreaGrants;

// One company and one session serve all the cases in turn. Each case is expected to end in an
// error reply, so none of them relies on something an earlier one has stored.
class OutsideServerArgs : public RemoteCompanyTest {
 protected:
  // Overriding SetUp replaces the base version, so it is called by hand and first; the session is
  // opened only once the base has done its part.
  void SetUp() override {
    RemoteCompanyTest::SetUp();
    // Both masks have their five low bits set and the flag is true. Permission must not get in the
    // way here: a session lacking a grant could be turned away for that, and the case would no
    // longer say anything about how arguments are read.
    root = session(1, "Root", AreaGrants{true, 0x1F, 0x1F});
  }
  boundary::RemoteSession root;
};

// The two views point at string literals in the table below, which outlive the test; a view of a
// temporary string would dangle.
struct ArgsCase {
  std::string_view operation;
  // What the braces build depends on a rule of nlohmann's: a list whose elements are all pairs
  // starting with a string becomes an object, so {{"customer_id", 7}} is {"customer_id":7}.
  // Top-level arrays are written with json::array and empty objects with json::object(), so the
  // shape sent is not left to that rule. nullptr sends a JSON null, and a bare 12 or "x" a scalar,
  // to try arguments that are no container at all.
  json args;
  // The whole error as compact JSON. Inside the raw strings \"7\" keeps its backslashes, which are
  // JSON's own escapes and appear in the text of dump() as well; turning a raw string into an
  // ordinary one means escaping them again.
  std::string_view reply;
};

// Objects are read by field name and unknown names are passed over: {"customerId":7} is answered
// with customer_id missing, not with a complaint about customerId. Arrays are read by position and
// need one element per field, so [999, "2026-01-01", "2026-01-31"] gets as far as looking up
// customer 999, while [1] is refused for its length. Null fits an optional field, as password and
// run_every_minutes show, but not customer_id.
TEST_F(OutsideServerArgs, EachOperationReadsItsArgumentsAsItAlwaysHas) {
  // The refusals tell kinds from ranges: 1.5 for an i64 is an invalid type, whereas 3000000000 is
  // an integer but exceeds the i32 limit of 2147483647, so it is an invalid value. Five cases pass
  // the reader and stop at a later check (an unknown customer, a malformed recipient, no SimpleFIN
  // connection, and an unknown Web Connector id twice), which shows that their arguments were
  // accepted.
  const std::vector<ArgsCase> cases = {
      {"email_customer_statement", nullptr, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct StatementArgs"}})"},
      {"email_customer_statement", json::object(), R"({"err":{"code":"invalid_args","message":"missing field `customer_id`"}})"},
      {"email_customer_statement", {{"customer_id", "7"}, {"start_date", "2026-01-01"}, {"end_date", "2026-01-31"}},
       R"({"err":{"code":"invalid_args","message":"invalid type: string \"7\", expected i64"}})"},
      {"email_customer_statement", {{"customer_id", 7}, {"start_date", 1}, {"end_date", "2026-01-31"}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `1`, expected a string"}})"},
      {"email_customer_statement", {{"customer_id", 7}, {"start_date", "2026-01-01"}}, R"({"err":{"code":"invalid_args","message":"missing field `end_date`"}})"},
      {"email_customer_statement", json::array({999, "2026-01-01", "2026-01-31"}), R"({"err":{"code":"not_found","message":"Not found: Customer 999 not found"}})"},
      {"email_customer_statement", {{"customerId", 7}}, R"({"err":{"code":"invalid_args","message":"missing field `customer_id`"}})"},
      {"email_customer_statements", {{"customer_ids", 7}, {"start_date", "2026-01-01"}, {"end_date", "2026-01-31"}},
       R"({"err":{"code":"invalid_args","message":"invalid type: integer `7`, expected a sequence"}})"},
      {"email_customer_statements",
       {{"customer_ids", json::array({1, "two"})}, {"start_date", "2026-01-01"}, {"end_date", "2026-01-31"}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"two\", expected i64"}})"},
      {"email_customer_statements", {{"customer_ids", json::array()}, {"start_date", "2026-01-01"}}, R"({"err":{"code":"invalid_args","message":"missing field `end_date`"}})"},
      {"email_customer_statements", "x", R"({"err":{"code":"invalid_args","message":"invalid type: string \"x\", expected struct StatementsArgs"}})"},
      {"email_gift_receipt", {{"source_type", 5}, {"source_id", 1}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `5`, expected a string"}})"},
      {"email_gift_receipt", {{"source_type", "donation"}}, R"({"err":{"code":"invalid_args","message":"missing field `source_id`"}})"},
      {"email_gift_receipt", {{"source_type", "donation"}, {"source_id", 1.5}}, R"({"err":{"code":"invalid_args","message":"invalid type: floating point `1.5`, expected i64"}})"},
      {"email_gift_receipt", true, R"({"err":{"code":"invalid_args","message":"invalid type: boolean `true`, expected struct GiftArgs"}})"},
      {"email_giving_statement", {{"customer_id", nullptr}, {"start_date", "2026-01-01"}, {"end_date", "2026-01-31"}},
       R"({"err":{"code":"invalid_args","message":"invalid type: null, expected i64"}})"},
      {"email_giving_statement", json::array({1}), R"({"err":{"code":"invalid_args","message":"invalid length 1, expected struct StatementArgs with 3 elements"}})"},
      {"email_giving_statements", {{"start_date", "2026-01-01"}}, R"({"err":{"code":"invalid_args","message":"missing field `end_date`"}})"},
      {"email_giving_statements", {{"start_date", "2026-01-01"}, {"end_date", 20260131}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `20260131`, expected a string"}})"},
      {"email_giving_statements", nullptr, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct PeriodArgs"}})"},
      {"email_pay_stub", {{"pay_run_id", 1}}, R"({"err":{"code":"invalid_args","message":"missing field `employee_id`"}})"},
      {"email_pay_stub", {{"pay_run_id", "1"}, {"employee_id", 1}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"1\", expected i64"}})"},
      {"email_pay_stub", 12, R"({"err":{"code":"invalid_args","message":"invalid type: integer `12`, expected struct PayStubArgs"}})"},
      {"update_email_settings", nullptr, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct SettingsArgs"}})"},
      {"update_email_settings", {{"settings", 1}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `1`, expected struct EmailSettings"}})"},
      {"update_email_settings", {{"settings", json::array()}}, R"({"err":{"code":"invalid_args","message":"invalid type: sequence, expected struct EmailSettings"}})"},
      {"update_email_settings", {{"settings", {{"smtp_port", "twenty-five"}}}}, R"({"err":{"code":"invalid_args","message":"missing field `id`"}})"},
      {"update_email_settings", json::object(), R"({"err":{"code":"invalid_args","message":"missing field `settings`"}})"},
      {"test_email_settings", json::object(), R"({"err":{"code":"invalid_args","message":"missing field `request`"}})"},
      {"test_email_settings", {{"request", "me@example.com"}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"me@example.com\", expected struct TestEmailRequest"}})"},
      {"test_email_settings", {{"request", json::object()}}, R"({"err":{"code":"invalid_args","message":"missing field `recipient_email`"}})"},
      {"test_email_settings", {{"request", {{"recipient_email", 5}}}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `5`, expected a string"}})"},
      {"test_email_settings", {{"request", {{"recipient_email", "not an address"}}}}, R"({"err":{"code":"validation","message":"Validation error: Recipient email is not a valid email address"}})"},
      {"send_entity_email", {{"request", nullptr}}, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct SendEmailRequest"}})"},
      {"send_entity_email", {{"request", "x"}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"x\", expected struct SendEmailRequest"}})"},
      {"send_entity_email", {{"request", {{"entity_type", 3}}}}, R"({"err":{"code":"invalid_args","message":"invalid value for field `entity_type`: expected a string, found the number 3"}})"},
      {"send_entity_email", json::object(), R"({"err":{"code":"invalid_args","message":"missing field `request`"}})"},
      {"simplefin_claim_token", nullptr, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct TokenArgs"}})"},
      {"simplefin_claim_token", {{"setup_token", 5}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `5`, expected a string"}})"},
      {"simplefin_claim_token", json::array(), R"({"err":{"code":"invalid_args","message":"invalid length 0, expected struct TokenArgs with 1 element"}})"},
      {"simplefin_sync_account", {{"bank_account_id", "1"}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"1\", expected i64"}})"},
      {"simplefin_sync_account", json::object(), R"({"err":{"code":"invalid_args","message":"missing field `bank_account_id`"}})"},
      {"simplefin_sync_account", {{"bank_account_id", 999}}, R"({"err":{"code":"validation","message":"SimpleFIN is not connected. Please set up your connection first."}})"},
      {"create_stripe_payment_link", {{"invoice_id", "1"}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"1\", expected i64"}})"},
      {"create_stripe_payment_link", nullptr, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct InvoiceArgs"}})"},
      {"reconcile_invoice_payment", json::object(), R"({"err":{"code":"invalid_args","message":"missing field `invoice_id`"}})"},
      {"reconcile_invoice_payment", {{"invoice_id", 1.25}}, R"({"err":{"code":"invalid_args","message":"invalid type: floating point `1.25`, expected i64"}})"},
      {"update_payment_settings", {{"settings", 3}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `3`, expected struct PaymentSettings"}})"},
      {"update_payment_settings", nullptr, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct PaymentSettingsArgs"}})"},
      {"update_payment_settings", {{"settings", {{"stripe_enabled", "yes"}}}}, R"({"err":{"code":"invalid_args","message":"missing field `id`"}})"},
      {"add_qbwc_connection", {{"content", "<x/>"}}, R"({"err":{"code":"invalid_args","message":"missing field `password`"}})"},
      {"add_qbwc_connection", {{"content", 5}, {"password", "p"}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `5`, expected a string"}})"},
      {"add_qbwc_connection", nullptr, R"({"err":{"code":"invalid_args","message":"invalid type: null, expected struct AddQbwcArgs"}})"},
      {"update_qbwc_connection", {{"id", 1}}, R"({"err":{"code":"invalid_args","message":"missing field `is_active`"}})"},
      {"update_qbwc_connection", {{"id", 1}, {"is_active", "yes"}}, R"({"err":{"code":"invalid_args","message":"invalid type: string \"yes\", expected a boolean"}})"},
      {"update_qbwc_connection", {{"id", 1}, {"is_active", true}, {"run_every_minutes", 3000000000LL}}, R"({"err":{"code":"invalid_args","message":"invalid value: integer `3000000000`, expected i32"}})"},
      {"update_qbwc_connection", {{"id", 1}, {"is_active", true}, {"password", 5}}, R"({"err":{"code":"invalid_args","message":"invalid type: integer `5`, expected a string"}})"},
      {"update_qbwc_connection", {{"id", 1}, {"is_active", true}, {"password", nullptr}, {"run_every_minutes", nullptr}},
       R"({"err":{"code":"not_found","message":"Not found: Web Connector connection 1 not found"}})"},
      {"update_qbwc_connection", json::array({1, nullptr, nullptr, true}), R"({"err":{"code":"not_found","message":"Not found: Web Connector connection 1 not found"}})"},
      {"update_qbwc_connection", json::array({1}), R"({"err":{"code":"invalid_args","message":"invalid length 1, expected struct UpdateQbwcArgs with 4 elements"}})"},
  };
  for (const auto& c : cases) {
    // Many cases share an operation, so the arguments are added to the trace; the operation's name
    // alone would not tell which one failed.
    SCOPED_TRACE(std::string(c.operation) + " " + c.args.dump());
    // The reply is reduced by err_only and then dumped, so the comparison is on exact text:
    // wording, spacing and the order of members all count.
    const std::string reply = err_only(ask(root, c.operation, c.args)).dump();
    // EXPECT rather than ASSERT, so one run shows each answer that differs. Where the arguments
    // are wrong in more than one way, the text also pins which error is told first: settings of
    // {"smtp_port":"twenty-five"} are answered with the missing id, not with the port's type.
    EXPECT_EQ(reply, c.reply);
    // Setting this variable to any value, even an empty one, prints each actual reply as a raw
    // string literal followed by a comma, in the order of the cases, in the form the table takes.
    // The expectation above has been checked by then, so printing does not turn a failing case
    // into a passing one.
    if (std::getenv("VQ_PRINT_ARGS"))
      std::printf("R\"(%s)\",\n", reply.c_str());
  }
}

}  // namespace
}  // namespace velquorn::test
