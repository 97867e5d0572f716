// History records changes alone: over the record screens' creates, updates and deletes, at the
// desktop and through a signed-in host session, a refusal (a missing id, a bad value) writes no
// audit row, nor does an update that writes the values the record already holds; a change writes
// exactly one, and a remote change carries its user as the row's author and the audit row's user;
// the same for a remote bank import.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "support/all_commands_fixture.h"

namespace velquorn::test {
namespace {

// The refusal messages in the screens table spell this id out, so a change here must be made there
// as well.
constexpr std::int64_t kMissing = 424242;

// One record screen: its commands, the key its record travels under, a record it takes, a change
// of it, a value it refuses, and how its update of a missing id is refused (empty: not every
// update refuses it, and none may leave history of it).
struct RecordScreen {
  // Serves both as the table name recorded in the audit log and as the table the tests count rows
  // in.
  std::string_view table;
  std::string_view create, update, remove;
  std::string_view key;
  json fields;
  // Sent as the whole record, so the fields that stay the same are repeated. The test sends it
  // twice to the same id: first as a real change, then as an update that changes nothing.
  json changed;
  json refused;
  std::string_view missing_update = {};
};

// Holds the table of record screens and the readers of the audit log. The tests reach the commands
// either directly or through the host, and then look at the rows both ways leave behind.
class AuditRule : public AllCommandsTest {
 protected:
  // Built on each call and not kept as a constant, because the accounts entries need the id of an
  // account type from the open database.
  std::vector<RecordScreen> screens() {
    return {
        {"customers", "create_customer", "update_customer", "delete_customer", "customer",
         {{"company_name", "Acme Supply"}}, {{"company_name", "Acme Supply Co"}},
         {{"company_name", "Acme"}, {"credit_limit", -5}}, "Not found: Customer 424242 not found"},
        {"vendors", "create_vendor", "update_vendor", "delete_vendor", "vendor",
         {{"company_name", "Paper Mill"}, {"is_active", true}}, {{"company_name", "Paper Mill Ltd"}, {"is_active", true}},
         {{"company_name", ""}, {"is_active", true}}, "Not found: Vendor 424242 not found"},
        {"products", "create_product", "update_product", "delete_product", "product",
         {{"name", "Widget"}, {"unit_price", 4}}, {{"name", "Widget"}, {"unit_price", 5}},
         {{"name", "Widget"}, {"unit_price", -1}}},
        {"services", "create_service", "update_service", "delete_service", "service",
         {{"name", "Design"}, {"rate", 90}}, {{"name", "Design"}, {"rate", 95}}, {{"name", ""}, {"rate", 90}}},
        {"accounts", "create_account", "update_account", "delete_account", "account",
         {{"account_number", "6990"}, {"name", "Sundries"}, {"account_type_id", expense_type()}},
         {{"account_number", "6990"}, {"name", "Sundry costs"}, {"account_type_id", expense_type()}},
         {{"account_number", ""}, {"name", "Sundries"}, {"account_type_id", expense_type()}}},
    };
  }

  std::int64_t expense_type() {
    // Any expense type would serve; the ordering makes the choice the same on each call.
    return integer("SELECT id FROM account_types WHERE category = 'expense' ORDER BY id LIMIT 1");
  }

