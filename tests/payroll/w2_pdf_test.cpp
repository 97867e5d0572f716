// W-2 Copy C through save_w2_pdf, read back as a reader sees it: one Letter page per employee in
// report order, the box rows where they belong, the amounts' right alignment, the refusals.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "payroll/w2_fixture.h"
#include "support/pdf_reading.h"

namespace velquorn::test {
namespace {

class W2PdfTest : public W2Test {
 protected:
  // The baseline of the first word `text` on `page` whose left edge is near `x` (any x when
  // negative), measured against box 1's row, which always stands at 226 mm.
  static double row_of(const std::vector<PdfWord>& words, std::string_view text, int page, double x = -1) {
    const auto box1 = words_named(words, "Wages,", page);
    if (box1.empty()) return -1;
    for (const auto& w : words_named(words, text, page))
      if (x < 0 || std::abs(w.x_min_mm - x) < 0.5) return w.y_bottom_mm - box1[0].y_bottom_mm + 226;
    return -1;
  }
};

TEST_F(W2PdfTest, OnePagePerEmployeeWithTheRowsInPlace) {
  exec("UPDATE company_settings SET company_name = 'Smith Payroll', tax_id = NULL WHERE id = 1");
  const auto adams = employee({{"last_name", "Adams"}, {"ssn", "123-45-6789"}});
  exec(fmt::format("UPDATE employees SET retirement_plan_type = '401k' WHERE id = {}", adams));
  pay_run("2026-06-30",
          {{.employee_id = adams, .figures = {{"gross_pay", 5000}, {"retirement_employee", 400}, {"hsa_contribution", 100}}},
           {.employee_id = employee({{"last_name", "Baker"}}),
            .figures = {{"gross_pay", 1234.5}, {"ss_taxable_wages", 1234.5}}},
           {.employee_id = employee({{"last_name", "Cole"}}),
            .figures = {{"gross_pay", 900}, {"total_deductions", 9}},
            .local_taxes = {{local_tax("Columbus"), 900, 9}}}});

  const std::string file = path("W2_EmployeeCopies_2026.pdf");
  EXPECT_TRUE(ok("save_w2_pdf", {{"year", 2026}, {"filePath", file}}).is_null());
  const std::string pdf = read_file(file);
  const PdfFacts facts = pdf_facts(pdf);
  EXPECT_EQ(facts.pages, 3);
  EXPECT_NEAR(facts.width_pt, 612, 1);
  EXPECT_NEAR(facts.height_pt, 792, 1);
  EXPECT_EQ(facts.title, "W-2 2026");
  EXPECT_TRUE(pdf_structure_ok(pdf));
  const std::string fonts = pdf_fonts(pdf);
  EXPECT_NE(fonts.find("Helvetica-Bold"), std::string::npos);
  EXPECT_NE(fonts.find("Helvetica "), std::string::npos);

  const auto words = pdf_words(pdf);
  struct Row {
    int page;
    const char* word;
    double y;
  };
  const std::vector<Row> rows = {
      // 401(k) and HSA: 12a D, 12b W, 13 with its X, then 15 to 17 and the note.
      {1, "12a", 177}, {1, "12b", 170}, {1, "13", 163}, {1, "X", 163}, {1, "15", 156}, {1, "16", 149},
      {1, "17", 142}, {1, "Prepared", 130},
      // Nothing in boxes 12 to 14 and no local tax: 15 moves up to the first flowing row.
      {2, "15", 177}, {2, "16", 170}, {2, "17", 163}, {2, "Prepared", 151},
      // A local tax: 18 to 20 after 17.
      {3, "17", 163}, {3, "18", 156}, {3, "19", 149}, {3, "20", 142}, {3, "Prepared", 130},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(fmt::format("page {} {}", r.page, r.word));
    const double x = std::string_view(r.word) == "X" ? 188 : std::string_view(r.word) == "Prepared" ? 20 : -1;
    EXPECT_NEAR(row_of(words, r.word, r.page, x), r.y, 0.3);
  }
  EXPECT_NEAR(row_of(words, "D", 1), 177, 0.3);
  EXPECT_NEAR(row_of(words, "W", 1), 170, 0.3);

  // Report order; the employer from the company, "—" for its missing EIN; the SSN only where known.
  EXPECT_NE(pdf_text(pdf, 1).find("Adams"), std::string::npos);
  EXPECT_NE(pdf_text(pdf, 2).find("Baker"), std::string::npos);
  EXPECT_NE(pdf_text(pdf, 1).find("Smith Payroll"), std::string::npos);
  const auto dashes = words_named(words, "\u2014", 1);
  EXPECT_TRUE(std::any_of(dashes.begin(), dashes.end(),
                          [](const PdfWord& w) { return std::abs(w.x_min_mm - 152) < 0.5; }));
  EXPECT_EQ(words_named(words, "123456789", 1).size(), 1u);
  EXPECT_TRUE(words_named(words, "SSN:", 2).empty());
  // "$1,234.50" is nine characters: it starts at 190 − 2 × 9 = 172.
  const auto amount = words_named(words, "$1,234.50", 2);
  ASSERT_FALSE(amount.empty());
  EXPECT_NEAR(amount[0].x_min_mm, 172, 0.3);
}

TEST_F(W2PdfTest, NothingIsWrittenWithoutWagesOrWhereTheFolderIsMissing) {
  const std::string file = path("W2.pdf");
  EXPECT_EQ(refused("save_w2_pdf", {{"year", 2025}, {"filePath", file}}), "Not found: No W-2 data for 2025");
  EXPECT_FALSE(std::filesystem::exists(file));
  paid("2025-06-30", employee(), {{"gross_pay", 10}});
  EXPECT_EQ(refused("save_w2_pdf", {{"year", 2025}, {"filePath", path("missing/W2.pdf")}}).rfind("Failed to save PDF: ", 0),
            0u);
  EXPECT_TRUE(std::filesystem::is_empty(files.path()));
}

}  // namespace
}  // namespace velquorn::test
