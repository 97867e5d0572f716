// The choice of reader, the OFX/QFX reader and the decimal numbers both readers share.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "common/dates.h"
#include "common/text.h"
#include "common/text_limits.h"
#include "services/banking/bank_import.h"

namespace velquorn::bank_import {

namespace {

// The leaf tags given closing tags, in the order they are repaired.
constexpr std::array<std::string_view, 18> kLeafTags = {
    "TRNTYPE", "DTPOSTED", "DTUSER", "DTAVAIL", "TRNAMT", "FITID",   "CHECKNUM", "NAME",  "MEMO",
    "ACCTID",  "ACCTTYPE", "BANKID", "ORG",     "FID",    "DTSTART", "DTEND",    "BALAMT", "DTASOF"};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::string open_tag(std::string_view name) { return "<" + std::string(name) + ">"; }
std::string close_tag(std::string_view name) { return "</" + std::string(name) + ">"; }

// The leaf tag whose name follows the "<" (or "</") at `name_start`, if any.
std::optional<std::size_t> leaf_tag_at(std::string_view text, std::size_t name_start) {
  for (std::size_t i = 0; i < kLeafTags.size(); ++i) {
    const std::string_view name = kLeafTags[i];
    if (text.compare(name_start, name.size(), name) == 0 &&
        name_start + name.size() < text.size() && text[name_start + name.size()] == '>')
      return i;
  }
  return std::nullopt;
}

}  // namespace

namespace {
bool reads_as_ofx(std::string_view content, std::string_view filename) {
  const std::string name = unicode::to_lower(filename);
  if (name.ends_with(".ofx") || name.ends_with(".qfx")) return true;
  if (content.find("<OFX>") != std::string_view::npos || content.find("<ofx>") != std::string_view::npos)
    return true;
  return !name.ends_with(".csv") && (content.find("OFXHEADER") != std::string_view::npos ||
                                     content.find("<OFX") != std::string_view::npos);
}

// The lines kept in the statement itself, room made once for as many as were counted.
class KeptLines final : public StatementSink {
 public:
  explicit KeptLines(std::vector<ParsedTransaction>& lines) : lines_(lines) {}
  void head(const ParsedStatement&, std::size_t expected_lines) override { lines_.reserve(expected_lines); }
  void line(ParsedTransaction&& line) override { lines_.push_back(std::move(line)); }

