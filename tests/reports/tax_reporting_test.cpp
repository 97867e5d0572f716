// Filing accounts under the lines of a tax return and the tax summary built on it: the proposal
// rule, what a stored line may be, taking every proposal at once, and the summary's signs,
// rounding and thresholds on small hand-made books.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "commands/reports/report_commands.h"
#include "company/company_test_support.h"
#include "services/reports/tax_line_service.h"
#include "support/books_invariants.h"
#include "support/command_fixture.h"
#include "support/report_fixture.h"

namespace velquorn::test {
namespace {

// Runs the tax line commands against a small company's books, and checks both the replies and the
// rows they leave behind. The fixture registers the report commands, and its helpers add accounts,
// post balanced entries, file an account under a line and read back what was stored. Two tests
// need no books and put account types and names straight to the proposal rule. The others follow
// the order of use: pick the return, store or accept lines, then ask for the summary. The last
// test ties the summary to the profit and loss, so a change to signs or rounding in either one
// shows up there.
class TaxReporting : public CommandDbTest {
 protected:
  // The base set-up comes first because it provides db. The commands are registered before the
  // table is frozen, and the tests reach them by name.
  void SetUp() override {
    CommandDbTest::SetUp();
    ASSERT_TRUE(db);
    register_report_commands(table);
    table.freeze();
  }
  // Finds the new account's id again by its number, so each caller needs a number the books don't
  // already use. The name goes into the SQL between plain quotes, so one with an apostrophe would
  // break the statement.
  std::int64_t add_account(std::string_view number, std::string_view name, int type) {
    exec(fmt::format("INSERT INTO accounts (account_number, name, account_type_id) VALUES ('{}', '{}', {})",
                     number, name, type));
    return account(number);
  }
  // One entry on the date: the account's debit and credit, the difference on Cash. Written as
  // plain rows so that amounts finer than a cent reach the books, which count each line in whole
  // cents (half a cent up, less down).
  void activity(std::int64_t account_id, std::string_view date, double debit, double credit) {
    // The counter gives each entry of a test its own number, TX-1, TX-2 and so on.
    exec(fmt::format("INSERT INTO journal_entries (entry_number, entry_date, is_posted) VALUES ('TX-{}', '{}', 1)",
                     ++entries_, date));
    const auto entry = integer("SELECT MAX(id) FROM journal_entries");
    // The second row swaps the two amounts, so the entry balances whatever is passed: a debit of
    // 50 and a credit of 1000 on the account put a debit of 1000 and a credit of 50 on Cash.
    exec(fmt::format("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount)"
                     " VALUES ({0}, {1}, {2}, {3}), ({0}, {4}, {3}, {2})",
                     entry, account_id, debit, credit, account("1000")));
    // The rows above went straight into the tables, so this has to run before a report reads them.
    rebalance_after_hand_edits(*db);
  }
  // The line is JSON rather than text so that a caller can pass null, which takes the stored line
  // away.
  void file(std::int64_t account_id, std::string_view form, json line) {
    ok("set_account_tax_line", {{"accountId", account_id}, {"form", form}, {"line", std::move(line)}});
  }
  // Reads the table itself, not a command's reply, so a refused call can be shown to have left the
  // row alone. Empty when the account has no line on that return.
  std::optional<std::string> stored(std::int64_t account_id, std::string_view form) {
    return query_text(*db, fmt::format("SELECT line FROM account_tax_lines WHERE account_id = ?1 AND form = '{}'", form),
                      account_id);
  }
  // Gives JSON null when the account isn't in the list, which lets a test tell a missing account
  // from one that is listed with no line.
  json mapping(std::string_view form, std::int64_t account_id) {
    for (const auto& m : ok("get_tax_line_mappings", {{"form", form}}))
      if (m["account_id"] == account_id) return m;
    return nullptr;
  }
  int entries_ = 0;
};

// The proposal depends on the return, the type and the name alone, so this needs no database. Many
// rows come in pairs that differ in one of the three, to pin which rule wins: "Mortgage Interest"
// goes to 16a and "Loan Interest" to 16b, so the mortgage word must be tried before the interest
// word.
TEST(TaxLineSuggestion, FollowsTheAccountsTypeAndName) {
  struct Case {
    const char* form;
    int type;
    const char* name;
    // Empty means no proposal at all, which is not the same as the catch-all line that "Sundries"
    // gets.
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"990", 12, "Donations", "8"},
      {"schedule_c", 12, "Donations", "1"},
      {"schedule_c", 12, "Sales Discounts", "2"},
      {"1120", 12, "Sales Discounts", "1b"},
      {"990", 12, "Sales Discounts", "9"},
      {"1120s", 13, "Gain on Sale of Equipment", "4"},
      {"1065", 13, "Interest Earned", "7"},
      {"990", 13, "Grant Income", "8"},
      {"1120", 13, "Misc Income", "10"},
      {"990", 14, "Anything at all", "17"},
      {"schedule_c", 15, "Vehicle Lease", "20a"},
      {"schedule_c", 15, "Vehicle Fuel", "9"},
      {"schedule_c", 15, "Company Car Wash", "9"},  // "car " with its space
      {"schedule_c", 15, "Scarf Allowance", "27a"},  // "car" without one is no car
      {"schedule_c", 15, "Office Rent", "18"},
      {"schedule_c", 15, "Mortgage Interest", "16a"},
      {"schedule_c", 15, "Loan Interest", "16b"},
      {"schedule_c", 16, "Payroll Taxes", "23"},
      {"1120", 16, "Payroll Taxes", "17"},
      {"schedule_c", 15, "Freight cost of goods", "4"},
      {"schedule_c", 15, "Sundries", "27a"},
      {"1120s", 15, "Sundries", "20"},
      {"1065", 15, "Sundries", "21"},
      {"1120", 15, "Sundries", "26"},
      {"990", 15, "Sundries", "17"},
      {"schedule_c", 15, "ADVERTISING", "8"},
      {"schedule_c", 15, "ÉQUIPEMENT RENT", "20b"},  // lower-cased in full, then "rent"
      {"990", 15, "Fundraising Events", "16a"},
      {"schedule_c", 5, "Prepaid Insurance", std::nullopt},  // not an income or expense type
      {"schedule_c", 5, "Purchase Discounts", "4"},           // the cost-of-goods words first
      {"1040", 15, "Advertising", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.form, c.type, c.name));
    EXPECT_EQ(tax_line_service::suggest_tax_line(c.form, c.type, c.name), c.expected);
  }
}

