#pragma once
// Register checks: the next free check number of a bank account (over every source of check
// numbers on it), the print queue, and numbering and stamping the checks of one print run.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/banking/bank_register.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::register_check_service {

// A text is a check number when it is ASCII digits with an optional leading "+", fitting in 64
// bits unsigned. The highest value wins, the longer text between equal values.
struct HighestNumber {
  std::string digits;       // the winning value's digits, without the "+"
  std::size_t width = 0;    // the length of the winning text as written
};
std::optional<HighestNumber> highest_check_number(const std::vector<std::string>& texts);
// Whether the (trimmed) text counts as a number by the rule above.
bool is_check_number(std::string_view text);
// One above the number, padded with zeros to `width` ("0099" → "0100", "+41" → "042").
std::string next_after(std::string_view number_text);

// One above the highest numeric check number in use on the account (paychecks, reissued
// paychecks, bill payments by check, register checks), padded to its width; none without any.
Result<std::optional<std::string>> next_check_number(db::Database& db, std::int64_t bank_account_id);

// Whether the number is already used on the account by a check other than `own_entry_id`.
Result<bool> check_number_in_use(db::Database& db, std::int64_t bank_account_id,
                                 std::string_view number, std::int64_t own_entry_id);

// The account's checks waiting to print, oldest first; voided ones left out.
Result<std::vector<std::int64_t>> list_register_checks_to_print(db::Database& db,
                                                                std::int64_t bank_account_id);

// Loads and checks the requested checks, then numbers the unnumbered ones from the first number
// (or the next free one, or "1001") and stamps every one printed, in one transaction (the
// caller's when one is open).
Result<std::vector<models::RegisterEntryDetail>> prepare_register_checks(
    db::Database& db, const models::PrintRegisterChecks& request);

// The numbering and stamping of prepare_register_checks; the running number advances past each
// number given.
Status number_and_stamp_register_checks(db::Database& db, std::vector<models::RegisterEntryDetail>& checks,
                                        std::optional<std::string> running,
                                        const models::PrintRegisterChecks& request);

}  // namespace velquorn::register_check_service