  // The record is taken by value, so adding the id leaves the caller's entry as it was, ready for
  // the next use.
  static json with(json record, std::optional<std::int64_t> id) {
    if (id) record["id"] = *id;
    return record;
  }
  // Create commands answer either a bare id or an object that holds one. When neither is found the
  // failure is recorded and 0 returned, since a function with a result cannot use a stopping
  // assertion.
  static std::int64_t id_of(const json& made) {
    if (made.is_number_integer()) return made.get<std::int64_t>();
    if (made.is_object() && made.contains("id") && made["id"].is_number_integer()) return made["id"].get<std::int64_t>();
    ADD_FAILURE() << "no id in " << made.dump();
    return 0;
  }
  // Counts the whole history of the table, so a test has to compare with a count it took earlier.
  std::int64_t audit_rows(std::string_view table_name) {
    return integer(fmt::format("SELECT COUNT(*) FROM audit_log WHERE table_name = '{}'", table_name));
  }
  // An entry without a user and a table without entries both read as empty text. The cast lets the
  // id be compared as text however it is stored.
  std::string newest_audit_user(std::string_view table_name) {
    return text(fmt::format("SELECT COALESCE(CAST(user_id AS TEXT), '') FROM audit_log WHERE table_name = '{}' ORDER BY id DESC LIMIT 1",
                            table_name))
        .value_or("");
  }
};

// Follows one record through its life and counts the history after each step: nothing for a
// refused create, one row after the create, two after the update, three after the delete. Since
// the record is deleted at the end, the pass through the host can create the same one again,
// account number 6990 included.
TEST_F(AuditRule, ARefusalWritesNoAuditRowAndAChangeWritesExactlyOne) {
  for (const bool hosted : {false, true}) {
    for (const auto& s : screens()) {
      SCOPED_TRACE(fmt::format("{} {}", s.table, hosted ? "through the host" : "at the desktop"));
      const std::string key(s.key);
      const auto rows = [&] { return audit_rows(s.table); };

      // Taken per screen and pass, because the desktop pass leaves its rows in the log.
      const auto before = rows();
      EXPECT_TRUE(refused(run(hosted, s.create, {{key, s.refused}})));
      EXPECT_EQ(rows(), before) << "a refused create";

      const json made = run(hosted, s.create, {{key, s.fields}});
      ASSERT_FALSE(refused(made)) << made.dump();
      const std::int64_t id = id_of(made);
      EXPECT_EQ(rows(), before + 1) << "a create";

      // Only customers and vendors state a refusal for a missing id. For the other screens the
      // reply is left open, and the checks below ask only that no history and no row came of it.
      const json missing = run(hosted, s.update, {{key, with(s.changed, kMissing)}});
      if (!s.missing_update.empty()) {
        EXPECT_TRUE(refused(missing)) << missing.dump();
        EXPECT_EQ(missing["err"]["message"], std::string(s.missing_update));
      }
      EXPECT_EQ(rows(), before + 1) << "an update of a missing id";
      // An update must not turn into an insert when the id is unknown.
      EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM {} WHERE id = ?1", s.table), kMissing), 0);
      EXPECT_TRUE(refused(run(hosted, s.update, {{key, with(s.refused, id)}})));
      EXPECT_EQ(rows(), before + 1) << "a refused update";

      const json updated = run(hosted, s.update, {{key, with(s.changed, id)}});
      EXPECT_FALSE(refused(updated)) << updated.dump();
      EXPECT_EQ(rows(), before + 2) << "an update";
      // The same values a second time: the command succeeds, but with nothing changed there is
      // nothing to record.
      const json same = run(hosted, s.update, {{key, with(s.changed, id)}});
      EXPECT_FALSE(refused(same)) << same.dump();
      EXPECT_EQ(rows(), before + 2) << "an update that writes the values the record holds";

      (void)run(hosted, s.remove, {{"id", kMissing}});
      // The reply to that delete is ignored on purpose, as a screen may accept or refuse it; what
      // counts is that the log did not grow.
      EXPECT_EQ(rows(), before + 2) << "a delete of a missing id";

      const json removed = run(hosted, s.remove, {{"id", id}});
      EXPECT_FALSE(refused(removed)) << removed.dump();
      EXPECT_EQ(rows(), before + 3) << "a delete";
      EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM {} WHERE id = ?1", s.table), id), 0);
      // The host session is signed in as user 1, while a change at the desktop has no user.
      EXPECT_EQ(newest_audit_user(s.table), hosted ? "1" : "");
    }
  }
}

// The two places name the user differently: the customer row keeps the display name "Root", the
// audit row the id "1".
TEST_F(AuditRule, ARemoteCreateCarriesItsUserAsAuthor) {
  const json made = ask("create_customer", {{"customer", {{"company_name", "Harbor Co"}}}});
  const std::int64_t id = id_of(made);
  EXPECT_EQ(text("SELECT COALESCE(created_by, '') FROM customers WHERE id = ?1", id).value_or(""), "Root");
  EXPECT_EQ(newest_audit_user("customers"), "1");
}

TEST_F(AuditRule, AnEntryPostedThroughTheHostCarriesItsUserAsAuthor) {
  const json made = ask("create_journal_entry",
                        {{"entry",
                          {{"entry_number", "JE-HOST-1"}, {"entry_date", "2024-03-05"}, {"is_posted", true},
                           {"lines", {{{"account_id", account("6000")}, {"debit_amount", 40}, {"credit_amount", 0}, {"line_order", 0}},
                                      {{"account_id", account("1010")}, {"debit_amount", 0}, {"credit_amount", 40}, {"line_order", 1}}}}}}});
  ASSERT_FALSE(refused(made)) << made.dump();
  // An insert fills both the author and the last editor. COALESCE is needed because joining a NULL
  // in SQL makes the whole text NULL, which would hide which of the two was missing.
  EXPECT_EQ(text("SELECT COALESCE(created_by, '') || '/' || COALESCE(updated_by, '') FROM journal_entries "
                 "WHERE entry_number = 'JE-HOST-1'").value_or(""),
            "Root/Root");
}

TEST_F(AuditRule, ARemoteBankImportCarriesItsUserOnEveryLineAndItsAuditRows) {
  const json bank = ask("create_bank_account", {{"account",
                                                  {{"name", "Operating"},
                                                   {"account_type", "checking"},
                                                   {"ledger_account_id", account("1010")},
                                                   {"current_balance", 0}}}});
  const std::int64_t bank_id = id_of(bank);
  // The amounts are signed: money out is negative and marked as a debit, money in is positive and
  // marked as a credit.
  const json lines = json::array({
      {{"date", "2024-03-01"}, {"description", "Coffee"}, {"amount", -4.5}, {"transaction_type", "debit"}},
      {{"date", "2024-03-02"}, {"description", "Refund"}, {"amount", 20}, {"transaction_type", "credit"}},
  });
  json imported = ask("import_bank_transactions", {{"bank_account_id", bank_id}, {"transactions", lines}});
  ASSERT_FALSE(refused(imported)) << imported.dump();
  EXPECT_EQ(imported["imported"], 2);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bank_transactions WHERE bank_account_id = ?1 AND created_by = 'Root'", bank_id),
            2);
  // An import writes one audit row for each line it stores, not one for the whole file.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE table_name = 'bank_transactions' AND action = 'INSERT' "
                    "AND CAST(user_id AS TEXT) = '1'"),
            2);

  // A file whose lines are all on file already changes nothing and leaves no history.
  const auto rows = audit_rows("bank_transactions");
  // The very same lines for the same account, so both are recognised and skipped and the call
  // still succeeds.
  json again = ask("import_bank_transactions", {{"bank_account_id", bank_id}, {"transactions", lines}});
  EXPECT_EQ(again["duplicates_skipped"], 2) << again.dump();
  EXPECT_EQ(audit_rows("bank_transactions"), rows);
}

}  // namespace
}  // namespace velquorn::test
