#include "db/param_query.h"

#include <fmt/format.h>

namespace velquorn::db {

ParamQuery& ParamQuery::add(std::string_view fragment, Value value) {
  params.push_back(std::move(value));
  const std::string number = fmt::format("?{}", params.size());
  for (const char ch : fragment) {
    if (ch == '?')
      sql += number;
    else
      sql += ch;
  }
  return *this;
}

void ParamQuery::bind(Statement& st) const {
  int index = 0;
  for (const auto& v : params) std::visit([&](const auto& x) { st.bind(++index, x); }, v);
}

}  // namespace velquorn::db
