// The CSV statement reader. Banks name and order their columns in many ways, so the roles are
// guessed from the heading row. A row that cannot be read whole (its date is no calendar day,
// its amount no number) is never guessed at: it is left out and listed with its reason, so the
// user sees what the statement holds that the import will not.
#include <cmath>
#include <variant>

#include <fmt/format.h>
#include <re2/re2.h>

#include "common/csv.h"
#include "common/dates.h"
#include "common/text.h"
#include "services/banking/bank_import.h"

namespace velquorn::bank_import {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

using Role = std::optional<std::size_t> CsvColumnMap::*;

// The role of one heading, tested in a fixed order; the first that fits wins.
Role role_of(std::string_view name) {
  if (contains(name, "date") && !contains(name, "post")) return &CsvColumnMap::date;
  if (contains(name, "post") && contains(name, "date")) return &CsvColumnMap::post_date;
  if (name == "amount" || contains(name, "transaction amount")) return &CsvColumnMap::amount;
  if (name == "credit") return &CsvColumnMap::deposit;
  if (name == "debit" || contains(name, "withdrawal")) return &CsvColumnMap::withdrawal;
  if (contains(name, "deposit")) return &CsvColumnMap::deposit;
  if (contains(name, "description") || contains(name, "narrative"))
    return &CsvColumnMap::description;
  if (name == "memo" || name == "notes") return &CsvColumnMap::memo;
  if (contains(name, "check") &&
      (contains(name, "num") || contains(name, "slip") || contains(name, "#")))
    return &CsvColumnMap::check_number;
  if (name == "type" || name == "transaction type") return &CsvColumnMap::transaction_type;
  return nullptr;
}

const std::string* cell_at(const std::vector<std::string>& cells, std::optional<std::size_t> col) {
  if (!col || *col >= cells.size()) return nullptr;
  return &cells[*col];
}

std::optional<std::string> optional_cell(const std::vector<std::string>& cells,
                                         std::optional<std::size_t> col) {
  const std::string* cell = cell_at(cells, col);
  if (!cell) return std::nullopt;
  return *cell;
}

std::string two_digits(const std::string& number) {
  return number.size() < 2 ? "0" + number : number;
}

std::string in_quotes(std::string_view cell) {
  return "\u201c" + unicode::clip_for_message(cell, 40) + "\u201d";
}

std::string too_few_cells(std::string_view what, std::size_t cells) {
  return fmt::format("the row has no {} (it has only {} cells)", what, cells);
}

// What one data row gives: nothing (a blank row), a line, or the reason it cannot be one.
using RowOutcome = std::variant<std::monostate, ParsedTransaction, std::string>;

// The amount of a withdrawal or deposit cell: none for a missing or empty cell, else the
// number or the reason it is none.
std::variant<std::monostate, double, std::string> side_amount(const std::string* cell) {
  if (!cell || cell->empty()) return std::monostate{};
  if (auto v = read_statement_amount(*cell)) return *v;
  return in_quotes(*cell) + " is not an amount";
}

RowOutcome read_row(const std::vector<std::string>& cells, const CsvColumnMap& map) {
  if (csv::blank(cells)) return std::monostate{};
  if (cells.size() < 2) return "the row has a single cell: " + in_quotes(cells.front());
  const std::string* date_cell = cell_at(cells, map.date);
  if (!date_cell) return too_few_cells("date", cells.size());
  if (date_cell->empty()) return std::string("the date is empty");
  ParsedTransaction line;
  line.date = csv_date(*date_cell);
  if (!dates::is_valid(line.date))
    return in_quotes(*date_cell) + " is not a date (dates are read as MM/DD/YYYY or YYYY-MM-DD)";

  if (map.amount) {
    const std::string* cell = cell_at(cells, map.amount);
    if (!cell) return too_few_cells("amount", cells.size());
    if (cell->empty()) return std::string("the amount is empty");
    const auto amount = read_statement_amount(*cell);
    if (!amount) return in_quotes(*cell) + " is not an amount";
    if (*amount == 0) return std::string("the amount is 0");
    line.amount = *amount;
  } else {
    const auto withdrawal = side_amount(cell_at(cells, map.withdrawal));
    const auto deposit = side_amount(cell_at(cells, map.deposit));
    if (const auto* why = std::get_if<std::string>(&withdrawal)) return *why;
    if (const auto* why = std::get_if<std::string>(&deposit)) return *why;
    const double out = std::holds_alternative<double>(withdrawal) ? std::get<double>(withdrawal) : 0.0;
    const double in = std::holds_alternative<double>(deposit) ? std::get<double>(deposit) : 0.0;
    // A deposit wins when both cells hold money. A withdrawal column holds money out whichever
    // sign the bank writes it with.
    if (in > 0)
      line.amount = in;
    else if (in < 0)
      return fmt::format("the deposit {} is negative", in_quotes(*cell_at(cells, map.deposit)));
    else if (out != 0)
      line.amount = -std::abs(out);
    else
      return std::string("there is no amount: the withdrawal and deposit cells are empty or 0");
  }

  const std::string* description = cell_at(cells, map.description);
  line.description = description ? *description : "Unknown";
  line.memo = optional_cell(cells, map.memo);
  line.check_number = optional_cell(cells, map.check_number);
  line.transaction_type = optional_cell(cells, map.transaction_type);
  return line;
}

CsvColumnMap columns_of(const std::vector<std::string>& heading) {
  CsvColumnMap map;
  for (std::size_t position = 0; position < heading.size(); ++position) {
    const std::string name = unicode::to_lower(heading[position]);
    if (auto role = role_of(name)) map.*role = position;  // the rightmost of a role wins
  }
  if (!map.date) {
    if (map.post_date) {
      map.date = map.post_date;
    } else if (!map.amount) {
      map.date = 0;
      map.description = 1;
      map.amount = 2;
    }
  }
  return map;
}

}  // namespace

