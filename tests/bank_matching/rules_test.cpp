// Bank rules: saving with its checks in order, the listing's display names, the matching test,
// deleting, and the rule run (priority, auto-post against review, failures, account scope).
#include <vector>

#include <fmt/format.h>

#include "bank_matching/bank_fixture.h"
#include "models/banking/bank_rule.h"
#include "support/recorded_rows.h"

namespace velquorn::test {
namespace {

// Saves bank rules, runs them over bank lines and reads back what the run did to the lines, the
// entries and the rules. rule() builds a request that is valid by itself, save() sends it with a
// test's changes, run() applies the saved rules, and rule_of() tells which rule marked a line.
// Rules and lines have to be in place before run(), whose reply counts postings and suggestions
// and lists failures. MatchingTable calls the model's matches() directly with rules that are never
// saved.
class RulesTest : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    checking = bank_account("Operating", "1010");
    rent = account_id(*db, "6200");
  }
  json rule(json extra = json::object()) {
    json r = {{"name", "Rent"}, {"match_text", "LANDLORD"}, {"category_account_id", rent}};
    // Keys in `extra` replace the defaults and new keys are added, so a test names only what
    // matters to it. Direction, match type, priority and auto_post are left to the command's own
    // defaults.
    r.update(extra);
    return r;
  }
  std::int64_t save(json extra = json::object()) {
    return ok("save_bank_rule", {{"rule", rule(std::move(extra))}}).get<std::int64_t>();
  }
  json run(std::optional<std::int64_t> account = std::nullopt) {
    json args = json::object();
    // Without an account the key is left out altogether, and the run covers every bank account.
    if (account) args["bankAccountId"] = *account;
    return ok("apply_bank_rules", args);
  }
  std::int64_t rule_of(std::int64_t line_id) {
    // A line that no rule has marked holds NULL, which is read here as 0.
    return count("SELECT COALESCE(bank_rule_id, 0) FROM bank_transactions WHERE id = ?1", line_id);
  }
  std::int64_t checking = 0, rent = 0;
};

TEST_F(RulesTest, SavingChecksInOrder) {
  const auto inactive_bank = bank_account("Closed", "1020");
  // The bank account is switched off so that the case using 1020 shows that its ledger account is
  // still refused as a category.
  exec_sql(*db, "UPDATE bank_accounts SET is_active = 0 WHERE name = 'Closed'");
  (void)inactive_bank;
  struct Case {
    json extra;
    std::string message;
  };
  // Some rows break two rules at once to fix which check comes first: a blank name is reported
  // before an empty match text, and 50 against -20 as a wrong order before a minus sign. "In" and
  // "Contains" fail on the capital letter alone. Vendor 0 with customer 0 counts as naming both,
  // because it matters that they are given, not whether they exist.
  const std::vector<Case> cases = {
      {{{"name", "  "}, {"match_text", ""}}, "Give the rule a name"},
      {{{"match_text", " \t"}}, "Enter the text the bank's description has to contain"},
      {{{"direction", "In"}}, "Direction must be money in, money out, or either"},
      {{{"match_type", "Contains"}}, "Match must be contains, starts with, or is exactly"},
      {{{"amount_min", 50}, {"amount_max", 20}}, "The smallest amount is more than the largest"},
      {{{"amount_min", 50}, {"amount_max", -20}}, "The smallest amount is more than the largest"},
      {{{"amount_min", -5}}, "Amounts are sizes \u2014 enter them without a minus; the direction says which way"},
      {{{"vendor_id", 0}, {"customer_id", 0}}, "Name either a vendor or a customer, not both"},
      {{{"category_account_id", account_id(*db, "1020")}},
       "A rule categorizes to an income, expense or other account, not a bank account. Transfers are categorized "
       "from the line itself."},
      {{{"category_account_id", 0}}, "Choose the account the rule categorizes to"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refused("save_bank_rule", {{"rule", rule(c.extra)}}), "Validation error: " + c.message);
  }
  // No refused request may leave a rule behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_rules"), 0);
  // A request with an id is an update, so the id has to exist; everything else in this one is
  // valid.
  EXPECT_EQ(refused("save_bank_rule", {{"rule", rule({{"id", 77}})}}), "Not found: Bank rule 77 not found");
}

