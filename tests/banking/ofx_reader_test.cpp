// The OFX/QFX reader and the choice of reader: SGML and XML statements, dates, amounts, the
// description's fall-backs and blocks that are skipped or cut off.
#include <gtest/gtest.h>

#include "models/banking/bank_statement.h"
#include "services/banking/bank_import.h"

namespace velquorn::bank_import {
namespace {

using models::ParsedTransaction;

// An SGML statement: leaf tags left open, each value ended by a line break.
constexpr std::string_view kSgml =
    "OFXHEADER:100\r\nDATA:OFXSGML\r\n\r\n<OFX>\r\n<SIGNONMSGSRSV1><SONRS><FI>\r\n"
    "<ORG>First Bank\r\n<FID>1234\r\n</FI></SONRS></SIGNONMSGSRSV1>\r\n"
    "<BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM>\r\n<BANKID>111000\r\n"
    "<ACCTID>987654\r\n<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n"
    "<BANKTRANLIST>\r\n<DTSTART>20240101\r\n<DTEND>20240131120000[-5:EST]\r\n"
    "<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n<DTPOSTED>20240115120000.000[-5:EST]\r\n"
    "<TRNAMT>-42.50\r\n<FITID>F1\r\n<NAME>COFFEE SHOP\r\n<MEMO>  card 1234  \r\n</STMTTRN>\r\n"
    "<STMTTRN>\r\n<TRNTYPE>CHECK\r\n<DTPOSTED>20240116\r\n<TRNAMT>+1500\r\n<FITID>F2\r\n"
    "<CHECKNUM>1001\r\n<MEMO>Rent for January\r\n</STMTTRN>\r\n"
    "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\r\n";

// Only the day is taken from a time stamp: 20240131120000[-5:EST] gives 2024-01-31, with no shift
// for the zone. The upper-case extension is enough to choose the OFX reader.
TEST(OfxReader, ReadsAnSgmlStatementNamedQfx) {
  const auto s = parse_bank_statement(kSgml, "January.QFX");
  EXPECT_EQ(s.account_id, "987654");
  EXPECT_EQ(s.account_type, "CHECKING");
  EXPECT_EQ(s.institution_name, "First Bank");
  EXPECT_EQ(s.start_date, "2024-01-01");
  EXPECT_EQ(s.end_date, "2024-01-31");
  ASSERT_EQ(s.transactions.size(), 2u);
  // The fields are given by position: id, date, description, amount, type, check number, memo. The
  // memo's outer spaces are gone by now.
  EXPECT_EQ(s.transactions[0], (ParsedTransaction{"F1", "2024-01-15", "COFFEE SHOP", -42.5, "DEBIT",
                                                  std::nullopt, "card 1234"}));
  // Without NAME the memo is the description too.
  EXPECT_EQ(s.transactions[1], (ParsedTransaction{"F2", "2024-01-16", "Rent for January", 1500,
                                                  "CHECK", "1001", "Rent for January"}));
}

TEST(OfxReader, ReadsAnXmlStatementWithoutRepair) {
  const std::string xml =
      "<?xml version=\"1.0\"?><OFX><BANKACCTFROM><ACCTID>55</ACCTID></BANKACCTFROM>"
      "<STMTTRN><TRNTYPE>CREDIT</TRNTYPE><DTPOSTED>20240201</DTPOSTED><TRNAMT>12.34</TRNAMT>"
      "<FITID>X1</FITID><NAME>Payroll &amp; Co</NAME></STMTTRN></OFX>";
  // Every leaf tag here is closed already, so the repair must return the text unchanged, byte for
  // byte.
  EXPECT_EQ(repair_ofx_closing_tags(xml), xml);
  const auto s = parse_bank_statement(xml, "statement.ofx");
  EXPECT_EQ(s.account_id, "55");
  ASSERT_EQ(s.transactions.size(), 1u);
  // Entities are not decoded: &amp; stays in the description as the file has it.
  EXPECT_EQ(s.transactions[0], (ParsedTransaction{"X1", "2024-02-01", "Payroll &amp; Co", 12.34,
                                                  "CREDIT", std::nullopt, std::nullopt}));
}

// An .ofx name decides by itself. Otherwise the content does: an <OFX mark in either case selects
// the OFX reader, even under a .csv name, while OFXHEADER alone does so for a file without a name
// but not for a .csv.
TEST(OfxReader, ReaderChoiceByNameAndContent) {
  // No line breaks here: each value ends at the next tag, so the date can be read only if the
  // repair closes DTPOSTED before <TRNAMT>.
  const std::string ofx_line =
      "<STMTTRN><DTPOSTED>20240301<TRNAMT>-1<NAME>X</STMTTRN>";
  struct Case {
    const char* what;
    std::string content;
    const char* name;
    bool ofx;
  };
  const Case cases[] = {
      {".ofx in any case", ofx_line, "A.OfX", true},
      {".csv holding <OFX>", "<OFX>" + ofx_line, "bank.csv", true},
      {".csv holding <ofx>", "<ofx>" + ofx_line, "bank.csv", true},
      {".csv holding only OFXHEADER", "OFXHEADER:100\n" + ofx_line, "bank.csv", false},
      {".txt holding <OFX anywhere", "junk <OFX" + ofx_line, "bank.txt", true},
      {"no name holding OFXHEADER", "OFXHEADER:100\n" + ofx_line, "", true},
      {".txt without OFX marks", ofx_line, "bank.txt", false},
  };
  for (const auto& c : cases) {
    const auto s = parse_bank_statement(c.content, c.name);
    // The OFX reader finds the one line; the CSV reader finds none in this text.
    EXPECT_EQ(s.transactions.size(), c.ofx ? 1u : 0u) << c.what;
  }
}

TEST(OfxReader, DatesAmountsAndDescriptions) {
  struct Case {
    const char* what;
    std::string block;  // inside <STMTTRN>...</STMTTRN>
    std::optional<ParsedTransaction> expected;
    std::string unread = {};  // the reason, when the block is no line
  };
  // Id, type and check number stay empty, so comparing whole lines also proves that the reader
  // invents none of them.
  auto line = [](std::string date, double amount, std::string description,
                 std::optional<std::string> memo = std::nullopt) {
    return ParsedTransaction{std::nullopt, std::move(date), std::move(description), amount,
                             std::nullopt, std::nullopt, std::move(memo)};
  };
  // Dates are read by their digits, so 2024-01-15 and 20240115 agree, but 2024 is too short and
  // 20241399 has month 13. Amounts must be plain numbers: -1.5e2 is -150, while a comma,
  // parentheses, words or a value too large for a double such as 1e999 are turned down. A tag
  // holding only blanks counts as absent, and the reason quotes the text as the file wrote it.
  const Case cases[] = {
      {"date, time and zone", "<DTPOSTED>20240115093000.123[-5:EST]\n<TRNAMT>1\n<NAME>A\n",
       line("2024-01-15", 1, "A")},
      {"four digits are no date", "<DTPOSTED>2024\n<TRNAMT>1\n<NAME>A\n", std::nullopt,
       "the posting date \u201c2024\u201d is not a date"},
      {"no such month", "<DTPOSTED>20241399\n<TRNAMT>1\n<NAME>A\n", std::nullopt,
       "the posting date \u201c20241399\u201d is not a date"},
      {"separators skipped", "<DTPOSTED>2024-01-15\n<TRNAMT>1\n<NAME>A\n", line("2024-01-15", 1, "A")},
      {"amount with line break", "<DTPOSTED>20240101\n<TRNAMT>-42.50\n<NAME>A\n",
       line("2024-01-01", -42.5, "A")},
      {"thousands comma", "<DTPOSTED>20240101\n<TRNAMT>1,234.00\n<NAME>A\n", std::nullopt,
       "the amount \u201c1,234.00\u201d is not a number"},
      {"exponent", "<DTPOSTED>20240101\n<TRNAMT>-1.5e2\n<NAME>A\n", line("2024-01-01", -150, "A")},
      {"words", "<DTPOSTED>20240101\n<TRNAMT>inf\n<NAME>A\n", std::nullopt,
       "the amount \u201cinf\u201d is not a number"},
      {"parentheses", "<DTPOSTED>20240101\n<TRNAMT>(5)\n<NAME>A\n", std::nullopt,
       "the amount \u201c(5)\u201d is not a number"},
      {"too large", "<DTPOSTED>20240101\n<TRNAMT>1e999\n<NAME>A\n", std::nullopt,
       "the amount \u201c1e999\u201d is not a number"},
      {"memo as description", "<DTPOSTED>20240101\n<TRNAMT>1\n<MEMO>Only memo\n",
       line("2024-01-01", 1, "Only memo", "Only memo")},
      {"neither name nor memo", "<DTPOSTED>20240101\n<TRNAMT>1\n", line("2024-01-01", 1, "Unknown")},
      {"blank name counts as none", "<DTPOSTED>20240101\n<TRNAMT>1\n<NAME>   \n<MEMO>m\n",
       line("2024-01-01", 1, "m", "m")},
      {"no TRNAMT", "<DTPOSTED>20240101\n<NAME>A\n", std::nullopt, "the line has no amount (TRNAMT)"},
      {"blank TRNAMT", "<DTPOSTED>20240101\n<TRNAMT>\n<NAME>A\n", std::nullopt,
       "the line has no amount (TRNAMT)"},
      {"no DTPOSTED", "<TRNAMT>5\n<NAME>A\n", std::nullopt, "the line has no posting date (DTPOSTED)"},
  };
  for (const auto& c : cases) {
    // <OFX> fills the first line and <STMTTRN> opens the second, which is why each unread row
    // below carries the number 2.
    const auto s = parse_ofx("<OFX>\n<STMTTRN>\n" + c.block + "</STMTTRN></OFX>");
    if (!c.expected) {
      EXPECT_TRUE(s.transactions.empty()) << c.what;
      // Listed under the line its block starts on.
      EXPECT_EQ(s.unread_rows, (std::vector<models::UnreadStatementRow>{{2, c.unread}})) << c.what;
      continue;
    }
    // A block ends up in one list or the other, so a line that was read leaves no unread row.
    EXPECT_TRUE(s.unread_rows.empty()) << c.what;
    ASSERT_EQ(s.transactions.size(), 1u) << c.what;
    EXPECT_EQ(s.transactions[0], *c.expected) << c.what;
  }
}

TEST(OfxReader, UnreadBlocksAreListedByTheLineTheyStartOn) {
  std::string text(kSgml);
  // The second block's amount is unreadable: it starts on line 25 of the file.
  text.replace(text.find("<TRNAMT>+1500"), 13, "<TRNAMT>1,500");
  // Lines are counted from the top of the file, header and blank line included, with CR LF as one
  // break. The number is that of the block's <STMTTRN>, not of the amount three lines further
  // down.
  const auto s = parse_bank_statement(text, "January.qfx");
  // The unreadable block does not affect the one before it, which is still read.
  ASSERT_EQ(s.transactions.size(), 1u);
  EXPECT_EQ(s.unread_rows,
            (std::vector<models::UnreadStatementRow>{{25, "the amount \u201c1,500\u201d is not a number"}}));
}

TEST(OfxReader, PartlyClosedNameRunsToTheNextClosingTag) {
  // NAME is closed in one place, so it gets no repair: the open NAME runs on to that close.
  const std::string text =
      "<OFX><STMTTRN><DTPOSTED>20240101\n<TRNAMT>1\n<NAME>First\n</STMTTRN>"
      "<STMTTRN><DTPOSTED>20240102\n<TRNAMT>2\n<NAME>Second</NAME></STMTTRN></OFX>";
  // DTPOSTED and TRNAMT are closed nowhere, so the repair closes them throughout and both blocks
  // still have a date and an amount.
  const auto s = parse_ofx(text);
  ASSERT_EQ(s.transactions.size(), 2u);
  // The first block ends at its own </STMTTRN>, where no </NAME> follows inside it.
  EXPECT_EQ(s.transactions[0].description, "Unknown");
  // This block holds the </NAME> itself, so its value is found in the usual way.
  EXPECT_EQ(s.transactions[1].description, "Second");
  // Read over the whole text, the first NAME runs across the block boundary.
  EXPECT_EQ(ofx_tag_value(repair_ofx_closing_tags(text), "NAME"),
            "First\n</STMTTRN><STMTTRN><DTPOSTED>20240102</DTPOSTED>\n<TRNAMT>2</TRNAMT>\n<NAME>Second");
}

TEST(OfxReader, UnclosedBlocksAndHeaderOnlyFiles) {
  // A block counts only once its </STMTTRN> is found. The second block has none, and the third
  // <STMTTRN> does not end it, so both are dropped although each has a date, an amount and a name.
  const auto cut = parse_ofx(
      "<OFX><STMTTRN><DTPOSTED>20240101\n<TRNAMT>1\n<NAME>Kept\n</STMTTRN>"
      "<STMTTRN><DTPOSTED>20240102\n<TRNAMT>2\n<NAME>Dropped\n"
      "<STMTTRN><DTPOSTED>20240103\n<TRNAMT>3\n<NAME>Also dropped\n");
  ASSERT_EQ(cut.transactions.size(), 1u);
  EXPECT_EQ(cut.transactions[0].description, "Kept");

  // The account and period are read without any transaction block. The end date is a leap day, and
  // a tag that is missing gives no value.
  const auto header = parse_ofx(
      "<OFX><ORG>Credit Union\n<ACCTID>0099\n<DTSTART>20240101\n<DTEND>20240229\n</OFX>");
  EXPECT_EQ(header.institution_name, "Credit Union");
  EXPECT_EQ(header.account_id, "0099");
  EXPECT_EQ(header.start_date, "2024-01-01");
  EXPECT_EQ(header.end_date, "2024-02-29");
  EXPECT_FALSE(header.account_type);
  EXPECT_TRUE(header.transactions.empty());

  // Nothing recognisable: an empty statement, never an error.
  const auto nothing = parse_bank_statement("\x01\x02 not a statement", "x.qfx");
  // The .qfx name sends this text to the OFX reader although it holds no tag at all.
  EXPECT_TRUE(nothing.transactions.empty());
  EXPECT_FALSE(nothing.account_id);
}

TEST(OfxReader, RepairClosesEachOpenLeafTag) {
  // A value ends at the next <, CR or LF, so the closing tag goes in before the line break. MEMO
  // at the very end has an empty value and is closed at the end of the text.
  EXPECT_EQ(repair_ofx_closing_tags("<TRNAMT>-5\r\n<NAME>A<MEMO>"),
            "<TRNAMT>-5</TRNAMT>\r\n<NAME>A</NAME><MEMO></MEMO>");
  // Aggregates and unknown tags are left alone; the value keeps its spaces until it is read.
  EXPECT_EQ(repair_ofx_closing_tags("<STMTTRN><XYZ>1\n<ORG> Bank "),
            "<STMTTRN><XYZ>1\n<ORG> Bank </ORG>");
  // The repair keeps the spaces round the value; ofx_tag_value is what trims them.
  EXPECT_EQ(ofx_tag_value("<ORG> Bank </ORG>", "ORG"), "Bank");
  // A closing tag counts only after its opening tag; here the only one stands before it, so there
  // is no value.
  EXPECT_EQ(ofx_tag_value("</ORG><ORG>x", "ORG"), std::nullopt);
}

// The repair as its rule reads: each name in turn over the whole text the names before it left.
std::string repair_one_name_at_a_time(std::string text) {
  // Names are searched for with both angle brackets, so FID is never found inside FITID.
  for (const char* name : {"TRNTYPE", "DTPOSTED", "DTUSER", "DTAVAIL", "TRNAMT", "FITID",
                           "CHECKNUM", "NAME", "MEMO", "ACCTID", "ACCTTYPE", "BANKID", "ORG",
                           "FID", "DTSTART", "DTEND", "BALAMT", "DTASOF"}) {
    const std::string open = std::string("<") + name + ">";
    const std::string close = std::string("</") + name + ">";
    // All or nothing for each name: one closing tag anywhere leaves every opening of that name as
    // it is. A second run would therefore change nothing.
    if (text.find(open) == std::string::npos || text.find(close) != std::string::npos) continue;
    std::string out;
    std::size_t pos = 0;
    // For <NAME><NAME>x<MEMO> the first NAME ends at the second, giving <NAME></NAME>, and the
    // second ends at <MEMO>, giving <NAME>x</NAME>. MEMO is closed when its own turn comes.
    for (std::size_t at; (at = text.find(open, pos)) != std::string::npos;) {
      // The search starts behind the opening tag, whose own < would otherwise end the value at
      // once.
      std::size_t end = text.find_first_of("<\n\r", at + open.size());
      if (end == std::string::npos) end = text.size();
      out += text.substr(pos, end - pos) + close;
      pos = end;
    }
    // The loop copies only up to the end of the last value, so the rest of the text is added here.
    text = out + text.substr(pos);
  }
  return text;
}

TEST(OfxReader, OnePassRepairEqualsRepairingNameByName) {
  // The texts mix repeated, nested, half-written and already closed tags. In <FID>1<FITID>2 and
  // its next line, </FITID> comes last, so a single pass must know which names are closed before
  // it writes anything: FITID stays as it is while both FID values are closed.
  const std::string cases[] = {
      std::string(kSgml),
      "<NAME><NAME>x<MEMO>",
      "<FID>1<FITID>2\r\n<FID>3</FITID>",
      "<DTSTART><DTEND>\n<DTASOF>20240101",
      "<NAME>a</NAME><MEMO>b\n<NAME>c",
      "<<NAME>>x<</MEMO>y<MEMO",
      "<TRNAMT>-1<TRNAMT>2\r<TRNAMT>",
      "</NAME",
      "<",
      "",
  };
  for (const auto& text : cases)
    EXPECT_EQ(repair_ofx_closing_tags(text), repair_one_name_at_a_time(text)) << text;
}

}  // namespace
}  // namespace velquorn::bank_import
