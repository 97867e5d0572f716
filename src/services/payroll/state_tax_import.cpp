/*
 * Turns the text or bytes of an outside file into a ParsedTaxTableFile, then turns that record's
 * rows into storable brackets. parse_tax_table_file picks a reader by file ending; each reader
 * begins with start_record and fills the same record, adding to its errors and warnings as it
 * goes. CSV and worksheet input are both reduced to rows of trimmed cells, stripped of leading
 * comment rows and passed through read_as, so they share the bracket and flat-rate readers. PDF
 * text has no cells, so it goes through pattern matching instead. brackets_to_store runs last, on
 * a finished record.
 */
#include "services/payroll/state_tax_import.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <re2/re2.h>

#include "common/ascii.h"
#include "common/base64.h"
#include "common/csv.h"
#include "common/number_text.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "readers/pdf_text.h"

namespace velquorn::state_tax_import {

namespace {

using models::StateTaxType;

// The size in this sentence is written out by hand, so it has to change together with
// kMaxFileBytes.
constexpr std::string_view kTooLarge = "The file is larger than 16 MiB.";

constexpr std::string_view kNoTaxTemplate =
    "# This state has no income tax\n"
    "type,value\n"
    "no_tax,true";
constexpr std::string_view kFlatRateTemplate =
    "# Flat rate tax table template\n"
    "# Fill in the values below\n"
    "type,value\n"
    "flat_rate,0.04\n"
    "standard_deduction,3360";
// Each base_tax is the tax due on all the income below min_income: 10000 * 0.02 = 200, then 200 +
// 30000 * 0.04 = 1400. The header has none of the words decide_csv_kind looks for, so it is the
// numeric cells of the rows that mark this text as bracketed.
constexpr std::string_view kBracketedTemplate =
    "# Bracketed tax table template\n"
    "# Add rows for each bracket\n"
    "filing_status,min_income,max_income,base_tax,rate\n"
    "single,0,10000,0,0.02\n"
    "single,10000,40000,200,0.04\n"
    "single,40000,,1400,0.05\n"
    "married_filing_jointly,0,20000,0,0.02\n"
    "married_filing_jointly,20000,80000,400,0.04\n"
    "married_filing_jointly,80000,,2800,0.05";
constexpr std::string_view kFederalPercentageTemplate =
    "# Federal percentage tax table\n"
    "# State tax is calculated as a percentage of federal tax\n"
    "type,value\n"
    "federal_percentage,0.20";

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// A file's rows, each its cells as common/csv reads a record (trimmed).
using Rows = std::span<const std::vector<std::string>>;

// The whole text has to be one plain decimal. Trailing characters, an exponent, a comma, a dollar
// sign or a leading space all give none, so callers strip such characters first or use the failure
// to tell words from numbers.
std::optional<double> read_decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  double v = 0;
  const auto* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v, std::chars_format::fixed);
  if (ec != std::errc{} || p != end) return std::nullopt;
  return v;
}

// Digits are kept whatever allowed_extra holds, so an empty allowed_extra means digits only:
// "12,500" becomes "12500". A text with no digits can come back empty, which read_decimal then
// answers with none.
std::string keep_chars(std::string_view text, std::string_view allowed_extra) {
  std::string out;
  for (char c : text)
    if ((c >= '0' && c <= '9') || allowed_extra.find(c) != std::string_view::npos) out += c;
  return out;
}

// Comment lines at the top (the templates' own) are passed over; the first other line is the
// header.
Rows past_comments(Rows rows) {
  // front() needs every row to have at least one cell.
  std::size_t i = 0;
  while (i < rows.size() && rows[i].front().starts_with('#')) ++i;
  // The result is a view into the caller's rows, which must outlive it; it is empty when every row
  // is a comment.
  return rows.subspan(i);
}

// The row's text as the file wrote it, for the words that tell a table's kind.
std::string lowered_text(const std::vector<std::string>& row) { return unicode::to_lower(csv::joined(row, ",")); }

