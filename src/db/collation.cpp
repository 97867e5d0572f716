#include "db/collation.h"

#include <sqlite3.h>

#include <algorithm>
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

// Appends n so that the bytes of smaller numbers sort first and no number's bytes begin another's:
// 0-8 as one digit; anything larger as "9", its own digit count written the same way, then its
// digits. Every byte is an ASCII digit, so a number written here sorts against any other
// character as a digit of the text would.
void append_ordered_count(std::string& out, std::size_t n) {
  if (n < 9) {
    out.push_back(static_cast<char>('0' + n));
    return;
  }
  const std::string digits = std::to_string(n);
  out.push_back('9');
  append_ordered_count(out, digits.size());
  out += digits;
}

}  // namespace

std::string natural_sort_key(std::string_view text) {
  std::string key;
  key.reserve(text.size() + 4);
  Utf8Reader r(text);
  std::string run;
  for (std::optional<char32_t> c = r.next(); c;) {
    if (!is_digit(*c)) {
      unicode::append_utf8(key, fold(*c));
      c = r.next();
      continue;
    }
    // A digit run as natural_compare weighs it: by the length of its value without leading
    // zeros, then that value digit by digit, then by the number of leading zeros.
    read_run(r, *c, c, run);
    const std::size_t zeros = std::min(run.find_first_not_of('0'), run.size());
    append_ordered_count(key, run.size() - zeros);
    key.append(run, zeros);
    append_ordered_count(key, zeros);
  }
  return key;
}

namespace {
void natural_sort_key_function(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;  // NULL in, NULL out
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int size = sqlite3_value_bytes(argv[0]);
  try {
    const std::string key = natural_sort_key(std::string_view(text ? text : "", size < 0 ? 0 : size));
    sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  } catch (...) {
    sqlite3_result_error_nomem(ctx);
  }
}

int natural_sort_callback(void*, int len_a, const void* a, int len_b, const void* b) noexcept {
  return natural_compare(std::string_view(static_cast<const char*>(a), len_a < 0 ? 0 : len_a),
                         std::string_view(static_cast<const char*>(b), len_b < 0 ? 0 : len_b));
}
}  // namespace

int register_natural_sort(sqlite3* conn) noexcept {
  const int rc = sqlite3_create_collation_v2(conn, "NATURALSORT", SQLITE_UTF8, nullptr,
                                             natural_sort_callback, nullptr);
  if (rc != SQLITE_OK) return rc;
  return sqlite3_create_function_v2(conn, "natural_sort_key", 1,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                    natural_sort_key_function, nullptr, nullptr, nullptr);
}

}  // namespace velquorn::db