CsvColumnMap detect_csv_columns(std::string_view heading) {
  csv::Reader reader(heading);
  std::vector<std::string> cells;
  // A heading whose quote never closes names no column: the fixed layout is assumed.
  if (!reader.next(cells).value_or(false)) cells.assign(1, std::string());
  return columns_of(cells);
}

std::optional<double> read_statement_amount(std::string_view text) {
  std::string cleaned;
  const std::string_view trimmed = unicode::trim_white_space(text);
  cleaned.reserve(trimmed.size());
  for (std::size_t i = 0; i < trimmed.size();) {
    const std::string_view rest = trimmed.substr(i);
    if (rest.starts_with("$") || rest.starts_with(",")) {
      ++i;
    } else if (rest.starts_with("\u00a3") || rest.starts_with("\u20ac")) {  // £ and €
      i += rest.starts_with("\u00a3") ? 2 : 3;
    } else {
      cleaned += trimmed[i++];
    }
  }
  const std::string_view value = unicode::trim_white_space(cleaned);
  if (value.size() >= 2 && value.front() == '(' && value.back() == ')') {
    const auto inner = parse_decimal(value.substr(1, value.size() - 2));
    if (!inner) return std::nullopt;
    return -*inner;
  }
  return parse_decimal(value);
}

double parse_statement_amount(std::string_view text) {
  return read_statement_amount(text).value_or(0.0);
}

std::string csv_date(std::string_view cell) {
  static const RE2 month_first(R"((\d{1,2})[/-](\d{1,2})[/-](\d{4}))");
  static const RE2 iso(R"((\d{4})-(\d{2})-(\d{2}))");
  static const RE2 compact(R"(^(\d{4})(\d{2})(\d{2})$)");
  const re2::StringPiece input(cell.data(), cell.size());
  std::string a, b, c;
  if (RE2::PartialMatch(input, month_first, &a, &b, &c))
    return c + "-" + two_digits(a) + "-" + two_digits(b);
  if (RE2::PartialMatch(input, iso, &a, &b, &c)) return a + "-" + b + "-" + c;
  if (RE2::FullMatch(input, compact, &a, &b, &c)) return a + "-" + b + "-" + c;
  return std::string(cell);
}