// Needs at least one row, which parse_csv_text checks beforehand. Words in the header decide
// first, and "flat" with "rate" wins over the bracket words.
StateTaxType decide_csv_kind(Rows rows) {
  const std::string first = lowered_text(rows.front());
  if (contains(first, "flat") && contains(first, "rate")) return StateTaxType::FlatRate;
  if (contains(first, "bracket") || contains(first, "threshold") || contains(first, "over"))
    return StateTaxType::Bracketed;
  // When the header says nothing, up to five rows below it are sampled. A row with more than two
  // amounts means brackets: "single,0,10000,0,0.02" has four, while a "name,value" row has two
  // cells and can't reach three.
  for (std::size_t i = 1; i < rows.size() && i <= 5; ++i) {
    int numbers = 0;
    for (const auto& field : rows[i])
      if (number_text::parse_amount_text(field)) ++numbers;
    if (numbers > 2) return StateTaxType::Bracketed;
  }
  return StateTaxType::FlatRate;
}

// Sets the type before reading, so the record carries its kind even when the reader stops with an
// error. The first of the lines is taken as the header by both readers.
void read_as(StateTaxType kind, Rows lines, ParsedTaxTableFile& file) {
  file.tax_type = kind;
  if (kind == StateTaxType::Bracketed) read_bracket_rows(lines, file);
  else read_flat_rate(lines, file);
}

// An exponent ("1e308", "4E-2") or a word for no number ("NaN", "Infinity").
bool written_beyond_digits(std::string_view text) {
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::string lower = unicode::to_lower(text);
  if (contains(lower, "nan") || contains(lower, "inf")) return true;
  // Starts at 1 and stops one short of the end because an exponent needs a digit before the "e"
  // and something after it. Ordinary words such as "percent" don't count, since their "e" follows
  // a letter.
  for (std::size_t i = 1; i + 1 < lower.size(); ++i) {
    if (lower[i] != 'e' || !is_digit(lower[i - 1])) continue;
    // Steps over a sign, so in "4e-2" the digit tested is the 2. For a text ending in "4e-" this
    // index equals the size, hence the bounds check that follows.
    const std::size_t next = lower[i + 1] == '+' || lower[i + 1] == '-' ? i + 2 : i + 1;
    if (next < lower.size() && is_digit(lower[next])) return true;
  }
  return false;
}

// A rate as a table keeps it: a share of the wage from 0 to 1.
bool usable_rate(std::optional<double> rate) { return rate && *rate >= 0 && *rate <= 1; }

// A rate cell that holds a number, but none a table can use: one out of range, or one written so
// that its digits alone would mean another (an exponent), or no number at all (NaN). A word there
// ("n/a", "true") is no rate and is passed over as before.
bool unusable_number(std::string_view cell);

// A rate cell that holds something, but no rate a table can use: the table would otherwise be kept
// without it, and payroll would withhold nothing for the state without a word.
std::string unusable_rate(std::string_view where, std::string_view cell) {
  return fmt::format("{} \"{}\" is not a rate from 0 to 1 (0% to 100%), so the table was not read.",
                     where, unicode::echoed(cell));
}

// Reads the number made of a group's digits; nothing readable gives none.
std::optional<double> digits_value(std::string_view group) {
  // Commas vanish here, so a captured "3,360" is read as 3360; a group made of commas alone gives
  // none.
  return read_decimal(keep_chars(group, ""));
}

// The first group of every match of each pattern, over the whole text from left to right, one
// pattern after the other.
template <std::size_t N, class Take>
void each_first_group(const std::array<RE2, N>& patterns, std::string_view text, Take take) {
  // Results come grouped by pattern, not by place in the text: a match of the first pattern is
  // handed over before any match of the second, even if it stands later. Callers that take the
  // front value rely on this, so the order of the patterns is their priority.
  for (const auto& pattern : patterns) {
    // Each pattern starts again from the beginning of the text, so one number can be taken by
    // several patterns. FindAndConsume moves this view past each match; a pattern able to match
    // nothing would not advance and the loop would not end.
    re2::StringPiece input(text.data(), text.size());
    std::string group;
    while (RE2::FindAndConsume(&input, pattern, &group)) take(group);
  }
}

}  // namespace

