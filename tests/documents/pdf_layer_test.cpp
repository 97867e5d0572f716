// The drawing layer read back as a reader sees it: widths, wrapping, formats, page numbers,
// fonts, the cursor arithmetic of the blocks and the line table's repeated header.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "models/company/company_settings.h"
#include "services/documents/pdf_service.h"
#include "support/pdf_reading.h"

namespace velquorn::test {
namespace {

namespace pdf = pdf_service;

std::string finish(pdf::PdfContext&& context, std::optional<std::string_view> footer = {}) {
  auto bytes = pdf::finish_document(std::move(context), footer);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::string();
}

TEST(PdfMeasure, WidthsComeFromTheFixedTable) {
  const struct {
    const char* text;
    float em;
  } cases[] = {
      {"", 0.0f},
      {"Amount", 3.22f},              // A 0.72 + five others at 0.5
      {"$1,234.50", 4.06f},           // seven money characters, a comma and a point
      {"a-b", 1.33f},
      {"\xE2\x86\x92", 0.5f},         // a right arrow prints nothing but still counts
      {"\xC3\xA9t\xC3\xA9", 1.5f},    // accented letters count as one character each
      {"\xE2\x82\xAC\xC2\xA3", 1.0f}, // euro and pound
  };
  for (const auto& c : cases) EXPECT_NEAR(pdf::text_width_em(c.text), c.em, 1e-5) << c.text;
  // Right-aligned at 190 mm at 10 pt, "Amount" starts near 178.64 mm.
  EXPECT_NEAR(190 - pdf::text_width_mm("Amount", 10), 178.64, 0.01);
}

TEST(PdfMeasure, WordWrapReflowsAndKeepsLongWordsWhole) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(pdf::wrap_text("", 10, 50), Lines{});
  EXPECT_EQ(pdf::wrap_text(" \t\n ", 10, 50), Lines{});
  EXPECT_EQ(pdf::wrap_text("two\nwords", 10, 50), Lines{"two words"});
  EXPECT_EQ(pdf::wrap_text("  many   spaces\xC2\xA0here ", 10, 100), Lines{"many spaces here"});
  // "aaaa bbbb" is 4.28 em; at 10 pt that is 15.0998 mm: exactly that width fits, a hair less not.
  const float exact = pdf::text_width_mm("aaaa bbbb", 10);
  EXPECT_EQ(pdf::wrap_text("aaaa bbbb", 10, exact), Lines{"aaaa bbbb"});
  EXPECT_EQ(pdf::wrap_text("aaaa bbbb", 10, exact - 0.01f), (Lines{"aaaa", "bbbb"}));

