/*
 * Converts between UTC instants and text. The writers share utc_text for the date and time, and
 * the readers share parse_utc_text, which moves one position through the text and gives nullopt at
 * the first part that doesn't fit.
 */
#include "common/utc_time.h"

#include <fmt/format.h>

#include <chrono>

namespace velquorn::clock {

std::string utc_text(TimePoint when) {
  using namespace std::chrono;
  // floor rounds toward the past where a cast would round toward zero: half a second before 1970
  // gives 1969-12-31 23:59:59, and the time of day below never goes negative.
  const auto secs = floor<seconds>(when);
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss hms{secs - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

std::string rfc3339_utc(TimePoint when) {
  using namespace std::chrono;
  std::string out = utc_text(when);
  // Index 10 is the blank after a ten-character date, which relies on a four-character year.
  out[10] = 'T';
  const auto secs = floor<seconds>(when);
  const long long nanos = duration_cast<nanoseconds>(when - secs).count();
  // The fraction takes the shortest of 0, 3, 6 or 9 digits that loses nothing: 120,000,000 ns
  // gives ".120", 1,500,000 ns ".001500" and 1,500 ns ".000001500".
  if (nanos % 1'000'000 == 0) {
    if (nanos != 0) out += fmt::format(".{:03}", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0) {
    out += fmt::format(".{:06}", nanos / 1'000);
  } else {
    out += fmt::format(".{:09}", nanos);
  }
  out += "+00:00";
  return out;
}

namespace {
// Reads exactly `width` decimal digits at `pos`, moving past them.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t width) {
  // On failure pos stays where it was; it moves only once the full width has been read.
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += width;
  return value;
}
bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}
}  // namespace

std::optional<TimePoint> parse_utc_text(std::string_view text) {
  using namespace std::chrono;
  std::size_t pos = 0;
  const auto y = digits(text, pos, 4);
  if (!y || !expect(text, pos, '-')) return std::nullopt;
  const auto mo = digits(text, pos, 2);
  if (!mo || !expect(text, pos, '-')) return std::nullopt;
  const auto d = digits(text, pos, 2);
  if (!d || pos >= text.size()) return std::nullopt;
  // The separator is kept because only the blank form may end without a zone.
  const char sep = text[pos++];
  if (sep != 'T' && sep != 't' && sep != ' ') return std::nullopt;
  const auto h = digits(text, pos, 2);
  if (!h || !expect(text, pos, ':')) return std::nullopt;
  const auto mi = digits(text, pos, 2);
  if (!mi || !expect(text, pos, ':')) return std::nullopt;
  const auto s = digits(text, pos, 2);
  if (!s) return std::nullopt;
  const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)},
                           day{static_cast<unsigned>(*d)}};
  // Second 60 is let through for leap seconds, and the sum below carries it over: 23:59:60 becomes
  // 00:00:00 of the next day. ymd.ok() turns away dates such as February 30.
  if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
  TimePoint when = sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*s};
  // The plain stored form ends here and is UTC.
  if (pos == text.size()) return sep == ' ' ? std::optional<TimePoint>(when) : std::nullopt;
  if (text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    long long fraction = 0;
    std::size_t places = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits past the ninth are read but dropped, so a long fraction cannot overflow the number.
      if (places < 9) {
        fraction = fraction * 10 + (text[pos] - '0');
        ++places;
      }
      ++pos;
    }
    if (pos == start) return std::nullopt;
    // Scales the digits read to nanoseconds: ".5" is 5 with one place, and eight more zeros make
    // it 500,000,000.
    for (std::size_t i = places; i < 9; ++i) fraction *= 10;
    when += duration_cast<TimePoint::duration>(nanoseconds{fraction});
  }
  if (pos >= text.size()) return std::nullopt;
  const char zone = text[pos++];
  if (zone == 'Z' || zone == 'z') return pos == text.size() ? std::optional<TimePoint>(when) : std::nullopt;
  if (zone != '+' && zone != '-') return std::nullopt;
  const auto oh = digits(text, pos, 2);
  if (!oh || !expect(text, pos, ':')) return std::nullopt;
  const auto om = digits(text, pos, 2);
  if (!om || pos != text.size() || *oh > 23 || *om > 59) return std::nullopt;
  const auto offset = hours{*oh} + minutes{*om};
  // The offset says how far local time is ahead of UTC, so a plus is subtracted: 12:00:00+02:00 is
  // 10:00:00 UTC.
  return zone == '+' ? when - offset : when + offset;
}

std::optional<TimePoint> parse_rfc3339(std::string_view text) {
  // The stored form without an offset is exactly nineteen characters with a blank in the middle;
  // every longer text the reader accepts carries its zone.
  if (text.size() == 19) return std::nullopt;
  return parse_utc_text(text);
}

}  // namespace velquorn::clock
