// Importing parsed statement lines: what is stored, the duplicate tests (by the bank's id, else by
// date, amount and description, per account), the batch id, the account's stamp and refusals.
#include <fmt/format.h>


#include "banking/banking_fixture.h"
#include "services/banking/bank_import.h"
#include "support/text_pattern.h"

namespace velquorn::test {
namespace {

// An absent id leaves the transaction_id key out altogether rather than setting it to null, so the
// line is judged by date, amount and description.
json parsed(std::string date, double amount, std::string description,
            std::optional<std::string> id = std::nullopt) {
  json j = {{"date", date}, {"description", description}, {"amount", amount}};
  if (id) j["transaction_id"] = *id;
  return j;
}

class ImportTest : public BankingTest {
 protected:
  // Goes through ok, so the call as a whole has to succeed even when every line in it fails.
  // Braces round a single parsed line must give a list of one: as a bare object it would have a
  // size of 3 or 4, its number of keys.
  json import(std::int64_t account, json lines) {
    return ok("import_bank_transactions", {{"bankAccountId", account}, {"transactions", lines}});
  }
  std::int64_t lines_of(std::int64_t account) {
    return integer("SELECT COUNT(*) FROM bank_transactions WHERE bank_account_id = ?1", account);
  }
  // In each use imported, duplicates and errors add up to total: an incoming line ends in one of
  // the three. The checks are EXPECT, so one wrong count does not hide the others.
  void expect_counts(const json& r, int total, int imported, int duplicates, std::size_t errors) {
    EXPECT_EQ(r["total_transactions"], total);
    EXPECT_EQ(r["imported"], imported);
    EXPECT_EQ(r["duplicates_skipped"], duplicates);
    EXPECT_EQ(r["errors"].size(), errors);
  }
};

TEST_F(ImportTest, StoresEachLineAsAnOpenBankLine) {
  const auto a = bank_account();
  // Backdated so that the stamp set by the import is sure to differ; two stamps taken within the
  // same moment could read the same.
  exec(fmt::format("UPDATE bank_accounts SET updated_at = '2000-01-01' WHERE id = {}", a));
  json full = parsed("2024-01-15", -42.5, "COFFEE SHOP", "F1");
  full["transaction_type"] = "DEBIT";
  full["check_number"] = "1001";
  full["memo"] = "card";
  // An extra key is passed over without an error, whereas a missing date, description or amount
  // refuses the whole call.
  full["unknown"] = "ignored";
  auto r = import(a, {full, parsed("2024-01-03", 10, "Refund")});
  expect_counts(r, 2, 2, 0, 0);
  const std::string batch = r["batch_id"];
  // The form of a random (version 4) UUID: the third group begins with 4 and the fourth with 8, 9,
  // a or b.
  EXPECT_TRUE(TextPattern("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}").matches(batch))
      << batch;
  std::vector<std::string> keys;
  for (auto& [k, v] : r.items()) keys.push_back(k);
  // Compared as a sequence, so a key that is added, dropped or moved fails here. The expected
  // order is not alphabetical, so this relies on json keeping the order of insertion.
  EXPECT_EQ(keys, (std::vector<std::string>{"total_transactions", "imported", "duplicates_skipped",
                                            "errors", "batch_id", "rules"}));

  // Newest first.
  auto lines = ok("get_bank_transactions", {{"filter", json::object()}});
  // Stops the test here when a line is missing, since lines[0] and lines[1] are read below.
  ASSERT_EQ(lines.size(), 2u);
  const auto& first = lines[0];
  EXPECT_EQ(first["transaction_id"], "F1");
  EXPECT_EQ(first["transaction_date"], "2024-01-15");
  EXPECT_EQ(first["description"], "COFFEE SHOP");
  EXPECT_EQ(first["original_description"], "COFFEE SHOP");
  EXPECT_EQ(first["amount"], -42.5);
  EXPECT_EQ(first["transaction_type"], "DEBIT");
  EXPECT_EQ(first["check_number"], "1001");
  EXPECT_EQ(first["memo"], "card");
  EXPECT_EQ(first["reconciliation_status"], "unreconciled");
  EXPECT_EQ(first["import_batch_id"], batch);
  EXPECT_TRUE(first["matched_journal_entry_id"].is_null());
  EXPECT_TRUE(first["post_date"].is_null());
  EXPECT_EQ(lines[1]["transaction_date"], "2024-01-03");
  EXPECT_TRUE(lines[1]["transaction_id"].is_null());
  EXPECT_TRUE(lines[1]["memo"].is_null());

  // A new account has no sync stamp until an import succeeds, as MalformedArgumentsStoreNothing
  // shows, so having a value is proof enough.
  EXPECT_TRUE(text("SELECT last_synced_at FROM bank_accounts WHERE id = ?1", a).has_value());
  EXPECT_NE(text("SELECT updated_at FROM bank_accounts WHERE id = ?1", a), "2000-01-01");
  // The account's creation, then one entry for each line stored.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log"), 3);
  // With the account's own entry this makes 1 + 2 = 3, so stamping the account after the import
  // adds no audit entry.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE table_name = 'bank_transactions' AND action = 'INSERT'"), 2);
}

TEST_F(ImportTest, TheAccountsRulesRunOverItsOpenLinesAfterTheImport) {
  const auto a = bank_account();
  const auto category = integer("SELECT id FROM accounts WHERE account_number = '6000'");
  // The two rules differ in auto_post: this one books its line, while the Rent rule leaves it out
  // and only suggests. Both texts are lower case and the lines upper case, so rules match without
  // regard to case, unlike the duplicate test.
  ok("save_bank_rule", {{"rule", {{"name", "Coffee"},
                                   {"match_text", "coffee"},
                                   {"category_account_id", category},
                                   {"auto_post", true}}}});
  ok("save_bank_rule", {{"rule", {{"name", "Rent"},
                                   {"match_text", "rent"},
                                   {"category_account_id", category}}}});
  // One line for each outcome: COFFEE SHOP is categorized, RENT JANUARY is suggested, and Interest
  // matches no rule, so it is stored but counted in neither total.
  auto r = import(a, {parsed("2024-01-15", -4.5, "COFFEE SHOP", "C1"),
                      parsed("2024-01-16", -900, "RENT JANUARY", "R1"),
                      parsed("2024-01-17", 12, "Interest", "I1")});
  expect_counts(r, 3, 3, 0, 0);
  EXPECT_EQ(r["rules"]["categorized"], 1);
  EXPECT_EQ(r["rules"]["suggested"], 1);
  // Only the categorized line has a journal entry; a suggestion books nothing.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'bank_transaction'"), 1);
  // A second import of the same file stores nothing and finds nothing new for the rules.
  r = import(a, {parsed("2024-01-15", -4.5, "COFFEE SHOP", "C1")});
  expect_counts(r, 1, 0, 1, 0);
  EXPECT_EQ(r["rules"]["categorized"], 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE source_type = 'bank_transaction'"), 1);
}

// A line with an id is compared with stored ids only; a line without one is compared by content
// with every stored line of the account, whether that has an id or not. The test is therefore
// one-sided: ID2 after an equal line without id is stored, but a line without id after an equal
// ID3 is skipped. Lines stored earlier in the same import already count as on file.
TEST_F(ImportTest, Duplicates) {
  struct Case {
    const char* what;
    json on_file;  // lines stored first, into the same account
    json incoming;
    int imported;
    int duplicates;
  };
  const Case cases[] = {
      {"two equal lines without ids in one file", json::array(),
       {parsed("2024-01-05", -3, "Card"), parsed("2024-01-05", -3, "Card")}, 1, 1},
      {"same id, other content", {parsed("2024-01-05", -3, "Card", "ID1")},
       {parsed("2024-02-09", 99, "Else", "ID1")}, 0, 1},
      {"an id is judged by its id alone", {parsed("2024-01-05", -3, "Card")},
       {parsed("2024-01-05", -3, "Card", "ID2")}, 1, 0},
      {"no id: any stored line with equal content", {parsed("2024-01-05", -3, "Card", "ID3")},
       {parsed("2024-01-05", -3, "Card")}, 0, 1},
      {"two empty ids", json::array(), {parsed("2024-01-05", 1, "A", ""), parsed("2024-01-06", 2, "B", "")},
       1, 1},
      {"descriptions compared by case", {parsed("2024-03-05", 1, "Coffee")},
       {parsed("2024-03-05", 1, "COFFEE")}, 1, 0},
      {"amounts compared exactly", {parsed("2024-03-05", 10.0, "A")}, {parsed("2024-03-05", 10.001, "A")},
       1, 0},
  };
  for (const auto& c : cases) {
    // A new account for each case, because the cases reuse the same content. On a shared account
    // the Card line stored by the first case would make the third case's on_file line a duplicate.
    const auto a = bank_account(c.what);
    if (!c.on_file.empty()) import(a, c.on_file);
    auto r = import(a, c.incoming);
    EXPECT_EQ(r["imported"], c.imported) << c.what;
    EXPECT_EQ(r["duplicates_skipped"], c.duplicates) << c.what;
    // Also proves that the lines put on file first were stored: for "same id, other content" 1 + 0
    // = 1 line, for "descriptions compared by case" 1 + 1 = 2.
    EXPECT_EQ(lines_of(a), static_cast<std::int64_t>(c.on_file.size()) + c.imported) << c.what;
  }
}

TEST_F(ImportTest, DuplicatesArePerAccount) {
  const auto a = bank_account("A");
  const auto b = bank_account("B");
  // One line with an id and one without, so that both duplicate tests are tried across the two
  // accounts.
  const json lines = {parsed("2024-01-05", -3, "Card", "F9"), parsed("2024-01-06", -4, "Fuel")};
  expect_counts(import(a, lines), 2, 2, 0, 0);
  expect_counts(import(b, lines), 2, 2, 0, 0);
  // A second import of the same selection stores nothing, whatever the lines' status by then.
  exec("UPDATE bank_transactions SET reconciliation_status = 'excluded'");
  expect_counts(import(a, lines), 2, 0, 2, 0);
  EXPECT_EQ(lines_of(a), 2);
  // Four lines share two batch ids, one for each import that stored something. The third import
  // stored nothing, so its id appears on no line.
  EXPECT_EQ(integer("SELECT COUNT(DISTINCT import_batch_id) FROM bank_transactions"), 2);
}

TEST_F(ImportTest, EmptyListStillStampsTheAccount) {
  const auto a = bank_account();
  auto r = import(a, json::array());
  expect_counts(r, 0, 0, 0, 0);
  EXPECT_EQ(r["batch_id"].get<std::string>().size(), 36u);
  EXPECT_TRUE(text("SELECT last_synced_at FROM bank_accounts WHERE id = ?1", a).has_value());
  // The same account and the same empty list give a new id, so the id is not derived from the
  // input.
  EXPECT_NE(import(a, json::array())["batch_id"], r["batch_id"]);
}

TEST_F(ImportTest, AnAccountThatDoesNotExistCostsEachLineOnly) {
  // The unknown account does not refuse the call: the reply is a normal one, with the reason
  // repeated for each line.
  auto r = import(4040, {parsed("2024-01-05", -3, "Card"), parsed("2024-01-06", 5, "Pay", "Z")});
  expect_counts(r, 2, 0, 0, 2);
  for (const auto& e : r["errors"])
    EXPECT_EQ(e, "Failed to import transaction: bank account 4040 not found");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bank_transactions"), 0);
}

TEST_F(ImportTest, AFailedLineCostsOnlyThatLine) {
  const auto a = bank_account();
  // A trigger stands in for a line the database refuses.
  exec("CREATE TEMP TRIGGER refuse_bad BEFORE INSERT ON bank_transactions "
       "WHEN NEW.description = 'bad' BEGIN SELECT RAISE(ABORT, 'line refused'); END");
  // The refused line stands in the middle, to show that the line before it stays stored and the
  // line after it is still tried.
  auto r = import(a, {parsed("2024-01-05", 1, "good"), parsed("2024-01-06", 2, "bad"),
                      parsed("2024-01-07", 3, "also good")});
  expect_counts(r, 3, 2, 0, 1);
  // The trigger's own text, "line refused", does not reach the reply; a general sentence takes its
  // place.
  EXPECT_EQ(r["errors"][0],
            "Failed to import transaction: The change does not fit the records already kept, so it "
            "was not saved.");
  EXPECT_EQ(lines_of(a), 2);
  // A temporary trigger lasts as long as its database connection, so it is removed by hand.
  exec("DROP TRIGGER temp.refuse_bad");
}

TEST_F(ImportTest, ALineThatIsNotWholeIsRefusedOnItsOwn) {
  const auto a = bank_account();
  // These lines have the right keys and types but values that cannot be kept: a date not in
  // year-month-day form, a day that February lacks, and an amount that fits a double but exceeds
  // the limit. The good line comes last, to show that the errors before it do not end the import.
  auto r = import(a, {parsed("03/05/2024", 1, "Date as the file wrote it"), parsed("2024-02-30", 1, "No such day"),
                      parsed("2024-03-05", 1e300, "Beyond any amount"), parsed("2024-03-05", 1, "Good")});
  expect_counts(r, 4, 1, 0, 3);
  EXPECT_EQ(r["errors"][0], "Failed to import transaction: 03/05/2024 is not a date");
  EXPECT_EQ(r["errors"][1], "Failed to import transaction: 2024-02-30 is not a date");
  EXPECT_EQ(r["errors"][2],
            "Failed to import transaction: The amount must be a number no larger than 999,999,999,999.99 either way");
  EXPECT_EQ(lines_of(a), 1);
  // A refused line is not on file, so it is no duplicate of anything either.
  expect_counts(import(a, {parsed("03/05/2024", 1, "Date as the file wrote it")}), 1, 0, 0, 1);
}

TEST_F(ImportTest, MalformedArgumentsStoreNothing) {
  const auto a = bank_account();
  // Each list opens with a line that could be stored by itself. That none is stored shows that the
  // shape of the whole list is checked before the first insert. A missing key or a wrong type
  // refuses the call, while a bad value costs only its line; the amount "1" is text and is not
  // converted.
  const json bad_lists[] = {
      {parsed("2024-01-05", 1, "ok"), {{"date", "2024-01-06"}, {"amount", 1}}},  // no description
      {parsed("2024-01-05", 1, "ok"), {{"date", "2024-01-06"}, {"description", "x"}}},  // no amount
      {parsed("2024-01-05", 1, "ok"), {{"description", "x"}, {"amount", 1}}},  // no date
      {parsed("2024-01-05", 1, "ok"), {{"date", "2024-01-06"}, {"description", "x"}, {"amount", "1"}}},
      {parsed("2024-01-05", 1, "ok"), "not an object"},
  };
  for (const auto& lines : bad_lists)
    refused("import_bank_transactions", {{"bankAccountId", a}, {"transactions", lines}});
  refused("import_bank_transactions", {{"bankAccountId", a}, {"transactions", "x"}});
  refused("import_bank_transactions", {{"transactions", json::array()}});
  EXPECT_EQ(lines_of(a), 0);
  // A refused call leaves no sync stamp, whereas an empty but well-formed list does set one.
  EXPECT_FALSE(text("SELECT last_synced_at FROM bank_accounts WHERE id = ?1", a).has_value());
}

TEST_F(ImportTest, ParsedFilesImportAndASecondImportStoresNothing) {
  const auto a = bank_account();
  const std::string ofx =
      "<OFX><STMTTRN><DTPOSTED>20240115\n<TRNAMT>-42.50\n<FITID>F1\n<NAME>Coffee\n</STMTTRN>"
      "<STMTTRN><DTPOSTED>20240116\n<TRNAMT>100\n<FITID>F2\n<NAME>Pay\n</STMTTRN></OFX>";
  // Two equal rows without ids: the parser passes on both, and the import keeps the first and
  // skips the second.
  const std::string csv = "Date,Description,Amount\n01/17/2024,Fuel,-30\n01/17/2024,Fuel,-30\n";
  for (const auto& [content, name] : {std::pair{ofx, "a.qfx"}, std::pair{csv, "b.csv"}}) {
    auto statement = ok("parse_bank_file", {{"content", content}, {"filename", name}});
    // The parser's lines go in unchanged, so this also holds the two commands to the same keys,
    // date form and number type.
    auto first = import(a, statement["transactions"]);
    EXPECT_EQ(first["imported"], 2 - (name == std::string("b.csv") ? 1 : 0)) << name;
    auto again = import(a, statement["transactions"]);
    EXPECT_EQ(again["imported"], 0) << name;
    EXPECT_EQ(again["duplicates_skipped"], 2) << name;
  }
  // Two lines from the OFX text and one from the CSV text.
  EXPECT_EQ(lines_of(a), 3);
}

}  // namespace
}  // namespace velquorn::test