  const std::string word(40, 'x');  // 20 em = 70.56 mm at 10 pt
  EXPECT_EQ(pdf::wrap_text(word, 10, 28), Lines{word});
  const auto chunks = pdf::wrap_text_hard(word, 28);
  ASSERT_EQ(chunks.size(), 3u);  // 15 characters fit in 28 mm (26.46 mm), 16 do not
  std::string joined;
  for (const auto& chunk : chunks) {
    EXPECT_LE(pdf::text_width_mm(chunk, 10), 28.0f) << chunk;
    joined += chunk;
  }
  EXPECT_EQ(joined, word);
  // A character wider than the column still gets a chunk of its own.
  EXPECT_EQ(pdf::wrap_text_hard("WW", 1), (Lines{"W", "W"}));
}

TEST(PdfFormat, MoneyQuantitiesAndTaxLabel) {
  const struct {
    double amount;
    const char* code;
    const char* text;
  } money[] = {
      {-12.5, "USD", "-$12.50"},        {1234567.891, "EUR", "\xE2\x82\xAC" "1,234,567.89"},
      {1168.01, "USD", "$1,168.01"},    {-1000, "USD", "-$1,000.00"},
      {999.999, "USD", "$1,000.00"},    {100000, "GBP", "\xC2\xA3" "100,000.00"},
      {5, "usd", "$5.00"},              {5, "JPY", "$5.00"},
      {3, "CAD", "C$3.00"},             {3, "AUD", "A$3.00"},
      {7.5, "GBP", "\xC2\xA3" "7.50"},  {0.125, "USD", "$0.12"},
      {2.675, "USD", "$2.67"},          {-0.001, "USD", "-$0.00"},
      {5, "", "$5.00"},
  };
  for (const auto& m : money) EXPECT_EQ(pdf::format_money(m.amount, m.code), m.text) << m.amount;

  const struct {
    double quantity;
    const char* text;
  } quantities[] = {{2, "2"},         {1.5, "1.5"},           {0.33333, "0.3333"},
                    {1234.5, "1,234.5"}, {-3.25, "-3.25"},    {-0.00001, "-0"},
                    {3, "3"},         {0.125, "0.125"},       {12345.6789, "12,345.6789"},
                    {1234567, "1,234,567"}, {100, "100"}};
  for (const auto& q : quantities) EXPECT_EQ(pdf::quantity_text(q.quantity), q.text) << q.quantity;

  EXPECT_EQ(pdf::tax_label(0, true), "Tax (exempt):");
  EXPECT_EQ(pdf::tax_label(0.005, true), "Tax (exempt):");
  EXPECT_EQ(pdf::tax_label(0.01, true), "Tax:");
  EXPECT_EQ(pdf::tax_label(0, false), "Tax:");
}

TEST(PdfDocument, OnePageIsA4WithTheStandardFontsAndNoPageNumber) {
  auto context = pdf::new_document("Invoice INV-1000");
  EXPECT_EQ(context.y, 270.0f);
  EXPECT_FALSE(context.repeat_table_header);
  pdf::draw_text(pdf::current_layer(context), "Plain", 10, 20, 200, context.font);
  pdf::draw_text(pdf::current_layer(context), "Bold", 10, 20, 190, context.font_bold);
  const std::string bytes = finish(std::move(context), "Thank you");

  EXPECT_TRUE(pdf_structure_ok(bytes));
  const auto facts = pdf_facts(bytes);
  EXPECT_EQ(facts.pages, 1);
  EXPECT_NEAR(facts.width_pt, 595.28, 0.05);
  EXPECT_NEAR(facts.height_pt, 841.89, 0.05);
  EXPECT_EQ(facts.title, "Invoice INV-1000");

  const std::string fonts = pdf_fonts(bytes);
  EXPECT_NE(fonts.find("Helvetica "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("Helvetica-Bold"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("WinAnsi"), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find(" yes yes "), std::string::npos) << "fonts must not be embedded:\n" << fonts;

  const std::string text = pdf_text(bytes);
  EXPECT_EQ(text.find("Page"), std::string::npos) << text;
  const auto footer = words_named(pdf_words(bytes), "Thank");
  ASSERT_EQ(footer.size(), 1u);
  EXPECT_NEAR(footer[0].y_bottom_mm, 15, 1.0);
}

// The writer refuses a text longer than its string limit and everything after it; titles and
// texts come from what a user typed, so a huge one must not cost the document (nor, through an
// unpaired graphics state, leak the page's memory: the leak checker sees that).
TEST(PdfDocument, AHugeTitleOrTextIsCutAndTheDocumentStillWritten) {
  auto context = pdf::new_document(std::string(100'000, 'T'));
  pdf::draw_text(pdf::current_layer(context), "Body", 10, 20, 200, context.font);
  // A text past the writer's limit inside a saved graphics state: the state is still restored.
  pdf::save_graphics_state(pdf::current_layer(context), 0, 0);
  pdf::draw_text(pdf::current_layer(context), std::string(100'000, 'W'), 10, 20, 190, context.font);
  pdf::restore_graphics_state(pdf::current_layer(context));
  pdf::new_page(context);  // the page numbers repeat the title
  const std::string bytes = finish(std::move(context), "Footer");
  EXPECT_TRUE(pdf_structure_ok(bytes));
  const auto facts = pdf_facts(bytes);
  EXPECT_EQ(facts.pages, 2);
  EXPECT_FALSE(facts.title.empty());
  EXPECT_LT(facts.title.size(), 100'000u);
  EXPECT_NE(pdf_text(bytes).find("Body"), std::string::npos);
}

TEST(PdfDocument, PagesAreNumberedOnceAllExist) {
  auto context = pdf::new_document("Invoice INV-1001");
  pdf::new_page(context);
  EXPECT_EQ(context.y, 282.0f);
  pdf::new_page(context);
  const std::string bytes = finish(std::move(context), "Footer text");
  EXPECT_EQ(pdf_facts(bytes).pages, 3);
  EXPECT_NE(pdf_text(bytes, 2).find("Invoice INV-1001 \xE2\x80\x94 Page 2 of 3"), std::string::npos)
      << pdf_text(bytes, 2);
  const auto words = pdf_words(bytes);
  const auto of = words_named(words, "2", 2);
  ASSERT_FALSE(of.empty());
  EXPECT_NEAR(of[0].y_bottom_mm, 10, 1.0);
  // The footer stands on the last page only.
  EXPECT_TRUE(words_named(words, "Footer", 1).empty());
  EXPECT_EQ(words_named(words, "Footer", 3).size(), 1u);
}

// A text converted only as far as its first bytes are wanted gives those bytes of the whole.
TEST(PdfDocument, AConversionCutShortIsTheStartOfTheWhole) {
  const std::string text = "A\xE2\x86\x92" "B \xE2\x82\xAC" "5 \xC3\xA9\xE4\xB8\xAD" "xyz";
  const std::string whole = pdf::to_win_ansi(text);
  ASSERT_EQ(whole, "AB \x80" "5 \xE9xyz");
  for (std::size_t most = 0; most <= whole.size() + 2; ++most)
    EXPECT_EQ(pdf::to_win_ansi(text, most), whole.substr(0, most)) << most;
}

TEST(PdfDocument, CharactersOutsideWinAnsiAreLeftOut) {
  auto context = pdf::new_document("Characters");
  pdf::draw_text(pdf::current_layer(context),
                 "A\xE2\x86\x92" "B \xE2\x82\xAC" "5 \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x93 "
                 "\xC3\xA9\xE4\xB8\xAD",
                 10, 20, 200, context.font);
  const std::string text = pdf_text(finish(std::move(context)));
  EXPECT_NE(text.find("AB \xE2\x82\xAC" "5 \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x93 \xC3\xA9"),
            std::string::npos)
      << text;
}

TEST(PdfBlocks, CursorMovesAsEachBlockSays) {
  auto context = pdf::new_document("Blocks");
  // Title block: 37 mm.
  context.y = 250;
  pdf::draw_title_block(context, "INVOICE", "");
  EXPECT_FLOAT_EQ(context.y, 213);
  // Info rows leave the cursor alone; an empty row still takes 5 mm.
  context.y = 200;
  EXPECT_FLOAT_EQ(pdf::draw_info_rows(context, {{"", ""}, {"Date:", "2024-06-15"}}), 190);
  EXPECT_FLOAT_EQ(pdf::draw_info_rows(context, {}), 200);
  EXPECT_FLOAT_EQ(context.y, 200);
  // A description of three lines with two attribute lines needs 21 mm and ends 22 mm lower.
  context.y = 100;
  const std::string description =
      "A long description that certainly needs more than one line in the column of the table "
      "and then some more words so that it flows onto a third line of its own";
  ASSERT_EQ(pdf::wrap_text(description, 9, 85).size(), 3u);
  pdf::draw_line_items(context, description, {"Colour: red", "Size: large"}, 2, 10, 20, "USD");
  EXPECT_FLOAT_EQ(context.y, 78);
  EXPECT_EQ(context.pages.size(), 1u);
  // A text section with an empty body: heading and 8 mm.
  context.y = 60;
  pdf::draw_text_section(context, "Notes:", "");
  EXPECT_FLOAT_EQ(context.y, 52);

  // Totals of four 10 pt rows and one 12 pt row need 34 mm: at 56 they stay, at 50 they move.
  std::vector<pdf::TotalRow> rows = {{"Subtotal:", "$1.00"}, {"Discount:", "$0.00"},
                                     {"Tax:", "$0.00"},      {"Freight:", "$0.00"},
                                     {"Total:", "$1.00", 12, true}};
  context.y = 56;
  pdf::draw_totals(context, rows);
  EXPECT_EQ(context.pages.size(), 1u);
  EXPECT_FLOAT_EQ(context.y, 56 - 4 - 20 - 8);
  context.y = 50;
  pdf::draw_totals(context, rows);
  EXPECT_EQ(context.pages.size(), 2u);
  // An empty totals list still moves the cursor 4 mm.
  context.y = 40;
  pdf::draw_totals(context, {});
  EXPECT_FLOAT_EQ(context.y, 36);
  finish(std::move(context));
}

TEST(PdfBlocks, CompanyHeaderLinesAndThePlaceLine) {
  auto context = pdf::new_document("Header");
  models::CompanySettings only_name;
  only_name.company_name = "Acme";
  EXPECT_FLOAT_EQ(pdf::draw_company_header(pdf::current_layer(context), context.font_bold,
                                           context.font, only_name, 270),
                  264);
  models::CompanySettings empty_first_line = only_name;
  empty_first_line.address_line1 = "";
  empty_first_line.address_line2 = "";
  EXPECT_FLOAT_EQ(pdf::draw_company_header(pdf::current_layer(context), context.font_bold,
                                           context.font, empty_first_line, 270),
                  259.5);
  models::CompanySettings full = only_name;
  full.address_line1 = "1 Main St";
  full.city = "Springfield";
  full.state = "IL";
  full.postal_code = "62701";
  full.phone = "";
  full.email = "a@b.example";
  full.tax_id = "";
  // name, line 1, place, phone (even empty), e-mail; an empty tax id is left out.
  EXPECT_FLOAT_EQ(pdf::draw_company_header(pdf::current_layer(context), context.font_bold,
                                           context.font, full, 270),
                  270 - 6 - 4 * 4.5f);
  finish(std::move(context));

  using O = std::optional<std::string>;
  EXPECT_EQ(pdf::place_line(O("Springfield"), O("IL"), O("62701")), "Springfield, IL 62701");
  EXPECT_EQ(pdf::place_line(std::nullopt, O("IL"), O("62701")), "IL 62701");
  EXPECT_EQ(pdf::place_line(O("Springfield"), std::nullopt, O("62701")), "Springfield 62701");
  EXPECT_EQ(pdf::place_line(O(""), O("IL"), std::nullopt), "IL");
  EXPECT_EQ(pdf::place_line(std::nullopt, std::nullopt, std::nullopt), "");
}

TEST(PdfBlocks, LineTableRepeatsItsHeaderOnEveryNewPage) {
  auto context = pdf::new_document("Table");
  context.y = 120;
  pdf::begin_line_table(context);
  EXPECT_TRUE(context.repeat_table_header);
  EXPECT_FLOAT_EQ(context.y, 112);
  int rows = 0;
  while (context.pages.size() < 2) {
    pdf::draw_line_items(context, "Row " + std::to_string(++rows), {}, 1, 2.5, 2.5, "USD");
  }
  // The row that broke the page was drawn below the repeated header.
  EXPECT_FLOAT_EQ(context.y, 274 - 5);
  pdf::end_line_table(context);
  EXPECT_FALSE(context.repeat_table_header);
  const std::string bytes = finish(std::move(context));

  const auto words = pdf_words(bytes);
  for (const char* caption : {"Description", "Qty", "Amount"}) {
    ASSERT_EQ(words_named(words, caption, 2).size(), 1u) << caption;
  }
  const auto description = words_named(words, "Description", 2)[0];
  EXPECT_NEAR(description.x_min_mm, 20, 0.3);
  EXPECT_NEAR(description.y_bottom_mm, 282, 1.0);
  // Right alignment uses the estimate: "Amount" starts at 190 − 3.22 em at 10 pt.
  EXPECT_NEAR(words_named(words, "Amount", 1)[0].x_min_mm, 178.64, 0.3);
  const auto last_row = words_named(words, std::to_string(rows), 2);
  ASSERT_EQ(last_row.size(), 1u);
  EXPECT_NEAR(last_row[0].y_bottom_mm, 274, 1.0);
}

TEST(PdfBlocks, LongTextSectionsFlowOntoNewPagesWithoutTheTableHeader) {
  auto context = pdf::new_document("Notes");
  context.y = 40;
  std::string body;
  for (int i = 0; i < 200; ++i) body += "word ";
  pdf::draw_text_section(context, "Notes:", body);
  EXPECT_EQ(context.pages.size(), 2u);
  const std::string bytes = finish(std::move(context));
  const auto words = pdf_words(bytes);
  EXPECT_TRUE(words_named(words, "Description", 2).empty());
  double top = 0;
  for (const auto& w : words)
    if (w.page == 2 && w.text == "word") top = std::max(top, w.y_bottom_mm);
  EXPECT_NEAR(top, 282, 1.0);
}

}  // namespace
}  // namespace velquorn::test
