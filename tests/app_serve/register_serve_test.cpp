// The bank register and reconciliation through `velquorn --serve`: an account reconciled to a
// zero difference, finalized (its entry locked) and reopened; register checks written, printed
// to a Letter PDF with their numbers recorded, and voided; the register listing with its running
// balance; and the books' invariants on the file afterwards.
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

// One scenario in a fixed order, where later steps use the ids and balances left by earlier ones.
// The bank account starts at 0, takes in 1000, and pays out 300 and 45.50.
TEST(RegisterServe, ReconcilePrintAndVoidOverTheLoopbackConnection) {
  test::TempDir dir;
  const fs::path appdata = dir / "appdata";
  fs::create_directories(appdata);
  Serving s = start_serving(appdata, dir / "stderr.txt");
  // Port 0 means the start failed; the start line and the child's standard error are then shown as
  // the reason.
  ASSERT_GT(s.port, 0) << s.start_line << "\n" << read_text(dir / "stderr.txt");
  const std::string cookie = visit_for_cookie(s);
  ASSERT_FALSE(cookie.empty());
  httplib::Client client("127.0.0.1", s.port);
  client.set_read_timeout(30);
  // Gives back the status and body without judging the status, for steps that expect a refusal.
  // With no reply it records a failure and returns status 0 with a null body. The check is an
  // EXPECT because an ASSERT can't be used in a lambda that returns a value.
  auto call = [&](const std::string& name, const json& args) {
    auto r = client.Post(("/ipc/" + name).c_str(), {{"Cookie", cookie}}, args.dump(), "application/json");
    EXPECT_TRUE(r) << name;
    return std::make_pair(r ? r->status : 0, r ? json::parse(r->body, nullptr, false) : json());
  };
  // For steps that must succeed: any status but 200 is recorded as a failure, yet the body is
  // still returned and the test goes on.
  auto invoke = [&](const std::string& name, const json& args) {
    auto [status, body] = call(name, args);
    EXPECT_EQ(status, 200) << name << ": " << body.dump();
    return body;
  };

  std::int64_t checking = 0, rent = 0, sales = 0;
  for (const auto& a : invoke("get_accounts", json::object())) {
    if (a["account_number"] == "1010") checking = a["id"].get<std::int64_t>();
    if (a["account_number"] == "6200") rent = a["id"].get<std::int64_t>();
    if (a["account_number"] == "4000") sales = a["id"].get<std::int64_t>();
  }
  ASSERT_TRUE(checking && rent && sales);
  // The zero opening balance leaves the later running balances to come from the register entries
  // alone.
  const auto bank = invoke("create_bank_account", {{"account",
                                                    {{"name", "Operating"},
                                                     {"account_type", "checking"},
                                                     {"ledger_account_id", checking},
                                                     {"current_balance", 0}}}})["id"];
  // The answer is the id of the journal entry, matched below against the worksheet's
  // `journal_entry_id`.
  const auto dep = invoke("create_bank_register_entry",
                          {{"entry", {{"bank_account_id", bank}, {"entry_type", "deposit"}, {"date", "2024-05-02"},
                                      {"amount", 1000}, {"category_account_id", sales}, {"payee", "Walk-in"}}}});
  // The check is sent without a number and marked to print; its number is given when it is
  // printed.
  auto check = [&](const char* date, double amount, const char* payee) {
    return invoke("create_bank_register_entry",
                  {{"entry", {{"bank_account_id", bank}, {"entry_type", "check"}, {"date", date}, {"amount", amount},
                              {"category_account_id", rent}, {"payee", payee}, {"to_print", true}}}});
  };
  const auto c1 = check("2024-05-03", 300, "Landlord");
  const auto c2 = check("2024-05-04", 45.5, "Printer Co");

  // Printed to a Letter PDF: both numbered from 1001 and out of the queue.
  EXPECT_EQ(invoke("get_register_checks_to_print", {{"bankAccountId", bank}}), json::array({c1, c2}));
  const fs::path pdf = dir / "checks.pdf";
  // The order of the ids decides the numbering: the first check gets 1001 and the second 1002. The
  // first is confirmed in the file at the end of the test.
  const auto printed = invoke("print_register_checks",
                              {{"request", {{"bank_account_id", bank}, {"journal_entry_ids", {c1, c2}}}},
                               {"filePath", pdf.string()}});
  ASSERT_EQ(printed.size(), 2u) << printed.dump();
  EXPECT_EQ(printed[0]["check_number"], "1001");
  EXPECT_EQ(printed[1]["check_number"], "1002");
  EXPECT_TRUE(fs::exists(pdf));
  EXPECT_EQ(invoke("get_next_check_number", {{"bankAccountId", bank}}), "1003");

  // Reconciled to zero: the deposit and the first check cleared, the second outstanding.
  const auto rec = invoke("start_bank_reconciliation",
                          {{"bankAccountId", bank}, {"statementDate", "2024-05-31"}, {"statementEndingBalance", 700}});
  const auto sheet0 = invoke("get_reconciliation_worksheet", {{"reconciliationId", rec["id"]}});
  // One line for the deposit and one for each of the two checks.
  ASSERT_EQ(sheet0["lines"].size(), 3u);
  // Each clearing call answers with the updated worksheet, so after the loop this holds the state
  // with both lines cleared. The loop walks `sheet0`, which the replies don't touch. Had no line
  // matched, this would stay null and the difference check would fail.
  json sheet;
  for (const auto& l : sheet0["lines"])
    if (l["journal_entry_id"] == dep || l["journal_entry_id"] == c1)
      sheet = invoke("set_reconciliation_line_cleared",
                     {{"reconciliationId", rec["id"]}, {"journalEntryLineId", l["journal_entry_line_id"]}, {"cleared", true}});
  // The cleared lines give 1000 - 300 = 700, the ending balance of the statement.
  EXPECT_EQ(sheet["difference"], 0.0);
  EXPECT_EQ(invoke("finalize_bank_reconciliation", {{"reconciliationId", rec["id"]}})["status"], "finalized");
  const auto report = invoke("get_reconciliation_report", {{"reconciliationId", rec["id"]}});
  // Only the second check, 45.50, was left uncleared. The bank side is then 700 - 45.50 = 654.50,
  // and the books hold 1000 - 300 - 45.50, the same sum.
  EXPECT_EQ(report["outstanding_checks_total"], 45.5);
  EXPECT_EQ(report["adjusted_bank_balance"], report["book_balance"]);

  // The cleared check is locked; the outstanding one is voided.
  auto [status, refusal] = call("void_check", {{"request", {{"kind", "register"}, {"id", c1}, {"void_date", "2024-06-01"}}}});
  // Uses `call` because a refusal is wanted here. Status 0 would also pass this line, but `call`
  // has by then recorded the missing reply as a failure.
  EXPECT_NE(status, 200);
  // The second check was never cleared, so the finalized reconciliation doesn't hold it; the
  // answer is the id of the reversing entry.
  const auto reversal = invoke("void_check", {{"request", {{"kind", "register"}, {"id", c2}, {"void_date", "2024-06-01"}}}});
  EXPECT_TRUE(reversal.is_number_integer());
  EXPECT_EQ(invoke("reopen_bank_reconciliation", {{"reconciliationId", rec["id"]}})["status"], "draft");

  const auto lines = invoke("get_bank_register", {{"bankAccountId", bank}});
  // The deposit, the two checks and the reversal, newest first. From the oldest up, the balance
  // runs 1000, 700, 654.50 and, with the voided amount returned, 700 again.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["balance"], 700.0);
  EXPECT_EQ(lines[1]["voided"], true);
  EXPECT_EQ(lines[1]["reference"], "1002");
  EXPECT_EQ(lines[3]["balance"], 1000.0);

  // The program must have ended before its file is opened for the last checks.
  ASSERT_EQ(kill(s.child.pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(s.child.pid), 0) << read_text(dir / "stderr.txt");
  auto db = db::Database::open(company_file(appdata));
  ASSERT_TRUE(db) << db.error().message;
  EXPECT_EQ(test::query_text(**db, "SELECT check_number FROM bank_register_details WHERE journal_entry_id = ?1",
                             c1.get<std::int64_t>()),
            "1001");
  EXPECT_TRUE(test::books_invariants(**db));
}

}  // namespace
}  // namespace velquorn::app
