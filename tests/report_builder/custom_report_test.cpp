// Custom reports against a small company: running definitions through `run_custom_report`, and
// keeping them with the saved-report commands.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include <fmt/format.h>

#include "commands/reports/report_builder_commands.h"
#include "services/reports/report_definition.h"
#include "services/reports/report_statement.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

// Runs report definitions through the registered commands on a test database and compares the
// answers, often as dumped JSON text, so column order, row order and number format count too. The
// fixture seeds three customers, and its helpers insert invoices by direct SQL before `run` or
// `run_refused` sends a query. One test goes below the command: it reads and builds the statement
// itself, then steps it to count the rows it yields. The last tests save, list, change and delete
// stored definitions, checking the table directly where the answer alone would not show what was
// written.
class CustomReports : public CommandDbTest {
 protected:
  // The base setup comes first because the command table and the database used here are inherited
  // from it. The report commands are registered before the table is frozen.
  void SetUp() override {
    CommandDbTest::SetUp();
    register_report_builder_commands(table);
    table.freeze();
    // The three customers cover the ways a name is found: a company name, a blank company name
    // that falls back to "Dana Ruiz", and no name at all, which reports show as null.
    exec("INSERT INTO customers (id, company_name, first_name, last_name) VALUES "
         "(1, 'Acme 50off Ltd', NULL, NULL), (2, '  ', 'Dana', 'Ruiz'), (3, NULL, NULL, NULL)");
  }
  // Text arguments are placed between single quotes as they are, so they must not contain one. The
  // due date equals the invoice date, and the whole total is left as balance due.
  void invoice(const std::string& number, const std::string& status, double total,
               std::int64_t customer = 1, const std::string& date = "2024-03-01") {
    exec(fmt::format("INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, "
                     "status, subtotal, total, amount_paid, balance_due) VALUES ('{}', {}, '{}', "
                     "'{}', '{}', {}, {}, 0, {})",
                     number, customer, date, date, status, total, total, total));
  }
  // The recursive query counts from 1 to n, so n = 3 gives N1, N2 and N3 with totals 1, 2 and 3.
  // The starting row is unconditional: an n below 1 still inserts one invoice. Numbering restarts
  // at N1 on every call.
  void invoices(int n) {
    exec(fmt::format("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {}) "
                     "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, "
                     "status, total) SELECT 'N' || i, 1, '2024-01-01', '2024-01-31', 'sent', i "
                     "FROM k",
                     n));
  }
  json run(const json& query) { return ok("run_custom_report", {{"query", query}}); }
  std::string run_refused(const json& query) {
    return refused("run_custom_report", {{"query", query}});
  }
};

TEST_F(CustomReports, DetailReportAnswersColumnsAndRowsByPosition) {
  invoice("INV-2", "paid", 250.5, 2);
  invoice("INV-1", "sent", 100, 1);
  invoice("INV-3", "draft", 75, 3);
  // In these JSON braces a list of name-value pairs becomes an object. The extra pair of braces
  // around a single sort, filter or aggregate is what keeps it an array holding one object.
  auto r = run({{"data_source", "invoices"},
                {"columns", {"number", "customer", "total"}},
                {"sorts", {{{"column", "total"}, {"dir", "desc"}}}}});
  // Each row is an array whose places match `columns`, so values carry no keys of their own. INV-3
  // belongs to the customer without a name, hence its null.
  EXPECT_EQ(r.dump(),
            R"({"columns":[{"key":"number","label":"Invoice #","kind":"text"},)"
            R"({"key":"customer","label":"Customer","kind":"text"},)"
            R"({"key":"total","label":"Total","kind":"currency"}],)"
            R"("rows":[["INV-2","Dana Ruiz",250.5],["INV-1","Acme 50off Ltd",100.0],)"
            R"(["INV-3",null,75.0]],"row_count":3,"truncated":false})");
}

