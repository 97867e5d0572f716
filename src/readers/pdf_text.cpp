/*
 * Gets a PDF's text from the reader process and turns the ways this can fail into short sentences.
 * extract() checks the size, then scans the raw bytes for declared object counts, and starts the
 * reader only when both pass; decode() unpacks what comes back. The scan is a single forward pass
 * whose small state, carried from word to word, tells which numbers are counts.
 */
#include "readers/pdf_text.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "readers/reader_protocol.h"

namespace velquorn::pdf_text {

namespace {

namespace rp = reader_protocol;
using Fail = std::unexpected<std::string>;

constexpr std::string_view kNotAPdf = "the file is not a readable PDF document";

// The pages of the reader's answer, joined, or the refusal it carries.
std::expected<std::string, std::string> decode(std::string_view answer,
                                               const reader_process::Limits& limits) {
  // The answer is a run of tagged pieces, closed by kDone or a refusal. Input that ends without
  // either, or holds an unknown tag, falls through to the last return, so a cut-off answer is not
  // taken for the whole text.
  reader_process::AnswerCursor in(answer);
  std::string text;
  bool first = true;
  char tag = 0;
  while (in.take(tag)) {
    // Bytes after the closing tag void the answer.
    if (tag == rp::kDone) return in.empty() ? std::expected<std::string, std::string>(text)
                                            : Fail(std::string(kNotAPdf));
    if (tag == rp::kRefused) {
      unsigned char code = 0;
      if (!in.take(code)) break;
      if (code == rp::kLocked) return Fail("the document is protected by a password");
      if (code == rp::kOutOfMemory)
        return Fail(fmt::format("reading the document needed more than {} MiB of memory",
                                limits.memory_bytes >> 20));
      if (code == rp::kTooMuchText)
        return Fail(fmt::format("the document holds more than {} MiB of text", kMaxTextBytes >> 20));
      break;
    }
    std::string_view page;
    if (tag != rp::kPage || !in.take_text(page)) break;
    // A flag rather than a test for empty text, because an empty first page still needs its
    // separator: pages "" and "a" give a line feed and then "a".
    if (!first) text += '\n';
    first = false;
    text += page;
  }
  return Fail(std::string(kNotAPdf));
}

// Reads the document's words as the PDF reader's lexer would, closely enough to see every count
// it sizes its table of objects by. Strings, comments and streams are read as words too: a count
// seen there that the reader would pass over only makes the refusal more careful.
class DeclaredObjects {
 public:
  explicit DeclaredObjects(std::string_view bytes) : in_(bytes) {}

  std::uint64_t most() {
    // Each branch moves at_ on by at least one byte, so the loop ends. A '+' starts a number only
    // before a digit; otherwise it begins a word.
    while (at_ < in_.size()) {
      const char c = in_[at_];
      if (is_space(c)) {
        ++at_;
      } else if (is_digit(c) || (c == '+' && at_ + 1 < in_.size() && is_digit(in_[at_ + 1]))) {
        number();
      } else if (c == '/') {
        name();
      } else if (is_delimiter(c) || c == '-' || c == '.') {
        other(c);
      } else {
        word();
      }
    }
    return most_;
  }

 private:
  // What the next word has to be for a number to count. "/Index [0 5 20 3]" passes through
  // IndexOpen at the name and IndexPairs at the bracket, then counts 0 + 5 = 5 and 20 + 3 = 23;
  // the closing bracket ends it.
  enum class Expect { Nothing, SizeValue, IndexOpen, IndexPairs };

  // Past any count that could be a real table; a sum of two such stays far from overflowing.
  static constexpr std::uint64_t kCeiling = std::uint64_t{1} << 40;

  static bool is_space(char c) {
    return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
  }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static bool is_delimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
  }
  static bool is_regular(char c) { return !is_space(c) && !is_delimiter(c); }
  static int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void count(std::uint64_t n) { most_ = std::max(most_, std::min(n, kCeiling)); }

  // A table's subsection header is two whole numbers not followed by an entry's "n" or "f".
  void end_of_pair() {
    if (pair_ == 2) count(first_ + second_);
    pair_ = 0;
  }
  void leave_table() {
    end_of_pair();
    in_table_ = false;
  }

  void number() {
    if (in_[at_] == '+') ++at_;
    // Capping after every digit keeps v * 10 within 64 bits however long the run of digits is.
    std::uint64_t v = 0;
    while (at_ < in_.size() && is_digit(in_[at_])) v = std::min(v * 10 + (in_[at_++] - '0'), kCeiling);
    if (at_ < in_.size() && in_[at_] == '.') {
      // A real number: no count is one.
      while (at_ < in_.size() && (is_digit(in_[at_]) || in_[at_] == '.')) ++at_;
      return not_a_whole_number();
    }
    if (expect_ == Expect::SizeValue) {
      count(v);
      expect_ = Expect::Nothing;
    } else if (expect_ == Expect::IndexPairs) {
      if (index_first_) {
        count(*index_first_ + v);
        index_first_.reset();
      } else {
        index_first_ = v;
      }
    } else {
      expect_ = Expect::Nothing;
    }
    if (in_table_) {
      // A third number in a row shows that the two before it were a subsection header. In "0 6"
      // followed by "0000000000 65535 f", the first number of the entry closes the pair and counts
      // 0 + 6 = 6.
      if (pair_ == 2) end_of_pair();
      (pair_ == 0 ? first_ : second_) = v;
      ++pair_;
    }
    before_last_ = last_;
    last_ = v;
  }