// A proposal outside its return would do silent harm: the summary drops an account filed under a
// code it doesn't know, without even listing it as unmapped. Five returns, five types and 32 names
// make 800 proposals to look up.
TEST(TaxLineSuggestion, EveryProposalIsALineOfItsReturn) {
  // Words chosen to reach many different rules; add one here when a rule gains a new word.
  const char* names[] = {"officer pay", "guaranteed payments", "wages", "payroll tax", "health insurance",
                         "401k", "marketing", "truck", "commission", "subcontractor", "amortization",
                         "insurance", "mortgage", "interest", "legal", "office", "equipment lease", "lease",
                         "repair", "supplies", "license", "travel", "meals", "internet", "bad debt",
                         "grant", "fundraiser", "other", "returns", "donation", "gain", "tithe"};
  for (const char* form : {"schedule_c", "1120s", "1065", "1120", "990"}) {
    auto described = tax_line_service::describe_tax_form(form);
    ASSERT_TRUE(described);
    // Types 12 to 16 are the ones that must get a proposal whatever the name, so an empty result
    // is a failure here, not a skip.
    for (int type = 12; type <= 16; ++type)
      for (const char* name : names) {
        const auto code = tax_line_service::suggest_tax_line(form, type, name);
        ASSERT_TRUE(code) << form << " " << type << " " << name;
        EXPECT_NE(described->line(*code), nullptr) << form << " " << type << " " << name << " -> " << *code;
      }
  }
}

