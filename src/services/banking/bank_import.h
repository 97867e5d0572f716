#pragma once
// Bank statement files and their import. The readers (OFX/QFX and CSV) are pure text processing:
// no database, no files, no clock; they never fail on content and their work grows linearly with
// the size of the file. A part of the file that looks like a line but cannot be read whole (no
// calendar date, no number for its amount) is never guessed at: it is listed in `unread_rows`
// with its reason. The import stores the lines the user kept as open bank lines of one account,
// skipping those already on file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/json_text.h"
#include "models/banking/bank_statement.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::bank_import {

using models::ParsedStatement;
using models::ParsedTransaction;

// Chooses the reader from the file's name and content: OFX for a name ending in .ofx or .qfx (any
// case), for content holding "<OFX>" or "<ofx>", or for a name not ending in .csv whose content
// holds "OFXHEADER" or "<OFX"; the CSV reader otherwise.
ParsedStatement parse_bank_statement(std::string_view content, std::string_view filename);

// Where a reader hands what it reads, in the reply's order: the statement's own fields once,
// before any line, then each line as it is made. A reader given one keeps no line itself: the
// statement it returns has no `transactions`, only its rows not read and its columns' problem.
class StatementSink {
 public:
  virtual ~StatementSink() = default;
  // The statement's own fields, and about how many lines may follow (0 when not counted).
  virtual void head(const ParsedStatement& statement, std::size_t expected_lines) = 0;
  virtual void line(ParsedTransaction&& line) = 0;
};
ParsedStatement parse_bank_statement(std::string_view content, std::string_view filename, StatementSink& sink);

// The statement as its reply's text, exactly as json_text_of(parse_bank_statement(...)) writes
// it, but each line written as it is read and handed on to an open reply outlet: no list of the
// lines is ever held. It fails only when the reply's reader has gone away.
Result<JsonTextOf<ParsedStatement>> bank_statement_text(std::string_view content, std::string_view filename);

// Why a line a reader made cannot be imported as it stands, or none: one of its texts is longer
// than the import takes (a check number past 100 characters, a description or memo past 4000).
// Both readers list such a line in `unread_rows` with this reason, so a statement holding it is
// not refused whole when its other lines come back to be imported.
std::optional<std::string> overlong_text(const ParsedTransaction& line);

// --- OFX and QFX ----------------------------------------------------------------------------

// Reads SGML (leaf tags left open) and XML statements alike: the leaf tags the reader knows are
// first given closing tags where the file has none, then every value is found by plain substring
// search. Lines of every statement in the file are collected; the header fields come from the
// first occurrences. A block without a posting date or an amount, or whose date is no calendar
// day or whose amount is no number, is in `unread_rows` under the line its <STMTTRN> starts on.
ParsedStatement parse_ofx(std::string_view content);
ParsedStatement parse_ofx(std::string_view content, StatementSink& sink);

// The trimmed text between the first <tag> of `text` and the first </tag> after it; none when
// either is missing or nothing is left after trimming.
std::optional<std::string> ofx_tag_value(std::string_view text, std::string_view tag);

// The first eight ASCII digits of the value as YYYY-MM-DD (times and zones after them are
// dropped, no range check); fewer than eight digits give the value unchanged.
std::string ofx_date(std::string_view value);

// Gives each of the leaf tags the reader uses its closing tags, unless the text already closes
// that tag somewhere: a value runs from its opening tag to the next "<", line break or the end.
std::string repair_ofx_closing_tags(std::string_view content);

// A plain decimal number (optional sign, digits, optional fraction and exponent) and nothing
// else; none for any other text and for a value too large for a double.
std::optional<double> parse_decimal(std::string_view text);

// --- CSV ------------------------------------------------------------------------------------

// The column positions (from 0) of the roles a statement's heading row names.
struct CsvColumnMap {
  std::optional<std::size_t> date;
  std::optional<std::size_t> post_date;
  std::optional<std::size_t> amount;
  std::optional<std::size_t> withdrawal;
  std::optional<std::size_t> deposit;
  std::optional<std::size_t> description;
  std::optional<std::size_t> memo;
  std::optional<std::size_t> check_number;
  std::optional<std::size_t> transaction_type;

  friend bool operator==(const CsvColumnMap&, const CsvColumnMap&) = default;
};

// One ParsedTransaction per usable row, in row order; the statement's own fields stay absent.
// Every other row that is not blank is in `unread_rows` with its reason (no such cell, a date
// that is no calendar day, an amount that is no number or is 0). When the heading row names no
// date column or no amount column, or a file without a heading row gives no line at all,
// `columns_problem` says which columns were looked for and what the first row holds. Records are
// read one at a time as common/csv reads them (a quoted cell may hold commas, doubled quotes and
// line breaks), and a row is numbered by the file line it begins on. A quote that never closes
// leaves every row after it in doubt: then no line is given, and `columns_problem` says where.
ParsedStatement parse_csv_statement(std::string_view content);
ParsedStatement parse_csv_statement(std::string_view content, StatementSink& sink);

// The roles of the columns of a heading row (its cells as common/csv reads a record). Without a
// date or posting-date column and without an amount column, the layout date, description, amount
// is assumed.
CsvColumnMap detect_csv_columns(std::string_view heading);

// A statement amount: currency signs and thousands commas removed, parentheses for a negative
// amount; none for anything that is not a number.
std::optional<double> read_statement_amount(std::string_view text);
// The same with 0 for anything that is not a number.
double parse_statement_amount(std::string_view text);

// A date cell as YYYY-MM-DD: month/day/year (either separator "/" or "-", the first number is
// always the month), a YYYY-MM-DD date anywhere in the cell, or exactly eight digits; any other
// text unchanged.
std::string csv_date(std::string_view cell);

// --- import ---------------------------------------------------------------------------------

using models::BankImportResult;

// Stores each line not yet on file as an unreconciled bank line of the account, all under one
// new batch id, and stamps the account's last_synced_at. A line with a transaction_id (the empty
// text included) is on file when the account has a line with that id; a line without one when
// the account has a line with the same date text, amount and description. A line whose date is
// not a YYYY-MM-DD calendar day or whose amount is not a bookable number is not stored: its
// refusal goes into `errors`. The tests, the inserts and the stamp run in one transaction: a
// failed insert costs only its line (its text goes into `errors`), and no other writer sees or
// changes the account's lines halfway through.
Result<BankImportResult> import_parsed_transactions(db::Database& db, std::int64_t bank_account_id,
                                                    const std::vector<ParsedTransaction>& lines);

}  // namespace velquorn::bank_import
