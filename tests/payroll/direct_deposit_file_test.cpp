// Prenote files, a pay run's direct deposit preview and file (net pay moved onto the bank's
// ledger line), taking files back and clearing bank details: through the commands, with every
// file read back by the independent NACHA checker and the books checked after each scenario.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <fmt/format.h>

#include <chrono>

#include "common/clock.h"
#include "common/sha256.h"
#include "payroll/nacha_checker.h"
#include "payroll/payroll_fixture.h"
#include "services/ledger/ledger_service.h"
#include "models/ledger/journal_entry.h"

namespace velquorn::test {
namespace {

namespace fs = std::filesystem;

// Fixture whose helpers wrap the commands in pairs: one form expects success and hands back the
// reply as json, the refused_ form hands back the refusal text for comparison. The rest read the
// database or the folder directly, so a test compares what a command reported with what it really
// stored.
class DepositFiles : public PayrollTest {
 protected:
  // gtest builds a new fixture object for each test, so this folder starts empty and
  // files_in_dir() counts just what the running test put there.
  TempDir dir;
  std::string path(const std::string& name) { return (dir / name).string(); }
  // Binary mode keeps the bytes exactly as written, which the SHA-256 comparison and the
  // fixed-width checker rely on. A file that can't be opened reads as an empty string, not as an
  // error.
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Takes ids as raw json so a test can pass duplicates or an empty array. The default date is a
  // Friday; the day after it is refused as a Saturday.
  json prenote(json ids, const std::string& file, std::string date = "2026-03-06") {
    return ok("create_prenote_file",
              {{"employeeIds", ids}, {"effectiveDate", date}, {"filePath", path(file)}});
  }
  std::string refused_prenote(json ids, const std::string& file, std::string date = "2026-03-06") {
    return refused("create_prenote_file",
                   {{"employeeIds", ids}, {"effectiveDate", date}, {"filePath", path(file)}});
  }
  // The inner request uses snake_case keys while the commands' outer arguments are camelCase;
  // mixing them up would send a field under another name. The default date is the pay date that
  // the preview reports for a processed run.
  json request(std::int64_t run, std::int64_t bank, json ids, std::string date = "2026-03-13") {
    return {{"pay_run_id", run}, {"bank_account_id", bank}, {"employee_ids", ids},
            {"effective_date", date}};
  }
  json deposit(json req, const std::string& file) {
    return ok("create_direct_deposit_file", {{"request", req}, {"filePath", path(file)}});
  }
  std::string refused_deposit(json req, const std::string& file) {
    return refused("create_direct_deposit_file", {{"request", req}, {"filePath", path(file)}});
  }
  json preview(std::int64_t run) { return ok("get_direct_deposit_preview", {{"payRunId", run}}); }
  // The reply is kept in a named variable because, before C++23, a range-for over
  // preview(run)["lines"] would walk into a destroyed temporary. An employee without a line gives
  // "?", which makes the comparison fail with a readable value.
  std::string status_of(std::int64_t run, std::int64_t employee) {
    const json p = preview(run);
    for (const auto& l : p["lines"])
      if (l["employee_id"] == employee) return l["status"].get<std::string>();
    return "?";
  }
  // Reads the stored paycheck amount, so expected file totals and ledger moves are worked out
  // independently of the deposit commands.
  double net_pay(std::int64_t run, std::int64_t employee) {
    return real(fmt::format("SELECT net_pay FROM payroll_items WHERE pay_run_id = {} AND "
                            "employee_id = {}",
                            run, employee));
  }
  // Credit on the run's net-pay line(s); 0 when it is gone.
  double net_line(std::int64_t run) {
    // Finds the line by its description, built from the run's number, within the run's own journal
    // entry. Rewording that description in the service would make this return 0 without an SQL
    // error. SUM over no rows is NULL, hence the COALESCE.
    return real(fmt::format(
        "SELECT COALESCE(SUM(l.credit_amount), 0) FROM journal_entry_lines l JOIN pay_runs pr ON "
        "pr.journal_entry_id = l.journal_entry_id WHERE pr.id = {} AND l.description = 'Net Pay - "
        "Pay Run ' || pr.pay_run_number",
        run));
  }
  // This is the stored running balance, not a sum of journal lines. Checking it beside net_line()
  // shows that a command changed both the lines and the account totals.
  double balance(const char* number) {
    return real(std::string("SELECT current_balance FROM accounts WHERE account_number = '") +
                number + "'");
  }
  // Everything a refused file must leave as it was.
  std::string books_state() {
    // Four snapshots joined with '|': journal lines, account balances, the file and entry counts,
    // and each paycheck's links. The inner ORDER BY id keeps the text comparable between calls.
    // The '-' matters: in SQLite, joining with NULL gives NULL and group_concat skips it, so an
    // unlinked paycheck would vanish from the snapshot. An empty table gives NULL as well, which
    // value_or turns into "".
    return text("SELECT group_concat(x, ';') FROM (SELECT id || ':' || account_id || ':' || "
                "credit_amount AS x FROM journal_entry_lines ORDER BY id)").value_or("") + "|" +
           text("SELECT group_concat(x, ';') FROM (SELECT id || ':' || current_balance AS x FROM "
                "accounts ORDER BY id)").value_or("") + "|" +
           std::to_string(count("direct_deposit_files")) + "/" +
           std::to_string(count("direct_deposit_entries")) + "|" +
           text("SELECT group_concat(x, ';') FROM (SELECT id || ':' || "
                "COALESCE(direct_deposit_file_id, '-') || ':' || COALESCE(check_line_id, '-') AS x "
                "FROM payroll_items ORDER BY id)").value_or("");
  }
  // Counts whatever lies directly in the folder, subfolders and leftover staging files included,
  // so a temporary file that a refused command forgot shows up here.
  std::size_t files_in_dir() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++n;
    return n;
  }
};

TEST_F(DepositFiles, PrenoteFileRecordsEachEmployeeOnce) {
  deposit_settings();
  const auto ann = depositor("Ann");
  const auto bo = depositor("Bo", "011000015", "55554444", "savings");
  // Ann is named twice on purpose: three ids go in, and two entries must come out.
  const json file = prenote({ann, ann, bo}, "pre.txt");
  EXPECT_EQ(file["kind"], "prenote");
  EXPECT_EQ(file["entry_count"], 2);
  EXPECT_EQ(file["total_amount"], 0.0);
  EXPECT_EQ(file["file_name"], path("pre.txt"));
  EXPECT_TRUE(file["pay_run_id"].is_null());

  const std::string bytes = read(path("pre.txt"));
  const json checked = nacha_check(bytes);
  ASSERT_TRUE(checked["ok"]) << checked["errors"];
  // In the NACHA format 220 marks a batch of credits only, which holds here because no offset
  // debit is added.
  EXPECT_EQ(checked["service_class"], "220");
  EXPECT_EQ(checked["modifier"], "A");
  ASSERT_EQ(checked["entries"].size(), 2u);
  // Prenotes have their own transaction codes: 23 for a checking credit and 33 for a savings
  // credit, against 22 and 32 for live payments.
  EXPECT_EQ(checked["entries"][0]["code"], "23");
  EXPECT_EQ(checked["entries"][1]["code"], "33");
  EXPECT_EQ(checked["entries"][1]["account"], "55554444");
  // The effective date 2026-03-06 written as YYMMDD.
  EXPECT_EQ(checked["descriptive_date"], "260306");
  // The recorded hash must be that of the bytes on disk, so a file can later be matched to its
  // record.
  EXPECT_EQ(text("SELECT file_sha256 FROM direct_deposit_files"), sha256::hex_digest(bytes));
  // A trace number is eight digits of the sending bank's routing number followed by a seven-digit
  // sequence: 01100001 with 0000001, then 0000002. The sequence follows the order in which the
  // employees were first named.
  EXPECT_EQ(text("SELECT group_concat(employee_id || '/' || account_type || '/' || trace_number "
                 "|| '/' || amount, ' ') FROM direct_deposit_entries"),
            fmt::format("{}/checking/011000010000001/0.0 {}/savings/011000010000002/0.0", ann, bo));

  const json employees = ok("get_direct_deposit_employees", json::object());
  ASSERT_EQ(employees.size(), 2u);
  // The prenote date is the clock's time when the file was recorded, not the 2026-03-06 effective
  // date inside it.
  EXPECT_EQ(employees[0]["prenote_date"], "2024-06-15 12:00:00");

  // A second prenote for Ann, then taking it back: her date falls back to the first file.
  velquorn::clock::set_fixed(std::chrono::sys_days{std::chrono::year{2024} / 6 / 17} + std::chrono::hours{9});
  // The clock was moved two days first, so the two prenotes carry different times. With equal
  // times, falling back to the first file would look the same as not changing at all.
  const json second = prenote({ann}, "pre2.txt", "2026-03-09");
  EXPECT_EQ(ok("get_direct_deposit_employees", json::object())[0]["prenote_date"],
            "2024-06-17 09:00:00");
  const json listed = ok("get_prenote_files", json::object());
  ASSERT_EQ(listed.size(), 2u);
  // Prenote files are listed newest first.
  EXPECT_EQ(listed[0]["id"], second["id"]);
  ok("delete_direct_deposit_file", {{"fileId", second["id"]}});
  EXPECT_EQ(ok("get_direct_deposit_employees", json::object())[0]["prenote_date"],
            "2024-06-15 12:00:00");
  // Taking back the same file twice is refused as not found instead of passing silently.
  EXPECT_EQ(refused("delete_direct_deposit_file", {{"fileId", second["id"]}}),
            "Not found: That direct deposit file no longer exists.");
}

// The cases run in order against one database and build on each other: settings are filled in step
// by step, so each row gets just past the check that stopped an earlier one. Reordering the rows
// changes which refusal appears.
TEST_F(DepositFiles, PrenoteRefusalsWriteNothing) {
  const auto ann = depositor("Ann");
  const auto none = employee({{"first_name", "Cy"}});
  // refusal holds the start of the expected message, not necessarily the whole of it: the last
  // case ends with a colon, and the reason that follows is left out of the comparison.
  struct Case {
    json ids;
    std::string date;
    const char* file;
    std::string refusal;
  };
  // Settings are incomplete in the first three: the date and the employee are judged first.
  const Case cases[] = {
      {json::array(), "2026-03-07", "a.txt",
       "Validation error: 2026-03-07 is a Saturday; ACH settles on banking days. Choose the "
       "Friday before."},
      {json::array(), "2026-03-06", "a.txt", "Validation error: Choose at least one employee to prenote."},
      {json::array({ann, none}), "2026-03-06", "a.txt",
       "Validation error: Cy Stone has no bank account on file. Add their routing and account "
       "numbers on the employee's page."},
      {json::array({ann}), "2026-03-06", "a.txt",
       "Validation error: Direct deposit isn't set up yet: Enter your bank's 9-digit routing "
       "number (it fails the routing check digit)."},
      {json::array({ann}), "2026-03-06", "missing/a.txt", "Validation error: Couldn't save the file: "},
  };
  for (const auto& c : cases) {
    // The row is recognised by its expected text. Once the tax id is filled in, the routing number
    // is the next gap the settings check reports.
    if (c.refusal.find("isn't set up") != std::string::npos)
      exec("UPDATE company_settings SET tax_id = '12-3456789' WHERE id = 1");
    // Complete settings are needed here so that the request gets as far as writing, where the
    // folder "missing" doesn't exist.
    if (std::string(c.file).starts_with("missing")) deposit_settings();
    const std::string got = refused_prenote(c.ids, c.file, c.date);
    EXPECT_TRUE(got.starts_with(c.refusal)) << got;
    // Checked inside the loop, so a stray record or file is pinned to the case that left it.
    EXPECT_EQ(count("direct_deposit_files"), 0);
    EXPECT_EQ(files_in_dir(), 0u);
  }
  // Nothing recorded: the next file of the day still gets modifier A.
  prenote({ann}, "b.txt");
  // Had a refused attempt been counted as a file of the day, this one would carry B.
  EXPECT_EQ(nacha_check(read(path("b.txt")))["modifier"], "A");
}

// One run holds an employee for each outcome, so the statuses are compared side by side and the
// same people then serve for the matching refusals.
TEST_F(DepositFiles, PreviewStatuses) {
  deposit_settings();
  // The capital in "Savings" is deliberate; the account type is expected to come back as checking
  // both in the preview and in the file.
  const auto ready = depositor("Ann", "021000021", "11112222", "Savings");
  const auto no_bank = employee({{"first_name", "Bo"}});
  // A pay rate of 0 leaves a paycheck on the run with nothing to pay out, unlike the voided one,
  // which has no line at all.
  const auto zero = depositor("Cy", "021000021", "3333", "checking", {{"pay_rate", 0}});
  const auto checked = depositor("Di");
  const auto voided = depositor("Ed");
  const auto run = processed_run({ready, no_bank, zero, checked, voided});
  // Writing the check number straight onto the paycheck is enough to make it count as paid by
  // check; no check is printed here.
  exec(fmt::format("UPDATE payroll_items SET check_number = '1001' WHERE id = {}",
                   paycheck_of(run, checked)));
  // Ed's paycheck is voided on its own: it leaves the run for a voiding run of its own.
  ASSERT_TRUE(call("void_paycheck", {{"payRunId", run}, {"employeeId", voided}}).ok);
  const json p = preview(run);
  EXPECT_EQ(p["pay_run_id"], run);
  EXPECT_EQ(p["pay_date"], "2026-03-13");
  EXPECT_EQ(p["settings_complete"], true);
  // Keyed by employee so the assertions don't depend on the order of the lines. Indexing a
  // std::map adds a missing key, so the voided employee must be looked up with contains() and
  // never with by[voided] before it.
  std::map<std::int64_t, json> by;
  for (const auto& l : p["lines"]) by[l["employee_id"].get<std::int64_t>()] = l;
  EXPECT_EQ(by[ready]["status"], "ready");
  EXPECT_EQ(by[ready]["account_type"], "checking");
  // The account 11112222 is shown by its last four digits only.
  EXPECT_EQ(by[ready]["account_last_four"], "2222");
  EXPECT_EQ(by[ready]["bank_name"], "Receiving Bank");
  EXPECT_EQ(by[no_bank]["status"], "no_bank_details");
  EXPECT_EQ(by[zero]["status"], "no_net_pay");
  EXPECT_EQ(by[checked]["status"], "paid_by_check");
  EXPECT_FALSE(by.contains(voided)) << "a paycheck voided alone is no longer on its run";

  const auto bank = bank_account();
  const std::pair<std::int64_t, std::string> refusals[] = {
      {no_bank, "Bo Stone has no bank account on file. Add their routing and account numbers on "
                "the employee's page."},
      {zero, "Cy Stone has no net pay on this run."},
      {checked, "Di Stone was paid by printed check on this run. Void the check first to pay them "
                "by direct deposit."},
  };
  // Each refused employee is sent together with Ann, who could be paid. One unpayable person
  // therefore refuses the whole request; the file isn't made for the others.
  for (const auto& [who, why] : refusals)
    EXPECT_EQ(refused_deposit(request(run, bank, {ready, who}), "x.txt"), "Validation error: " + why);
  EXPECT_EQ(refused_deposit(request(run, bank, json::array()), "x.txt"),
            "Validation error: Choose at least one employee to pay by direct deposit.");
  // An id that belongs to nobody and an employee whose paycheck has left the run get the same
  // answer.
  for (const std::int64_t who : {std::int64_t{999}, voided})
    EXPECT_EQ(refused_deposit(request(run, bank, {ready, who}), "x.txt"),
              "Not found: One of the chosen employees isn't paid on this pay run.");
  EXPECT_EQ(refused_deposit(request(run, 999, {ready}), "x.txt"),
            "Not found: That bank account no longer exists.");
  EXPECT_EQ(refused_deposit(request(run, bank, {ready}, "2026-03-14"), "x.txt"),
            "Validation error: 2026-03-14 is a Saturday; ACH settles on banking days. Choose the "
            "Friday before.");
  // None of the refusals above may leave a file, even though they all named x.txt.
  EXPECT_EQ(files_in_dir(), 0u);
  // The savings word written with a capital is paid as checking (code 22).
  const json made = deposit(request(run, bank, {ready}), "one.txt");
  EXPECT_EQ(nacha_check(read(path("one.txt")))["entries"][0]["code"], "22");
  EXPECT_EQ(made["entry_count"], 1);
}

// Follows the money through a balanced file: two of three employees are paid, the amounts are
// compared in the file, the ledger and the audit log, and a second file then pays the third.
TEST_F(DepositFiles, BalancedFileMovesNetPayOntoTheBanksLine) {
  deposit_settings({{"balanced", true}, {"offset_routing", "021000021"}, {"offset_account", "7654321"}});
  const auto ann = depositor("Ann", "021000021", "11112222", "checking", {{"pay_rate", 62400}});
  const auto bo = depositor("Bo", "011000015", "33334444", "savings", {{"pay_rate", 41613}});
  const auto cy = depositor("Cy");
  const auto run = processed_run({ann, bo, cy});
  const auto bank = bank_account();
  const double a = net_pay(run, ann), b = net_pay(run, bo), c = net_pay(run, cy);
  // Taken after processing and before the deposit, so the differences below come from the file
  // alone. Account 1000 is the one the bank account pays from, and 1010 is the one carrying the
  // net-pay line.
  const double line_before = net_line(run), bank_before = balance("1000"), net_before = balance("1010");
  // If the line didn't start as the sum of the three paychecks, the later checks on what remains
  // would mean nothing, so the test stops here.
  ASSERT_NEAR(line_before, a + b + c, 0.005);

  const json file = deposit(request(run, bank, {ann, bo, ann}), "run.ach");
  // The file holds whole cents. Rounding is needed because a double times 100 can land just below
  // the cent: 0.29 * 100 gives 28.999999999999996, which a plain cast would cut to 28.
  const std::int64_t ca = std::llround(a * 100), cb = std::llround(b * 100);
  EXPECT_EQ(file["kind"], "payroll");
  EXPECT_EQ(file["pay_run_id"], run);
  // Ann was named twice again but is paid once. The offset debit isn't counted either, though the
  // checker sees it as a third entry.
  EXPECT_EQ(file["entry_count"], 2);
  EXPECT_NEAR(file["total_amount"].get<double>(), (ca + cb) / 100.0, 1e-9);

  const json checked = nacha_check(read(path("run.ach")));
  ASSERT_TRUE(checked["ok"]) << checked["errors"];
  // 200 marks a batch with both credits and debits, which the offset entry makes it.
  EXPECT_EQ(checked["service_class"], "200");
  ASSERT_EQ(checked["entries"].size(), 3u);
  EXPECT_EQ(checked["entries"][0]["code"], "22");
  EXPECT_EQ(checked["entries"][0]["amount"], ca);
  EXPECT_EQ(checked["entries"][1]["code"], "32");
  EXPECT_EQ(checked["entries"][1]["amount"], cb);
  // 27 is a checking debit. It draws the two credits' total, ca + cb, from the offset account, so
  // the file's debits equal its credits.
  EXPECT_EQ(checked["entries"][2]["code"], "27");
  EXPECT_EQ(checked["entries"][2]["amount"], ca + cb);
  EXPECT_EQ(checked["entries"][2]["account"], "7654321");
  EXPECT_EQ(checked["entries"][2]["id"], "OFFSET");
  EXPECT_EQ(checked["descriptive_date"], "260313");
  // Two trace numbers for three entries in the file: the offset isn't stored as a direct deposit
  // entry.
  EXPECT_EQ(text("SELECT group_concat(trace_number, ' ') FROM direct_deposit_entries"),
            "011000010000001 011000010000002");

  // Only Cy's pay stays on the run's line; the bank's ledger account paid the rest.
  EXPECT_NEAR(net_line(run), c, 0.005);
  // The credit for Ann and Bo moves from one account to the other: 1000 falls by a + b and 1010
  // rises by the same amount, so the journal entry stays in balance.
  EXPECT_NEAR(balance("1000"), bank_before - a - b, 0.005);
  EXPECT_NEAR(balance("1010"), net_before + a + b, 0.005);
  // A deposit uses the paycheck's check_line_id just as the link's name suggests for a check: it
  // points at the employee's own line on the bank's account. Taking back and reconciliation depend
  // on that link.
  EXPECT_EQ(text(fmt::format("SELECT description FROM journal_entry_lines WHERE id = (SELECT "
                             "check_line_id FROM payroll_items WHERE id = {})",
                             paycheck_of(run, bo))),
            "Direct deposit \u2014 Bo Stone");
  // The doubled braces are fmt's escape for literal ones. The total goes through json's own dump
  // so that its digits are printed the same way as in the stored text.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'direct_deposit_files'"),
            fmt::format(R"({{"entries":2,"pay_run":"{}","total":{}}})",
                        text(fmt::format("SELECT pay_run_number FROM pay_runs WHERE id = {}", run)).value_or(""),
                        json((ca + cb) / 100.0).dump()));
  const json p = preview(run);
  EXPECT_EQ(p["files"].size(), 1u);
  EXPECT_EQ(status_of(run, ann), "in_file");
  EXPECT_EQ(status_of(run, cy), "ready");

