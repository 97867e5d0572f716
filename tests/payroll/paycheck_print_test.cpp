// Printing paychecks: numbering per bank account, each check's net pay split off the run's
// net-pay line, renumbering, the Letter PDF with its face and two stubs read back with the
// poppler and qpdf tools, the stored copies, and a failed printing that leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "payroll/payroll_fixture.h"
#include "services/documents/paycheck_pdf.h"
#include "services/payroll/paycheck_lines.h"
#include "services/payroll/payroll_loaders.h"
#include "services/ledger/ledger_service.h"
#include "support/company_fixture.h"
#include "support/pdf_reading.h"

namespace velquorn::test {
namespace {

namespace fs = std::filesystem;

// The helpers send the printing command and then read tables, balances and files directly, so a
// result is checked against what was stored and not just against the command's answer. The usual
// order in the tests is to process a run, note balances or a snapshot, print or expect a refusal,
// and compare. Noting a balance before the run is processed gives a different baseline, because
// processing posts the net pay itself.
class PaycheckPrinting : public PayrollTest {
 protected:
  // GoogleTest builds a new fixture object for each test, so files from one test don't reach the
  // counts another takes of this folder.
  TempDir dir;
  std::string path(const std::string& name) { return (dir / name).string(); }
  // Binary mode keeps the bytes as written, which the comparison with the stored PDF relies on. A
  // file that can't be opened gives an empty string rather than an error, so a caller that must
  // have the file checks for that first.
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // A bank account on the ledger account with that number.
  std::int64_t bank_on(std::string_view name, std::string_view ledger, std::string_view type = "checking") {
    // The ledger account is looked up by its number. If no account has that number, the SELECT
    // yields no row and nothing is inserted, and the MAX(id) below would then return some earlier
    // bank account. The number must therefore exist in the chart of accounts. Name and type go
    // into the SQL as they are, so they can't contain a single quote.
    exec(fmt::format("INSERT INTO bank_accounts (name, account_type, ledger_account_id) SELECT '{}', "
                     "'{}', id FROM accounts WHERE account_number = '{}'",
                     name, type, ledger));
    return integer("SELECT MAX(id) FROM bank_accounts");
  }
  // The order of the ids is the order of printing and so decides who gets which number. The first
  // number travels as text because its leading zeros count: "0098" and "98" give different series.
  static json request(std::int64_t run, std::int64_t bank, json ids, std::string first,
                      bool renumber = false) {
    return {{"pay_run_id", run}, {"bank_account_id", bank}, {"employee_ids", ids},
            {"first_check_number", first}, {"renumber", renumber}};
  }
  // Calls that leave out the file name write to the same checks.pdf, so a later printing in the
  // same test replaces the earlier file. A test that looks at several printings names each file.
  json print(json req, const std::string& file = "checks.pdf") {
    return ok("print_paychecks", {{"request", req}, {"filePath", path(file)}});
  }
  // Returns the refusal text so that a test can compare the whole message. Without a file name it
  // aims at the same checks.pdf as a successful printing.
  std::string refused_print(json req, const std::string& file = "checks.pdf") {
    return refused("print_paychecks", {{"request", req}, {"filePath", path(file)}});
  }
  // Keeps the order of the command's answer, so comparing with an expected list checks the order
  // as well as the numbers.
  std::vector<std::string> numbers(const json& printed) {
    std::vector<std::string> out;
    for (const auto& p : printed) out.push_back(p["check_number"].get<std::string>());
    return out;
  }
  double net_pay(std::int64_t run, std::int64_t employee) {
    return real(fmt::format("SELECT net_pay FROM payroll_items WHERE pay_run_id = {} AND employee_id = {}",
                            run, employee));
  }
  // What is still waiting on the run's own net-pay line, found by its description within the run's
  // journal entry. COALESCE turns "no such line" into 0, so a fully split run reads as 0 and not
  // as NULL. A line whose description differs from this text isn't counted.
  double net_line(std::int64_t run) {
    return real(fmt::format(
        "SELECT COALESCE(SUM(l.credit_amount), 0) FROM journal_entry_lines l JOIN pay_runs pr ON "
        "pr.journal_entry_id = l.journal_entry_id WHERE pr.id = {} AND l.description = 'Net Pay - "
        "Pay Run ' || pr.pay_run_number",
        run));
  }
  // Reads the balance stored on the account and does not add up its lines, so it shows whether
  // printing kept that stored figure in step with the lines it moved.
  double balance(std::string_view number) {
    return real(fmt::format("SELECT current_balance FROM accounts WHERE account_number = '{}'", number));
  }
  std::string run_number(std::int64_t run) {
    return text(fmt::format("SELECT pay_run_number FROM pay_runs WHERE id = {}", run)).value_or("");
  }
  // Everything a refused printing must leave as it was.
  std::string books_state() {
    // One string holds the journal lines, the account balances, the check fields of each paycheck,
    // and the counts of stored copies and audit rows, so a single comparison covers them all. The
    // COALESCE calls matter: joining NULL with || makes the whole text NULL, and group_concat
    // skips NULLs, so an unprinted paycheck would drop out of the snapshot unnoticed. The inner
    // ORDER BY keeps two snapshots comparable.
    return text("SELECT group_concat(x, ';') FROM (SELECT id || ':' || account_id || ':' || "
                "COALESCE(description, '') || ':' || credit_amount AS x FROM journal_entry_lines "
                "ORDER BY id)").value_or("") + "|" +
           text("SELECT group_concat(x, ';') FROM (SELECT id || ':' || current_balance AS x FROM "
                "accounts ORDER BY id)").value_or("") + "|" +
           text("SELECT group_concat(x, ';') FROM (SELECT id || ':' || COALESCE(check_number, '-') "
                "|| ':' || COALESCE(check_bank_account_id, '-') || ':' || COALESCE(check_line_id, "
                "'-') || ':' || COALESCE(check_printed_at, '-') AS x FROM payroll_items ORDER BY "
                "id)").value_or("") + "|" +
           std::to_string(count("paycheck_copies")) + "/" + std::to_string(count("audit_log"));
  }
  // Counts the entries directly in the folder. A subfolder counts as one, and what it contains is
  // not counted.
  std::size_t files_in_dir() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++n;
    return n;
  }
};

TEST_F(PaycheckPrinting, NumbersFromTheFirstCheckKeepTheirWidth) {
  struct Case {
    const char* first;
    std::vector<std::string> expected;
    const char* pay_date;
  };
  // Counting up keeps at least the width typed: "0098" goes to "0099" and "0100", while "98"
  // simply grows to "100". Spaces around the number are dropped. The last case starts at twelve
  // digits, the longest first number accepted here, since thirteen are refused in
  // NumbersInUseOnTheBankAreRefused, yet the series itself may run on into thirteen.
  const std::vector<Case> cases = {
      {"0098", {"0098", "0099", "0100"}, "2026-03-13"},
      {"98", {"98", "99", "100"}, "2026-03-20"},
      {" 1001 ", {"1001", "1002", "1003"}, "2026-03-27"},
      {"999999999999", {"999999999999", "1000000000000", "1000000000001"}, "2026-04-03"},
  };
  const auto ann = employee({{"first_name", "Ann"}});
  // Bo and Cy have different pay rates, so an amount that landed on the wrong check would show in
  // the comparisons below.
  const auto bo = employee({{"first_name", "Bo"}, {"pay_rate", 41600}});
  const auto cy = employee({{"first_name", "Cy"}, {"pay_rate", 39000}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const auto run = processed_run({ann, bo, cy}, c.pay_date);
    // A new bank account for each case gives it a number series of its own, so the cases can't
    // collide with one another.
    const auto bank = bank_account(c.first);
    // Taken after the run is processed, so the difference measured at the end comes from printing
    // alone.
    const double before = balance("1000");
    const double total = net_pay(run, ann) + net_pay(run, bo) + net_pay(run, cy);
    // The ids are given neither in order of creation nor by name. Cy must get the first number,
    // Ann the second and Bo the third, which is why the checks below pair printed[2] with Bo and
    // expected[1] with Ann.
    const json printed = print(request(run, bank, {cy, ann, bo}, c.first));
    EXPECT_EQ(numbers(printed), c.expected);
    // In printing order, each drawn on the bank and carrying its own net pay.
    EXPECT_EQ(printed[0]["employee_id"], cy);
    EXPECT_EQ(printed[0]["employee_name"], "Cy Stone");
    EXPECT_EQ(printed[1]["bank_account_id"], bank);
    EXPECT_NEAR(printed[2]["amount"].get<double>(), net_pay(run, bo), 1e-9);
    EXPECT_EQ(text(fmt::format("SELECT check_number FROM payroll_items WHERE id = {}", paycheck_of(run, ann))),
              c.expected[1]);
    // check_line_id ties a paycheck to the journal line posted for it. Following that link proves
    // that the line belongs to this check, which a search by description could not.
    EXPECT_EQ(text(fmt::format("SELECT l.description FROM journal_entry_lines l JOIN payroll_items pi "
                               "ON pi.check_line_id = l.id WHERE pi.id = {}",
                               paycheck_of(run, cy))),
              fmt::format("Paycheck #{} \u2014 Cy Stone", c.expected[0]));
    // The whole net pay went to the bank's ledger account, one line a check; the run's line is gone.
    EXPECT_LT(net_line(run), 0.005);
    // Half a cent of tolerance, because balances move by whole cents while the net pays are added
    // here as floating-point numbers.
    EXPECT_NEAR(balance("1000"), before - total, 0.005);
    EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM paycheck_copies c JOIN payroll_items pi ON "
                                  "pi.id = c.payroll_item_id WHERE pi.pay_run_id = {}",
                                  run)),
              3);
  }
  // The newest audit row belongs to the last check of the last case, so it carries that case's
  // third number and the newest run. The values are compared as text, so key order and spacing
  // count too. The doubled braces are fmt's way of writing single ones.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'payroll_items' ORDER BY id DESC LIMIT 1"),
            fmt::format(R"({{"check_number":"1000000000001","pay_run":"{}"}})",
                        run_number(integer("SELECT MAX(id) FROM pay_runs"))));
}

