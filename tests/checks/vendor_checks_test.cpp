// The checks of Pay Bills payments: one page per payment with two stubs, the stub's room for
// bills, the memo made from the bills, and the refusals that leave no file and no mark.
#include <fmt/format.h>

#include "checks/checks_fixture.h"
#include "services/documents/vendor_checks_pdf.h"
#include "support/pdf_reading.h"

namespace velquorn::test {
namespace {

// Gives each test a fresh set of books with a named company, one bank account and two vendors:
// harbor with a postal address, zenith with a name alone. Tests create payments through pay() and
// then print them through the same calls the page makes.
class VendorChecks : public ChecksTest {
 protected:
  void SetUp() override {
    ChecksTest::SetUp();
    exec("UPDATE company_settings SET company_name = 'Velquorn Test Co'");
    bank = bank_account("Operating");
    // The second address line holds only spaces and the first has spaces around it; the page text
    // is later searched for "9 Dock Rd" and "Portland, ME 04101".
    harbor = vendor("Harbor Supply", {{"address_line1", " 9 Dock Rd "}, {"address_line2", "  "},
                                      {"city", "Portland"}, {"state", "ME"}, {"postal_code", "04101"}});
    zenith = vendor("Zenith Tools");
  }
  // Pays one bill of each amount (one check per vendor), first number 1001.
  json pay(std::vector<std::pair<std::int64_t, double>> bills, json extra = json::object()) {
    std::vector<json> rows;
    // Each pair gets a bill of its own with a single line, paid in full, so the bill and its
    // payment carry the same amount.
    for (const auto& [v, amount] : bills) rows.push_back({{"bill_id", bill(v, {{"6400", amount}})}, {"amount", amount}});
    json e = {{"bank_account_id", bank}, {"first_check_number", "1001"}};
    // Keys in `extra` replace the defaults of the same name, so {"first_check_number", nullptr}
    // turns 1001 into null instead of adding a second entry.
    e.update(extra);
    return pay_bills(rows, "2026-03-07", e);
  }
  // Empty as long as the payment has not been marked printed.
  std::optional<std::string> printed_at(std::int64_t id) {
    return text("SELECT printed_at FROM vendor_payments WHERE id = ?1", id);
  }
  // Ids of the rows made in SetUp.
  std::int64_t bank = 0, harbor = 0, zenith = 0;
};

TEST_F(VendorChecks, OnePagePerPaymentInTheOrderGivenThenMarkedPrinted) {
  // Numbers follow the order of payment: Harbor takes 1001 and Zenith 1002.
  const auto paid = pay({{harbor, 1234.56}, {zenith, 80}});
  ASSERT_EQ(paid.size(), 2u);
  const auto first = paid[0]["id"].get<std::int64_t>();
  const auto second = paid[1]["id"].get<std::int64_t>();
  const auto file = path("checks.pdf");
  // The ids go in reversed, so page order can only come from the request: page 1 must be Zenith's
  // check 1002, though it was made second.
  ASSERT_TRUE(call("save_vendor_checks_pdf", {{"ids", {second, first}}, {"filePath", file}}).ok);
  const auto pdf = read_file(file);
  expect_letter_document(pdf, 2, "Vendor checks");

  // The amount shows up in two forms, figures padded with asterisks and words with the cents as a
  // fraction: 80 becomes "**80.00" and "Eighty and 00/100". The stored 2026-03-07 prints as "Mar
  // 7, 2026".
  const auto page1 = pdf_text(pdf, 1);
  for (const char* expected : {"Zenith Tools", "**80.00", "Eighty and 00/100", "Check No. 1002", "Mar 7, 2026"})
    EXPECT_NE(page1.find(expected), std::string::npos) << expected << "\n" << page1;
  const auto page2 = pdf_text(pdf, 2);
  for (const char* expected : {"Harbor Supply", "**1,234.56", "One Thousand Two Hundred Thirty-Four and 56/100",
                               "9 Dock Rd", "Portland, ME 04101", "Check No. 1001", "Their invoice", "$1,234.56"})
    EXPECT_NE(page2.find(expected), std::string::npos) << expected << "\n" << page2;
  // Two stubs per page, each with its "Check total".
  const auto words = pdf_words(pdf);
  EXPECT_EQ(words_named(words, "total", 1).size(), 2u);
  EXPECT_EQ(words_named(words, "total", 2).size(), 2u);
  EXPECT_TRUE(printed_at(first).has_value());
  EXPECT_TRUE(printed_at(second).has_value());

  // A printed payment prints again.
  ASSERT_TRUE(call("save_vendor_checks_pdf", {{"ids", {first}}, {"filePath", path("again.pdf")}}).ok);
  EXPECT_EQ(pdf_facts(read_file(path("again.pdf"))).pages, 1);

  // No ids: one blank page, nothing marked.
  exec("UPDATE vendor_payments SET printed_at = NULL");
  // The marks are cleared just before this, so the zero count below proves that the blank run sets
  // none.
  ASSERT_TRUE(call("save_vendor_checks_pdf", {{"ids", json::array()}, {"filePath", path("blank.pdf")}}).ok);
  const auto blank = read_file(path("blank.pdf"));
  EXPECT_EQ(pdf_facts(blank).pages, 1);
  EXPECT_TRUE(pdf_words(blank).empty());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM vendor_payments WHERE printed_at IS NOT NULL"), 0);
}

// Each refused request starts with a payment that could be printed. One bad id has to stop the
// whole run, so the good payment must stay unmarked and no page for it may reach the disk.
TEST_F(VendorChecks, PaymentsThatCannotBePrintedLeaveNoFileAndNoMark) {
  const auto checks = pay({{harbor, 100}, {zenith, 50}});
  const auto good = checks[0]["id"].get<std::int64_t>();
  const auto voided = checks[1]["id"].get<std::int64_t>();
  // Null replaces pay()'s default number; the transfer is a valid payment that has no check behind
  // it.
  const auto transfer = pay({{harbor, 20}}, {{"payment_method", "bank_transfer"}, {"first_check_number", nullptr}});
  const auto no_number = transfer[0]["id"].get<std::int64_t>();
  // Only Zenith's payment is voided; Harbor's stays printable for every case below.
  ok("void_check", {{"request", {{"kind", "vendor_payment"}, {"id", voided}, {"void_date", "2026-03-08"}}}});

  struct Case {
    std::vector<std::int64_t> ids;
    std::string text;
  };
  const Case cases[] = {
      {{good, voided}, fmt::format("Business rule violation: {} was voided, so it can't be printed.",
                                   checks[1]["payment_number"].get<std::string>())},
      {{good, no_number},
       fmt::format("Business rule violation: {} wasn't paid by a numbered check, so there's no check to print.",
                   transfer[0]["payment_number"].get<std::string>())},
      {{good, 987654}, "Not found: Bill payment 987654 not found"},
  };
  // The same path serves all cases, so a file left by one refusal would also show up in the next.
  for (const auto& c : cases) {
    const auto file = path("refused.pdf");
    EXPECT_EQ(refused("save_vendor_checks_pdf", {{"ids", c.ids}, {"filePath", file}}), c.text);
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(printed_at(good).has_value());
  }
  // The payment itself is fine here and only the folder is absent, so this covers a failure to
  // write the file, after which the payment must still count as unprinted.
  const auto failure =
      refused("save_vendor_checks_pdf", {{"ids", {good}}, {"filePath", path("no-such-folder/checks.pdf")}});
  EXPECT_TRUE(failure.starts_with("Failed to save PDF: ")) << failure;
  EXPECT_FALSE(printed_at(good).has_value());
}

// A stub has room for fifteen lines. Fifteen bills fill it exactly; with sixteen the last line
// becomes a summary, leaving fourteen bills listed and two folded into it.
TEST_F(VendorChecks, AStubListsFifteenBillsOrFourteenAndASummary) {
  for (const std::size_t n : {15u, 16u}) {
    std::vector<json> rows;
    for (std::size_t i = 0; i < n; ++i) {
      // Amounts run 10, 11, 12 and so on. Each bill is paid a cent short with that cent taken as
      // discount, so 9.99 + 0.01 settles the first one.
      const double amount = 10.0 + static_cast<double>(i);
      rows.push_back({{"bill_id", bill(harbor, {{"6400", amount}}, "2026-02-01",
                                       {{"reference_number", fmt::format("INV-{}", 100 + i)}})},
                      {"amount", amount - 0.01},
                      {"discount", 0.01}});
    }
    // The check numbers are 2015 and 2016, so the second round does not reuse the number of the
    // first.
    const auto paid = pay_bills(rows, "2026-03-07", {{"bank_account_id", bank}, {"first_check_number", fmt::format("{}", 2000 + n)}});
    const auto file = path(fmt::format("stub-{}.pdf", n));
    ASSERT_TRUE(call("save_vendor_checks_pdf", {{"ids", {paid[0]["id"]}}, {"filePath", file}}).ok);
    const auto text = pdf_text(read_file(file));
    const auto words = pdf_words(read_file(file));
    if (n == 15) {
      EXPECT_EQ(words_named(words, "INV-114", 1).size(), 2u);  // the last bill, on both stubs
      EXPECT_EQ(text.find("more bills"), std::string::npos);
    } else {
      // INV-113 is the fourteenth bill (i = 13) and the last one listed. INV-114, which the
      // shorter run did list, must now appear nowhere on the page.
      EXPECT_EQ(words_named(words, "INV-113", 1).size(), 2u);
      EXPECT_TRUE(words_named(words, "INV-114", 1).empty());
      // The last two bills: 23.99 + 24.99 paid, 0.02 of discount.
      EXPECT_NE(text.find("2 more bills"), std::string::npos) << text;
      EXPECT_NE(text.find("$48.98"), std::string::npos);
      EXPECT_NE(text.find("$0.02"), std::string::npos);
    }
    // The memo names the first three bills and counts the rest.
    EXPECT_NE(text.find(fmt::format("INV-100, INV-101, INV-102 and {} more", n - 3)), std::string::npos) << text;
  }
}

// Calls the memo and stub helpers directly on payments built in memory, so this test needs no
// fixture and no database.
TEST(VendorCheckParts, MemoAndStubRows) {
  // Line i gets the bill number BILL-(i+1), the amount i+1 and a discount of 0.5. A nullopt
  // reference leaves the bill number as the only name for that line.
  const auto payment = [](std::optional<std::string> memo, std::vector<std::optional<std::string>> refs) {
    models::VendorPayment p;
    p.memo = std::move(memo);
    for (std::size_t i = 0; i < refs.size(); ++i) {
      models::VendorPaymentLine l;
      l.bill_number = fmt::format("BILL-{}", i + 1);
      l.vendor_reference = refs[i];
      l.amount = 1.0 + static_cast<double>(i);
      l.discount = 0.5;
      p.lines.push_back(l);
    }
    return p;
  };
  using O = std::optional<std::string>;
  struct Case {
    O memo;
    std::vector<O> refs;
    const char* expected;
  };
  // A memo that was typed in wins, and one of blanks counts as none. Otherwise up to four bills
  // are named in full; from five on, the first three are named and the rest counted, so the
  // smallest count is "2 more".
  const Case cases[] = {
      {"Deposit", {"A"}, "Deposit"},
      {"   ", {"A", std::nullopt}, "A, BILL-2"},
      {std::nullopt, {}, ""},
      {std::nullopt, {"A", "B", "C", "D"}, "A, B, C, D"},
      {std::nullopt, {"A", std::nullopt, "C", "D", "E"}, "A, BILL-2, C and 2 more"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_service::vendor_check_memo(payment(c.memo, c.refs)), c.expected);

  // 0 and 15 fit without a summary, 16 is the first size that needs one, and 20 shows that the
  // listed part stays at fourteen.
  for (const std::size_t n : {0u, 15u, 16u, 20u}) {
    const auto rows = pdf_service::vendor_stub_rows(payment(std::nullopt, std::vector<O>(n)).lines);
    if (n <= 15) {
      EXPECT_EQ(rows.shown.size(), n);
      EXPECT_FALSE(rows.more);
      continue;
    }
    ASSERT_TRUE(rows.more);
    EXPECT_EQ(rows.shown.size(), 14u);
    EXPECT_EQ(rows.more->count, n - 14);
    double rest = 0;
    // For n = 16 the folded lines are 15 + 16 = 31 with 1.00 of discount; for n = 20 they are 15
    // through 20, which is 105, with 3.00.
    for (std::size_t i = 14; i < n; ++i) rest += 1.0 + static_cast<double>(i);
    EXPECT_DOUBLE_EQ(rows.more->amount, rest);
    EXPECT_DOUBLE_EQ(rows.more->discount, 0.5 * static_cast<double>(n - 14));
  }
}

// Prints one payment before and after an alignment is saved and compares where the word "total"
// lands on each stub, so an offset applied to the check face alone would fail.
TEST_F(VendorChecks, TheStubsMoveWithTheFace) {
  const auto paid = pay({{harbor, 75}});
  const auto id = paid[0]["id"].get<std::int64_t>();
  ASSERT_TRUE(call("save_vendor_checks_pdf", {{"ids", {id}}, {"filePath", path("a.pdf")}}).ok);
  ok("save_check_alignment", {{"alignment", {{"offset_right", -0.2}, {"offset_down", 0.1}}}});
  ASSERT_TRUE(call("save_vendor_checks_pdf", {{"ids", {id}}, {"filePath", path("b.pdf")}}).ok);
  const auto a = words_named(pdf_words(read_file(path("a.pdf"))), "total", 1);
  const auto b = words_named(pdf_words(read_file(path("b.pdf"))), "total", 1);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // Offsets are in inches and positions in millimetres: -0.2 × 25.4 = -5.08, a move to the left.
    EXPECT_NEAR(b[i].x_min_mm - a[i].x_min_mm, -5.08, 0.05);
    // The operands are swapped because y_bottom_mm gets smaller as a word moves down the page: 0.1
    // × 25.4 = 2.54.
    EXPECT_NEAR(a[i].y_bottom_mm - b[i].y_bottom_mm, 2.54, 0.05);
  }
}

}  // namespace
}  // namespace velquorn::test
