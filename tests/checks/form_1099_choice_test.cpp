// The 1099 commands the page calls: saving what counts (and what is refused without a trace),
// the accounts the choice is made from, the year's default threshold and the eligible vendors.
#include <fmt/format.h>

#include <vector>

#include "checks/checks_fixture.h"
#include "company/company_test_support.h"

namespace velquorn::test {
namespace {

class Form1099Choice : public ChecksTest {
 protected:
  void SetUp() override {
    // The base goes first: bank_account runs a command, which needs the table that
    // ChecksTest::SetUp fills.
    ChecksTest::SetUp();
    bank = bank_account("Operating");
  }
  // Only builds the arguments; the test hands them to ok or to refused, depending on the outcome
  // it expects.
  json save(std::string_view counts, std::vector<std::int64_t> ids) {
    return json{{"settings", {{"counts", counts}, {"account_ids", ids}}}};
  }
  // The stored choice as one text, for "nothing changed" checks.
  std::string stored() {
    // Gives the mode, a colon and the ids in rising order, such as "selected:4,9", or "-:" when
    // nothing has been saved. Sorting in the inner query keeps the text independent of the order
    // in which rows were written.
    return text("SELECT (SELECT COALESCE(MAX(counts), '-') FROM form_1099_settings) || ':' ||"
                " COALESCE((SELECT group_concat(account_id) FROM (SELECT account_id FROM form_1099_accounts"
                " ORDER BY account_id)), '')")
        .value_or("?");
  }
  // The pointer leads into the reply, so the caller has to keep the reply in a variable while
  // using it. It is null when the account is not listed.
  static const json* listed(const json& reply, std::int64_t account) {
    for (const auto& a : reply["accounts"])
      if (a["account_id"] == account) return &a;
    return nullptr;
  }
  std::int64_t bank = 0;
};

TEST_F(Form1099Choice, SavingKeepsEachAccountOnceAndRepliesAsStored) {
  const auto a = ledger("6400"), b = ledger("5000");
  // The ids need not follow the account numbers, so the expected order is worked out here.
  const auto low = std::min(a, b), high = std::max(a, b);
  struct Case {
    const char* counts;
    std::vector<std::int64_t> given;
  };
  // The first case gives high twice and out of order, and expects {low, high}. The second shows
  // that "all" keeps its list of accounts too.
  for (const Case& c : {Case{"selected", {high, low, high}}, Case{"all", {high, low}}}) {
    SCOPED_TRACE(c.counts);
    const json reply = ok("save_1099_settings", save(c.counts, c.given));
    // The inner parentheses keep the commas between the braces from being read as further macro
    // arguments.
    EXPECT_EQ(reply, (json{{"counts", c.counts}, {"account_ids", {low, high}}}));
    EXPECT_EQ(stored(), fmt::format("{}:{},{}", c.counts, low, high));
  }
  // Without the key the list is empty, which "all" takes.
  EXPECT_EQ(ok("save_1099_settings", {{"settings", {{"counts", "all"}}}}),
            (json{{"counts", "all"}, {"account_ids", json::array()}}));
}

TEST_F(Form1099Choice, ARefusedSaveLeavesTheEarlierChoice) {
  const auto a = ledger("6400");
  ok("save_1099_settings", save("selected", {a}));
  const std::string before = stored();
  // An id 100 past the highest one cannot belong to an account.
  const std::int64_t missing = integer("SELECT MAX(id) + 100 FROM accounts");
  struct Case {
    json args;
    std::string refusal;
  };
  // The first case shows that the mode is matched by case. An empty refusal marks the case whose
  // message is checked only for the phrase about the missing field.
  const Case cases[] = {
      {save("ALL", {a}), "Validation error: Unknown 1099 setting 'ALL'."},
      {save("selected", {}),
       "Validation error: Choose at least one account to count, or count everything paid to 1099 vendors."},
      {save("selected", {a, missing}), fmt::format("Not found: account {} not found", missing)},
      {json{{"settings", {{"account_ids", {a}}}}}, ""},  // counts is required
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const std::string got = refused("save_1099_settings", c.args);
    if (!c.refusal.empty()) EXPECT_EQ(got, c.refusal);
    else EXPECT_NE(got.find("missing field `counts`"), std::string::npos) << got;
    // Compared after each refusal, so a case that changed the choice is named by its own trace.
    EXPECT_EQ(stored(), before);
  }
}

TEST_F(Form1099Choice, AnAccountantsCopyRefusesTheSave) {
  mark_as_accountant_copy(*db);
  EXPECT_EQ(refused("save_1099_settings", save("all", {ledger("6400")})), kCopyRefusal);
  // Nothing was saved before the refusal, so both tables have to be empty, not merely unchanged.
  EXPECT_EQ(count("form_1099_settings"), 0);
  EXPECT_EQ(count("form_1099_accounts"), 0);
}

TEST_F(Form1099Choice, TheAccountsListShowsPaidActiveExpenseAndChosenAccounts) {
  // 6991 gets a payment below and 6992 none, though both are inactive; 1991 is active but not an
  // expense account. Each stands for a different reason to be listed or left out.
  exec("INSERT INTO accounts (account_number, name, account_type_id, is_active) VALUES"
       " ('6991', 'Old crews', 15, 0), ('6992', 'Old tools', 15, 0), ('1991', 'Deposits held', 2, 1)");
  const auto paid_inactive = ledger("6991"), idle_inactive = ledger("6992"), asset = ledger("1991");
  const auto crew = vendor("Crew Co");
  register_check(bank, crew, "2025-04-01", 700, "6991");
  register_check(bank, crew, "2025-04-02", 300, "6400");
  register_check(bank, crew, "2024-04-02", 999, "6400");  // another year

  json fresh = ok("get_1099_accounts", {{"taxYear", 2025}});
  EXPECT_EQ(fresh["tax_year"], 2025);
  EXPECT_EQ(fresh["counts"], "all");
  // Counted from the database, so the check holds whatever expense accounts the chart starts with.
  const std::int64_t active_expense = integer(
      "SELECT COUNT(*) FROM accounts a JOIN account_types t ON t.id = a.account_type_id"
      " WHERE t.category = 'expense' AND a.is_active = 1");
  // every active expense account, plus the inactive one paid through
  EXPECT_EQ(static_cast<std::int64_t>(fresh["accounts"].size()), active_expense + 1);
  ASSERT_NE(listed(fresh, paid_inactive), nullptr);
  EXPECT_EQ((*listed(fresh, paid_inactive))["paid"], 700.0);
  // The 999 paid through the same account in 2024 must not be added to the 300.
  EXPECT_EQ((*listed(fresh, ledger("6400")))["paid"], 300.0);
  EXPECT_EQ((*listed(fresh, ledger("5000")))["paid"], 0.0);
  EXPECT_EQ(listed(fresh, idle_inactive), nullptr);
  EXPECT_EQ(listed(fresh, asset), nullptr);
  // A strict comparison of neighbours proves the order by account number and also rules out an
  // account listed twice.
  for (std::size_t i = 1; i < fresh["accounts"].size(); ++i)
    EXPECT_LT(fresh["accounts"][i - 1]["account_number"].get<std::string>(),
              fresh["accounts"][i]["account_number"].get<std::string>());

  // A chosen account is listed whatever it is, and marked.
  ok("save_1099_settings", save("selected", {asset, idle_inactive}));
  json chosen = ok("get_1099_accounts", {{"taxYear", 2025}});
  EXPECT_EQ(chosen["counts"], "selected");
  ASSERT_NE(listed(chosen, asset), nullptr);
  EXPECT_EQ((*listed(chosen, asset))["selected"], true);
  EXPECT_EQ((*listed(chosen, idle_inactive))["selected"], true);
  // 6400 stays in the list although it is not chosen; choosing accounts marks rows and does not
  // narrow the list.
  EXPECT_EQ((*listed(chosen, ledger("6400")))["selected"], false);
}

TEST_F(Form1099Choice, TheReportTakesTheYearsDefaultThresholdUnlessGiven) {
  const auto big = vendor("Big Build"), mid = vendor("Mid Works"), idle = vendor("Idle Inc");
  // Both years get the same payments, 2000 and 600, so a difference between their default reports
  // can come only from the threshold.
  for (const int year : {2025, 2026}) {
    register_check(bank, big, fmt::format("{}-03-01", year), 2000);
    register_check(bank, mid, fmt::format("{}-03-01", year), 600);
  }
  struct Case {
    int year;
    std::optional<double> threshold;
    double used;
    std::vector<std::string> vendors;
  };
  // In 2025 the default of 600 lets in Mid Works at exactly 600, while in 2026 the default of 2000
  // leaves only Big Build. A given 0 is a real threshold, not a missing one, and brings in Idle
  // Inc, which was paid nothing. At 600.01 Mid Works falls a cent short.
  const Case cases[] = {
      {2025, std::nullopt, 600, {"Big Build", "Mid Works"}},
      {2026, std::nullopt, 2000, {"Big Build"}},
      {2026, 0, 0, {"Big Build", "Idle Inc", "Mid Works"}},
      {2026, 600.01, 600.01, {"Big Build"}},
  };
  for (const auto& c : cases) {
    // In the trace, −1 means that no threshold was given.
    SCOPED_TRACE(fmt::format("{} {}", c.year, c.threshold.value_or(-1)));
    json args = {{"taxYear", c.year}};
    // The key is left out altogether when there is no threshold, so the command has to apply the
    // default itself.
    if (c.threshold) args["threshold"] = *c.threshold;
    const json r = ok("get_1099_report", args);
    EXPECT_EQ(r["threshold"], c.used);
    // Counts the eligible vendors before the threshold is applied, so it is 3 in each case.
    EXPECT_EQ(r["total_vendors"], 3);
    std::vector<std::string> names;
    for (const auto& v : r["vendors"]) names.push_back(v["company_name"]);
    EXPECT_EQ(names, c.vendors);
  }
  (void)idle;
}

TEST_F(Form1099Choice, EligibleVendorsIncludeInactiveOnesWithTheirOpenBalance) {
  const auto gone = vendor("Gone Gardens", {{"is_active", false}});
  vendor("Plain Parts", {{"is_1099_eligible", false}});
  const auto open_bill = bill(gone, {{"6400", 800}});
  bill(gone, {{"6400", 50}});
  // Paying 300 of the 800 bill leaves 500 open, and the untouched bill of 50 makes the expected
  // balance 550.
  pay_bills({{{"bill_id", open_bill}, {"amount", 300}}}, "2025-03-05",
            {{"bank_account_id", bank}, {"first_check_number", "701"}});
  const json list = ok("get_1099_eligible_vendors");
  // Only one row: Plain Parts is active but not eligible, and being inactive does not drop Gone
  // Gardens.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["company_name"], "Gone Gardens");
  EXPECT_EQ(list[0]["is_active"], false);
  EXPECT_EQ(list[0]["balance_due"], 550.0);
}

}  // namespace
}  // namespace velquorn::test