TEST_F(PaycheckPrinting, TheLetterPdfHasAFaceAndTwoStubsPerCheck) {
  const auto ann = employee({{"first_name", "Ann"}, {"address_line1", "  12 Elm St "},
                             {"city", "Springfield"}, {"state", "IL"}, {"postal_code", "62701"}});
  const auto bo = employee({{"first_name", "Bo"}});
  const auto run = processed_run({ann, bo});
  const auto bank = bank_account();
  // Ann is listed twice, but the repeat takes neither a page nor a number: Ann gets 501, Bo gets
  // 502, and the document has two pages.
  print(request(run, bank, {ann, bo, ann}, "501"), "run.pdf");
  const std::string pdf = read(path("run.pdf"));
  ASSERT_FALSE(pdf.empty());
  EXPECT_TRUE(pdf_structure_ok(pdf));
  const PdfFacts facts = pdf_facts(pdf);
  EXPECT_EQ(facts.pages, 2);  // Ann once, though chosen twice
  // Letter is 8.5 by 11 inches, and at 72 points to the inch that makes 612 by 792.
  EXPECT_NEAR(facts.width_pt, 612, 0.5);
  EXPECT_NEAR(facts.height_pt, 792, 0.5);
  EXPECT_EQ(facts.title, "Paychecks " + run_number(run));
  const std::string fonts = pdf_fonts(pdf);
  EXPECT_NE(fonts.find("Helvetica-Bold"), std::string::npos) << fonts;
  // The space after the name matters. Without it, "Helvetica-Bold" would satisfy this check and a
  // missing regular face would go unnoticed.
  EXPECT_NE(fonts.find("Helvetica "), std::string::npos) << fonts;

  const std::string first = pdf_text(pdf, 1);
  for (const char* shown : {"Ann Stone", "12 Elm St", "Springfield, IL 62701", "Pay period Feb 28, 2026 to Mar 13, 2026",
                            "EARNINGS", "TAXES & DEDUCTIONS", "NET PAY", "Gross pay", "Total deductions"})
    EXPECT_NE(first.find(shown), std::string::npos) << shown << "\n" << first;
  // The reader's layout closes the three spaces between the parts up to one.
  EXPECT_NE(first.find(fmt::format("Pay date Mar 13, 2026 Period Feb 28, 2026 to Mar 13, 2026 Pay run {}",
                                   run_number(run))),
            std::string::npos)
      << first;
  const auto words = pdf_words(pdf);
  // The stub's number twice on the page (both stubs), the net pay in figures on each stub.
  std::size_t stub_numbers = 0;
  // Counts the number only where it starts more than 150 mm from the left edge, towards the right
  // of the 216 mm page. The test below asks for at least two and not exactly two, so a further
  // "501" in that area does no harm.
  for (const auto& w : words_named(words, "501", 1)) stub_numbers += w.x_min_mm > 150 ? 1 : 0;
  EXPECT_GE(stub_numbers, 2u);
  // One heading per stub, so exactly two. The next check does the same on page 2, which shows that
  // the second check has both stubs as well.
  EXPECT_EQ(words_named(words, "NET", 1).size(), 2u);
  EXPECT_EQ(words_named(words, "EARNINGS", 2).size(), 2u);
  EXPECT_NE(pdf_text(pdf, 2).find("Check No. 502"), std::string::npos);

  // The stored copy of Bo's check is his page alone, saved again as it was printed.
  ok("save_paycheck_pdf", {{"payRunId", run}, {"employeeId", bo}, {"filePath", path("bo.pdf")}});
  // Bo was the second page of the printed file. One page, his number and no trace of Ann's name
  // together show that the copy was cut to his check alone.
  const std::string copy = read(path("bo.pdf"));
  EXPECT_EQ(pdf_facts(copy).pages, 1);
  EXPECT_NE(pdf_text(copy).find("Check No. 502"), std::string::npos);
  EXPECT_EQ(pdf_text(copy).find("Ann Stone"), std::string::npos);
}

