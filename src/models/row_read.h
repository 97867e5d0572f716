#pragma once
// Reading one result row into a record. Every reader names its column by position or by name;
// a missing column, a NULL in a required field or a value of the wrong type is an
// AppError::Database that fails the row. The "_or" readers put a default in place of a NULL
// (the same default the query's COALESCE gives, so a row reads alike with or without it), and
// `lenient` turns any failure, a missing column included, into a fall-back value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"
#include "db/statement.h"

// Assigns the value of a Result to `target`, or returns its failure from the enclosing function.
#define VQ_READ(target, expr)                                                       \
  do {                                                                              \
    auto vq_read_result_ = (expr);                                                  \
    if (!vq_read_result_) return ::velquorn::fail(std::move(vq_read_result_.error())); \
    (target) = std::move(*vq_read_result_);                                         \
  } while (0)

namespace velquorn::models::rows {

// A column of the current row, by 0-based position or by result-column name.
struct Col {
  constexpr Col(int i) : index(i) {}                   // NOLINT: implicit by design
  constexpr Col(const char* n) : name(n) {}            // NOLINT
  constexpr Col(std::string_view n) : name(n) {}       // NOLINT
  int index = -1;
  std::string_view name;
};

Result<int> resolve(const db::Statement& st, Col col);

Result<std::int64_t> int64(const db::Statement& st, Col col);
Result<std::int32_t> int32(const db::Statement& st, Col col);
Result<double> amount(const db::Statement& st, Col col);  // REAL, or INTEGER converted
Result<std::string> text(const db::Statement& st, Col col);

Result<std::optional<std::int64_t>> opt_int64(const db::Statement& st, Col col);
Result<std::optional<std::int32_t>> opt_int32(const db::Statement& st, Col col);
Result<std::optional<double>> opt_amount(const db::Statement& st, Col col);
Result<std::optional<std::string>> opt_text(const db::Statement& st, Col col);

// NULL gives the default; any other value must have the right type.
Result<std::int32_t> int32_or(const db::Statement& st, Col col, std::int32_t if_null);
Result<double> amount_or(const db::Statement& st, Col col, double if_null);
Result<std::string> text_or(const db::Statement& st, Col col, std::string_view if_null);

// Flags. "exact": true only for the value 1; "nonzero": true for anything but 0.
Result<bool> flag32_exact(const db::Statement& st, Col col);  // a 32-bit integer
Result<bool> flag64_exact(const db::Statement& st, Col col);
Result<bool> flag_nonzero(const db::Statement& st, Col col);
Result<bool> flag32_exact_or(const db::Statement& st, Col col, bool if_null);
Result<bool> flag64_exact_or(const db::Statement& st, Col col, bool if_null);

// Any failure (missing column, NULL, wrong type) gives the fall-back.
template <class T, class U>
T lenient(Result<T> r, U&& fallback) {
  if (r) return std::move(*r);
  return T(std::forward<U>(fallback));
}

}  // namespace velquorn::models::rows
