// The category offered when a line is opened: from the first fitting rule, else from the latest
// reconciled two-line entry of a line with the same description, else nothing.
#include "bank_matching/bank_fixture.h"

namespace velquorn::test {
namespace {

// Asks for the category of one bank line and compares the whole reply, including the fields that
// have to be null. history() builds the past the search looks at by creating a line and
// categorizing it through the real command, while rules are saved directly in the test that needs
// them. The savings account serves only as the other side of a transfer. Rules are tried before
// history, so the history test saves none.
class SuggestionTest : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    checking = bank_account("Operating", "1010");
    savings = bank_account("Reserve", "1020");
  }
  json suggest(std::int64_t id) { return ok("suggest_bank_category", {{"transactionId", id}}); }
  // A reconciled line categorized to the account with that number (a split when `split_with`).
  std::int64_t history(std::string_view date, std::string_view description, std::string_view number,
                       std::optional<std::int64_t> customer_id = std::nullopt) {
    const auto id = line(checking, date, -10, description);
    json r = {{"bank_transaction_id", id}, {"category_account_id", account_id(*db, number)}};
    if (customer_id) r["customer_id"] = *customer_id;
    // Categorizing to a single account posts the entry and reconciles the line, which is what
    // makes it count as history.
    ok("categorize_bank_transaction", {{"request", r}});
    return id;
  }
  std::int64_t checking = 0, savings = 0;
};

TEST_F(SuggestionTest, FromTheFirstFittingActiveRule) {
  const auto acme = vendor("Acme");
  // With priority 1 this rule would win if it were active, so the answer below shows that inactive
  // rules are passed over.
  ok("save_bank_rule", {{"rule", {{"name", "off"}, {"match_text", "SHOP"}, {"is_active", false}, {"priority", 1},
                                  {"category_account_id", account_id(*db, "6300")}}}});
  const auto rule = ok("save_bank_rule", {{"rule", {{"name", "Supplies"}, {"match_text", "SHOP"}, {"priority", 50},
                                                    {"category_account_id", account_id(*db, "6400")},
                                                    {"vendor_id", acme}, {"payee", "Acme Shop"}, {"memo", "paper"}}}});
  history("2024-06-01", "CORNER SHOP", "6200");  // history would say rent
  const auto id = line(checking, "2024-06-10", -20, "CORNER SHOP");
  const auto s = suggest(id);
  // The whole object is compared, so a field without a value has to be present as null. The rule's
  // payee and memo come along with its category.
  EXPECT_EQ(s, json({{"category_account_id", account_id(*db, "6400")},
                     {"category_account_name", "6400 - Office Supplies"},
                     {"customer_id", nullptr},
                     {"vendor_id", acme},
                     {"rule_id", rule},
                     {"rule_name", "Supplies"},
                     {"payee", "Acme Shop"},
                     {"memo", "paper"},
                     {"class_id", nullptr}}));
}

TEST_F(SuggestionTest, FromHistory) {
  const auto buyer = customer(std::string("Buyer"), std::nullopt, std::nullopt);
  // Written in small letters: descriptions are compared without regard to case. This older entry
  // is the runner-up that the last check falls back on.
  history("2024-05-01", "monthly fee", "6300");
  const auto newest = history("2024-07-01", "MONTHLY FEE", "6200", buyer);  // later than the line itself
  // Ignored: a line only matched, a split, a transfer, another description.
  const auto matched_only = line(checking, "2024-08-01", -10, "MONTHLY FEE");
  ok("match_bank_transaction",
     {{"transactionId", matched_only}, {"journalEntryId", entry("2024-08-01", "6400", "1010", 10)}});
  // Both halves go to the same account, so a split is passed over even when only one category is
  // involved.
  const auto split = line(checking, "2024-08-02", -10, "Monthly Fee");
  ok("categorize_bank_transaction",
     {{"request", {{"bank_transaction_id", split},
                   {"splits", json::array({{{"account_id", account_id(*db, "6400")}, {"amount", 5}},
                                           {{"account_id", account_id(*db, "6400")}, {"amount", 5}}})}}}});
  // The other side of a transfer is a bank account, which is no category to offer.
  const auto moved = line(checking, "2024-08-03", -10, "MONTHLY FEE");
  ok("categorize_bank_transfer", {{"request", {{"bank_transaction_id", moved}, {"other_bank_account_id", savings}}}});
  // The whole description has to be equal; a shared beginning is not enough.
  history("2024-08-04", "MONTHLY FEE 2", "6400");

  const auto id = line(checking, "2024-06-10", -10, "Monthly Fee");
  // The July entry beats the May one and brings its customer along. From history the account name
  // comes without its number, unlike the "6400 - Office Supplies" of a rule.
  EXPECT_EQ(suggest(id), json({{"category_account_id", account_id(*db, "6200")},
                               {"category_account_name", "Rent Expense"},
                               {"customer_id", buyer},
                               {"vendor_id", nullptr},
                               {"rule_id", nullptr},
                               {"rule_name", nullptr},
                               {"payee", nullptr},
                               {"memo", nullptr},
                               {"class_id", nullptr}}));
  // Never the line itself.
  EXPECT_EQ(suggest(newest)["category_account_id"], account_id(*db, "6300"));
}

TEST_F(SuggestionTest, NothingToOfferAndUnknownLines) {
  const auto id = line(checking, "2024-06-10", -10, "NEVER SEEN");
  // Nothing to offer is a null reply, whereas an unknown line is an error.
  EXPECT_TRUE(suggest(id).is_null());
  EXPECT_EQ(refused("suggest_bank_category", {{"transactionId", 606}}), "Not found: bank transaction 606 not found");
}

}  // namespace
}  // namespace velquorn::test
