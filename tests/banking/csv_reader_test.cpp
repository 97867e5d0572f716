// The CSV statement reader: heading detection and the column layouts banks use, its quote rule,
// amounts, dates and line ends, and the rows and columns it cannot read, each told with its
// reason.
#include <gtest/gtest.h>

#include "models/banking/bank_statement.h"
#include "services/banking/bank_import.h"

namespace velquorn::bank_import {
namespace {

using models::ParsedTransaction;

// Leaves the transaction id, type, check number and memo absent. The tests compare whole records,
// so a reader that filled one of these with an empty text would fail.
ParsedTransaction line(std::string date, double amount, std::string description) {
  return ParsedTransaction{std::nullopt, std::move(date), std::move(description), amount,
                           std::nullopt, std::nullopt, std::nullopt};
}

TEST(CsvReader, Layouts) {
  using Lines = std::vector<ParsedTransaction>;
  // Content goes in as one string, and both the lines read and the rows left out are compared, so
  // a row that vanished without a trace would be noticed.
  struct Case {
    const char* what;
    std::string content;
    Lines expected;
    std::vector<std::int32_t> unread = {};  // the rows listed as unread
  };
  const Case cases[] = {
      {"heading row", "Date,Description,Amount\n01/15/2024,COFFEE SHOP,-4.50\n",
       {line("2024-01-15", -4.5, "COFFEE SHOP")}},
      {"no heading: date, description, amount", "01/15/2024,COFFEE SHOP,-4.50",
       {line("2024-01-15", -4.5, "COFFEE SHOP")}},
      {"debit and credit columns",
       "Transaction Date,Post Date,Description,Debit,Credit\n"
       "01/02/2024,01/03/2024,Fee,25.00,\n"
       "01/04/2024,01/05/2024,Refund,,100.00\n"
       "01/06/2024,01/07/2024,Nothing,,\n",
       {line("2024-01-02", -25, "Fee"), line("2024-01-04", 100, "Refund")}, {4}},
      {"deposit wins over withdrawal; a withdrawal is money out whatever its sign",
       "Date,Withdrawals,Deposits,Narrative\n"
       "2024-02-01,10,20,Both\n"
       "2024-02-02,-30,,Negative\n",
       {line("2024-02-01", 20, "Both"), line("2024-02-02", -30, "Negative")}},
      {"posting date serves as the date; payee is not read",
       "Posting Date,Amount,Payee\n03/01/2024,-12,Grocer\n", {line("2024-03-01", -12, "Unknown")}},
      {"quoted headings in any case", "\"DATE\",\"AMOUNT\",\"DESCRIPTION\"\n20240105,7,Gift\n",
       {line("2024-01-05", 7, "Gift")}},
      {"rightmost column of a role wins",
       "Date,Value Date,Amount,Description\n01/01/2024,02/02/2024,1,X\n",
       {line("2024-02-02", 1, "X")}},
      {"CRLF line ends", "Date,Description,Amount\r\n01/15/2024,A,1\r\n01/16/2024,B,2\r\n",
       {line("2024-01-15", 1, "A"), line("2024-01-16", 2, "B")}},
      {"empty rows skipped, a single cell listed", "Date,Description,Amount\n\n   \nlonely\n01/15/2024,A,1\n",
       {line("2024-01-15", 1, "A")}, {4}},
      {"missing cells", "Date,Description,Amount\n01/15/2024,Short\n", {}, {2}},
      {"empty description cell stays empty", "Date,Description,Amount\n01/15/2024,,3\n",
       {line("2024-01-15", 3, "")}},
      {"zero amount", "Date,Description,Amount\n01/15/2024,Zero,0.00\n", {}, {2}},
      {"empty date cell", "Date,Description,Amount\n,Nodate,5\n", {}, {2}},
      {"a date that is no calendar day", "Date,Description,Amount\n2026-13-45,Odd,5\n01/15/2024,A,1\n",
       {line("2024-01-15", 1, "A")}, {2}},
      {"an amount that is no number", "Date,Description,Amount\n01/15/2024,Odd,12.50 CR\n01/16/2024,A,1\n",
       {line("2024-01-16", 1, "A")}, {2}},
      {"a row naming a transaction is a heading", "Transaction,Jan 5,9\n01/15/2024,X,3\n",
       {line("2024-01-15", 3, "X")}},
      {"a first row naming nothing is data", "Trans,Jan 5,9\n01/15/2024,X,3\n",
       {line("2024-01-15", 3, "X")}, {1}},
      {"empty content", "", {}},
      {"a quoted line break stays in its cell; rows are numbered by the line they begin on",
       "Date,Description,Amount\n01/15/2024,\"Two\nlines\",1\n01/16/2024,Odd,x\n",
       {line("2024-01-15", 1, "Two\nlines")}, {4}},
      {"a byte-order mark before the heading", "\xEF\xBB\xBF" "Date,Amount,Description\n01/15/2024,2,A\n",
       {line("2024-01-15", 2, "A")}},
  };
  for (const auto& c : cases) {
    // "Transaction,Jan 5,9" is taken as a heading but names neither a date nor an amount column,
    // so the rows after it use the fixed order of date, description, amount. "Trans,Jan 5,9" is
    // data, and it ends up unread because "Trans" is no date.
    const auto s = parse_csv_statement(c.content);
    EXPECT_EQ(s.transactions, c.expected) << c.what;
    std::vector<std::int32_t> unread;
    for (const auto& r : s.unread_rows) unread.push_back(r.row);
    EXPECT_EQ(unread, c.unread) << c.what;
    // Unread rows alone are no problem of columns. The case with a missing cell reads no line at
    // all, yet its heading was understood.
    EXPECT_FALSE(s.columns_problem) << c.what;
    // These fields belong to the statement as a whole, and the CSV reader leaves them absent in
    // each of the cases.
    EXPECT_FALSE(s.account_id || s.account_type || s.institution_name || s.start_date || s.end_date)
        << c.what;
  }
}

// One bad row does not stop the reader: the good row at the end is still read, and the unread rows
// keep the order of the file.
TEST(CsvReader, EachUnreadRowSaysWhy) {
  const auto s = parse_csv_statement(
      "Date,Description,Amount\n"
      "2026-13-45,Bad date,5\n"
      "31/12/2024,Day first,5\n"
      ",No date,5\n"
      "01/15/2024,Words,twelve\n"
      "01/15/2024,Empty,\n"
      "01/15/2024,Zero,0\n"
      "01/15/2024,Short\n"
      "Totals\n"
      "01/16/2024,Good,-4.50\n");
  ASSERT_EQ(s.transactions.size(), 1u);
  EXPECT_EQ(s.transactions[0], line("2024-01-16", -4.5, "Good"));
  // 31/12/2024 has the shape of a date but would make month 31, so it is refused like 2026-13-45,
  // and the message quotes the cell as it was typed. An empty amount, a zero and a word each have
  // a reason of their own, since the user has to act differently on them.
  const std::vector<models::UnreadStatementRow> expected = {
      {2, "\u201c2026-13-45\u201d is not a date (dates are read as MM/DD/YYYY or YYYY-MM-DD)"},
      {3, "\u201c31/12/2024\u201d is not a date (dates are read as MM/DD/YYYY or YYYY-MM-DD)"},
      {4, "the date is empty"},
      {5, "\u201ctwelve\u201d is not an amount"},
      {6, "the amount is empty"},
      {7, "the amount is 0"},
      {8, "the row has no amount (it has only 2 cells)"},
      {9, "the row has a single cell: \u201cTotals\u201d"},
  };
  EXPECT_EQ(s.unread_rows, expected);

  // The debit in the second row is written with a letter O, not a zero. A negative deposit is
  // refused, although a negative withdrawal is accepted as money out.
  const auto sides = parse_csv_statement(
      "Date,Description,Debit,Credit\n"
      "01/02/2024,Neither,,\n"
      "01/03/2024,Odd debit,1O.00,\n"
      "01/04/2024,Refund back,,-5\n");
  EXPECT_TRUE(sides.transactions.empty());
  const std::vector<models::UnreadStatementRow> side_reasons = {
      {2, "there is no amount: the withdrawal and deposit cells are empty or 0"},
      {3, "\u201c1O.00\u201d is not an amount"},
      {4, "the deposit \u201c-5\u201d is negative"},
  };
  EXPECT_EQ(sides.unread_rows, side_reasons);
}

TEST(CsvReader, AQuoteNeverClosedGivesNoLine) {
  // The rows before it read well, but where the quoted cell ends cannot be told, so none is given.
  for (const char* content : {"Date,Description,Amount\n01/15/2024,A,1\n01/16/2024,\"Open,2\n01/17/2024,B,3\n",
                              "\"Date,Description,Amount\n01/15/2024,A,1\n"}) {
    const auto s = parse_csv_statement(content);
    EXPECT_TRUE(s.transactions.empty()) << content;
    EXPECT_TRUE(s.unread_rows.empty()) << content;
    // The problem is asserted first, as the next line reads through it.
    ASSERT_TRUE(s.columns_problem) << content;
    EXPECT_TRUE(s.columns_problem->starts_with("The quoted cell that begins on line ")) << *s.columns_problem;
  }
  EXPECT_TRUE(parse_csv_statement("Date,Description,Amount\n01/16/2024,\"Open,2\n")
                  .columns_problem->starts_with("The quoted cell that begins on line 2 is never closed"));
}

// A line whose text is longer than the import takes is listed as unread, with the field and its
// bound, and the statement's other lines are still read; a text at the bound is kept. Both
// readers, since a statement file reaches either.
TEST(CsvReader, TextsLongerThanTheImportTakesLeaveTheirLineUnread) {
  // One character on either side of the limit shows that the bound itself is allowed: 100 digits
  // are kept and 101 are not.
  const std::string at_name(100, '7'), past_name(101, '7');
  const std::string past_text(4001, 'd');
  // Builds a statement of two transactions, COFFEE and TEA. The extra fields go into the first,
  // after its name, so the second stays readable and shows whether reading went on.
  const auto ofx = [](const std::string& fields) {
    return "<OFX><BANKTRANLIST><STMTTRN><DTPOSTED>20240115<TRNAMT>-4.50<NAME>COFFEE" + fields +
           "</STMTTRN>\n<STMTTRN><DTPOSTED>20240116<TRNAMT>-1<NAME>TEA</STMTTRN></BANKTRANLIST></OFX>";
  };
  struct Case {
    const char* what;
    std::string file_name, content;
    std::string reason;  // empty: both lines read
  };
  const Case cases[] = {
      {"csv check number past 100", "s.csv",
       "Date,Description,Amount,Check Number\n01/15/2024,COFFEE,-4.50," + past_name + "\n01/16/2024,TEA,-1,\n",
       "the check number is longer than 100 characters"},
      {"csv check number at 100", "s.csv",
       "Date,Description,Amount,Check Number\n01/15/2024,COFFEE,-4.50," + at_name + "\n01/16/2024,TEA,-1,\n", ""},
      {"csv description past 4000", "s.csv",
       "Date,Description,Amount\n01/15/2024," + past_text + ",-4.50\n01/16/2024,TEA,-1\n",
       "the description is longer than 4000 characters"},
      {"ofx check number past 100", "s.ofx", ofx("<CHECKNUM>" + past_name),
       "the check number is longer than 100 characters"},
      {"ofx memo past 4000", "s.ofx", ofx("<MEMO>" + past_text), "the memo is longer than 4000 characters"},
      {"ofx bank id past 4000", "s.ofx", ofx("<FITID>" + past_text),
       "the transaction id is longer than 4000 characters"},
  };
  for (const auto& c : cases) {
    // Content and file name go in together, so the .csv and .ofx cases pass through the same entry
    // point and have to word their reasons alike.
    const auto statement = parse_bank_statement(c.content, c.file_name);
    if (c.reason.empty()) {
      EXPECT_EQ(statement.transactions.size(), 2u) << c.what;
      EXPECT_TRUE(statement.unread_rows.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(statement.transactions.size(), 1u) << c.what;
    // The line that remains is TEA, so the overlong one was left out whole and not shortened to
    // fit.
    EXPECT_EQ(statement.transactions[0].description, "TEA") << c.what;
    ASSERT_EQ(statement.unread_rows.size(), 1u) << c.what;
    EXPECT_EQ(statement.unread_rows[0].reason, c.reason) << c.what;
  }
}

// With a recognised heading the missing column is named and the rows are not listed one by one,
// hence 0 unread rows. Without one, each row is tried as data and listed.
TEST(CsvReader, ColumnsNotRecognisedSayWhatWasExpected) {
  struct Case {
    const char* what;
    std::string content;
    std::string starts;  // the first sentence of the problem
    std::string first_row;
    std::size_t unread;
  };
  // Cells are split at commas only, so "Booking;Payee;Value" is a single cell. No heading is found
  // in it, and both lines of the file count as unread, which gives 2.
  const Case cases[] = {
      {"no date column", "Amount,Description\n-5,Tea\n",
       "This file\u2019s heading row has no date column.", "Amount, Description", 0},
      {"no amount column", "Date,Payee,Value\n01/15/2024,Tea,-5\n",
       "This file\u2019s heading row has no amount column.", "Date, Payee, Value", 0},
      {"no heading, nothing read", "Booking;Payee;Value\n15.01.2024;Tea;-5\n",
       "No heading row was recognised", "Booking;Payee;Value", 2},
  };
  for (const auto& c : cases) {
    const auto s = parse_csv_statement(c.content);
    EXPECT_TRUE(s.transactions.empty()) << c.what;
    EXPECT_EQ(s.unread_rows.size(), c.unread) << c.what;
    ASSERT_TRUE(s.columns_problem) << c.what;
    EXPECT_TRUE(s.columns_problem->starts_with(c.starts)) << *s.columns_problem;
    EXPECT_NE(s.columns_problem->find("\u201cAmount\u201d column"), std::string::npos) << *s.columns_problem;
    // The message closes with the file's own first row, its cells joined by a comma and a space,
    // so "Amount,Description" is shown as "Amount, Description".
    EXPECT_TRUE(s.columns_problem->ends_with("reads: " + c.first_row + ".")) << *s.columns_problem;
  }
  // Blank content is no problem of columns: there is nothing to read.
  EXPECT_FALSE(parse_csv_statement("\n  \n").columns_problem);
}

TEST(CsvReader, QuotesAndOptionalColumns) {
  // Inside quotes a comma is part of the cell and a doubled quote stands for one, so the memo
  // reads: note "quoted". Both amounts hold a comma and would fall into two cells without their
  // quotes.
  const auto s = parse_csv_statement(
      "Date,Description,Amount,Memo,Check Number,Type\n"
      "01/15/2024,\"Smith, John\",\"(1,234.56)\",\"note \"\"quoted\"\"\",1001,DEBIT\n"
      "01/16/2024,Deposit,\"$1,000\",,,\n");
  ASSERT_EQ(s.transactions.size(), 2u);
  // After the amount the record holds the type, the check number and the memo, in that order,
  // although the file has the memo first. Columns are found by heading, not by position.
  EXPECT_EQ(s.transactions[0], (ParsedTransaction{std::nullopt, "2024-01-15", "Smith, John",
                                                  -1234.56, "DEBIT", "1001", "note \"quoted\""}));
  // Present but empty cells give empty texts, not absent ones.
  EXPECT_EQ(s.transactions[1],
            (ParsedTransaction{std::nullopt, "2024-01-16", "Deposit", 1000, "", "", ""}));
}

// parse_statement_amount gives 0 for text it cannot read, so its result does not tell "12.50 CR"
// from a true zero. read_statement_amount answers nullopt for the first and 0.0 for the second,
// and the separate reasons for unread rows need that difference.
TEST(CsvReader, Amounts) {
  // Commas are dropped as thousands separators wherever they stand, so "12,5" is 125 and not
  // twelve and a half. Parentheses make the amount negative, but only around a bare number: "( 5
  // )" with inner spaces is not read. A minus sign counts in front, not behind.
  const std::pair<const char*, double> cases[] = {
      {"-4.50", -4.5},    {" $1,000 ", 1000},  {"(1,234.56)", -1234.56}, {"\u00a312.5", 12.5},
      {"\u20ac-3", -3},   {"+7", 7},           {"1e2", 100},             {"12.50 CR", 0},
      {"12.50-", 0},      {"12,5", 125},       {"()", 0},                {"(abc)", 0},
      {"", 0},            {"nan", 0},          {"0x10", 0},              {"( 5 )", 0},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_DOUBLE_EQ(parse_statement_amount(text), expected) << text;
  // The reader itself tells a zero from what is no number.
  EXPECT_EQ(read_statement_amount("0.00"), 0.0);
  EXPECT_EQ(read_statement_amount("12.50 CR"), std::nullopt);
  EXPECT_EQ(read_statement_amount("(abc)"), std::nullopt);
}

// csv_date only rearranges text and does not ask whether the day exists: "31/12/2024" comes out as
// "2024-31-12", and such a row is refused later. Text in no known form comes back unchanged, so
// the result may still be no date.
TEST(CsvReader, Dates) {
  // A date with slashes is found inside other text, and a single digit is padded, so "3/7/2024"
  // gives 03-07. The eight-digit form is stricter: one leading space is enough to leave it as it
  // was.
  const std::pair<const char*, const char*> cases[] = {
      {"1/5/2024", "2024-01-05"},
      {"31/12/2024", "2024-31-12"},  // the first number is always the month
      {"01-15-2024", "2024-01-15"},
      {"posted 3/7/2024 at noon", "2024-03-07"},
      {"2024-01-15T10:30:00", "2024-01-15"},
      {"20240115", "2024-01-15"},
      {" 20240115", " 20240115"},  // eight digits must be the whole cell
      {"15.01.2024", "15.01.2024"},
      {"Jan 5", "Jan 5"},
      {"", ""},
  };
  for (const auto& [cell, expected] : cases) EXPECT_EQ(csv_date(cell), expected) << cell;
}

TEST(CsvReader, ColumnDetection) {
  // The map is compared as a whole, and amount is left unset on purpose: with debit and credit
  // columns there is no single amount column. Positions count from 0, and the spaces around " Post
  // Date " do not keep it from being recognised.
  CsvColumnMap bank;
  bank.date = 0;
  bank.post_date = 1;
  bank.description = 2;
  bank.withdrawal = 3;
  bank.deposit = 4;
  bank.check_number = 5;
  bank.memo = 6;
  bank.transaction_type = 7;
  EXPECT_EQ(detect_csv_columns(
                "Transaction Date, Post Date ,Description,Debit,Credit,Check #,Notes,Transaction Type"),
            bank);

  // "Description" stands at position 3, but the fixed layout sets the description to 1. Keeping
  // the 3 would mix a found column with assumed ones.
  CsvColumnMap fixed;
  fixed.date = 0;
  fixed.description = 1;
  fixed.amount = 2;
  // Without any date and amount column the fixed layout replaces the description found.
  EXPECT_EQ(detect_csv_columns("a,b,c,Description"), fixed);

  // An amount column was found, so the fixed layout does not step in. It would put the date at
  // position 0, where the amount is.
  CsvColumnMap no_date;  // and so no line can be read
  no_date.amount = 0;
  no_date.description = 1;
  EXPECT_EQ(detect_csv_columns("Amount,Description"), no_date);
}

}  // namespace
}  // namespace velquorn::bank_import