  // Ends whatever needs unbroken whole numbers: a pending /Size or /Index, the table, and the two
  // remembered numbers. Callers that set a new state do so after this call, which would otherwise
  // wipe it.
  void not_a_whole_number() {
    expect_ = Expect::Nothing;
    if (in_table_) leave_table();
    last_.reset();
    before_last_.reset();
  }

  void name() {
    ++at_;
    // Kept to 8 bytes, more than either name looked for, so a longer name cannot be cut down into
    // a match.
    std::string decoded;
    while (at_ < in_.size() && is_regular(in_[at_])) {
      char c = in_[at_++];
      // Decodes an escaped byte: in "/S#69ze" the digits give 6 * 16 + 9 = 105, an 'i', and the
      // name reads as Size.
      if (c == '#' && at_ + 1 < in_.size() && hex_value(in_[at_]) >= 0 && hex_value(in_[at_ + 1]) >= 0) {
        c = static_cast<char>(hex_value(in_[at_]) * 16 + hex_value(in_[at_ + 1]));
        at_ += 2;
      }
      // Only two names matter, and neither is long.
      if (decoded.size() < 8) decoded += c;
    }
    not_a_whole_number();
    if (decoded == "Size") expect_ = Expect::SizeValue;
    if (decoded == "Index") expect_ = Expect::IndexOpen;
  }

  void other(char c) {
    ++at_;
    // Taken before not_a_whole_number() clears expect_.
    const bool opens_index = c == '[' && expect_ == Expect::IndexOpen;
    not_a_whole_number();
    if (opens_index) {
      expect_ = Expect::IndexPairs;
      index_first_.reset();
    }
  }

  void word() {
    const std::size_t from = at_;
    while (at_ < in_.size() && is_regular(in_[at_])) ++at_;
    const auto w = in_.substr(from, at_ - from);
    // Object numbers start at 0, so "12 0 obj" needs a table of 13.
    if (w == "obj" && last_ && before_last_) count(*before_last_ + 1);
    // Must precede not_a_whole_number(), which would count the entry's two numbers as a header and
    // leave the table. Here they are dropped and the table stays open for the next entry.
    if (in_table_ && (w == "n" || w == "f") && pair_ == 2) {
      // An entry of the table, not a subsection.
      pair_ = 0;
      last_.reset();
      before_last_.reset();
      expect_ = Expect::Nothing;
      return;
    }
    not_a_whole_number();
    // Any other word, such as "trailer", has closed the table in the call above.
    if (w == "xref") in_table_ = true;
  }

  std::string_view in_;
  std::size_t at_ = 0;
  std::uint64_t most_ = 0;
  Expect expect_ = Expect::Nothing;
  std::optional<std::uint64_t> index_first_;
  // The whole numbers directly before the current word, empty once something else came between.
  std::optional<std::uint64_t> last_, before_last_;
  bool in_table_ = false;
  // How many of first_ and second_ are filled, from 0 to 2.
  int pair_ = 0;
  std::uint64_t first_ = 0, second_ = 0;
};

}  // namespace

std::uint64_t declared_objects(std::string_view bytes) { return DeclaredObjects(bytes).most(); }

std::expected<std::string, std::string> extract(std::string_view bytes,
                                                const reader_process::Limits& limits) {
  if (bytes.size() > kMaxFileBytes) return Fail("the file is larger than 16 MiB");
  // The size check above bounds this scan to 16 MiB. A file of 1024 bytes may declare up to 4096 +
  // 1024 = 5120 objects.
  if (declared_objects(bytes) > most_objects(bytes.size()))
    return Fail(fmt::format("the document declares more objects than a file of {} bytes can hold",
                            bytes.size()));
  // At most 16 MiB of text plus 1 MiB for framing is accepted; a lower bound set by the caller
  // stands.
  auto limits_for_text = limits;
  // Each page's text comes with a few bytes of framing.
  limits_for_text.answer_bytes = std::min(limits.answer_bytes, kMaxTextBytes + (std::size_t{1} << 20));
  const auto read = reader_process::run(rp::kPdfMode, kMaxTextBytes, bytes, limits_for_text);
  using reader_process::Ending;
  switch (read.ending) {
    case Ending::Answered: return decode(read.answer, limits);
    case Ending::TooLong:
      return Fail(fmt::format("reading the document took longer than {} seconds",
                              limits.time.count()));
    case Ending::TooMuch:
      return Fail(fmt::format("the document holds more than {} MiB of text", kMaxTextBytes >> 20));
    case Ending::Unstarted:
      return Fail(fmt::format("the program's file reader ({}) could not be started",
                              rp::kProgram));
    // A crash is reported in the same words as an unreadable document.
    case Ending::Crashed: break;
  }
  return Fail(std::string(kNotAPdf));
}

}  // namespace velquorn::pdf_text
