// Register checks: voiding (its messages in order, the reversal and its party), the next check
// number over every source, numbering and stamping a print run, the print queue, and the Letter
// checks document read back as a reader sees it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fmt/format.h>

#include "db/database.h"
#include "models/company/company_settings.h"
#include "register/register_fixture.h"
#include "services/banking/check_void_service.h"
#include "services/banking/register_check_service.h"
#include "services/documents/check_pdf.h"
#include "services/ledger/ledger_service.h"
#include "support/pdf_reading.h"

namespace velquorn::test {
namespace {

namespace fs = std::filesystem;

// Adds to the register fixture a scratch folder for printed PDFs and the request shapes of the
// void and print commands. Tests write checks through the base class, act on them through these
// helpers, then read the rows or the file to see what changed.
class Checks : public RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    // The process id keeps test processes running side by side apart, and the counter keeps apart
    // the tests within one process. A test that counts the files in the folder depends on starting
    // with an empty one.
    dir = fs::temp_directory_path() / fmt::format("vq-checks-{}-{}", ::getpid(), ++serial);
    fs::create_directories(dir);
  }
  void TearDown() override {
    RegisterTest::TearDown();
    std::error_code ec;
    // The error code form keeps a folder that cannot be removed from throwing out of the teardown.
    fs::remove_all(dir, ec);
  }
  json void_request(std::int64_t id, std::string_view date, json memo = nullptr, std::string_view kind = "register") {
    json r = {{"kind", kind}, {"id", id}, {"void_date", date}};
    // A null memo is left out of the request altogether, so the command sees a missing field and
    // not an explicit null.
    if (!memo.is_null()) r["memo"] = memo;
    return {{"request", r}};
  }
  // Answers the whole reply and does not insist on success, so the same helper serves the
  // refusals. Unless a path is given, each print in a test goes to the same checks.pdf.
  Reply print(std::int64_t account, std::vector<std::int64_t> ids, json first = nullptr,
              std::optional<fs::path> path = std::nullopt) {
    json req = {{"bank_account_id", account}, {"journal_entry_ids", ids}};
    if (!first.is_null()) req["first_number"] = first;
    return call("print_register_checks", {{"request", req}, {"filePath", (path ? *path : dir / "checks.pdf").string()}});
  }
  // Empty for a check that has no number yet, which is how the tests tell that a refused print run
  // left it alone.
  std::optional<std::string> number_of(std::int64_t entry) {
    return text("SELECT check_number FROM bank_register_details WHERE journal_entry_id = ?1", entry);
  }
  // Binary mode keeps the PDF's bytes as they are on disk. A file that cannot be opened reads as
  // an empty string.
  std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The address matters to the document test: its first check names this vendor and no
  // payee_address, yet the page must show these lines.
  std::int64_t vendor() {
    exec("INSERT INTO vendors (company_name, address_line1, city, state, postal_code) "
         "VALUES ('Harbor Supply', '9 Dock Rd', 'Portland', 'ME', '04101')");
    return integer("SELECT MAX(id) FROM vendors");
  }
  fs::path dir;
  // Static because the test framework builds a new fixture object for each test; a plain member
  // would begin again at 0 and repeat the folder name.
  static inline int serial = 0;
};

