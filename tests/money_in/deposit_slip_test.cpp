/*
 * Draws deposit slips and reads the finished PDF back, so the checks see what a reader of the page
 * would see. The helpers create receipts and a deposit through the application's own commands,
 * then draw the slip for the deposit's id. Text, page facts and word positions are taken from the
 * resulting bytes. The last test goes through the save command instead and reads the file from
 * disk.
 */
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "money_in/money_in_fixture.h"
#include "services/documents/deposit_slip_pdf.h"
#include "support/pdf_reading.h"

namespace velquorn::test {
namespace {

class DepositSlipTest : public MoneyInTest {
 protected:
  // A waiting sales receipt per amount, then one deposit of all of them with the given fees.
  json deposit_of(const std::vector<double>& amounts, json fees, json extra = json::object()) {
    json items = json::array();
    for (double a : amounts) {
      // Each receipt has to exist before the deposit can list it, because the item refers to it by
      // the id returned here.
      auto r = ok("create_sales_receipt",
                  {{"receipt", {{"customer_id", acme}, {"receipt_date", "2024-06-11"}, {"amount", a},
                                {"income_account_id", account_id(*db, "4000")},
                                {"reference_number", "CHK-77"}}}});
      items.push_back({{"source_type", "sales_receipt"}, {"source_id", r["id"]}});
    }
    json d = {{"bank_account_id", bank}, {"deposit_date", "2024-06-12"}, {"items", items}, {"fees", fees}};
    // Keys in extra are added to the deposit and replace any of the same name, which is how a test
    // supplies a memo.
    d.update(extra);
    return ok("create_deposit", {{"deposit", d}});
  }
  // A failed draw is recorded with its message and gives an empty string, so the test carries on
  // and its later checks fail as well.
  std::string slip(const json& deposit) {
    auto bytes = pdf_service::draw_deposit_slip_pdf(*db, deposit["id"].get<std::int64_t>());
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message);
    return bytes ? *bytes : std::string();
  }
};

bool has(const std::string& text, std::string_view piece) { return text.find(piece) != std::string::npos; }

TEST_F(DepositSlipTest, FeesItemsAndTotalsReadBack) {
  const auto fee_account = expense_account("6710", "Merchant Fees");
  // The items make 150.25, and the fees of 3 and 1.5 bring the deposit to 145.75. The second fee
  // has no memo, so its line must show the account's number and name instead.
  auto d = deposit_of({100, 50.25},
                      json::array({{{"account_id", fee_account}, {"amount", 3}, {"memo", "Card fee"}},
                                   {{"account_id", fee_account}, {"amount", 1.5}}}),
                      {{"memo", "Friday takings"}});
  const auto pdf = slip(d);
  const auto text = pdf_text(pdf);
  for (std::string_view piece : {"DEPOSIT SLIP", "DEP-1000", "Deposit to:", "Bank 1020", "Memo:",
                                 "Friday takings", "Received from", "Check / Ref", "Acme Supply",
                                 "CHK-77", "$100.00", "$50.25", "2 items", "Items total:", "$150.25",
                                 "Less: Card fee", "-$3.00", "Less: 6710 - Merchant Fees", "-$1.50",
                                 "Total deposit:", "$145.75", "Prepared by", "Deposited by / date"})
    EXPECT_TRUE(has(text, piece)) << piece << "\n" << text;
  const auto facts = pdf_facts(pdf);
  EXPECT_EQ(facts.pages, 1);
  // 595.3 by 841.9 points is A4 in portrait, with a point of tolerance for rounding.
  EXPECT_NEAR(facts.width_pt, 595.3, 1);
  EXPECT_NEAR(facts.height_pt, 841.9, 1);
  EXPECT_EQ(facts.title, "Deposit DEP-1000");
  EXPECT_TRUE(pdf_structure_ok(pdf));
}

// With nothing to subtract, an items total would just repeat the deposit total, so that line must
// be absent. The single item also tests the singular form.
TEST_F(DepositSlipTest, WithoutFeesTheTotalStandsOnTheCountLine) {
  auto d = deposit_of({40}, json::array());
  const auto pdf = slip(d);
  const auto text = pdf_text(pdf);
  EXPECT_FALSE(has(text, "Items total:")) << text;
  EXPECT_FALSE(has(text, "Memo:")) << text;
  EXPECT_TRUE(has(text, "1 item")) << text;
  EXPECT_FALSE(has(text, "1 items")) << text;
  // Plain text cannot show that two words share a line, so their positions are compared. Each word
  // must occur exactly once, or the index 0 below could pick the wrong one.
  const auto words = pdf_words(pdf);
  const auto count = words_named(words, "item");
  const auto total = words_named(words, "deposit:");
  ASSERT_EQ(count.size(), 1u);
  ASSERT_EQ(total.size(), 1u);
  EXPECT_NEAR(count[0].y_bottom_mm, total[0].y_bottom_mm, 1.5);
}

TEST_F(DepositSlipTest, ALongDepositRunsOntoMorePagesWithTheHeaderAgain) {
  // Sixty items of 10 make the expected 600.00. The test asks for at least two pages, not an exact
  // number, so small changes in row height do not break it.
  const std::vector<double> amounts(60, 10);
  auto d = deposit_of(amounts, json::array());
  const auto pdf = slip(d);
  const auto facts = pdf_facts(pdf);
  ASSERT_GE(facts.pages, 2);
  EXPECT_NEAR(facts.height_pt, 841.9, 1);
  // Pages are numbered from 1. Every page must repeat the deposit number and the column heading,
  // so that a loose sheet can still be matched.
  for (int page = 1; page <= facts.pages; ++page) {
    const auto text = pdf_text(pdf, page);
    EXPECT_TRUE(has(text, "Deposit DEP-1000")) << page;
    EXPECT_TRUE(has(text, "Received from")) << page;
  }
  EXPECT_TRUE(has(pdf_text(pdf), "60 items"));
  EXPECT_TRUE(has(pdf_text(pdf), "$600.00"));
}

TEST_F(DepositSlipTest, SavingWritesTheFileAndRefusesBadPaths) {
  auto d = deposit_of({25}, json::array());
  const auto folder = std::filesystem::temp_directory_path() /
                      fmt::format("slip-{}", ::testing::UnitTest::GetInstance()->random_seed());
  std::filesystem::create_directories(folder);
  const auto target = folder / "Deposit-DEP-1000.pdf";
  EXPECT_EQ(ok("save_deposit_slip_pdf", {{"id", d["id"]}, {"filePath", target.string()}}), json());
  // Binary mode keeps the bytes as written; newline translation on some platforms would damage a
  // PDF.
  std::ifstream in(target, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_TRUE(has(pdf_text(bytes.str()), "Total deposit:"));
  struct Case {
    std::string path;
    std::string message;
  };
  // The first path is well formed and fails when the file is written, because its folder does not
  // exist. The other three are turned down for their form: a relative path, one that climbs with
  // "..", and one that does not end in .pdf.
  const std::vector<Case> cases = {
      {(folder / "missing" / "x.pdf").string(), "Failed to save PDF: "},
      {"relative.pdf", "full path"},
      {(folder / ".." / "up.pdf").string(), "full path"},
      {(folder / "slip.sh").string(), "full path"},
  };
  for (const auto& c : cases) {
    const auto why = refused("save_deposit_slip_pdf", {{"id", d["id"]}, {"filePath", c.path}});
    EXPECT_TRUE(has(why, c.message)) << c.path << " -> " << why;
  }
  // The refusal must come before anything is written, so no file may be left behind. The same
  // holds below for an unknown deposit with a good path.
  EXPECT_FALSE(std::filesystem::exists(folder / "slip.sh"));
  EXPECT_TRUE(has(refused("save_deposit_slip_pdf", {{"id", 999}, {"filePath", (folder / "n.pdf").string()}}),
                  "deposit 999 not found"));
  EXPECT_FALSE(std::filesystem::exists(folder / "n.pdf"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velquorn::test
