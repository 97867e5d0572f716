#include "readers/pdf_text.h"

#include <algorithm>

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
  reader_process::AnswerCursor in(answer);
  std::string text;
  bool first = true;
  char tag = 0;
  while (in.take(tag)) {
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
    if (!first) text += '\n';
    first = false;
    text += page;
  }
  return Fail(std::string(kNotAPdf));
}

}  // namespace

std::expected<std::string, std::string> extract(std::string_view bytes,
                                                const reader_process::Limits& limits) {
  if (bytes.size() > kMaxFileBytes) return Fail("the file is larger than 16 MiB");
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
    case Ending::Crashed: break;
  }
  return Fail(std::string(kNotAPdf));
}

}  // namespace velquorn::pdf_text
