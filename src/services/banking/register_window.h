#pragma once
// A register screen's stretch of lines. The whole register is derived once for each state of
// the books and kept (one register at a time); filters, the search, the order and the cut run
// over what is kept, so scrolling, sorting and searching a long register read no rows again and
// answer only the lines a screen shows. Running balances stay those of the whole register.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/banking/bank_register.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::bank_register_service {

// The Memo column: a register entry's own memo; any other line's memo, else its description.
std::string_view memo_shown(const models::RegisterLine& line);

// A search that reads as an amount ("1,250.00", "$40"): its value, else none. A long list's
// search matches it against the amounts as well as the words.
std::optional<double> searched_amount(std::string_view text);

// The most lines one window answers.
inline constexpr std::int64_t kMostWindowLines = 1000;

// How long registers are made: from how many lines a register is made on connections beside the
// company's, behind its first screen for the first sort, search or scroll (a shorter one is read
// on the company's connection in a few milliseconds when they ask), and the fewest lines worth a
// stretch read on a connection of its own. Tests lower both to reach those paths with a short
// register.
struct RegisterMaking {
  std::int64_t warm_from_lines = 5000;
  std::int64_t lines_per_stretch = 10000;
};
void set_register_making(const RegisterMaking& making);
// Whether the account's register is kept at the books' state now, once whatever is being made
// behind its first screen is made. Reads no lines itself.
bool register_kept(db::Database& db, std::int64_t bank_account_id);

// The request's stretch of the register with the totals of everything it matched; a limit of 0
// asks for every matched line from the offset on (what an export of the screen writes). Refuses
// an unknown sort, direction or show word, a negative offset and a limit outside 0 to 1000.
Result<models::RegisterWindow> register_window(db::Database& db, std::int64_t bank_account_id,
                                               const models::RegisterWindowRequest& request);

}  // namespace velquorn::bank_register_service
