#include "db/collation.h"

#include <sqlite3.h>

#include <optional>
#include <string>

#include "common/text.h"

namespace velquorn::db {

namespace {

using unicode::Utf8Reader;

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
