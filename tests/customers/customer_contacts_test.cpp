// A customer's contact people: the refusals, what is stored, the one-primary rule and the
// transaction around it, and the list order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "customers/customers_fixture.h"

namespace velquorn::test {
namespace {

// Runs the contact commands through ok and refused, the fixture's calls for an accepted and a
// refused command, and compares the replies with what the tables then hold. Customers come from
// company and contacts from add_contact; list, primaries and stored then read the result back
// through the list command, as a caller would see it. Direct SQL serves for row counts, row
// versions and the triggers that make a write fail halfway. Cases in one table share a database,
// so a later case can start from what an earlier one left.
class ContactsTest : public CustomersTest {
 protected:
  json list(std::int64_t customer_id) {
    return ok("get_customer_contacts", {{"customerId", customer_id}});
  }
  // The names of the customer's primary contacts.
  std::vector<std::string> primaries(std::int64_t customer_id) {
    std::vector<std::string> out;
    for (const auto& c : list(customer_id))
      if (c["is_primary"] == true) out.push_back(c["name"]);
    return out;
  }
  // The list command works by customer, so the owner is looked up first and the contact is then
  // picked out of that customer's list. An id without a row gives a null json.
  json stored(std::int64_t contact_id) {
    auto c = db->lock();
    auto st = c.prepare("SELECT customer_id FROM customer_contacts WHERE id = ?1");
    st->bind_all(contact_id);
    auto row = st->step();
    if (!row || !*row) return nullptr;
    const auto owner = st->get_int64(0).value_or(0);
    for (const auto& contact : list(owner))
      if (contact["id"] == contact_id) return contact;
    return nullptr;
  }
  using Names = std::vector<std::string>;
};

TEST_F(ContactsTest, RefusalsLeaveNothingBehind) {
  const auto acme = company("Acme");
  struct Case {
    const char* command;
    json contact;
    std::string refusal;
  };
  // The texts also fix the order of the checks. A blank name without a customer is answered with
  // the missing customer, so the customer is tested before the name. The last case names contact 1
  // while the table is empty and still gets the name refusal, so an update tests the name before
  // it looks for the row. A tab or the ideographic space U+3000 counts as blank, and the number 1
  // does not pass for true.
  const std::vector<Case> cases = {
      {"create_customer_contact", {{"name", "Ann"}},
       "Validation error: A contact needs a customer"},
      {"create_customer_contact", {{"name", "  "}}, "Validation error: A contact needs a customer"},
      {"create_customer_contact", {{"customer_id", acme}, {"name", " \t\u3000"}},
       "Validation error: A contact needs a name"},
      {"create_customer_contact", {{"customer_id", 999}, {"name", "Ann"}},
       "Not found: Customer 999 not found"},
      {"create_customer_contact", {{"customer_id", acme}},
       "invalid args `contact` for command `create_customer_contact`: missing field `name`"},
      {"create_customer_contact", {{"customer_id", acme}, {"name", "Ann"}, {"is_primary", 1}},
       "invalid args `contact` for command `create_customer_contact`: invalid value for field "
       "`is_primary`: expected true or false, found the number 1"},
      {"update_customer_contact", {{"customer_id", acme}, {"name", "Ann"}},
       "Validation error: Contact ID required"},
      {"update_customer_contact", {{"id", 1}, {"name", ""}}, "Validation error: A contact needs a name"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.contact.dump());
    EXPECT_EQ(refused(k.command, {{"contact", k.contact}}), k.refusal);
  }
  EXPECT_EQ(integer("SELECT COUNT(*) FROM customer_contacts"), 0);
  // Contacts are not audited.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE table_name = 'customer_contacts'"), 0);
}

TEST_F(ContactsTest, TheNameIsTrimmedAndTheOtherTextsKeptAsSent) {
  const auto acme = company("Acme");
  // The name loses its outer blanks, the no-break space U+00A0 included, while title, email and
  // notes keep blanks and emptiness as they came. The id, created_at and unknown key are accepted
  // without error but must not reach the stored row.
  const auto id = ok("create_customer_contact",
                     {{"contact",
                       {{"customer_id", acme},
                        {"name", "  Ann Lee \u00a0"},
                        {"title", " Buyer "},
                        {"email", ""},
                        {"phone", nullptr},
                        {"notes", "  "},
                        {"id", 12345},
                        {"created_at", "1999-01-01"},
                        {"extra", true}}}});
  ASSERT_TRUE(id.is_number_integer());
  const json listed = list(acme);
  ASSERT_EQ(listed.size(), 1u);
  const json& c = listed[0];
  // Vectors compare in order, so this fixes the sequence of the fields as well as their names.
  std::vector<std::string> keys;
  for (auto it = c.begin(); it != c.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Names{"id", "customer_id", "name", "title", "email", "phone", "notes",
                         "is_primary", "created_at", "updated_at"}));
  EXPECT_EQ(c["id"], id);
  EXPECT_NE(c["id"], 12345);
  EXPECT_EQ(c["customer_id"], acme);
  EXPECT_EQ(c["name"], "Ann Lee");
  EXPECT_EQ(c["title"], " Buyer ");
  EXPECT_EQ(c["email"], "");
  EXPECT_TRUE(c["phone"].is_null());
  EXPECT_EQ(c["notes"], "  ");
  EXPECT_EQ(c["is_primary"], false);
  EXPECT_NE(c["created_at"], "1999-01-01");

