// The IIF reader on hand-written texts: lines and fields, header lines, transactions, list
// sections and warnings; the amount and date readers; classification and keys.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/text_limits.h"
#include "services/imports/iif_import_service.h"

namespace velquorn::iif_import_service {
namespace {

// Feeds small IIF texts to the reader and compares records, warnings and refusals, then tries the
// amount, date, classification, key and label functions one by one. field() turns a missing column
// into "<absent>", which keeps it distinct from an empty field. parsed() is for texts that should
// be readable, while the refusal tests call parse_iif_file themselves to look at the error. The
// later tests build their transactions with trns(), which goes through the real parser, so they
// also depend on the parsing tests above them.
std::string field(const IifRecord& r, const char* col) {
  const auto v = r.find(col);
  return v ? std::string(*v) : std::string("<absent>");
}

// On an error the failure is recorded and an empty file returned, so a caller should assert a
// list's size before indexing into it.
ParsedIifFile parsed(std::string_view text) {
  auto p = parse_iif_file(text);
  EXPECT_TRUE(p) << (p ? "" : p.error().message);
  return p ? std::move(*p) : ParsedIifFile{};
}

// The TRNS and SPL headers differ on purpose: the split row has no NAME or DOCNUM but adds MEMO.
// Each kind of row must be read by its own header.
constexpr std::string_view kInvoice =
    "!TRNS\tTRNSTYPE\tDATE\tACCNT\tNAME\tAMOUNT\tDOCNUM\n"
    "!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\tMEMO\n"
    "!ENDTRNS\n"
    "TRNS\tINVOICE\t1/15/2024\tAccounts Receivable\tAcme\t100.00\t1001\n"
    "SPL\tINVOICE\t1/15/2024\tSales\t-100.00\tWork\n"
    "ENDTRNS\n";

TEST(IifParse, ByteOrderMarkAndCarriageReturnsReadLikeThePlainText) {
  // If the mark stayed in the text, the first field would no longer begin with "!" and the first
  // header line would be lost.
  std::string crlf = "\xEF\xBB\xBF";
  for (char c : kInvoice) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  auto plain = parsed(kInvoice);
  auto marked = parsed(crlf);
  ASSERT_EQ(plain.transactions.size(), 1u);
  ASSERT_EQ(marked.transactions.size(), 1u);
  for (const char* col : {"TRNSTYPE", "DATE", "ACCNT", "NAME", "AMOUNT", "DOCNUM"})
    EXPECT_EQ(field(marked.transactions[0].trns, col), field(plain.transactions[0].trns, col)) << col;
  EXPECT_EQ(field(marked.transactions[0].splits[0], "MEMO"), "Work");
  EXPECT_TRUE(marked.warnings.empty());
}

TEST(IifParse, KeywordsAreReadInAnyCase) {
  // The column was declared as "amount" and is found as "AMOUNT", so column names ignore case as
  // well. There is no ENDTRNS; the end of the file closes the transaction.
  auto p = parsed("!trns\tTRNSTYPE\tamount\ntrns\tCHECK\t5\n");
  ASSERT_EQ(p.transactions.size(), 1u);
  EXPECT_EQ(field(p.transactions[0].trns, "AMOUNT"), "5");
}

TEST(IifParse, QuotedFields) {
  struct Case {
    std::string field;
    std::string read;
  };
  // Quotes come off only as a pair around the whole field, and a doubled quote inside becomes one.
  // A lone quote or an unclosed one stays as written, and spaces are kept.
  const std::vector<Case> cases = {
      {"\"Say \"\"hi\"\"\"", "Say \"hi\""},
      {"\"plain\"", "plain"},
      {"\"", "\""},
      {"\"open only", "\"open only"},
      {"\"\"", ""},
      {"  spaced  ", "  spaced  "},
  };
  for (const auto& c : cases) {
    // Both trailing carriage returns must go; if one stayed, the closing quote would not be the
    // field's last character.
    auto fields = split_iif_fields("CUST\t" + c.field + "\r\r");
    ASSERT_EQ(fields.size(), 2u) << c.field;
    EXPECT_EQ(fields[1], c.read) << c.field;
  }
}

// A file's fields are unquoted where they stand in the text the file keeps: side by side, on
// lines after one another, each reads as the same field read alone.
TEST(IifParse, QuotedFieldsSideBySideReadAsEachReadsAlone) {
  // The entry ending in a carriage return has to stay last, since that character is dropped at the
  // end of a line. The six quotes lose their outer pair and the four left read as two.
  const std::vector<std::string> written = {"\"Say \"\"hi\"\"\"", "\"plain\"", "\"", "\"open only", "\"\"",
                                            "  spaced  ", "\"\"\"\"\"\"", "\"a\"\"\"\"b\"", "\"x\"\r"};
  std::string header = "!CUST";
  std::string line = "CUST";
  for (std::size_t i = 0; i < written.size(); ++i) {
    header += fmt::format("\tC{}", i);
    line += "\t" + written[i];
  }
  auto p = parsed(header + "\n" + line + "\n" + line + "\r\n");
  ASSERT_EQ(p.lists["CUST"].size(), 2u);
  for (const auto& record : p.lists["CUST"]) {
    ASSERT_EQ(record.values.size(), written.size());
    // The expected text comes from the single-line splitter, so this shows only that the two ways
    // of reading agree. The literal results are checked in the test above.
    for (std::size_t i = 0; i < written.size(); ++i)
      EXPECT_EQ(field(record, fmt::format("C{}", i).c_str()), split_iif_fields("CUST\t" + written[i]).at(1))
          << written[i];
  }
}

TEST(IifParse, RecordsTakeTheHeadersColumnsOnly) {
  auto p = parsed(
      "!TRNS\tA\tB\tC\tD\tE\n"
      "TRNS\t1\t2\t3\t4\t5\t6\t7\n"
      "TRNS\t1\t2\t3\n");
  ASSERT_EQ(p.transactions.size(), 2u);
  const auto& seven = p.transactions[0].trns;
  // Fields six and seven have no column and are dropped. The short row below is the reverse: its
  // columns D and E are absent, not empty.
  EXPECT_EQ(seven.values.size(), 5u);
  EXPECT_EQ(field(seven, "E"), "5");
  const auto& three = p.transactions[1].trns;
  EXPECT_EQ(field(three, "C"), "3");
  EXPECT_EQ(field(three, "D"), "<absent>");
  EXPECT_EQ(iif_field(three, "E"), std::nullopt);
}

TEST(IifParse, AColumnNamedTwiceReadsItsLastFieldPresent) {
  // In the first row both NAME columns are filled and the later one wins. The second row stops
  // after its first field, so the later NAME doesn't exist there and the earlier one is used.
  auto p = parsed("!CUST\tNAME\tNOTE\tNAME\nCUST\tFirst\tx\tSecond\nCUST\tOnly\n");
  ASSERT_EQ(p.lists["CUST"].size(), 2u);
  EXPECT_EQ(field(p.lists["CUST"][0], "NAME"), "Second");
  EXPECT_EQ(field(p.lists["CUST"][1], "NAME"), "Only");
}

TEST(IifParse, TransactionsSplitsAndWarnings) {
  // The second TRNS closes the first, which never had an ENDTRNS and ends up without splits. The
  // split after ENDTRNS belongs to nothing and is ignored with a warning. FOO is kept as a list
  // because it has a header, while VEND has none.
  auto p = parsed(
      "!TRNS\tTRNSTYPE\n!SPL\tAMOUNT\n!CUST\tNAME\n!FOO\tNAME\n"
      "TRNS\tCHECK\n"
      "TRNS\tDEPOSIT\n"
      "SPL\t5\n"
      "ENDTRNS\n"
      "SPL\t9\n"
      "\n   \n"
      "cust\tAcme\n"
      "FOO\tanything\n"
      "VEND\tHarbor\n");
  ASSERT_EQ(p.transactions.size(), 2u);
  EXPECT_TRUE(p.transactions[0].splits.empty());
  ASSERT_EQ(p.transactions[1].splits.size(), 1u);
  EXPECT_EQ(field(p.transactions[1].splits[0], "AMOUNT"), "5");
  ASSERT_EQ(p.lists.count("CUST"), 1u);
  EXPECT_EQ(field(p.lists["CUST"][0], "NAME"), "Acme");
  EXPECT_EQ(p.lists.count("FOO"), 1u);
  const std::vector<std::string> warnings = {
      "Line 9: a split line outside any transaction was ignored.",
      "Line 14: \"VEND\" has no header line, so it was ignored.",
  };
  EXPECT_EQ(p.warnings, warnings);
}

TEST(IifParse, ASectionWithoutHeaderNamesItsFieldAsWritten) {
  auto p = parsed("!TRNS\tTRNSTYPE\n cust \tAcme\n");
  ASSERT_EQ(p.warnings.size(), 1u);
  // The keyword is trimmed for the message but keeps its small letters, although matching ignores
  // case.
  EXPECT_EQ(p.warnings[0], "Line 2: \"cust\" has no header line, so it was ignored.");
}

TEST(IifParse, FilesThatCannotBeRead) {
  struct Case {
    std::string text;
    std::string_view error;
  };
  // A file holding nothing but ENDTRNS lines, blanks or a byte order mark counts as empty. Text
  // without any header gets the other error, and so does a file whose first data row stands above
  // its header.
  const std::vector<Case> cases = {
      {"", kEmptyFile},
      {"\n  \n\t\n", kEmptyFile},
      {"ENDTRNS\nENDTRNS\n", kEmptyFile},
      {"\xEF\xBB\xBF", kEmptyFile},
      {"Name,Amount\nAcme,5\n", kNoHeaders},
      {"TRNS\tCHECK\n!TRNS\tTRNSTYPE\n", kNoHeaders},
  };
  for (const auto& c : cases) {
    auto p = parse_iif_file(c.text);
    ASSERT_FALSE(p) << c.text;
    EXPECT_EQ(p.error().kind, ErrorKind::Validation);
    EXPECT_EQ(p.error().message, c.error) << c.text;
  }
}

TEST(IifParse, NamesAndTextsLongerThanTheBooksKeepRefuseTheFile) {
  // The lengths come from the shared constants, but the refusals below spell out 100 and 4000, so
  // a changed limit needs those texts changed too.
  const std::string name(text_limits::kMaxNameChars, 'n');
  const std::string text(text_limits::kMaxTextChars, 't');
  const auto file = [](std::string_view accnt, std::string_view cust, std::string_view memo) {
    return fmt::format(
        "!TRNS\tTRNSTYPE\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!SPL\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\n"
        "!ENDTRNS\nTRNS\tGENERAL JOURNAL\t1/15/2024\t{}\t{}\t10\t{}\n"
        "SPL\tGENERAL JOURNAL\t1/15/2024\tSales\t-10\nENDTRNS\n",
        accnt, cust, memo);
  };
  struct Case {
    std::string what;
    std::string text;
    std::string refusal;  // empty: read
  };
  // An account is measured level by level between its colons: three levels of 100 make 302
  // characters and are accepted, while a single level of 101 is refused. The refusal quotes just
  // the first 20 characters of a long value.
  const std::vector<Case> cases = {
      {"every field at its limit", file(name, name, text), ""},
      {"each level of an account at the limit", file(name + ":" + name + ":" + name, "Acme", "m"), ""},
      {"an account one over", file(name + "x", "Acme", "m"), "Line 4: the ACCNT \"nnnnnnnnnnnnnnnnnnnn...\" is longer than 100 characters."},
      {"a sub-account one over", file("Sales:" + name + "x", "Acme", "m"), "Line 4: the ACCNT"},
      {"a name one over", file("Bank", name + "x", "m"), "Line 4: the NAME"},
      {"a memo one over", file("Bank", "Acme", text + "t"), "Line 4: the MEMO \"tttttttttttttttttttt...\" is longer than 4000 characters."},
      {"a list's name", "!ACCNT\tNAME\tACCNTTYPE\nACCNT\t" + std::string(100'000, 'a') + "\tBANK\n", "Line 2: the NAME"},
      {"a list's company name", "!CUST\tNAME\tCOMPANYNAME\nCUST\tAcme\t" + name + "c\n", "Line 2: the COMPANYNAME"},
  };
  for (const auto& c : cases) {
    auto p = parse_iif_file(c.text);
    if (c.refusal.empty()) {
      EXPECT_TRUE(p) << c.what << ": " << (p ? "" : p.error().message);
      continue;
    }
    ASSERT_FALSE(p) << c.what;
    EXPECT_EQ(p.error().kind, ErrorKind::Validation) << c.what;
    // Most cases give only the start of the message, enough to pin the line and the column.
    EXPECT_TRUE(p.error().message.starts_with(c.refusal)) << c.what << ": " << p.error().message;
  }
}

TEST(IifReaders, Amounts) {
  struct Case {
    std::optional<std::string> text;
    std::optional<double> amount;
  };
  // Brackets make an amount negative, and a minus inside them doesn't turn it back: "(-5)" is -5.
  // The dollar sign and thousands commas are dropped, so "(1,234.50)" gives -1234.5. A minus after
  // the digits is not accepted. An ordinary number reader would take "1e3" as 1000, which is why
  // letters are refused outright.
  const std::vector<Case> cases = {
      {"(100.00)", -100.0}, {"100-", std::nullopt}, {"$1,234.50", 1234.5},
      // A letter anywhere: not read as the digits around it.
      {"1e3", std::nullopt}, {"1E5", std::nullopt}, {"1e308", std::nullopt}, {"0x10", std::nullopt},
      {"12 USD", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"-75", -75.0},       {"(-5)", -5.0},         {"(1,234.50)", -1234.5},
      {"1.2.3", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt},
      {"  42  ", 42.0},    {"-", std::nullopt},     {".", std::nullopt},
  };
  for (const auto& c : cases) {
    auto a = parse_iif_amount(c.text);
    // This has to be an ASSERT: the expected amount is dereferenced below, and that holds only
    // when both sides agree on having one.
    ASSERT_EQ(a.has_value(), c.amount.has_value()) << c.text.value_or("<none>");
    if (a) {
      EXPECT_DOUBLE_EQ(*a, *c.amount) << *c.text;
    }
  }
}

TEST(IifReaders, Dates) {
  struct Case {
    std::string text;
    std::optional<std::string> date;
  };
  // Unless the year comes first, the order is month, day, year, so "15/01/2024" fails for want of
  // a fifteenth month. Years of one or two digits get a century: 5 is 2005, 24 is 2024, 70 is 1970
  // and 99 is 1999. Three digits are taken as they stand, so "069" is the year 69. A plus sign is
  // allowed before digits but not alone, and days are checked against the calendar, leap years
  // included.
  const std::vector<Case> cases = {
      {"2024-01-15", "2024-01-15"}, {"1/15/24", "2024-01-15"},   {"12.31.99", "1999-12-31"},
      {"3.4.5", "2005-03-04"},      {"2/29/2023", std::nullopt}, {"2/29/24", "2024-02-29"},
      {"2024-02-30", std::nullopt}, {"15/01/2024", std::nullopt}, {"+1/+2/2024", "2024-01-02"},
      {"1/+/2024", std::nullopt},   {"1/2", std::nullopt},        {"1/2/3/4", std::nullopt},
      {"01-15-2024", "2024-01-15"}, {"1/5/70", "1970-01-05"},     {"1/5/069", "0069-01-05"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_iif_date(c.text), c.date) << c.text;
  EXPECT_EQ(parse_iif_date(std::nullopt), std::nullopt);
}

// A missing amount or number is written as an empty field, so the functions under test see an
// empty column and not an absent one.
IifTransaction trns(std::string type, std::optional<std::string> amount,
                    std::optional<std::string> docnum = std::nullopt,
                    std::string date = "1/5/2024", std::string name = "Acme") {
  auto p = parse_iif_file(fmt::format("!TRNS\tTRNSTYPE\tDATE\tNAME\tAMOUNT\tDOCNUM\nTRNS\t{}\t{}\t{}\t{}\t{}\n",
                                      type, date, name, amount.value_or(""), docnum.value_or("")));
  return p ? p->transactions.at(0) : IifTransaction{};
}

TEST(IifReaders, Classification) {
  struct Case {
    std::string type;
    std::optional<std::string> amount;
    IifDocumentKind kind;
  };
  using K = IifDocumentKind;
  // For BILL the sign decides: a positive amount is a vendor credit, while a negative, empty or
  // unreadable one stays a bill. Types are trimmed and matched in any case, but only as a whole,
  // so "INVOICES" is skipped.
  const std::vector<Case> cases = {
      {" bill ", "25", K::VendorCredit},    {"BILL", "-25", K::Bill},
      {"BILL", std::nullopt, K::Bill},       {"BILL", "x", K::Bill},
      {"INVOICE", "5", K::Invoice},          {"BILL CRD", "5", K::VendorCredit},
      {"CREDIT MEMO", "-5", K::CustomerCredit}, {"PURCHORDER", "5", K::PurchaseOrder},
      {"SALES ORDER", "5", K::SalesOrder},   {"GENERAL JOURNAL", "0", K::JournalEntry},
      {"CCARD REFUND", "5", K::JournalEntry}, {"PAYMENT", "5", K::Skip},
      {"ESTIMATE", "5", K::Skip},            {"", "5", K::Skip},
      {"INVOICES", "5", K::Skip},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_iif_transaction(trns(c.type, c.amount)).first, c.kind) << c.type;
  EXPECT_EQ(classify_iif_transaction(trns("BILLPMT", "5")).second,
            "A payment belongs to the invoice or bill it settles, which IIF doesn't say. Record it "
            "on the invoice or bill here.");
  EXPECT_EQ(classify_iif_transaction(trns("ESTIMATE", "5")).second, "Estimates aren't imported.");
  EXPECT_EQ(classify_iif_transaction(trns("", "5")).second, "Not a transaction type this importer reads.");
}

TEST(IifReaders, Keys) {
  std::vector<IifTransaction> ts = {
      trns("INVOICE", "10", "1001"),
      trns("invoice", "20", "1001"),
      trns("CHECK", "-50"),
      trns("CHECK", "-50"),
      trns("CHECK", "-50", std::nullopt, "1/6/2024"),
      trns("DEPOSIT", std::nullopt, std::nullopt, "", ""),
  };
  // A numbered transaction is known by its type and number alone, so the two invoices share a key
  // although their amounts differ. Without a number the key takes the date as written, the name,
  // the amount to two decimals and a counter for repeats. The two equal checks get 1 and 2, and
  // the one dated a day later starts again at 1. A missing amount counts as 0.00.
  const std::vector<std::string> keys = {
      "iif:INVOICE:1001",
      "iif:INVOICE:1001",
      "iif:CHECK:1/5/2024:Acme:-50.00:1",
      "iif:CHECK:1/5/2024:Acme:-50.00:2",
      "iif:CHECK:1/6/2024:Acme:-50.00:1",
      "iif:DEPOSIT:::0.00:1",
  };
  EXPECT_EQ(iif_transaction_keys(ts), keys);
}

TEST(IifReaders, TheTransactionRowAndItsLabel) {
  // Each field tests a fallback: the impossible date is kept as written, the blank name becomes no
  // name, and the bracketed amount is shown without its sign. Position 6 counts from zero, so the
  // row is number 7.
  auto t = trns(" check ", "(12.50)", std::nullopt, "13/40/2024", "  ");
  auto row = summarize_iif_transaction(t, 6, IifDocumentKind::JournalEntry);
  EXPECT_EQ(row.index, 7u);
  EXPECT_EQ(row.trns_type, "CHECK");
  EXPECT_EQ(row.becomes, "journal_entry");
  EXPECT_EQ(row.date, "13/40/2024");
  EXPECT_EQ(row.name, std::nullopt);
  EXPECT_DOUBLE_EQ(row.amount, 12.5);
  // Without a document number the label uses the row's position after a "#"; with one, as below,
  // it shows the number itself.
  EXPECT_EQ(iif_transaction_label(row), "CHECK #7");
  // An empty type is shown as "?", and a readable date is rewritten in year-month-day form.
  auto inv = summarize_iif_transaction(trns("", "5", "1042"), 0, IifDocumentKind::Skip);
  EXPECT_EQ(inv.trns_type, "?");
  EXPECT_EQ(inv.date, "2024-01-05");
  EXPECT_EQ(iif_transaction_label(inv), "? 1042");
}

}  // namespace
}  // namespace velquorn::iif_import_service