TEST_F(RulesTest, SavingTrimsAndUpdates) {
  // Blanks around the texts are cut off when saving, and a payee of nothing but blanks is stored
  // as null.
  const auto id = save({{"name", "  Rent  "},
                        {"match_text", " landlord llc "},
                        {"payee", "   "},
                        {"memo", " monthly "},
                        {"direction", "any"},
                        {"match_type", "equals"}});
  auto listed = ok("get_bank_rules");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "Rent");
  EXPECT_EQ(listed[0]["match_text"], "landlord llc");
  EXPECT_TRUE(listed[0]["payee"].is_null());
  EXPECT_EQ(listed[0]["memo"], "monthly");
  // No priority was sent, so this is the default.
  EXPECT_EQ(listed[0]["priority"], 100);
  EXPECT_EQ(listed[0]["category_account_name"], "6200 - Rent Expense");
  // The count is set directly in the table so that the update below, which sends 0, would show if
  // it overwrote it. Only a rule run may move this number.
  exec_sql(*db, "UPDATE bank_rules SET times_applied = 4");
  EXPECT_EQ(ok("save_bank_rule", {{"rule", rule({{"id", id}, {"name", "Office rent"}, {"times_applied", 0}})}}), id);
  listed = ok("get_bank_rules");
  EXPECT_EQ(listed[0]["name"], "Office rent");
  EXPECT_EQ(listed[0]["times_applied"], 4);
  EXPECT_EQ(count("SELECT updated_at IS NOT NULL FROM bank_rules WHERE id = ?1", id), 1);
}

TEST_F(RulesTest, ListingNamesTheParty) {
  const auto blank_vendor = vendor("");
  const auto person = customer(std::nullopt, std::string("Ada"), std::string("Lovelace"));
  const auto firm = customer(std::string(" Widgets "), std::nullopt, std::nullopt);
  // The party comes from the vendor if there is one, then the customer, then the payee. The vendor
  // here has an empty name, and the listing shows that empty name rather than falling back to
  // "unused".
  save({{"name", "a"}, {"vendor_id", blank_vendor}, {"payee", "unused"}});
  save({{"name", "b"}, {"customer_id", person}});
  save({{"name", "c"}, {"customer_id", firm}});
  save({{"name", "d"}, {"payee", "Corner Shop"}});
  save({{"name", "e"}, {"bank_account_id", checking}});
  std::vector<json> parties;
  // The five rules have the same priority and were saved in order of name, so the replies can be
  // compared by position.
  for (const auto& r : ok("get_bank_rules")) parties.push_back(r["party_name"]);
  EXPECT_EQ(json(parties), json::parse(R"(["", "Ada Lovelace", "Widgets", "Corner Shop", null])"));
  EXPECT_EQ(ok("get_bank_rules")[4]["bank_account_name"], "Operating");
}

