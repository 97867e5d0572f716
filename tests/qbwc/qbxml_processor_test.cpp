// The qbXML request processor: the envelope, the stop rule, unknown kinds and what the run's
// outcome list records.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "common/text_limits.h"
#include "services/web_connector/qbwc_handler.h"
#include "services/web_connector/qbwc_handlers.h"
#include "services/web_connector/qbwc_xml.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::qbwc {
namespace {

std::string document(std::string_view requests, std::string_view on_error = "continueOnError",
                     std::string_view version = "13.0") {
  return fmt::format(
      "<?xml version=\"1.0\"?><?qbxml version=\"{}\"?><QBXML><QBXMLMsgsRq onError=\"{}\">{}"
      "</QBXMLMsgsRq></QBXML>",
      version, on_error, requests);
}

class QbxmlProcessor : public test::CompanyDbTest {
 protected:
  std::string run(std::string_view text) {
    ProcessorContext context{outcomes, *db, 7};
    return process_qbxml_request(context, text);
  }
  // The response elements of an answer, in order, each kept apart from the answer's tree.
  std::vector<XmlTree> responses(const std::string& answer) {
    std::string error;
    auto tree = parse_xml_tree(answer, &error);
    EXPECT_TRUE(tree) << error << "\n" << answer;
    if (!tree) return {};
    const XmlNode* list = find_child(*tree, "QBXMLMsgsRs");
    EXPECT_TRUE(list);
    std::vector<XmlTree> out;
    if (list)
      for (const auto& rs : list->children) out.emplace_back(rs);
    return out;
  }
  std::vector<QbwcOutcome> outcomes;
};

TEST_F(QbxmlProcessor, EchoesTheRequestVersionWhenItIsOnlyDigitsAndStops) {
  struct Case {
    std::string text;
    std::string version;
  };
  const Case cases[] = {
      {document("", "continueOnError", "12.0"), "12.0"},
      {document("", "continueOnError", "13.0b"), "13.0"},
      {document("", "continueOnError", ""), ""},
      {"<QBXML><QBXMLMsgsRq/></QBXML>", "13.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.text), fmt::format("<?xml version=\"1.0\" ?><?qbxml version=\"{}\"?><QBXML>"
                                       "<QBXMLMsgsRs></QBXMLMsgsRs></QBXML>",
                                       c.version))
        << c.text;
  }
  EXPECT_TRUE(outcomes.empty());
}

TEST_F(QbxmlProcessor, AnswersUnreadableDocumentsEmptyWithOneOutcome) {
  const std::string cases[] = {"", "not xml at all", "<QBXML><QBXMLMsgsRq></QBXML>"};
  for (const auto& text : cases) {
    outcomes.clear();
    EXPECT_EQ(run(text), "") << text;
    ASSERT_EQ(outcomes.size(), 1u) << text;
    EXPECT_EQ(outcomes[0].request, "QBXML");
    EXPECT_EQ(outcomes[0].status_code, 3000);
    EXPECT_FALSE(outcomes[0].message.empty());
    EXPECT_FALSE(outcomes[0].label || outcomes[0].kind || outcomes[0].id);
  }
  // A request list that is the top element itself is no request list.
  outcomes.clear();
  EXPECT_EQ(run("<QBXMLMsgsRq><HostQueryRq/></QBXMLMsgsRq>"), "");
  EXPECT_TRUE(outcomes.empty());
}

TEST_F(QbxmlProcessor, AnswersUnknownKindsInOrderAndRecordsOnlyWhatMatters) {
  const auto answer = run(document(
      "<CustomerQueryRq requestID=\"a&amp;1\"/><FrobnicateRq requestID=\"2\"/>"
      "<customeraddrq/><Rq/><HostQuery/><TermsQueryRq/><WidgetQueryRq/>"));
  const auto rs = responses(answer);
  ASSERT_EQ(rs.size(), 7u) << answer;
  EXPECT_EQ(rs[0].name, "CustomerQueryRs");
  EXPECT_EQ(attribute_value(rs[0], "requestID"), "a&1");
  EXPECT_EQ(attribute_value(rs[0], "statusCode"), "1");
  EXPECT_EQ(rs[1].name, "FrobnicateRs");
  EXPECT_EQ(attribute_value(rs[1], "statusCode"), "3250");
  EXPECT_EQ(attribute_value(rs[1], "statusSeverity"), "Error");
  EXPECT_NE(answer.find("statusMessage=\"Velquorn&apos;s QuickBooks connection doesn&apos;t "
                        "handle Frobnicate requests.\""),
            std::string::npos);
  EXPECT_EQ(rs[2].name, "customeraddrqRs");  // only an exact "Rq" ending is dropped
  EXPECT_EQ(attribute_value(rs[3], "statusMessage"),
            "Velquorn's QuickBooks connection doesn't handle  requests.");
  EXPECT_EQ(rs[4].name, "HostQueryRs");
  EXPECT_EQ(attribute_value(rs[4], "statusCode"), "0");
  EXPECT_EQ(attribute_value(rs[5], "statusCode"), "1");

  // Queries are recorded only at 3000 or above; everything else always.
  std::vector<std::pair<std::string, int>> recorded;
  for (const auto& o : outcomes) recorded.emplace_back(o.request, o.status_code);
  EXPECT_EQ(recorded, (std::vector<std::pair<std::string, int>>{{"FrobnicateRq", 3250},
                                                                {"customeraddrq", 3250},
                                                                {"Rq", 3250},
                                                                {"WidgetQueryRq", 3250}}));
}

