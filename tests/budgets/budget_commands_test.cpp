// Budgets, their lines and alerts through the commands: the totals after every line write and
// refresh, the actual amounts read from the posted lines, the report's figures, which alerts
// fire, and the writes that are refused leaving nothing behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "budgets/budgets_fixture.h"
#include "company/company_test_support.h"

namespace velquorn::test {
namespace {

// The tests write through the commands and then look at the tables directly, so a figure that a
// command only computed for its answer is told apart from one that was stored.
class BudgetCommandsTest : public BudgetsTest {
 protected:
  // The figure the line was entered with or the last refresh stored; the report and the screens
  // work out their own from the posted lines.
  double stored_actual(std::int64_t item_id) {
    return real("SELECT actual_amount FROM budget_items WHERE id = ?1", item_id);
  }
  // Every budget row and line figure, for "nothing changed" checks.
  std::string budget_rows() {
    // Budgets, lines and alerts become one text, the last two marked i and a. The row version of
    // budgets and lines is in it, so a write that stores the same amounts again but raises the
    // version still shows. Names, dates and statuses are not. With no rows at all group_concat
    // gives NULL, hence the fallback.
    return text("SELECT group_concat(x, ';') FROM (SELECT id || ':' || total_budgeted || '/' || "
                "total_spent || ':' || row_version AS x FROM budgets UNION ALL SELECT 'i' || id "
                "|| ':' || budgeted_amount || '/' || actual_amount || '/' || variance || ':' || "
                "row_version FROM budget_items UNION ALL SELECT 'a' || id || ':' || "
                "threshold_percent || ':' || is_enabled FROM budget_alerts)")
        .value_or("");
  }
};

// A budget's totals count its spending lines alone as long as it has one; only when the last is
// gone do the revenue lines count. That is why 900 and 950 appear in the totals only after the
// expense line is deleted.
TEST_F(BudgetCommandsTest, TotalsFollowEveryLineWriteAndRefresh) {
  const auto b = budget();
  // The first two steps fill in these ids and later steps use them. The lambdas capture by
  // reference, so they read the ids when they run, not while the table is built.
  std::int64_t expense = 0;
  std::int64_t revenue = 0;
  struct Step {
    const char* what;
    std::function<void()> run;
    double budgeted;
    double spent;
  };
  // Each step works on what the one before left, so the order cannot be changed. The refresh
  // without postings replaces the entered 950 by 0; the sale then debits 1000 and credits 4000
  // with 1,234.50, and only the next refresh brings that into the totals.
  const std::vector<Step> steps = {
      {"an expense line", [&] { expense = item(b, "6000", 500, 200); }, 500, 200},
      {"a revenue line beside it is not counted", [&] { revenue = item(b, "4000", 900, 950); },
       500, 200},
      {"the expense line changed",
       [&] {
         auto fields = item_fields(b, "6000", 650, 200);
         fields["id"] = expense;
         ok("update_budget_item", {{"item", fields}});
       },
       650, 200},
      {"the expense line removed: the revenue line counts",
       [&] { ok("delete_budget_item", {{"id", expense}}); }, 900, 950},
      {"a refresh reads the revenue line's actual from the books (none yet)",
       [&] { ok("refresh_budget_actuals", {{"budgetId", b}}); }, 900, 0},
      {"the refresh after a sale",
       [&] {
         post("2026-04-01", "1000", "4000", 1234.5);
         ok("refresh_budget_actuals", {{"budgetId", b}});
       },
       900, 1234.5},
      {"no lines at all", [&] { ok("delete_budget_item", {{"id", revenue}}); }, 0, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    const auto [budgeted, spent] = totals(b);
    EXPECT_DOUBLE_EQ(budgeted, step.budgeted);
    EXPECT_DOUBLE_EQ(spent, step.spent);
  }
}

TEST_F(BudgetCommandsTest, ALineWithoutAnAccountTypeCountsAsSpending) {
  exec("PRAGMA foreign_keys = OFF");
  exec("INSERT INTO accounts (account_number, name, account_type_id) VALUES ('9990', 'Orphan', 999)");
  exec("PRAGMA foreign_keys = ON");
  const auto b = budget();
  item(b, "4000", 900, 950);
  const auto orphan = item(b, "9990", 100, 30);
  // The line without a type makes this a budget with spending, so the revenue line's 900 and 950
  // drop out and 100 and 30 remain.
  EXPECT_EQ(totals(b), std::make_pair(100.0, 30.0));
  // Listed as spending (its variance budgeted less actual), left out of the report.
  EXPECT_DOUBLE_EQ(real("SELECT variance FROM budget_items WHERE id = ?1", orphan), 70);
  const auto report = ok("get_budget_vs_actual", {{"budgetId", b}});
  ASSERT_EQ(report["items"].size(), 1u);
  EXPECT_EQ(report["items"][0]["account_number"], "4000");
  exec("DELETE FROM budget_items WHERE id = " + std::to_string(orphan));
  exec("DELETE FROM accounts WHERE account_number = '9990'");
}

TEST_F(BudgetCommandsTest, ARefreshReadsEachLinesOwnAccountPeriodClassAndLocation) {
  const auto a = add_class("Programs");
  const auto other = add_class("Admin");
  const auto x = add_location("East");
  // The entries for 6000 in 2026 are 1,200 with class and location and 100 with neither, 1,300
  // together. The 50 on the first day of 2027 belongs in none of the ranges below, and the 7 on
  // the last day of 2025 only in the one that crosses the year end. In 2026 account 1000 takes 800
  // in and 1,300 out, hence -500.
  post("2026-03-10", "6000", "1000", 1200, a, x);
  post("2026-12-31", "6000", "1000", 100);
  post("2027-01-01", "6000", "1000", 50, a);
  post("2026-02-15", "1000", "4000", 800, a);
  post("2025-12-31", "6000", "1000", 7, a, x);

  struct Case {
    const char* what;
    const char* account;
    const char* start;
    const char* end;
    std::optional<std::int64_t> class_id;
    std::optional<std::int64_t> location_id;
    double actual;
  };
  // A class or location left empty means no filter, so entries without one count too. Both ends of
  // a period are included, to the day: the ranges starting on 5 March and on 11 March cut a month
  // in two, which sums of whole months alone could not answer.
  const std::vector<Case> cases = {
      {"every class and location", "6000", "2026-01-01", "2026-12-31", {}, {}, 1300},
      {"one class", "6000", "2026-01-01", "2026-12-31", a, {}, 1200},
      {"a class without lines", "6000", "2026-01-01", "2026-12-31", other, {}, 0},
      {"one location", "6000", "2026-01-01", "2026-12-31", {}, x, 1200},
      {"class and location", "6000", "2026-01-01", "2026-12-31", a, x, 1200},
      {"the last day counts", "6000", "2026-12-31", "2026-12-31", {}, {}, 100},
      {"the day after the entry", "6000", "2026-03-11", "2026-12-30", {}, {}, 0},
      {"within one month", "6000", "2026-03-05", "2026-03-20", {}, {}, 1200},
      {"within one month, by class", "6000", "2026-03-05", "2026-03-20", a, {}, 1200},
      {"an income account reads credits less debits", "4000", "2026-01-01", "2026-12-31", {}, {},
       800},
      {"an asset reads debits less credits", "1000", "2026-01-01", "2026-12-31", {}, {}, -500},
      {"across a year end", "6000", "2025-12-01", "2026-01-31", a, {}, 7},
  };
  const auto b = budget();
  // The lines are made in the order of the cases, so ids[i] belongs to cases[i]. All of them sit
  // in one budget and a single refresh fills them.
  std::vector<std::int64_t> ids;
  for (const auto& c : cases) {
    auto fields = item_fields(b, c.account, 1000, 0);
    fields["period_start"] = c.start;
    fields["period_end"] = c.end;
    fields["class_id"] = c.class_id;
    fields["location_id"] = c.location_id;
    ids.push_back(ok("create_budget_item", {{"item", fields}}).get<std::int64_t>());
  }
  ok("refresh_budget_actuals", {{"budgetId", b}});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_DOUBLE_EQ(stored_actual(ids[i]), cases[i].actual);
  }
  // A spending line over its budget has a negative variance; an income line short of it too.
  EXPECT_DOUBLE_EQ(real("SELECT variance FROM budget_items WHERE id = ?1", ids[0]), -300);
  EXPECT_DOUBLE_EQ(real("SELECT variance FROM budget_items WHERE id = ?1", ids[9]), -200);
  // Every line once raised by the refresh.
  EXPECT_EQ(integer("SELECT MIN(row_version) FROM budget_items"), 1);
  // Minimum and maximum both at 1 mean that no line was skipped or written twice, including the
  // lines whose actual stayed 0.
  EXPECT_EQ(integer("SELECT MAX(row_version) FROM budget_items"), 1);

  struct Direct {
    const char* start;
    const char* end;
    double actual;
  };
  // This command takes an account and two dates, no budget, and answers with a bare number. A
  // period that ends before it starts gives 0, not an error.
  for (const auto& d : std::vector<Direct>{{"2026-01-01", "2026-12-31", 1300},
                                           {"2026-12-31", "2026-01-01", 0},
                                           {"2030-01-01", "2030-12-31", 0}}) {
    SCOPED_TRACE(d.start);
    EXPECT_EQ(ok("calculate_budget_variance",
                 {{"accountId", account("6000")}, {"startDate", d.start}, {"endDate", d.end}}),
              json(d.actual));
  }
}

TEST_F(BudgetCommandsTest, ARefreshThatFailsPartWayStoresNothing) {
  post("2026-05-01", "6000", "1000", 400);
  const auto b = budget();
  const auto first = item(b, "6000", 1000);
  const auto second = item(b, "6100", 1000);
  const std::string before = budget_rows();

  struct Case {
    const char* what;
    std::string break_it;
    std::string mend_it;
  };
  // The first case fails on reading, the second during the writes. RAISE(ABORT) undoes just the
  // statement that fired it, so anything already stored for the first line goes away only if the
  // command rolls back its whole transaction.
  const std::vector<Case> cases = {
      {"the read of an actual amount fails",
       "ALTER TABLE perf_account_months RENAME TO kept_months",
       "ALTER TABLE kept_months RENAME TO perf_account_months"},
      {"the second line's write fails",
       fmt::format("CREATE TRIGGER stop_second BEFORE UPDATE OF actual_amount ON budget_items "
                   "WHEN NEW.id = {} BEGIN SELECT RAISE(ABORT, 'refused'); END",
                   second),
       "DROP TRIGGER stop_second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec(c.break_it);
    auto r = call("refresh_budget_actuals", {{"budgetId", b}});
    // The repair comes before the checks, so that budget_rows, the next case and the final refresh
    // meet an intact schema whatever the checks find.
    exec(c.mend_it);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.text.starts_with("Database error: ")) << r.text;
    EXPECT_EQ(budget_rows(), before);
  }
  ok("refresh_budget_actuals", {{"budgetId", b}});
  EXPECT_DOUBLE_EQ(stored_actual(first), 400);
  // The same budget refreshes normally afterwards: 400 for the first line and 0 for the second,
  // against 1,000 budgeted on each.
  EXPECT_EQ(totals(b), std::make_pair(2000.0, 400.0));
}

// With income lines the totals are income less spending: 5,000 - 3,000 budgeted and 5,500 - 3,200
// actual give 2,000 and 2,300, a variance of 300 or 15 percent. With spending alone the totals are
// the plain sums, 200 and 200.01, not negative ones.
TEST_F(BudgetCommandsTest, TheReportNetsIncomeAgainstSpending) {
  struct Line {
    const char* account;
    double budgeted;
    double posted;  // what the month's entries put on the account, on its normal side
  };
  struct Case {
    const char* what;
    std::vector<Line> lines;
    json expected;  // the report's totals
    // One flag for each line, by account number. For spending it means above the budget, by as
    // little as a cent; for income it means below it, so 800 against 1,000 is flagged and 5,500
    // against 5,000 is not.
    std::vector<bool> over;
  };
  const std::vector<Case> cases = {
      {"income and spending",
       {{"4000", 5000, 5500}, {"6000", 3000, 3200}},
       {{"total_budgeted", 2000}, {"total_actual", 2300}, {"total_variance", 300},
        {"total_variance_percent", 15}, {"income_budgeted", 5000}, {"income_actual", 5500},
        {"spending_budgeted", 3000}, {"spending_actual", 3200}},
       {false, true}},
      {"spending only: on budget, and a cent over",
       {{"6000", 100, 100}, {"6100", 100, 100.01}},
       {{"total_budgeted", 200}, {"total_actual", 200.01}, {"income_budgeted", 0},
        {"income_actual", 0}},
       {false, true}},
      {"income short of its budget", {{"4000", 1000, 800}},
       {{"total_budgeted", 1000}, {"total_actual", 800}, {"total_variance", -200},
        {"total_variance_percent", -20}},
       {true}},
      {"no lines", {},
       {{"total_budgeted", 0}, {"total_actual", 0}, {"total_variance", 0},
        {"total_variance_percent", 0}},
       {}},
  };
  // Each case has a month of its own, so the entries of one do not reach another's lines.
  int month = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++month;
    const auto first = fmt::format("2026-{:02d}-01", month);
    const auto last = fmt::format("2026-{:02d}-28", month);
    const auto b = budget(c.what);
    for (const auto& l : c.lines) {
      auto fields = item_fields(b, l.account, l.budgeted);
      fields["period_start"] = first;
      fields["period_end"] = last;
      ok("create_budget_item", {{"item", fields}});
      // Accounts starting with 4 are credited and the others debited, each against 1000, so a
      // posted amount raises the actual in both cases.
      if (std::string_view(l.account).starts_with("4"))
        post(first, "1000", l.account, l.posted);
      else
        post(first, l.account, "1000", l.posted);
    }
    const auto report = ok("get_budget_vs_actual", {{"budgetId", b}});
    for (const auto& [key, value] : c.expected.items()) {
      SCOPED_TRACE(key);
      // The amounts are sums of doubles, and 100 + 100.01 need not give the double nearest to
      // 200.01, hence the small tolerance.
      EXPECT_NEAR(report[key].get<double>(), value.get<double>(), 1e-9);
    }
    ASSERT_EQ(report["items"].size(), c.over.size());
    for (std::size_t i = 0; i < c.over.size(); ++i)
      EXPECT_EQ(report["items"][i]["is_over_budget"], c.over[i]) << i;
  }
  const auto percent = budget("Mixed percent");
  auto fields = item_fields(percent, "6000", 1000);
  // November is used by none of the cases above, and the period is the single day of the entry.
  fields["period_start"] = fields["period_end"] = "2026-11-30";
  ok("create_budget_item", {{"item", fields}});
  post("2026-11-30", "6000", "1000", 1200);
  const auto line = ok("get_budget_vs_actual", {{"budgetId", percent}})["items"][0];
  EXPECT_DOUBLE_EQ(line["variance"].get<double>(), -200);
  EXPECT_DOUBLE_EQ(line["variance_percent"].get<double>(), -20);
  EXPECT_EQ(call("get_budget_vs_actual", {{"budgetId", 4242}}).text,
            "Not found: Budget 4242 not found");
}

// The report reads each line's actual from the books when it is asked for: right before any
// refresh, by the line's own class, and without writing anything, so that a copy that may not be
// written to answers it too. The refresh still stores the figures the alerts read.
TEST_F(BudgetCommandsTest, TheReportReadsActualsWithoutARefreshAndWritesNothing) {
  const auto programs = add_class("Programs");
  const auto b = budget();
  // This line has no class and reads both entries, 300 + 150; the tagged line reads the 300 alone.
  // The entry with the class counts for both lines, so the report's total is 750 although 450 was
  // posted.
  const auto whole = item(b, "6000", 1000);
  auto fields = item_fields(b, "6000", 500);
  fields["class_id"] = programs;
  const auto tagged = ok("create_budget_item", {{"item", fields}}).get<std::int64_t>();
  post("2026-03-10", "6000", "1000", 300, programs);
  post("2026-04-10", "6000", "1000", 150);
  const auto before = budget_rows();
  const auto audits = audit_rows("budget_items");

  const auto report = ok("get_budget_vs_actual", {{"budgetId", b}});
  ASSERT_EQ(report["items"].size(), 2u);
  EXPECT_DOUBLE_EQ(report["items"][0]["actual_amount"].get<double>(), 450);
  EXPECT_DOUBLE_EQ(report["items"][1]["actual_amount"].get<double>(), 300);
  EXPECT_DOUBLE_EQ(report["total_actual"].get<double>(), 750);
  EXPECT_EQ(budget_rows(), before);
  EXPECT_EQ(audit_rows("budget_items"), audits);
  EXPECT_DOUBLE_EQ(stored_actual(whole), 0);

  // The row makes these books an accountant's copy, on which writes are refused, so an answer here
  // proves that the report needs no write. It has to be deleted again before the refresh below,
  // which does write.
  exec("INSERT INTO accountant_copy (id, company_name, exported_at, app_version) "
       "VALUES (1, 'Acme Books', '2026-03-01 10:15', '2.2.3')");
  EXPECT_DOUBLE_EQ(ok("get_budget_vs_actual", {{"budgetId", b}})["total_actual"].get<double>(), 750);
  exec("DELETE FROM accountant_copy");

  ok("refresh_budget_actuals", {{"budgetId", b}});
  EXPECT_DOUBLE_EQ(stored_actual(whole), 450);
  EXPECT_DOUBLE_EQ(stored_actual(tagged), 300);
}

// The budget's own screens read the actuals as the report does, so a budget entered after the
// spending shows it before anyone refreshes: every screen's figure against the report's.
TEST_F(BudgetCommandsTest, EveryScreenOfABudgetReadsItsActualsWithoutARefresh) {
  const auto b = budget();
  item(b, "6000", 5'000);
  item(b, "4000", 9'000);
  post("2026-03-10", "6000", "1000", 650.25);
  post("2026-04-10", "1000", "4000", 1'200);
  const auto before = budget_rows();
  const json report = ok("get_budget_vs_actual", {{"budgetId", b}});
  ASSERT_EQ(report["items"].size(), 2u);
  // Lines by account number: the income line first.
  const double income = report["items"][0]["actual_amount"].get<double>();
  const double spent = report["items"][1]["actual_amount"].get<double>();
  // The report is the yardstick for the screens, so it is first pinned to the posted amounts;
  // otherwise a mistake shared by all would pass.
  ASSERT_DOUBLE_EQ(income, 1'200);
  ASSERT_DOUBLE_EQ(spent, 650.25);

  const json listed = ok("get_budgets", json::object())[0];
  const json one = ok("get_budget", {{"id", b}});
  const json items = ok("get_budget_items", {{"budgetId", b}});
  const json whole = ok("get_budget_with_items", {{"id", b}});
  // The list's variance comes to 4,349.75 - 7,800 = -3,450.25, while its spent figure is the
  // 650.25 alone.
  struct Case {
    const char* where;
    json figure;
    double expected;
  };
  // The budget has a spending line, so what was spent counts the spending lines alone; every
  // line's variance counts: 4,349.75 under on spending, 7,800 short on income.
  const Case cases[] = {
      {"the list: spent", listed["total_spent"], spent},
      {"the list: variance", listed["variance"], (5'000 - spent) + (1'200 - 9'000)},
      {"the budget: spent", one["total_spent"], spent},
      {"its lines: income", items[0]["actual_amount"], income},
      {"its lines: spending", items[1]["actual_amount"], spent},
      {"its lines: spending variance", items[1]["variance"], 5'000 - spent},
      {"the budget with its lines: spent", whole["budget"]["total_spent"], spent},
      {"the budget with its lines: income line", whole["items"][0]["actual_amount"], income},
      {"the budget with its lines: spending line", whole["items"][1]["actual_amount"], spent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    ASSERT_TRUE(c.figure.is_number()) << c.figure.dump();
    EXPECT_NEAR(c.figure.get<double>(), c.expected, 1e-9);
  }
  // Reading stores nothing: the stored figures stay the last refresh's.
  EXPECT_EQ(budget_rows(), before);
}

TEST_F(BudgetCommandsTest, AlertsFireAtTheirThresholdOnActiveBudgetsAndSpendingLines) {
  struct Case {
    const char* what;
    const char* status;
    const char* account;
    double budgeted;
    double actual;
    bool on_line;
    double threshold;
    bool enabled;
    bool fires;
  };
  // An alert fires when the percentage spent reaches the threshold: 800 of 1,000 is 80 percent,
  // enough for 80 and not for 80.1. A whole budget with nothing spent therefore fires at threshold
  // 0. A line budgeted at 0 has no percentage and stays silent, as do a revenue line well above
  // its budget and budgets that are draft or closed.
  const std::vector<Case> cases = {
      {"whole budget at its threshold", "active", "6000", 1000, 800, false, 80, true, true},
      {"whole budget just short", "active", "6000", 1000, 800, false, 80.1, true, false},
      {"line at its threshold", "active", "6000", 1000, 800, true, 80, true, true},
      {"line over budget", "active", "6100", 100, 150, true, 100, true, true},
      {"revenue line", "active", "4000", 1000, 1500, true, 50, true, false},
      {"line budgeted at 0", "active", "6000", 0, 10, true, 0, true, false},
      {"draft budget", "draft", "6000", 1000, 900, false, 50, true, false},
      {"closed budget", "closed", "6000", 1000, 900, true, 50, true, false},
      {"disabled alert", "active", "6000", 1000, 900, false, 50, false, false},
      {"threshold 0 and nothing spent", "active", "6000", 1000, 0, false, 0, true, true},
  };
  std::vector<std::int64_t> firing_lines;
  std::vector<std::int64_t> firing_budgets;
  for (const auto& c : cases) {
    const auto b = budget(c.what, c.status);
    // Nothing is posted in this test: the alerts go by the actual stored with the line.
    const auto line = item(b, c.account, c.budgeted, c.actual);
    auto id = alert(b, c.on_line ? std::optional(line) : std::nullopt, c.threshold, "overspend");
    // The helper is given no switch for a disabled alert, so the alert is made first and then
    // switched off by an update that sends its fields again.
    if (!c.enabled) {
      ok("update_budget_alert", {{"alert",
                                  {{"id", id},
                                   {"budget_id", b},
                                   {"alert_type", "overspend"},
                                   {"threshold_percent", c.threshold},
                                   {"is_enabled", false}}}});
    }
    // Each list keeps the order in which the alerts were made, so the comparison below also fixes
    // the order within both groups.
    if (c.fires) (c.on_line ? firing_lines : firing_budgets).push_back(id);
  }
  const auto fired = ok("get_triggered_alerts");
  std::vector<std::int64_t> ids;
  for (const auto& f : fired) ids.push_back(f["alert_id"].get<std::int64_t>());
  // Whole-budget alerts first, then line alerts.
  std::vector<std::int64_t> expected = firing_budgets;
  expected.insert(expected.end(), firing_lines.begin(), firing_lines.end());
  EXPECT_EQ(ids, expected);
  ASSERT_FALSE(fired.empty());
  // The first alert is that of the first case, 800 of 1,000. It watches the whole budget, so there
  // is no account to name.
  EXPECT_DOUBLE_EQ(fired[0]["current_percent"].get<double>(), 80);
  EXPECT_TRUE(fired[0]["account_name"].is_null());
  // Listed, never marked as fired.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM budget_alerts WHERE last_triggered_at IS NOT NULL"), 0);
}

TEST_F(BudgetCommandsTest, RefusedWritesLeaveNothingBehind) {
  const auto b = budget();
  const auto line = item(b, "6000", 500, 100);
  alert(b, line, 80);
  const std::string before = budget_rows();
  const auto audits = integer("SELECT COUNT(*) FROM audit_log");

  // The fields are taken by value, so the change is made on a copy and calls can be nested to set
  // two keys, as the case with an id and an unknown account does.
  auto with = [&](json fields, const char* key, json value) {
    fields[key] = std::move(value);
    return fields;
  };
  struct Case {
    const char* command;
    json args;
    std::string refusal;  // the start of the answer
  };
  // The cases reach from references to rows that do not exist to amounts just past the bounds,
  // -0.01 and 100.5. The period end with month 13 is turned away while the arguments are read,
  // hence its different opening.
  const std::vector<Case> cases = {
      {"create_budget_item", {{"item", with(item_fields(b, "6000", 1), "account_id", 987654)}},
       "Validation error: "},
      {"create_budget_item", {{"item", with(item_fields(b, "6000", 1), "budget_id", 987654)}},
       "Validation error: "},
      {"create_budget_item", {{"item", with(item_fields(b, "6000", 1), "class_id", 987654)}},
       "Validation error: "},
      {"create_budget_item", {{"item", with(item_fields(b, "6000", -0.01), "notes", "x")}},
       "Validation error: Budgeted amount cannot be negative"},
      {"create_budget_item", {{"item", with(item_fields(b, "6000", 1), "period_end", "2026-13-01")}},
       "invalid args `item` for command `create_budget_item`: Period end must be a date written YYYY-MM-DD, not \"2026-13-01\"."},
      {"update_budget_item",
       {{"item", with(with(item_fields(b, "6000", 1), "id", line), "account_id", 987654)}},
       "Validation error: "},
      {"update_budget_item", {{"item", item_fields(b, "6000", 1)}},
       "Validation error: Budget item ID required"},
      {"delete_budget_item", {{"id", 987654}}, "Not found: Budget item 987654 not found"},
      {"create_budget_alert",
       {{"alert", {{"budget_id", b}, {"alert_type", "threshold"}, {"threshold_percent", 100.5},
                   {"is_enabled", true}}}},
       "Validation error: Threshold percent must be between 0 and 100"},
      {"create_budget_alert",
       {{"alert", {{"budget_id", 987654}, {"alert_type", "threshold"}, {"threshold_percent", 5},
                   {"is_enabled", true}}}},
       "Validation error: "},
      {"update_budget_alert",
       {{"alert", {{"budget_id", b}, {"alert_type", "threshold"}, {"threshold_percent", 5},
                   {"is_enabled", true}}}},
       "Validation error: Alert ID required"},
      {"create_budget",
       {{"budget", {{"name", "  "}, {"fiscal_year", 2026}, {"start_date", "2026-01-01"},
                    {"end_date", "2026-12-31"}, {"budget_type", "annual"}, {"status", "draft"},
                    {"total_budgeted", 0}, {"total_spent", 0}}}},
       "Validation error: Budget name cannot be empty"},
      {"create_budget",
       {{"budget", {{"name", "N"}, {"fiscal_year", 2026}, {"start_date", "2026-01-01"},
                    {"end_date", "2026-12-31"}, {"budget_type", "annual"}, {"status", "draft"},
                    {"total_budgeted", -0.01}, {"total_spent", 0}}}},
       "Validation error: Total budgeted cannot be negative"},
      {"delete_budget", {{"id", 987654}}, "Not found: Budget 987654 not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.command, c.args.dump()));
    const auto r = call(c.command, c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.text.starts_with(c.refusal)) << r.text;
    EXPECT_EQ(budget_rows(), before);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log"), audits);
  }
}

TEST_F(BudgetCommandsTest, AnAccountantsCopyRefusesEveryWrite) {
  // The books hold 400 where the line has 100 stored, so a refresh that got through would change
  // budget_rows.
  post("2026-05-01", "6000", "1000", 400);
  const auto b = budget();
  const auto line = item(b, "6000", 500, 100);
  const auto watch = alert(b, line, 80);
  const std::string before = budget_rows();
  const auto audits = integer("SELECT COUNT(*) FROM audit_log");
  // The budget, its line and its alert come first, since from here on the commands that would make
  // them are refused.
  mark_as_accountant_copy(*db);

  json budget_fields = {{"id", b}, {"name", "Renamed"}, {"fiscal_year", 2026},
                        {"start_date", "2026-01-01"}, {"end_date", "2026-12-31"},
                        {"budget_type", "annual"}, {"status", "active"}, {"total_budgeted", 1},
                        {"total_spent", 0}};
  json alert_fields = {{"id", watch}, {"budget_id", b}, {"alert_type", "threshold"},
                       {"threshold_percent", 10}, {"is_enabled", false}};
  auto line_fields = item_fields(b, "6000", 9);
  line_fields["id"] = line;
  // The arguments name existing rows and hold acceptable values, so that the refusal comes from
  // the copy and not from a check of the fields.
  const std::vector<std::pair<const char*, json>> writes = {
      {"create_budget", {{"budget", budget_fields}}},
      {"update_budget", {{"budget", budget_fields}}},
      {"delete_budget", {{"id", b}}},
      {"create_budget_item", {{"item", item_fields(b, "6100", 5)}}},
      {"update_budget_item", {{"item", line_fields}}},
      {"delete_budget_item", {{"id", line}}},
      {"refresh_budget_actuals", {{"budgetId", b}}},
      {"create_budget_alert", {{"alert", alert_fields}}},
      {"update_budget_alert", {{"alert", alert_fields}}},
      {"delete_budget_alert", {{"id", watch}}},
  };
  for (const auto& [command, args] : writes) {
    SCOPED_TRACE(command);
    EXPECT_EQ(call(command, args).text, kCopyRefusal);
  }
  EXPECT_EQ(budget_rows(), before);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log"), audits);
  // Reading still works.
  EXPECT_EQ(ok("get_budget_with_items", {{"id", b}})["items"].size(), 1u);
}

TEST_F(BudgetCommandsTest, BudgetsAreListedFilteredAndAuditedByNameAndYear) {
  const auto ops = budget("Operations", "active", "2026-01-01", "2026-12-31");
  const auto dev = budget("DevOps", "draft", "2026-07-01", "2026-12-31");
  ok("create_budget", {{"budget",
                        {{"name", "Marketing"}, {"fiscal_year", 2025},
                         {"start_date", "2025-01-01"}, {"end_date", "2025-12-31"},
                         {"budget_type", "quarterly"}, {"status", "closed"},
                         {"total_budgeted", 0}, {"total_spent", 0}}}});
  item(ops, "6000", 1000, 750);
  // The list reads the actual from the books: the 750 the line was stored with is spent there too.
  post("2026-05-01", "6000", "1000", 750);

  auto names = [&](json filter) {
    std::vector<std::string> out;
    for (const auto& row : ok("get_budgets", {{"filter", filter}}))
      out.push_back(row["name"].get<std::string>());
    return out;
  };
  struct Case {
    json filter;
    std::vector<std::string> names;
  };
  // The newest year comes first, and names run alphabetically within it. The search finds its text
  // anywhere in the name, whatever the case, so OP finds DevOps and Operations; filters given
  // together must all hold.
  const std::vector<Case> cases = {
      {json::object(), {"DevOps", "Operations", "Marketing"}},
      {{{"search", "OP"}}, {"DevOps", "Operations"}},
      {{{"search", ""}}, {"DevOps", "Operations", "Marketing"}},
      {{{"budget_type", ""}}, {}},
      {{{"fiscal_year", 2025}}, {"Marketing"}},
      {{{"status", "active"}, {"budget_type", "annual"}}, {"Operations"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.filter), c.names) << c.filter.dump();
  EXPECT_EQ(names(nullptr), (std::vector<std::string>{"DevOps", "Operations", "Marketing"}));

  const auto row = ok("get_budgets", {{"filter", {{"search", "Operations"}}}})[0];
  EXPECT_EQ(row["item_count"], 1);
  EXPECT_DOUBLE_EQ(row["variance"].get<double>(), 250);
  EXPECT_DOUBLE_EQ(row["variance_percent"].get<double>(), 25);
  EXPECT_EQ(ok("get_budget_fiscal_years"), json::array({2026, 2025}));

  // Compared as text: the entry holds the name and the year alone, year first.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'budgets' AND "
                 "action = 'INSERT' AND record_id = ?1",
                 ops),
            R"({"fiscal_year":2026,"name":"Operations"})");
  // An update of an id without a row changes nothing, so it leaves no history.
  json missing = {{"id", 4242}, {"name", "Ghost"}, {"fiscal_year", 2026},
                  {"start_date", "2026-01-01"}, {"end_date", "2026-12-31"},
                  {"budget_type", "annual"}, {"status", "draft"}, {"total_budgeted", 0},
                  {"total_spent", 0}};
  // The update of an unknown id succeeds with null, unlike delete_budget, which answers Not found.
  EXPECT_TRUE(ok("update_budget", {{"budget", missing}}).is_null());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE record_id = 4242"), 0);

  // The budget gets an alert and a line so that the two counts below prove something: deleting the
  // budget has to take both with it.
  alert(dev, std::nullopt, 50);
  item(dev, "6100", 10);
  ok("delete_budget", {{"id", dev}});
  EXPECT_EQ(integer("SELECT COUNT(*) FROM budget_items WHERE budget_id = ?1", dev), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM budget_alerts WHERE budget_id = ?1", dev), 0);
  EXPECT_EQ(text("SELECT old_values FROM audit_log WHERE table_name = 'budgets' AND "
                 "action = 'DELETE' AND record_id = ?1",
                 dev),
            R"({"fiscal_year":2026,"name":"DevOps"})");

  const auto loaded = ok("get_budget_with_items", {{"id", ops}});
  EXPECT_EQ(loaded["budget"]["name"], "Operations");
  EXPECT_EQ(loaded["items"][0]["account_number"], "6000");
  EXPECT_EQ(loaded["items"][0]["is_income"], false);
  EXPECT_EQ(call("get_budget_with_items", {{"id", 4242}}).text,
            "Not found: Budget 4242 not found");
}

}  // namespace
}  // namespace velquorn::test
