// Creating, changing, reading and deleting customers through their commands: the input check
// and its bare texts, what the store writes, the audit entries, payment terms and the delete
// guard.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "customers/customers_fixture.h"

namespace velquorn::test {
namespace {

// Runs the customer commands end to end and checks the reply or refusal text, the stored row and
// the audit log together. Create and update share one input check, so one table of cases is sent
// through both. Update replaces the whole record, and fields left out are reset. Payment terms
// have a command of their own that skips that check and the audit log. Delete is guarded twice: by
// a history check with its own text, and by the foreign keys for other tables.
constexpr std::string_view kNameMessage =
    "Customer must have a company name, first name, or last name";

// The two helpers read the audit log directly, since it is where a change that should not have
// been recorded would show.
class CustomerCommandsTest : public CustomersTest {
 protected:
  // Counts one kind of action on the customers table, so entries for other tables don't disturb
  // the number.
  std::int64_t audit_rows(std::string_view action) {
    return integer(fmt::format("SELECT COUNT(*) FROM audit_log WHERE table_name = 'customers' "
                               "AND action = '{}'",
                               action));
  }
  // The newest audit entry's old and new values ("NULL" for NULL).
  std::pair<std::string, std::string> last_audit() {
    // Reads the newest entry of whatever table, so call it right after the command under test.
    // COALESCE makes a stored NULL read as "NULL", which leaves "?" to mean that the log has no
    // entry.
    return {text("SELECT COALESCE(old_values, 'NULL') FROM audit_log ORDER BY id DESC LIMIT 1")
                .value_or("?"),
            text("SELECT COALESCE(new_values, 'NULL') FROM audit_log ORDER BY id DESC LIMIT 1")
                .value_or("?")};
  }
};

TEST_F(CustomerCommandsTest, TheInputCheckRefusesInOrderWithItsOwnTexts) {
  struct Case {
    const char* label;
    json record;
    std::optional<std::string> refusal;  // nullopt: accepted
  };
  // The check runs in the order name, e-mail, credit limit, payment terms, and stops at the first
  // failure; cases with two faults pin that order. The texts for name and terms come bare, the
  // other two with the "Validation error" prefix.
  const std::vector<Case> cases = {
      {"no name at all", {{"email", "a@b.co"}}, std::string(kNameMessage)},
      {"company name of three blanks", {{"company_name", "   "}}, std::string(kNameMessage)},
      {"blank first and last name, tab company",
       {{"company_name", "\t"}, {"first_name", " "}, {"last_name", ""}},
       std::string(kNameMessage)},
      {"no name and a bad e-mail: the name comes first",
       {{"email", "nope"}},
       std::string(kNameMessage)},
      {"no full stop after the at sign",
       {{"last_name", "Lee"}, {"email", "ann@example"}},
       "Validation error: Email is not a valid email address"},
      {"two at signs",
       {{"last_name", "Lee"}, {"email", "ann@x@example.com"}},
       "Validation error: Email is not a valid email address"},
      {"nothing before the at sign",
       {{"last_name", "Lee"}, {"email", "@example.com"}},
       "Validation error: Email is not a valid email address"},
      {"a good address", {{"last_name", "Lee"}, {"email", "ann@example.com"}}, std::nullopt},
      {"a good address with blanks around it",
       {{"last_name", "Lee"}, {"email", "  ann@example.com "}},
       std::nullopt},
      {"a blank e-mail is not tested", {{"last_name", "Lee"}, {"email", "   "}}, std::nullopt},
      {"credit limit -0.01",
       {{"first_name", "Ann"}, {"credit_limit", -0.01}},
       "Validation error: Credit limit cannot be negative"},
      {"credit limit 0", {{"first_name", "Ann"}, {"credit_limit", 0}}, std::nullopt},
      {"bad e-mail before a negative credit limit",
       {{"first_name", "Ann"}, {"email", "x"}, {"credit_limit", -1}},
       "Validation error: Email is not a valid email address"},
      {"terms -1", {{"first_name", "Ann"}, {"payment_terms", -1}},
       "Payment terms cannot be negative"},
      {"negative credit limit before negative terms",
       {{"first_name", "Ann"}, {"credit_limit", -5}, {"payment_terms", -1}},
       "Validation error: Credit limit cannot be negative"},
      {"terms 0", {{"first_name", "Ann"}, {"payment_terms", 0}}, std::nullopt},
  };
  // The update half of the cases works on this one row. Accepted cases overwrite it, which does no
  // harm because each update sends a complete record.
  const std::int64_t existing = company("Existing Co");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    // Counted again for each case, because accepted cases add a customer.
    const auto before = integer("SELECT COUNT(*) FROM customers");
    // Uses call(), which hands back the outcome either way, since the table mixes accepted and
    // refused records.
    auto created = call("create_customer", {{"customer", k.record}});
    json update = k.record;
    update["id"] = existing;
    auto updated = call("update_customer", {{"customer", update}});
    if (k.refusal) {
      EXPECT_FALSE(created.ok);
      EXPECT_EQ(created.text, *k.refusal);
      EXPECT_FALSE(updated.ok);
      EXPECT_EQ(updated.text, *k.refusal);
      // Compared after both commands, so neither a refused create nor a refused update may add a
      // row.
      EXPECT_EQ(integer("SELECT COUNT(*) FROM customers"), before);
    } else {
      EXPECT_TRUE(created.ok) << created.text;
      EXPECT_TRUE(updated.ok) << updated.text;
    }
  }
}

TEST_F(CustomerCommandsTest, StoringTrimsTheNamesOnlyAndWritesEveryFieldAsGiven) {
  // The names are trimmed and become NULL when nothing is left; the no-break space in the last
  // name counts as blank too. Other text is kept with its blanks, and an empty phone stays an
  // empty string. The unknown key is ignored.
  auto stored = ok("create_customer",
                   {{"customer",
                     {{"company_name", " Acme Ltd "},
                      {"first_name", "   "},
                      {"last_name", "\u00a0"},
                      {"email", " ann@acme.test "},
                      {"phone", ""},
                      {"billing_state", "or"},
                      {"notes", "  keep  "},
                      {"unknown_key", 5}}}});
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored["company_name"], "Acme Ltd");
  EXPECT_TRUE(stored["first_name"].is_null());
  EXPECT_TRUE(stored["last_name"].is_null());
  EXPECT_EQ(stored["email"], " ann@acme.test ");
  EXPECT_EQ(stored["phone"], "");
  EXPECT_EQ(stored["billing_state"], "or");
  EXPECT_EQ(stored["notes"], "  keep  ");
  // A record that leaves fields out: active, not shipping to the billing address, not exempt,
  // and the table's defaults do not apply to what the record carries.
  EXPECT_EQ(stored["is_active"], true);
  EXPECT_EQ(stored["shipping_same_as_billing"], false);
  EXPECT_EQ(stored["tax_exempt"], false);
  EXPECT_TRUE(stored["billing_country"].is_null());
  EXPECT_TRUE(stored["payment_terms"].is_null());
  EXPECT_TRUE(stored["created_at"].is_string());
  const auto id = stored["id"].get<std::int64_t>();
  EXPECT_EQ(integer("SELECT shipping_same_as_billing FROM customers WHERE id = ?1", id), 0);
  // The currency was not sent either, yet the row holds USD, whereas the billing country left out
  // above is NULL.
  EXPECT_EQ(text("SELECT default_currency_code FROM customers WHERE id = ?1", id), "USD");