TEST_F(TaxReporting, TheReturnsAndTheDefaultForTheCompany) {
  struct Case {
    const char* entity_type;
    const char* form;
    const char* name;
    // Counts the closing "none" line too.
    std::size_t lines;
  };
  const Case cases[] = {
      {"llc_s_corp", "1120s", "Form 1120-S", 18}, {"c_corp", "1120", "Form 1120", 20},
      {"partnership", "1065", "Form 1065", 17},   {"nonprofit", "990", "Form 990", 9},
      {"llc", "schedule_c", "Schedule C (Form 1040)", 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity_type);
    exec(fmt::format("UPDATE company_settings SET entity_type = '{}'", c.entity_type));
    // A null form asks for the company's own return, chosen by its entity type.
    const json form = ok("get_tax_form", {{"form", nullptr}});
    EXPECT_EQ(form["form"], c.form);
    EXPECT_EQ(form["name"], c.name);
    ASSERT_EQ(form["lines"].size(), c.lines);
    // "none" is a line like the others, of the deduction kind, and that kind sets the sign of its
    // amount in the summary even though it counts toward no total.
    EXPECT_EQ(form["lines"].back(), (json{{"code", "none"}, {"label", "Not on the return"}, {"kind", "deduction"}}));
    EXPECT_EQ(ok("get_tax_form", {{"form", c.form}}), form);
  }
  // With no settings row there is no entity type to go by, and the default falls back to Schedule
  // C. This call also leaves the form out altogether, where the ones above pass null.
  exec("DELETE FROM company_settings");
  EXPECT_EQ(ok("get_tax_form")["form"], "schedule_c");
  // Only a null or absent form picks the default. A key that is given must match exactly, so
  // "1120S" is refused although "1120s" is a return.
  for (const char* name : {"get_tax_form", "get_tax_line_mappings", "accept_tax_line_suggestions"})
    for (const char* key : {"1120S", "1040", ""})
      EXPECT_EQ(refused(name, {{"form", key}}), fmt::format("Validation error: Unknown tax form: {}", key));
}

TEST_F(TaxReporting, AStoredLineIsTrimmedAndMustBeALineOfTheReturn) {
  const auto ads = account("6400");
  struct Case {
    json line;
    std::optional<std::string> stored;  // after the call
    std::string refusal;
  };
  // The rows run in order on one account, and each starts from what the row before left. " 16a "
  // is stored trimmed; "16A" and "1b" are then refused and 16a stays; "none" replaces it, blank
  // text clears it, and clearing twice is no error.
  const Case cases[] = {
      {" 16a ", "16a", ""},
      {"16A", "16a", "Validation error: 16A isn't a line of this return"},
      {" 1b\t", "16a", "Validation error: 1b isn't a line of this return"},
      {"none", "none", ""},
      {"   ", std::nullopt, ""},
      {"22", "22", ""},
      {nullptr, std::nullopt, ""},
      {nullptr, std::nullopt, ""},  // clearing what isn't there
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.dump());
    json args = {{"accountId", ads}, {"form", "schedule_c"}, {"line", c.line}};
    if (c.refusal.empty()) EXPECT_EQ(ok("set_account_tax_line", args), nullptr);
    else EXPECT_EQ(refused("set_account_tax_line", args), c.refusal);
    // Checked after refusals as well, since a refused line must leave the earlier one in place.
    EXPECT_EQ(stored(ads, "schedule_c"), c.stored);
  }
  // Each return keeps its own line; the list shows no proposal beside a stored line.
  file(ads, "1120", "26");
  file(ads, "schedule_c", "27a");
  EXPECT_EQ(stored(ads, "1120"), "26");
  const json m = mapping("schedule_c", ads);
  EXPECT_EQ(m["line"], "27a");
  EXPECT_EQ(m["suggested"], nullptr);
  // The line stored for Schedule C doesn't count here: on the 1065 the account has no line yet and
  // still gets a proposal.
  const json other = mapping("1065", ads);
  EXPECT_EQ(other["line"], nullptr);
  EXPECT_EQ(other["suggested"], "21");
  // An account that isn't there fails at the foreign key and stores nothing.
  const auto missing = integer("SELECT MAX(id) + 1 FROM accounts");
  EXPECT_NE(refused("set_account_tax_line", {{"accountId", missing}, {"form", "1120"}, {"line", "26"}})
                .find("Validation error"),
            std::string::npos);
  // Deleting an account takes its lines on every return with it.
  const auto gone = add_account("6994", "Gone too", 15);
  // Two returns, so that the count of 0 below shows every row of the account gone and not just
  // one.
  file(gone, "1120", "26");
  file(gone, "990", "17");
  exec(fmt::format("DELETE FROM accounts WHERE id = {}", gone));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM account_tax_lines WHERE account_id = ?1", gone), 0);
}