  // A paycheck is in one file only; the refused second file leaves no file behind.
  EXPECT_EQ(refused_deposit(request(run, bank, {cy, bo}), "again.ach"),
            "Validation error: Bo Stone's pay is already in a direct deposit file for this run.");
  // Cy could have been paid, but Bo's presence refuses the request, and Cy stays free for the next
  // file.
  EXPECT_FALSE(fs::exists(path("again.ach")));
  // Cy's file is the day's second: modifier B.
  deposit(request(run, bank, {cy}), "cy.ach");
  // The refused again.ach used up no letter, otherwise this would be C.
  EXPECT_EQ(nacha_check(read(path("cy.ach")))["modifier"], "B");
  EXPECT_LT(net_line(run), 0.005);  // the line is used up and gone
}

TEST_F(DepositFiles, RefusalsAfterTheTextIsWrittenLeaveNoFileAndNoChange) {
  deposit_settings();
  const auto ann = depositor("Ann");
  const auto run = processed_run({ann});
  const auto bank = bank_account();
  // The snapshot leaves out company_settings, so closing and reopening the period below doesn't
  // disturb the comparison.
  const std::string before = books_state();
  // A pay date in a closed period is found inside the recording: the staged text goes again.
  exec("UPDATE company_settings SET period_closed_through = '2026-03-31'");
  const std::string closed = refused_deposit(request(run, bank, {ann}), "closed.ach");
  EXPECT_TRUE(closed.find("paying a pay run by direct deposit") != std::string::npos) << closed;
  exec("UPDATE company_settings SET period_closed_through = NULL");
  // The chosen path is a folder: the rename fails after the recording and undoes it.
  fs::create_directory(path("folder.ach"));
  // A folder can't be replaced by renaming a file onto it, which forces a failure at the very last
  // step, when the records have already been written.
  EXPECT_TRUE(refused_deposit(request(run, bank, {ann}), "folder.ach")
                  .starts_with("Validation error: Couldn't save the file: "));
  // One comparison covers both refusals: journal lines, balances, counts and paycheck links must
  // match the state before the first attempt.
  EXPECT_EQ(books_state(), before);
  EXPECT_EQ(files_in_dir(), 1u);  // only the folder
  // The paycheck isn't left marked as in a file, so the deposit can be tried again.
  EXPECT_EQ(status_of(run, ann), "ready");
}