std::string_view select_tax_table_template(StateTaxType kind) {
  switch (kind) {
    case StateTaxType::NoTax: return kNoTaxTemplate;
    case StateTaxType::Bracketed: return kBracketedTemplate;
    case StateTaxType::FederalPercentage: return kFederalPercentageTemplate;
    case StateTaxType::FlatRate: break;
  }
  // FlatRate leaves the switch to arrive here, as would a value outside the four cases.
  return kFlatRateTemplate;
}

// The state code is upper-cased here, so the readers that start from this record need not do it
// themselves.
ParsedTaxTableFile start_record(std::string_view state_code, std::int32_t tax_year) {
  ParsedTaxTableFile file;
  file.state_code = ascii::to_upper(state_code);
  file.tax_year = tax_year;
  return file;
}

// Accepts a share or a percentage and answers a share: "0.04" stays 0.04, "4.95%" becomes 4.95 and
// then 0.0495. It doesn't cap the result, so "150" gives 1.5; the upper limit is checked by
// usable_rate.
std::optional<double> parse_rate_value(std::string_view text) {
  // Only digits and the point are kept, so an exponent ("1e308") or a word ("NaN") that a
  // spreadsheet wrote would leave digits that mean another number: such a text is no rate.
  if (written_beyond_digits(text)) return std::nullopt;
  // Text without digits leaves nothing to read and gives none, as does a second point: "1.2.3" is
  // refused by read_decimal.
  auto v = read_decimal(keep_chars(text, "."));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return *v > 1 ? *v / 100 : *v;
}

namespace {

// "150" parses to 1.5 and is unusable; "4E-2" doesn't parse but is recognised as an exponent, so
// it is unusable too; "n/a" and an empty cell are merely absent. It is defined here because it
// needs parse_rate_value.
bool unusable_number(std::string_view cell) {
  const auto rate = parse_rate_value(cell);
  return rate ? !usable_rate(rate) : written_beyond_digits(cell);
}

}  // namespace

// Columns are located by words in the header, so their order in the file is free. A column that
// isn't found leaves its value unset in every row.
void read_bracket_rows(std::span<const std::vector<std::string>> lines, ParsedTaxTableFile& file) {
  if (!lines.empty()) {
    std::vector<std::string> header = lines.front();
    for (auto& h : header) h = unicode::to_lower(h);
    // The leftmost header cell containing any of the words wins, and a word may match inside a
    // longer one. With the headings "Over" and "But not over", the minimum lands on the first and
    // the maximum on the second, because "over" alone is not among the maximum's words.
    const auto find_column = [&](std::initializer_list<std::string_view> words) {
      for (std::size_t i = 0; i < header.size(); ++i)
        for (auto w : words)
          if (contains(header[i], w)) return std::optional<std::size_t>(i);
      return std::optional<std::size_t>();
    };
    const auto status = find_column({"status", "filing"});
    const auto minimum = find_column({"min", "over", "from"});
    const auto maximum = find_column({"max", "but not", "to"});
    const auto base = find_column({"base", "plus"});
    const auto rate = find_column({"rate", "%", "percent"});
    for (std::size_t l = 1; l < lines.size(); ++l) {
      if (csv::blank(lines[l])) continue;
      const auto& fields = lines[l];
      const auto field = [&](std::optional<std::size_t> column) -> const std::string* {
        // A null pointer stands both for a column the header lacks and for a row too short to
        // reach it, so ragged rows are read without going past their end.
        return column && *column < fields.size() ? &fields[*column] : nullptr;
      };
      ParsedTaxTableRow row;
      if (const auto* f = field(status)) row.filing_status = *f;
      if (const auto* f = field(minimum)) row.min_income = number_text::parse_amount_text(*f);
      if (const auto* f = field(maximum)) row.max_income = number_text::parse_amount_text(*f);
      if (const auto* f = field(base)) row.base_tax = number_text::parse_amount_text(*f);
      if (const auto* f = field(rate)) {
        row.rate = parse_rate_value(*f);
        // One unusable rate ends the reading. Rows already collected stay in the record, but the
        // error added here keeps the record from being imported.
        if (unusable_number(*f)) {
          file.errors.push_back(unusable_rate(fmt::format("The rate on line {}", l + 1), *f));
          return;
        }
      }
      // A row with neither a minimum nor a rate, such as a footnote, is dropped. One with only a
      // minimum is kept here and skipped later by brackets_to_store.
      if (row.min_income || row.rate) file.rows.push_back(std::move(row));
    }
  }
  // Also reached when there is no header at all. It is a warning, so by itself it does not block
  // the import.
  if (file.rows.empty()) file.warnings.emplace_back("No bracket rows found in CSV");
}

