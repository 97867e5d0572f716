/*
 * Splits comma-separated text into records and writes cells back in the same form. Reader::next is
 * a byte-by-byte state machine that draws its input through have(), which hides whether the bytes
 * lie in memory or come from a stream. Both sources share window_ and at_, the view and the
 * position of the next unread byte, while next_line_ carries the line count from one record to the
 * next. The append functions stand apart from the reader and only add to the caller's string.
 */
#include "common/csv.h"

#include <istream>

#include <fmt/format.h>

#include "common/text.h"

namespace velquorn::csv {

namespace {

// A stream is read in pieces of this size: the reader holds one and the record it is in.
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

AppError unclosed_quote(std::size_t line) {
  return AppError::validation(fmt::format(
      "The quoted cell that begins on line {} is never closed (its closing \" is missing), so the "
      "file was not read. Close the quote, or remove it, and try again.",
      line));
}

// The bound is shown in whole KB, rounded down: the default of 16 << 20 bytes reads as 16384 KB.
AppError record_too_long(std::size_t line, std::size_t most) {
  return AppError::validation(fmt::format(
      "The record that begins on line {} is longer than {} KB, more than a file of records holds, "
      "so the file was not read. Check that its quotes are closed.",
      line, most >> 10));
}

}  // namespace

Reader::Reader(std::string_view bytes, ReadOptions options) : window_(bytes), options_(options) {}

Reader::Reader(std::istream& in, ReadOptions options) : in_(&in), options_(options) {}

bool Reader::have(std::size_t n) {
  if (window_.size() - at_ >= n) return true;
  if (!in_) return false;
  // Consumed bytes are dropped only when more are needed, so at_ must return to 0 with them.
  piece_.erase(0, at_);
  at_ = 0;
  while (piece_.size() < n && *in_) {
    const std::size_t had = piece_.size();
    piece_.resize(had + kPieceBytes);
    in_->read(piece_.data() + had, static_cast<std::streamsize>(kPieceBytes));
    piece_.resize(had + static_cast<std::size_t>(in_->gcount()));
  }
  // Growing piece_ may move its buffer, so the view is taken anew after the last resize.
  window_ = piece_;
  return piece_.size() >= n;
}

void Reader::skip_byte_order_mark() {
  started_ = true;
  have(kByteOrderMark.size());
  if (window_.substr(at_).starts_with(kByteOrderMark)) at_ += kByteOrderMark.size();
}

Result<bool> Reader::next(std::vector<std::string>& cells) {
  if (!started_) skip_byte_order_mark();
  if (!have(1)) return false;
  cells.clear();
  record_line_ = next_line_;
  enum class State { start, plain, quoted, closed };
  State state = State::start;
  std::string cell;
  std::size_t quote_line = 0;
  std::size_t used = 0;
  const auto finish = [&] {
    if (options_.trim) cells.emplace_back(unicode::trim_white_space(cell));
    else cells.push_back(cell);
    cell.clear();
    state = State::start;
  };
  // Only ASCII bytes are special, and no byte of a multi-byte UTF-8 character is ASCII, so reading
  // bytes splits exactly as reading characters would.
  while (have(1)) {
    // The byte is copied because the have(1) lookahead below may refill the buffer; at_ still
    // names the next byte afterwards.
    const char c = window_[at_++];
    if (++used > options_.most_record_bytes) return fail(record_too_long(record_line_, options_.most_record_bytes));
    const bool crlf = c == '\r' && have(1) && window_[at_] == '\n';
    switch (state) {
      case State::start:
        if (c == ' ' || c == '\t') {
          cell += c;
          continue;
        }
        if (c == '"') {
          // Drops the blanks gathered before the opening quote.
          cell.clear();
          state = State::quoted;
          quote_line = next_line_;
          continue;
        }
        state = State::plain;
        [[fallthrough]];
      case State::plain:
      case State::closed:
        if (c == ',') {
          finish();
        } else if (c == '\n') {
          ++next_line_;
          finish();
          return true;
        } else if (!crlf) {
          cell += c;
        }
        continue;
      case State::quoted:
        if (c == '"') {
          // The lookahead works across a piece boundary, so a doubled quote split between two
          // reads is still one quote.
          if (have(1) && window_[at_] == '"') {
            ++at_;
            ++used;
            cell += '"';
          } else {
            state = State::closed;
          }
        } else if (!crlf) {
          if (c == '\n') ++next_line_;
          cell += c;
        }
        continue;
    }
  }
  if (state == State::quoted) return fail(unclosed_quote(quote_line));
  // The last record may lack its line feed: "a," at the end of the content gives "a" and an empty
  // cell.
  finish();
  return true;
}

// A line holding only "" also counts as blank, while a lone comma gives two cells and does not.
bool blank(const std::vector<std::string>& cells) { return cells.size() == 1 && cells.front().empty(); }

std::string joined(const std::vector<std::string>& cells, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += separator;
    out += cells[i];
  }
  return out;
}

void append_cell(std::string& out, std::string_view text, Formulas formulas) {
  const bool guard = formulas == Formulas::guarded && !text.empty() &&
                     std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
  const bool quote = text.find_first_of(",\"\n") != std::string_view::npos;
  if (quote) out += '"';
  // The apostrophe goes inside the quotes, so a guarded =1,2 is written "'=1,2".
  if (guard) out += '\'';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  if (quote) out += '"';
}

// No cells at all still writes a line feed, which reads back as one empty cell.
void append_record(std::string& out, const std::vector<std::string>& cells, Formulas formulas) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    append_cell(out, cells[i], formulas);
  }
  out += '\n';
}

}  // namespace velquorn::csv
