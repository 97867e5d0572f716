#include "db/collation.h"

#include <sqlite3.h>

#include <optional>
#include <string>

namespace velquorn::db {

namespace {

// Decodes UTF-8 one scalar value at a time. Each maximal ill-formed subpart becomes one U+FFFD,
// and a byte that cannot continue a sequence is left for the next read.
class Utf8Reader {
 public:
  explicit Utf8Reader(std::string_view s)
      : p_(reinterpret_cast<const unsigned char*>(s.data())), end_(p_ + s.size()) {}

  std::optional<char32_t> next() noexcept {
    if (p_ == end_) return std::nullopt;
    const unsigned char b = *p_++;
    if (b < 0x80) return b;
    int need = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return U'\uFFFD';
    }
    while (need-- > 0) {
      if (p_ == end_ || *p_ < lo || *p_ > hi) return U'\uFFFD';
      cp = (cp << 6) | (*p_ & 0x3F);
      ++p_;
      lo = 0x80;
      hi = 0xBF;
    }
    return cp;
  }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
};

bool is_digit(char32_t c) noexcept { return c >= U'0' && c <= U'9'; }

char32_t fold(char32_t c) noexcept { return (c >= U'A' && c <= U'Z') ? c + 32 : c; }

// Reads a digit run that starts with `first`; leaves `cur` on the character after the run.
void read_run(Utf8Reader& r, char32_t first, std::optional<char32_t>& cur, std::string& run) {
  run.clear();
  run.push_back(static_cast<char>(first));
  for (cur = r.next(); cur && is_digit(*cur); cur = r.next()) run.push_back(static_cast<char>(*cur));
}

}  // namespace

int natural_compare(std::string_view a, std::string_view b) noexcept {
  try {
    Utf8Reader ra(a), rb(b);
    std::optional<char32_t> ca = ra.next(), cb = rb.next();
    std::string run_a, run_b;
    for (;;) {
      if (!cb) return ca ? 1 : 0;
      if (!ca) return -1;
      if (is_digit(*ca) && is_digit(*cb)) {
        read_run(ra, *ca, ca, run_a);
        read_run(rb, *cb, cb, run_b);
        const auto za = std::min(run_a.find_first_not_of('0'), run_a.size());
        const auto zb = std::min(run_b.find_first_not_of('0'), run_b.size());
        const std::string_view sa = std::string_view(run_a).substr(za);
        const std::string_view sb = std::string_view(run_b).substr(zb);
        if (sa.size() != sb.size()) return sa.size() < sb.size() ? -1 : 1;
        if (const int c = sa.compare(sb); c != 0) return c < 0 ? -1 : 1;
        if (run_a.size() != run_b.size()) return run_a.size() < run_b.size() ? -1 : 1;
        continue;
      }
      const char32_t fa = fold(*ca), fb = fold(*cb);
      if (fa != fb) return fa < fb ? -1 : 1;
      ca = ra.next();
      cb = rb.next();
    }
  } catch (...) {
    // Only a failed allocation for a very long digit run can get here; SQLite must never see
    // an exception, and "together" is the least harmful answer.
    return 0;
  }
}

namespace {
int natural_sort_callback(void*, int len_a, const void* a, int len_b, const void* b) noexcept {
  return natural_compare(std::string_view(static_cast<const char*>(a), len_a < 0 ? 0 : len_a),
                         std::string_view(static_cast<const char*>(b), len_b < 0 ? 0 : len_b));
}
}  // namespace

int register_natural_sort(sqlite3* conn) noexcept {
  return sqlite3_create_collation_v2(conn, "NATURALSORT", SQLITE_UTF8, nullptr,
                                     natural_sort_callback, nullptr);
}

}  // namespace velquorn::db