// Looks at the values in the rows below the header, not at column names, so the rate may stand in
// any cell.
void read_flat_rate(std::span<const std::vector<std::string>> lines, ParsedTaxTableFile& file) {
  for (std::size_t l = 1; l < lines.size(); ++l) {
    bool gave_rate = false;
    const auto& fields = lines[l];
    // A line that names the rate ("flat_rate,0.04") must give one.
    if (fields.size() >= 2 && contains(unicode::to_lower(fields.front()), "rate") &&
        unusable_number(fields[1])) {
      file.errors.push_back(unusable_rate("The flat rate", fields[1]));
      return;
    }
    for (const auto& field : fields) {
      // Requires a percent sign or a plain decimal before parse_rate_value sees the cell, because
      // that function keeps any digits it finds: a label such as "2026 table" would otherwise be
      // read as the number 2026.
      if (!contains(field, "%") && !read_decimal(field)) continue;
      const auto value = parse_rate_value(field);
      if (!value) continue;
      // The size of the value separates a rate from a deduction. "3360" comes back from
      // parse_rate_value as 33.6, which is not below 1, so the cell is read again as an amount and
      // gives 3360. The first deduction found is kept.
      if (*value < 1) {
        file.flat_rate = *value;
        gave_rate = true;
      } else if (!file.standard_deduction) {
        file.standard_deduction = number_text::parse_amount_text(field);
      }
    }
    if (gave_rate) break;
  }
  // A missing rate is an error here, unlike the bracket reader's warning, so a flat-rate CSV or
  // worksheet without one can't be imported.
  if (!file.flat_rate) file.errors.emplace_back("Could not detect flat rate from CSV");
}

ParsedTaxTableFile parse_csv_text(std::string_view content, std::string_view state_code,
                                  std::int32_t tax_year) {
  ParsedTaxTableFile file = start_record(state_code, tax_year);
  if (content.size() > kMaxFileBytes) {
    file.errors.emplace_back(kTooLarge);
    return file;
  }
  // A table is a few dozen rows: they are held together, each as its cells.
  std::vector<std::vector<std::string>> all;
  csv::Reader reader(content);
  // Each call to next answers an error, false at the end, or true with a record in cells. The
  // cells are moved into the list, so nothing may rely on their content until next fills them
  // again.
  for (std::vector<std::string> cells;;) {
    auto more = reader.next(cells);
    if (!more) {
      file.errors.push_back(more.error().message);
      return file;
    }
    if (!*more) break;
    all.push_back(std::move(cells));
  }
  // These lines are a view into the list above, which must stay alive and unchanged until read_as
  // is done.
  const auto lines = past_comments(all);
  if (lines.empty()) {
    file.errors.emplace_back("Empty file");
    return file;
  }
  read_as(decide_csv_kind(lines), lines, file);
  return file;
}

Result<std::string> decode_base64_text(std::string_view text) {
  return base64::decode_forgiving(text, kMaxFileBytes);
}