TEST_F(PaycheckPrinting, ReprintingKeepsNumbersUnlessRenumbered) {
  const auto ann = employee({{"first_name", "Ann"}});
  const auto bo = employee({{"first_name", "Bo"}});
  const auto run = processed_run({ann, bo});
  const auto bank = bank_account();
  print(request(run, bank, {ann, bo}, "100"));
  // Leaves the description out on purpose of the comparison: what must stay the same on a reprint
  // is which lines exist, their accounts and their amounts. The value is taken after the first
  // printing, when the net pay has already been split.
  const std::string lines_after_first = text("SELECT group_concat(id || account_id || credit_amount) "
                                             "FROM journal_entry_lines").value_or("");
  // Printed before and not renumbered: no first number needed, every check keeps its number.
  const json again = print(request(run, bank, {bo, ann}, ""), "again.pdf");
  // The ids were passed as Bo, then Ann, so the answer comes in that order with the numbers they
  // already had.
  EXPECT_EQ(numbers(again), (std::vector<std::string>{"101", "100"}));
  EXPECT_EQ(text("SELECT group_concat(id || account_id || credit_amount) FROM journal_entry_lines"),
            lines_after_first);
  // Two printings of two checks. A reprint adds a copy and leaves the earlier one in place.
  EXPECT_EQ(count("paycheck_copies"), 4);
  // The newest copy is the one saved.
  ok("save_paycheck_pdf", {{"payRunId", run}, {"employeeId", ann}, {"filePath", path("ann.pdf")}});
  // Builds the same uppercase two-digit form that SQL's hex() returns, so the file can be compared
  // byte for byte with the stored blob. The unsigned type keeps bytes from 0x80 up from being
  // formatted as negative numbers.
  std::string hex;
  for (const unsigned char ch : read(path("ann.pdf"))) hex += fmt::format("{:02X}", ch);
  EXPECT_EQ(hex, text(fmt::format("SELECT hex(pdf) FROM paycheck_copies WHERE payroll_item_id = {} "
                                  "ORDER BY id DESC LIMIT 1",
                                  paycheck_of(run, ann))));

  // Renumbering on the same bank: its numbers swap over without a clash, and only the number
  // and description of each line change.
  const std::int64_t lines_before = count("journal_entry_lines");
  const double bank_before = balance("1000");
  // Bo goes from 101 to 100 and Ann from 100 to 101, so each takes a number the other still holds.
  // Numbers held by the checks being renumbered must not count as in use, or this request would be
  // refused.
  const json renumbered = print(request(run, bank, {bo, ann}, "100", true), "renumbered.pdf");
  EXPECT_EQ(numbers(renumbered), (std::vector<std::string>{"100", "101"}));
  EXPECT_EQ(text(fmt::format("SELECT l.description FROM journal_entry_lines l JOIN payroll_items pi "
                             "ON pi.check_line_id = l.id WHERE pi.id = {}",
                             paycheck_of(run, bo))),
            "Paycheck #100 \u2014 Bo Stone");
  // Renumbering edits the lines in place. A reversal with a new posting would leave the balance
  // right but raise this count.
  EXPECT_EQ(count("journal_entry_lines"), lines_before);
  EXPECT_NEAR(balance("1000"), bank_before, 1e-9);
}

