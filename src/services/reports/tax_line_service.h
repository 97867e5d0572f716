#pragma once
// The income-tax returns the program knows, compiled in, and which line of each return every
// revenue and expense account is filed under. A fixed rule proposes a line from the account's
// type and name; the user files accounts one at a time or takes every proposal at once.
// The mapping is reporting data: nothing here posts, checks closed periods or writes audit rows.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/reports/tax_reports.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::tax_line_service {

using models::TaxForm;
using models::TaxFormLine;
using models::TaxLineKind;
using models::TaxLineMapping;

// Validation "Unknown tax form: {form}" for a key that is not one of the five, compared exactly.
Result<TaxForm> describe_tax_form(std::string_view form);

// The return that suits the company's legal form; "schedule_c" when the settings can't be read.
std::string choose_default_tax_form(db::Database& db);

// The proposed code for an account of that type and name on that return, or none.
std::optional<std::string> suggest_tax_line(std::string_view form, std::int64_t account_type_id,
                                            std::string_view account_name);

// Every revenue and expense account, inactive ones too, by account number as bytes.
Result<std::vector<TaxLineMapping>> query_tax_line_mappings(db::Database& db, std::string_view form);

// Files the account under the line (trimmed; it must be a code of the return), or clears its line
// when the text is absent or blank.
Status store_account_tax_line(db::Database& db, std::int64_t account_id, std::string_view form,
                              const std::optional<std::string>& line);

// Files every account that has a proposal and no line, all or none; answers how many.
Result<std::uint64_t> apply_tax_line_suggestions(db::Database& db, std::string_view form);

}  // namespace velquorn::tax_line_service