Result<ParsedTaxTableFile> parse_tax_table_file(std::string_view content,
                                                std::string_view filename,
                                                std::string_view state_code,
                                                std::int32_t tax_year) {
  // Lower-cased so that "TABLE.CSV" is recognised as well. Only the ending of the name decides;
  // the content is not examined to choose a reader.
  const std::string name = unicode::to_lower(filename);
  if (name.ends_with(".csv")) return parse_csv_text(content, state_code, tax_year);
  const bool sheet = name.ends_with(".xlsx") || name.ends_with(".xls") || name.ends_with(".ods");
  // Unsupported names are turned away before any decoding. CSV has already returned above, since
  // its content is plain text and must not go through base64.
  if (!sheet && !name.ends_with(".pdf")) return fail(AppError::other(std::string(kUnsupportedFormat)));
  auto bytes = decode_base64_text(content);
  if (!bytes) return fail(AppError::other("Invalid file data: " + bytes.error().message));
  if (sheet) return parse_tax_table_spreadsheet(*bytes, state_code, tax_year);
  return extract_tax_table_from_pdf(*bytes, state_code, tax_year);
}

// --- the store step's brackets ------------------------------------------------------------------

namespace {

// The married tests come first because a label can name several statuses: "Single or married
// filing separately" becomes married_filing_separately, not single. A label that fits none is kept
// in lower case with underscores, so "Qualifying Widow" becomes "qualifying_widow".
std::string map_filing_status(std::string_view text) {
  const std::string s = unicode::to_lower(text);
  if (contains(s, "married") && contains(s, "joint")) return "married_filing_jointly";
  if (contains(s, "married") && contains(s, "separate")) return "married_filing_separately";
  if (contains(s, "head")) return "head_of_household";
  if (contains(s, "single")) return "single";
  std::string out = s;
  for (char& c : out)
    if (c == ' ') c = '_';
  return out;
}

}  // namespace

// For the bracketed template this gives single thresholds 0, 10000 and 40000 numbered 1 to 3, then
// the married ones numbered from 1 again. max_income is not carried into the bracket.
std::vector<models::StateTaxBracket> brackets_to_store(const ParsedTaxTableFile& parsed) {
  std::vector<models::StateTaxBracket> brackets;
  std::string status = "single";
  std::int32_t order = 0;
  for (const auto& row : parsed.rows) {
    if (row.filing_status && !row.filing_status->empty()) {
      std::string mapped = map_filing_status(*row.filing_status);
      // Compares the mapped names, so "Single" followed by "single" continues the numbering
      // instead of restarting it.
      if (mapped != status) order = 0;
      status = std::move(mapped);
    }
    // The status was updated above, so a row without a rate still sets it for the rows that
    // follow, but it uses up no order number.
    if (!row.rate) continue;
    models::StateTaxBracket b;
    b.filing_status = status;
    b.threshold = row.min_income.value_or(0);
    b.rate = *row.rate;
    b.base_tax = row.base_tax.value_or(0);
    b.bracket_order = ++order;
    brackets.push_back(std::move(b));
  }
  return brackets;
}

// --- spreadsheets -------------------------------------------------------------------------------

std::string cell_text(const spreadsheet::Cell& cell) {
  using spreadsheet::CellKind;
  // The text made here is parsed again by the same functions that read CSV cells, so each kind has
  // to be written in a form they understand. Dates and error cells become empty text, just like
  // blank cells.
  switch (cell.kind) {
    case CellKind::Integer: return std::to_string(cell.integer);
    case CellKind::Float: {
      // The shortest decimal that reads back as the same value, never with an exponent.
      std::array<char, 400> buffer;
      // Named, not dropped: an empty cell would be passed over as if nothing were written there.
      if (std::isnan(cell.number)) return "NaN";
      if (std::isinf(cell.number)) return cell.number > 0 ? "Infinity" : "-Infinity";
      // Fixed notation matters because parse_rate_value refuses exponents: a small rate such as
      // 0.00001 might otherwise be written "1e-05" and be rejected. The longest such text of a
      // double is under 330 characters, so the buffer has room.
      auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), cell.number,
                                     std::chars_format::fixed);
      if (ec != std::errc{}) return {};
      return std::string(buffer.data(), end);
    }
    case CellKind::Text: return cell.text;
    case CellKind::Boolean: return cell.boolean ? "true" : "false";
    case CellKind::DateTime:
    case CellKind::Error:
    case CellKind::Empty: break;
  }
  return {};
}