  // The audit entry keeps the company name as it was received.
  EXPECT_EQ(last_audit().first, "NULL");
  // Just the company name and the e-mail are logged, and the comparison is on the raw text, so key
  // order and spacing count.
  EXPECT_EQ(last_audit().second, R"({"company_name":" Acme Ltd ","email":" ann@acme.test "})");

  // The reply carries the thirty-one fields in record order, the row's version last.
  std::vector<std::string> keys;
  // Relies on json keeping its keys in insertion order; sorted by name, billing_country would come
  // before id.
  for (auto it = stored.begin(); it != stored.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys.size(), 31u);
  EXPECT_EQ(keys.front(), "id");
  EXPECT_EQ(keys.back(), "row_version");
}

TEST_F(CustomerCommandsTest, UpdateRewritesTheRowAndLogsOldAndNewNames) {
  // Starts with an e-mail, terms and a number so that the update below, which leaves them out, can
  // be seen to clear them.
  const auto id = customer({{"company_name", "Old Name"}, {"email", "old@x.co"},
                            {"payment_terms", 15}, {"customer_number", "C-1"}});
  auto updated = ok("update_customer", {{"customer",
                                          {{"id", id},
                                           {"company_name", "New Name"},
                                           {"is_active", false},
                                           {"shipping_same_as_billing", true}}}});
  EXPECT_EQ(updated["company_name"], "New Name");
  EXPECT_EQ(updated["is_active"], false);
  EXPECT_EQ(updated["shipping_same_as_billing"], true);
  // Fields the record leaves out are written too: absent means NULL.
  EXPECT_TRUE(updated["email"].is_null());
  EXPECT_TRUE(updated["payment_terms"].is_null());
  EXPECT_TRUE(updated["customer_number"].is_null());
  // A single update leaves the version at 1.
  EXPECT_EQ(integer("SELECT row_version FROM customers WHERE id = ?1", id), 1);
  // The old values have to be read before the row is rewritten. The cleared e-mail is logged as an
  // explicit null.
  EXPECT_EQ(last_audit().first, R"({"company_name":"Old Name","email":"old@x.co"})");
  EXPECT_EQ(last_audit().second, R"({"company_name":"New Name","email":null})");

  // Reactivating is as free as deactivating.
  EXPECT_EQ(ok("update_customer", {{"customer", {{"id", id}, {"company_name", "New Name"}}}})
                ["is_active"],
            true);
}