TEST_F(RulesTest, MatchingTable) {
  models::BankRule out_rule;
  out_rule.direction = "out";
  out_rule.match_text = "  SOFTWARE  ";
  out_rule.amount_min = 20;
  out_rule.amount_max = 60;
  // Each rule below is a copy with one thing changed, so the order of these statements matters:
  // the direction and the amount limits have to be lifted here before `equals` is copied on.
  models::BankRule equals = out_rule;
  equals.direction = "any";
  equals.match_type = "equals";
  equals.amount_min = equals.amount_max = std::nullopt;
  equals.match_text = "Coffee Bar";
  models::BankRule starts = equals;
  starts.match_type = "starts_with";
  models::BankRule scoped = equals;
  scoped.bank_account_id = 2;
  models::BankRule inactive = equals;
  inactive.is_active = false;
  models::BankRule accents = equals;
  // Accented capitals only match their small forms if lower-casing goes beyond ASCII.
  accents.match_text = "CAFÉ ÉTOILE";
  struct Case {
    const char* name;
    // Points at the rules declared above, which outlive the table.
    const models::BankRule* rule;
    std::int64_t account;
    std::string description;
    double amount;
    bool fits;
  };
  // The limits 20 and 60 apply to the size of the amount, with half a cent of tolerance: -60.004
  // still fits, -60.006 does not, and -19.994 is 0.006 short of 20. An amount of 0 fails a rule
  // for money out but passes one for either direction.
  const std::vector<Case> cases = {
      {"contains, small letters", &out_rule, 1, "ACH acme software inc", -59.999, true},
      {"within half a cent", &out_rule, 1, "software", -60.004, true},
      {"over by more", &out_rule, 1, "software", -60.006, false},
      {"under the smallest", &out_rule, 1, "software", -19.994, false},
      {"wrong direction", &out_rule, 1, "software", 40, false},
      {"zero is neither in nor out", &out_rule, 1, "software", 0, false},
      {"equals, case and blanks", &equals, 1, "  coffee bar ", 0, true},
      {"equals, with more", &equals, 1, "coffee bar 22", -3, false},
      {"starts with, leading blanks", &starts, 1, "   COFFEE BAR #12", -3, true},
      {"starts with, other words first", &starts, 1, "POS COFFEE BAR", -3, false},
      {"other account", &scoped, 1, "coffee bar", -3, false},
      {"its account", &scoped, 2, "coffee bar", -3, true},
      {"inactive", &inactive, 1, "coffee bar", -3, false},
      {"full lower-casing", &accents, 1, "café étoile", -3, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.rule->matches({1, c.account, c.description, c.amount}), c.fits) << c.name;
}

TEST_F(RulesTest, DeletingClearsTheLinesAndKeepsTheirEntries) {
  const auto id = save({{"auto_post", true}});
  const auto posted = line(checking, "2024-06-01", -900, "LANDLORD");
  run();
  ASSERT_EQ(status_of(posted), "reconciled");
  EXPECT_TRUE(ok("delete_bank_rule", {{"id", id}}).is_null());
  // The line loses its mark, while the entry the rule posted stays in the ledger, found below by
  // the line's id as its source.
  EXPECT_EQ(rule_of(posted), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_rules"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM journal_entries WHERE source_id = ?1", posted), 1);
  // Deleting a rule that is already gone succeeds in the same way.
  EXPECT_TRUE(ok("delete_bank_rule", {{"id", id}}).is_null());
}

TEST_F(RulesTest, NoActiveRulesWritesNothing) {
  const auto l = line(checking, "2024-06-01", -900, "LANDLORD");
  EXPECT_EQ(run(), json::parse(R"({"categorized":0,"suggested":0,"failed":[]})"));
  // This rule would fit the line and post it if it were active.
  save({{"is_active", false}, {"auto_post", true}});
  EXPECT_EQ(run(), json::parse(R"({"categorized":0,"suggested":0,"failed":[]})"));
  EXPECT_EQ(rule_of(l), 0);
  // A version still at 0 shows that the line was not written at all, not even with the values it
  // had.
  EXPECT_EQ(count("SELECT row_version FROM bank_transactions WHERE id = ?1", l), 0);
}

