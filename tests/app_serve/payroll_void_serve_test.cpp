// Payroll voids through `velquorn --serve`: a processed run of two paychecks, one paycheck
// voided onto its voiding run, then the whole run voided; the books net to nothing for the run
// and keep their invariants.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <filesystem>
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

// Searches the whole tree and returns the first file with this name, or an empty path if there is
// none. Directory order is unspecified, so the result is definite only while the folder holds a
// single company.
fs::path voided_company_file(const fs::path& appdata) {
  for (const auto& e : fs::recursive_directory_iterator(appdata))
    if (e.path().filename() == "accounting.db") return e.path();
  return {};
}

TEST(PayrollVoidServe, APaycheckThenItsRunAreVoidedOverTheLoopbackConnection) {
  // Declared before the server and client so that it is destroyed after them.
  test::TempDir dir;
  const fs::path appdata = dir / "appdata";
  fs::create_directories(appdata);
  Serving s = start_serving(appdata, dir / "stderr.txt");
  // A port of zero or less means the server didn't come up; the start line and its stderr are
  // printed as the reason.
  ASSERT_GT(s.port, 0) << s.start_line << "\n" << read_text(dir / "stderr.txt");
  const std::string cookie = visit_for_cookie(s);
  ASSERT_FALSE(cookie.empty());
  httplib::Client client("127.0.0.1", s.port);
  client.set_read_timeout(30);
  // Returns status and body without judging the status, so accepted and refused commands can share
  // it. Only a missing response counts as a failure here, and it comes back as status 0 with a
  // null body.
  auto call = [&](const std::string& name, const json& args) {
    auto r = client.Post(("/ipc/" + name).c_str(), {{"Cookie", cookie}}, args.dump(), "application/json");
    EXPECT_TRUE(r) << name;
    return std::make_pair(r ? r->status : 0, r ? json::parse(r->body, nullptr, false) : json());
  };
  // Adds the expectation of status 200 to call(), for the steps that must succeed.
  auto invoke = [&](const std::string& name, const json& args) {
    auto [status, body] = call(name, args);
    EXPECT_EQ(status, 200) << name << ": " << body.dump();
    return body;
  };

  // The ids keep creation order: Ann is ids[0] and Ben is ids[1], which the voids below rely on.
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
  invoke("approve_pay_run", {{"id", run["id"]}});
  invoke("process_pay_run", {{"id", run["id"]}});

  // Leaves Ben's paycheck as the only one in the run, which is the condition for the refusal that
  // follows.
  EXPECT_TRUE(invoke("void_paycheck", {{"payRunId", run["id"]}, {"employeeId", ids[0]}, {"reason", "wrong rate"}})
                  .is_null());
  // Goes through call() because a 400 is the expected outcome, and invoke() would record it as a
  // failure.
  auto [refused_status, refused_body] = call("void_paycheck", {{"payRunId", run["id"]}, {"employeeId", ids[1]}});
  EXPECT_EQ(refused_status, 400);
  EXPECT_EQ(refused_body, "Business rule violation: This is the run's only paycheck. Void the pay run instead.");
  EXPECT_TRUE(invoke("void_pay_run", {{"id", run["id"]}}).is_null());
  // The same command succeeded just above; the second attempt must be refused so that the reversal
  // isn't booked twice.
  auto [again_status, again_body] = call("void_pay_run", {{"id", run["id"]}});
  EXPECT_EQ(again_status, 400);
  EXPECT_EQ(again_body, "Business rule violation: This pay run is already void.");
  EXPECT_EQ(invoke("get_pay_run", {{"id", run["id"]}})["status"], "void");

  // The database is opened only after the server has exited with code 0, so the queries read its
  // finished state.
  ASSERT_EQ(kill(s.child.pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(s.child.pid), 0) << read_text(dir / "stderr.txt");

  auto db = db::Database::open(voided_company_file(appdata));
  ASSERT_TRUE(db) << db.error().message;
  // Identifies the original run; the voiding run points back to it through voids_run_id.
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
  // Counts only the void of Ann's paycheck, as the run's own void is stored as 'payroll_void'.
  EXPECT_EQ(test::query_int(**db, "SELECT COUNT(*) FROM journal_entries WHERE source_type = 'paycheck_void'"), 1);
  // Both employees began with 20 hours, so a total of 40 means the run's accruals were reversed
  // for Ann and for Ben.
  EXPECT_EQ(test::query_real(**db, "SELECT SUM(pto_balance) FROM employees"), 40);
  EXPECT_TRUE(test::books_invariants(**db));
}

}  // namespace
}  // namespace velquorn::app