TEST_F(QbxmlProcessor, StopsOnTheFirstErrorOnlyWhenAskedToInAnyLetterCase) {
  const std::string requests =
      "<InvoiceQueryRq><TxnID>VQ-INV-999</TxnID></InvoiceQueryRq>"  // 500, a warning
      "<CustomerAddRq><CustomerAdd/></CustomerAddRq>"                // 3000
      "<HostQueryRq/>";
  struct Case {
    std::string on_error;
    std::size_t answered;
  };
  const Case cases[] = {{"stopOnError", 2}, {"STOPONERROR", 2}, {"continueOnError", 3},
                        {"whatever", 3}};
  for (const auto& c : cases) {
    outcomes.clear();
    const auto rs = responses(run(document(requests, c.on_error)));
    EXPECT_EQ(rs.size(), c.answered) << c.on_error;
    ASSERT_GE(rs.size(), 2u);
    EXPECT_EQ(attribute_value(rs[0], "statusCode"), "500");
    EXPECT_EQ(attribute_value(rs[1], "statusMessage"), "A customer needs a Name.");
    EXPECT_EQ(outcomes.size(), 1u) << c.on_error;  // the refused add; the warning is a query
  }
}

TEST_F(QbxmlProcessor, TextsLongerThanTheBooksKeepRefuseTheirRequestAndWriteNothing) {
  const std::string at_name(text_limits::kMaxNameChars, 'n');
  const std::string at_text(text_limits::kMaxTextChars, 't');
  struct Case {
    std::string customer;  // the CustomerAdd's elements
    bool added;
  };
  const Case cases[] = {
      {"<Name>" + at_name + "</Name>", true},
      {"<Name>" + at_name + "x</Name>", false},
      {"<Name>A2</Name><CompanyName>" + at_name + "c</CompanyName>", false},
      // Characters are counted, not bytes: 100 two-byte letters are a name of 100.
      {"<Name>A3</Name><FirstName>" + [] {
         std::string s;
         for (std::size_t i = 0; i < text_limits::kMaxNameChars; ++i) s += "\xC3\xA9";
         return s;
       }() + "</FirstName>",
       true},
      {"<Name>A4</Name><FirstName>" + [] {
         std::string s;
         for (std::size_t i = 0; i <= text_limits::kMaxNameChars; ++i) s += "\xC3\xA9";
         return s;
       }() + "</FirstName>",
       false},
      {"<Name>A5</Name><Notes>" + at_text + "</Notes>", true},
      {"<Name>A6</Name><Notes>" + at_text + "t</Notes>", false},
      {"<Name>A7</Name><BillAddress><Addr1>" + at_text + "t</Addr1></BillAddress>", false},
      {"<Name>" + std::string(10'000'000, 'z') + "</Name>", false},
  };
  for (const auto& c : cases) {
    outcomes.clear();
    const auto before = test::query_int(*db, "SELECT COUNT(*) FROM customers");
    const auto answer = run(document("<CustomerAddRq><CustomerAdd>" + c.customer + "</CustomerAdd></CustomerAddRq>"));
    const auto label = c.customer.substr(0, 40);
    EXPECT_EQ(test::query_int(*db, "SELECT COUNT(*) FROM customers") - before, c.added ? 1 : 0) << label;
    EXPECT_EQ(answer.find("statusCode=\"3070\"") == std::string::npos, c.added) << label;
    if (!c.added) {
      ASSERT_EQ(outcomes.size(), 1u) << label;
      EXPECT_EQ(outcomes[0].status_code, 3070) << label;
      EXPECT_TRUE(outcomes[0].message.ends_with("characters.")) << outcomes[0].message.substr(0, 200);
      EXPECT_LT(outcomes[0].message.size(), 200u);
    }
  }
}