// Cuts the sheet's single run of cells into rows of equal width and passes them on as CSV rows
// are.
void read_worksheet_rows(const spreadsheet::CellRange& range, ParsedTaxTableFile& file) {
  if (range.cells.empty()) {
    file.errors.emplace_back("Empty worksheet");
    return;
  }
  // Used as divisor and as loop step below, so it must not be zero when the range has cells.
  const std::size_t width = range.width();
  // The cells are taken as they are, so a cell holding a comma stays one field.
  std::vector<std::vector<std::string>> all;
  all.reserve(range.cells.size() / width);
  for (std::size_t at = 0; at < range.cells.size(); at += width) {
    auto& row = all.emplace_back();
    row.reserve(width);
    for (std::size_t c = 0; c < width; ++c) row.push_back(std::string(unicode::trim_white_space(cell_text(range.cells[at + c]))));
  }
  const auto lines = past_comments(all);
  // Here the row count decides, not decide_csv_kind. A header with up to two rows is flat-rate, as
  // the flat template is; four or more rows are brackets unless the header says "flat". Having no
  // lines left also counts as flat, and read_flat_rate then reports the missing rate.
  const bool flat = lines.size() < 4 || (!lines.empty() && contains(lowered_text(lines.front()), "flat"));
  read_as(flat ? StateTaxType::FlatRate : StateTaxType::Bracketed, lines, file);
}

ParsedTaxTableFile parse_tax_table_spreadsheet(std::string_view bytes, std::string_view state_code,
                                               std::int32_t tax_year) {
  ParsedTaxTableFile file = start_record(state_code, tax_year);
  auto range = spreadsheet::read_first_sheet(bytes);
  if (!range) {
    // The reader's own message is passed on only when it is marked as explained; otherwise the
    // general sentence takes its place.
    file.errors.push_back(range.error().explained ? range.error().message
                                                  : std::string(kCannotOpenWorkbook));
    return file;
  }
  read_worksheet_rows(*range, file);
  return file;
}

// --- PDF ----------------------------------------------------------------------------------------