TEST_F(DepositFiles, RunsThatCannotPay) {
  deposit_settings();
  const auto ann = depositor("Ann");
  const auto bank = bank_account();
  auto draft = ok("create_pay_run", {{"payPeriodStart", "2026-02-28"}, {"payPeriodEnd", "2026-03-13"},
                                     {"payDate", "2026-03-13"}, {"employeeIds", {ann}}});
  // This run is created but never processed, unlike those from processed_run().
  const auto id = draft["id"].get<std::int64_t>();
  EXPECT_EQ(refused_deposit(request(id, bank, {ann}), "d.ach"),
            "Business rule violation: Direct deposits are made once the pay run has been processed.");
  EXPECT_EQ(preview(id)["lines"][0]["status"], "ready");  // the preview answers for a draft
  // A draft gets a preview, but an unknown run is still refused.
  EXPECT_EQ(refused("get_direct_deposit_preview", {{"payRunId", 999}}), "Not found: Pay run 999 not found");
}

// Encryption is switched on before the settings and the employee are saved, so both are stored
// encrypted. The session is locked after the run exists, since the test is about making the file,
// not about processing pay.
TEST_F(DepositFiles, EncryptedDetailsAndOffsetWhileLocked) {
  enable_encryption();
  deposit_settings({{"balanced", true}, {"offset_routing", "021000021"}, {"offset_account", "7654321"}});
  const auto ann = depositor("Ann");
  const auto run = processed_run({ann});
  const auto bank = bank_account();
  lock_session();
  EXPECT_EQ(status_of(run, ann), "ready");  // numbers on file, even encrypted
  // The preview needs to know just that numbers are on file, while the file needs the numbers
  // themselves; that is why "ready" above and this refusal go together.
  EXPECT_EQ(refused_deposit(request(run, bank, {ann}), "l.ach"),
            "Validation error: Ann Stone's bank details are encrypted. Unlock the app with your "
            "master password to make the file.");
  // Employees readable, the offset not: stored encrypted under a password no longer held.
  exec(fmt::format("UPDATE employees SET bank_routing_number = '021000021', bank_account_number = "
                   "'11112222' WHERE id = {}",
                   ann));
  // With the employee's numbers now plain, the request gets past that check and reaches the offset
  // account, which is still stored encrypted.
  exec("UPDATE encryption_settings SET encryption_enabled = 0");  // plain employee numbers allowed
  EXPECT_EQ(refused_deposit(request(run, bank, {ann}), "l.ach"),
            "Validation error: The offset account number can't be read. Unlock the app, or enter it "
            "again in direct deposit settings.");
  EXPECT_EQ(count("direct_deposit_files"), 0);
  EXPECT_EQ(files_in_dir(), 0u);
  exec("DELETE FROM direct_deposit_settings");  // let the invariants judge plain numbers only
  exec("UPDATE employees SET bank_routing_number = NULL, bank_account_number = NULL");
}