 private:
  std::vector<ParsedTransaction>& lines_;
};

template <class Read>
ParsedStatement kept(Read read) {
  std::vector<ParsedTransaction> lines;
  KeptLines sink(lines);
  ParsedStatement statement = read(sink);
  statement.transactions = std::move(lines);
  return statement;
}
}  // namespace

ParsedStatement parse_bank_statement(std::string_view content, std::string_view filename, StatementSink& sink) {
  return reads_as_ofx(content, filename) ? parse_ofx(content, sink) : parse_csv_statement(content, sink);
}

ParsedStatement parse_bank_statement(std::string_view content, std::string_view filename) {
  return kept([&](StatementSink& sink) { return parse_bank_statement(content, filename, sink); });
}

ParsedStatement parse_ofx(std::string_view content) {
  return kept([&](StatementSink& sink) { return parse_ofx(content, sink); });
}

ParsedStatement parse_csv_statement(std::string_view content) {
  return kept([&](StatementSink& sink) { return parse_csv_statement(content, sink); });
}

std::optional<std::string> overlong_text(const ParsedTransaction& line) {
  const auto opt = [](const std::optional<std::string>& t) { return t ? &*t : nullptr; };
  // Keyed as the import's fields are, so the bound is the one the import applies.
  const std::pair<std::string_view, const std::string*> texts[] = {
      {"transaction_id", opt(line.transaction_id)},     {"date", &line.date},
      {"description", &line.description},               {"transaction_type", opt(line.transaction_type)},
      {"check_number", opt(line.check_number)},         {"memo", opt(line.memo)}};
  for (const auto& [key, text] : texts) {
    const std::size_t most = text_limits::bound_by_key(key);
    if (!text || most == 0 || text_limits::within(*text, most)) continue;
    std::string words(key);
    std::replace(words.begin(), words.end(), '_', ' ');
    return fmt::format("the {} is longer than {} characters", words, most);
  }
  return std::nullopt;
}

// Repairing the tags one after another, each over the text the others left, gives the same text
// as this single pass: a closing tag is only ever inserted where a value ends, just before a "<",
// a line break or the end, so it never splits another tag, never shortens another value and never
// makes a tag of another name appear. One pass over the tags finds which names are opened and
// never closed; a second copies the text and closes their values.
std::string repair_ofx_closing_tags(std::string_view content) {
  std::array<bool, kLeafTags.size()> opened{}, closed{};
  for (std::size_t at = content.find('<'); at != std::string_view::npos;
       at = content.find('<', at + 1)) {
    const bool closing = at + 1 < content.size() && content[at + 1] == '/';
    if (auto tag = leaf_tag_at(content, at + 1 + (closing ? 1 : 0)))
      (closing ? closed : opened)[*tag] = true;
  }
  std::array<bool, kLeafTags.size()> repair{};
  bool any = false;
  for (std::size_t i = 0; i < kLeafTags.size(); ++i) {
    repair[i] = opened[i] && !closed[i];
    any = any || repair[i];
  }
  if (!any) return std::string(content);

  std::string out;
  out.reserve(content.size() + content.size() / 4);
  std::size_t copied = 0;
  for (std::size_t at = content.find('<'); at != std::string_view::npos;) {
    const auto tag = leaf_tag_at(content, at + 1);
    if (!tag || !repair[*tag]) {
      at = content.find('<', at + 1);
      continue;
    }
    const std::size_t value_start = at + kLeafTags[*tag].size() + 2;
    std::size_t value_end = content.find_first_of("<\n\r", value_start);
    if (value_end == std::string_view::npos) value_end = content.size();
    out.append(content, copied, value_end - copied);
    out += close_tag(kLeafTags[*tag]);
    copied = value_end;
    at = content.find('<', value_end);
  }
  out.append(content, copied, std::string_view::npos);
  return out;
}

std::optional<std::string> ofx_tag_value(std::string_view text, std::string_view tag) {
  const std::string open = open_tag(tag);
  const std::size_t at = text.find(open);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + open.size();
  const std::size_t end = text.find(close_tag(tag), start);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view value = unicode::trim_white_space(text.substr(start, end - start));
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

std::string ofx_date(std::string_view value) {
  std::string digits;
  for (const char c : value) {
    if (is_ascii_digit(c)) digits += c;
    if (digits.size() == 8) break;
  }
  if (digits.size() < 8) return std::string(value);
  return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
}

std::optional<double> parse_decimal(std::string_view text) {
  // The shape is checked by hand: from_chars would also take "inf", "nan" and hexadecimal.
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t number_start = i;
  std::size_t digits = 0;
  while (i < n && is_ascii_digit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && is_ascii_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < n && is_ascii_digit(text[i])) ++i;
    if (i == exponent_start) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data() + number_start, text.data() + n, value);
  if (ec != std::errc() || end != text.data() + n || !std::isfinite(value)) return std::nullopt;
  return text.front() == '-' ? -value : value;
}

ParsedStatement parse_ofx(std::string_view content, StatementSink& sink) {
  const std::string text = repair_ofx_closing_tags(content);
  ParsedStatement statement;
  statement.account_id = ofx_tag_value(text, "ACCTID");
  statement.account_type = ofx_tag_value(text, "ACCTTYPE");
  statement.institution_name = ofx_tag_value(text, "ORG");
  if (auto d = ofx_tag_value(text, "DTSTART")) statement.start_date = ofx_date(*d);
  if (auto d = ofx_tag_value(text, "DTEND")) statement.end_date = ofx_date(*d);

  static constexpr std::string_view kOpen = "<STMTTRN>";
  static constexpr std::string_view kClose = "</STMTTRN>";
  const std::string_view all(text);
  {
    std::size_t blocks = 0;
    for (auto at = all.find(kOpen); at != std::string_view::npos; at = all.find(kOpen, at + kOpen.size())) ++blocks;
    sink.head(statement, blocks);
  }
  std::size_t pos = 0;
  // The repair adds no line breaks, so a place in the repaired text has the file's line number.
  std::size_t counted_to = 0;
  std::int32_t line_number = 1;
  for (;;) {
    const std::size_t start = all.find(kOpen, pos);
    if (start == std::string_view::npos) break;
    const std::size_t close = all.find(kClose, start + kOpen.size());
    if (close == std::string_view::npos) break;  // an unclosed last block is dropped
    const std::size_t end = close + kClose.size();
    const std::string_view block = all.substr(start, end - start);
    pos = end;
    line_number += static_cast<std::int32_t>(
        std::count(all.begin() + static_cast<std::ptrdiff_t>(counted_to),
                   all.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
    counted_to = start;
    const auto unread = [&](std::string reason) {
      statement.unread_rows.push_back({line_number, std::move(reason)});
    };

    auto posted = ofx_tag_value(block, "DTPOSTED");
    auto amount = ofx_tag_value(block, "TRNAMT");
    if (!posted) {
      unread("the line has no posting date (DTPOSTED)");
      continue;
    }
    if (!amount) {
      unread("the line has no amount (TRNAMT)");
      continue;
    }
    ParsedTransaction line;
    line.transaction_id = ofx_tag_value(block, "FITID");
    line.date = ofx_date(*posted);
    if (!dates::is_valid(line.date)) {
      unread(fmt::format("the posting date \u201c{}\u201d is not a date",
                         unicode::clip_for_message(*posted, 40)));
      continue;
    }
    // The file's own sign: OFX writes money out as negative, whatever TRNTYPE says.
    const auto value = parse_decimal(*amount);
    if (!value) {
      unread(fmt::format("the amount \u201c{}\u201d is not a number",
                         unicode::clip_for_message(*amount, 40)));
      continue;
    }
    line.amount = *value;
    line.memo = ofx_tag_value(block, "MEMO");
    auto name = ofx_tag_value(block, "NAME");
    line.description = name ? *name : line.memo ? *line.memo : "Unknown";
    line.check_number = ofx_tag_value(block, "CHECKNUM");
    line.transaction_type = ofx_tag_value(block, "TRNTYPE");
    if (auto why = overlong_text(line)) {
      unread(std::move(*why));
      continue;
    }
    sink.line(std::move(line));
  }
  return statement;
}

}  // namespace velquorn::bank_import
