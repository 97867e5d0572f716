// The service commands as the page reaches them: registered with their kind, state and argument
// keys, records decoded with their defaults, the bare and prefixed refusals, and the audit
// entries each change leaves.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

#include "services/service_fixture.h"
#include "services/catalog/service_item_service.h"

namespace velquorn::test {
namespace {

// A refusal is recorded as a non-fatal failure showing its body, and null JSON is returned.
// Refusal bodies are plain text, so parsing one would throw and hide the message.
json ok_body(const app::CommandReply& r) {
  EXPECT_TRUE(r.ok) << r.body;
  return r.ok ? json::parse(r.body) : json();
}

// Comparing the collected names as a set makes the test fail both for a missing command and for an
// extra one, so a new service command has to be added here too.
TEST_F(ServiceTest, EveryServiceCommandIsAsyncAndTakesTheDatabase) {
  const std::set<std::string_view> expected{"get_services",   "get_service",    "get_service_by_code",
                                            "create_service", "update_service", "delete_service"};
  std::set<std::string_view> registered;
  for (const auto& e : table.entries()) {
    registered.insert(e.name);
    EXPECT_EQ(e.kind, app::CommandKind::Async) << e.name;
    EXPECT_EQ(e.states, std::vector<std::string_view>{"db"}) << e.name;
  }
  EXPECT_EQ(registered, expected);
}

// The row stored with id 41 makes the next id 42, and the generated code follows it as SVC-0042.
// The sent id 7 and the unknown key are ignored instead of refused.
TEST_F(ServiceTest, CreateFillsDefaultsGeneratesTheCodeAndAuditsWhatWasSent) {
  exec("INSERT INTO services (id, code, name) VALUES (41, 'OLD', 'Old')");
  auto created = ok_body(call("create_service", json::parse(R"({"service": {
      "name": "Consulting", "code": "", "unknown_key": true, "id": 7}})")));
  // Comparing against a vector makes the order of the keys part of what is checked, not just their
  // presence.
  EXPECT_EQ(keys_of(created),
            (std::vector<std::string>{"id", "code", "name", "description", "default_price", "income_account_id",
                                      "tax_rate_id", "is_taxable", "is_active", "created_at", "updated_at",
                                      "row_version"}));
  EXPECT_EQ(created["id"], 42);
  EXPECT_EQ(created["code"], "SVC-0042");
  EXPECT_EQ(created["default_price"], 0.0);
  EXPECT_EQ(created["is_taxable"], true);
  EXPECT_EQ(created["is_active"], true);
  EXPECT_TRUE(created["description"].is_null());
  EXPECT_TRUE(created["created_at"].is_string());

  // Leaving the code out numbers the service just as sending an empty one does: the next id is 43,
  // hence SVC-0043.
  auto without_code = ok_body(call("create_service", json::parse(R"({"service": {"name": "Design"}})")));
  EXPECT_EQ(without_code["code"], "SVC-0043");

  const auto audit = audit_entries();
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0].record_id, 42);
  EXPECT_EQ(audit[0].action, "INSERT");
  EXPECT_FALSE(audit[0].old_values);
  // The entry holds the code as it was sent, not the SVC-0042 that was stored: empty here, and
  // null below where the key was absent. The ignored keys do not appear.
  EXPECT_EQ(audit[0].new_values, R"({"code":"","name":"Consulting"})");
  EXPECT_EQ(audit[1].new_values, R"({"code":null,"name":"Design"})");
}

// The seeded row goes straight to the store, which logs nothing, so an empty audit log at the end
// speaks for the refused calls alone. The final count of 1 is that same row.
TEST_F(ServiceTest, CreateRefusalsLeaveNoAuditEntry) {
  add("Consulting", "CONS");
  struct Case {
    const char* args;
    const char* error;
  };
  // The first two cases fail while the arguments are decoded and name the command and field; the
  // others carry the "Validation error" prefix. The last one relies on the code CONS stored above.
  const Case cases[] = {
      {R"({"service": {"code": "X"}})",
       "invalid args `service` for command `create_service`: missing field `name`"},
      {R"({"service": {"name": "X", "default_price": "10"}})",
       "invalid args `service` for command `create_service`: invalid value for field `default_price`: "
       "expected a number, found the string \"10\""},
      {R"({"service": {"name": "  "}})", "Validation error: Service name cannot be empty"},
      {R"({"service": {"name": "X", "default_price": -0.01}})",
       "Validation error: Default price cannot be negative"},
      {R"({"service": {"name": "X", "code": "CONS"}})",
       "Validation error: Another record already has this code."},
  };
  for (const auto& c : cases) {
    auto r = call("create_service", json::parse(c.args));
    EXPECT_FALSE(r.ok) << c.args;
    EXPECT_EQ(r.body, c.error) << c.args;
  }
  EXPECT_TRUE(audit_entries().empty());
  EXPECT_EQ(scalar_int("SELECT COUNT(*) FROM services"), 1);
}

