// The CSV statement reader. Banks name and order their columns in many ways, so the roles are
// guessed from the heading row; rows without a usable date or amount are left out silently.
#include <re2/re2.h>

#include "common/text.h"
#include "services/banking/bank_import.h"

namespace velquorn::bank_import {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The lines of the content: split at each line feed, a carriage return just before it dropped
// with it, and no empty last line after a final line feed.
std::vector<std::string_view> split_lines(std::string_view content) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t end = content.find('\n', pos);
    const bool last = end == std::string_view::npos;
    if (last) end = content.size();
    std::string_view line = content.substr(pos, end - pos);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    pos = last ? content.size() : end + 1;
  }
  return lines;
}

// A data row's cells: a double quote switches quoting on or off and is dropped, a comma outside
// quotes ends a cell. So a doubled quote inside a quoted cell vanishes.
std::vector<std::string> split_row(std::string_view row) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (const char c : row) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      cells.emplace_back(unicode::trim_white_space(cell));
      cell.clear();
    } else {
      cell += c;
    }
  }
  cells.emplace_back(unicode::trim_white_space(cell));
  return cells;
}

std::string_view strip_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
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

std::optional<ParsedTransaction> read_row(std::string_view row, const CsvColumnMap& map) {
  if (unicode::trim_white_space(row).empty()) return std::nullopt;
  const auto cells = split_row(row);
  if (cells.size() < 2) return std::nullopt;
  const std::string* date_cell = cell_at(cells, map.date);
  if (!date_cell) return std::nullopt;
  ParsedTransaction line;
  line.date = csv_date(*date_cell);
  if (line.date.empty()) return std::nullopt;

  if (map.amount) {
    const std::string* cell = cell_at(cells, map.amount);
    if (!cell) return std::nullopt;
    line.amount = parse_statement_amount(*cell);
    if (line.amount == 0) return std::nullopt;
  } else {
    const std::string* w = cell_at(cells, map.withdrawal);
    const std::string* d = cell_at(cells, map.deposit);
    const double withdrawal = w ? parse_statement_amount(*w) : 0.0;
    const double deposit = d ? parse_statement_amount(*d) : 0.0;
    if (deposit > 0)
      line.amount = deposit;
    else if (withdrawal > 0)
      line.amount = -withdrawal;
    else
      return std::nullopt;
  }

  const std::string* description = cell_at(cells, map.description);
  line.description = description ? *description : "Unknown";
  line.memo = optional_cell(cells, map.memo);
  line.check_number = optional_cell(cells, map.check_number);
  line.transaction_type = optional_cell(cells, map.transaction_type);
  return line;
}

}  // namespace

CsvColumnMap detect_csv_columns(std::string_view heading) {
  CsvColumnMap map;
  std::size_t position = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = heading.find(',', start);
    const std::string_view raw =
        heading.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::string lower = unicode::to_lower(raw);
    const std::string_view name = strip_quotes(unicode::trim_white_space(lower));
    if (auto role = role_of(name)) map.*role = position;  // the rightmost of a role wins
    if (comma == std::string_view::npos) break;
    start = comma + 1;
    ++position;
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

double parse_statement_amount(std::string_view text) {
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
    return inner ? -*inner : 0.0;
  }
  return parse_decimal(value).value_or(0.0);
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

ParsedStatement parse_csv_statement(std::string_view content) {
  ParsedStatement statement;
  const auto lines = split_lines(content);
  if (lines.empty()) return statement;
  const std::string first = unicode::to_lower(lines.front());
  const bool heading = contains(first, "date") || contains(first, "amount") ||
                       contains(first, "description") || contains(first, "transaction");
  const CsvColumnMap map = detect_csv_columns(lines.front());
  for (std::size_t i = heading ? 1 : 0; i < lines.size(); ++i)
    if (auto line = read_row(lines[i], map)) statement.transactions.push_back(std::move(*line));
  return statement;
}

}  // namespace velquorn::bank_import