TEST_F(TaxReporting, TheListHoldsEveryIncomeAndExpenseAccountByNumberAsText) {
  add_account("10000", "Sales of Large Things", 12);
  exec("INSERT INTO accounts (account_number, name, account_type_id, is_active) VALUES ('6995', 'Retired', 15, 0)");
  const json list = ok("get_tax_line_mappings", {{"form", "schedule_c"}});
  // Counted from the account types' categories, apart from the command, so an account the list
  // drops or adds is noticed.
  const auto expected = integer(
      "SELECT COUNT(*) FROM accounts a JOIN account_types t ON t.id = a.account_type_id"
      " WHERE t.category IN ('revenue', 'expense')");
  ASSERT_EQ(static_cast<std::int64_t>(list.size()), expected);
  EXPECT_EQ(list[0]["account_number"], "10000");  // "10000" sorts before "4000"
  EXPECT_EQ(list[0]["category"], "revenue");
  EXPECT_EQ(list[0]["suggested"], "1");
  // Strictly less, so an account listed twice fails as well as one out of order.
  for (std::size_t i = 1; i < list.size(); ++i)
    EXPECT_LT(list[i - 1]["account_number"].get<std::string>(), list[i]["account_number"].get<std::string>());
  // An inactive account stays in the list, as it may still have activity in the year being filed.
  EXPECT_NE(mapping("schedule_c", account("6995")), nullptr);
  EXPECT_EQ(mapping("schedule_c", account("6400")).dump(),
            json({{"account_id", account("6400")}, {"account_number", "6400"}, {"account_name", "Office Supplies"},
                  {"category", "expense"}, {"line", nullptr}, {"suggested", "18"}})
                .dump());
}

TEST_F(TaxReporting, AcceptingFilesEveryProposalOnceAndLeavesStoredLinesAlone) {
  // Filed under 22, while the proposal for this account is 18, so accepting would visibly change
  // it if it touched stored lines.
  file(account("6400"), "schedule_c", "22");
  // Counts the accounts that have a proposal and no stored line, which are the ones accepting
  // should file.
  const auto pending = [&] {
    std::int64_t n = 0;
    for (const auto& m : ok("get_tax_line_mappings", {{"form", "schedule_c"}}))
      if (m["line"].is_null() && !m["suggested"].is_null()) ++n;
    return n;
  };
  const auto before = pending();
  // With nothing pending the checks below would hold without any line being filed.
  ASSERT_GT(before, 0);
  EXPECT_EQ(ok("accept_tax_line_suggestions", {{"form", "schedule_c"}}), before);
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(stored(account("6400"), "schedule_c"), "22");
  EXPECT_EQ(stored(account("6200"), "schedule_c"), "20b");
  EXPECT_EQ(stored(account("6000"), "schedule_c"), "26");
  // The one extra row is the line filed by hand at the start.
  EXPECT_EQ(count("account_tax_lines"), before + 1);
  // A second run finds nothing pending, so it reports 0 and adds no rows.
  EXPECT_EQ(ok("accept_tax_line_suggestions", {{"form", "schedule_c"}}), 0);
  EXPECT_EQ(count("account_tax_lines"), before + 1);
}