TEST_F(CustomReports, SummaryGroupsAndTotals) {
  invoice("A", "paid", 100);
  invoice("B", "paid", 50);
  invoice("C", "sent", 20);
  // `columns` has no say in a summary; the sort on total__sum orders by the second column.
  auto r = run({{"data_source", "invoices"},
                {"columns", {"number"}},
                {"group_by", {"status"}},
                {"aggregates", {{{"field", "total"}, {"func", "sum"}},
                                {{"field", "number"}, {"func", "count"}},
                                {{"field", "total"}, {"func", "avg"}}}},
                {"sorts", {{{"column", "total__sum"}, {"dir", "asc"}}}}});
  // The function is asked for as "avg" but its column key ends in "average". The sum keeps the
  // field's currency kind, while the average is a plain number and the count an integer.
  EXPECT_EQ(r["columns"].dump(),
            R"([{"key":"status","label":"Status","kind":"text"},)"
            R"({"key":"total__sum","label":"Sum of Total","kind":"currency"},)"
            R"({"key":"number__count","label":"Count of Invoice #","kind":"integer"},)"
            R"({"key":"total__average","label":"Average of Total","kind":"number"}])");
  // The two paid invoices give 100 + 50 = 150, count 2 and average 75. The single sent one gives
  // 20, so ascending order on the sum puts it first.
  EXPECT_EQ(r["rows"].dump(), R"([["sent",20.0,1,20.0],["paid",150.0,2,75.0]])");
}

TEST_F(CustomReports, TotalsOverNoRowsAreOneRowOfZerosAndNulls) {
  auto r = run({{"data_source", "invoices"},
                {"aggregates", {{{"field", "number"}, {"func", "count"}},
                                {{"field", "total"}, {"func", "sum"}},
                                {{"field", "total"}, {"func", "avg"}},
                                {{"field", "total"}, {"func", "min"}},
                                {{"field", "total"}, {"func", "max"}}}}});
  // Without grouping there is still one row, even with no invoices. SQL's own SUM over no rows is
  // NULL, so the 0 in second place has to be supplied on purpose; average, minimum and maximum
  // stay null.
  EXPECT_EQ(r["rows"].dump(), R"([[0,0,null,null,null]])");
  EXPECT_EQ(r["row_count"], 1);
}

TEST_F(CustomReports, RefusalsReachThePageInTheValidationForm) {
  // These definitions can be read but not run: nothing selected, a sum over a text field, and a
  // number written with a thousands separator. The messages name fields by label, such as 'Total',
  // not by key.
  const std::pair<json, std::string> cases[] = {
      {{{"data_source", "invoices"}}, "Validation error: Select at least one column"},
      {{{"data_source", "invoices"}, {"aggregates", {{{"field", "status"}, {"func", "sum"}}}}},
       "Validation error: Field 'Status' can't be aggregated"},
      {{{"data_source", "invoices"},
        {"columns", {"number"}},
        {"filters", {{{"field", "total"}, {"op", "gt"}, {"value", "1,000"}}}}},
       "Validation error: '1,000' is not a number for field 'Total'"},
  };
  for (const auto& [query, refusal] : cases) EXPECT_EQ(run_refused(query), refusal) << query;
  // A definition the reader refuses never reaches the runner.
  EXPECT_NE(run_refused({{"data_source", "invoices"}, {"limit", 12.5}}).find("12.5"),
            std::string::npos);
}

