// A bank statement's reply written line by line as its reader reads it is the very text the whole
// statement, kept and then written, gives: for every kind of file the readers answer, and when
// the reply leaves in pieces through an open outlet.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "common/json_writer.h"
#include "common/reply_outlet.h"
#include "services/banking/bank_import.h"

namespace velquorn::test {
namespace {

// The yardstick for the written text: the whole statement is parsed into an object first and only
// then turned into JSON.
std::string kept_text(std::string_view content, std::string_view name) {
  return json_text_of(bank_import::parse_bank_statement(content, name)).text;
}

std::string long_csv(int rows) {
  std::string out = "Date,Description,Amount,Memo\n";
  // Row 0 is 01/01/2024, a quoted cell reading Shop, "0" with its inner quotes doubled, and -1.25.
  // The day stays within 1 to 28, so every date is real. Every seventh row has a memo with a
  // control byte and a byte that is not UTF-8, which JSON cannot hold as they are.
  for (int i = 0; i < rows; ++i)
    out += fmt::format("01/{:02}/2024,\"Shop, \"\"{}\"\"\",-{}.25,{}\n", 1 + i % 28, i, 1 + i % 90,
                       i % 7 == 0 ? "\x01 caf\xc3\xa9 \xff" : "");
  return out;
}

TEST(StatementText, WrittenAsReadIsTheKeptStatementsText) {
  const std::string ofx_head =
      "OFXHEADER:100\n<OFX><BANKACCTFROM><ACCTID>9876<ACCTTYPE>CHECKING</BANKACCTFROM><FI><ORG>First "
      "Bank</FI><DTSTART>20240101<DTEND>20240131\n";
  const struct {
    const char* what;
    std::string content;
    const char* name;
  } files[] = {
      {"empty file", "", "a.csv"},
      {"heading only", "Date,Description,Amount\n", "a.csv"},
      {"lines and unread rows", "Date,Description,Amount\n01/02/2024,Coffee,-3.50\nsoon,x,1\n\n2024-01-03,Pay,0\n"
                                "2024-01-04,\"Rent \"\"Jan\"\"\",-900\n", "a.csv"},
      {"withdrawal and deposit", "Posting Date,Description,Debit,Credit,Check Number,Type\n"
                                 "1/5/2024,Check,12.00,,1001,CHECK\n1/6/2024,Dep,,50,,DEP\n1/7/2024,Neg,,-5,,\n", "b.csv"},
      {"no heading row", "01/02/2024,Coffee,-3.50\n01/03/2024,Tea,-2\n", "c.csv"},
      {"no heading, nothing readable", "x,y,z\nq,r,s\n", "c.csv"},
      {"heading without amount", "Date,Description,Balance\n01/02/2024,A,3\n", "d.csv"},
      {"quote never closes", "Date,Description,Amount\n01/02/2024,Coffee,-3.50\n01/03/2024,\"Open,-2\n", "e.csv"},
      {"broken text in cells", "Date,Description,Amount,Memo\n01/02/2024,\"caf\xc3\xa9\t\x02\",-1,\xff\xfe\n", "f.csv"},
      {"overlong check number", "Date,Description,Amount,Check Number\n01/02/2024,A,-1," + std::string(150, '7') + "\n", "g.csv"},
      {"OFX with lines", ofx_head + "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240105120000<TRNAMT>-12.5<FITID>F1<NAME>Fuel"
                         "<MEMO>pump 4</STMTTRN><STMTTRN><DTPOSTED>20241399<TRNAMT>3</STMTTRN>"
                         "<STMTTRN><DTPOSTED>20240106<TRNAMT>1e3x</STMTTRN><STMTTRN><DTPOSTED>20240107"
                         "<TRNAMT>40<MEMO>memo only</STMTTRN></OFX>", "s.qfx"},
      {"OFX without lines", ofx_head + "</OFX>", "s.ofx"},
      {"OFX found by content", "<OFX><STMTTRN><DTPOSTED>20240105<TRNAMT>1</STMTTRN>", "statement.txt"},
      {"long statement", long_csv(3000), "long.csv"},
  };
  for (const auto& f : files) {
    // No outlet is alive here, so the whole reply must come back in `text`.
    auto written = bank_import::bank_statement_text(f.content, f.name);
    ASSERT_TRUE(written.has_value()) << f.what;
    EXPECT_EQ(written->text, kept_text(f.content, f.name)) << f.what;
    // And the text the statement's tree dumps, as replies were once made.
    EXPECT_EQ(written->text, json(bank_import::parse_bank_statement(f.content, f.name))
                                 .dump(-1, ' ', false, json::error_handler_t::replace))
        << f.what;
  }
}

TEST(StatementText, PiecesThroughAnOutletMakeTheSameText) {
  const std::string content = long_csv(20000);
  // `sent` and `pieces` stand outside the block because the callback writes to them by reference,
  // and `rest` because it is compared after the outlet is gone.
  std::string sent;
  std::size_t pieces = 0;
  std::string rest;
  {
    // The outlet is not passed to the call below; being alive while the statement is read is what
    // makes the pieces go through it. Returning true says the piece was taken.
    ReplyOutlet outlet([&](std::string_view piece) {
      sent += piece;
      ++pieces;
      return true;
    });
    auto written = bank_import::bank_statement_text(content, "long.csv");
    ASSERT_TRUE(written.has_value());
    rest = std::move(written->text);
  }
  // Without this a reply that never left in pieces would pass the last check too, with `sent`
  // empty and everything in `rest`.
  EXPECT_GT(pieces, 1u);
  // What is still held at the end must stay under two pieces, so the reply cannot have been
  // gathered whole.
  EXPECT_LT(rest.size(), 2 * ReplyOutlet::kPiece);
  EXPECT_EQ(sent + rest, kept_text(content, "long.csv"));
}

TEST(StatementText, AReaderGoneAwayFailsTheReply) {
  const std::string content = long_csv(20000);
  // Returning false stands for a reader that takes no more. The statement has to be long enough to
  // send a piece while it is being read, since the failure can only come from a call to this
  // callback.
  ReplyOutlet outlet([](std::string_view) { return false; });
  auto written = bank_import::bank_statement_text(content, "long.csv");
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().message.find("went away"), std::string::npos);
}

}  // namespace
}  // namespace velquorn::test
