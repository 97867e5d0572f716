#pragma once
// A list's search for rows holding a typed text. Every search passes here, so all of them refuse,
// in the same words, one longer than any text the books keep: it could match nothing, the
// database refuses a pattern past 50,000 bytes in terms of its own, and a search matched in memory
// would be compared against every line.
#include <fmt/format.h>

#include <string>
#include <string_view>

#include "common/error.h"
#include "common/text_limits.h"
#include "db/param_query.h"

namespace velquorn::db {

// Refuses a search past text_limits::kMaxSearchChars characters ("A search can be at most 4000
// characters."). Searches matched outside SQL (a register kept in memory, a report's LIKE filter)
// ask it too, so no search anywhere is bounded differently.
[[nodiscard]] inline Status check_search(std::string_view search) {
  if (!text_limits::within(search, text_limits::kMaxSearchChars))
    return fail(AppError::validation(std::string(text_limits::kSearchTooLong)));
  return {};
}

// Appends `fragment` to the query as ParamQuery::add does, its parameter the pattern "%search%"
// with the text as typed ("%" and "_" keep their LIKE meaning, and LIKE ignores ASCII case). A
// search check_search refuses appends nothing.
[[nodiscard]] inline Status add_search(ParamQuery& q, std::string_view fragment, std::string_view search) {
  if (auto ok = check_search(search); !ok) return ok;
  q.add(fragment, fmt::format("%{}%", search));
  return {};
}

}  // namespace velquorn::db