TEST_F(CustomReports, FiltersCompareNumbersAsNumbersAndPatternsWithoutWildcards) {
  // One invoice per customer lets the customer filters tell the rows apart; C's customer has no
  // name, so name patterns cannot match it.
  invoice("A", "sent", 999.99, 1);
  invoice("B", "sent", 1000, 2);
  invoice("C", "sent", 1500, 3);
  // The totals are chosen so that comparing as text would give other rows: "999.99" sorts after
  // "1000" as text, which would let A through the gte filter. Spaces around the value are ignored,
  // and 1e3 equals 1000, so "ne" drops B. "ACME" finding "Acme" shows that case does not matter.
  const std::pair<json, std::string> cases[] = {
      {{{"field", "total"}, {"op", "gte"}, {"value", " 1000 "}}, R"([["B"],["C"]])"},
      {{{"field", "total"}, {"op", "ne"}, {"value", "1e3"}}, R"([["A"],["C"]])"},
      // The user's % and _ are taken out: only "50off" is looked for.
      {{{"field", "customer"}, {"op", "contains"}, {"value", "50%_off"}}, R"([["A"]])"},
      {{{"field", "customer"}, {"op", "contains"}, {"value", "ACME"}}, R"([["A"]])"},
      // An empty start matches every row whose customer has a name.
      {{{"field", "customer"}, {"op", "starts_with"}, {"value", ""}}, R"([["A"],["B"]])"},
      {{{"field", "status"}, {"op", "eq"}, {"value", ""}}, R"([])"},
  };
  for (const auto& [filter, rows] : cases) {
    // The explicit sort is needed because the rows are compared as one text, and SQL promises no
    // order without it.
    auto r = run({{"data_source", "invoices"},
                  {"columns", {"number"}},
                  {"filters", {filter}},
                  {"sorts", {{{"column", "number"}, {"dir", "asc"}}}}});
    EXPECT_EQ(r["rows"].dump(), rows) << filter;
  }
}