TEST_F(Checks, VoidRefusalsComeInTheirOrder) {
  const auto acct = bank_account();
  const auto chk = check(acct, "2024-03-10", 50, {{"reference", "7"}, {"payee", "Acme"}});
  // How messages and descriptions name a check that has both a number and a payee; the reversal's
  // description puts "VOID: " before it.
  const std::string label = "Check #7 \u2014 Acme";
  struct Case {
    json request;
    std::string message;
  };
  // Dates are judged while the arguments are read, so those refusals begin with "invalid args" and
  // the later ones do not. 2024-02-30 has the right shape but is no real day. The check is dated
  // 2024-03-10, so a void on 2024-03-09 comes one day too early. Both payment kinds report a
  // missing row as a bill payment.
  const std::vector<Case> cases = {
      {void_request(chk, ""), "invalid args `request` for command `void_check`: Void date must be a date written YYYY-MM-DD, not \"\"."},
      {void_request(chk, "2024/03/10"), "invalid args `request` for command `void_check`: Void date must be a date written YYYY-MM-DD, not \"2024/03/10\"."},
      {void_request(chk, "2024-02-30"), "invalid args `request` for command `void_check`: Void date must be a date written YYYY-MM-DD, not \"2024-02-30\"."},
      {void_request(chk, "2024-03-11", nullptr, "paycheck"), "Validation error: Unknown kind of check: paycheck"},
      {void_request(chk, "2024-03-09"), "Validation error: A check can't be voided before it was written (2024-03-10)."},
      {void_request(9999, "2024-03-11"), "Not found: Journal entry 9999 not found"},
      {void_request(4242, "2024-03-11", nullptr, "bill_payment"), "Not found: Bill payment 4242 not found"},
      {void_request(4343, "2024-03-11", nullptr, "vendor_payment"), "Not found: Bill payment 4343 not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused("void_check", c.request), c.message) << c.request.dump();
  // The one entry is the check itself: none of the refused calls posted a reversal.
  EXPECT_EQ(count("journal_entries"), 1);

  // Not a register entry: refused before anything else is looked at.
  models::JournalEntry manual;
  manual.entry_number = "JE-1";
  manual.entry_date = "2024-03-01";
  manual.is_posted = true;
  manual.lines = {journal_line("1010", 0, 9), journal_line("6400", 9, 0)};
  const auto other = *ledger_service::post(*db, manual);
  EXPECT_EQ(refused("void_check", void_request(other, "2024-03-11")),
            "Validation error: Only an entry written in the register is voided here. A bill payment is voided from "
            "the bill, a paycheck from its pay run.");

  // The closed period, then the void itself (on the check's own date), then a second void.
  ASSERT_TRUE(ledger_service::store_period_closed_through(*db, std::string("2024-03-10")));
  // The closing date belongs to the closed period, so a void on 2024-03-10 is refused when the
  // books are closed through that day. Only the part of the message naming the action is compared.
  EXPECT_NE(refused("void_check", void_request(chk, "2024-03-10")).find("voiding a check"), std::string::npos);
  ASSERT_TRUE(ledger_service::store_period_closed_through(*db, std::nullopt));
  // The void may carry the check's own date. A memo of blanks counts as none, so the description
  // ends after the label with no empty parentheses.
  const auto reversal = ok("void_check", void_request(chk, "2024-03-10", "   "));
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", reversal.get<std::int64_t>()),
            "VOID: " + label);
  EXPECT_EQ(refused("void_check", void_request(chk, "2024-03-12", "again")),
            "Validation error: " + label + " has already been voided or reversed.");
  // Counted after the refused second void, so it also shows that the refusal added no audit row
  // for the check.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE table_name = 'journal_entries' AND record_id = ?1 AND "
                    "action = 'UPDATE'",
                    chk),
            1);
}

