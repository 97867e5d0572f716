#include "db/books_functions.h"

#include <sqlite3.h>

#include <cstring>

#include "common/money.h"

namespace velquorn::db {

namespace {

void amount_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_double(ctx, amount_of(sqlite3_value_int64(argv[0])));
}

void cents_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  if (auto c = line_cents(sqlite3_value_double(argv[0]))) sqlite3_result_int64(ctx, *c);
  else sqlite3_result_null(ctx);
}

// A mark of 36 bits from the values given, the same on every machine and in every version: the
// sum of a few million of them stays far inside 63 bits, so SQL adds and takes them away exactly.
// A number is marked by its value (60 and 60.0 alike), a text by its bytes.
void mark_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto mix = [&](const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 0x100000001b3ULL;
    }
  };
  const auto mix_u64 = [&](std::uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    mix(b, 8);
  };
  for (int i = 0; i < argc; ++i) {
    sqlite3_value* v = argv[i];
    switch (sqlite3_value_type(v)) {
      case SQLITE_NULL: {
        const unsigned char tag = 0;
        mix(&tag, 1);
        break;
      }
      case SQLITE_INTEGER:
      case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        const std::int64_t whole = sqlite3_value_int64(v);
        unsigned char tag = 1;
        std::uint64_t bits = static_cast<std::uint64_t>(whole);
        if (sqlite3_value_type(v) == SQLITE_FLOAT && static_cast<double>(whole) != d) {
          tag = 2;
          std::memcpy(&bits, &d, sizeof bits);
        }
        mix(&tag, 1);
        mix_u64(bits);
        break;
      }
      default: {
        const unsigned char tag = 3;
        mix(&tag, 1);
        const auto* text = static_cast<const unsigned char*>(sqlite3_value_blob(v));
        const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
        mix_u64(n);
        if (text) mix(text, n);
        break;
      }
    }
  }
  // The final steps of SplitMix64, so that every bit of the input reaches the bits kept.
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  sqlite3_result_int64(ctx, static_cast<std::int64_t>(h & ((std::uint64_t{1} << 36) - 1)));
}

}  // namespace

std::optional<std::int64_t> line_cents(double amount) {
  if (auto c = money::to_cents(amount)) return c;
  // Older files may hold figures beyond the bound the books take today; they still count.
  return money::to_cents_unbounded(amount);
}

double amount_of(std::int64_t cents) { return money::from_cents(cents); }

int register_cents_function(sqlite3* conn) noexcept {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  if (const int rc = sqlite3_create_function_v2(conn, "vq_cents", 1, kFlags, nullptr, cents_function, nullptr,
                                                nullptr, nullptr);
      rc != SQLITE_OK)
    return rc;
  if (const int rc = sqlite3_create_function_v2(conn, "vq_amount", 1, kFlags, nullptr, amount_function, nullptr,
                                                nullptr, nullptr);
      rc != SQLITE_OK)
    return rc;
  return sqlite3_create_function_v2(conn, "vq_mark", -1, kFlags, nullptr, mark_function, nullptr, nullptr,
                                    nullptr);
}

}  // namespace velquorn::db