namespace {

constexpr std::string_view kExpectedColumns =
    "Velquorn reads a heading row that names a date column (\u201cDate\u201d, \u201cTransaction "
    "Date\u201d or \u201cPosting Date\u201d) and either an \u201cAmount\u201d column or a "
    "withdrawal and a deposit column (\u201cDebit\u201d and \u201cCredit\u201d, or "
    "\u201cWithdrawal\u201d and \u201cDeposit\u201d); a \u201cDescription\u201d column is read "
    "when there is one.";

// The first row as the message shows it: its cells, quotes dropped, joined by commas.
std::string first_row_text(const std::vector<std::string>& cells) {
  return unicode::clip_for_message(csv::joined(cells, ", "), 120);
}

}  // namespace

ParsedStatement parse_csv_statement(std::string_view content, StatementSink& sink) {
  ParsedStatement statement;
  // One record at a time: only the first row and the lines read from the rows are kept.
  csv::Reader reader(content);
  std::vector<std::string> first_row;
  const auto unreadable = [&](const AppError& why) {
    // A record that cannot be told from the next (a quote never closed) leaves every line after
    // it in doubt, so none of the file is offered.
    statement.transactions.clear();
    statement.unread_rows.clear();
    statement.columns_problem = why.message;
    return statement;
  };
  auto first = reader.next(first_row);
  if (!first) return unreadable(first.error());
  if (!*first) return statement;
  const std::string first_text = unicode::to_lower(csv::joined(first_row, ","));
  const bool heading = contains(first_text, "date") || contains(first_text, "amount") ||
                       contains(first_text, "description") || contains(first_text, "transaction");
  const CsvColumnMap map = columns_of(first_row);
  // A heading row without the columns a line needs makes every row unreadable for the same
  // reason: that reason is told once, not for each row.
  if (heading && (!map.date || (!map.amount && !map.withdrawal && !map.deposit))) {
    statement.columns_problem = fmt::format(
        "This file\u2019s heading row has no {} column. {} The heading row reads: {}.",
        map.date ? "amount" : "date", kExpectedColumns, first_row_text(first_row));
    return statement;
  }
  // Every record is found once before any line is given: a quote that never closes is known
  // before a line has left (a line handed on cannot be taken back), and whoever keeps the lines
  // makes room for them once, so the list is never copied as it grows.
  {
    csv::Reader counter(content);
    std::size_t records = 0;
    for (std::vector<std::string> cells;;) {
      auto more = counter.next(cells);
      if (!more) return unreadable(more.error());
      if (!*more) break;
      ++records;
    }
    sink.head(statement, records);
  }
  bool any_row = false;
  bool any_line = false;
  std::vector<std::string> cells;
  const auto take = [&](const std::vector<std::string>& row, std::size_t line) {
    auto outcome = read_row(row, map);
    if (const auto* read = std::get_if<ParsedTransaction>(&outcome))
      if (auto why = overlong_text(*read)) outcome = std::move(*why);
    if (auto* read = std::get_if<ParsedTransaction>(&outcome)) {
      sink.line(std::move(*read));
      any_line = true;
    } else if (auto* why = std::get_if<std::string>(&outcome)) {
      statement.unread_rows.push_back({static_cast<std::int32_t>(line), std::move(*why)});
    }
    any_row = any_row || !std::holds_alternative<std::monostate>(outcome);
  };
  if (!heading) take(first_row, reader.line());
  for (;;) {
    auto more = reader.next(cells);
    if (!more) return unreadable(more.error());
    if (!*more) break;
    take(cells, reader.line());
  }
  if (!heading && any_row && !any_line)
    statement.columns_problem = fmt::format(
        "No heading row was recognised, and no row could be read as a date, a description and "
        "an amount. {} The first row reads: {}.",
        kExpectedColumns, first_row_text(first_row));
  return statement;
}

}  // namespace velquorn::bank_import