  // The same record, as listed, can be sent back; the positional form reads too.
  EXPECT_TRUE(ok("update_customer_contact", {{"contact", c}}).is_null());
  // The values stand in the key order checked above: id, customer_id, name, title, email, phone,
  // notes, is_primary and the two timestamps. A field inserted in the middle would shift the ones
  // after it.
  const json positional = json::array({nullptr, acme, " Bo ", nullptr, "bo@x.co", nullptr,
                                       nullptr, false, nullptr, nullptr});
  const auto bo = ok("create_customer_contact", {{"contact", positional}});
  EXPECT_EQ(stored(bo.get<std::int64_t>())["name"], "Bo");
  EXPECT_EQ(stored(bo.get<std::int64_t>())["email"], "bo@x.co");
}

TEST_F(ContactsTest, ACustomerKeepsAtMostOnePrimaryContact) {
  const auto acme = company("Acme");
  const auto other = company("Other");
  const auto ann = add_contact(acme, "Ann", false);
  EXPECT_EQ(primaries(acme), Names{});  // a first contact need not be primary

  const auto bob = add_contact(acme, "Bob", true);
  const auto cy = add_contact(acme, "Cy", true);
  EXPECT_EQ(primaries(acme), Names{"Cy"});
  EXPECT_EQ(list(acme)[0]["name"], "Cy");
  // Ola is the control: she stays primary of the other customer while Acme's contacts trade the
  // mark.
  const auto ola = add_contact(other, "Ola", true);

  // "Make primary" on a listed contact: the others lose the mark, and their row versions rise.
  const auto bob_version = integer("SELECT row_version FROM customer_contacts WHERE id = ?1", bob);
  json make_primary = stored(ann);
  make_primary["is_primary"] = true;
  EXPECT_TRUE(ok("update_customer_contact", {{"contact", make_primary}}).is_null());
  EXPECT_EQ(primaries(acme), Names{"Ann"});
  EXPECT_GT(integer("SELECT row_version FROM customer_contacts WHERE id = ?1", bob), bob_version);

  struct Case {
    const char* label;
    json contact;
    Names acme_primaries;
    Names other_primaries;
  };
  // The cases run in order on the same rows, and the mark goes from Ann to Bob, from Bob to Cy,
  // stays with Cy, then goes to nobody. Reordering them changes the expected names. The unknown id
  // names Ola's customer, so clearing marks before finding the contact would cost Ola hers.
  const std::vector<Case> cases = {
      {"primary without customer_id still clears the contact's own customer",
       {{"id", bob}, {"name", "Bob"}, {"is_primary", true}},
       {"Bob"}, {"Ola"}},
      {"naming another customer neither moves the contact nor touches that customer",
       {{"id", cy}, {"customer_id", other}, {"name", "Cy"}, {"is_primary", true}},
       {"Cy"}, {"Ola"}},
      {"an unknown id changes nothing anywhere",
       {{"id", 98765}, {"customer_id", other}, {"name", "Ghost"}, {"is_primary", true}},
       {"Cy"}, {"Ola"}},
      {"saving without the mark clears nothing and may leave no primary",
       {{"id", cy}, {"customer_id", acme}, {"name", "Cy"}, {"is_primary", false}},
       {}, {"Ola"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    EXPECT_TRUE(ok("update_customer_contact", {{"contact", k.contact}}).is_null());
    EXPECT_EQ(primaries(acme), k.acme_primaries);
    EXPECT_EQ(primaries(other), k.other_primaries);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM customer_contacts WHERE customer_id = ?1", acme), 3);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM customer_contacts WHERE customer_id = ?1", other), 1);
  }
  EXPECT_EQ(integer("SELECT COUNT(*) FROM customer_contacts WHERE id = 98765"), 0);

  // Removing the primary contact promotes nobody; an unknown id is no error.
  EXPECT_TRUE(ok("delete_customer_contact", {{"id", ola}}).is_null());
  EXPECT_EQ(list(other).size(), 0u);
  EXPECT_TRUE(ok("delete_customer_contact", {{"id", ola}}).is_null());
}

TEST_F(ContactsTest, ClearingTheOldPrimaryAndSavingTheNewOneStandOrFallTogether) {
  const auto acme = company("Acme");
  const auto ann = add_contact(acme, "Ann", true);
  const auto bob = add_contact(acme, "Bob", false);
  // A write the database refuses after the old primary was cleared.
  exec("CREATE TEMP TRIGGER refuse_boom_insert BEFORE INSERT ON main.customer_contacts "
       "WHEN NEW.name = 'Boom' BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  // The trigger watches the name column, so the update that merely clears marks gets past it and
  // the save of the new primary fails. RAISE(ABORT) undoes the failing statement alone and leaves
  // an open transaction's earlier work in place. Ann therefore keeps her mark only if the command
  // itself rolls back.
  exec("CREATE TEMP TRIGGER refuse_boom_update BEFORE UPDATE OF name ON main.customer_contacts "
       "WHEN NEW.name = 'Boom' BEGIN SELECT RAISE(ABORT, 'refused by test'); END");

  EXPECT_EQ(refused("create_customer_contact",
                    {{"contact", {{"customer_id", acme}, {"name", "Boom"}, {"is_primary", true}}}}),
            "Database error: The change does not fit the records already kept, so it was not "
            "saved.");
  EXPECT_EQ(primaries(acme), Names{"Ann"});

  EXPECT_EQ(refused("update_customer_contact",
                    {{"contact", {{"id", bob}, {"customer_id", acme}, {"name", "Boom"},
                                  {"is_primary", true}}}}),
            "Database error: The change does not fit the records already kept, so it was not "
            "saved.");
  EXPECT_EQ(primaries(acme), Names{"Ann"});
  EXPECT_EQ(stored(bob)["name"], "Bob");
  (void)ann;
}

TEST_F(ContactsTest, ThePrimaryComesFirstThenNamesInPlainTextOrder) {
  const auto acme = company("Acme");
  for (const char* n : {"bob", "Carl", "alice"}) add_contact(acme, n, false);
  add_contact(acme, "Dave", true);
  Names order;
  for (const auto& c : list(acme)) order.push_back(c["name"]);
  // Plain byte order puts capitals before small letters, so Carl precedes alice. Dave leads
  // through his mark alone; by name he would stand between Carl and alice.
  EXPECT_EQ(order, (Names{"Dave", "Carl", "alice", "bob"}));

  // A customer without contacts and an id without a customer both give an empty array, not null or
  // a refusal.
  EXPECT_EQ(list(company("Nobody")), json::array());
  EXPECT_EQ(list(424242), json::array());
}

}  // namespace
}  // namespace velquorn::test