// Two rounds, because they take different paths: after the first file Cy's share keeps the net-pay
// line alive and the amounts are added back to it; after the second no line is left and one must
// be created.
TEST_F(DepositFiles, TakingBackFoldsTheDepositsIntoTheNetPayLine) {
  deposit_settings();
  const auto ann = depositor("Ann");
  const auto bo = depositor("Bo", "011000015", "33334444", "savings", {{"pay_rate", 40000}});
  const auto cy = depositor("Cy");
  const auto run = processed_run({ann, bo, cy});
  const auto bank = bank_account();
  const double total = net_line(run);
  const double bank_before = balance("1000"), net_before = balance("1010");

  // Part of the line: taking back restores it to the cent.
  const json part = deposit(request(run, bank, {ann, bo}), "part.ach");
  ok("delete_direct_deposit_file", {{"fileId", part["id"]}});
  EXPECT_NEAR(net_line(run), total, 0.005);
  EXPECT_NEAR(balance("1000"), bank_before, 0.005);
  EXPECT_NEAR(balance("1010"), net_before, 0.005);
  EXPECT_EQ(status_of(run, ann), "ready");
  // The entries go together with their file, so no paycheck is still tied to a deposit that was
  // taken back.
  EXPECT_EQ(count("direct_deposit_entries"), 0);
  EXPECT_TRUE(fs::exists(path("part.ach")));  // the file on disk is not touched

  // The whole line: it is gone, then made again at the end of the entry and added to.
  const json whole = deposit(request(run, bank, {ann, bo, cy}), "whole.ach");
  // Compared exactly because the row itself is gone: with no line to sum, the query gives a plain
  // 0 and no rounding remainder.
  EXPECT_EQ(net_line(run), 0.0);
  EXPECT_EQ(nacha_check(read(path("whole.ach")))["modifier"], "A");  // the first was taken back
  ok("delete_direct_deposit_file", {{"fileId", whole["id"]}});
  EXPECT_NEAR(net_line(run), total, 0.005);
  // net_line() sums whatever matches, so three separate lines adding up to the total would pass
  // it. Counting proves the amounts were folded into one line.
  EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM journal_entry_lines l JOIN pay_runs pr ON "
                                "pr.journal_entry_id = l.journal_entry_id WHERE pr.id = {} AND "
                                "l.description LIKE 'Net Pay - Pay Run %'",
                                run)),
            1);
  // The comparison yields 1 when the recreated line has the highest line_order of its entry, which
  // means it was put at the end.
  EXPECT_EQ(integer(fmt::format("SELECT l.line_order = (SELECT MAX(line_order) FROM "
                                "journal_entry_lines WHERE journal_entry_id = l.journal_entry_id) "
                                "FROM journal_entry_lines l JOIN pay_runs pr ON pr.journal_entry_id "
                                "= l.journal_entry_id WHERE pr.id = {} AND l.description LIKE "
                                "'Net Pay - Pay Run %'",
                                run)),
            1);
  EXPECT_NEAR(balance("1000"), bank_before, 0.005);
}

