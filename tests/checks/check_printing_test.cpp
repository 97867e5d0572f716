// The printer alignment, the test page and single checks: what is stored, what each refusal
// leaves alone, and what the documents show when read back.
#include <fmt/format.h>

#include <cmath>
#include <filesystem>

#include "checks/checks_fixture.h"
#include "services/documents/check_pdf.h"
#include "support/pdf_reading.h"

namespace velquorn::test {
namespace {

using CheckPrinting = ChecksTest;

// Builds the argument of a save; with null labels the key is left out altogether rather than sent
// as null.
json alignment(json right, json down, json labels = nullptr) {
  json a = {{"offset_right", right}, {"offset_down", down}};
  if (!labels.is_null()) a["print_labels"] = labels;
  return a;
}

// Saves several alignments in turn, reading each one back, then sends bad ones and checks that the
// last good one is still there.
TEST_F(CheckPrinting, AlignmentIsRoundedStoredAndRefusedWhole) {
  // Reading a new company's alignment answers the defaults and creates no row.
  EXPECT_EQ(ok("get_check_alignment"), json({{"offset_right", 0.0}, {"offset_down", 0.0}, {"print_labels", false}}));
  EXPECT_EQ(count("check_print_settings"), 0);

  struct Case {
    json right, down, labels;
    double stored_right, stored_down;
    bool stored_labels;
  };
  // Offsets are kept to two decimals with halves going away from zero: 0.125 becomes 0.13, -0.125
  // becomes -0.13, and 0.994 becomes 0.99. Exactly 1 inch either way is still accepted, and labels
  // left out are stored as false.
  const Case saved[] = {
      {0.125, 0.0, nullptr, 0.13, 0.0, false},
      {-0.125, 0.05, true, -0.13, 0.05, true},
      {1.0, -1.0, false, 1.0, -1.0, false},
      {-1.0, 0.994, true, -1.0, 0.99, true},
  };
  for (const auto& c : saved) {
    const auto reply = ok("save_check_alignment", {{"alignment", alignment(c.right, c.down, c.labels)}});
    EXPECT_DOUBLE_EQ(reply["offset_right"].get<double>(), c.stored_right) << c.right;
    EXPECT_DOUBLE_EQ(reply["offset_down"].get<double>(), c.stored_down) << c.down;
    EXPECT_EQ(reply["print_labels"], c.stored_labels);
    // The save's reply must equal a later read, so the reply shows the rounded values and not the
    // ones sent.
    EXPECT_EQ(ok("get_check_alignment"), reply);
  }
  // Four saves leave one row: a later save replaces the earlier alignment.
  EXPECT_EQ(count("check_print_settings"), 1);

  struct Refusal {
    json right, down;
    const char* text;
  };
  // The limit applies before rounding: 1.004 would round to an allowed 1.00 and is refused all the
  // same. When both offsets are out of range, as in the last case, the message names the one to
  // the right.
  const Refusal refusals[] = {
      {1.004, 0.0, "Validation error: Move the printing right by at most 1.00 inch either way."},
      {0.0, -1.5, "Validation error: Move the printing down by at most 1.00 inch either way."},
      {-2.0, 3.0, "Validation error: Move the printing right by at most 1.00 inch either way."},
  };
  // Holds the last accepted save, -1.0 and 0.99 with labels on, to compare with after the
  // refusals.
  const auto before = ok("get_check_alignment");
  for (const auto& r : refusals)
    EXPECT_EQ(refused("save_check_alignment", {{"alignment", alignment(r.right, r.down)}}), r.text);
  // Malformed input is refused by the reader before the service sees it.
  EXPECT_NE(refused("save_check_alignment", {{"alignment", {{"offset_right", 0.1}}}}), "");
  // A number written as a string is not converted; it is refused.
  EXPECT_NE(refused("save_check_alignment", {{"alignment", alignment("0.1", 0.0)}}), "");
  EXPECT_EQ(ok("get_check_alignment"), before);
}

// Tries both ends of the printable range and the values just outside it.
TEST(CheckAmount, OnlyAmountsTheWordsCanStateArePrintable) {
  struct Case {
    double amount;
    bool printable;
  };
  // 0.004 is above zero but less than a cent, and 1e12 is one cent past the largest amount. NaN is
  // listed because it compares false with every bound, so a check written as two simple
  // comparisons could let it through.
  const Case cases[] = {{0.01, true},      {1234.56, true},  {999999999999.99, true}, {0, false},
                        {0.004, false},    {-12.5, false},   {1e12, false},           {1e300, false},
                        {std::nan(""), false}};
  for (const auto& c : cases)
    EXPECT_EQ(pdf_service::check_amount_printable(c.amount, "Check 7").has_value(), c.printable) << c.amount;
  EXPECT_EQ(pdf_service::check_amount_printable(0, "Check 7").error().message,
            "Check 7 can't be printed: a check's amount must be from 0.01 to 999,999,999,999.99, so that its "
            "words can state it.");
}

// The vertical place of the first word `text` on page 1, in mm from the bottom.
double y_of(const std::string& pdf, std::string_view text) {
  const auto words = words_named(pdf_words(pdf), text, 1);
  // Answers -1 when the word is not on the page, a value off the sheet. Heights count from the
  // bottom, so a larger result is higher up.
  return words.empty() ? -1 : words.front().y_bottom_mm;
}
double x_of(const std::string& pdf, std::string_view text) {
  const auto words = words_named(pdf_words(pdf), text, 1);
  return words.empty() ? -1 : words.front().x_min_mm;
}

// Makes the test page twice, first with no offset and then with one, and compares where the same
// words land.
TEST_F(CheckPrinting, TheTestPageShiftsTheSampleCheckButNotThePerforationGuides) {
  exec("UPDATE company_settings SET company_name = 'Velquorn Test Co'");
  const auto plain = path("plain.pdf");
  // Stops the test on failure, since the lines below read the file this call writes.
  ASSERT_TRUE(call("save_check_alignment_test_pdf", {{"filePath", plain}}).ok);
  const auto unshifted = read_file(plain);
  expect_letter_document(unshifted, 1, "Check alignment test");
  const auto text = pdf_text(unshifted);
  for (const char* expected : {"Perforation 3.5\" from the top", "Perforation 7\" from the top", "Sample Payee",
                               "**1,234.56", "Jun 15, 2026", "Memo: Alignment test", "Check No. 0000", "$1,234.56",
                               "Printing moved 0.00\" right and 0.00\" down (Settings, Check Printing)."})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // Without labels the face's printed captions stay off.
  EXPECT_EQ(text.find("PAY TO THE"), std::string::npos);
  // The whole check sits in one saved graphics state, without a shift when the offset is zero.
  const auto content = pdf_uncompressed(unshifted);
  EXPECT_NE(content.find("\nq\n"), std::string::npos);
  // The cm operator changes the PDF coordinate system, so its absence shows that nothing was
  // moved.
  EXPECT_EQ(content.find(" cm\n"), std::string::npos);

  ok("save_check_alignment", {{"alignment", alignment(0.1, 0.05, true)}});
  const auto moved_path = path("moved.pdf");
  ASSERT_TRUE(call("save_check_alignment_test_pdf", {{"filePath", moved_path}}).ok);
  const auto moved = read_file(moved_path);
  // PDF units are 1/72 inch: 0.1 × 72 = 7.2 to the right and 0.05 × 72 = 3.6 down. The second is
  // negative because PDF heights grow upward.
  EXPECT_NE(pdf_uncompressed(moved).find("1 0 0 1 7.2 -3.6 cm"), std::string::npos);
  const auto moved_text = pdf_text(moved);
  EXPECT_NE(moved_text.find("PAY TO THE"), std::string::npos);
  EXPECT_NE(moved_text.find("Printing moved 0.10\" right and 0.05\" down"), std::string::npos) << moved_text;
  // 0.1 inch right and 0.05 inch down: 2.54 mm and 1.27 mm.
  EXPECT_NEAR(x_of(moved, "Sample") - x_of(unshifted, "Sample"), 2.54, 0.05);
  // Subtracts the other way round from the horizontal test, because moving down lowers a height
  // measured from the bottom.
  EXPECT_NEAR(y_of(unshifted, "Sample") - y_of(moved, "Sample"), 1.27, 0.05);
  // The guides mark places on the paper itself, so their captions must stay put while the check
  // moves.
  EXPECT_NEAR(y_of(moved, "Perforation"), y_of(unshifted, "Perforation"), 0.01);
  EXPECT_NEAR(x_of(moved, "Perforation"), x_of(unshifted, "Perforation"), 0.01);
}

// Prints one check in several variants, each differing from a common set of arguments in a few
// fields.
TEST_F(CheckPrinting, ASingleCheckShowsItsValuesAndMarksNothing) {
  // Starts from a complete set of arguments and lays the extra ones over it. A key given again
  // replaces the earlier value, and a null replaces it too instead of removing the key.
  const auto args = [&](json extra) {
    json a = {{"payee", "Harbor Supply"}, {"payeeAddress", "9 Dock Rd\nPortland, ME 04101"},
              {"amount", 21.05},          {"date", "2026-03-07"},
              {"memo", "Bill BILL-0042"}, {"checkNumber", "1042"},
              {"filePath", path("one.pdf")}};
    a.update(extra);
    return a;
  };
  ASSERT_TRUE(call("save_check_pdf", args(json::object())).ok);
  const auto full = read_file(path("one.pdf"));
  expect_letter_document(full, 1, "Check 1042");
  const auto text = pdf_text(full);
  for (const char* expected : {"Mar 7, 2026", "**21.05", "Twenty-One and 05/100", "9 Dock Rd", "Portland, ME 04101",
                               "Memo: Bill BILL-0042", "Check No. 1042", "$21.05"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // The payee on the face, once more above the address, and on both stubs.
  EXPECT_EQ(words_named(pdf_words(full), "Harbor", 1).size(), 4u);

  // A null address and an empty memo both count as absent, and a file name of its own keeps the
  // full check for comparison.
  ASSERT_TRUE(call("save_check_pdf", args({{"payeeAddress", nullptr}, {"memo", ""}, {"filePath", path("bare.pdf")}})).ok);
  const auto bare = read_file(path("bare.pdf"));
  // One fewer than on the full check: the payee's line above the address goes when there is no
  // address.
  EXPECT_EQ(words_named(pdf_words(bare), "Harbor", 1).size(), 3u);
  EXPECT_EQ(pdf_text(bare).find("Memo:"), std::string::npos);
  // Without the memo line the stubs' totals sit 6 mm higher.
  EXPECT_NEAR(y_of(bare, "amount") - y_of(full, "amount"), 6.0, 0.05);
  // Printing with no saved alignment works and does not create a settings row.
  EXPECT_EQ(count("check_print_settings"), 0);

  // The check of a bill in euros states euros, though the books are kept in dollars.
  ASSERT_TRUE(call("save_check_pdf", args({{"currency", "EUR"}, {"filePath", path("euro.pdf")}})).ok);
  const auto euro = pdf_text(read_file(path("euro.pdf")));
  EXPECT_NE(euro.find("\u20AC21.05"), std::string::npos) << euro;
  // The dollar form must be gone from the whole document, stubs included, not merely joined by the
  // euro one.
  EXPECT_EQ(euro.find("$21.05"), std::string::npos) << euro;
  // A null currency prints like one left out, in the dollars of the books.
  ASSERT_TRUE(call("save_check_pdf", args({{"currency", nullptr}, {"filePath", path("home.pdf")}})).ok);
  EXPECT_NE(pdf_text(read_file(path("home.pdf"))).find("$21.05"), std::string::npos);
}

// Goes through refusals of the input first and then failures to write, and ends by looking for
// stray files.
TEST_F(CheckPrinting, ChecksTheWordsCannotStateAndUnwritableFilesLeaveNoFile) {
  for (const double amount : {0.0, -5.0, 1e12}) {
    // The amount is part of the name, so each refusal is checked against a file of its own.
    const auto target = path(fmt::format("refused-{}.pdf", amount));
    EXPECT_EQ(refused("save_check_pdf", {{"payee", "P"}, {"payeeAddress", nullptr}, {"amount", amount},
                                         {"date", "2026-01-02"}, {"memo", ""}, {"checkNumber", "9"},
                                         {"filePath", target}}),
              "Validation error: Check 9 can't be printed: a check's amount must be from 0.01 to "
              "999,999,999,999.99, so that its words can state it.");
    EXPECT_FALSE(exists(target));
  }
  // One character over the limit of 20, with an amount that is printable, so the length alone
  // causes the refusal.
  EXPECT_EQ(refused("save_check_pdf", {{"payee", "P"}, {"payeeAddress", nullptr}, {"amount", 5},
                                       {"date", "2026-01-02"}, {"memo", ""}, {"checkNumber", std::string(21, '7')},
                                       {"filePath", path("long.pdf")}}),
            "Validation error: A check number has at most 20 characters.");
  EXPECT_FALSE(exists(path("long.pdf")));
  // The folder is not created, so valid arguments get as far as the writing and fail there.
  const auto missing = path("no-such-folder/check.pdf");
  const auto failure = refused("save_check_pdf", {{"payee", "P"}, {"payeeAddress", ""}, {"amount", 5},
                                                  {"date", "2026-01-02"}, {"memo", ""}, {"checkNumber", "9"},
                                                  {"filePath", missing}});
  // Compares just the beginning, leaving the rest of the message, which gives the cause, open.
  EXPECT_TRUE(failure.starts_with("Failed to save check PDF: ")) << failure;
  EXPECT_TRUE(refused("save_check_alignment_test_pdf", {{"filePath", missing}})
                  .starts_with("Failed to save the test page: "));
  // No document and no half-written file beside the chosen names.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(e.path().extension(), ".pdf") << e.path();
}

}  // namespace
}  // namespace velquorn::test