// A request whose names hold bytes that are not UTF-8 adds its record under the repaired name, as
// the audit of the add writes the name to JSON.
TEST_F(QbxmlProcessor, NamesThatAreNotUtf8AreAddedRepaired) {
  struct Case {
    const char* request;  // the add's request, its name element inside
    const char* table;
    const char* column;
  };
  const Case cases[] = {
      {"<VendorAddRq><VendorAdd><Name>Paper\xFF\xFF Mill</Name></VendorAdd></VendorAddRq>", "vendors",
       "company_name"},
      {"<CustomerAddRq><CustomerAdd><Name>Paper\xFF\xFF Mill</Name></CustomerAdd></CustomerAddRq>",
       "customers", "company_name"},
  };
  for (const auto& c : cases) {
    outcomes.clear();
    const auto answer = run(document(c.request));
    EXPECT_NE(answer.find("statusCode=\"0\""), std::string::npos) << c.table << "\n" << answer;
    EXPECT_EQ(test::query_int(*db, fmt::format("SELECT COUNT(*) FROM {} WHERE {} = 'Paper' || "
                                               "char(65533) || char(65533) || ' Mill'",
                                               c.table, c.column)),
              1)
        << c.table;
  }
}

// A list query's name filter is a name like any other: past 4,000 characters (or 100 in one
// level) it refuses its request before the database meets the pattern; the longest allowed is
// searched and finds nothing.
TEST_F(QbxmlProcessor, NameFiltersPastTheLongestNameRefuseTheirQuery) {
  std::string longest;  // 4,000 two-byte characters: forty levels of 100 joined by colons
  for (int level = 0; level < 40; ++level) {
    if (level > 0) longest += ':';
    for (int i = 0; i < (level == 39 ? 100 : 99); ++i) longest += "\xC3\xA9";
  }
  ASSERT_EQ(unicode::code_point_count(longest), text_limits::kMaxSearchChars);
  // Its last letter replaced by a level of one: 4,001 characters, no level past 100.
  const std::string one_over = longest.substr(0, longest.size() - 2) + ":x";
  ASSERT_EQ(unicode::code_point_count(one_over), text_limits::kMaxSearchChars + 1);
  struct Case {
    std::string name;
    std::string status;
  };
  const Case cases[] = {{longest, "1"}, {one_over, "3070"}, {std::string(64 << 10, 'x'), "3070"}};
  for (const char* query : {"CustomerQuery", "VendorQuery", "ItemQuery"}) {
    for (const auto& c : cases) {
      const auto answer = run(document(fmt::format(
          "<{0}Rq><NameFilter><MatchCriterion>Contains</MatchCriterion><Name>{1}</Name></NameFilter></{0}Rq>", query,
          c.name)));
      const auto rs = responses(answer);
      ASSERT_EQ(rs.size(), 1u) << query;
      EXPECT_EQ(attribute_value(rs[0], "statusCode"), c.status) << query << " " << c.name.size();
      EXPECT_TRUE(rs[0].children.empty()) << query;
    }
  }
}

TEST(QbxmlIds, ReadsSyntheticIdsOfTheKindAsked) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> id;
  };
  const Case cases[] = {{"VQ-C-42", 42},
                        {"VQ-C-+7", 7},
                        {"VQ-C--3", -3},
                        {"VQ-C-", std::nullopt},
                        {"VQ-C-+", std::nullopt},
                        {"VQ-C-4a", std::nullopt},
                        {"vq-c-42", std::nullopt},
                        {"VQ-V-42", std::nullopt},
                        {"VQ-C-99999999999999999999", std::nullopt},
                        {"VQ-C--9223372036854775808", INT64_MIN}};
  for (const auto& c : cases) EXPECT_EQ(parse_synthetic_id(c.text, "C"), c.id) << c.text;
}

TEST(QbxmlDates, BillsFallDueByTheVendorsTerms) {
  struct Case {
    std::optional<std::string> given;
    std::string bill_date;
    std::optional<std::int32_t> terms;
    std::string due;
  };
  const Case cases[] = {
      {std::nullopt, "2024-01-31", 15, "2024-02-15"},
      {std::nullopt, "2024-01-31", std::nullopt, "2024-03-01"},
      {"2024-05-01", "2024-01-31", 15, "2024-05-01"},
      {std::nullopt, "31/01/2024", 15, "31/01/2024"},
  };
  for (const auto& c : cases) EXPECT_EQ(bill_due_date(c.given, c.bill_date, c.terms), c.due);
}

}  // namespace
}  // namespace velquorn::qbwc