TEST_F(RulesTest, PriorityThenIdDecides) {
  // Saved first and so with the lowest id, yet priority 10 loses to 5: the smaller number goes
  // first, and the id only settles ties.
  const auto later = save({{"name", "later"}, {"priority", 10}, {"category_account_id", account_id(*db, "6300")}});
  const auto first = save({{"name", "first"}, {"priority", 5}, {"auto_post", true}});
  const auto tie = save({{"name", "tie"}, {"priority", 5}, {"auto_post", true}});
  const auto l = line(checking, "2024-06-01", -900, "LANDLORD");
  EXPECT_EQ(run(), json::parse(R"({"categorized":1,"suggested":0,"failed":[]})"));
  EXPECT_EQ(rule_of(l), first);
  // Each part reads account, debit, credit. The 900 paid out is credited to the bank and debited
  // to 6200; the losing rule would have shown 6300.
  EXPECT_EQ(lines_of(*match_of(l)), "1010:0.00:900.00 6200:900.00:0.00");
  EXPECT_EQ(count("SELECT times_applied FROM bank_rules WHERE id = ?1", first), 1);
  // Rules that also fit but came later are not counted as applied.
  EXPECT_EQ(count("SELECT SUM(times_applied) FROM bank_rules WHERE id IN (?1, ?2)", later, tie), 0);
}

TEST_F(RulesTest, ReviewRulesSuggestOnEveryRunAndAutoPostSettles) {
  const auto review = save({{"name", "review"}, {"match_text", "COFFEE"}});
  const auto post = save({{"name", "post"}, {"auto_post", true}, {"memo", "office"}});
  std::vector<std::int64_t> coffee;
  for (int i = 1; i <= 3; ++i) coffee.push_back(line(checking, fmt::format("2024-06-0{}", i), -4.5, "COFFEE BAR"));
  const auto rent_line = line(checking, "2024-06-02", -900, "LANDLORD LLC");
  const auto other = line(checking, "2024-06-02", -12, "UNKNOWN");
  // One rent line is posted and three coffee lines are suggested; the line no rule fits appears in
  // neither count.
  EXPECT_EQ(run(), json::parse(R"({"categorized":1,"suggested":3,"failed":[]})"));
  // Suggested lines stay unreconciled and are suggested again, while the posted one is settled and
  // no longer picked up.
  EXPECT_EQ(run(), json::parse(R"({"categorized":0,"suggested":3,"failed":[]})"));
  for (auto id : coffee) {
    EXPECT_EQ(status_of(id), "unreconciled");
    EXPECT_EQ(rule_of(id), review);
  }
  // A suggestion does not count as an application, however often it is repeated.
  EXPECT_EQ(count("SELECT times_applied FROM bank_rules WHERE id = ?1", review), 0);
  EXPECT_EQ(count("SELECT times_applied FROM bank_rules WHERE id = ?1", post), 1);
  EXPECT_EQ(status_of(rent_line), "reconciled");
  // Without a vendor, customer or payee, the entry takes the bank's description, with the rule's
  // memo in brackets.
  EXPECT_EQ(description_of(*match_of(rent_line)), "LANDLORD LLC (office)");
  EXPECT_EQ(rule_of(other), 0);
}

TEST_F(RulesTest, FailedPostingsAreListedAndTheRunGoesOn) {
  const auto acme = vendor("Acme");
  save({{"name", "any size"}, {"match_text", "FEE"}, {"auto_post", true}, {"vendor_id", acme}, {"payee", "Someone"}});
  const auto zero = line(checking, "2024-06-02", 0, "FEE REVERSAL");
  const auto fee = line(checking, "2024-06-03", -2.5, "FEE");
  // Closes the books through the end of May, so the line of 30 May below cannot be posted.
  close_books("2024-05-31");
  const auto closed = line(checking, "2024-05-30", -1, "FEE");
  const auto reply = run();
  EXPECT_EQ(reply["categorized"], 1);
  // Failures are listed by the date of the line: 30 May comes before 2 June although its line was
  // added last.
  ASSERT_EQ(reply["failed"].size(), 2u) << reply.dump();
  EXPECT_EQ(reply["failed"][0].get<std::string>().substr(0, 15), "2024-05-30 FEE:");
  EXPECT_EQ(reply["failed"][1], "2024-06-02 FEE REVERSAL: Validation error: This transaction has no amount to categorize.");
  // A failed posting still leaves the rule's mark on the line.
  EXPECT_EQ(rule_of(zero), rule_of(fee));
  EXPECT_EQ(status_of(zero), "unreconciled");
  EXPECT_EQ(status_of(closed), "unreconciled");
  // With a vendor the rule's payee is not passed: the vendor names the entry.
  EXPECT_EQ(description_of(*match_of(fee)), "Acme \u2014 FEE");
}