TEST_F(CustomerCommandsTest, UpdateWithoutIdOrWithAnUnknownId) {
  // A record that passes the input check but has no id is refused, not taken as a new customer.
  EXPECT_EQ(refused("update_customer", {{"customer", {{"company_name", "X"}}}}),
            "Customer ID required");
  EXPECT_EQ(audit_rows("UPDATE"), 0);

  // An unknown id does not create the row, as the count of 0 below shows.
  EXPECT_EQ(refused("update_customer", {{"customer", {{"id", 4242}, {"company_name", "Ghost"}}}}),
            "Not found: Customer 4242 not found");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM customers"), 0);
  // Nothing was changed, so nothing is recorded.
  EXPECT_EQ(audit_rows("UPDATE"), 0);
}

TEST_F(CustomerCommandsTest, ReadingAndDecodingFailures) {
  EXPECT_EQ(refused("get_customer", {{"id", 77}}), "Not found: Customer 77 not found");
  // Fails while the arguments are decoded, before the input check, so the text names the argument
  // and the command.
  EXPECT_EQ(refused("create_customer", json::object()),
            "invalid args `customer` for command `create_customer`: command create_customer "
            "missing required key customer");
  // A number sent as a string is not converted, even when its text is a whole number.
  EXPECT_EQ(refused("create_customer", {{"customer", {{"company_name", "X"}, {"payment_terms", "30"}}}}),
            "invalid args `customer` for command `create_customer`: invalid value for field "
            "`payment_terms`: expected a whole number, found the string \"30\"");
  // A list left without its filter lists as an empty filter does; a null filter is no filter.
  EXPECT_EQ(ok("get_customers", json::object()), ok("get_customers", {{"filter", json::object()}}));
  EXPECT_NE(refused("get_customers", {{"filter", nullptr}}), "");

  customer({{"company_name", "A"}, {"customer_number", "C-9"}});
  // The repeated number is refused with a text that names the field. Customers without a number do
  // not clash, as NULL is not equal to NULL.
  const auto repeated = refused(
      "create_customer", {{"customer", {{"company_name", "B"}, {"customer_number", "C-9"}}}});
  EXPECT_EQ(repeated, "Validation error: Another record already has this customer number.");
  // Many customers may have no number.
  customer({{"company_name", "C"}});
  customer({{"company_name", "D"}});
}

