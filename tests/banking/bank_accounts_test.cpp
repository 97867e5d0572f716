// Bank accounts: create, update and delete through their commands, with the live balance, the
// input checks, the strict type word and the audit rows.
#include <fmt/format.h>

#include "banking/banking_fixture.h"
#include "services/banking/bank_account_service.h"

namespace velquorn::test {
namespace {

class BankAccountsTest : public BankingTest {
 protected:
  // Gives a valid input on ledger account 1010. Keys in extra replace the defaults or are added to
  // them; a key cannot be taken out this way.
  json account_input(json extra = json::object()) {
    json a = {{"name", "Operating"},
              {"account_type", "checking"},
              {"ledger_account_id", account_id(*db, "1010")},
              {"current_balance", 0}};
    a.update(extra);
    return a;
  }
  // The action is pasted into the SQL text, so it has to be a plain word from the test itself. The
  // id is bound.
  std::int64_t audit_rows(std::string_view action, std::int64_t id) {
    return query_int(*db,
                     fmt::format("SELECT COUNT(*) FROM audit_log WHERE table_name = 'bank_accounts' "
                                 "AND action = '{}' AND record_id = ?1",
                                 action),
                     id);
  }
  // A column name cannot be bound as a parameter, so it is formatted in. The highest id is the
  // newest audit row, and a NULL column comes back as nullopt, which the checks on old_values and
  // new_values use.
  std::optional<std::string> last_audit(std::string_view column, std::int64_t id) {
    return query_text(*db,
                      fmt::format("SELECT {} FROM audit_log WHERE table_name = 'bank_accounts' AND "
                                  "record_id = ?1 ORDER BY id DESC LIMIT 1",
                                  column),
                      id);
  }
};

TEST_F(BankAccountsTest, CreateStoresTheInputAndAnswersTheLiveBalance) {
  const auto ledger = account_id(*db, "1010");
  // A ledger balance of 300 set by hand differs from the 1250.5 typed below, so the two figures
  // cannot be confused when the reply is read.
  exec("UPDATE accounts SET current_balance = 300 WHERE account_number = '1010'");
  // The input also carries last_synced_at and ledger_account_name, which a caller may not set: the
  // reply below has null for the first and the ledger account's real name for the second.
  auto stored = ok("create_bank_account",
                   {{"account", account_input({{"institution_name", "First Bank"},
                                               {"account_number_last4", "0042"},
                                               {"current_balance", 1250.5},
                                               {"last_synced_at", "2020-01-01"},
                                               {"ledger_account_name", "ignored"}})}});
  const auto id = stored["id"].get<std::int64_t>();
  // The row keeps what was typed; the reply shows the ledger account's balance.
  EXPECT_DOUBLE_EQ(query_real(*db, "SELECT current_balance FROM bank_accounts WHERE id = ?1", id),
                   1250.5);
  EXPECT_EQ(integer("SELECT is_active FROM bank_accounts WHERE id = ?1", id), 1);
  EXPECT_EQ(stored["current_balance"], 300.0);
  EXPECT_EQ(stored["ledger_account_id"], ledger);
  EXPECT_EQ(stored["ledger_account_name"], "Checking Account");
  EXPECT_EQ(stored["ledger_account_number"], "1010");
  EXPECT_EQ(stored["account_type"], "checking");
  EXPECT_TRUE(stored["last_synced_at"].is_null());
  EXPECT_EQ(stored["is_active"], true);
  // Every field is written, in the record's order.
  std::vector<std::string> keys;
  // The expected order is not alphabetical, so this check also depends on a json type that keeps
  // its keys in the order they were written.
  for (auto& [k, v] : stored.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "name", "institution_name", "account_type", "account_number_last4",
                      "ledger_account_id", "current_balance", "last_synced_at", "is_active",
                      "created_at", "updated_at", "row_version", "ledger_account_name",
                      "ledger_account_number"}));
  EXPECT_EQ(last_audit("action", id), "INSERT");
  // The audit row records the name and institution only, so a change to the type, the ledger
  // account or the balance cannot be read from it.
  EXPECT_EQ(last_audit("new_values", id), R"({"institution_name":"First Bank","name":"Operating"})");
  EXPECT_EQ(last_audit("old_values", id), std::nullopt);

  // Without a ledger balance the account's own figure shows through.
  exec("UPDATE accounts SET current_balance = NULL WHERE account_number = '1010'");
  // The fallback is for NULL alone. A ledger balance of 0 is a real balance and would hide the
  // 1250.5.
  EXPECT_EQ(ok("get_bank_account", {{"id", id}})["current_balance"], 1250.5);
  // The hand-made NULL is replaced before TearDown checks the books.
  exec("UPDATE accounts SET current_balance = 0 WHERE account_number = '1010'");
}