TEST_F(PaycheckPrinting, RenumberingOntoAnotherBankMovesTheLine) {
  const auto ann = employee({{"first_name", "Ann"}});
  const auto run = processed_run({ann});
  const auto cash = bank_account("Cash drawer");
  const auto savings = bank_on("Reserve", "1020");
  print(request(run, cash, {ann}, "7"));
  // Remembered before the renumbering, so the test can tell a moved line from one that was deleted
  // and posted again.
  const std::int64_t line = integer(fmt::format("SELECT check_line_id FROM payroll_items WHERE id = {}",
                                                paycheck_of(run, ann)));
  // Both balances are read after the first printing, when the cash account has already paid Ann's
  // check. The move must therefore raise cash by her net pay and lower savings by the same amount.
  const double cash_before = balance("1000"), savings_before = balance("1020");
  const double net = net_pay(run, ann);

  // "0007" is kept as typed and not shortened to "7", although both have the same value.
  const json moved = print(request(run, savings, {ann}, "0007", true));
  EXPECT_EQ(moved[0]["check_number"], "0007");
  EXPECT_EQ(moved[0]["bank_account_id"], savings);
  // The same line, now on the savings account's ledger account; its amount went with it.
  EXPECT_EQ(integer(fmt::format("SELECT check_line_id FROM payroll_items WHERE id = {}", paycheck_of(run, ann))),
            line);
  EXPECT_EQ(text(fmt::format("SELECT a.account_number FROM journal_entry_lines l JOIN accounts a ON "
                             "a.id = l.account_id WHERE l.id = {}",
                             line)),
            "1020");
  EXPECT_NEAR(balance("1000"), cash_before + net, 0.005);
  EXPECT_NEAR(balance("1020"), savings_before - net, 0.005);
  // "7" on the cash account is free again; a paycheck of another run may take it there.
  const auto run2 = processed_run({ann}, "2026-03-27");
  // This would be refused if the cash account's series still held the number Ann's first check
  // gave up.
  EXPECT_EQ(numbers(print(request(run2, cash, {ann}, "7"))), std::vector<std::string>{"7"});
}

