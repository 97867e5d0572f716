// 1099-NEC Copy B: who reaches the year's threshold, one Letter page each in the 1099 report's
// order, the payer and recipient blocks, and the refusals that write nothing.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "checks/checks_fixture.h"
#include "commands/payroll/w2_commands.h"
#include "services/purchases/vendor_1099_service.h"
#include "services/purchases/vendor_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"
#include "support/pdf_reading.h"

namespace velquorn::test {
namespace {

class Form1099Pdf : public ChecksTest {
 protected:
  void SetUp() override {
    ChecksTest::SetUp();
    bank = bank_account("Operating");
  }
  // Calls the function directly with no_key, so each save made through this helper runs with no
  // password held. The sealed-number test relies on that for its refusal.
  Status save(int year, const std::string& file) { return w2_commands::save_1099nec_pdf(*db, no_key, year, file); }
  security::SessionKey no_key;
  // The 1099 report's vendors at or above 600.00, in its order.
  std::vector<std::string> vendor_order(int year) {
    // A failed computation gives an empty list, which the caller's size check then reports.
    std::vector<std::string> names;
    auto r = vendor_1099_service::compute_1099_vendor_amounts(*db, year, 600);
    if (r)
      for (const auto& v : r->vendors)
        if (v.total_payments >= 600) names.push_back(v.company_name);
    return names;
  }
  std::int64_t bank = 0;
};

TEST_F(Form1099Pdf, ThresholdOfTheYearDecidesWhoGetsAPage) {
  struct Case {
    int year;
    double below, at;
  };
  // 600.00 up to 2025, 2,000.00 from 2026; the threshold itself counts.
  for (const Case c : {Case{2025, 599.99, 600.00}, Case{2026, 1'999.99, 2'000.00}}) {
    // The second round still has the vendors of the first, but their payments are dated 2025, so
    // the 2026 file must again have a single page.
    SCOPED_TRACE(c.year);
    register_check(bank, vendor(fmt::format("Below {}", c.year)), fmt::format("{}-03-01", c.year), c.below);
    register_check(bank, vendor(fmt::format("At {}", c.year)), fmt::format("{}-03-01", c.year), c.at);
    const std::string file = path(fmt::format("1099NEC_RecipientCopies_{}.pdf", c.year));
    ASSERT_TRUE(save(c.year, file));
    const std::string pdf = read_file(file);
    expect_letter_document(pdf, 1, fmt::format("1099-NEC {}", c.year));
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find(fmt::format("At {}", c.year)), std::string::npos);
    // One cent under the threshold keeps the vendor out of the file entirely.
    EXPECT_EQ(text.find(fmt::format("Below {}", c.year)), std::string::npos);
    EXPECT_NE(text.find("Copy B"), std::string::npos);
  }
}

TEST_F(Form1099Pdf, PagesInReportOrderWithTheirBlocks) {
  exec("UPDATE company_settings SET company_name = 'Payer Co', tax_id = NULL WHERE id = 1");
  // The vendors are created out of alphabetical order and with different address parts, and all
  // three are paid at least 600, so each gets a page.
  register_check(bank, vendor("Zulu Works", {{"tax_id", "98-7654321"}, {"city", "Peoria"}, {"state", "IL"}}),
                 "2025-04-01", 1234.5);
  register_check(bank, vendor("Alpha Labs", {{"address_line1", "1 Oak"}, {"city", "Ames"}, {"state", "IA"},
                                             {"postal_code", "50010"}}),
                 "2025-04-01", 700);
  register_check(bank, vendor("Mid Co"), "2025-04-01", 650);
  const std::string file = path("1099.pdf");
  ASSERT_TRUE(save(2025, file));
  const std::string pdf = read_file(file);
  expect_letter_document(pdf, 3, "1099-NEC 2025");
  // The expected page order is taken from the report itself, so the two cannot drift apart
  // unnoticed.
  auto report = vendor_order(2025);
  ASSERT_EQ(report.size(), 3u);
  // Pages count from 1 and the vector from 0, hence page - 1.
  for (int page = 1; page <= 3; ++page)
    EXPECT_NE(pdf_text(pdf, page).find(report[page - 1]), std::string::npos) << page;
  const auto words = pdf_words(pdf);
  // Turns the vendor's place in the report into its page: index 2 would be page 3.
  const int zulu = 1 + static_cast<int>(std::find(report.begin(), report.end(), "Zulu Works") - report.begin());
  // The payer's missing TIN prints a dash; the vendor's is printed as stored.
  const auto dashes = words_named(words, "\u2014", zulu);
  // A page may hold other dashes, so it is enough that one starts within half a millimetre of 165
  // mm.
  EXPECT_TRUE(std::any_of(dashes.begin(), dashes.end(),
                          [](const PdfWord& w) { return std::abs(w.x_min_mm - 165) < 0.5; }));
  EXPECT_EQ(words_named(words, "98-7654321", zulu).size(), 1u);
  // City and state only: joined by one space.
  EXPECT_NE(pdf_text(pdf, zulu).find("Peoria IL"), std::string::npos);
  // "$1,234.50" is nine characters: 190 − 2.4 × 9 = 168.4.
  const auto amount = words_named(words, "$1,234.50", zulu);
  // Has to stop the test on failure, because the next line reads the first element.
  ASSERT_EQ(amount.size(), 1u);
  EXPECT_NEAR(amount[0].x_min_mm, 168.4, 0.3);
  EXPECT_TRUE(pdf_fonts(pdf).find("Helvetica-Bold") != std::string::npos);
}

TEST_F(Form1099Pdf, NoRecipientOrNoFolderWritesNothing) {
  // A cent below the 2,000.00 threshold for 2026, so the year has a payment but no recipient.
  register_check(bank, vendor("Small"), "2026-03-01", 1'999.99);
  const std::string file = path("none.pdf");
  auto r = save(2026, file);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "Not found: No 1099-NEC recipients for 2026");
  // With a recipient in place, the second save gets past the first refusal and fails on the folder
  // instead.
  register_check(bank, vendor("Big"), "2026-03-01", 2'500);
  r = save(2026, path("missing/1099.pdf"));
  ASSERT_FALSE(r);
  // rfind returning 0 means that the message starts with this text; what follows it is left open.
  EXPECT_EQ(r.error().to_string().rfind("Failed to save PDF: ", 0), 0u);
  EXPECT_FALSE(exists(file));
  // The save must not create the missing folder either.
  EXPECT_FALSE(exists(path("missing")));
}

// The form shows a sole proprietor's social security number whole, opened with the held
// password; the screen's report shows its last four; with no password held the form is refused.
TEST_F(Form1099Pdf, TheFormOpensASealedSocialSecurityNumberAndTheReportMasksIt) {
  // A key of its own, apart from no_key: it holds the password for the rest of this test while
  // no_key stays locked.
  security::SessionKey key;
  // Encryption is turned on before the vendor is created, so that the tax ID is sealed as it is
  // stored.
  ASSERT_TRUE(credential_service::enable_encryption(*db, key, "first-password"));
  models::Vendor sole;
  sole.company_name = "Pat Sole";
  sole.is_1099_eligible = true;
  sole.tax_id_type = "ssn";
  sole.tax_id = "234-56-7890";
  auto id = vendor_service::create_vendor(*db, sole, &key);
  ASSERT_TRUE(id) << id.error().message;
  // Without this check the test could pass on a number stored in plain text, since the form would
  // print it just the same.
  ASSERT_TRUE(query_text(*db, "SELECT tax_id FROM vendors WHERE company_name = 'Pat Sole'")
                  .value_or("")
                  .starts_with("ENC:"));
  // 900 is above the 600 threshold for 2025, so the vendor gets a page and a row in the report.
  register_check(bank, *id, "2025-04-01", 900);

  const std::string file = path("1099-sealed.pdf");
  ASSERT_TRUE(w2_commands::save_1099nec_pdf(*db, key, 2025, file));
  EXPECT_EQ(words_named(pdf_words(read_file(file)), "234-56-7890", 1).size(), 1u);

  auto report = vendor_1099_service::build_1099_report(*db, 2025, std::nullopt);
  ASSERT_TRUE(report);
  ASSERT_EQ(report->vendors.size(), 1u);
  // The expected mask is nine bullets grouped 3-2-4, with no digit showing; the report call is
  // given no key.
  EXPECT_EQ(report->vendors[0].tax_id, "\u2022\u2022\u2022-\u2022\u2022-\u2022\u2022\u2022\u2022");

  // The same data and year as the save that worked above; only the key differs, so the refusal
  // comes from the password not being held.
  auto locked = save(2025, path("1099-locked.pdf"));
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().to_string(),
            "Business rule violation: A recipient's tax ID is encrypted, and the 1099-NEC shows it "
            "whole. Unlock encryption first (Settings \u2192 Encryption), then save the forms again.");
  // The refusal has to come before anything is written, so not even an empty file may be left
  // behind.
  EXPECT_FALSE(exists(path("1099-locked.pdf")));
}

}  // namespace
}  // namespace velquorn::test