TEST_F(BankAccountsTest, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    json account;
    std::string expected;  // the full text, or a part of it for the command layer's refusals
    bool exact;
  };
  // The exact cases pin the whole message. The others look for a telling part: the rejected word,
  // the name of the field, or, for "brokerage", an accepted word, which shows that the message
  // lists the choices. A name of spaces and a tab counts as empty.
  const Case cases[] = {
      {"name of spaces", account_input({{"name", "  \t "}}),
       "Validation error: Account name cannot be empty", true},
      {"blank institution", account_input({{"institution_name", " "}}),
       "Validation error: Institution name cannot be blank", true},
      {"unknown ledger account", account_input({{"ledger_account_id", 999999}}),
       "Not found: Account 999999 not found", true},
      {"type in capitals", account_input({{"account_type", "Checking"}}), "Checking", false},
      {"type outside the six", account_input({{"account_type", "brokerage"}}), "credit_card", false},
      {"balance as text", account_input({{"current_balance", "12"}}), "current_balance", false},
  };
  // account_input can only add or replace keys, so the case of an absent type is built by erasing
  // it and is checked apart from the table.
  json missing_type = account_input();
  missing_type.erase("account_type");
  for (const auto& c : cases) {
    const std::string text = refused("create_bank_account", {{"account", c.account}});
    if (c.exact)
      EXPECT_EQ(text, c.expected) << c.what;
    else
      EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ": " << text;
  }
  EXPECT_NE(refused("create_bank_account", {{"account", missing_type}}).find("account_type"),
            std::string::npos);
  // The database is fresh for the test and no create has succeeded so far, so both counts have to
  // be exactly 0. The second one would catch an audit row written ahead of the refusal.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bank_accounts"), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE table_name = 'bank_accounts'"), 0);

  // An absent institution is no blank one.
  auto stored = ok("create_bank_account", {{"account", account_input()}});
  EXPECT_TRUE(stored["institution_name"].is_null());
  EXPECT_EQ(last_audit("new_values", stored["id"].get<std::int64_t>()),
            R"({"institution_name":null,"name":"Operating"})");
}

// Input is strict but stored text is not: create refuses "brokerage", yet a row that already holds
// it reads as "other" instead of failing.
TEST_F(BankAccountsTest, StoredTypesReadLeniently) {
  const auto id = bank_account();
  const std::pair<const char*, const char*> cases[] = {
      {"CREDIT", "credit_card"}, {"CreditCard", "credit_card"}, {"credit_card", "credit_card"},
      {"Savings", "savings"},    {"brokerage", "other"},        {"", "other"}};
  for (const auto& [stored, read] : cases) {
    auto conn = db->lock();
    // The odd words are written straight into the row, because create_bank_account refuses those
    // outside its list.
    auto st = conn.prepare("UPDATE bank_accounts SET account_type = ?1 WHERE id = ?2");
    // The statement is checked before it is used below; a failed prepare has nothing to bind to.
    ASSERT_TRUE(st);
    st->bind_all(stored, id);
    ASSERT_TRUE(st->run());
    EXPECT_EQ(ok("get_bank_account", {{"id", id}})["account_type"], read) << stored;
  }
}