TEST_F(PaycheckPrinting, NumbersInUseOnTheBankAreRefused) {
  const auto ann = employee({{"first_name", "Ann"}});
  const auto bo = employee({{"first_name", "Bo"}});
  const auto bank = bank_account("Operating");
  const auto other = bank_on("Payroll", "1010");
  const auto first = processed_run({ann});
  // Puts number 300 in use on the Operating account, which the first refusal below runs into.
  print(request(first, bank, {ann}, "300"));
  const auto second = processed_run({ann, bo}, "2026-03-27");
  // A bill paid by check and a register check use the series too.
  exec("INSERT INTO vendors (company_name) VALUES ('Supplier')");
  // The stored number has spaces around it, yet it must still be recognised as 310. The row goes
  // straight into the table, so no journal entry comes with it.
  exec(fmt::format("INSERT INTO vendor_payments (payment_number, vendor_id, payment_date, amount, "
                   "payment_method, check_number, bank_account_id) VALUES ('VP-1', (SELECT MAX(id) "
                   "FROM vendors), '2026-03-01', 0, 'check', ' 310 ', {})",
                   bank));
  // Taken once the setup is done, so the comparisons in the loop see only what the refused
  // printings did.
  const std::string before = books_state();
  struct Case {
    std::string first;
    std::string refusal;
  };
  // The run has two checks, so "299" needs 299 and 300, and "309" needs 309 and 310. In both cases
  // the first number is free and the second is taken, which shows that the whole series is checked
  // before anything is posted. An empty number is refused here because these paychecks have none
  // yet; a plain reprint of numbered checks accepts it.
  const std::vector<Case> cases = {
      {"299", fmt::format("Validation error: Check #300 on Operating was already used for Ann Stone's "
                          "paycheck on pay run {}. Start from a different number.",
                          run_number(first))},
      {"309", "Validation error: Check #310 on Operating was already written for a bill payment or a "
              "register check. Start from a different number."},
      {"", "Validation error: Enter the number printed on the first check (digits only)."},
      {"   ", "Validation error: Enter the number printed on the first check (digits only)."},
      {"1234567890123", "Validation error: Enter the number printed on the first check (digits only)."},
      {"10a", "Validation error: Enter the number printed on the first check (digits only)."},
      {"-5", "Validation error: Enter the number printed on the first check (digits only)."},
  };
  // The cases share one database. If a refusal left something behind, the snapshot comparison
  // would fail in that case and in those after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(refused_print(request(second, bank, {ann, bo}, c.first), "refused.pdf"), c.refusal);
    EXPECT_EQ(books_state(), before);
    EXPECT_FALSE(fs::exists(path("refused.pdf")));
  }
  exec("DELETE FROM vendor_payments");
  // The same numbers on another bank account are free.
  EXPECT_EQ(numbers(print(request(second, other, {ann, bo}, "299"))),
            (std::vector<std::string>{"299", "300"}));
}

