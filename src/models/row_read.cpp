/*
 * Fetches typed values from the current result row. The value readers hand a getter to one helper,
 * which turns the column into a checked position and passes any failure back; they differ in the
 * getter and in how they treat NULL. The flag readers build on the integer readers and compare the
 * value.
 */
#include "models/row_read.h"

#include <fmt/format.h>

namespace velquorn::models::rows {

// A Col made from a name keeps index -1, so the sign tells the two forms apart. Position 3 of a
// three-column result fails, as valid positions are 0 to 2.
Result<int> resolve(const db::Statement& st, Col col) {
  if (col.index >= 0) {
    if (col.index >= st.column_count())
      return fail(AppError::database(fmt::format(
          "column {} is missing: the result has {} columns", col.index, st.column_count())));
    return col.index;
  }
  return st.column_index(col.name);
}

namespace {
// The return type is that of the getter; decltype only inspects f(0) and does not run it. f is
// called once, with a position resolve has accepted.
template <class F>
auto at(const db::Statement& st, Col col, F f) -> decltype(f(0)) {
  auto i = resolve(st, col);
  if (!i) return fail(i.error());
  return f(*i);
}
}  // namespace

Result<std::int64_t> int64(const db::Statement& st, Col col) {
  return at(st, col, [&](int i) { return st.get_int64(i); });
}
Result<std::int32_t> int32(const db::Statement& st, Col col) {
  return at(st, col, [&](int i) { return st.get_int32(i); });
}
Result<double> amount(const db::Statement& st, Col col) {
  return at(st, col, [&](int i) { return st.get_real(i); });
}
Result<std::string> text(const db::Statement& st, Col col) {
  return at(st, col, [&](int i) { return st.get_text(i); });
}
Result<std::optional<std::int64_t>> opt_int64(const db::Statement& st, Col col) {
  return at(st, col, [&](int i) { return st.get_opt_int64(i); });
}
Result<std::optional<std::int32_t>> opt_int32(const db::Statement& st, Col col) {
  return at(st, col, [&](int i) { return st.get_opt_int32(i); });
}
Result<std::optional<double>> opt_amount(const db::Statement& st, Col col) {
  return at(st, col, [&](int i) { return st.get_opt_real(i); });
}
Result<std::optional<std::string>> opt_text(const db::Statement& st, Col col) {
  return at(st, col, [&](int i) { return st.get_opt_text(i); });
}

Result<std::int32_t> int32_or(const db::Statement& st, Col col, std::int32_t if_null) {
  // The return type is spelled out because the two returns differ, a plain number and a Result.
  // NULL is tested first, since the plain getter treats it as a failure.
  return at(st, col, [&](int i) -> Result<std::int32_t> {
    if (st.is_null(i)) return if_null;
    return st.get_int32(i);
  });
}
Result<double> amount_or(const db::Statement& st, Col col, double if_null) {
  return at(st, col, [&](int i) -> Result<double> {
    if (st.is_null(i)) return if_null;
    return st.get_real(i);
  });
}
Result<std::string> text_or(const db::Statement& st, Col col, std::string_view if_null) {
  return at(st, col, [&](int i) -> Result<std::string> {
    if (st.is_null(i)) return std::string(if_null);
    return st.get_text(i);
  });
}

Result<bool> flag32_exact(const db::Statement& st, Col col) {
  auto v = int32(st, col);
  if (!v) return fail(v.error());
  // A stored 2 is false here but true in flag_nonzero.
  return *v == 1;
}
Result<bool> flag64_exact(const db::Statement& st, Col col) {
  auto v = int64(st, col);
  if (!v) return fail(v.error());
  return *v == 1;
}
Result<bool> flag_nonzero(const db::Statement& st, Col col) {
  auto v = int64(st, col);
  if (!v) return fail(v.error());
  return *v != 0;
}
Result<bool> flag32_exact_or(const db::Statement& st, Col col, bool if_null) {
  auto v = opt_int32(st, col);
  if (!v) return fail(v.error());
  // *v asks whether the column held a value, **v is that value: with if_null true, NULL gives true
  // but a stored 0 or 2 gives false.
  return *v ? **v == 1 : if_null;
}
Result<bool> flag64_exact_or(const db::Statement& st, Col col, bool if_null) {
  auto v = opt_int64(st, col);
  if (!v) return fail(v.error());
  return *v ? **v == 1 : if_null;
}

}  // namespace velquorn::models::rows