// Everything a run writes, compared with tests/data/rule_run_rows.txt, recorded when each posting
// was a transaction of its own: review marks, postings with a vendor, a customer, a payee and a
// memo, money in and out, failures in a closed period and for no amount, and a second run.
TEST_F(RulesTest, ARunWritesTheRowsItAlwaysHas) {
  const auto acme = vendor("Acme");
  const auto client = customer("Client Co", std::nullopt, std::nullopt);
  const auto sales = account_id(*db, "4000");
  save({{"name", "review"}, {"match_text", "CAFE"}});
  save({{"name", "rent"}, {"auto_post", true}, {"memo", "office"}, {"payee", "Landlord"}});
  // Priority 5 puts this rule ahead of the others, which have the default of 100.
  save({{"name", "fees"}, {"match_text", "FEE"}, {"auto_post", true}, {"vendor_id", acme}, {"priority", 5}});
  save({{"name", "deposits"}, {"match_text", "DEPOSIT"}, {"auto_post", true}, {"customer_id", client},
        {"category_account_id", sales}, {"direction", "in"}});
  // Amounts of -4.50, -9.00 and -13.50, all for the review rule, so none of them is posted.
  for (int i = 1; i <= 3; ++i) line(checking, fmt::format("2024-06-0{}", i), -4.5 * i, "CAFE BAR");
  line(checking, "2024-06-02", -900, "LANDLORD LLC");
  line(checking, "2024-06-03", -2.55, "MONTHLY FEE");
  line(checking, "2024-06-04", 1234.56, "MOBILE DEPOSIT");
  // Fits the fee rule but has no amount, so it ends up among the failures, as does the line in the
  // closed period below.
  line(checking, "2024-06-05", 0, "FEE REVERSAL");
  line(checking, "2024-06-06", -17.1, "UNKNOWN");
  close_books("2024-05-31");
  line(checking, "2024-05-30", -1, "FEE");
  // Both replies go into the compared text, so the recording also fixes what a second run reports
  // when only suggestions and failures are left.
  std::string got = run().dump() + "\n";
  got += run().dump() + "\n";
  // The rows are sorted by id so that the text comes out in the same order each time. The columns
  // named last are left out of the comparison.
  got += "lines\n" + rows_as_text(*db, "SELECT * FROM bank_transactions ORDER BY id", {"reconciled_at"});
  got += "entries\n" + rows_as_text(*db, "SELECT * FROM journal_entries ORDER BY id", {"entry_number"});
  got += "entry lines\n" + rows_as_text(*db, "SELECT * FROM journal_entry_lines ORDER BY id");
  got += "rules\n" + rows_as_text(*db, "SELECT id, times_applied FROM bank_rules ORDER BY id");
  got += "balances\n" + rows_as_text(*db, "SELECT id, current_balance FROM accounts WHERE "
                                          "current_balance != 0 ORDER BY id");
  expect_recorded("rule_run_rows.txt", got);
}

TEST_F(RulesTest, ARunForOneAccountLeavesTheOthers) {
  const auto savings = bank_account("Reserve", "1020");
  save();
  const auto here = line(checking, "2024-06-01", -900, "LANDLORD");
  const auto there = line(savings, "2024-06-01", -900, "LANDLORD");
  EXPECT_EQ(run(checking)["suggested"], 1);
  EXPECT_NE(rule_of(here), 0);
  EXPECT_EQ(rule_of(there), 0);
  // The line in checking was only suggested before, so it counts again together with the one in
  // savings.
  EXPECT_EQ(run()["suggested"], 2);
}

}  // namespace
}  // namespace velquorn::test