TEST_F(TaxReporting, AnAccountantsCopyRefusesEveryWrite) {
  // Filed before the books are marked, because afterwards this call would be refused too.
  file(account("6400"), "1120", "26");
  mark_as_accountant_copy(*db);
  EXPECT_EQ(refused("set_account_tax_line", {{"accountId", account("6200")}, {"form", "1120"}, {"line", "16"}}),
            kCopyRefusal);
  // Clearing a line is a write like any other and is refused the same way.
  EXPECT_EQ(refused("set_account_tax_line", {{"accountId", account("6400")}, {"form", "1120"}, {"line", nullptr}}),
            kCopyRefusal);
  EXPECT_EQ(refused("accept_tax_line_suggestions", {{"form", "1120"}}), kCopyRefusal);
  EXPECT_EQ(count("account_tax_lines"), 1);
  // Reading stays open.
  EXPECT_EQ(ok("get_tax_summary", {{"form", "1120"}, {"startDate", "2025-01-01"}, {"endDate", "2025-12-31"}})["form"],
            "1120");
}

// [code, amount, [[label, amount], ...]]: a line as the cases below compare it.
json line_of(const char* code, double amount, std::initializer_list<std::pair<const char*, double>> accounts) {
  json list = json::array();
  for (const auto& [label, value] : accounts) list.push_back(json::array({label, value}));
  return json::array({code, amount, list});
}
// The shape of the unmapped list. Each pair is built with json::array because nested braces
// holding a text and a value would be read as an object's key and value.
json pairs(std::initializer_list<std::pair<const char*, double>> items) {
  json list = json::array();
  for (const auto& [label, value] : items) list.push_back(json::array({label, value}));
  return list;
}

// Each case has a year of its own, so its accounts' activity is all the summary sees.
struct Posting {
  const char* number;
  const char* name;
  int type;
  // Both may be set: a debit of 50 and a credit of 1000 on a revenue account come to 950.
  double debit, credit;
  std::optional<std::string> line;  // on the case's return
};
struct SummaryCase {
  const char* what;
  const char* form;
  std::vector<Posting> postings;
  json lines;          // [code, amount, [[label, amount], ...]] per line shown
  double income, deductions;
  json unmapped;       // [[label, amount], ...]
};