TEST_F(DepositFiles, TakeBackGuards) {
  deposit_settings();
  const auto ann = depositor("Ann");
  const auto run = processed_run({ann});
  const auto bank = bank_account();
  const json file = deposit(request(run, bank, {ann}), "f.ach");
  const auto id = file["id"].get<std::int64_t>();
  // Taken with the file already made, because this is the state that each refused take-back must
  // keep.
  const std::string before = books_state();

  exec("UPDATE company_settings SET period_closed_through = '2026-03-31'");
  // The period is closed after the deposit was recorded, so the check must run again when a file
  // is taken back and not just when it is made.
  EXPECT_NE(refused("delete_direct_deposit_file", {{"fileId", id}}).find("taking back a direct deposit file"),
            std::string::npos);
  exec("UPDATE company_settings SET period_closed_through = NULL");

  exec(fmt::format("INSERT INTO bank_reconciliations (bank_account_id, statement_date, "
                   "statement_ending_balance) VALUES ({}, '2026-03-31', 0)",
                   bank));
  // The item is tied to the paycheck's check_line_id, the journal line that the deposit created;
  // this is how a reconciliation reveals that the deposit was sent.
  exec(fmt::format("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
                   "SELECT MAX(r.id), (SELECT check_line_id FROM payroll_items WHERE id = {}) FROM "
                   "bank_reconciliations r",
                   paycheck_of(run, ann)));
  EXPECT_EQ(refused("delete_direct_deposit_file", {{"fileId", id}}),
            "Validation error: A deposit in this file is in a bank reconciliation, so it has been "
            "sent. Remove it from the reconciliation first if it really wasn't.");
  exec("DELETE FROM bank_reconciliations");

  // Only the status is changed, with no voiding entries posted, so setting it back to processed
  // restores the run for the snapshot comparison at the end.
  exec(fmt::format("UPDATE pay_runs SET status = 'void' WHERE id = {}", run));
  EXPECT_EQ(refused("delete_direct_deposit_file", {{"fileId", id}}),
            "Business rule violation: The pay run was voided after this file was made, so the file "
            "stays on record.");
  exec(fmt::format("UPDATE pay_runs SET status = 'processed' WHERE id = {}", run));
  // Covers the three refusals together: none may have moved an amount, dropped a link or removed
  // the file's record.
  EXPECT_EQ(books_state(), before);
}

TEST_F(DepositFiles, ClearingBankDetails) {
  deposit_settings();
  const auto ann = depositor("Ann");
  const auto run = processed_run({ann});
  ok("clear_employee_bank_details", {{"employeeId", ann}});
  // The three cleared columns each turn into x. The bank name and account type have no COALESCE:
  // were either NULL, the whole text would be NULL, so the match also proves that both were kept.
  EXPECT_EQ(text("SELECT COALESCE(bank_routing_number, 'x') || COALESCE(bank_account_number, 'x') "
                 "|| COALESCE(bank_account_last_four, 'x') || bank_name || bank_account_type FROM "
                 "employees WHERE id = ?1",
                 ann),
            "xxxReceiving Bankchecking");
  // The preview reads the employee's present details, so a run processed before the clearing is
  // affected too.
  EXPECT_EQ(status_of(run, ann), "no_bank_details");
  // An unknown employee is accepted without an error.
  ok("clear_employee_bank_details", {{"employeeId", 999}});
  // Without an account number the employee drops off the direct deposit list, even though the bank
  // name is still stored.
  EXPECT_TRUE(ok("get_direct_deposit_employees", json::object()).empty());
}

}  // namespace
}  // namespace velquorn::test