TEST_F(PaycheckPrinting, ChecksThatCannotBePrinted) {
  deposit_settings();
  const auto ann = depositor("Ann");
  const auto bo = employee({{"first_name", "Bo"}});
  // Cy exists as an employee but is not put on the run, which one of the refusals below depends
  // on.
  const auto cy = employee({{"first_name", "Cy"}});
  const auto run = processed_run({ann, bo});
  const auto bank = bank_account();
  const auto loan = bank_on("Truck loan", "1020", "loan");
  // Puts Ann into a deposit file, so her pay on this run counts as paid by direct deposit. The
  // file it writes is the one entry expected in the folder at the end.
  ok("create_direct_deposit_file",
     {{"request", {{"pay_run_id", run}, {"bank_account_id", bank}, {"employee_ids", {ann}},
                   {"effective_date", "2026-03-13"}}},
      {"filePath", path("run.ach")}});
  // Created but neither approved nor processed, so this run is still a draft when a printing is
  // attempted.
  auto draft = ok("create_pay_run", {{"payPeriodStart", "2026-02-28"}, {"payPeriodEnd", "2026-03-13"},
                                     {"payDate", "2026-03-13"}, {"employeeIds", {bo}}});
  const auto draft_id = draft["id"].get<std::int64_t>();
  const std::string before = books_state();
  struct Case {
    json req;
    std::string refusal;
  };
  // Each request is wrong in one respect only, so the message shows which rule refused it. The
  // list with Bo and Cy also shows that one unsuitable employee refuses the whole printing: Bo's
  // check is not printed on its own.
  const std::vector<Case> cases = {
      {request(draft_id, bank, {bo}, "1"),
       "Business rule violation: Paychecks can be printed once the pay run has been processed."},
      {request(run, 999, {bo}, "1"), "Not found: That bank account no longer exists."},
      {request(run, loan, {bo}, "1"),
       "Validation error: Truck loan isn't an account checks are written on. Choose a checking account."},
      {request(run, bank, {bo, cy}, "1"), "Not found: One of the chosen employees isn't paid on this pay run."},
      {request(run, bank, {ann}, "1"),
       "Validation error: Ann Stone was paid by direct deposit on this run, so there's no check to "
       "print. Print their deposit advice instead."},
      {request(run, bank, json::array(), "1"), "Validation error: Choose at least one paycheck to print."},
      {request(999, bank, {bo}, "1"), "Not found: Pay run 999 not found"},
  };
  // The books are not compared inside this loop. The snapshot comparison near the end of the test
  // covers these attempts together with the ones after the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.req.dump());
    EXPECT_EQ(refused_print(c.req), c.refusal);
  }
  // Refused while the arguments are being read, before any payroll rule applies, which is why the
  // wording differs from the refusals above.
  EXPECT_EQ(refused("print_paychecks", {{"request", {{"pay_run_id", run}, {"employee_ids", {bo}}}},
                                        {"filePath", path("x.pdf")}}),
            "invalid args `request` for command `print_paychecks`: missing field `bank_account_id`");
  // A closed period keeps the run's net pay on its line.
  exec("UPDATE company_settings SET period_closed_through = '2026-03-31'");
  // The run's pay date, 13 March, falls inside the closed period. Only the part of the message
  // that names the action is compared.
  EXPECT_NE(refused_print(request(run, bank, {bo}, "1")).find("printing paychecks for a pay run"),
            std::string::npos);
  exec("UPDATE company_settings SET period_closed_through = NULL");
  EXPECT_EQ(books_state(), before);
  EXPECT_EQ(files_in_dir(), 1u);  // only the deposit file
}

TEST_F(PaycheckPrinting, AFailedWriteLeavesEveryPaycheckAsItWas) {
  const auto ann = employee({{"first_name", "Ann"}});
  const auto bo = employee({{"first_name", "Bo"}});
  const auto run = processed_run({ann, bo});
  const auto bank = bank_account();
  // Ann has number 40 before the failures, so the attempts below mix a reprint with a first
  // printing.
  print(request(run, bank, {ann}, "40"));
  const std::string before = books_state();
  const double line_before = net_line(run);
  // The chosen path is a folder: Bo stays unprinted, Ann keeps her printed time, no copies.
  fs::create_directory(path("folder.pdf"));
  // Had it succeeded, Ann would have kept 40 and Bo would have taken 41. The failed write must
  // undo or prevent the number, the split of the net-pay line, the copies and the audit rows, and
  // must also leave Ann's printed time alone.
  const std::string refusal = refused_print(request(run, bank, {ann, bo}, "41"), "folder.pdf");
  EXPECT_TRUE(refusal.starts_with("Validation error: Failed to save PDF: ")) << refusal;
  EXPECT_EQ(books_state(), before);
  // Bo's share is still on the run's line, so a later printing can split it off.
  EXPECT_NEAR(net_line(run), line_before, 1e-9);
  // And into a folder that does not exist.
  EXPECT_TRUE(refused_print(request(run, bank, {ann, bo}, "41"), "missing/checks.pdf")
                  .starts_with("Validation error: Failed to save PDF: "));
  EXPECT_EQ(books_state(), before);
  // Nothing was left beside the target.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  // A temporary file left behind by either failed write would make this three.
  EXPECT_EQ(names.size(), 2u);  // checks.pdf and the folder
}

