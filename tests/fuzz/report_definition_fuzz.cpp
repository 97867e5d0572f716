// A custom report's definition as a stored report or the page sends it: read by the one reader of
// definitions, then made into the runner's statement without running it. Whatever the input, the
// statement's text must be made of catalogue fragments, the builder's keywords, its own column
// aliases (c0, c1, …) and numbers: a user's text may only ever be a bound value, one per "?".
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "services/reports/report_catalogue.h"
#include "services/reports/report_definition.h"
#include "services/reports/report_statement.h"

namespace {

using namespace velquorn;

// Every SQL text of the catalogue, longest first, so a fragment inside a longer one is not taken
// out of it first.
const std::vector<std::string_view>& fragments() {
  static const std::vector<std::string_view> all = [] {
    std::vector<std::string_view> v;
    for (const auto& s : report_catalogue::sources()) {
      v.push_back(s.from_clause);
      if (!s.base_condition.empty()) v.push_back(s.base_condition);
      for (const auto& f : s.fields) v.push_back(f.expression);
    }
    std::sort(v.begin(), v.end(), [](auto a, auto b) { return a.size() > b.size(); });
    return v;
  }();
  return all;
}

bool all_digits(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool allowed_word(std::string_view t) {
  static constexpr std::string_view kWords[] = {
      "SELECT", "FROM", "WHERE", "AND",  "GROUP", "BY", "ORDER", "ASC",   "DESC", "LIMIT",
      "AS",     "LIKE", "COALESCE", "SUM", "AVG", "MIN", "MAX",  "COUNT", "?",    "=",
      "!=",     ">",    "<",        ">=",  "<="};
  for (auto w : kWords)
    if (t == w) return true;
  if (all_digits(t)) return true;
  return t.size() > 1 && t[0] == 'c' && all_digits(t.substr(1));
}

// The statement's text with every catalogue fragment taken out holds only allowed words.
bool only_catalogue_and_keywords(std::string sql) {
  for (auto fragment : fragments()) {
    for (auto at = sql.find(fragment); at != std::string::npos; at = sql.find(fragment, at))
      sql.replace(at, fragment.size(), " ");
  }
  for (char& c : sql)
    if (c == '(' || c == ')' || c == ',') c = ' ';
  std::size_t i = 0;
  while (i < sql.size()) {
    while (i < sql.size() && sql[i] == ' ') ++i;
    std::size_t j = i;
    while (j < sql.size() && sql[j] != ' ') ++j;
    if (j > i && !allowed_word(std::string_view(sql).substr(i, j - i))) return false;
    i = j;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto query = report_definition::read_report_text(text);
  if (!query) {
    if (query.error().message.empty()) std::abort();
    return 0;
  }
  auto st = report_statement::build_report_statement(*query);
  if (!st) {
    if (st.error().message.empty()) std::abort();
    return 0;
  }
  if (!only_catalogue_and_keywords(st->sql)) std::abort();
  if (static_cast<std::size_t>(std::count(st->sql.begin(), st->sql.end(), '?')) != st->parameters.size())
    std::abort();
  if (st->row_cap < 1 || st->row_cap > report_statement::kMostRows) std::abort();
  return 0;
}
