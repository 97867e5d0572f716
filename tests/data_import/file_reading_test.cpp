// Reading an import file: the cell splitter, the lines of a content, the preview, the suggested
// mapping and the number readers every import shares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/number_text.h"
#include "services/imports/data_import_service.h"
#include "services/imports/import_vocabulary.h"

namespace velquorn::test {
namespace {

namespace dis = data_import_service;
using Cells = std::vector<std::string>;

// How a text splits into records and cells is the one CSV reader's (tests/common/csv_test.cpp);
// here, that the front door reads through it.
TEST(ImportFile, QuotedLineBreaksStayInTheirRecord) {
  // The carriage return and line feed inside the quotes come back as a single line feed, so the
  // cell reads "1 Main St\nSuite 4". The content covers four lines of text, but it counts as two
  // records after the header.
  auto parsed = dis::parse_import_file("n,addr\nAcme,\"1 Main St\r\nSuite 4\"\nBeta,x\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->rows, (std::vector<Cells>{{"Acme", "1 Main St\nSuite 4"}, {"Beta", "x"}}));
  EXPECT_EQ(parsed->total_rows, 2u);
  // A quote that never closes leaves the rest of the file in doubt: it is refused, not guessed.
  for (const char* content : {"n,addr\nAcme,\"1 Main St\nBeta,x\n", "n,\"addr\nAcme,x\n"}) {
    // One content opens the quote in a data row and the other in the header line, because both
    // places must be refused.
    auto refused = dis::parse_import_file(content);
    ASSERT_FALSE(refused) << content;
    EXPECT_TRUE(refused.error().message.starts_with("The quoted cell that begins on line ")) << refused.error().message;
    // Counting the records must fail with the very words of the parse, so a caller that counts
    // first shows the same refusal.
    EXPECT_EQ(dis::count_records(content).error().message, refused.error().message);
  }
}

TEST(ImportFile, ReadsLinesPreviewAndCounts) {
  struct Case {
    const char* label;
    std::string content;
    Cells headers;
    std::vector<Cells> rows;
    std::size_t total_rows;
  };
  // The total takes in each record after the header, while the rows leave out those whose cells
  // are all empty. In "A,B\n\n1,2\n,\n" the records after the header are an empty one, "1,2" and
  // ",", so the total is 3 and one row is shown. A single final line feed ends the last record and
  // starts no new one; a second one adds an empty record.
  const Case cases[] = {
      {"one line feed", "\n", {""}, {}, 0},
      {"CRLF", "A,B\r\n1,2\r\n", {"A", "B"}, {{"1", "2"}}, 1},
      {"byte-order mark dropped", "\xEF\xBB\xBF" "A,B\n1,2", {"A", "B"}, {{"1", "2"}}, 1},
      {"a later mark stays", "A,B\n\xEF\xBB\xBF" "1,2", {"A", "B"}, {{"\xEF\xBB\xBF" "1", "2"}}, 1},
      {"blank and comma-only lines counted, not shown", "A,B\n\n1,2\n,\n", {"A", "B"}, {{"1", "2"}}, 3},
      {"two final line feeds give an empty last line", "A\n1\n\n", {"A"}, {{"1"}}, 2},
      {"cut and padded to the header", "A,B\n1,2,3\n4\n", {"A", "B"}, {{"1", "2"}, {"4", ""}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto parsed = dis::parse_import_file(c.content);
    ASSERT_TRUE(parsed) << parsed.error().to_string();
    EXPECT_EQ(parsed->headers, c.headers);
    EXPECT_EQ(parsed->rows, c.rows);
    EXPECT_EQ(parsed->total_rows, c.total_rows);
  }
  // A byte-order mark with nothing after it is as empty as no bytes at all. A lone line feed is
  // not: the table above reads it as a header with one empty name.
  for (const char* empty : {"", "\xEF\xBB\xBF"}) {
    auto parsed = dis::parse_import_file(empty);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().to_string(), "Validation error: File is empty");
  }
}

TEST(ImportFile, PreviewsTheFirstHundredLinesOnly) {
  std::string content = "Name\n";
  for (int i = 1; i <= 250; ++i) content += (i <= 100 && i % 10 == 0) ? "\n" : "row" + std::to_string(i) + "\n";
  auto parsed = dis::parse_import_file(content);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->total_rows, 250u);
  EXPECT_EQ(parsed->rows.size(), 90u);  // ten of the first hundred lines were blank
  EXPECT_EQ(parsed->rows.back(), Cells{"row99"});
}

TEST(ImportFile, RefusesContentBeyondTheCap) {
  // One byte over the cap is the smallest content that must be refused.
  std::string content(dis::kMaxContentBytes + 1, 'a');
  auto parsed = dis::parse_import_file(content);
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().message.find("at most 16 MB"), std::string::npos) << parsed.error().message;
}

// What one header line should lead to. A null source or entity is compared as an empty optional,
// so "no suggestion" is checked as strictly as a name is.
struct Suggestion {
  const char* header_line;
  const char* source;  // nullptr: none
  const char* entity;  // nullptr: none
  // Pairs of column position and target field in column order; a column without a suggestion is
  // simply absent.
  std::vector<std::pair<std::size_t, std::string>> mappings;
};

TEST(ImportFile, SuggestsByTemplateThenByHeaderWords) {
  // A target field is given out once, so in "EMAIL,Email" only the first column gets it. The words
  // must match whole: "Home Phone" and "Billing  City" with two spaces find nothing. A template
  // decides its own columns: "Name" gets no mapping under the QuickBooks match, though
  // "Name,Email" without a template maps it to name.
  const Suggestion cases[] = {
      {"Name,Email,Phone", "QuickBooks", "customers", {{1, "email"}, {2, "phone"}}},
      {"Vendor Name,Street,City", "FreshBooks", "customers", {{1, "billing_address_line1"}, {2, "billing_city"}}},
      {"Item Name,Rate", "FreshBooks", "services", {{0, "name"}, {1, "default_price"}}},
      {"Company,Contact", nullptr, "vendors", {{0, "company_name"}, {1, "contact_name"}}},
      {"Company,Contact,Address",
       nullptr,
       "vendors",
       {{0, "company_name"}, {1, "contact_name"}, {2, "billing_address_line1"}}},
      {"Name,Email", nullptr, nullptr, {{0, "name"}, {1, "email"}}},
      {"Description,Memo", nullptr, nullptr, {{0, "description"}, {1, "notes"}}},
      {"EMAIL,Email", nullptr, nullptr, {{0, "email"}}},
      {"Home Phone,Billing  City", nullptr, nullptr, {}},
      {"SKU,Price", nullptr, "products", {{0, "sku"}, {1, "unit_price"}}},
      {"Account Type,Account", nullptr, "chart_of_accounts", {{0, "account_type"}, {1, "name"}}},
      {"Account Name,Account Type,Account Number",
       "Wave",
       "chart_of_accounts",
       {{0, "name"}, {1, "account_type"}, {2, "account_number"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header_line);
    auto parsed = dis::parse_import_file(c.header_line);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->suggested_source, c.source ? std::optional<std::string>(c.source) : std::nullopt);
    EXPECT_EQ(parsed->suggested_entity, c.entity ? std::optional<std::string>(c.entity) : std::nullopt);
    std::vector<std::pair<std::size_t, std::string>> got;
    for (const auto& m : parsed->suggested_mappings) {
      // The header text carried in a mapping must be the one at its position, or a screen showing
      // the text and an import using the position would disagree.
      EXPECT_EQ(m.source_header, parsed->headers[m.source_index]);
      got.emplace_back(m.source_index, m.target_field);
    }
    EXPECT_EQ(got, c.mappings);
  }
}

TEST(ImportVocabulary, EntityTypesFieldsAndTemplates) {
  const auto types = dis::import_entity_types();
  ASSERT_EQ(types.size(), 8u);
  std::vector<std::string> ids;
  for (const auto& t : types) ids.push_back(t.id);
  // The order is compared as well as the names, so adding or moving an entity type means changing
  // this list.
  EXPECT_EQ(ids, (Cells{"customers", "vendors", "products", "services", "chart_of_accounts",
                        "estimates", "invoices", "bills"}));
  auto coa = dis::import_target_fields("chart_of_accounts");
  ASSERT_TRUE(coa);
  int required = 0;
  for (const auto& f : *coa) required += f.required;
  EXPECT_EQ(coa->size(), 5u);
  EXPECT_EQ(required, 3);
  // Ids are matched exactly: no letter case is folded, no space is trimmed and no singular is
  // accepted.
  for (const char* wrong : {"Customers", " customers", "customer"}) EXPECT_FALSE(dis::import_target_fields(wrong));
  const auto templates = dis::import_templates();
  ASSERT_EQ(templates.size(), 14u);
  EXPECT_EQ(templates.front().header_mappings.back().source_index, 11u);  // positions restart
  EXPECT_EQ(templates[5].id, "fb_products");
  // A position running on through all templates would be past 11 by the sixth one; 2 shows that it
  // starts again at zero.
  EXPECT_EQ(templates[5].header_mappings.back().source_index, 2u);
}

TEST(NumberReaders, PlainNumbersAndAmountsAsFilesWriteThem) {
  struct Case {
    const char* text;
    std::optional<double> plain;
    std::optional<double> amount;
  };
  // The plain reader takes the whole text or nothing, while the amount reader drops letters,
  // currency signs, separators and parentheses first. So "(12.00)" is a positive 12, and "1e3" is
  // 1000 to one and 13 to the other. A minus between digits or a second point makes both give up,
  // and empty text is no value rather than zero.
  const Case cases[] = {
      {"12.5", 12.5, 12.5},
      {"+15", 15, 15},
      {"-5", -5, -5},
      {"1e3", 1000, 13},            // the exponent's letter is dropped from an amount
      {"1,000", std::nullopt, 1000},  // a quantity with a separator does not read
      {"$1,234.50", std::nullopt, 1234.5},
      {"(12.00)", std::nullopt, 12},
      {"12 USD", std::nullopt, 12},
      {"1-2", std::nullopt, std::nullopt},
      {"1.2.3", std::nullopt, std::nullopt},
      {"n/a", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number_text::read_plain_number(c.text), c.plain) << c.text;
    EXPECT_EQ(number_text::parse_amount_text(c.text), c.amount) << c.text;
  }
}

}  // namespace
}  // namespace velquorn::test