TEST_F(PaycheckPrinting, ReconciledLinesStayAsTheyAre) {
  const auto ann = employee({{"first_name", "Ann"}});
  const auto bo = employee({{"first_name", "Bo"}});
  const auto run = processed_run({ann, bo});
  const auto bank = bank_account();
  print(request(run, bank, {ann}, "60"));
  exec(fmt::format("INSERT INTO bank_reconciliations (bank_account_id, statement_date, "
                   "statement_ending_balance) VALUES ({}, '2026-03-31', 0)",
                   bank));
  // Puts the journal line of Ann's check into the reconciliation, as if the bank statement had
  // already been matched to it.
  exec(fmt::format("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
                   "SELECT MAX(r.id), (SELECT check_line_id FROM payroll_items WHERE id = {}) FROM "
                   "bank_reconciliations r",
                   paycheck_of(run, ann)));
  // Renumbering would change the description of a reconciled line, so it is refused even though
  // the bank account stays the same.
  EXPECT_EQ(refused_print(request(run, bank, {ann}, "70", true)),
            "Validation error: Check #60 to Ann Stone is already in a bank reconciliation, so it "
            "keeps its number and account. Untick \"Renumber\" to reprint it as it was.");
  // Reprinting as it was is still fine.
  EXPECT_EQ(numbers(print(request(run, bank, {ann}, ""))), std::vector<std::string>{"60"});
  exec("DELETE FROM bank_reconciliation_items");
  // This time the reconciled line is what remains of the run's net pay, found by its description.
  // Ann's share was split off earlier, so it holds Bo's pay.
  exec(fmt::format("INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) "
                   "SELECT MAX(r.id), l.id FROM bank_reconciliations r, journal_entry_lines l JOIN "
                   "pay_runs pr ON pr.journal_entry_id = l.journal_entry_id WHERE pr.id = {} AND "
                   "l.description = 'Net Pay - Pay Run ' || pr.pay_run_number",
                   run));
  // Splitting off Bo's check would change the amount of a line the reconciliation already counts,
  // so his first printing is refused.
  EXPECT_EQ(refused_print(request(run, bank, {bo}, "61")),
            fmt::format("Validation error: Pay run {}'s net pay is already in a bank reconciliation "
                        "as one amount, so it can't be split into separate checks now. Remove it "
                        "from the reconciliation first.",
                        run_number(run)));
  exec("DELETE FROM bank_reconciliation_items");
  exec("DELETE FROM bank_reconciliations");
}

// The split itself, on an entry of exact amounts: what stays on the run's line, when it goes,
// and a split larger than what is left.
TEST_F(PaycheckPrinting, SplitsOffTheNetPayLine) {
  const auto expense = account("6000");
  const auto net_account = account("1010");
  const auto bank = account("1000");
  models::JournalEntry entry;
  entry.entry_number = "JE-SPLIT";
  entry.entry_date = "2026-03-13";
  // Posting moves the account balances, so 1010 already carries the 1000 credit when the balances
  // are read further down.
  entry.is_posted = true;
  models::JournalEntryLine wages;
  wages.account_id = expense;
  wages.debit_amount = 1000;
  models::JournalEntryLine net;
  net.account_id = net_account;
  net.credit_amount = 1000;
  net.description = "Net Pay - Pay Run PR-T";
  entry.lines = {wages, net};
  auto id = ledger_service::post(*db, entry);
  ASSERT_TRUE(id) << id.error().message;
  models::PayRun run;
  run.pay_run_number = "PR-T";
  run.pay_date = "2026-03-13";
  // There are two levels to check: the outer result says whether the lookup worked, the inner one
  // whether a line with that description was found.
  auto line = paycheck_lines::find_net_pay_line(*db, *id, "Net Pay - Pay Run PR-T");
  ASSERT_TRUE(line && *line);
  // The splits below update this value as they go: the credit shrinks with each check, and it
  // becomes empty once the line is gone. The same variable has to be passed from one split to the
  // next.
  std::optional<paycheck_lines::NetPayLine> r = **line;
  const double bank_before = balance("1000"), net_before = balance("1010");

  // Takes 600 of the 1000, which leaves 400 both in the value held here and in the stored line.
  // The two must agree, because the next split is measured against what is left.
  ASSERT_TRUE(paycheck_lines::split_net_pay_line(*db, run, *id, r, 600, "Paycheck #1 \u2014 A", bank, "p"));
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->credit, 400, 1e-9);
  EXPECT_NEAR(real(fmt::format("SELECT credit_amount FROM journal_entry_lines WHERE id = {}", r->line_id)), 400, 1e-9);
  // 400.01 is more than the line holds by more than half a cent.
  EXPECT_EQ(paycheck_lines::split_net_pay_line(*db, run, *id, r, 400.01, "x", bank, "p").error().message,
            "Pay run PR-T's net pay isn't on the line checks are split from, so this check can't be "
            "posted on its own.");
  // 400.004 leaves less than half a cent: the line goes, the new line carries 400.004.
  auto last = paycheck_lines::split_net_pay_line(*db, run, *id, r, 400.004, "Paycheck #2 \u2014 B", bank, "p");
  // That this split succeeds also shows that the refused one changed nothing: the line still held
  // its 400.
  ASSERT_TRUE(last);
  EXPECT_FALSE(r);
  EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM journal_entry_lines WHERE journal_entry_id = {} "
                                "AND description LIKE 'Net Pay%'",
                                *id)),
            0);
  EXPECT_NEAR(real(fmt::format("SELECT credit_amount FROM journal_entry_lines WHERE id = {}", *last)), 400.004, 1e-9);
  // Balances count a line's whole cents: its 400.004 moves the bank by 400.00.
  EXPECT_NEAR(balance("1000"), bank_before - 1000, 1e-6);
  // The 1000 credited to 1010 by the original posting has been taken off again in two steps, so
  // its balance is back where it was before the entry.
  EXPECT_NEAR(balance("1010"), net_before + 1000, 1e-6);
  // Nothing left to split from.
  EXPECT_FALSE(paycheck_lines::split_net_pay_line(*db, run, *id, r, 1, "x", bank, "p"));
}

