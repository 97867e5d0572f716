// Employees through `velquorn --serve`: the first company comes with the built-in state tables,
// and an employee created and updated over the loopback connection reads back without its bank
// numbers; a run processed, and a run's paycheck and then the run itself voided.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app_serve/serve_child.h"
#include "common/json.h"
#include "db/database.h"
#include "support/books_invariants.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::app {
namespace {

namespace fs = std::filesystem;
using namespace test_serve;

// A served company on a fresh data folder, and the page's call of a command over it.
struct ServedCompany {
  // Declared first because appdata is initialised from it. Members are destroyed in reverse order,
  // so this object also outlives the client and the server record.
  test::TempDir dir;
  fs::path appdata = dir / "appdata";
  Serving s;
  // Session cookie fetched by start() and sent with each command.
  std::string cookie;
  // A pointer because the port is known only once the server is up. It stays null until start()
  // succeeds, so invoke() must not be called before that.
  std::unique_ptr<httplib::Client> client;

  // Empty when the server did not come up, else what went wrong.
  std::string start() {
    // The steps depend on each other: the folder must exist before the server is given it, the
    // cookie visit needs a running server, and the client needs its port. A port of zero or less
    // means startup failed, and the start line and stderr are returned to explain it.
    fs::create_directories(appdata);
    s = start_serving(appdata, dir / "stderr.txt");
    if (s.port <= 0) return s.start_line + "\n" + read_text(dir / "stderr.txt");
    cookie = visit_for_cookie(s);
    if (cookie.empty()) return "no session cookie";
    client = std::make_unique<httplib::Client>("127.0.0.1", s.port);
    client->set_read_timeout(30);
    return {};
  }
  // Posts the arguments as JSON to /ipc/<name> and expects status 200. Another status is recorded
  // as a failure, yet the body is still returned. Parsing runs with exceptions off, so a body that
  // isn't JSON gives a discarded value instead of throwing, and a missing response gives null.
  json invoke(const std::string& name, const json& args) {
    auto r = client->Post(("/ipc/" + name).c_str(), {{"Cookie", cookie}}, args.dump(),
                          "application/json");
    EXPECT_TRUE(r) << name;
    EXPECT_EQ(r ? r->status : 0, 200) << name << ": " << (r ? r->body : "");
    return r ? json::parse(r->body, nullptr, false) : json();
  }
};

// Follows the bank numbers both ways: they go in with the new employee, come back as null, and
// must survive an update whose form carries those nulls. Only the database, read at the end, can
// show that the stored number was kept.
TEST(PayrollServe, EmployeesTravelWithoutTheirBankNumbers) {
  ServedCompany served;
  ASSERT_EQ(served.start(), "");
  test::TempDir& dir = served.dir;
  const fs::path& appdata = served.appdata;
  Serving& s = served.s;
  auto invoke = [&](const std::string& name, const json& args) { return served.invoke(name, args); };

  const json created = invoke(
      "create_employee",
      {{"employee",
        {{"first_name", "Eve"}, {"last_name", "Stone"}, {"pay_rate", 52000},
         {"ssn", "123-45-6789"}, {"bank_routing_number", "021000021"},
         {"bank_account_number", "000123456789"}, {"pto_balance", 16}}}});
  ASSERT_TRUE(created.is_object()) << created.dump();
  EXPECT_TRUE(created["bank_account_number"].is_null());
  EXPECT_TRUE(created["bank_routing_number"].is_null());
  EXPECT_EQ(created["bank_account_last_four"], "6789");

  // Not const, because the whole record is changed in one field and sent back, as an edit form
  // would do.
  json form = invoke("get_employee", {{"id", created["id"]}});
  ASSERT_TRUE(form.is_object());
  EXPECT_FALSE(form.contains("ssn"));
  EXPECT_TRUE(form["bank_account_number"].is_null());
  form["job_title"] = "Bookkeeper";
  const json updated = invoke("update_employee", {{"employee", form}});
  EXPECT_EQ(updated["job_title"], "Bookkeeper");
  EXPECT_TRUE(updated["bank_account_number"].is_null());

  // An empty filter on a new company returns the one local tax definition it starts with.
  const json taxes = invoke("get_local_tax_definitions", {{"filter", json::object()}});
  ASSERT_TRUE(taxes.is_array());
  ASSERT_EQ(taxes.size(), 1u);
  EXPECT_EQ(taxes[0]["name"], "MD County Income Tax (resident)");

  // The signal only asks the server to stop. Waiting for exit code 0 ensures it has finished with
  // the database before the test opens the file.
  ASSERT_EQ(kill(s.child.pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(s.child.pid), 0) << read_text(dir / "stderr.txt");

  auto db = db::Database::open(company_file(appdata));
  // Must hold before the double dereference below, which goes through the result and then the
  // pointer inside it.
  ASSERT_TRUE(db) << db.error().message;
  // Exact row counts of the built-in tables; a change to that data has to be matched here.
  EXPECT_EQ(test::query_int(**db, "SELECT COUNT(*) FROM state_tax_tables"), 51);
  EXPECT_EQ(test::query_int(**db, "SELECT COUNT(*) FROM state_tax_brackets"), 312);
  // The account number the edit form never saw is still the one that was entered.
  EXPECT_EQ(test::query_text(**db, "SELECT bank_account_number FROM employees"), "000123456789");
  EXPECT_EQ(test::query_text(**db, "SELECT job_title FROM employees"), "Bookkeeper");
}

// A run for three employees over the loopback connection: created, one paycheck edited,
// approved and processed into a balanced entry with wage splits and leave rows.
TEST(PayrollServe, ARunIsCreatedEditedApprovedAndProcessed) {
  ServedCompany served;
  ASSERT_EQ(served.start(), "");
  test::TempDir& dir = served.dir;
  const fs::path& appdata = served.appdata;
  Serving& s = served.s;
  auto invoke = [&](const std::string& name, const json& args) { return served.invoke(name, args); };

  json ids = json::array();
  // Created out of alphabetical order on purpose for the check below: Avery is the second employee
  // created but must be the run's first item.
  for (const char* last : {"Cole", "Avery", "Baker"}) {
    const json e = invoke("create_employee",
                          {{"employee",
                            {{"first_name", "Pat"}, {"last_name", last}, {"pay_rate", 52000},
                             {"state", "TX"}, {"pto_accrual_rate", 3}, {"pto_balance", 20}}}});
    ASSERT_TRUE(e.is_object()) << e.dump();
    ids.push_back(e["id"]);
  }
  const json run = invoke("create_pay_run", {{"payPeriodStart", "2026-03-01"},
                                             {"payPeriodEnd", "2026-03-14"},
                                             {"payDate", "2026-03-20"},
                                             {"employeeIds", ids}});
  ASSERT_TRUE(run.is_object()) << run.dump();
  ASSERT_EQ(run["items"].size(), 3u);
  EXPECT_EQ(run["items"][0]["employee_name"], "Pat Avery");
  // The expected gross fits 52000 a year over 26 two-week periods, 2000, plus the 500 bonus. The
  // 25 reimbursement isn't part of gross pay, and the 8 vacation hours add nothing on top of the
  // 80 regular ones.
  const json edited = invoke(
      "update_payroll_item",
      {{"payRunId", run["id"]},
       {"employeeId", run["items"][0]["employee_id"]},
       {"input",
        {{"regular_hours", 80}, {"overtime_hours", 0}, {"bonus", 500}, {"commission", 0},
         {"reimbursements", 25}, {"ytd_gross_wages", 0}, {"vacation_hours", 8}}}});
  ASSERT_TRUE(edited.is_object()) << edited.dump();
  EXPECT_DOUBLE_EQ(edited["gross_pay"].get<double>(), 2500.00);
  // Approval comes before processing. Both commands answer with JSON null on success.
  EXPECT_TRUE(invoke("approve_pay_run", {{"id", run["id"]}}).is_null());
  EXPECT_TRUE(invoke("process_pay_run", {{"id", run["id"]}}).is_null());
  const json stored = invoke("get_pay_run", {{"id", run["id"]}});
  EXPECT_EQ(stored["status"], "processed");
  const json leave = invoke("get_pto_ledger", {{"employeeId", run["items"][0]["employee_id"]}});
  ASSERT_TRUE(leave.is_array());
  EXPECT_EQ(leave.size(), 3u) << "starting balance, accrual and vacation used";

  // The server has to be gone before its database is opened directly.
  ASSERT_EQ(kill(s.child.pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(s.child.pid), 0) << read_text(dir / "stderr.txt");

  auto db = db::Database::open(company_file(appdata));
  ASSERT_TRUE(db) << db.error().message;
  // One split for each of the three employees, who all have a single state.
  EXPECT_EQ(test::query_int(**db, "SELECT COUNT(*) FROM payroll_item_splits"), 3);
  // Each amount is rounded to whole cents before summing, so 2500.00 counts as 250000 and the
  // difference can be compared with zero exactly. The inner query needs no filter because this
  // company has just one run.
  EXPECT_EQ(test::query_int(**db,
                            "SELECT SUM(CAST(ROUND(debit_amount * 100) AS INTEGER)) - "
                            "SUM(CAST(ROUND(credit_amount * 100) AS INTEGER)) FROM "
                            "journal_entry_lines WHERE journal_entry_id = (SELECT "
                            "journal_entry_id FROM pay_runs)"),
            0);
  // Starting balances carry no pay run, so they drop out here. Of Avery's three ledger rows two
  // remain, and the other two employees add one accrual each.
  EXPECT_EQ(test::query_int(**db, "SELECT COUNT(*) FROM pto_ledger WHERE pay_run_id IS NOT NULL"),
            4)
      << "three accruals and one vacation taken";
  EXPECT_TRUE(test::books_invariants(**db));
}

// A processed run of two paychecks over the loopback connection: one paycheck voided onto its
// voiding run, the last refused on its own, then the whole run voided; the books net to nothing
// for the run and keep their invariants.
TEST(PayrollServe, APaycheckThenItsRunAreVoided) {
  ServedCompany served;
  ASSERT_EQ(served.start(), "");
  auto invoke = [&](const std::string& name, const json& args) { return served.invoke(name, args); };
  // The counterpart of invoke() for commands that must be turned down: it expects status 400 and
  // returns the body, a JSON string holding the message.
  auto refusal = [&](const std::string& name, const json& args) {
    auto r = served.client->Post(("/ipc/" + name).c_str(), {{"Cookie", served.cookie}}, args.dump(),
                                 "application/json");
    EXPECT_EQ(r ? r->status : 0, 400) << name;
    return r ? json::parse(r->body, nullptr, false) : json();
  };

  // Order matters: ids[0] is Ann, whose paycheck is voided alone, and ids[1] is Ben, whose
  // paycheck is then the last one left.
  json ids = json::array();
  for (const char* first : {"Ann", "Ben"}) {
    const json e = invoke("create_employee", {{"employee",
                                               {{"first_name", first}, {"last_name", "Stone"}, {"pay_rate", 52000},
                                                {"state", "TX"}, {"pto_accrual_rate", 4}, {"pto_balance", 20}}}});
    ASSERT_TRUE(e.is_object()) << e.dump();
    ids.push_back(e["id"]);
  }
  const json run = invoke("create_pay_run", {{"payPeriodStart", "2024-04-28"}, {"payPeriodEnd", "2024-05-11"},
                                             {"payDate", "2024-05-17"}, {"employeeIds", ids}});
  ASSERT_TRUE(run.is_object()) << run.dump();
  // The results aren't looked at, but invoke() still records a failure if either step isn't
  // answered with 200.
  invoke("approve_pay_run", {{"id", run["id"]}});
  invoke("process_pay_run", {{"id", run["id"]}});

  // Has to come before the refusal below: only once Ann's paycheck is void is Ben's the run's only
  // one.
  EXPECT_TRUE(invoke("void_paycheck", {{"payRunId", run["id"]}, {"employeeId", ids[0]}, {"reason", "wrong rate"}})
                  .is_null());
  EXPECT_EQ(refusal("void_paycheck", {{"payRunId", run["id"]}, {"employeeId", ids[1]}}),
            "Business rule violation: This is the run's only paycheck. Void the pay run instead.");
  // Voiding the run covers what the single void left over. A repeat is refused, so the run can't
  // be reversed twice.
  EXPECT_TRUE(invoke("void_pay_run", {{"id", run["id"]}}).is_null());
  EXPECT_EQ(refusal("void_pay_run", {{"id", run["id"]}}), "Business rule violation: This pay run is already void.");
  EXPECT_EQ(invoke("get_pay_run", {{"id", run["id"]}})["status"], "void");

  ASSERT_EQ(kill(served.s.child.pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(served.s.child.pid), 0) << read_text(served.dir / "stderr.txt");

  auto db = db::Database::open(company_file(served.appdata));
  ASSERT_TRUE(db) << db.error().message;
  // Bound to ?1 in the query below, which finds the voiding run through its link back to this one.
  // Its number is the original run's number with "-V1" added.
  const std::int64_t run_id = run["id"].get<std::int64_t>();
  EXPECT_EQ(test::query_text(**db, "SELECT pay_run_number FROM pay_runs WHERE voids_run_id = ?1", run_id),
            run["pay_run_number"].get<std::string>() + "-V1");
  // The run's entry, the paycheck's void and the run's void leave every account where it was.
  EXPECT_EQ(test::query_int(**db,
                            "SELECT COUNT(*) FROM (SELECT account_id FROM journal_entry_lines l JOIN "
                            "journal_entries e ON e.id = l.journal_entry_id WHERE e.source_type IN ('payroll', "
                            "'paycheck_void', 'payroll_void') GROUP BY account_id HAVING "
                            "abs(SUM(l.debit_amount - l.credit_amount)) >= 0.005)"),
            0);
  // Voiding the run is booked under its own source type, 'payroll_void', so the single paycheck
  // void remains the only entry of this type.
  EXPECT_EQ(test::query_int(**db, "SELECT COUNT(*) FROM journal_entries WHERE source_type = 'paycheck_void'"), 1);
  // Two starting balances of 20 make 40 again, so the leave accrued by the run was taken back by
  // the voids.
  EXPECT_DOUBLE_EQ(test::query_real(**db, "SELECT SUM(pto_balance) FROM employees"), 40);
  EXPECT_TRUE(test::books_invariants(**db));
}

}  // namespace
}  // namespace velquorn::app