void read_pdf_text(std::string_view raw, ParsedTaxTableFile& file) {
  file.warnings.push_back(
      fmt::format("Extracted {} characters from PDF", unicode::code_point_count(raw)));
  // The words and patterns below are written in lower case and match case-sensitively, so they
  // must run on this copy.
  const std::string text = unicode::to_lower(raw);
  // A plain mention of "rate" counts as flat only if "bracket" appears nowhere, but "flat rate",
  // "flat tax" or "single rate" decides for flat even beside it.
  const bool flat = contains(text, "flat rate") || contains(text, "flat tax") ||
                    contains(text, "single rate") ||
                    (contains(text, "rate") && !contains(text, "bracket"));

  // Static, so the patterns are compiled once, on the first call. Numbers with a percent sign come
  // first and therefore win over those merely following the word "rate".
  static const std::array<RE2, 4> kRatePatterns = {
      RE2(R"((\d+\.?\d*)\s*%)"), RE2(R"((\d+\.?\d*)\s*percent)"),
      RE2(R"(rate\s*[:\s]+(\d+\.?\d*))"), RE2(R"(withholding\s+rate\s*[:\s]+(\d+\.?\d*))")};
  std::vector<double> rates;
  each_first_group(kRatePatterns, text, [&](const std::string& group) {
    auto v = read_decimal(group);
    if (!v) return;
    const double rate = *v > 1 ? *v / 100 : *v;
    // Keeps shares from 0.1% to 15%. This drops stray numbers: "rate 2026" would give 20.26, and
    // "100%" gives 1.
    if (rate >= 0.001 && rate <= 0.15) rates.push_back(rate);
  });

  // The longer phrase is tried first, so a standard deduction wins over another deduction that
  // stands earlier in the text. The second pattern finds the same amount again, which does no harm
  // as only the front value is used.
  static const std::array<RE2, 2> kDeductionPatterns = {
      RE2(R"(standard\s+deduction[:\s]+\$?([\d,]+))"), RE2(R"(deduction[:\s]+\$?([\d,]+))")};
  std::vector<double> deductions;
  each_first_group(kDeductionPatterns, text, [&](const std::string& group) {
    auto v = digits_value(group);
    if (v && *v >= 100 && *v <= 50000) deductions.push_back(*v);
  });

  static const RE2 kRange(R"(\$?([\d,]+)\s*(?:to|and|but not over|-)\s*\$?([\d,]+))");
  std::vector<std::pair<double, double>> ranges;
  {
    re2::StringPiece input(text);
    std::string low_text, high_text;
    while (RE2::FindAndConsume(&input, kRange, &low_text, &high_text)) {
      auto low = digits_value(low_text);
      auto high = digits_value(high_text);
      // "$10,000 to $40,000" is kept as 10000 and 40000. A pair that doesn't rise is dropped, so a
      // year span such as "2025-26" is not taken for a bracket.
      if (low && high && *low < 1000000 && *low < *high) ranges.emplace_back(*low, *high);
    }
  }

  // Without any range there is nothing to build brackets from, so the text is treated as flat-rate
  // even when the words did not say so.
  if (flat || ranges.empty()) {
    file.tax_type = StateTaxType::FlatRate;
    if (!rates.empty()) {
      file.flat_rate = rates.front();
      file.warnings.push_back(fmt::format("Detected flat rate: {:.2f}%", rates.front() * 100));
    } else {
      // Only a warning, where read_flat_rate adds an error for the same lack.
      file.warnings.emplace_back("Could not detect tax rate from PDF");
    }
    if (!deductions.empty()) {
      file.standard_deduction = deductions.front();
      file.warnings.push_back(fmt::format("Detected standard deduction: ${:.0f}", deductions.front()));
    }
  } else {
    file.tax_type = StateTaxType::Bracketed;
    file.warnings.push_back(fmt::format("Detected {} potential tax brackets", ranges.size()));
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      ParsedTaxTableRow row;
      row.filing_status = "single";
      row.min_income = ranges[i].first;
      row.max_income = ranges[i].second;
      // Rates are matched to ranges purely by position in the two lists. With three ranges and two
      // rates the third row has no rate, and brackets_to_store leaves it out. No base tax is read
      // from a PDF, so it is stored as 0.
      if (i < rates.size()) row.rate = rates[i];
      file.rows.push_back(std::move(row));
    }
  }
  if (file.flat_rate || !file.rows.empty())
    file.warnings.emplace_back(
        "PDF extraction is approximate. Please verify the extracted values before importing.");
  else
    file.warnings.emplace_back(
        "Could not automatically extract tax table data. Please review the PDF manually and use "
        "CSV import or manual entry.");
}

// The size is checked before extraction, and text that is blank after trimming ends in an error,
// so read_pdf_text gets only text with something in it from here.
ParsedTaxTableFile extract_tax_table_from_pdf(std::string_view bytes, std::string_view state_code,
                                              std::int32_t tax_year) {
  ParsedTaxTableFile file = start_record(state_code, tax_year);
  if (bytes.size() > kMaxFileBytes) {
    file.errors.emplace_back(kTooLarge);
    return file;
  }
  auto text = pdf_text::extract(bytes);
  if (!text) {
    file.errors.push_back(fmt::format("Could not extract text from PDF: {}", text.error()));
    return file;
  }
  if (unicode::trim_white_space(*text).empty()) {
    file.errors.emplace_back("PDF appears to be empty or contains only images (OCR not supported)");
    return file;
  }
  read_pdf_text(*text, file);
  return file;
}

}  // namespace velquorn::state_tax_import