TEST_F(ServiceTest, UpdateChecksInputBeforeTheIdAndAnswersTheStoredRecord) {
  const auto id = add("Consulting", "CONS");

  // A valid name with no id gets the bare text, without the "Validation error" prefix that the
  // store puts on the same complaint.
  auto bare = call("update_service", json::parse(R"({"service": {"name": "Consulting"}})"));
  EXPECT_FALSE(bare.ok);
  EXPECT_EQ(bare.body, "Service ID required");
  // Both the name and the id are wrong here, and the name is reported, which shows that the input
  // is checked before the id.
  auto blank = call("update_service", json::parse(R"({"service": {"name": " "}})"));
  EXPECT_EQ(blank.body, "Validation error: Service name cannot be empty");

  json changed = {{"id", id},           {"code", "CONSULT"},   {"name", "Consulting (hourly)"},
                  {"default_price", 95}, {"is_active", false}};
  auto updated = ok_body(call("update_service", {{"service", changed}}));
  EXPECT_EQ(updated["id"], id);
  EXPECT_EQ(updated["code"], "CONSULT");
  EXPECT_EQ(updated["name"], "Consulting (hourly)");
  EXPECT_EQ(updated["default_price"], 95.0);
  EXPECT_EQ(updated["is_active"], false);
  EXPECT_EQ(updated["is_taxable"], true);

  // Storing the service through add left no entry, so the update's is the only one. Its old values
  // come from the row as it stood before the write.
  const auto audit = audit_entries();
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0].action, "UPDATE");
  EXPECT_EQ(audit[0].old_values, R"({"code":"CONS","name":"Consulting"})");
  // The raw string needs the delimiter j because the text contains a closing parenthesis followed
  // by a quote, which would end a plain raw string early.
  EXPECT_EQ(audit[0].new_values, R"j({"code":"CONSULT","name":"Consulting (hourly)"})j");
}

// The store's own update accepts an id that names no row and changes nothing, so this refusal has
// to come from the command.
TEST_F(ServiceTest, UpdatingAnUnknownIdIsRefusedWithoutAnAuditEntry) {
  auto r = call("update_service", json::parse(R"({"service": {"id": 99, "name": "Ghost"}})"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "Not found: Service 99 not found");
  EXPECT_TRUE(audit_entries().empty());
}

TEST_F(ServiceTest, UpdateToACodeInUseIsRefusedWithoutAnAuditEntry) {
  add("Consulting", "CONS");
  const auto id = add("Design", "DES");
  auto r = call("update_service", {{"service", {{"id", id}, {"name", "Design"}, {"code", "CONS"}}}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "Validation error: Another record already has this code.");
  EXPECT_TRUE(audit_entries().empty());
}

// A successful delete answers the JSON text null, and the service can no longer be loaded. The old
// values must be read before the row goes, since the entry still shows them.
TEST_F(ServiceTest, DeleteAuditsTheRowItRemoved) {
  const auto id = add("Consulting", "CONS");
  auto r = call("delete_service", {{"id", id}});
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(r.body, "null");
  EXPECT_EQ(call("get_service", {{"id", id}}).body, fmt::format("Not found: Service {} not found", id));

  // An unknown id succeeds too, and removes nothing to log.
  EXPECT_TRUE(call("delete_service", {{"id", 4242}}).ok);

  // Two deletes succeeded but one entry is expected: the call for id 4242 found no row.
  const auto audit = audit_entries();
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0].action, "DELETE");
  EXPECT_EQ(audit[0].old_values, R"({"code":"CONS","name":"Consulting"})");
  EXPECT_FALSE(audit[0].new_values);
}

// Rows are inserted parent first, because the invoice names customer 1 and the line names both
// invoice 1 and the service. That line is what blocks the delete.
TEST_F(ServiceTest, DeletingAServiceOnAnInvoiceLineIsRefusedAndLeavesNoAuditEntry) {
  const auto id = add("Consulting", "CONS");
  exec("INSERT INTO customers (id, company_name) VALUES (1, 'Acme')");
  exec("INSERT INTO invoices (id, invoice_number, customer_id, invoice_date, due_date) "
       "VALUES (1, 'INV-1', 1, '2024-05-01', '2024-05-31')");
  exec(fmt::format("INSERT INTO invoice_line_items (invoice_id, description, service_id) VALUES (1, 'Work', {})", id));
  auto r = call("delete_service", {{"id", id}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body,
            "Validation error: The record this refers to does not exist, or other records still refer "
            "to this one.");
  EXPECT_TRUE(call("get_service", {{"id", id}}).ok);
  EXPECT_TRUE(audit_entries().empty());
}

TEST_F(ServiceTest, ReadsByIdByCodeAndAsAList) {
  const auto id = add("Consulting", "CONS");
  add("Retired", "OLD", false);

  EXPECT_EQ(ok_body(call("get_service", {{"id", id}}))["code"], "CONS");
  EXPECT_EQ(ok_body(call("get_service_by_code", {{"code", "CONS"}}))["id"], id);
  // A code that matches nothing answers null, unlike an unknown id, which is refused with a "Not
  // found" text. Lower case is enough to miss.
  EXPECT_EQ(call("get_service_by_code", {{"code", "cons"}}).body, "null");

  const auto all = ok_body(call("get_services", json::parse(R"({"filter": {}})")));
  ASSERT_EQ(all.size(), 2u);
  // The unknown filter key x is ignored, so the result is narrowed by status alone.
  const auto inactive = ok_body(call("get_services", json::parse(R"({"filter": {"is_active": false, "x": 1}})")));
  ASSERT_EQ(inactive.size(), 1u);
  EXPECT_EQ(inactive[0]["name"], "Retired");

  // Without a filter the list is not narrowed.
  EXPECT_EQ(ok_body(call("get_services", json::object())).size(), 2u);
}

}  // namespace
}  // namespace velquorn::test