TEST_F(TaxReporting, TheSummaryFilesEachAccountsSignedAmountUnderItsLine) {
  // On the "none" line, revenue of 500 and fines of 40 give -500 + 40 = -460, which neither total
  // includes. Rounding is per posted line: 0.004 becomes nothing and its account isn't shown,
  // 0.005 becomes 0.01, and 10.004 with 10.006 gives 10.00 + 10.01 = 20.01.
  const SummaryCase cases[] = {
      {"revenue on an income line", "schedule_c", {{"4901", "Consulting", 12, 50, 1000, "1"}},
       json::array({line_of("1", 950.0, {{"4901 Consulting", 950.0}})}), 950, 0, json::array()},
      {"contra revenue lowers income", "1120", {{"4902", "Sales Returns", 12, 300, 100, "1b"}},
       json::array({line_of("1b", -200.0, {{"4902 Sales Returns", -200.0}})}), -200, 0, json::array()},
      {"an expense on an income line is negated", "schedule_c", {{"6901", "Chargebacks", 15, 80, 0, "2"}},
       json::array({line_of("2", -80.0, {{"6901 Chargebacks", -80.0}})}), -80, 0, json::array()},
      {"revenue on a deduction line is negated", "schedule_c",
       {{"4903", "Scrap Sales", 12, 0, 70, "4"}, {"6902", "Purchases", 14, 500, 0, "4"}},
       json::array({line_of("4", 430.0, {{"4903 Scrap Sales", -70.0}, {"6902 Purchases", 500.0}})}), 0, 430,
       json::array()},
      {"the none line counts toward no total", "schedule_c",
       {{"4904", "Owner Perks", 12, 0, 500, "none"}, {"6903", "Fines", 15, 40, 0, "none"}, {"6904", "Ads", 15, 10, 0, "8"}},
       json::array({line_of("8", 10.0, {{"6904 Ads", 10.0}}),
                    line_of("none", -460.0, {{"4904 Owner Perks", -500.0}, {"6903 Fines", 40.0}})}),
       0, 10, json::array()},
      {"under half a cent is nowhere, half a cent shows", "schedule_c",
       {{"6905", "Tiny", 15, 0.004, 0, "8"}, {"6906", "Tinier", 15, 0.004, 0, std::nullopt},
        {"6907", "Half", 15, 0.005, 0, "8"}},
       json::array({line_of("8", 0.01, {{"6907 Half", 0.01}})}), 0, 0.01, json::array()},
      {"a line adds its accounts' amounts in whole cents, as the books hold them", "990",
       {{"4905", "Gifts A", 12, 0, 10.004, "8"}, {"4906", "Gifts B", 12, 0, 10.006, "8"}},
       json::array({line_of("8", 20.01, {{"4905 Gifts A", 10.0}, {"4906 Gifts B", 10.01}})}), 20.01, 0,
       json::array()},
      {"no line for this return is unmapped, whatever other returns say", "1065",
       {{"6908", "Dues", 15, 75.5, 0, std::nullopt}, {"4907", "Refunds Given", 12, 30, 0, std::nullopt}},
       json::array(), 0, 0, pairs({{"6908 Dues", 75.5}, {"4907 Refunds Given", -30.0}})},
      {"a code that isn't a line vanishes", "schedule_c", {{"6909", "Odd", 15, 90, 0, "99"}}, json::array(), 0, 0,
       json::array()},
  };
  // Accounts of earlier cases stay in the books, so the account numbers must differ from case to
  // case; only the year keeps their activity out.
  int year = 2000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++year;
    std::vector<std::int64_t> ids;
    for (const auto& p : c.postings) {
      const auto id = add_account(p.number, p.name, p.type);
      ids.push_back(id);
      activity(id, fmt::format("{}-06-30", year), p.debit, p.credit);
      // Written straight to the table because set_account_tax_line refuses a code such as "99",
      // which one case needs stored.
      if (p.line)
        exec(fmt::format("INSERT INTO account_tax_lines (account_id, form, line) VALUES ({}, '{}', '{}')", id, c.form,
                         *p.line));
      // A line on another return changes nothing here.
      exec(fmt::format("INSERT INTO account_tax_lines (account_id, form, line) VALUES ({}, '{}', 'none')", id,
                       std::string(c.form) == "1120" ? "990" : "1120"));
    }
    const json s = ok("get_tax_summary", {{"form", c.form},
                                          {"startDate", fmt::format("{}-01-01", year)},
                                          {"endDate", fmt::format("{}-12-31", year)}});
    // No basis was asked for, so this is the default.
    EXPECT_EQ(s["basis"], "accrual");
    json lines = json::array();
    for (const auto& l : s["lines"]) lines.push_back(json::array({l["code"], l["amount"], l["accounts"]}));
    EXPECT_EQ(lines, c.lines);
    // Compared with no tolerance, so the totals must come back as exact cents: 20.01, not a sum
    // that is off in its last digits.
    EXPECT_EQ(s["total_income"], c.income);
    EXPECT_EQ(s["total_deductions"], c.deductions);
    json unmapped = json::array();
    for (const auto& u : s["unmapped"]) {
      // The ids are known only at run time and can't stand in the case table, so each is checked
      // against the case's own accounts and then left out of the comparison.
      EXPECT_TRUE(std::find(ids.begin(), ids.end(), u[0].get<std::int64_t>()) != ids.end());
      unmapped.push_back(json::array({u[1], u[2]}));
    }
    // Order counts in this comparison: the unmapped accounts are expected as the reply lists them,
    // 6908 before 4907, and not by number.
    EXPECT_EQ(unmapped, c.unmapped);
  }
}