// Six threads send the same void through one database object. Looking for an earlier reversal and
// posting the new one must act as a single step, or two threads could both find none and both
// post.
TEST_F(Checks, AVoidCopiesThePartyAndIsPostedOnceUnderConcurrentCalls) {
  const auto acct = bank_account();
  const auto v = vendor();
  const auto chk = check(acct, "2024-03-10", 50, {{"vendor_id", v}});
  std::atomic<int> voided{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      models::VoidCheck r{"register", chk, "2024-03-12", std::string(" lost in mail ")};
      // Only successes are counted, and the counter is atomic because the threads raise it at the
      // same time. The five losers get an error, which is dropped here.
      if (check_void_service::void_written_check(*db, r)) ++voided;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(voided.load(), 1);
  // The rows are counted as well as the successes, since a call could report failure and still
  // leave a reversal behind.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM journal_entries WHERE reverses_entry_id = ?1", chk), 1);
  const auto rev = integer("SELECT id FROM journal_entries WHERE reverses_entry_id = ?1", chk);
  EXPECT_EQ(integer("SELECT vendor_id FROM journal_entries WHERE id = ?1", rev), v);
  // The memo's outer blanks are trimmed before it goes into parentheses. With neither number nor
  // payee the label is plain "Check", even though the entry has a vendor.
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", rev), "VOID: Check (lost in mail)");
  EXPECT_EQ(check_void_service::void_description("X", std::nullopt), "VOID: X");
}

TEST_F(Checks, NextNumberIsOneAboveTheHighestPaddedToItsWidth) {
  namespace rcs = register_check_service;
  struct Case {
    std::vector<std::string> texts;
    std::optional<std::string> next;
  };
  // The width is that of the whole text, so "+41" is three wide and gives "042". Where two texts
  // have the same value the wider one wins: 12 and 0012 give 0013. In the sixth row no text
  // counts: a letter, a blank, a minus, a lone plus, nothing at all, and a value one past the
  // unsigned 64-bit range. The largest value inside that range still has a successor.
  const std::vector<Case> cases = {
      {{"0099"}, "0100"},
      {{"99"}, "100"},
      {{"+41"}, "042"},
      {{"7", "12", "3"}, "13"},
      {{"12", "0012"}, "0013"},
      {{"12A", " 5", "-3", "+", "", "18446744073709551616"}, std::nullopt},
      {{"18446744073709551615"}, "18446744073709551616"},
  };
  for (const auto& c : cases) {
    const auto best = rcs::highest_check_number(c.texts);
    std::optional<std::string> next;
    if (best) {
      next = rcs::next_after(best->digits);
      // Pads only when the successor is shorter than the original: 0099 gives 100, three digits
      // for a width of four, so one zero is put in front. 99 gives 100, already wider than two.
      // The comparison also keeps the unsigned subtraction from wrapping.
      if (next->size() < best->width) next->insert(0, best->width - next->size(), '0');
    }
    EXPECT_EQ(next, c.next) << fmt::format("{}", fmt::join(c.texts, ","));
  }

  const auto acct = bank_account();
  // An account with no numbered check has no next number; the answer is null and not 1.
  EXPECT_TRUE(ok("get_next_check_number", {{"bankAccountId", acct}}).is_null());
  // The leading digits of a register reference count here, so 1042A leads to 1043, although
  // highest_check_number passes over 12A.
  check(acct, "2024-03-01", 5, {{"reference", "1042A"}, {"payee", "X"}});
  EXPECT_EQ(ok("get_next_check_number", {{"bankAccountId", acct}}), "1043");
  exec("PRAGMA foreign_keys = OFF");
  // The payment names a bill that does not exist, hence the foreign keys switched off around it.
  // Its number has blanks on both sides and must still count, giving 2001.
  exec(fmt::format("INSERT INTO bill_payments (bill_id, payment_date, amount, payment_method, reference_number, "
                   "bank_account_id) VALUES (1, '2024-03-02', 5, 'check', ' 2000 ', {})", acct));
  exec("PRAGMA foreign_keys = ON");
  EXPECT_EQ(ok("get_next_check_number", {{"bankAccountId", acct}}), "2001");
  EXPECT_TRUE(ok("get_next_check_number", {{"bankAccountId", 999}}).is_null());
}

TEST_F(Checks, PrintingNumbersTheUnnumberedChecksAndStampsThemAll) {
  const auto acct = bank_account();
  const auto a = check(acct, "2024-03-01", 10, {{"payee", "A"}, {"to_print", true}});
  const auto b = check(acct, "2024-03-02", 20, {{"payee", "B"}, {"reference", "1005"}, {"to_print", true}});
  const auto c = check(acct, "2024-03-03", 30, {{"payee", "C"}, {"to_print", true}});
  EXPECT_EQ(ok("get_register_checks_to_print", {{"bankAccountId", acct}}), json::array({a, b, c}));
  // Kept to compare after printing: giving the check a number rewrites its description but must
  // leave its bank line as it was.
  const auto line_a = bank_line(a, acct);

  auto reply = print(acct, {a, b, c}, "1001");
  ASSERT_TRUE(reply.ok) << reply.text;
  // Counting starts at 1001 and goes only to checks without a number. The first takes 1001, the
  // second keeps its 1005 without using up a number, and the third takes 1002.
  EXPECT_EQ(reply.value, json::array({{{"journal_entry_id", a}, {"check_number", "1001"}},
                                      {{"journal_entry_id", b}, {"check_number", "1005"}},
                                      {{"journal_entry_id", c}, {"check_number", "1002"}}}));
  EXPECT_EQ(text("SELECT description FROM journal_entries WHERE id = ?1", a), "Check #1001 \u2014 A");
  EXPECT_EQ(bank_line(a, acct), line_a);
  // All three are stamped and leave the queue, including the one that already had its number.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM bank_register_details WHERE printed_at IS NOT NULL AND to_print = 0"), 3);
  EXPECT_EQ(ok("get_register_checks_to_print", {{"bankAccountId", acct}}), json::array());
  // One above 1005, the highest number on the account, and not one above 1002, the last one handed
  // out.
  EXPECT_EQ(ok("get_next_check_number", {{"bankAccountId", acct}}), "1006");

  // Printed again, a check keeps its number.
  reply = print(acct, {a}, "5000");
  ASSERT_TRUE(reply.ok) << reply.text;
  EXPECT_EQ(reply.value[0]["check_number"], "1001");

  // Zero-padded numbers count on in their width; without a first number the next free one.
  const auto d = check(acct, "2024-03-04", 1, {{"payee", "D"}});
  const auto e = check(acct, "2024-03-05", 1, {{"payee", "E"}});
  ASSERT_TRUE(print(acct, {d, e}, "0099").ok);
  EXPECT_EQ(number_of(d), "0099");
  EXPECT_EQ(number_of(e), "0100");
  const auto f = check(acct, "2024-03-06", 1, {{"payee", "F"}});
  ASSERT_TRUE(print(acct, {f}).ok);
  // The lower numbers 0099 and 0100 written in between do not matter: the highest is still 1005,
  // so the next is 1006.
  EXPECT_EQ(number_of(f), "1006");
}

TEST_F(Checks, AFirstNumberAlreadyUsedOnTheAccountIsRefused) {
  const auto acct = bank_account();
  const auto other_acct = bank_account("Savings", "1020", "savings");
  const auto v = vendor();
  // Bare rows of the other sources: only their check numbers matter here.
  exec("PRAGMA foreign_keys = OFF");
  exec(fmt::format("INSERT INTO payroll_items (pay_run_id, employee_id, check_number, check_bank_account_id) "
                   "VALUES (1, 1, '3001', {})", acct));
  exec(fmt::format("INSERT INTO paycheck_reissues (payroll_item_id, bank_account_id, old_check_number, "
                   "new_check_number, reissued_on) VALUES (1, {}, '3002', '3003', '2024-03-16')", acct));
  exec(fmt::format("INSERT INTO bill_payments (bill_id, payment_date, amount, payment_method, reference_number, "
                   "bank_account_id) VALUES (1, '2024-03-02', 5, 'check', ' 3004', {})", acct));
  exec(fmt::format("INSERT INTO vendor_payments (payment_number, vendor_id, payment_date, amount, check_number, "
                   "bank_account_id) VALUES ('VP-1', {}, '2024-03-02', 0, '3005 ', {})", v, acct));
  exec("PRAGMA foreign_keys = ON");
  check(acct, "2024-03-02", 5, {{"reference", "3006"}, {"payee", "X"}});
  const auto target = check(acct, "2024-03-03", 5, {{"payee", "Y"}});
  // The target stays unnumbered after each refusal, so one check serves for every number. 3004 and
  // 3005 were stored with a blank beside them and must match all the same.
  for (const char* used : {"3001", "3002", "3004", "3005", "3006"}) {
    const auto reply = print(acct, {target}, used);
    EXPECT_EQ(reply.text, fmt::format("Validation error: Check #{} has already been written on this account. "
                                      "Start from a different number.", used));
  }
  EXPECT_EQ(print(acct, {target}, "12A").text, "Validation error: 12A isn't a number to count on from.");
  // Checked after all the refusals: none of them numbered the check or wrote a file.
  EXPECT_FALSE(number_of(target).has_value());
  EXPECT_FALSE(fs::exists(dir / "checks.pdf"));
  // The same number on another account is free, and the check's own details row does not count.
  const auto elsewhere = check(other_acct, "2024-03-03", 5, {{"payee", "Z"}});
  ASSERT_TRUE(print(other_acct, {elsewhere}, "3006").ok);
  // The last argument is an entry to leave out of the search. 0 leaves out none, so the check that
  // holds 3006 is found; given that check's own id, the number counts as free. Without this a
  // check would clash with itself.
  EXPECT_TRUE(*register_check_service::check_number_in_use(*db, other_acct, "3006", 0));
  EXPECT_FALSE(*register_check_service::check_number_in_use(*db, other_acct, "3006", elsewhere));
  // The bare rows stand for the other sources' numbers only; they are no books to check.
  exec("PRAGMA foreign_keys = OFF");
  exec("DELETE FROM paycheck_reissues; DELETE FROM payroll_items; DELETE FROM bill_payments; "
       "DELETE FROM vendor_payments");
  exec("PRAGMA foreign_keys = ON");
}

TEST_F(Checks, ABatchWithABadCheckOrABadFolderNumbersNothing) {
  const auto acct = bank_account();
  const auto savings = bank_account("Savings", "1020", "savings");
  const auto good = check(acct, "2024-03-01", 10, {{"payee", "A"}, {"to_print", true}});
  const auto dep = deposit(acct, "2024-03-01", 10);
  const auto voided = check(acct, "2024-03-01", 10, {{"reference", "88"}});
  ok("void_check", void_request(voided, "2024-03-02"));
  const auto foreign = check(savings, "2024-03-01", 10);
  struct Case {
    std::vector<std::int64_t> ids;
    std::string message;
  };
  // Apart from the empty list, each batch puts the good check before a bad one. If checks were
  // numbered one by one as they were judged, the good check would already have its number when the
  // bad one is refused.
  const std::vector<Case> cases = {
      {{}, "Validation error: Choose the checks to print."},
      {{good, dep}, "Validation error: Only checks print; this entry isn't a check."},
      {{good, voided}, "Validation error: Check #88 was voided, so it can't be printed."},
      {{good, foreign}, "Validation error: A check was written on another account."},
  };
  for (const auto& c : cases) EXPECT_EQ(print(acct, c.ids, "1001").text, c.message);
  // Here the checks are fine and only the save fails, because the parent folder does not exist.
  // The numbers and stamps must depend on the file being written. Only the start of the message is
  // compared.
  const auto bad = print(acct, {good}, "1001", dir / "no-such-folder" / "checks.pdf");
  EXPECT_TRUE(bad.text.starts_with("Validation error: Failed to save PDF: ")) << bad.text;
  EXPECT_FALSE(number_of(good).has_value());
  EXPECT_EQ(integer("SELECT to_print FROM bank_register_details WHERE journal_entry_id = ?1", good), 1);
  EXPECT_FALSE(text("SELECT printed_at FROM bank_register_details WHERE journal_entry_id = ?1", good).has_value());
  // An empty folder shows that no finished or half-written file was left by any of the attempts.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
}

TEST_F(Checks, TheChecksDocumentReadsBack) {
  exec("UPDATE company_settings SET company_name = 'Velquorn Test Co', address_line1 = '1 Main St', "
       "city = 'Springfield', state = 'IL', postal_code = '62701'");
  exec("INSERT OR REPLACE INTO check_print_settings (id, offset_right, offset_down, print_labels) VALUES (1, 0, 0, 1)");
  const auto acct = bank_account();
  const auto v = vendor();
  const auto first = check(acct, "2024-03-07", 1234.56, {{"payee", "Harbor Supply"}, {"vendor_id", v},
                                                          {"memo", "Invoice 88"}});
  json many = json::array();
  // Twenty splits of 1 to 20 add up to 20 x 21 / 2 = 210, the amount of the check they belong to.
  // They are more than a stub has rows for.
  for (int i = 0; i < 20; ++i) many.push_back({{"account_id", ledger(i % 2 ? "6300" : "6400")}, {"amount", 1.0 + i}});
  // The address has padded lines and blank ones between them; the page is searched for the two
  // real lines.
  const auto wide = check(acct, "2024-03-08", 210, {{"payee", "Many Lines"}, {"splits", many},
                                                    {"payee_address", "  \n 5 Elm St \n   \nDover, DE  "}});
  const auto path = dir / "checks.pdf";
  ASSERT_TRUE(print(acct, {first, wide}, "1001", path).ok);
  const auto pdf = read_file(path);
  EXPECT_TRUE(pdf_structure_ok(pdf));
  const auto facts = pdf_facts(pdf);
  EXPECT_EQ(facts.pages, 2);
  // US Letter, 8.5 by 11 inches at 72 points to the inch.
  EXPECT_NEAR(facts.width_pt, 612, 0.5);
  EXPECT_NEAR(facts.height_pt, 792, 0.5);
  EXPECT_EQ(facts.title, "Checks");

  const auto page1 = pdf_text(pdf, 1);
  for (const char* expected : {"Mar 7, 2024", "**1,234.56", "One Thousand Two Hundred Thirty-Four and 56/100",
                               "No. 1001", "Check No. 1001", "9 Dock Rd", "Portland, ME 04101", "Memo: Invoice 88",
                               "Rent Expense", "$1,234.56", "Check amount", "PAY TO THE", "Velquorn Test Co"})
    EXPECT_NE(page1.find(expected), std::string::npos) << expected << "\n" << page1;
  const auto page2 = pdf_text(pdf, 2);
  // A stub has 14 rows. Of the 20 splits 13 are listed, and the last row stands for the other 7
  // with their sum.
  EXPECT_NE(page2.find("7 more lines"), std::string::npos) << page2;
  EXPECT_NE(page2.find("$119.00"), std::string::npos);  // 14 + 15 + ... + 20
  EXPECT_NE(page2.find("5 Elm St"), std::string::npos);
  EXPECT_NE(page2.find("Dover, DE"), std::string::npos);
  // Both stubs: "Check No." and "Check amount" on each.
  EXPECT_EQ(words_named(pdf_words(pdf), "Check", 2).size(), 4u);
}

TEST(CheckFace, AmountInFiguresAndWords) {
  struct Case {
    double amount;
    const char* figures;
    const char* words;
  };
  // Whole dollars are spelled by groups of three digits and cents are written as a two-digit
  // fraction. A negative amount keeps its sign in figures but reads as zero in words.
  const Case cases[] = {
      {0, "**0.00", "Zero and 00/100"},
      {0.5, "**0.50", "Zero and 50/100"},
      {21.05, "**21.05", "Twenty-One and 05/100"},
      {1000000, "**1,000,000.00", "One Million and 00/100"},
      {2000015, "**2,000,015.00", "Two Million Fifteen and 00/100"},
      {1100, "**1,100.00", "One Thousand One Hundred and 00/100"},
      {101, "**101.00", "One Hundred One and 00/100"},
      {-12.5, "**-12.50", "Zero and 00/100"},
      {999999999999.99, "**999,999,999,999.99",
       "Nine Hundred Ninety-Nine Billion Nine Hundred Ninety-Nine Million Nine Hundred Ninety-Nine Thousand Nine "
       "Hundred Ninety-Nine and 99/100"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pdf_service::check_amount_figures(c.amount), c.figures) << c.amount;
    EXPECT_EQ(pdf_service::check_amount_words(c.amount), c.words) << c.amount;
  }
  // Counts from the first star to the end of the line, so it holds only for a line that has one.
  const auto stars = [](double amount) {
    const auto line = pdf_service::check_amount_words_line(amount);
    return line.size() - line.find_first_of('*');
  };
  EXPECT_EQ(stars(0), 71u);
  // The fill shrinks as the words grow. "Zero and 00/100" has 15 characters and 71 stars; the
  // words for 1234.56 have 47, which is 32 more, so 32 stars fewer remain: 39.
  EXPECT_EQ(stars(1234.56), 39u);
  // These words leave no room for fill. The line is searched directly because the lambda's
  // subtraction would wrap without a star.
  EXPECT_EQ(pdf_service::check_amount_words_line(999999999999.99).find('*'), std::string::npos);
}

TEST(CheckFace, PlacesAndStubRows) {
  using O = std::optional<std::string>;
  struct Case {
    O city, state, zip;
    const char* line;
  };
  // The comma appears only between a city and a state, and an empty text counts the same as an
  // absent one.
  const Case cases[] = {{"Springfield", "IL", "62701", "Springfield, IL 62701"},
                        {"Springfield", std::nullopt, "62701", "Springfield 62701"},
                        {std::nullopt, "IL", "62701", "IL 62701"},
                        {"", "", "62701", "62701"},
                        {std::nullopt, std::nullopt, std::nullopt, ""}};
  for (const auto& c : cases) EXPECT_EQ(pdf_service::format_city_state_zip(c.city, c.state, c.zip), c.line);

  // 14 is the last count that fits whole, 15 the first that does not, and 20 is well past it.
  for (std::size_t n : {14u, 15u, 20u}) {
    std::vector<pdf_service::CheckStub> rows;
    for (std::size_t i = 0; i < n; ++i) rows.push_back({"acct", "", 1.0 + static_cast<double>(i)});
    const auto drawn = pdf_service::stub_rows_to_draw(rows);
    if (n <= 14) {
      EXPECT_EQ(drawn.size(), n);
    } else {
      ASSERT_EQ(drawn.size(), 14u);
      // The summary takes the fourteenth row itself, so 13 rows stay as they were: 15 rows end in
      // "2 more lines", never in "1 more lines".
      EXPECT_EQ(drawn.back().account, fmt::format("{} more lines", n - 13));
      double rest = 0;
      // Index 13 is the first row folded into the summary. For 15 rows the amounts are 14 and 15,
      // so the last drawn row must show 29.
      for (std::size_t i = 13; i < n; ++i) rest += rows[i].amount;
      EXPECT_DOUBLE_EQ(drawn.back().amount, rest);
    }
  }
}

}  // namespace
}  // namespace velquorn::test