TEST_F(PaycheckPrinting, VoidingTheRunAfterChecksFromAnotherBank) {
  const auto ann = employee({{"first_name", "Ann"}});
  const auto bo = employee({{"first_name", "Bo"}});
  const auto cy = employee({{"first_name", "Cy"}});
  // Net pay is posted to 1010; the checks are drawn on 1000 and 1020.
  const double cash = balance("1000"), checking = balance("1010"), savings = balance("1020");
  // The balances above were read before this, so voiding must undo the payroll posting as well as
  // the moves made by printing. Cy is not printed, and Cy's pay is still on 1010 when the run is
  // voided.
  const auto run = processed_run({ann, bo, cy});
  print(request(run, bank_account("Cash"), {ann}, "11"));
  print(request(run, bank_on("Reserve", "1020"), {bo}, "12"));
  // Each amount has to be given back to the account its line is on now. Reversing the whole net
  // pay on 1010 would leave 1000 and 1020 short and 1010 too high.
  ok("void_pay_run", {{"id", run}, {"reason", "Wrong period"}});
  EXPECT_NEAR(balance("1000"), cash, 0.005);
  EXPECT_NEAR(balance("1010"), checking, 0.005);
  EXPECT_NEAR(balance("1020"), savings, 0.005);
  EXPECT_TRUE(books_invariants(*db));
}

TEST_F(PaycheckPrinting, VoidingOnePrintedPaycheck) {
  const auto ann = employee({{"first_name", "Ann"}});
  const auto bo = employee({{"first_name", "Bo"}});
  const auto run = processed_run({ann, bo});
  // Reading this before the run is fine because net pay is posted to 1010. The savings account
  // changes only when the checks are drawn on it.
  const double savings = balance("1020");
  print(request(run, bank_on("Reserve", "1020"), {ann, bo}, "21"));
  ok("void_paycheck", {{"payRunId", run}, {"employeeId", ann}, {"reason", "Lost"}});
  // Ann's check is given back to the account it was drawn on, while Bo's stays paid.
  EXPECT_NEAR(balance("1020"), savings - net_pay(run, bo), 0.005);
  EXPECT_TRUE(books_invariants(*db));
}

TEST_F(PaycheckPrinting, SavingAndShowingPrintedChecks) {
  const auto ann = employee({{"first_name", "Ann"}});
  const auto bo = employee({{"first_name", "Bo"}});
  const auto run = processed_run({ann, bo});
  const auto bank = bank_account();
  // Only Ann is printed. Bo is on the same run without a check number, which the first refusal
  // needs.
  print(request(run, bank, {ann}, "5"));
  EXPECT_EQ(refused("save_paycheck_pdf", {{"payRunId", run}, {"employeeId", bo}, {"filePath", path("bo.pdf")}}),
            "Business rule violation: This paycheck hasn't been printed, so there's no check to show.");
  EXPECT_EQ(refused("save_paycheck_pdf", {{"payRunId", run}, {"employeeId", 999}, {"filePath", path("x.pdf")}}),
            "Not found: That employee isn't paid on this run.");
  // The folder "no" doesn't exist, so the write fails. Unlike print_paychecks, this command's
  // message has no "Validation error" in front.
  EXPECT_TRUE(refused("save_paycheck_pdf", {{"payRunId", run}, {"employeeId", ann}, {"filePath", path("no/a.pdf")}})
                  .starts_with("Failed to save PDF: "));
  // A numbered check without a stored copy is drawn afresh, and nothing is stored.
  exec(fmt::format("DELETE FROM paycheck_copies WHERE payroll_item_id = {}", paycheck_of(run, ann)));
  ok("save_paycheck_pdf", {{"payRunId", run}, {"employeeId", ann}, {"filePath", path("ann.pdf")}});
  EXPECT_NE(pdf_text(read(path("ann.pdf"))).find("Check No. 5"), std::string::npos);
  // Saving only reads: drawing the check again must not bring back the copy that was deleted.
  EXPECT_EQ(count("paycheck_copies"), 0);
  // A blank number is no printed check, stored copy or not.
  exec(fmt::format("UPDATE payroll_items SET check_number = ' ' WHERE id = {}", paycheck_of(run, ann)));
  EXPECT_EQ(refused("save_paycheck_pdf", {{"payRunId", run}, {"employeeId", ann}, {"filePath", path("a.pdf")}}),
            "Business rule violation: This paycheck hasn't been printed, so there's no check to show.");
  exec(fmt::format("UPDATE payroll_items SET check_number = '5' WHERE id = {}", paycheck_of(run, ann)));
}

}  // namespace
}  // namespace velquorn::test
