#pragma once
// A statement assembled from optional conditions (list filters): each value a condition brings
// is bound to the next numbered parameter, so the text never carries an outside value.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/statement.h"

namespace velquorn::db {

struct ParamQuery {
  using Value = std::variant<std::string, std::int64_t>;

  std::string sql;
  std::vector<Value> params;  // ?1, ?2, ... in order

  // Appends `fragment`, in which every "?" stands for one new parameter holding `value` (a search
  // over several columns names the same parameter in each).
  ParamQuery& add(std::string_view fragment, Value value);
  // Binds the parameters, in order, to a statement prepared from `sql`.
  void bind(Statement& st) const;
};

}  // namespace velquorn::db