TEST_F(BankAccountsTest, UpdateRewritesEveryColumnAndAudits) {
  const auto id = bank_account("Old name");
  // Deactivating first gives the is_active check after the update something to prove: the account
  // has to turn active again.
  ok("delete_bank_account", {{"id", id}});
  // A partial record clears what it leaves out and, without is_active, reactivates.
  auto stored = ok("update_bank_account",
                   {{"account", account_input({{"id", id}, {"name", "New name"},
                                               {"account_type", "savings"},
                                               {"ledger_account_id", account_id(*db, "1020")}})}});
  EXPECT_EQ(stored["name"], "New name");
  EXPECT_EQ(stored["account_type"], "savings");
  EXPECT_EQ(stored["is_active"], true);
  EXPECT_EQ(stored["ledger_account_number"], "1020");
  EXPECT_EQ(last_audit("action", id), "UPDATE");
  // The old values come from the row as it stood before the update, so they have to be read before
  // the new ones are written.
  EXPECT_EQ(last_audit("old_values", id), R"({"institution_name":null,"name":"Old name"})");
  EXPECT_EQ(last_audit("new_values", id), R"({"institution_name":null,"name":"New name"})");
  // Creating, deactivating and updating the account leave its version at 2.
  EXPECT_EQ(integer("SELECT row_version FROM bank_accounts WHERE id = ?1", id), 2);

  // Without id: the plain text, nothing written.
  EXPECT_EQ(refused("update_bank_account", {{"account", account_input()}}),
            "Bank account ID required");
  // A validation refusal comes before the id.
  EXPECT_EQ(refused("update_bank_account", {{"account", account_input({{"name", ""}})}}),
            "Validation error: Account name cannot be empty");
  // The one row is from the successful update above; the two refusals since then have added none.
  EXPECT_EQ(audit_rows("UPDATE", id), 1);

  // An id that names no row is refused, and the refusal writes nothing, its audit entry included.
  EXPECT_EQ(refused("update_bank_account", {{"account", account_input({{"id", 4242}})}}),
            "Not found: Bank account 4242 not found");
  // The audit rows are counted under the id that was asked for, so an entry logged before the row
  // was found missing would show here.
  EXPECT_EQ(audit_rows("UPDATE", 4242), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bank_accounts"), 1);
}

TEST_F(BankAccountsTest, DeleteOnlyDeactivates) {
  const auto id = bank_account("Operating");
  // A second, active account shows that the delete touches only the one it was given, and that the
  // listing is filtered and not merely empty.
  const auto kept = bank_account("Reserve");
  add_line(id, "2024-06-01", -10, "Fee");
  // The stamp is set far back because a create and a delete close together could carry the same
  // time, and a change would then go unseen.
  exec("UPDATE bank_accounts SET updated_at = '2000-01-01' WHERE id = " + std::to_string(id));
  EXPECT_TRUE(ok("delete_bank_account", {{"id", id}}).is_null());
  EXPECT_EQ(integer("SELECT is_active FROM bank_accounts WHERE id = ?1", id), 0);
  EXPECT_NE(text("SELECT updated_at FROM bank_accounts WHERE id = ?1", id), "2000-01-01");
  // The account's bank lines stay, which is why the row is only switched off: they still refer to
  // it.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bank_transactions WHERE bank_account_id = ?1", id), 1);
  EXPECT_EQ(ok("get_bank_account", {{"id", id}})["is_active"], false);
  // The list of active accounts leaves it out.
  auto active = ok("get_bank_accounts");
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0]["id"], kept);

  // Again: it succeeds with a DELETE entry of its own. An id that names nothing is refused and writes nothing.
  EXPECT_TRUE(ok("delete_bank_account", {{"id", id}}).is_null());
  // Deleting an inactive account is not treated as a no-op, so the second call is logged as well.
  EXPECT_EQ(audit_rows("DELETE", id), 2);
  EXPECT_EQ(last_audit("old_values", id), R"({"institution_name":null,"name":"Operating"})");
  EXPECT_EQ(last_audit("new_values", id), std::nullopt);
  // rfind with position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(refused("delete_bank_account", {{"id", 777}}).rfind("Not found", 0), 0u);
  EXPECT_EQ(audit_rows("DELETE", 777), 0);
}

TEST_F(BankAccountsTest, ReadingAMissingAccountIsNotFound) {
  EXPECT_EQ(refused("get_bank_account", {{"id", 55}}), "Not found: Bank account 55 not found");
}

TEST_F(BankAccountsTest, TheLedgerAccountBehindABankAccountIsNotFoundOnlyWhenMissing) {
  const auto a = bank_account();
  // The call answers a ledger account id or an error, and comparing it with a plain id fails when
  // it holds an error.
  EXPECT_EQ(bank_account_service::resolve_bank_ledger_account(*db, a), account_id(*db, "1010"));
  auto missing = bank_account_service::resolve_bank_ledger_account(*db, 4040);
  ASSERT_FALSE(missing);
  // The service writes "bank account" in lower case, unlike the message of get_bank_account, so
  // the two texts are not interchangeable.
  EXPECT_EQ(missing.error().to_string(), "Not found: bank account 4040 not found");
  // A table that cannot be read is a database failure, never a missing account.
  exec("ALTER TABLE bank_accounts RENAME TO bank_accounts_away");
  // The result is kept and examined only after the table has its name back. An assertion that
  // failed in between would leave the test early, and TearDown would meet a database without
  // bank_accounts.
  auto broken = bank_account_service::resolve_bank_ledger_account(*db, a);
  exec("ALTER TABLE bank_accounts_away RENAME TO bank_accounts");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ErrorKind::Database) << broken.error().to_string();
}

}  // namespace
}  // namespace velquorn::test