TEST_F(CustomerCommandsTest, PaymentTermsAreStoredAsGivenWithoutAuditEntry) {
  const auto id = company("Terms Co");
  // Counted after the customer was created, so that creation's own entry is not taken for one of
  // these calls.
  const auto audits = integer("SELECT COUNT(*) FROM audit_log");
  struct Case {
    std::int64_t terms;
  } cases[] = {{45}, {0}, {-1}};
  // -1 is stored here, although create and update refuse negative terms.
  for (const auto& k : cases) {
    EXPECT_TRUE(ok("set_customer_payment_terms", {{"customerId", id}, {"terms", k.terms}}).is_null());
    EXPECT_EQ(integer("SELECT payment_terms FROM customers WHERE id = ?1", id), k.terms);
  }
  // An unknown customer gives the same null reply and no error, unlike update_customer, so success
  // does not show that a row was changed.
  EXPECT_TRUE(ok("set_customer_payment_terms", {{"customerId", 999}, {"terms", 10}}).is_null());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log"), audits);
  EXPECT_EQ(refused("set_customer_payment_terms", {{"customerId", id}}),
            "invalid args `terms` for command `set_customer_payment_terms`: command "
            "set_customer_payment_terms missing required key terms");
}

TEST_F(CustomerCommandsTest, DeleteIsRefusedForEveryKindOfHistory) {
  struct Case {
    const char* table;
    const char* extra_sql;  // run on the row before deleting, or nullptr
  };
  // The invoice is voided first to show that a void document still counts as history.
  const Case cases[] = {
      {"invoices", "UPDATE invoices SET status = 'void'"},
      {"estimates", nullptr},
      {"recurring_invoices", nullptr},
      {"projects", nullptr},
      {"time_entries", nullptr},
      {"mileage_entries", nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.table);
    const auto id = company(k.table);
    add_row(k.table, id);
    // This statement has no WHERE clause and touches the whole table, which holds just the row
    // added above.
    if (k.extra_sql) exec(k.extra_sql);
    EXPECT_EQ(refused("delete_customer", {{"id", id}}),
              "Validation error: Cannot delete customer with existing history. Deactivate it "
              "instead.");
    EXPECT_EQ(integer("SELECT COUNT(*) FROM customers WHERE id = ?1", id), 1);
  }
  // Six refused deletes must leave no entry, so the log is written only when a row really goes.
  EXPECT_EQ(audit_rows("DELETE"), 0);
}

TEST_F(CustomerCommandsTest, DeleteOfOtherReferencesFailsOnTheForeignKey) {
  // These tables are not covered by the history check. The database refuses the delete through its
  // foreign keys, so the text is the general one, without the advice to deactivate.
  for (const char* t : {"sales_orders", "customer_credits", "sales_receipts", "received_payments",
                        "bank_rules", "journal_entries"}) {
    SCOPED_TRACE(t);
    const auto id = company(t);
    add_row(t, id);
    EXPECT_EQ(refused("delete_customer", {{"id", id}}),
              "Validation error: The record this refers to does not exist, or other records still "
              "refer to this one.");
    // The customer must still be there after the failed delete.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM customers WHERE id = ?1", id), 1);
  }
}

TEST_F(CustomerCommandsTest, DeleteTakesTheContactsAlongAndLogsTheOldNames) {
  const auto id = customer({{"company_name", "Gone Co"}, {"email", "g@gone.co"}});
  const auto other = company("Stays");
  // Two contacts for the customer to be deleted and one for another, so the count of 1 afterwards
  // shows that just the right ones went.
  add_contact(id, "Ann", true);
  add_contact(id, "Bob", false);
  add_contact(other, "Cy", true);
  EXPECT_TRUE(ok("delete_customer", {{"id", id}}).is_null());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM customers WHERE id = ?1", id), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM customer_contacts"), 1);
  EXPECT_EQ(last_audit().first, R"({"company_name":"Gone Co","email":"g@gone.co"})");
  // A delete has no new values, the reverse of a create, where the old ones are NULL.
  EXPECT_EQ(last_audit().second, "NULL");

  // An id that names no customer: nothing to delete, no error, and no entry.
  EXPECT_TRUE(ok("delete_customer", {{"id", 5555}}).is_null());
  // Still 1, from the delete of Gone Co; the unknown id added nothing.
  EXPECT_EQ(audit_rows("DELETE"), 1);
}

}  // namespace
}  // namespace velquorn::test