TEST_F(CustomReports, RowCapCutsOneShortAndSaysSo) {
  struct Case {
    int rows;
    json limit;
    std::size_t answered;
    bool truncated;
  };
  // A source that exactly fills the cap, such as 5 rows with limit 5, is not marked truncated; one
  // more row is. Without a limit the cap is 1000, and limits of 0 or -3 are raised to 1.
  const Case cases[] = {
      {7, 5, 5, true},      {5, 5, 5, false},        {1000, nullptr, 1000, false},
      {1001, nullptr, 1000, true}, {3, 0, 1, true},  {3, -3, 1, true},
      {3, 50000, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    // All cases share one database, so the rows of the previous case must go before the next are
    // counted.
    exec("DELETE FROM invoices");
    invoices(c.rows);
    json q = {{"data_source", "invoices"}, {"columns", {"number"}}};
    // A null in the table means the key is left out of the query, which tests the default cap
    // rather than a JSON null sent as the limit.
    if (!c.limit.is_null()) q["limit"] = c.limit;
    auto r = run(q);
    EXPECT_EQ(r["rows"].size(), c.answered);
    // `row_count` is the number of rows answered, not the number found: 7 invoices with limit 5
    // report 5.
    EXPECT_EQ(r["row_count"], c.answered);
    EXPECT_EQ(r["truncated"], c.truncated);
  }
}

// The runner cuts the answer to the cap whatever comes back; the statement itself must stop one
// row past it, so that a large source is never read whole.
TEST_F(CustomReports, TheStatementStopsOneRowPastTheCap) {
  invoices(20);
  // With 20 invoices, limit 5 reads 6 rows and limit 19 reads all 20, the last being the one past
  // the cap. With limit 50 the source runs out first, at 20.
  for (const auto& [limit, read] : {std::pair{5, 6}, std::pair{19, 20}, std::pair{50, 20}}) {
    SCOPED_TRACE(limit);
    auto q = report_definition::read_report_text(
        fmt::format(R"({{"data_source":"invoices","columns":["number"],"limit":{}}})", limit));
    ASSERT_TRUE(q) << q.error().message;
    auto plan = report_statement::build_report_statement(*q);
    ASSERT_TRUE(plan) << plan.error().message;
    // The lock is declared before the statement, so it is destroyed after it at the end of each
    // pass.
    auto c = db->lock();
    auto st = c.prepare(plan->sql);
    ASSERT_TRUE(st);
    // SQL parameters are numbered from 1 while the vector starts at 0, hence i + 1. The visit
    // picks the `bind` overload for the type each parameter holds.
    for (std::size_t i = 0; i < plan->parameters.size(); ++i)
      std::visit([&](const auto& v) { st->bind(static_cast<int>(i + 1), v); }, plan->parameters[i]);
    int rows = 0;
    while (true) {
      // The result has two layers: the outer one tells whether the step succeeded, the inner one
      // whether it produced a row.
      auto more = st->step();
      ASSERT_TRUE(more);
      if (!*more) break;
      ++rows;
    }
    EXPECT_EQ(rows, read);
  }
}

TEST_F(CustomReports, LimitAboveTenThousandAnswersTenThousand) {
  // Two rows more than the ceiling leave something to cut: the limit of 50000 is lowered to 10000,
  // so the answer must also say it is truncated.
  invoices(10002);
  auto r = run({{"data_source", "invoices"}, {"columns", {"total"}}, {"limit", 50000}});
  EXPECT_EQ(r["row_count"], 10000);
  EXPECT_EQ(r["truncated"], true);
}

TEST_F(CustomReports, TransactionsNeverShowUnpostedLines) {
  exec("INSERT INTO journal_entries (id, entry_number, entry_date, is_posted) VALUES "
       "(1, 'JE-1', '2024-02-01', 1), (2, 'JE-2', '2024-02-02', 0)");
  // The account is looked up by number, so its id need not be known. If account 1010 were absent,
  // no lines would be inserted and the exact comparison at the end would fail.
  exec("INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount) "
       "SELECT 1, id, 40, 0 FROM accounts WHERE account_number = '1010' UNION ALL "
       "SELECT 2, id, 70, 0 FROM accounts WHERE account_number = '1010'");
  // The second pass asks for the unposted entry by number, to show that a user's filter cannot
  // bring it back.
  for (const json& filters :
       {json::array(), json::array({{{"field", "entry_number"}, {"op", "eq"}, {"value", "JE-2"}}})}) {
    auto r = run({{"data_source", "transactions"},
                  {"columns", {"entry_number", "debit", "customer", "class", "source_type"}},
                  {"filters", filters}});
    for (const auto& row : r["rows"]) EXPECT_NE(row[0], "JE-2");
  }
  auto r = run({{"data_source", "transactions"}, {"columns", {"entry_number", "debit", "customer", "class", "source_type"}}});
  // The posted line has no customer or class, and the report fills in words for both instead of
  // null. The raw string uses the delimiter x because the text itself contains a parenthesis
  // followed by a quote, which would end a plain one.
  EXPECT_EQ(r["rows"].dump(), R"x([["JE-1",40.0,"(none)","(unclassified)","manual"]])x");
}

TEST_F(CustomReports, ValuesThatAreNotFiniteOrNotTextBecomeNull) {
  // Both totals fit in a double, but their sum of 2e308 exceeds the largest one, about 1.8e308,
  // and becomes infinity. JSON has no infinity, so null is answered.
  invoice("A", "x", 1e308);
  invoice("B", "y", 1e308);
  // A blob literal stays a blob in SQLite even in a text column, so this status is not text when
  // it is read back.
  exec("UPDATE invoices SET status = X'00FF' WHERE invoice_number = 'B'");
  exec("UPDATE invoices SET project_id = NULL");
  auto sum = run({{"data_source", "invoices"}, {"aggregates", {{{"field", "total"}, {"func", "sum"}}}}});
  EXPECT_EQ(sum["rows"].dump(), "[[null]]");
  auto blob = run({{"data_source", "invoices"},
                   {"columns", {"number", "status"}},
                   {"sorts", {{{"column", "number"}, {"dir", "asc"}}}}});
  EXPECT_EQ(blob["rows"].dump(), R"([["A","x"],["B",null]])");
  // Text that is not UTF-8 arrives repaired, not refused.
  exec("UPDATE invoices SET status = CAST(X'61FF62' AS TEXT) WHERE invoice_number = 'A'");
  auto repaired = run({{"data_source", "invoices"},
                       {"columns", {"status"}},
                       {"filters", {{{"field", "number"}, {"op", "eq"}, {"value", "A"}}}}});
  // The bad byte is replaced by U+FFFD, which is EF BF BD in UTF-8. The literal is split because a
  // "b" directly after \xBD would be read as another hex digit.
  EXPECT_EQ(repaired["rows"][0][0], "a\xEF\xBF\xBD" "b");
}

TEST_F(CustomReports, HoursAreMinutesOverSixty) {
  exec("INSERT INTO time_entries (entry_date, duration_minutes, hourly_rate, customer_id, "
       "is_billable) VALUES ('2024-04-01', 90, 40, 1, 0)");
  auto r = run({{"data_source", "time_entries"}, {"columns", {"hours", "amount", "billable"}}});
  // 90 minutes are 1.5 hours, and 1.5 × 40 = 60. The amount is worked out although the entry is
  // not billable.
  EXPECT_EQ(r["rows"].dump(), R"([[1.5,60.0,"No"]])");
}

TEST_F(CustomReports, EmployeesWithoutHireDateFallOutOnlyUnderAStartBound) {
  exec("INSERT INTO employees (first_name, last_name, pay_rate, hire_date) VALUES ('Ann', 'Lee', 20, "
       "'2020-05-01'), ('Bo', 'Kim', 20, NULL)");
  // Comparing a NULL date with a bound is never true in SQL, so Bo drops out here. Under an end
  // date alone he must stay, which a bare comparison would not allow.
  auto from = run({{"data_source", "employees"}, {"columns", {"name"}}, {"start_date", "2000-01-01"}});
  EXPECT_EQ(from["rows"].dump(), R"([["Ann Lee"]])");
  auto until = run({{"data_source", "employees"},
                    {"columns", {"name"}},
                    {"end_date", "2021-01-01"},
                    {"start_date", ""},
                    {"sorts", {{{"column", "name"}, {"dir", "asc"}}}}});
  EXPECT_EQ(until["rows"].dump(), R"([["Ann Lee"],["Bo Kim"]])");
}

TEST_F(CustomReports, SavedReportsKeepTheirTextAndSortByName) {
  // The odd spacing and the unknown key would not both survive being parsed and written out again,
  // so getting the same text back shows that it is stored as sent.
  const std::string odd = R"({ "colour" : "blue", "data_source":"invoices" })";
  auto first = ok("save_custom_report", {{"name", "alpha"}, {"description", nullptr}, {"definition", odd}});
  auto second = ok("save_custom_report",
                   {{"name", "Zeta"}, {"description", "d"}, {"definition", R"({"data_source":"bills"})"}});
  // Saving "Zeta" again adds a third report: names need not be unique, and saving does not
  // replace.
  ok("save_custom_report", {{"name", "Zeta"}, {"definition", R"({"data_source":"bills"})"}});
  ASSERT_TRUE(first.is_number_integer() && second.is_number_integer());
  auto list = ok("list_custom_reports");
  ASSERT_EQ(list.size(), 3u);
  // Capitals sort before small letters here, so "Zeta" comes ahead of "alpha".
  EXPECT_EQ(list[0]["name"], "Zeta");
  EXPECT_EQ(list[2]["name"], "alpha");
  EXPECT_EQ(list[2]["definition"], odd);
  EXPECT_EQ(list[2]["on_dashboard"], false);
  EXPECT_EQ(keys_of(list[2]), (std::vector<std::string>{"id", "name", "description", "definition",
                                                         "on_dashboard", "created_at", "updated_at"}));

  // Pinning, then replacing the report: the pin stays, the description goes as sent.
  EXPECT_TRUE(ok("set_report_dashboard", {{"id", second}, {"onDashboard", true}}).is_null());
  EXPECT_TRUE(ok("update_custom_report", {{"id", second}, {"name", "Beta"}, {"description", nullptr},
                                          {"definition", R"({"data_source":"payroll"})"}})
                  .is_null());
  EXPECT_EQ(integer("SELECT on_dashboard FROM saved_reports WHERE id = ?1", second.get<std::int64_t>()), 1);
  EXPECT_FALSE(text("SELECT description FROM saved_reports WHERE id = ?1", second.get<std::int64_t>()));

  // Ids that name nothing change nothing.
  const std::int64_t rows = count("saved_reports");
  // An unknown id is accepted with a null answer, not refused, so the row count is what shows that
  // nothing happened.
  EXPECT_TRUE(ok("delete_custom_report", {{"id", 999}}).is_null());
  EXPECT_TRUE(ok("set_report_dashboard", {{"id", 999}, {"onDashboard", true}}).is_null());
  EXPECT_TRUE(ok("update_custom_report",
                 {{"id", 999}, {"name", "x"}, {"definition", R"({"data_source":"bills"})"}})
                  .is_null());
  EXPECT_EQ(count("saved_reports"), rows);
  ok("delete_custom_report", {{"id", first}});
  EXPECT_EQ(count("saved_reports"), rows - 1);
}

TEST_F(CustomReports, ARefusedDefinitionWritesNothing) {
  auto id = ok("save_custom_report", {{"name", "Keep"}, {"definition", R"({"data_source":"bills"})"}});
  // The second case shows that source names are matched with their case: 'Invoices' is unknown
  // although 'invoices' works elsewhere.
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "Validation error: Invalid report definition: missing field `data_source`"},
      {R"({"data_source":"Invoices"})", "Validation error: Unknown data source 'Invoices'"},
  };
  for (const auto& [definition, refusal] : cases) {
    EXPECT_EQ(refused("save_custom_report", {{"name", "New"}, {"definition", definition}}), refusal);
    EXPECT_EQ(refused("update_custom_report", {{"id", id}, {"name", "New"}, {"definition", definition}}),
              refusal);
  }
  // The count shows that no refused save added a row, and the name that no refused update changed
  // the existing one.
  EXPECT_EQ(count("saved_reports"), 1);
  EXPECT_EQ(text("SELECT name FROM saved_reports"), "Keep");
  // A stored text that no longer reads is still listed.
  exec("UPDATE saved_reports SET definition = 'not json'");
  EXPECT_EQ(ok("list_custom_reports")[0]["definition"], "not json");
}