TEST_F(TaxReporting, TheReplyCarriesWhatWasAskedAndOnlyExactCashIsTheCashBasis) {
  const auto fees = add_account("4908", "Fees", 12);
  activity(fees, "2025-02-01", 0, 120);
  file(fees, "schedule_c", "1");
  const json accrual = ok("get_tax_summary", {{"form", "schedule_c"}, {"startDate", "2025-01-01"},
                                              {"endDate", "2025-12-31"}, {"basis", "accrual"}});
  // "Cash" with a capital is not refused: it comes back as it was given, and the lines are those
  // of the accrual basis.
  const json capital = ok("get_tax_summary", {{"form", "schedule_c"}, {"startDate", "2025-01-01"},
                                              {"endDate", "2025-12-31"}, {"basis", "Cash"}});
  EXPECT_EQ(capital["basis"], "Cash");
  EXPECT_EQ(capital["lines"], accrual["lines"]);
  EXPECT_EQ(capital["total_income"], 120.0);
  EXPECT_EQ(capital["form_name"], "Schedule C (Form 1040)");
  EXPECT_EQ(capital["start_date"], "2025-01-01");
  // A period that ends before it starts gives an empty summary with zero totals, not a refusal. A
  // null basis reads as accrual, like one left out.
  const json empty = ok("get_tax_summary", {{"form", "schedule_c"}, {"startDate", "2026-01-01"},
                                            {"endDate", "2025-01-01"}, {"basis", nullptr}});
  EXPECT_EQ(empty["lines"], json::array());
  EXPECT_EQ(empty["unmapped"], json::array());
  EXPECT_EQ(empty["total_income"], 0.0);
  EXPECT_EQ(empty["basis"], "accrual");
  EXPECT_EQ(refused("get_tax_summary", {{"form", "1040"}, {"startDate", "2025-01-01"}, {"endDate", "2025-12-31"}}),
            "Validation error: Unknown tax form: 1040");
}

// On books that every report is checked against, with every proposal taken and a few accounts
// kept off the return or unmapped, the summary agrees with the profit and loss on both bases;
// books_invariants checks the same for each stored return.
TEST_F(TaxReporting, OnTheReportCompanyTheSummaryAgreesWithTheProfitAndLoss) {
  build_report_company(*db);
  ok("accept_tax_line_suggestions", {{"form", "schedule_c"}});
  // Lines for a second return on the same accounts, which must not leak into the Schedule C
  // summary below.
  ok("accept_tax_line_suggestions", {{"form", "1120"}});
  // Sends one account to "none" and, on the next line, leaves another with no line, so that both
  // corrections in the sum below have something to correct.
  file(account("4000"), "schedule_c", "none");
  file(account("6200"), "schedule_c", nullptr);
  for (const char* basis : {"accrual", "cash"}) {
    SCOPED_TRACE(basis);
    const json s = ok("get_tax_summary", {{"form", "schedule_c"}, {"startDate", "2024-01-01"},
                                          {"endDate", "2024-03-31"}, {"basis", basis}});
    const json pl = ok("get_profit_loss", {{"startDate", "2024-01-01"}, {"endDate", "2024-03-31"}, {"basis", basis}});
    double none = 0, unmapped = 0;
    for (const auto& l : s["lines"])
      if (l["code"] == "none") none = l["amount"].get<double>();
    for (const auto& u : s["unmapped"]) {
      const auto id = u[0].get<std::int64_t>();
      // An unmapped amount has its account's own sign, with no line to say which way it counts, so
      // the category decides: revenue adds to profit and an expense takes from it.
      const bool revenue = text("SELECT t.category FROM accounts a JOIN account_types t ON t.id = a.account_type_id"
                                " WHERE a.id = ?1", id) == "revenue";
      unmapped += revenue ? u[2].get<double>() : -u[2].get<double>();
    }
    // The sum below could also come out right with every account unmapped, so some lines are
    // required.
    EXPECT_FALSE(s["lines"].empty());
    // The "none" amount has a deduction's sign, so it is subtracted. With the figures of the
    // earlier "none" case, 0 - 10 - (-460) = 450, which is the 500 of revenue less 40 and 10 of
    // expenses. The tolerance is half a cent, enough for adding doubles but not for a lost cent.
    EXPECT_NEAR(s["total_income"].get<double>() - s["total_deductions"].get<double>() - none + unmapped,
                pl["net_income"].get<double>(), 0.005);
  }
  EXPECT_TRUE(books_invariants(*db));
}

}  // namespace
}  // namespace velquorn::test