TEST_F(CustomReports, AnAccountantsCopyRefusesEverySavedReportWrite) {
  // This save must come before the accountant_copy row is inserted, because afterwards it would be
  // refused as well.
  auto id = ok("save_custom_report", {{"name", "Keep"}, {"definition", R"({"data_source":"bills"})"}});
  exec("INSERT INTO accountant_copy (id, company_name, exported_at, app_version) "
       "VALUES (1, 'Harbor Supply', '2024-06-01 09:00:00', '2.2.3')");
  // The arguments are otherwise valid and use the id of an existing report, so that the copy is
  // the reason for each refusal; the message is checked for it.
  const std::pair<const char*, json> writes[] = {
      {"save_custom_report", {{"name", "New"}, {"definition", R"({"data_source":"bills"})"}}},
      {"update_custom_report", {{"id", id}, {"name", "New"}, {"definition", R"({"data_source":"bills"})"}}},
      {"set_report_dashboard", {{"id", id}, {"onDashboard", true}}},
      {"delete_custom_report", {{"id", id}}},
  };
  for (const auto& [name, args] : writes)
    EXPECT_NE(refused(name, args).find("accountant's copy"), std::string::npos) << name;
  EXPECT_EQ(count("saved_reports"), 1);
  EXPECT_EQ(integer("SELECT on_dashboard FROM saved_reports"), 0);
  // Reading and running stay open.
  EXPECT_EQ(ok("list_custom_reports").size(), 1u);
  EXPECT_EQ(ok("run_custom_report", {{"query", {{"data_source", "bills"}, {"columns", {"number"}}}}})["row_count"], 0);
}

}  // namespace
}  // namespace velquorn::test
